// The seam to the operating system. The portable core reaches the host
// window, message boxes, the clock and the MIDI devices only through this
// struct of function pointers; platform/win32 fills it for the DLL and
// platform/fake for native tests. Every function receives `context`.
#pragma once

#include <cstdint>

#include "host/fx_record.h"
#include "platform/midi_devices.h"

// Message box styles and answers, with the values the Windows API uses.
inline constexpr uint32_t kBoxOk = 0x0;
inline constexpr uint32_t kBoxOkCancel = 0x1;
inline constexpr uint32_t kBoxIconWarning = 0x30;
inline constexpr uint32_t kBoxIconInformation = 0x40;
inline constexpr uint32_t kBoxTaskModal = 0x2000;
inline constexpr uint32_t kBoxTopMost = 0x40000;
inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerCancel = 2;

// One run of the system's open or save dialog (see files/file_dialogs.h for
// the filter numbers). x, y of -1: beside the mouse.
struct FileDialogRequest {
  const char* title = "";
  const char* initialName = "";
  const char* initialFolder = "";
  int32_t filterIndex = 1;
  const char* defaultExtension = "";
  bool save = false;
  bool askOverwrite = false;
  bool multiSelect = false;
  bool disableWindows = true;
  int32_t x = -1;
  int32_t y = -1;
  HostAddress owner = 0;
  // The texts the dialog shows, handed in by the core (the platform keeps no
  // user texts of its own). `filters` is the description and pattern pairs,
  // each NUL-ended, the list ended by a second NUL.
  const char* filters = "\0";
  const char* warningTitle = "";
  const char* missingFileText = "";  // an open names a file that does not exist
  const char* noPathText = "";       // a save names a folder that does not exist
  const char* overwriteText = "";    // a save names a file that exists (askOverwrite)
};

struct Platform {
  void* context = nullptr;

  // Host services: the registered message "QelFxExecuteFunction" sent (waits
  // for the host) or posted (returns at once) to the host window.
  int32_t (*sendHostService)(void* context, HostAddress hostWindow, int32_t code, int32_t value) = nullptr;
  void (*postHostService)(void* context, HostAddress hostWindow, int32_t code, int32_t value) = nullptr;

  // A modal message box owned by `owner`; returns the button pressed.
  int32_t (*messageBox)(void* context, HostAddress owner, const char* text, const char* title, uint32_t style) = nullptr;

  // Host addresses <-> pointers. Identity in the 32-bit DLL.
  void* (*addressToPointer)(void* context, HostAddress address) = nullptr;
  HostAddress (*pointerToAddress)(void* context, const void* pointer) = nullptr;

  // The high-resolution counter; frequency 0 when the system has none.
  uint64_t (*counter)(void* context) = nullptr;
  uint64_t (*counterFrequency)(void* context) = nullptr;

  // The folder of the plug-in's own file, with a trailing separator.
  const char* (*moduleFolder)(void* context) = nullptr;

  // The open or save dialog: true with the chosen full path in `path`
  // (NUL-terminated, at most pathSize bytes); false on cancel, or while
  // another dialog is open.
  bool (*fileDialog)(void* context, const FileDialogRequest& request, char* path, uint32_t pathSize) = nullptr;

  MidiDevices midi;
};
