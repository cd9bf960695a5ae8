// The patch database in the plug-in's tables: loading at start-up, the
// update and export commands, and writing the binary file. Window thread.
#include "patches/patch_database.h"

#include <cstring>

#include "files/preferences.h"

namespace {

void ShowWarning(const PatchHost& h, const char* text) {
  if (h.showWarning != nullptr) h.showWarning(h.context, text);
}

bool AskNotice(const PatchHost& h, const char* text) { return h.askNotice != nullptr && h.askNotice(h.context, text); }

void ShowBriefNotice(const PatchHost& h, const char* text) {
  if (h.showBriefNotice != nullptr) h.showBriefNotice(h.context, text);
}

void RebuildLibrary(const PatchHost& h) {
  if (h.rebuildLibrary != nullptr) h.rebuildLibrary(h.context);
}

void ShowPatchError(const PatchHost& h, PatchError error) {
  if (error != PatchError::kNone) ShowWarning(h, PatchErrorText(error));
}

// Makes room in the track store's patch list for `count` patches and the end
// record; the list's contents stay.
bool ReservePatchList(TrackStore& store, size_t count) {
  if (count > kMaxPatchCount) return false;
  return EnsureCapacity(store, kListPatches, static_cast<uint32_t>(count), 0, 0) == 0 &&
         store.patches.items != nullptr && store.patchRowMap != nullptr;
}

// Copies a staging copy into the tables; the patch list must have room.
void ReplaceTables(TrackStore& store, PatchesState& s, const PatchDatabase& db) {
  s.deviceCount = db.deviceCount;
  for (uint32_t d = 0; d < kMaxPatchDevices; ++d) s.devices[d] = d < db.deviceCount ? db.devices[d] : PatchDevice{};
  s.groupCount = db.groupCount;
  std::memset(s.groups, 0, sizeof s.groups);
  std::memcpy(s.groups, db.groups, sizeof(db.groups[0]) * db.groupCount);
  s.click = db.click;
  auto& list = store.patches;
  const uint32_t count = static_cast<uint32_t>(db.patches.size());
  if (count > 0) std::memcpy(list.items, db.patches.data(), sizeof(PatchRecord) * count);
  std::memset(&list.items[count], 0xFF, sizeof(PatchRecord));
  list.count = count;
  for (uint32_t i = 0; i < count; ++i) store.patchRowMap[i] = i;
}

}  // namespace

std::string PatchMasterPath(const Platform& platform) { return ConfigurationFolder(platform) + kPatchMasterFileName; }
std::string PatchBinaryPath(const Platform& platform) { return ConfigurationFolder(platform) + kPatchBinaryFileName; }

void CapturePatchDatabase(const TrackStore& store, const PatchesState& s, PatchDatabase& out) {
  out.deviceCount = s.deviceCount;
  for (uint32_t d = 0; d < kMaxPatchDevices; ++d) out.devices[d] = s.devices[d];
  out.groupCount = s.groupCount;
  std::memcpy(out.groups, s.groups, sizeof out.groups);
  out.click = s.click;
  out.clickTaken = false;
  const auto& list = store.patches;
  if (list.items != nullptr) {
    out.patches.assign(list.items, list.items + list.count);
  } else {
    out.patches.clear();
  }
}

Outcome InstallPatchDatabase(TrackStore& store, PatchesState& patches, const PatchDatabase& db) {
  if (!ReservePatchList(store, db.patches.size())) return Outcome::kOutOfMemory;
  ReplaceTables(store, patches, db);
  return Outcome::kChanged;
}

PatchResult SavePatchDatabase(PatchTables& t) {
  PatchDatabase db;
  CapturePatchDatabase(t.store, t.patches, db);
  const PatchError e = WritePchFile(PatchBinaryPath(t.platform), db);
  ShowPatchError(t.host, e);
  return e == PatchError::kNone ? PatchResult::kDone : PatchResult::kFailed;
}

