/*
 * Connects the plug-in to Windows by filling a table of functions that the rest of the program
 * calls instead of the system. Host services travel as window messages to the host's window, while
 * message boxes, the performance counter and the module's folder wrap single system calls, and
 * file dialogs and MIDI come from their own makers. The module handle, message number and folder
 * are kept in globals, so all tables made here share them.
 */
#include "platform/win32/win32_platform.h"

#include <cstring>

#include "platform/win32/file_dialogs.h"
#include "platform/win32/midi_devices_win32.h"

namespace {

HMODULE g_module = nullptr;
UINT g_serviceMessage = 0;
char g_moduleFolder[MAX_PATH + 1] = {};

// Windows gives the same number to every program that registers the same string. A failed
// registration returns 0, so the next call tries again.
UINT ServiceMessage() {
  if (g_serviceMessage == 0) g_serviceMessage = RegisterWindowMessageA("QelFxExecuteFunction");
  return g_serviceMessage;
}

HWND WindowOf(HostAddress address) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(address)); }

// Waits until the host's window procedure has returned and hands back its result; Post only queues
// the message.
int32_t Send(void*, HostAddress hostWindow, int32_t code, int32_t value) {
  return static_cast<int32_t>(SendMessageA(WindowOf(hostWindow), ServiceMessage(), static_cast<WPARAM>(code),
                                           static_cast<LPARAM>(value)));
}

void Post(void*, HostAddress hostWindow, int32_t code, int32_t value) {
  PostMessageA(WindowOf(hostWindow), ServiceMessage(), static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

int32_t Box(void*, HostAddress owner, const char* text, const char* title, uint32_t style) {
  return MessageBoxA(WindowOf(owner), text, title, style);
}

uint64_t Counter(void*) {
  LARGE_INTEGER v;
  return QueryPerformanceCounter(&v) ? static_cast<uint64_t>(v.QuadPart) : 0;
}

uint64_t CounterFrequency(void*) {
  LARGE_INTEGER v;
  return QueryPerformanceFrequency(&v) ? static_cast<uint64_t>(v.QuadPart) : 0;
}

const char* ModuleFolder(void*) {
  if (g_moduleFolder[0] == '\0') {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(g_module, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off; the cache then stays empty and a later call
    // asks again.
    if (n == 0 || n >= MAX_PATH) return g_moduleFolder;
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr) slash = std::strrchr(path, '/');
    // The last separator stays: C:\Fx\a.dll gives C:\Fx\.
    if (slash != nullptr) slash[1] = '\0';
    std::memcpy(g_moduleFolder, path, std::strlen(path) + 1);
  }
  return g_moduleFolder;
}

}  // namespace

Platform MakeWin32Platform(HMODULE module) {
  g_module = module;
  Platform p;
  p.sendHostService = Send;
  p.postHostService = Post;
  p.messageBox = Box;
  p.addressToPointer = [](void*, HostAddress a) { return reinterpret_cast<void*>(static_cast<uintptr_t>(a)); };
  p.pointerToAddress = [](void*, const void* ptr) {
    return static_cast<HostAddress>(reinterpret_cast<uintptr_t>(ptr));
  };
  p.counter = Counter;
  p.counterFrequency = CounterFrequency;
  p.moduleFolder = ModuleFolder;
  p.fileDialog = Win32FileDialog;
  p.midi = MakeWin32MidiDevices();
  return p;
}
