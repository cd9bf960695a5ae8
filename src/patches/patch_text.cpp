// The text sources of the patch database: the master file and the device
// files, their compile into a PatchDatabase, and the export back to text.
//
// Texts are whole files in memory, scanned line by line with an explicit end,
// so no line length or window size matters. A line is the text before a line
// feed (a carriage return before it is part of the line; every rule below
// looks only at what lies between quotes or at digits).
#include <cstdio>
#include <cstring>

#include "files/file_io.h"
#include "model/track_store.h"
#include "patches/patch_database.h"

namespace {

struct TextLine {
  const char* begin;
  const char* end;  // the line feed, or the end of the text
  bool hasLineFeed;
};

std::vector<TextLine> SplitLines(const char* text, size_t size) {
  std::vector<TextLine> lines;
  const char* p = text;
  const char* const end = text + size;
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (lf == nullptr) {
      lines.push_back({p, end, false});
      break;
    }
    lines.push_back({p, lf, true});
    p = lf + 1;
  }
  return lines;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool SameNoCase(const char* a, size_t n, const char* b) {
  if (std::strlen(b) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool IsSectionHeader(const TextLine& line) { return line.begin < line.end && *line.begin == '['; }

// Index of the first line after the header [name], or -1.
int FindSection(const std::vector<TextLine>& lines, const char* name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const TextLine& l = lines[i];
    if (!IsSectionHeader(l)) continue;
    const char* close = static_cast<const char*>(std::memchr(l.begin, ']', static_cast<size_t>(l.end - l.begin)));
    if (close == nullptr) continue;
    if (SameNoCase(l.begin + 1, static_cast<size_t>(close - l.begin - 1), name)) return static_cast<int>(i + 1);
  }
  return -1;
}

// Copies [b, e) into a 64-byte name field, cut to 63 characters.
void CopyName(char (&out)[kPatchTextSize], const char* b, const char* e) {
  size_t n = static_cast<size_t>(e - b);
  if (n > kPatchTextSize - 1) n = kPatchTextSize - 1;
  std::memcpy(out, b, n);
  out[n] = '\0';
}

// The text of a line that begins with a quote, up to the next quote (or the
// line's end when there is none). Returns false for a line that does not
// begin with a quote.
bool QuotedText(const TextLine& l, const char*& b, const char*& e) {
  if (l.begin >= l.end || *l.begin != '"') return false;
  b = l.begin + 1;
  const char* q = static_cast<const char*>(std::memchr(b, '"', static_cast<size_t>(l.end - b)));
  e = q != nullptr ? q : l.end;
  if (q == nullptr && e > b && e[-1] == '\r') --e;  // an unclosed text ends before a CR LF
  return true;
}

// The first quoted line of a section starting at `first`, or false.
bool FirstQuotedLine(const std::vector<TextLine>& lines, int first, const char*& b, const char*& e) {
  for (size_t i = static_cast<size_t>(first); i < lines.size() && !IsSectionHeader(lines[i]); ++i)
    if (QuotedText(lines[i], b, e)) return true;
  return false;
}

// Reads a decimal number at `c`; saturates instead of wrapping.
uint32_t ReadNumber(const char*& c, const char* end) {
  uint64_t v = 0;
  while (c < end && IsDigit(*c)) {
    if (v <= 0xFFFFFFFFull) v = v * 10 + static_cast<uint64_t>(*c - '0');
    ++c;
  }
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// The character after a number is passed over, except a double quote: that
// one may open the patch name.
void PassOver(const char*& c, const char* end) {
  if (c < end && *c != '"') ++c;
}

enum class PatchLine { kPatch, kSkip, kEndsSection };

// One line of [PATCHES] that begins with a digit.
PatchLine ParsePatchLine(const TextLine& l, uint32_t groupCount, PatchRecord& rec) {
  if (!l.hasLineFeed) return PatchLine::kEndsSection;  // a last line without a line feed is not read
  const char* c = l.begin;
  const char* const end = l.end;
  const uint32_t bank = ReadNumber(c, end);
  if (c >= end) return PatchLine::kEndsSection;
  PassOver(c, end);
  while (c < end && !IsDigit(*c)) ++c;
  if (c >= end) return PatchLine::kEndsSection;
  const uint32_t program = ReadNumber(c, end);
  if (c >= end) return PatchLine::kEndsSection;
  PassOver(c, end);
  while (c < end && *c != '"') ++c;
  if (c >= end) return PatchLine::kEndsSection;
  const char* nameBegin = ++c;
  while (c < end && *c != '"') ++c;
  if (c >= end) return PatchLine::kEndsSection;
  const char* nameEnd = c++;

  std::memset(&rec, 0, sizeof rec);
  rec.kind = kPatchKind;
  rec.bank = bank;
  rec.program = program;
  std::memset(rec.groups, kUnusedGroup, sizeof rec.groups);
  CopyName(rec.name, nameBegin, nameEnd);
  uint32_t used = 0;
  while (c < end) {
    if (!IsDigit(*c)) {
      ++c;
      continue;
    }
    const uint32_t group = ReadNumber(c, end);
    if (group < groupCount && used < kMaxPatchGroupsPerPatch) rec.groups[used++] = static_cast<uint8_t>(group);
  }
  if (bank > kMaxPatchBank || program > kMaxPatchProgram) return PatchLine::kSkip;
  return PatchLine::kPatch;
}

// The display name a device file gives, or its file name (cut to 63).
void DeviceDisplayName(const std::vector<TextLine>& lines, int nameSection, const std::string& fileName,
                       char (&out)[kPatchTextSize]) {
  const char* b = nullptr;
  const char* e = nullptr;
  if (nameSection >= 0 && FirstQuotedLine(lines, nameSection, b, e) && e > b) {
    CopyName(out, b, e);
  } else {
    CopyName(out, fileName.data(), fileName.data() + fileName.size());
  }
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + name; }

FileResult ReadText(const std::string& path, std::vector<uint8_t>& bytes) {
  return ReadWholeFile(path, kMaxPatchTextBytes, bytes);
}

// Writes a whole file (no replacement): used for the export's temporary
// files, which replace their targets only once all of them are written.
FileResult WriteWholeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return FileResult::kCannotCreate;
  bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());
    return FileResult::kCannotWrite;
  }
  return FileResult::kOk;
}

