// The multitrack window: a skinned popup of class "MIDI_TESSARIN_MULTITRACK",
// caption "MultiTrack", owned by the main window. It draws from the
// multitrack model (ui/multitrack_model.h, ui/time_ruler.h) into an
// off-screen image and copies it to the screen under the display lock, and
// hands its keys, presses and wheel turns to the input tables
// (ui/multitrack_input.h).
//
// Host window thread.
#pragma once

#include <windows.h>

struct WindowSet;

// Creates the window hidden over the registered class and takes its
// messages; stores it in w.windows.multitrack. Returns null when it cannot
// be created.
HWND MakeMultitrackWindow(WindowSet& w);
// Frees what the window keeps (its images and brushes); the window itself
// is destroyed with the others.
void ReleaseMultitrackWindow(WindowSet& w);
// Draws everything into the image and copies it to the window.
void RedrawMultitrackWindow(WindowSet& w);
// Ends a running press-to-release gesture (capture and pointer clip given
// back, the scrub ended): on session clear or load and when the windows hide.
void CancelMultitrackGestures(WindowSet& w);
// Clears the page-turn flag (at the transport's stop): a full redraw that
// never came cannot keep the now line from moving.
void ClearMultitrackPageTurn(WindowSet& w);
// The session's tracks may have changed (a load, a clear, a new sample
// rate): what the window keeps about them is taken again at the next paint.
void MultitrackDataChanged(WindowSet& w);
