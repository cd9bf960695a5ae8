// The note editor and the controller view of the multitrack rows, on the
// plug-in's state: the active note and its fields, select mode's band, the
// note, edge and range drags, scrubbing with its chase, the note keys, the
// controller view's filter, read-outs and jumps, the purple slider's
// writes and the pencil's strokes. The window layer (ui/win32/
// note_editor_view.cpp) turns mouse and key messages into these calls and
// draws from what they leave; the decisions themselves are in
// note_editor_model.h, controller_view_model.h and edit/controller_writing.h.
//
// Rules every gesture keeps:
// - A click or a hover changes no event: it only moves the editing marks
//   (flags 1 and 2). A note without a note-off is hit and drawn as running
//   on; the edge drag that gives it an end inserts the note-off inside its
//   own undo point.
// - Every gesture step re-checks what it started from (the origin note's
//   slot, the marked range) and ends the gesture when the session changed
//   under it (a load, a clear, an undo by the host).
// - Sounds (auditions, the scrub chase) go out through `send` with no
//   display or skin lock held.
//
// Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "edit/controller_writing.h"
#include "edit/edit_state.h"
#include "ui/controller_view_model.h"
#include "ui/geometry.h"
#include "ui/multitrack_model.h"
#include "ui/note_editor_model.h"

struct Plugin;

// One channel message to a track's output.
struct TrackMessage {
  int32_t track = -1;
  uint8_t status = 0;  // without channel
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  bool operator==(const TrackMessage&) const = default;
};
using SendFunction = void (*)(Plugin& p, const TrackMessage& m);
// Sends through playback's output path at once (takes the output lock).
void SendToTrackOutput(Plugin& p, const TrackMessage& m);

// ---------------------------------------------------------------------------
// Rows.

// Where a multitrack row lies on screen with its pitch and time mapping.
struct RowPlace {
  bool valid = false;
  int32_t row = -1;
  int32_t track = -1;
  int32_t screenRow = -1;
  RowPitch pitch;
  RowTime time;
};
// The row under the point (valid only inside the rows' note area).
RowPlace RowPlaceAt(const Plugin& p, const MultitrackLayout& l, Point pt);
// A row whether visible or not (screenRow -1 and rowTop of its place when
// scrolled off).
RowPlace RowPlaceOfRow(const Plugin& p, const MultitrackLayout& l, int32_t row);

// The note under the point on its row's track (reads only).
struct TrackNoteHit {
  int32_t track = -1;
  int32_t row = -1;
  NoteHit hit;
};
TrackNoteHit HitNoteAt(const Plugin& p, const MultitrackLayout& l, Point pt);

// ---------------------------------------------------------------------------
// The active note.

// The ActiveNote of a hit: a note without a note-off gets offIndex -1 and
// ends one grid length after its start (at its start without a grid).
ActiveNote ActiveNoteOf(Plugin& p, int32_t track, const NoteHit& hit);
// The marks of a note's two events (its note-off, when it has one).
void MarkNote(Plugin& p, const ActiveNote& a, uint8_t flag);
// UpdateActiveNote: with `clear` the active note goes (its highlight too,
// outside select mode); otherwise, without a marked range, the note under
// the point becomes active (in select mode the old one stays selected).
// Returns whether anything changed.
bool UpdateActiveNote(Plugin& p, const MultitrackLayout& l, Point pt, bool clear);

// The five note fields: name, on velocity, off velocity, start, length.
struct NoteFieldTexts {
  std::array<std::string, 5> text;
};
NoteFieldTexts NoteFieldsOf(Plugin& p, const ActiveNote& a);

// ---------------------------------------------------------------------------
// Select mode.

// Turning select mode on or off (stopped or live only): the marked range is
// cleared on the way in, the selection always. False when refused.
bool ToggleSelectMode(Plugin& p);
// ClearSelection: every event of every track unmarked (with keepActive only
// the marks other than 1), no selection row, no active note.
void ClearSelection(Plugin& p, bool keepActive);
void SelectAllOnTrack(Plugin& p);
// Home/End: the selection row from 0 to the active note's start, or from
// there to the end; the pitches by the modifiers (none: the note's own;
// Shift up to 127; Ctrl from 0; both 0 … 127).
void SelectToStartOrEnd(Plugin& p, bool toStart, bool toEnd, bool shift, bool ctrl);
// The note under the point loses its mark.
bool DeselectNoteAtMouse(Plugin& p, const MultitrackLayout& l, Point pt);

