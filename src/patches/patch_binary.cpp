// The binary patch database "Studio_Midi_Tessarin_Patches.pch".
//
//   0   128  magic text, NUL-padded (compared without regard to case)
//   128   4  device count (0-64)        132  4  group count (0-64)
//   136   4  64, the name size          140  4  patch count + 1
//   144   4  88, the patch record size  148 36  nine click values
//   184  72  zero
//   256  16  "PATCH DEVICES  "  then 72 bytes per device (name, bank format, offset format)
//        16  "PATCH GROUPS   "  then 64 bytes per group name
//        16  "PATCH DATA     "  then 88 bytes per patch, the all-0xFF end record last
#include <cstring>

#include "files/byte_io.h"
#include "files/file_io.h"
#include "patches/patch_database.h"

namespace {

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

bool ReadTag(ByteReader& r, const char* tag) {
  uint8_t bytes[kPchTagSize];
  if (!ReadBytes(r, bytes, sizeof bytes)) return false;
  return std::memcmp(bytes, tag, kPchTagSize) == 0;  // 15 characters and the NUL
}

void WriteTag(ByteWriter& w, const char* tag) { WriteBytes(w, tag, kPchTagSize); }

void WriteText(ByteWriter& w, const char* text, size_t width) {
  uint8_t field[kPchMagicSize] = {};
  const size_t n = strnlen(text, width - 1);
  std::memcpy(field, text, n);
  WriteBytes(w, field, width);
}

bool IsByte(int32_t v) { return v >= 0 && v <= 127; }

// The header's click values, as H-B2 lists their ranges: the device is none
// or a device of this file.
bool ClickValuesGood(const ClickDefaults& c, uint32_t deviceCount) {
  const bool deviceGood = c.device == kNoPatchDevice || (c.device >= 0 && static_cast<uint32_t>(c.device) < deviceCount);
  return deviceGood && c.port >= 0 && c.port < static_cast<int32_t>(kSetupPortCount) && c.channel >= 0 &&
         c.channel < static_cast<int32_t>(kSetupChannelCount) && c.accentVelocity <= 127 && c.normalVelocity <= 127 &&
         c.accentNote <= 127 && c.normalNote <= 127 &&
         (c.bank == -1 || (c.bank >= 0 && c.bank <= static_cast<int32_t>(kMaxPatchBank))) &&
         (c.program == -1 || IsByte(c.program));
}

// A patch record is good when it names a device and groups of this file,
// keeps its used group slots before the unused ones, and holds a valid bank
// and program. The name gets its terminator forced.
bool CheckPatch(PatchRecord& rec, uint32_t deviceCount, uint32_t groupCount) {
  if (rec.kind != kPatchKind || rec.device >= deviceCount) return false;
  if (rec.bank > kMaxPatchBank || rec.program > kMaxPatchProgram) return false;
  bool unusedSeen = false;
  for (uint8_t g : rec.groups) {
    if (g == kUnusedGroup) {
      unusedSeen = true;
    } else if (unusedSeen || g >= groupCount) {
      return false;
    }
  }
  rec.name[kPatchTextSize - 1] = '\0';
  return true;
}

}  // namespace

bool ParsePchImage(const uint8_t* data, size_t size, PatchDatabase& out) {
  out.deviceCount = 0;
  out.groupCount = 0;
  out.patches.clear();
  out.clickTaken = false;
  ByteReader r = MakeReader(data, size);

  char magic[kPchMagicSize];
  ReadFixedText(r, magic, kPchMagicSize, sizeof magic);
  const uint32_t deviceCount = ReadU32LE(r);
  const uint32_t groupCount = ReadU32LE(r);
  const uint32_t nameSize = ReadU32LE(r);
  const uint32_t storedCount = ReadU32LE(r);
  const uint32_t recordSize = ReadU32LE(r);
  ClickDefaults click;
  click.accentVelocity = ReadU32LE(r);
  click.normalVelocity = ReadU32LE(r);
  click.accentNote = ReadU32LE(r);
  click.normalNote = ReadU32LE(r);
  click.device = ReadI32LE(r);
  click.bank = ReadI32LE(r);
  click.program = ReadI32LE(r);
  click.port = ReadI32LE(r);
  click.channel = ReadI32LE(r);
  Skip(r, kPchHeaderSize - 184);
  if (r.failed || !EqualNoCase(magic, kPchMagic)) return false;
  if (deviceCount > kMaxPatchDevices || groupCount > kMaxPatchGroups) return false;
  if (nameSize != kPatchTextSize || recordSize != sizeof(PatchRecord)) return false;

  // A zero accent velocity means the file carries no click values.
  if (click.accentVelocity != 0) {
    if (!ClickValuesGood(click, deviceCount)) return false;
    out.click = click;
    out.clickTaken = true;
  }

  // The stored count includes the end record, so it is at least 1.
  if (storedCount == 0 || storedCount - 1 > kMaxPatchCount) return false;

  if (!ReadTag(r, kPchDevicesTag)) return false;
  for (uint32_t d = 0; d < deviceCount; ++d) {
    PatchDevice& dev = out.devices[d];
    ReadFixedText(r, dev.name, kPatchTextSize, sizeof dev.name);
    dev.bankFormat = ReadU32LE(r);
    dev.offsetFormat = ReadU32LE(r);
    if (r.failed || dev.bankFormat > kLastBankFormat || dev.offsetFormat > kLastOffsetFormat) return false;
  }
  if (!ReadTag(r, kPchGroupsTag)) return false;
  for (uint32_t g = 0; g < groupCount; ++g) ReadFixedText(r, out.groups[g], kPatchTextSize, kPatchTextSize);
  if (!ReadTag(r, kPchDataTag)) return false;

  if (static_cast<uint64_t>(storedCount) * sizeof(PatchRecord) > Remaining(r)) return false;
  const uint32_t patchCount = storedCount - 1;
  out.patches.resize(patchCount);
  for (uint32_t i = 0; i < patchCount; ++i) {
    PatchRecord& rec = out.patches[i];
    ReadBytes(r, &rec, sizeof rec);
    if (!CheckPatch(rec, deviceCount, groupCount)) {
      out.patches.clear();
      return false;
    }
  }
  PatchRecord end;
  ReadBytes(r, &end, sizeof end);
  if (r.failed || !IsEndRecord(end)) {
    out.patches.clear();
    return false;
  }
  out.deviceCount = deviceCount;
  out.groupCount = groupCount;
  return true;
}