void AppendLine(std::string& out, const char* text) {
  out += text;
  out += "\r\n";
}

const char* BankFormatName(uint32_t format) {
  switch (format) {
    case kBankMsbOnly: return "MSB-ONLY";
    case kBankZero: return "ZERO";
    default: return "MSB-LSB";
  }
}

// A device keeps no click device beyond its table.
void NormaliseClickDevice(PatchDatabase& db) {
  if (db.click.device != kNoPatchDevice &&
      (db.click.device < 0 || static_cast<uint32_t>(db.click.device) >= db.deviceCount))
    db.click.device = kNoPatchDevice;
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  if (name == "." || name == "..") return false;
  if (name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || c == '\0') return false;
  return true;
}

const char* PatchErrorText(PatchError error) {
  switch (error) {
    case PatchError::kNone: return "";
    case PatchError::kCannotOpen: return kTroubleOpeningText;
    case PatchError::kReadFailed: return kTroubleReadingText;
    case PatchError::kBadFileName: return kIncorrectFormatText;
    case PatchError::kDeviceFileMissing: return kMissingIniText;
    case PatchError::kNoDevices: return kTroubleReadingText;
    case PatchError::kNoMemory: return kAllocationTroubleText;
    case PatchError::kCannotCreate: return kTroubleCreatingText;
    case PatchError::kCannotWrite: return kTroubleWritingText;
  }
  return kTroubleReadingText;
}

