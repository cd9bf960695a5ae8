// What the two modal setup windows (MIDI device setup, instrument patch
// setup) share: the rule that one opens only while the transport is stopped
// and no setup window is open, the modal state they keep while open (every
// other plug-in window disabled, the main window and its menu included; the
// busy flag; host service 51), their class registered while open, and their
// skinned title strip.
//
// Host window thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/win32/window_set.h"

// Whether a setup window may open now.
bool MaySetupWindowOpen(const WindowSet& w);

// Registers a setup window's class (taking over one a load left behind).
bool RegisterSetupClass(WindowSet& w, const char* className, WNDPROC proc);
void UnregisterSetupClass(WindowSet& w, const char* className);

// The modal state, entered once the window exists and left before it is
// destroyed.
void EnterSetupModal(WindowSet& w, HWND window);
void LeaveSetupModal(WindowSet& w);

// Teardown: an open setup window is closed as if cancelled.
void CloseSetupWindow(WindowSet& w);

// The title strip with its close control and a white caption.
void DrawSetupTitle(WindowSet& w, HWND window, HDC dc, const char* caption);
