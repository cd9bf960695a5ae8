// The multitrack window's control panel and the row controls of its family:
// the panel drawn over "MT_Btn_Bar_Y" with its lit buttons, grid button,
// sliders, value read-out and key lights; the row's mute, solo and
// record-arm lights, level meter and selection; the panel's presses (the
// gestures of the sliders and the keyboard, the grid-note picker, the
// tempo, meter, monitor and record-arm menus); the key lights and meters
// the redraw worker asks for.
//
// The multitrack window calls these from its paint and dispatch; the
// worker draws run on the redraw worker and take the output lock (for what
// sounds) before the display lock. Host window thread unless noted.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/geometry.h"

struct WindowSet;
struct MtDecision;

// After the window is made / before its state goes: hooks the worker draws
// (key lights, meters) and keeps the panel's view state on the window.
void AttachPanelView(WindowSet& w, HWND window);
void DetachPanelView(WindowSet& w, HWND window);

// Draws the panel's live parts into `dc` (the window's image), after the
// panel bitmap was drawn at the title bar's bottom. Display lock held.
void DrawPanel(WindowSet& w, HWND window, HDC dc);
// The value read-out while it shows the volume or velocity-scale slider,
// drawn over what the controller view put there. Display lock held.
void DrawPanelValueReadout(WindowSet& w, HDC dc);
// The row controls of `row` whose top is `top`, after the row was drawn.
// Display lock held.
void DrawRowPanelControls(WindowSet& w, HDC dc, int32_t top, int32_t row);

// Carries out a decision the window's own tables leave to the panel: panel
// presses and right presses, the row buttons, track selection, the
// record-arm menu, the grid link key. `mouse` in client coordinates. Returns
// false for a decision that is not the panel's.
bool CarryPanelAction(WindowSet& w, HWND window, const MtDecision& d, Point mouse);

// The note read-outs of the active note (name, velocities, start, length),
// drawn into the panel. The note editor owns them; panel_note_readouts.cpp
// holds its drawing.
void DrawNoteReadouts(WindowSet& w, HDC dc, int32_t panelTop);

// A left press on the on-velocity, off-velocity, start or length read-out
// (`control`, `mouse` in client coordinates): the read-out's menus at the
// mouse and the edit chosen. False for another control.
bool NoteReadoutPress(WindowSet& w, HWND window, int32_t control, Point mouse);

// Before a paint, without the display lock: while exclusive solo is on the
// solo follows the current track.
void PanelFollowsCurrentTrack(WindowSet& w);

// While stopped or in live mode: the key lights show exactly the notes that
// sound at the now position on the current track (the editor calls it when
// the mouse sets the now position). Takes the display lock.
void LightKeysAtNow(WindowSet& w);