PatchError ParsePatchMaster(const char* text, size_t size, PatchMaster& out) {
  out.groupCount = 0;
  out.deviceFiles.clear();
  const std::vector<TextLine> lines = SplitLines(text, size);
  const int groups = FindSection(lines, "GROUPS");
  const int devices = FindSection(lines, "ACTIVE DEVICES");
  if (groups < 0 || devices < 0) return PatchError::kReadFailed;

  for (size_t i = static_cast<size_t>(groups); i < lines.size() && !IsSectionHeader(lines[i]); ++i) {
    const TextLine& l = lines[i];
    if (l.begin >= l.end || !IsDigit(*l.begin) || out.groupCount == kMaxPatchGroups) continue;
    char(&name)[kPatchTextSize] = out.groups[out.groupCount++];
    name[0] = '\0';
    const size_t n = static_cast<size_t>(l.end - l.begin);
    const char* q1 = static_cast<const char*>(std::memchr(l.begin, '"', n));
    if (q1 == nullptr) continue;
    const char* q2 = static_cast<const char*>(std::memchr(q1 + 1, '"', static_cast<size_t>(l.end - q1 - 1)));
    if (q2 != nullptr) CopyName(name, q1 + 1, q2);
  }

  for (size_t i = static_cast<size_t>(devices); i < lines.size() && !IsSectionHeader(lines[i]); ++i) {
    const TextLine& l = lines[i];
    if (l.begin >= l.end || *l.begin != '"' || out.deviceFiles.size() == kMaxPatchDevices) continue;
    const char* b = l.begin + 1;
    const char* q = static_cast<const char*>(std::memchr(b, '"', static_cast<size_t>(l.end - b)));
    if (q == nullptr) return PatchError::kBadFileName;
    std::string name(b, q);
    if (!IsPlainFileName(name)) return PatchError::kBadFileName;
    out.deviceFiles.push_back(std::move(name));
  }
  return PatchError::kNone;
}

PatchError ParsePatchDevice(const char* text, size_t size, uint32_t deviceIndex, const std::string& fileName,
                            PatchDatabase& db) {
  if (deviceIndex >= kMaxPatchDevices) return PatchError::kReadFailed;
  const std::vector<TextLine> lines = SplitLines(text, size);
  const int nameSection = FindSection(lines, "DEVICE NAME");
  const int bankSection = FindSection(lines, "BANK FORMAT");
  const int offsetSection = FindSection(lines, "OFFSET FORMAT");
  const int patchSection = FindSection(lines, "PATCHES");
  if (nameSection < 0 || bankSection < 0 || patchSection < 0) return PatchError::kReadFailed;

  PatchDevice& dev = db.devices[deviceIndex];
  DeviceDisplayName(lines, nameSection, fileName, dev.name);
  const char* b = nullptr;
  const char* e = nullptr;
  dev.bankFormat = kBankMsbLsb;
  if (FirstQuotedLine(lines, bankSection, b, e)) {
    const size_t n = static_cast<size_t>(e - b);
    if (SameNoCase(b, n, "MSB-ONLY")) dev.bankFormat = kBankMsbOnly;
    else if (SameNoCase(b, n, "ZERO")) dev.bankFormat = kBankZero;
  }
  dev.offsetFormat = kOffsetZero;
  if (offsetSection >= 0 && FirstQuotedLine(lines, offsetSection, b, e) &&
      SameNoCase(b, static_cast<size_t>(e - b), "PLUS-1"))
    dev.offsetFormat = kOffsetPlusOne;

  for (size_t i = static_cast<size_t>(patchSection); i < lines.size() && !IsSectionHeader(lines[i]); ++i) {
    const TextLine& l = lines[i];
    if (l.begin >= l.end || !IsDigit(*l.begin)) continue;
    PatchRecord rec;
    const PatchLine kind = ParsePatchLine(l, db.groupCount, rec);
    if (kind == PatchLine::kEndsSection) break;
    if (kind == PatchLine::kSkip) continue;
    if (db.patches.size() >= kMaxPatchCount) return PatchError::kNoMemory;
    rec.device = deviceIndex;
    db.patches.push_back(rec);
  }
  return PatchError::kNone;
}