PatchResult LoadPatchDatabase(PatchTables& t) {
  PatchDatabase db;
  db.click = t.patches.click;
  if (ReadPchFile(PatchBinaryPath(t.platform), db) == PatchError::kNone) {
    if (Changed(InstallPatchDatabase(t.store, t.patches, db))) return PatchResult::kDone;
    ShowWarning(t.host, kAllocationTroubleText);
    return PatchResult::kFailed;
  }
  // A missing or damaged binary file is rebuilt from the text sources; only
  // click values read from a damaged file's header stay.
  if (db.clickTaken) t.patches.click = db.click;
  PatchDatabase compiled;
  compiled.click = t.patches.click;
  const PatchError e = CompilePatchFolder(ConfigurationFolder(t.platform), compiled);
  if (e == PatchError::kCannotOpen || e == PatchError::kNoDevices) return PatchResult::kNothing;  // silent
  if (e != PatchError::kNone) {
    ShowPatchError(t.host, e);
    return PatchResult::kFailed;
  }
  if (!Changed(InstallPatchDatabase(t.store, t.patches, compiled))) {
    ShowWarning(t.host, kAllocationTroubleText);
    return PatchResult::kFailed;
  }
  // The compiled tables stay even when the binary file cannot be written;
  // that failure has shown its message.
  static_cast<void>(SavePatchDatabase(t));
  return PatchResult::kDone;
}

PatchResult UpdatePatchDatabase(PatchTables& t) {
  if (!AskNotice(t.host, kUpdateQuestionText)) return PatchResult::kNothing;
  PatchDatabase compiled;
  compiled.click = t.patches.click;
  const PatchError e = CompilePatchFolder(ConfigurationFolder(t.platform), compiled);
  if (e != PatchError::kNone) {
    ShowPatchError(t.host, e);
    return PatchResult::kFailed;
  }
  // Room first, then the binary file, then the tables: a failure at any step
  // leaves both the old tables and the old binary file.
  if (!ReservePatchList(t.store, compiled.patches.size())) {
    ShowWarning(t.host, kAllocationTroubleText);
    return PatchResult::kFailed;
  }
  const PatchError written = WritePchFile(PatchBinaryPath(t.platform), compiled);
  if (written != PatchError::kNone) {
    ShowPatchError(t.host, written);
    return PatchResult::kFailed;
  }
  ReplaceTables(t.store, t.patches, compiled);
  ShowBriefNotice(t.host, kDatabaseUpdatedText);
  RebuildLibrary(t.host);
  return PatchResult::kDone;
}

PatchResult ExportPatchDatabase(PatchTables& t) {
  if (!AskNotice(t.host, kExportQuestionText)) return PatchResult::kNothing;
  PatchDatabase db;
  CapturePatchDatabase(t.store, t.patches, db);
  const PatchError e = ExportPatchFolder(ConfigurationFolder(t.platform), db);
  if (e != PatchError::kNone) {
    ShowPatchError(t.host, e);
    return PatchResult::kFailed;
  }
  ShowBriefNotice(t.host, kFilesCreatedText);
  return PatchResult::kDone;
}

uint32_t ShownProgram(const PatchesState& s, uint32_t device, uint32_t program) {
  if (device < s.deviceCount && s.devices[device].offsetFormat == kOffsetPlusOne) return program + 1;
  return program;
}

void BankControllers(uint32_t bankFormat, uint32_t bank, uint8_t& msb, uint8_t& lsb) {
  switch (bankFormat) {
    case kBankMsbOnly:
      msb = static_cast<uint8_t>(bank % 128);
      lsb = 0;
      break;
    case kBankZero:
      msb = 0;
      lsb = 0;
      break;
    default:
      msb = static_cast<uint8_t>((bank / 128) % 128);
      lsb = static_cast<uint8_t>(bank % 128);
      break;
  }
}