// ---------------------------------------------------------------------------
// Gestures.

enum class Gesture : int32_t {
  kNone = 0,
  kFollow,      // a plain press: the now line and the active note follow the mouse
  kBand,        // select mode's rubber band
  kNoteDrag,
  kEdgeDrag,
  kRangeDrag,
  kScrub,
  kPencil,
  kValueDrag,   // the purple slider
};

struct NoteDragState {
  ActiveNote origin;
  DragConstraint constraint = DragConstraint::kFree;
  uint32_t length = 0;
  uint32_t start = 0;     // the prospective start
  int32_t pitch = -1;     // the prospective pitch (the one sounding)
  int32_t originRow = -1;
  bool copy = false;
};

struct EdgeDragState {
  ActiveNote origin;
  NoteEdge edge = NoteEdge::kEnd;
  uint32_t beganAt = 0;  // the now position at the start
};

struct RangeDragState {
  int32_t sourceRow = -1;
  uint32_t rangeStart = 0;
  uint32_t rangeEnd = 0;
  DragConstraint constraint = DragConstraint::kFree;
  uint32_t start = 0;  // the prospective start
  bool copy = false;
};

struct BandState {
  bool removing = false;   // Shift, or a right hold with Shift
  bool pending = false;    // pressed between bars: the first move that finds a pitch anchors it
  uint32_t anchorTime = 0;
  int32_t anchorPitch = 0;
  SelectionBand band;
};

// What scrubbing last sent to one track.
struct ScrubTrackMemory {
  std::array<int16_t, 128> sentCc;  // -1 nothing sent
  std::array<uint8_t, 128> sounding;  // velocity of a sounding note, 0 none
  ScrubTrackMemory() { Forget(); }
  void Forget() {
    sentCc.fill(-1);
    sounding.fill(0);
  }
  bool AnySounding() const;
};

// The chase of one track at `now`: the events before it give the held
// notes, the last pitch bend and the last value of each controller; the
// messages are the bend (when there was one), each controller whose value
// differs from the one last sent, note-ons for held notes not sounding and
// note-offs (velocity 0) for sounding notes no longer held. The memory
// takes what was sent.
void ChaseTrackAt(const SeqEvent* events, uint32_t count, uint32_t now, int32_t track, ScrubTrackMemory& memory,
                  std::vector<TrackMessage>& out);
// Note-offs of the sounding notes, then sustain 0 when any sounded.
void SilenceScrubTrack(int32_t track, ScrubTrackMemory& memory, std::vector<TrackMessage>& out);

struct ScrubState {
  int32_t track = -1;      // the scrubbed track
  bool allTracks = false;  // the last move chased all (or the selected) tracks
  bool single = false;     // Alt: one note
  int32_t singleNote = -1;
  std::vector<ScrubTrackMemory> memory = std::vector<ScrubTrackMemory>(kTrackCount);
};

// Modifier keys of a message.
struct EditorKeys {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Everything the editor keeps between messages.
struct NoteEditorSession {
  Gesture gesture = Gesture::kNone;
  // The modifiers a note or range drag follows: those of its press, then
  // every Shift and Ctrl key message during it (the window passes them on;
  // a pointer grab can leave the polled key state behind).
  EditorKeys dragKeys;
  // The events the gesture began on: a load or a clear under it changes
  // them, and the gesture then ends without its final operation.
  int32_t anchorTrack = -1;
  const SeqEvent* anchorEvents = nullptr;
  uint32_t anchorCount = 0;
  uint32_t anchorGeneration = 0;
  NoteDragState noteDrag;
  EdgeDragState edgeDrag;
  RangeDragState rangeDrag;
  BandState band;
  ScrubState scrub;
  Point last{};  // the last mouse position of the gesture

  ControllerViewState view;
  PencilState pencil;
  ControllerEntryMemory entry;
  int32_t sliderPosition = 64;   // the purple slider
  int32_t valueDragLastY = 0;
  bool sliderReadout = false;    // the value read-out shows the slider's read-out
  uint32_t shownSample = 0;      // the shown event's sample when it was shown
  int32_t pencilValue = -1;      // the value under the pencil at its last move
  uint32_t readoutAt = 0;        // the now position and row the read-out was taken at
  int32_t readoutRow = -2;