PatchError CompilePatchFolder(const std::string& folder, PatchDatabase& out) {
  out.deviceCount = 0;
  out.groupCount = 0;
  out.patches.clear();
  std::vector<uint8_t> bytes;
  FileResult result = ReadText(JoinPath(folder, kPatchMasterFileName), bytes);
  if (result == FileResult::kCannotOpen) return PatchError::kCannotOpen;
  if (result != FileResult::kOk) return PatchError::kReadFailed;
  PatchMaster master;
  const PatchError masterError = ParsePatchMaster(reinterpret_cast<const char*>(bytes.data()), bytes.size(), master);
  if (masterError != PatchError::kNone) return masterError;
  if (master.deviceFiles.empty()) return PatchError::kNoDevices;
  out.groupCount = master.groupCount;
  std::memcpy(out.groups, master.groups, sizeof out.groups);

  for (size_t d = 0; d < master.deviceFiles.size(); ++d) {
    const std::string& name = master.deviceFiles[d];
    result = ReadText(JoinPath(folder, name), bytes);
    if (result == FileResult::kCannotOpen) return PatchError::kDeviceFileMissing;
    if (result != FileResult::kOk) return PatchError::kReadFailed;
    const PatchError e = ParsePatchDevice(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                          static_cast<uint32_t>(d), name, out);
    if (e != PatchError::kNone) return e;
  }
  out.deviceCount = static_cast<uint32_t>(master.deviceFiles.size());
  NormaliseClickDevice(out);
  return PatchError::kNone;
}

bool BuildDeviceExport(const std::string& original, const PatchDatabase& db, uint32_t deviceIndex,
                       std::string& out) {
  if (deviceIndex >= db.deviceCount) return false;
  const std::vector<TextLine> lines = SplitLines(original.data(), original.size());
  const int nameSection = FindSection(lines, "DEVICE NAME");
  if (nameSection < 0) return false;
  const TextLine& header = lines[static_cast<size_t>(nameSection - 1)];
  const size_t keep = static_cast<size_t>(header.end - original.data()) + (header.hasLineFeed ? 1 : 0);
  out.assign(original, 0, keep);
  if (!header.hasLineFeed) out += "\r\n";

  const PatchDevice& dev = db.devices[deviceIndex];
  out += '"';
  out += dev.name;
  out += "\"\r\n";
  AppendLine(out, ";");
  AppendLine(out, "[BANK FORMAT]");
  out += '"';
  out += BankFormatName(dev.bankFormat);
  out += "\"\r\n";
  AppendLine(out, ";");
  AppendLine(out, "[OFFSET FORMAT]");
  AppendLine(out, dev.offsetFormat == kOffsetPlusOne ? "\"PLUS-1\"" : "\"ZERO\"");
  AppendLine(out, ";");
  AppendLine(out, "[PATCHES]");
  AppendLine(out, ";BANK\tPRG\tNAME\t\t\t\t\t\t\t\t\tGROUPS (Max 8)");
  AppendLine(out,
             ";----\t---\t----------------------------------------------------------------\t--------------");

  bool first = true;
  uint32_t lastBank = 0;
  for (const PatchRecord& rec : db.patches) {
    if (rec.device != deviceIndex) continue;
    if (first || rec.bank != lastBank) AppendLine(out, ";");
    first = false;
    lastBank = rec.bank;
    char number[32];
    std::snprintf(number, sizeof number, "%u\t%03u\t", rec.bank, rec.program);
    std::string line = number;
    const size_t nameLength = strnlen(rec.name, kPatchTextSize - 1);
    line += '"';
    line.append(rec.name, nameLength);
    line += '"';
    // Tabs to column 88, counting the opening quote at column 16: the text
    // ends at column 18 + name length; e is that rounded down to a tab stop.
    const size_t e = (nameLength + 18) / 8 * 8;
    if (e < 80) line.append((80 - e) / 8 + 1, '\t');
    for (uint8_t g : rec.groups) {
      if (g == kUnusedGroup) break;
      std::snprintf(number, sizeof number, "%u ", static_cast<unsigned>(g));
      line += number;
    }
    // The trailing separator (a group's space or the last tab) gives way to
    // the line end; a closing quote stays.
    if (line.back() == ' ' || line.back() == '\t') line.pop_back();
    line += "\r\n";
    out += line;
  }
  AppendLine(out, ";");
  return true;
}

