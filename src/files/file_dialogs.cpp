#include "files/file_dialogs.h"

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
