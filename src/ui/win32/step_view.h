// The multitrack window's measure-map mode, step mode and step drawing: the
// gestures, buttons, lights, cursors and read-outs of the three modes, and
// the click-track items of the track popup. The multitrack window calls
// these from its drawing and dispatch (one call each); the rules are in
// ui/step_map_model.h.
//
// Host window thread, except the seam functions installed by
// InstallStepWindow, which run on the input thread and the view timer.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/geometry.h"
#include "ui/multitrack_input.h"
#include "ui/multitrack_model.h"
#include "ui/time_ruler.h"

struct Plugin;
struct WindowSet;
struct StepMapState;

// Messages the modes post to the multitrack window.
inline constexpr UINT kMsgStepTimerTick = 1024;       // the step timer's tick
inline constexpr UINT kMsgStepInput = WM_APP + 40;    // step input waits in the queue

// The window's state of the three modes (one per plug-in).
StepMapState& StepMapOf(const Plugin& p);

// At the window's creation and release: the step-input and timer seams.
void InstallStepWindow(WindowSet& w, HWND window);
void ReleaseStepWindow(WindowSet& w);

// The modes' flags for the input tables.
void FillStepModes(const Plugin& p, MultitrackModes& m);

// "Adjust Measure Map" of the tempo menu, Esc, and the plug-in windows
// closing (off only).
void ToggleMeasureMapMode(WindowSet& w, HWND window);
void LeaveMeasureMapMode(WindowSet& w);

// An action the multitrack tables left to the modes (the step and tempo-menu
// buttons of the panel, D, the tap and the anchor snap, Esc in the mode, and
// the Enter key's punch). True when it was taken; the panel's own controls
// are left to the panel (CarryPanelAction).
bool CarryStepAction(WindowSet& w, HWND window, const MultitrackLayout& l, const RulerWalk& ruler,
                     const MtDecision& d, Point mouse);
// The click-track items of the track popup.
void CarryClickTrackItem(Plugin& p, int32_t item);

// Presses and moves the modes take before the tables: Alt-drag of a ruler
// line in measure-map mode; the click, length drag and right-click delete
// of step drawing. True when taken.
bool StepLeftPress(WindowSet& w, HWND window, const MultitrackLayout& l, const RulerWalk& ruler, Point pt, bool alt);
bool StepRightPress(WindowSet& w, HWND window, const MultitrackLayout& l, Point pt);
void StepMouseMove(WindowSet& w, HWND window, const MultitrackLayout& l, Point pt);
// The modes' own messages, and the button release ending their drags.
bool HandleStepMessage(WindowSet& w, HWND window, const MultitrackLayout& l, UINT message, WPARAM wParam,
                       LPARAM lParam);
// WM_SETCURSOR over the client area: the mode's cursor. True when set.
bool SetStepCursor(WindowSet& w, HWND window);

// Step mode and step drawing end (as at the start of a run) when one is on;
// the multitrack window is redrawn. For the other windows' transport keys.
void EndStepModes(WindowSet& w);

// Redraw worker, with the display lock held, at each now-line step while
// the transport plays: the metronome light follows the click notes passed.
void FollowMetronome(WindowSet& w, HWND window, uint32_t position);

// Into the window's image: the lit buttons, the metronome light, the anchor
// and the dragged line of measure-map mode, the drawn note's read-outs.
void DrawStepOverlay(WindowSet& w, HDC dc, const MultitrackLayout& l);