PatchError ExportPatchFolder(const std::string& folder, const PatchDatabase& db) {
  std::vector<uint8_t> bytes;
  FileResult result = ReadText(JoinPath(folder, kPatchMasterFileName), bytes);
  if (result == FileResult::kCannotOpen) return PatchError::kCannotOpen;
  if (result != FileResult::kOk) return PatchError::kReadFailed;
  PatchMaster master;
  const PatchError masterError = ParsePatchMaster(reinterpret_cast<const char*>(bytes.data()), bytes.size(), master);
  if (masterError != PatchError::kNone) return masterError;
  // The master file must still name exactly the database's devices.
  if (master.deviceFiles.size() != db.deviceCount) return PatchError::kCannotCreate;

  // Pre-flight: every file readable, with [DEVICE NAME], naming the device
  // the database holds at its place.
  std::vector<std::string> texts(db.deviceCount);
  for (uint32_t d = 0; d < db.deviceCount; ++d) {
    const std::string& name = master.deviceFiles[d];
    if (ReadText(JoinPath(folder, name), bytes) != FileResult::kOk) return PatchError::kCannotCreate;
    const std::string original(bytes.begin(), bytes.end());
    const std::vector<TextLine> lines = SplitLines(original.data(), original.size());
    const int nameSection = FindSection(lines, "DEVICE NAME");
    if (nameSection < 0) return PatchError::kCannotCreate;
    char shown[kPatchTextSize];
    DeviceDisplayName(lines, nameSection, name, shown);
    if (std::strcmp(shown, db.devices[d].name) != 0) return PatchError::kCannotCreate;
    if (!BuildDeviceExport(original, db, d, texts[d])) return PatchError::kCannotCreate;
  }

  // Every new text goes to a temporary file first.
  for (uint32_t d = 0; d < db.deviceCount; ++d) {
    result = WriteWholeFile(JoinPath(folder, master.deviceFiles[d]) + ".tmp", texts[d]);
    if (result != FileResult::kOk) {
      for (uint32_t k = 0; k <= d; ++k) std::remove((JoinPath(folder, master.deviceFiles[k]) + ".tmp").c_str());
      return result == FileResult::kCannotCreate ? PatchError::kCannotCreate : PatchError::kCannotWrite;
    }
  }
  // Then each target is kept as "<name>.bak" and replaced.
  for (uint32_t d = 0; d < db.deviceCount; ++d) {
    const std::string target = JoinPath(folder, master.deviceFiles[d]);
    const std::string backup = target + ".bak";
    std::remove(backup.c_str());
    const bool moved = std::rename(target.c_str(), backup.c_str()) == 0;
    if (!moved || std::rename((target + ".tmp").c_str(), target.c_str()) != 0) {
      if (moved) std::rename(backup.c_str(), target.c_str());
      for (uint32_t k = d; k < db.deviceCount; ++k)
        std::remove((JoinPath(folder, master.deviceFiles[k]) + ".tmp").c_str());
      return PatchError::kCannotWrite;
    }
  }
  return PatchError::kNone;
}
