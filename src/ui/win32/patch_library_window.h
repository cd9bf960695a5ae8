// The patch library window ("MIDI_TESSARIN_PATCH_LIBRARY") and its patch
// group window ("MIDI_TESSARIN_PATCH_LIBRARY_GRP"), and the track patch
// popups (port and channel menus, bank and program prompts) the multitrack
// window's track menu opens. The decisions are in ui/patch_library_model.h
// and patches/patch_library.h; this file shows, reads the lists and calls
// them.
//
// Host window thread only; the show-track-patch draw may come from the
// position thread and is posted to the window.
#pragma once

#include <cstdint>

#include "ui/patch_library_model.h"
#include "ui/win32/window_set.h"

// Start-up: both windows, hidden; the seam's library notices.
void MakePatchLibraryWindows(WindowSet& w);

// The track menu's port (4200), channel (4202), bank (4204) and program
// (4206) items for a track; other ids do nothing. True when the id was one
// of them.
bool RunTrackPatchPopupItem(WindowSet& w, int32_t track, int32_t id);

// The current-track line again (after the current row or its patch
// changed); nothing while the library is hidden.
void RefreshTrackPatchLine(WindowSet& w);