  SendFunction send = SendToTrackOutput;
};

// Whether a gesture runs.
inline bool GestureRunning(const NoteEditorSession& s) { return s.gesture != Gesture::kNone; }

// What a left press in the note area starts. Returns the gesture begun
// (kNone: the press did nothing beyond what it changed at once).
Gesture LeftPressInNotes(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys);
// A mouse move with the button down during a gesture.
void GestureMove(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys);
// The button that started the gesture is released.
void GestureRelease(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys);
// Shift, Ctrl or Alt pressed or released during a gesture.
void GestureModifierKey(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, int32_t key, bool down);
// A right press during a note or range drag: the drag copies.
void RightPressDuringGesture(NoteEditorSession& s);
// A right hold (200 ms) in the rows: a removing band in select mode with
// Shift, otherwise scrubbing. Returns the gesture begun.
Gesture RightHoldInRows(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys);
// A quick right click in the note area in select mode.
void RightClickInSelectMode(Plugin& p, const MultitrackLayout& l, Point pt, bool shift);
// Ends whatever gesture runs without its final operation: sounding notes
// silenced, scrubbing ended. The window releases capture and clip.
void CancelGesture(Plugin& p, NoteEditorSession& s);
// Whether the gesture still has what it began with; false ends it.
bool GestureStillValid(const Plugin& p, const NoteEditorSession& s);

// The note keys (Backspace, Delete, U, C, Ctrl+V, Insert, Ctrl+A, Home,
// End, Alt while scrubbing). Nothing during a gesture except Alt. Returns
// whether the key was used.
bool NoteEditorKey(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, int32_t key, EditorKeys keys);

// The outline a drag shows (client coordinates, both edges inside), or an
// empty rectangle.
Rect DragOutline(const Plugin& p, const NoteEditorSession& s, const MultitrackLayout& l);

// Where a gesture puts the pointer when it begins and the area it confines
// it to (client coordinates, both edges inside).
struct PointerPlan {
  bool move = false;
  Point to{};
  bool clip = false;
  Rect area{};
};
PointerPlan GesturePointer(const Plugin& p, const NoteEditorSession& s, const MultitrackLayout& l, bool beginning);

// ---------------------------------------------------------------------------
// Controller view.

// The filter the edits read (p.edit.controllerView) from the view state.
void SyncControllerFilter(Plugin& p, const NoteEditorSession& s);
void ToggleControllerView(Plugin& p, NoteEditorSession& s);
void ToggleTypeFilter(Plugin& p, NoteEditorSession& s);
// A choice of the type menu (ids 4000 … 4135).
void ChooseFilterType(Plugin& p, NoteEditorSession& s, int32_t id);
// The type menu's items, the current choice checked.
struct TypeMenuItem {
  int32_t id = 0;
  std::string text;
  bool checked = false;
  bool newColumn = false;
};
std::vector<TypeMenuItem> TypeMenuItems(const ControllerViewState& v);
// ShowEventAtNow: the event (or tempo entry) in effect at `position` on the
// current track becomes the shown one.
void ShowEventAtNow(Plugin& p, NoteEditorSession& s, uint32_t position);
void ShowEventValue(NoteEditorSession& s, int32_t type, int32_t data1, int32_t data2, int32_t index);
// Ctrl+Tab: the next (previous) matching event or tempo entry becomes now.
bool JumpToControllerEvent(Plugin& p, NoteEditorSession& s, bool backwards);
// The write target of the current track: the shown type and event, with
// the sample and data1 the shown event had.
DataTarget CurrentDataTarget(const Plugin& p, const NoteEditorSession& s);
// The two read-outs' texts: the type and the value.
std::string TypeReadoutText(const NoteEditorSession& s);
std::string ValueReadoutText(const NoteEditorSession& s);

// The purple slider.
bool BeginValueDrag(NoteEditorSession& s, int32_t y, EditorKeys keys);
void TrackValueDrag(NoteEditorSession& s, int32_t y, EditorKeys keys);
void EndValueDrag(Plugin& p, NoteEditorSession& s);
void ResetValue(Plugin& p, NoteEditorSession& s);
void StepValue(Plugin& p, NoteEditorSession& s, bool up);
void RepeatValue(Plugin& p, NoteEditorSession& s);

// The pencil: entering a mode switches the view to the mode's type first.
void ChoosePencilMode(Plugin& p, NoteEditorSession& s, int32_t mode);
