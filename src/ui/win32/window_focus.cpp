/*
 * Switches the set's active and previous windows before the synchronous repaints, so painting
 * already sees the new pair.
 */
#include "ui/win32/window_focus.h"

#include "ui/main_model.h"

void RedrawTitleBars(WindowSet& w) {
  // RedrawWindow would take a null handle as the desktop.
  for (HWND window : {w.windows.multitrack, w.windows.patchLibrary})
    if (window != nullptr) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void FocusWindow(WindowSet& w, HWND window) {
  if (window == nullptr) return;
  // With B active and A previous, focusing B again keeps A as previous.
  if (window != w.active) {
    w.previous = w.active;
    w.active = window;
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
    RedrawTitleBars(w);
  }
  // Runs even for the active window, which may have lost the keyboard focus.
  SetFocus(window);
}

void FocusWindowByCode(WindowSet& w, int32_t code) {
  switch (code) {
    case kWindowMain: FocusWindow(w, w.windows.main); break;
    case kWindowMultiTrack: FocusWindow(w, w.windows.multitrack); break;
    case kWindowPatchLibrary: FocusWindow(w, w.windows.patchLibrary); break;
    default: break;
  }
}

