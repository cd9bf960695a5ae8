// Which plug-in window is active: bringing one to the top with the focus,
// and the title bars that show the change. Every window of the set calls
// these (the message windows hand the focus back through them).
//
// Host window thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/win32/window_set.h"

// Brings `window` to the top and focuses it; the window active before it
// becomes `previous`. Null does nothing.
void FocusWindow(WindowSet& w, HWND window);

// The same by window code (kWindowMain, kWindowMultiTrack,
// kWindowPatchLibrary); other codes do nothing.
void FocusWindowByCode(WindowSet& w, int32_t code);

// Repaints the title bars of the windows that show an active/inactive title.
void RedrawTitleBars(WindowSet& w);
