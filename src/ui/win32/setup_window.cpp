/*
 * Keeps the shell the modal setup windows have in common. WindowSet::setupWindow is both the
 * handle and the open flag: EnterSetupModal sets it, LeaveSetupModal clears it, and
 * MaySetupWindowOpen and CloseSetupWindow read it. Entering and leaving mirror each other, so each
 * window disabled, the busy flag and the host notice are undone by one matching call.
 */
#include "ui/win32/setup_window.h"

#include "host/host_services.h"
#include "host/plugin.h"
#include "ui/win32/main_window.h"
#include "ui/win32/skin.h"

namespace {
constexpr COLORREF kSetupCaptionRgb = ToColorRef(255, 255, 255);
}  // namespace

bool SetupWindowOpen(const WindowSet& w) { return w.setupWindow != nullptr; }

bool MaySetupWindowOpen(const WindowSet& w) {
  return w.plugin != nullptr && w.plugin->host.transportMode == kModeStopped && !SetupWindowOpen(w) &&
         !w.plugin->files.dialogBusy;
}

bool RegisterSetupClass(WindowSet& w, const char* className, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = w.instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = w.skin.brushes[kBrushSkinPattern];
  wc.lpszClassName = className;
  // RegisterClassA fails when the name is already registered for this instance; with no such class
  // this call just fails and changes nothing.
  UnregisterClassA(className, w.instance);
  return RegisterClassA(&wc) != 0;
}

void UnregisterSetupClass(WindowSet& w, const char* className) { UnregisterClassA(className, w.instance); }

void EnterSetupModal(WindowSet& w, HWND window) {
  Plugin& p = *w.plugin;
  w.setupWindow = window;
  ReleaseMouseConfinement();
  DisablePluginWindows(w.windows);
  // The main window and its menu too: no session or file command runs
  // while the setup is open.
  if (w.windows.main != nullptr) EnableWindow(w.windows.main, FALSE);
  p.host.busy = true;
  SendHostService(p, kSvcModalSetup, 1);
}

void LeaveSetupModal(WindowSet& w) {
  Plugin& p = *w.plugin;
  w.setupWindow = nullptr;
  if (w.windows.main != nullptr) EnableWindow(w.windows.main, TRUE);
  EnablePluginWindows(w.windows);
  p.host.busy = false;
  SendHostService(p, kSvcModalSetup, 0);
  UpdatePluginWindows(w.windows);
}

void CloseSetupWindow(WindowSet& w) {
  // SendMessageA returns only after the window procedure has handled WM_CLOSE, so teardown can go
  // on straight afterwards.
  if (w.setupWindow != nullptr) SendMessageA(w.setupWindow, WM_CLOSE, 0, 0);
}

void DrawSetupTitle(WindowSet& w, HWND window, HDC dc, const char* caption) {
  DrawTitleBar(w.skin, window, dc, true, false);
  DrawTitleText(w.skin, dc, caption, kSetupCaptionRgb, w.skin.layout.titleBarHeight);
}
