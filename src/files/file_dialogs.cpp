#include "files/file_dialogs.h"

#include <cstring>

#include "files/file_io.h"
#include "files/paths.h"
#include "host/host_services.h"
#include "host/plugin.h"

bool RunFileDialog(Plugin& p, FileDialogRequest request, RememberedPlace& place, std::string& path) {
  if (p.platform.fileDialog == nullptr || p.files.dialogBusy) return false;
  request.initialName = place.fileName.c_str();
  request.initialFolder = place.folder.c_str();
  if (request.owner == 0) request.owner = p.host.hostWindow;
  request.filters = kFileDialogFilters;
  request.warningTitle = kWarningTitle;
  request.missingFileText = kTroubleOpeningText;
  request.noPathText = kNoPathText;
  request.overwriteText = kOverwriteQuestionText;
  p.files.dialogBusy = true;
  Notify(p, &WindowNotices::beforeModalUi);
  if (request.disableWindows) Notify(p, &WindowNotices::enableWindows, false);
  char chosen[kMaxPathChars + 1] = {};
  const bool ok = p.platform.fileDialog(p.platform.context, request, chosen, sizeof chosen);
  if (request.disableWindows) Notify(p, &WindowNotices::enableWindows, true);
  p.files.dialogBusy = false;
  if (!ok) return false;
  path = chosen;
  place.folder = FolderOf(path);
  place.fileName = NameOf(path);
  return true;
}

bool RunMidiFileDialog(Plugin& p, const FileDialogRequest& request, std::string& path) {
  char* folder = p.prefs.dialogFolder;
  RememberedPlace& place = p.files.midiPlace;
  place.folder.assign(folder, strnlen(folder, kDialogFolderSize - 1));
  if (!RunFileDialog(p, request, place, path)) return false;
  // A folder longer than the field can hold is not cut: the field keeps the
  // one before.
  if (place.folder.size() < kDialogFolderSize) {
    std::memset(folder, 0, kDialogFolderSize);
    std::memcpy(folder, place.folder.data(), place.folder.size());
  }
  return true;
}
