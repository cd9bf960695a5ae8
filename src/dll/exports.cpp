// The plug-in's exports. Each forwards to the portable entry points over the
// one plug-in state this DLL holds.
#include <windows.h>

#include <cstdint>
#include <new>

#include "host/entry.h"
#include "host/plugin.h"
#include "platform/win32/win32_platform.h"
#include "ui/win32/dispatch_window.h"
#include "ui/win32/main_window.h"

namespace {

HINSTANCE g_instance = nullptr;
Plugin* g_plugin = nullptr;
WindowSet* g_windows = nullptr;  // the windows of this load

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // Windows belong to threads that may be gone by now: only memory is freed.
    delete g_windows;
    g_windows = nullptr;
    delete g_plugin;
    g_plugin = nullptr;
  }
  return TRUE;
}

// No exception leaves an export: the host is not built to meet one. The
// main handler reports an allocation failure itself; whatever else escapes
// ends the call here.
extern "C" int32_t __stdcall FxInit(FxRecord* record) {
  if (record == nullptr) return 0;
  try {
    if (g_plugin != nullptr) RemoveWindowLayer(*g_plugin, g_windows);
    g_windows = nullptr;
    delete g_plugin;
    g_plugin = new (std::nothrow) Plugin();
    if (g_plugin == nullptr) return 0;
    g_plugin->platform = MakeWin32Platform(g_instance);
    CreateDispatchWindow(*g_plugin, g_instance);
    g_windows = InstallWindowLayer(*g_plugin, g_instance);
    return PluginInit(*g_plugin, record);
  } catch (...) {
    return 0;
  }
}

extern "C" int32_t __stdcall FxMainHandler(int32_t code) {
  if (g_plugin == nullptr) return code;
  try {
    const int32_t result = PluginMainHandler(*g_plugin, code);
    if (code == kCmdUnload) {
      RemoveWindowLayer(*g_plugin, g_windows);
      g_windows = nullptr;
      DestroyDispatchWindow(*g_plugin, g_instance);
    }
    return result;
  } catch (...) {
    return 0;
  }
}

extern "C" void __stdcall FxProcessBuffer(uint32_t port, int32_t) {
  try {
    if (g_plugin != nullptr) PluginProcessBuffer(*g_plugin, port);
  } catch (...) {
  }
}

extern "C" void __stdcall FxChangePosition() {
  try {
    if (g_plugin != nullptr) PluginChangePosition(*g_plugin);
  } catch (...) {
  }
}
