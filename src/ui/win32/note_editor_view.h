// The note editor, the controller view and the pencil in the multitrack
// window: the window side of ui/note_editor.h. The multitrack window hands
// on what belongs here with one call each: the messages of a running
// gesture, the actions named kNoteEditor, kControllerView, kToggleSelectMode
// and kLeavePencilMode, the control panel's controller-view controls, the
// right-button hold, the modes its input tables read, and the drawing of a
// row's controller data and of the panel's read-outs.
//
// Host window thread. Drawing hooks run inside the multitrack window's
// drawing, under the display lock: they never send anything. Sounds and
// host services are sent from the message handlers with no lock held.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/geometry.h"
#include "ui/multitrack_input.h"
#include "ui/multitrack_model.h"

struct WindowSet;
struct Plugin;
struct NoteEditorSession;

// The editor's state of a plug-in (made on first use).
NoteEditorSession& NoteEditorOf(const Plugin& p);
// Frees it (the multitrack window's teardown).
void ReleaseNoteEditor(const Plugin& p);

// At the top of the window procedure: the messages of a running gesture
// (moves, releases, a right press during a drag, cancel and hide) and the
// cursor over the rows. True when the message was taken (result set).
bool NoteEditorMessage(WindowSet& w, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       const MultitrackLayout& l, LRESULT& result);
// Carry: the actions handed on by name. True when carried out (the window
// redraws).
bool NoteEditorCarry(WindowSet& w, HWND window, const MtDecision& d, Point mouse, const MultitrackLayout& l);
// A right-button hold in the rows (not released within 200 ms).
void NoteEditorRightHold(WindowSet& w, HWND window, Point pt, const MultitrackLayout& l);
// ModesOf: select, pencil, scrubbing and gesture state.
void NoteEditorModes(const Plugin& p, MultitrackModes& m);
// Whether a gesture of the note editor, controller view or pencil runs.
bool NoteEditorGestureRunning(const Plugin& p);

// DrawRow, after the note bars: the controller view's lines, the tempo
// entries and a pencil stroke on the row.
void DrawNoteEditorRow(WindowSet& w, HDC dc, const MultitrackLayout& l, int32_t screenRow);
// DrawTitleAndPanel, after the panel: the note fields and the controller
// read-outs.
void DrawNoteEditorPanel(WindowSet& w, HDC dc, const MultitrackLayout& l);
// After the image is on screen: a drag's outline on the screen.
void DrawNoteEditorOverlay(WindowSet& w, HWND window, const MultitrackLayout& l);
