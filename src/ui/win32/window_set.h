// The plug-in's windows and their GDI resources, in one place: the skin
// (bitmaps, pens, brushes, fonts, cursors, locks), the four top-level
// windows, the main window's menu and device context, the active window,
// the message and About windows, the classes registered and the screen.
// One instance per load of the plug-in, made before start-up and freed
// after teardown; every window procedure finds it through its window's
// user data, every seam function through its context pointer.
//
// Host window thread only (the worker draws reach the skin through the
// skin's own locks).
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "ui/main_model.h"
#include "ui/win32/skin.h"

struct Plugin;

enum WindowClassId : int32_t {
  kClassMessage = 0,     // "MIDI_TESSARIN_MSG": message, About and grid-note windows
  kClassMain,            // "MIDI_TESSARIN"
  kClassMultitrack,      // "MIDI_TESSARIN_MULTITRACK"
  kClassPatchLibrary,    // "MIDI_TESSARIN_PATCH_LIBRARY"
  kClassPatchGroup,      // "MIDI_TESSARIN_PATCH_LIBRARY_GRP"
  kWindowClassCount
};

inline constexpr std::array<const char*, kWindowClassCount> kWindowClassNames = {
    "MIDI_TESSARIN_MSG", "MIDI_TESSARIN", "MIDI_TESSARIN_MULTITRACK", "MIDI_TESSARIN_PATCH_LIBRARY",
    "MIDI_TESSARIN_PATCH_LIBRARY_GRP",
};

inline constexpr uint32_t kMessageCaptionSize = 128;  // up to 127 characters
inline constexpr uint32_t kMessageTextSize = 256;     // up to 255

struct WindowSet {
  Plugin* plugin = nullptr;
  HINSTANCE instance = nullptr;
  Skin skin;
  PluginWindows windows;          // main, multitrack, patch library, patch group
  HMENU mainMenu = nullptr;       // owned by the main window once attached
  HDC mainDc = nullptr;           // the main window's own DC (class DC), host font selected
  HWND active = nullptr;          // the plug-in window that last got the focus
  HWND previous = nullptr;        // the one before it
  HWND message = nullptr;         // a message window that stays until CloseMessage
  HWND briefMessage = nullptr;    // a timed notice, while it is shown
  HWND about = nullptr;
  HWND setupWindow = nullptr;     // the device or instrument setup, while one is open (modal)
  bool inPopup = false;           // a popup menu of the plug-in is tracked
  std::array<bool, kWindowClassCount> registered{};
  ScreenMetrics screen;
  FrameMetrics frames;
  char messageCaption[kMessageCaptionSize] = {};
  char messageText[kMessageTextSize] = {};
  // The drop notice of the last run, written on the position thread and
  // shown by the main window's thread; guarded by dropNoticeLock.
  std::mutex dropNoticeLock;
  char dropNotice[kMessageTextSize] = {};
};


// A host address as the window it names.
inline HWND AsWindow(uint32_t address) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(address)); }
