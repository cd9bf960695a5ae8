// The plug-in forms of files/view_keys.h: the host's linked F-key file, the
// questions, dialogs and messages around reading and writing view-key files,
// and the windows told before and after. Window thread.
#include <cstdio>
#include <string>

#include "files/file_io.h"
#include "files/paths.h"
#include "files/view_keys.h"
#include "host/host_services.h"
#include "host/plugin.h"

namespace {

// The host's linked F-key file name, at most 259 characters, or empty. Only
// its name part is used: the file is looked for in the view-key folder
// whatever path the host gives.
std::string HostLinkedFKeyName(Plugin& p) {
  if (p.host.record == nullptr) return {};
  p.host.record->svcAddr1 = 0;
  SendHostService(p, kSvcLinkedFKeyFile, 0);
  return LinkedViewKeyName(static_cast<const char*>(PointerAt(p, p.host.record->svcAddr1)));
}

}  // namespace

std::string DefaultViewKeyPath(const Plugin& p) { return DefaultViewKeyPath(p.platform); }

std::string ViewKeyFolder(const Plugin& p) { return ViewKeyFolder(p.prefs, p.platform); }

int OpenViewKeyFileAt(Plugin& p, const std::string& path) {
  switch (ReadViewKeyFileAt(p.prefs, p.platform, path)) {
    case ViewKeyRead::kRead:
      return 0;
    case ViewKeyRead::kNoFile:
      return 1;  // no file anywhere: silent
    case ViewKeyRead::kCannotRead:
      ShowWarning(p, kTroubleReadingText);
      return 1;
    case ViewKeyRead::kOutdated:
      ShowWarning(p, kViewKeyOutdatedText);
      return 1;
    case ViewKeyRead::kBadHeader:
      ShowWarning(p, kIncorrectFormatText);
      return 1;
  }
  return 1;
}

int WriteViewKeyFile(Plugin& p, const std::string& path) {
  const FileResult result = WriteViewKeyFile(p.prefs.viewKeys, path);
  if (result != FileResult::kOk) {
    ShowWarning(p, FileResultText(result));
    return 1;
  }
  return 0;
}

int LoadViewKeys(Plugin& p) {
  BuildDefaultViewKeys(p.prefs.viewKeyLayout, p.prefs.viewKeys);
  const std::string name = HostLinkedFKeyName(p);
  std::string path = name.empty() ? std::string() : ViewKeyFolder(p) + name;
  if (!FitsViewKeyPath(path)) path = DefaultViewKeyPath(p);
  return OpenViewKeyFileAt(p, path);
}

int OpenChosenViewKeyFile(Plugin& p, const std::string& path) {
  SplitViewKeyPath(path, p.prefs.viewKeyFolder, p.prefs.viewKeyName);
  return OpenViewKeyFileAt(p, path);
}

int SaveViewKeyDefault(Plugin& p, bool withoutAsking) { return SaveViewKeyFile(p, true, withoutAsking); }

int SaveViewKeyFileAs(Plugin& p, const std::string& path) {
  SplitViewKeyPath(path, p.prefs.viewKeyFolder, p.prefs.viewKeyName);
  return WriteViewKeyFile(p, path);
}

int OpenViewKeyFile(Plugin& p, bool fromHost) {
  if (fromHost) return LoadViewKeys(p);
  std::string path = ViewKeyFolder(p) + p.prefs.viewKeyName;
  if (!Ask(p, &WindowNotices::askViewKeyPath, false, false, path)) return 1;
  return OpenChosenViewKeyFile(p, path);
}

ViewKeySaveResult SaveViewKeyFile(Plugin& p, const ViewKeySaveOptions& options) {
  std::string path;
  if (options.file == ViewKeyFileChoice::kDefaultFile) {
    if (options.askFirst && !AskNotice(p, kSaveViewKeyDefaultQuestion)) return ViewKeySaveResult::kNotAsked;
    path = DefaultViewKeyPath(p);
  } else {
    // The save dialog starts in the remembered folder, else the plug-in's.
    path = (p.prefs.viewKeyFolder.empty() ? ModuleFolder(p.platform) : p.prefs.viewKeyFolder) + p.prefs.viewKeyName;
    if (!Ask(p, &WindowNotices::askViewKeyPath, false, true, path)) return ViewKeySaveResult::kNotAsked;
    std::string folder;
    SplitViewKeyPath(path, folder, p.prefs.viewKeyName);
    p.prefs.viewKeyFolder = folder;
  }
  Notify(p, &WindowNotices::storeWorkingViewKey);
  const int result = WriteViewKeyFile(p, path);
  Notify(p, &WindowNotices::focusMultitrack);
  return result == 0 ? ViewKeySaveResult::kWritten : ViewKeySaveResult::kFailed;
}

int SaveViewKeyFile(Plugin& p, bool asDefault, bool withoutAsking) {
  ViewKeySaveOptions options;
  options.file = asDefault ? ViewKeyFileChoice::kDefaultFile : ViewKeyFileChoice::kChosenFile;
  options.askFirst = !withoutAsking;
  return SaveViewKeyFile(p, options) == ViewKeySaveResult::kWritten ? 0 : 1;
}

int ClearViewKeyDefault(Plugin& p) {
  if (!AskNotice(p, kClearViewKeyDefaultQuestion)) return 1;
  std::remove(DefaultViewKeyPath(p).c_str());
  return 0;
}
