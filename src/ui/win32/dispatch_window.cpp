/*
 * Brings the merging of a recorded take onto the window thread. PostMergeTake, installed as a hook
 * in the plug-in, posts a message and returns without waiting; DispatchProc later runs
 * MergePendingTake when the window thread pumps its messages.
 */
#include "ui/win32/dispatch_window.h"

#include "engine/recording.h"
#include "host/plugin.h"

namespace {

constexpr const char* kDispatchClass = "MIDI_TESSARIN_DISPATCH";
constexpr UINT kMsgMergeTake = WM_APP + 1;

HWND g_window = nullptr;

Plugin* PluginOf(HWND window) { return reinterpret_cast<Plugin*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

LRESULT CALLBACK DispatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgMergeTake) {
    Plugin* p = PluginOf(window);
    // The pointer is null before creation has finished and once teardown has begun; a merge
    // arriving then, or during shutdown, is dropped.
    if (p != nullptr && !p->host.shuttingDown) MergePendingTake(*p);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Any thread, no lock needed.
void PostMergeTake(void*, Plugin&) {
  if (g_window != nullptr) PostMessageA(g_window, kMsgMergeTake, 0, 0);
}

}  // namespace

bool CreateDispatchWindow(Plugin& p, HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DispatchProc;
  wc.hInstance = instance;
  wc.lpszClassName = kDispatchClass;
  RegisterClassA(&wc);  // fails harmlessly when a previous load left it registered
  g_window = CreateWindowExA(0, kDispatchClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (g_window == nullptr) return false;
  SetWindowLongPtrA(g_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&p));
  // The hook is set last, when the window and its plug-in pointer are ready to take a message.
  p.ui.draws.postMergeToWindowThread = PostMergeTake;
  return true;
}

void DestroyDispatchWindow(Plugin& p, HINSTANCE instance) {
  // Teardown runs in reverse: the hook goes first, so no new posts start through it.
  p.ui.draws.postMergeToWindowThread = nullptr;
  if (g_window != nullptr) {
    SetWindowLongPtrA(g_window, GWLP_USERDATA, 0);
    DestroyWindow(g_window);
    g_window = nullptr;
  }
  UnregisterClassA(kDispatchClass, instance);
}
