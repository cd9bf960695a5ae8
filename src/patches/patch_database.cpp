// The patch database in the plug-in's tables: loading at start-up, the
// update and export commands, and writing the binary file. Window thread.
#include "patches/patch_database.h"

#include <cstring>

#include "files/preferences.h"
#include "host/host_services.h"
#include "host/plugin.h"

namespace {

void ShowPatchError(Plugin& p, PatchError error) {
  if (error != PatchError::kNone) ShowWarning(p, PatchErrorText(error));
}

// Makes room in the track store's patch list for `count` patches and the end
// record; the list's contents stay.
bool ReservePatchList(Plugin& p, size_t count) {
  if (count > kMaxPatchCount) return false;
  return EnsureCapacity(p.store, kListPatches, static_cast<uint32_t>(count), 0, 0) == 0 &&
         p.store.patches.items != nullptr && p.store.patchRowMap != nullptr;
}

// Copies a staging copy into the tables; the patch list must have room.
void ReplaceTables(Plugin& p, const PatchDatabase& db) {
  PatchesState& s = p.patches;
  s.deviceCount = db.deviceCount;
  for (uint32_t d = 0; d < kMaxPatchDevices; ++d) s.devices[d] = d < db.deviceCount ? db.devices[d] : PatchDevice{};
  s.groupCount = db.groupCount;
  std::memset(s.groups, 0, sizeof s.groups);
  std::memcpy(s.groups, db.groups, sizeof(db.groups[0]) * db.groupCount);
  s.click = db.click;
  auto& list = p.store.patches;
  const uint32_t count = static_cast<uint32_t>(db.patches.size());
  if (count > 0) std::memcpy(list.items, db.patches.data(), sizeof(PatchRecord) * count);
  std::memset(&list.items[count], 0xFF, sizeof(PatchRecord));
  list.count = count;
  for (uint32_t i = 0; i < count; ++i) p.store.patchRowMap[i] = i;
}

}  // namespace

std::string PatchMasterPath(const Plugin& p) { return ConfigurationFolder(p.platform) + kPatchMasterFileName; }
std::string PatchBinaryPath(const Plugin& p) { return ConfigurationFolder(p.platform) + kPatchBinaryFileName; }

void CapturePatchDatabase(const Plugin& p, PatchDatabase& out) {
  const PatchesState& s = p.patches;
  out.deviceCount = s.deviceCount;
  for (uint32_t d = 0; d < kMaxPatchDevices; ++d) out.devices[d] = s.devices[d];
  out.groupCount = s.groupCount;
  std::memcpy(out.groups, s.groups, sizeof out.groups);
  out.click = s.click;
  out.clickTaken = false;
  const auto& list = p.store.patches;
  if (list.items != nullptr) {
    out.patches.assign(list.items, list.items + list.count);
  } else {
    out.patches.clear();
  }
}

int InstallPatchDatabase(Plugin& p, const PatchDatabase& db) {
  if (!ReservePatchList(p, db.patches.size())) return 1;
  ReplaceTables(p, db);
  return 0;
}

int SavePatchDatabase(Plugin& p) {
  PatchDatabase db;
  CapturePatchDatabase(p, db);
  const PatchError e = WritePchFile(PatchBinaryPath(p), db);
  ShowPatchError(p, e);
  return e == PatchError::kNone ? 0 : 1;
}

int LoadPatchDatabase(Plugin& p) {
  PatchDatabase db;
  db.click = p.patches.click;
  if (ReadPchFile(PatchBinaryPath(p), db) == PatchError::kNone) {
    if (InstallPatchDatabase(p, db) == 0) return 0;
    ShowWarning(p, kAllocationTroubleText);
    return 1;
  }
  // A missing or damaged binary file is rebuilt from the text sources; only
  // click values read from a damaged file's header stay.
  if (db.clickTaken) p.patches.click = db.click;
  PatchDatabase compiled;
  compiled.click = p.patches.click;
  const PatchError e = CompilePatchFolder(ConfigurationFolder(p.platform), compiled);
  if (e == PatchError::kCannotOpen || e == PatchError::kNoDevices) return 1;  // no text sources: silent
  if (e != PatchError::kNone) {
    ShowPatchError(p, e);
    return 1;
  }
  if (InstallPatchDatabase(p, compiled) != 0) {
    ShowWarning(p, kAllocationTroubleText);
    return 1;
  }
  SavePatchDatabase(p);
  return 0;
}

int UpdatePatchDatabase(Plugin& p) {
  if (!AskNotice(p, kUpdateQuestionText)) return 1;
  PatchDatabase compiled;
  compiled.click = p.patches.click;
  const PatchError e = CompilePatchFolder(ConfigurationFolder(p.platform), compiled);
  if (e != PatchError::kNone) {
    ShowPatchError(p, e);
    return 1;
  }
  // Room first, then the binary file, then the tables: a failure at any step
  // leaves both the old tables and the old binary file.
  if (!ReservePatchList(p, compiled.patches.size())) {
    ShowWarning(p, kAllocationTroubleText);
    return 1;
  }
  const PatchError written = WritePchFile(PatchBinaryPath(p), compiled);
  if (written != PatchError::kNone) {
    ShowPatchError(p, written);
    return 1;
  }
  ReplaceTables(p, compiled);
  Notify(p, &WindowNotices::showBriefNotice, kDatabaseUpdatedText);
  Notify(p, &WindowNotices::rebuildLibrary);
  return 0;
}

int ExportPatchDatabase(Plugin& p) {
  if (!AskNotice(p, kExportQuestionText)) return 1;
  PatchDatabase db;
  CapturePatchDatabase(p, db);
  const PatchError e = ExportPatchFolder(ConfigurationFolder(p.platform), db);
  if (e != PatchError::kNone) {
    ShowPatchError(p, e);
    return 1;
  }
  Notify(p, &WindowNotices::showBriefNotice, kFilesCreatedText);
  return 0;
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