std::vector<uint8_t> BuildPchImage(const PatchDatabase& db) {
  const size_t size = kPchHeaderSize + kPchTagSize + kPchDeviceRecordSize * db.deviceCount + kPchTagSize +
                      kPatchTextSize * db.groupCount + kPchTagSize + sizeof(PatchRecord) * (db.patches.size() + 1);
  std::vector<uint8_t> image(size);
  ByteWriter w = MakeWriter(image.data(), image.size());
  WriteText(w, kPchMagic, kPchMagicSize);
  WriteU32LE(w, db.deviceCount);
  WriteU32LE(w, db.groupCount);
  WriteU32LE(w, kPatchTextSize);
  WriteU32LE(w, static_cast<uint32_t>(db.patches.size() + 1));
  WriteU32LE(w, sizeof(PatchRecord));
  WriteU32LE(w, db.click.accentVelocity);
  WriteU32LE(w, db.click.normalVelocity);
  WriteU32LE(w, db.click.accentNote);
  WriteU32LE(w, db.click.normalNote);
  WriteU32LE(w, static_cast<uint32_t>(db.click.device));
  WriteU32LE(w, static_cast<uint32_t>(db.click.bank));
  WriteU32LE(w, static_cast<uint32_t>(db.click.program));
  WriteU32LE(w, static_cast<uint32_t>(db.click.port));
  WriteU32LE(w, static_cast<uint32_t>(db.click.channel));
  w.pos = kPchHeaderSize;  // the reserved bytes stay zero
  WriteTag(w, kPchDevicesTag);
  for (uint32_t d = 0; d < db.deviceCount; ++d) {
    WriteText(w, db.devices[d].name, kPatchTextSize);
    WriteU32LE(w, db.devices[d].bankFormat);
    WriteU32LE(w, db.devices[d].offsetFormat);
  }
  WriteTag(w, kPchGroupsTag);
  for (uint32_t g = 0; g < db.groupCount; ++g) WriteText(w, db.groups[g], kPatchTextSize);
  WriteTag(w, kPchDataTag);
  for (const PatchRecord& rec : db.patches) WriteBytes(w, &rec, sizeof rec);
  uint8_t end[sizeof(PatchRecord)];
  std::memset(end, 0xFF, sizeof end);
  WriteBytes(w, end, sizeof end);
  return image;
}

PatchError ReadPchFile(const std::string& path, PatchDatabase& out) {
  std::vector<uint8_t> bytes;
  const size_t bound = kPchHeaderSize + 3 * kPchTagSize + kPchDeviceRecordSize * kMaxPatchDevices +
                       kPatchTextSize * kMaxPatchGroups + sizeof(PatchRecord) * (static_cast<size_t>(kMaxPatchCount) + 1);
  const FileResult result = ReadWholeFile(path, bound, bytes);
  if (result == FileResult::kCannotOpen) return PatchError::kCannotOpen;
  if (result != FileResult::kOk) return PatchError::kReadFailed;
  return ParsePchImage(bytes.data(), bytes.size(), out) ? PatchError::kNone : PatchError::kReadFailed;
}

PatchError WritePchFile(const std::string& path, const PatchDatabase& db) {
  const std::vector<uint8_t> image = BuildPchImage(db);
  const FileResult result = WriteFileAtomically(path, image.data(), image.size());
  if (result == FileResult::kOk) return PatchError::kNone;
  return result == FileResult::kCannotCreate ? PatchError::kCannotCreate : PatchError::kCannotWrite;
}
