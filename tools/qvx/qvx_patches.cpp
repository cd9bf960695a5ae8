// qvx commands over patch, preferences and view-key files.
#include "qvx_patches.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "files/file_io.h"
#include "files/preferences.h"
#include "files/view_keys.h"
#include "patches/patch_database.h"
#include "qvx_commands.h"

namespace {

// Turns a folder argument into a prefix that a file name can be appended to directly: "a" becomes
// "a/", while "a/" and "a\" stay as they are, and an empty argument becomes "./".
std::string WithSeparator(const char* dir) {
  std::string s = dir;
  // The empty case has to leave first, because back() on an empty string is undefined.
  if (s.empty()) return "./";
  if (s.back() != '/' && s.back() != '\\') s += '/';
  return s;
}

// Compares from the end of the text, folding ASCII letters A-Z and nothing else. With "x.PCH" and
// ".pch", n is 5 and m is 4, so the comparison starts at index 1. It is a plain suffix test:
// whatever stands before the tail, a folder or more of the file name, is not looked at.
bool EndsWithNoCase(const char* text, const char* tail) {
  const size_t n = std::strlen(text), m = std::strlen(tail);
  // Both lengths are unsigned, so n - m below would wrap to a huge index if the tail were longer
  // than the text.
  if (m > n) return false;
  for (size_t i = 0; i < m; ++i) {
    char a = text[n - m + i], b = tail[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// A value that is neither of the two tested formats is shown as MSB-LSB.
const char* BankFormatText(uint32_t f) {
  return f == kBankMsbOnly ? "MSB-ONLY" : f == kBankZero ? "ZERO" : "MSB-LSB";
}

// Produces the notation that the prefs command takes as DEVICE. Virtual ports are counted from 1,
// so kFirstVirtualDevice prints as "v1"; other numbers are printed unchanged after "d".
std::string DeviceText(int32_t device) {
  char text[32];
  if (device == kNoDevice) return "none";
  if (IsVirtualDevice(device)) {
    std::snprintf(text, sizeof text, "v%d", device - kFirstVirtualDevice + 1);
  } else {
    std::snprintf(text, sizeof text, "d%d", device);
  }
  return text;
}

// Trusts deviceCount and groupCount as the number of entries to print, so the caller must set both
// to what the database really holds before calling.
void DumpDatabase(const PatchDatabase& db, FILE* out) {
  std::fprintf(out, "patch database: %u devices, %u groups, %zu patches\n", db.deviceCount, db.groupCount,
               db.patches.size());
  for (uint32_t d = 0; d < db.deviceCount; ++d)
    std::fprintf(out, "device %u \"%s\" bank %s offset %s\n", d, db.devices[d].name,
                 BankFormatText(db.devices[d].bankFormat),
                 db.devices[d].offsetFormat == kOffsetPlusOne ? "PLUS-1" : "ZERO");
  for (uint32_t g = 0; g < db.groupCount; ++g) std::fprintf(out, "group %u \"%s\"\n", g, db.groups[g]);
  for (size_t i = 0; i < db.patches.size(); ++i) {
    const PatchRecord& r = db.patches[i];
    std::fprintf(out, "patch %zu: device %u bank %u program %u groups", i, r.device, r.bank, r.program);
    // Unused group slots are passed over wherever they occur. The numbers printed are the
    // zero-based ones that head the group lines above.
    for (uint8_t g : r.groups)
      if (g != kUnusedGroup) std::fprintf(out, " %u", static_cast<unsigned>(g));
    std::fprintf(out, " \"%s\"\n", r.name);
  }
  const ClickDefaults& c = db.click;
  std::fprintf(out,
               "click: accent velocity %u, normal velocity %u, accent note %u, normal note %u, device %d, bank %d, "
               "program %d, port %d, channel %d\n",
               c.accentVelocity, c.normalVelocity, c.accentNote, c.normalNote, c.device, c.bank, c.program, c.port,
               c.channel);
}

// Ports are stored from 0 and shown from 1, so outDevice[0] appears as "out 01". That is the
// number to give as K to the prefs command.
void DumpPreferences(const PreferenceValues& v, FILE* out) {
  std::fprintf(out, "dialog folder \"%s\"\n", v.dialogFolder);
  for (uint32_t k = 0; k < kPrefPortCount; ++k)
    std::fprintf(out, "out %02u: %-5s short-msg %d \"%s\"\n", k + 1, DeviceText(v.outDevice[k]).c_str(),
                 v.shortMsgMode[k], v.outLabel[k]);
  for (uint32_t k = 0; k < kPrefPortCount; ++k)
    std::fprintf(out, "in  %02u: %-5s \"%s\"\n", k + 1, DeviceText(v.inDevice[k]).c_str(), v.inLabel[k]);
  // A port whose setup entries are all kNoPatchDevice gets no line. Once one entry is set the
  // whole row is printed, unset entries included, so that the position in the line still tells
  // which entry it is.
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    bool any = false;
    for (int32_t e : v.instrumentSetup[k]) any = any || e != kNoPatchDevice;
    if (!any) continue;
    std::fprintf(out, "setup out %02u:", k + 1);
    for (int32_t e : v.instrumentSetup[k]) std::fprintf(out, " %d", e);
    std::fputc('\n', out);
  }
  // The monitoring input is stored from 0 and shown from 1, like the port numbers above.
  std::fprintf(out, "skin \"%s\"\nauto solo %d\nmonitoring %d input %d\nnote colour mode %d scale %d\n", v.skinPath,
               v.autoSolo, v.midiMonitoring, v.monitoringInput + 1, v.noteColorMode, v.scaleType);
  std::fprintf(out, "link f-keys %d alt-f-keys %d\nrecord latency %d\n", v.linkFKeys, v.linkAltFKeys,
               v.recordLatency);
  std::fprintf(out, "velocity randomize %d..%d humanize %d..%d\nchannel filter %d\n", v.velocityRandomMin,
               v.velocityRandomMax, v.humanizeMin, v.humanizeMax, v.channelFilter);
}

// Indexed by the first subscript of ViewKeyTable::values, so the order here must follow the order
// of the fields there. A name left out would make the last pointer null, which DumpViewKeys would
// then pass to %s.
const char* const kViewKeyFieldNames[kViewKeyFieldCount] = {
    "focusWindow",     "mainMaximized",   "mainX",          "mainY",           "mainWidth",     "mainHeight",
    "multiTrackShown", "multiTrackX",     "multiTrackY",    "multiTrackWidth", "multiTrackHeight",
    "trackRowHeight",  "patchLibraryShown", "patchLibraryX", "patchLibraryY",  "patchLibraryWidth",
    "patchLibraryHeight"};

// Prints the table with fields as rows and slots as columns. The name column is 19 wide, one more
// than the longest name, "patchLibraryHeight".
void DumpViewKeys(const ViewKeyTable& t, FILE* out) {
  std::fprintf(out, "%-19s", "slot");
  for (int s = 0; s < kViewKeySlotCount; ++s) std::fprintf(out, " %9d", s);
  std::fputc('\n', out);
  for (int f = 0; f < kViewKeyFieldCount; ++f) {
    std::fprintf(out, "%-19s", kViewKeyFieldNames[f]);
    for (int s = 0; s < kViewKeySlotCount; ++s) std::fprintf(out, " %9d", t.values[f][s]);
    std::fputc('\n', out);
  }
}

// Reports a read failure on stderr itself, so callers just return 1. Success does not promise
// `limit` bytes: a short file also gets through, and callers have to look at bytes.size().
bool ReadPrefix(const char* path, size_t limit, std::vector<uint8_t>& bytes) {
  const FileResult r = ReadFilePrefix(path, limit, bytes);
  if (r != FileResult::kOk) {
    std::fprintf(stderr, "qvx: %s: %s\n", path, FileResultText(r));
    return false;
  }
  return true;
}

// A view-key file read as the plug-in reads it, with no screen known.
int ReadViewKeys(const char* path, ViewKeyTable& table, ViewKeyCheck& check, size_t& size) {
  // The return value tells just whether the file could be read. The verdict on its content is left
  // in `check`, so a caller has to test both; after a failed read `check`, `size` and `table` keep
  // what the caller put in them.
  std::vector<uint8_t> bytes;
  if (!ReadPrefix(path, kViewKeyReadLimit, bytes)) return 1;
  size = bytes.size();
  ViewKeyLayout layout;
  ViewKeyTable builtIn;
  // The built-in table has to exist before decoding, since the decoder takes it together with the
  // layout as input.
  BuildDefaultViewKeys(layout, builtIn);
  check = DecodeViewKeyImage(bytes.data(), bytes.size(), builtIn, layout, table);
  return 0;
}

// The check of a preferences file: its size and header, and every number
// that the reader would replace by its default.
int CheckPreferences(const char* path, FILE* out) {
  std::vector<uint8_t> bytes;
  if (!ReadPrefix(path, kPreferencesImageSize, bytes)) return 1;
  int findings = 0;
  // A short file is mentioned but not counted as a finding, so one with a good header and good
  // numbers still ends in "ok".
  if (bytes.size() < kPreferencesFileSize) {
    std::fprintf(out, "short file: %zu of %u bytes, the rest takes the defaults\n", bytes.size(),
                 kPreferencesFileSize);
  }
  // The size test comes first so that memcmp does not read past the end of a file shorter than the
  // header.
  if (bytes.size() < 31 || std::memcmp(bytes.data(), kPreferencesMagic, 31) != 0) {
    std::fprintf(out, "header is not \"%s\"\n", kPreferencesMagic);
    ++findings;
  }
  // The numbers are checked by a round trip: the file is decoded, which replaces unacceptable
  // values by defaults, and the result is encoded again. Where the new image differs from the
  // file, the reader has changed the value. The range rules thus stay in the decoder and need no
  // second copy here.
  PreferenceValues v;
  DecodePreferences(bytes.data(), bytes.size(), kMaxPatchDevices, v);
  uint8_t image[kPreferencesImageSize];
  EncodePreferences(v, image);
  // Describes runs of consecutive four-byte numbers: the offset of the first, how many follow one
  // another, and the name used in the message. A number outside these runs is not compared.
  struct Range {
    uint32_t offset, count;
    const char* name;
  } ranges[] = {
      {kPrefOffOutDevice, 24, "output port device"}, {kPrefOffInDevice, 24, "input port device"},
      {kPrefOffAutoSolo, 1, "auto solo switch"},     {kPrefOffInstrumentSetup, 384, "instrument setup entry"},
      {kPrefOffMonitoring, 1, "monitoring switch"},  {kPrefOffMonitoringInput, 1, "monitoring input"},
      {kPrefOffNoteColorMode, 1, "note colour mode"}, {kPrefOffScaleType, 1, "scale type"},
      {kPrefOffLinkFKeys, 2, "f-key link switch"},   {kPrefOffShortMsgMode, 24, "short message switch"},
      {kPrefOffDeviations, 1, "deviations"},         {kPrefOffChannelFilter, 1, "channel filter"},
  };
  for (const Range& r : ranges) {
    for (uint32_t i = 0; i < r.count; ++i) {
      const uint32_t at = r.offset + 4 * i;
      // A number cut off by the end of the file cannot be compared. Later ones in the same run lie
      // further on, so this run ends, but the other runs are still tried because the table is not
      // sorted by offset.
      if (at + 4 > bytes.size()) break;
      if (std::memcmp(bytes.data() + at, image + at, 4) != 0) {
        // The entry number counts from 0, unlike the dump: output port 1 is reported as "output
        // port device 0".
        std::fprintf(out, "offset %u: %s %u out of range, read as its default\n", at, r.name, i);
        ++findings;
      }
    }
  }
  std::fputs(findings == 0 ? "ok\n" : "damaged\n", out);
  return findings == 0 ? 0 : 1;
}

// The master file is checked by compiling its whole folder, so an error in that compilation makes
// the check fail. Another .ini file is parsed alone as device 0.
int CheckIni(const char* path, FILE* out) {
  if (EndsWithNoCase(path, kPatchMasterFileName)) {
    // Cutting the file name off keeps the separator in front of it, so the folder can be used as a
    // prefix. A bare file name leaves nothing, which becomes the current folder.
    std::string folder(path, std::strlen(path) - std::strlen(kPatchMasterFileName));
    if (folder.empty()) folder = "./";
    PatchDatabase db;
    const PatchError e = CompilePatchFolder(folder, db);
    if (e != PatchError::kNone) {
      std::fprintf(out, "%s\ndamaged\n", PatchErrorText(e));
      return 1;
    }
    std::fprintf(out, "%u devices, %u groups, %zu patches\nok\n", db.deviceCount, db.groupCount, db.patches.size());
    return 0;
  }
  std::vector<uint8_t> bytes;
  const FileResult r = ReadWholeFile(path, kMaxPatchTextBytes, bytes);
  if (r != FileResult::kOk) {
    std::fprintf(stderr, "qvx: %s: %s\n", path, FileResultText(r));
    return 1;
  }
  PatchDatabase db;
  // No master file has been read on this path, so the real number of groups is unknown. The count
  // is set to its maximum before the parser sees the database.
  db.groupCount = kMaxPatchGroups;
  const PatchError e =
      ParsePatchDevice(reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0, "device", db);
  if (e != PatchError::kNone) {
    std::fprintf(out, "%s\ndamaged\n", PatchErrorText(e));
    return 1;
  }
  std::fprintf(out, "device \"%s\": %zu patches\nok\n", db.devices[0].name, db.patches.size());
  return 0;
}

// argv starts at the first argument after the command name. The result is 2 for wrong usage, 1 for
// a failure and 0 for success, as in the other commands here.
int RunCompilePatches(int argc, char** argv) {
  if (argc != 1) {
    std::fputs("usage: qvx compile-patches DIR\n", stderr);
    return 2;
  }
  const std::string folder = WithSeparator(argv[0]);
  PatchDatabase db;
  PatchError e = CompilePatchFolder(folder, db);
  // The .pch is written only after the folder compiled without error, and `e` keeps whichever
  // error came first for the one message below.
  if (e == PatchError::kNone) e = WritePchFile(folder + kPatchBinaryFileName, db);
  if (e != PatchError::kNone) {
    std::fprintf(stderr, "qvx: %s: %s\n", argv[0], PatchErrorText(e));
    return 1;
  }
  std::printf("%s%s: %u devices, %u groups, %zu patches\n", folder.c_str(), kPatchBinaryFileName, db.deviceCount,
              db.groupCount, db.patches.size());
  return 0;
}

int RunExportPatches(int argc, char** argv) {
  if (argc != 1) {
    std::fputs("usage: qvx export-patches DIR\n", stderr);
    return 2;
  }
  const std::string folder = WithSeparator(argv[0]);
  PatchDatabase db;
  PatchError e = ReadPchFile(folder + kPatchBinaryFileName, db);
  // Every failure other than a file that cannot be opened is reported as an incorrect format.
  // Nothing is exported unless the .pch was read successfully.
  if (e != PatchError::kNone) {
    std::fprintf(stderr, "qvx: %s%s: %s\n", folder.c_str(), kPatchBinaryFileName,
                 e == PatchError::kCannotOpen ? kTroubleOpeningText : kIncorrectFormatText);
    return 1;
  }
  e = ExportPatchFolder(folder, db);
  if (e != PatchError::kNone) {
    std::fprintf(stderr, "qvx: %s: %s\n", argv[0], PatchErrorText(e));
    return 1;
  }
  std::printf("exported %u devices, %zu patches\n", db.deviceCount, db.patches.size());
  return 0;
}

// K=DEVICE with K the port number as shown (1-24).
bool ParseAssignment(const char* text, bool forOutput, uint32_t& port, int32_t& device) {
  // "12=v3" gives k = 1, then 12, and so port 11, with "v3" handed to the device parser.
  const char* eq = std::strchr(text, '=');
  // The number must have one or two characters, which also keeps k from overflowing. "07=none" is
  // accepted as port 7.
  if (eq == nullptr || eq == text || eq - text > 2) return false;
  uint32_t k = 0;
  for (const char* c = text; c < eq; ++c) {
    if (*c < '0' || *c > '9') return false;
    k = k * 10 + static_cast<uint32_t>(*c - '0');
  }
  // Zero is refused here, so k - 1 below cannot wrap.
  if (k < 1 || k > kPrefPortCount) return false;
  if (!ParsePortDeviceText(eq + 1, forOutput, device)) return false;
  port = k - 1;
  return true;
}

int RunPrefs(int argc, char** argv) {
  static const char* kUsage =
      "usage: qvx prefs FILE [--out K=DEVICE]... [--in K=DEVICE]...\n"
      "  K: port 1-24; DEVICE: none, vN (host virtual port 1-16, outputs only), dN (Windows device index)\n";
  // A first argument that starts with '-' is taken as a forgotten file name. Otherwise "prefs
  // --out 1=d0" would go on to use a file called "--out".
  if (argc < 1 || argv[0][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* path = argv[0];
  // These initial values are what a new file is made from when the path cannot be opened.
  PreferenceValues v;
  std::vector<uint8_t> bytes;
  const FileResult r = ReadFilePrefix(path, kPreferencesImageSize, bytes);
  if (r == FileResult::kOk) {
    DecodePreferences(bytes.data(), bytes.size(), kMaxPatchDevices, v);
  } else if (r != FileResult::kCannotOpen) {
    // A file that opens but cannot be read stops the command, because going on would overwrite it
    // with default settings.
    std::fprintf(stderr, "qvx: %s: %s\n", path, FileResultText(r));
    return 1;
  }
  // Options come in pairs. They are all parsed before anything is written, so a bad one leaves the
  // file as it was. If a port is named twice, the later assignment wins.
  for (int i = 1; i < argc; ++i) {
    const bool isOut = std::strcmp(argv[i], "--out") == 0;
    const bool isIn = std::strcmp(argv[i], "--in") == 0;
    uint32_t port = 0;
    int32_t device = kNoDevice;
    // The test for a following argument must come before argv[i + 1] is parsed.
    if ((!isOut && !isIn) || i + 1 >= argc || !ParseAssignment(argv[i + 1], isOut, port, device)) {
      std::fprintf(stderr, "qvx: bad argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
    (isOut ? v.outDevice : v.inDevice)[port] = device;
    // Steps over the K=DEVICE text, which was used together with its option.
    ++i;
  }
  // This also runs when no option was given: the file is then created, or written anew from its
  // decoded values.
  uint8_t image[kPreferencesImageSize];
  EncodePreferences(v, image);
  const FileResult w = WriteFileAtomically(path, image, kPreferencesFileSize);
  if (w != FileResult::kOk) {
    std::fprintf(stderr, "qvx: %s: %s\n", path, FileResultText(w));
    return 1;
  }
  // Lists the ports that have a device after the change, including those set earlier, not just the
  // ones named on the command line.
  for (uint32_t k = 0; k < kPrefPortCount; ++k)
    if (v.outDevice[k] != kNoDevice) std::printf("out %02u: %s\n", k + 1, DeviceText(v.outDevice[k]).c_str());
  for (uint32_t k = 0; k < kPrefPortCount; ++k)
    if (v.inDevice[k] != kNoDevice) std::printf("in  %02u: %s\n", k + 1, DeviceText(v.inDevice[k]).c_str());
  return 0;
}

}  // namespace

// Looks at the name alone and does not open the file. The four extensions must match the branches
// of the dump and check functions below; one added only here would end in their "not a patch"
// message.
bool QvxIsPatchFile(const char* path) {
  return EndsWithNoCase(path, ".pch") || EndsWithNoCase(path, ".prf") || EndsWithNoCase(path, ".fky") ||
         EndsWithNoCase(path, ".ini");
}

int QvxDumpPatchFile(const char* path, FILE* out) {
  if (EndsWithNoCase(path, ".pch")) {
    PatchDatabase db;
    const PatchError e = ReadPchFile(path, db);
    if (e != PatchError::kNone) {
      std::fprintf(stderr, "qvx: %s: %s\n", path, e == PatchError::kCannotOpen ? kTroubleOpeningText
                                                                             : kIncorrectFormatText);
      return 1;
    }
    DumpDatabase(db, out);
    return 0;
  }
  if (EndsWithNoCase(path, ".prf")) {
    std::vector<uint8_t> bytes;
    if (!ReadPrefix(path, kPreferencesImageSize, bytes)) return 1;
    // Nothing is rejected on this path: the listing shows the values after decoding, so a replaced
    // number appears as its default. The check function is the one that tells them apart.
    PreferenceValues v;
    DecodePreferences(bytes.data(), bytes.size(), kMaxPatchDevices, v);
    DumpPreferences(v, out);
    return 0;
  }
  if (EndsWithNoCase(path, ".fky")) {
    ViewKeyTable t;
    ViewKeyCheck check = ViewKeyCheck::kOk;
    size_t size = 0;
    if (ReadViewKeys(path, t, check, size) != 0) return 1;
    // An outdated or badly headed file is refused before any output, so `out` never receives a
    // partial table.
    if (check != ViewKeyCheck::kOk) {
      std::fprintf(stderr, "qvx: %s: %s\n", path,
                   check == ViewKeyCheck::kOutdated ? kViewKeyOutdatedText : kIncorrectFormatText);
      return 1;
    }
    DumpViewKeys(t, out);
    return 0;
  }
  if (EndsWithNoCase(path, ".ini")) {
    PatchDatabase db;
    std::vector<uint8_t> bytes;
    if (EndsWithNoCase(path, kPatchMasterFileName)) {
      std::string folder(path, std::strlen(path) - std::strlen(kPatchMasterFileName));
      const PatchError e = CompilePatchFolder(folder.empty() ? "./" : folder, db);
      if (e != PatchError::kNone) {
        std::fprintf(stderr, "qvx: %s: %s\n", path, PatchErrorText(e));
        return 1;
      }
    } else {
      const FileResult r = ReadWholeFile(path, kMaxPatchTextBytes, bytes);
      db.groupCount = kMaxPatchGroups;
      // A read failure is folded into `e` so that one branch handles both cases, and the parser
      // runs only on bytes that were read. The message then goes back to `r` to name the actual
      // read error.
      const PatchError e = r != FileResult::kOk ? PatchError::kReadFailed
                                                 : ParsePatchDevice(reinterpret_cast<const char*>(bytes.data()),
                                                                    bytes.size(), 0, "device", db);
      if (e != PatchError::kNone) {
        std::fprintf(stderr, "qvx: %s: %s\n", path, r != FileResult::kOk ? FileResultText(r) : PatchErrorText(e));
        return 1;
      }
      // Sets the counts that DumpDatabase goes by: one device, and no groups because their names
      // are in the master file. Keeping the maximum used for parsing would print a line for every
      // possible group. Patch lines still show their group numbers.
      db.deviceCount = 1;
      db.groupCount = 0;
    }
    DumpDatabase(db, out);
    return 0;
  }
  std::fprintf(stderr, "qvx: %s: not a patch, preferences or view-key file\n", path);
  return 1;
}

int QvxCheckPatchFile(const char* path, FILE* out) {
  if (EndsWithNoCase(path, ".pch")) {
    PatchDatabase db;
    const PatchError e = ReadPchFile(path, db);
    // A file that cannot be opened is no verdict on its content, so this goes to stderr without
    // the word "damaged".
    if (e == PatchError::kCannotOpen) {
      std::fprintf(stderr, "qvx: %s: %s\n", path, kTroubleOpeningText);
      return 1;
    }
    if (e != PatchError::kNone) {
      std::fputs("damaged: the plug-in rebuilds it from the .ini files\ndamaged\n", out);
      return 1;
    }
    std::fprintf(out, "%u devices, %u groups, %zu patches\nok\n", db.deviceCount, db.groupCount, db.patches.size());
    return 0;
  }
  if (EndsWithNoCase(path, ".prf")) return CheckPreferences(path, out);
  if (EndsWithNoCase(path, ".fky")) {
    ViewKeyTable t;
    ViewKeyCheck check = ViewKeyCheck::kOk;
    size_t size = 0;
    if (ReadViewKeys(path, t, check, size) != 0) return 1;
    // Findings are written first and the verdict last. The short-file line is information: whether
    // the file passes depends on `check` alone.
    if (check == ViewKeyCheck::kOutdated) std::fprintf(out, "%s\n", kViewKeyOutdatedText);
    if (check == ViewKeyCheck::kBadHeader) std::fprintf(out, "header is not \"%s\"\n", kViewKeyMagic);
    if (size < kViewKeyFileSize) std::fprintf(out, "short file: %zu of %u bytes\n", size, kViewKeyFileSize);
    std::fputs(check == ViewKeyCheck::kOk ? "ok\n" : "damaged\n", out);
    return check == ViewKeyCheck::kOk ? 0 : 1;
  }
  if (EndsWithNoCase(path, ".ini")) return CheckIni(path, out);
  std::fprintf(stderr, "qvx: %s: not a patch, preferences or view-key file\n", path);
  return 1;
}

// An entry holds the word typed after qvx, its help line and the function that runs it.
const QvxCommand kQvxPatchCommands[] = {
    {"compile-patches", "compile-patches DIR      build Studio_Midi_Tessarin_Patches.pch from the .ini files in DIR",
     RunCompilePatches},
    {"export-patches", "export-patches DIR       write the .pch in DIR back into its device .ini files",
     RunExportPatches},
    {"prefs", "prefs FILE [--out K=DEVICE]... [--in K=DEVICE]...  create or change a preferences file", RunPrefs},
};
// Computed from the table, so a new entry is counted without a change here.
const int kQvxPatchCommandCount = sizeof kQvxPatchCommands / sizeof kQvxPatchCommands[0];
