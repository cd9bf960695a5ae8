/*
 * Shows the platform's file dialog with the shared filters and texts, starting at a remembered
 * folder and name, and stores the choice back there. The MIDI form fills that folder from the
 * preferences' field, runs the general form and copies the chosen folder back. The busy flag turns
 * a second call away while a dialog is up.
 */
#include "files/file_dialogs.h"

#include <cstring>

#include "files/file_io.h"
#include "files/paths.h"
#include "files/preferences_state.h"

bool RunFileDialog(const FileDialogHost& host, FileDialogRequest request, RememberedPlace& place, std::string& path) {
  if (host.platform.fileDialog == nullptr || host.dialogBusy) return false;
  // These pointers reach into the remembered place, so it must not change until the dialog has
  // returned.
  request.initialName = place.fileName.c_str();
  request.initialFolder = place.folder.c_str();
  if (request.owner == 0) request.owner = host.ownerWindow;
  request.filters = kFileDialogFilters;
  request.warningTitle = host.warningTitle;
  request.missingFileText = kTroubleOpeningText;
  request.noPathText = kNoPathText;
  request.overwriteText = kOverwriteQuestionText;
  host.dialogBusy = true;
  if (host.beforeModalUi != nullptr) host.beforeModalUi(host.context);
  if (request.disableWindows && host.enableWindows != nullptr) host.enableWindows(host.context, false);
  char chosen[kMaxPathChars + 1] = {};
  const bool ok = host.platform.fileDialog(host.platform.context, request, chosen, sizeof chosen);
  if (request.disableWindows && host.enableWindows != nullptr) host.enableWindows(host.context, true);
  host.dialogBusy = false;
  if (!ok) return false;
  path = chosen;
  place.folder = FolderOf(path);
  place.fileName = NameOf(path);
  return true;
}

bool RunMidiFileDialog(const FileDialogHost& host, char* dialogFolder, RememberedPlace& place,
                       const FileDialogRequest& request, std::string& path) {
  char* folder = dialogFolder;
  place.folder.assign(folder, strnlen(folder, kDialogFolderSize - 1));
  if (!RunFileDialog(host, request, place, path)) return false;
  // A folder longer than the field can hold is not cut: the field keeps the
  // one before.
  if (place.folder.size() < kDialogFolderSize) {
    // Clearing the whole field first removes the tail of a longer earlier folder and leaves the
    // terminating zero.
    std::memset(folder, 0, kDialogFolderSize);
    std::memcpy(folder, place.folder.data(), place.folder.size());
  }
  return true;
}
