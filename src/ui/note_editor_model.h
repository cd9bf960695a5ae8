// The note editor of the track rows, as data: where a pitch's bar lies in a
// row, which note the mouse is on, the texts of the note fields, and the
// decisions of the drag gestures (which constraint the modifiers give, which
// edge an edge drag takes, the arguments of the final move). The windows
// call these and draw from their answers; nothing here changes the session.
//
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "model/seq_event.h"
#include "model/track_defaults.h"  // the default pitch window of a row
// Positions at or beyond this are outside the timeline.
inline constexpr uint32_t kTimelineEndSample = 0xF0000000u;

// "C-0" for 0, "C-5" for 60, "G-10" for 127; "- - -" outside 0 … 127.
std::string NoteName(int32_t note);

// The pitch geometry of one row.
struct RowPitch {
  int32_t rowTop = 0;
  int32_t rowHeight = 0;
  int32_t lowNote = kDefaultLowNote;
  int32_t noteSpan = kDefaultNoteSpan;
};
// (rowHeight - 9) / noteSpan.
double PitchStep(const RowPitch& r);
// truncate(pitch step) - 1, at least 1.
int32_t BarThickness(const RowPitch& r);
struct BarSpan {
  bool shown = false;  // the note lies in the row's pitch window
  int32_t top = 0;
  int32_t bottom = 0;
};
// bottom = rowTop + rowHeight - 4 - truncate(step × (n - lowNote)), top =
// bottom - thickness.
BarSpan BarOfNote(const RowPitch& r, int32_t note);
// The lowest note of the window whose bar holds y (edges included), or -1.
int32_t PitchAtY(const RowPitch& r, int32_t y);

// The horizontal mapping of the track area.
struct RowTime {
  int32_t trackAreaLeft = 0;
  uint32_t viewStartSample = 0;
  uint32_t samplesPerPixel = 1;
};
// viewStart + (x - left) × samplesPerPixel; -1 left of the track area or
// beyond the timeline.
int64_t SampleAtX(const RowTime& t, int32_t x);
// left + (sample - viewStart) / samplesPerPixel (rounded toward the left).
int64_t XOfSample(const RowTime& t, uint32_t sample);

// The note under the mouse: the note-on's and note-off's slots (offIndex -1
// when the note hangs to the end of the track), or note -1.
struct NoteHit {
  int32_t note = -1;
  int32_t onIndex = -1;
  int32_t offIndex = -1;
};
// Walks the events before the mouse's time and keeps the notes still held
// there; of those, the lowest whose bar holds y. Reads only.
NoteHit NoteAtMouse(const SeqEvent* events, uint32_t count, const RowPitch& pitch, const RowTime& time, int32_t x,
                    int32_t y);

// The note fields' position texts: "%04u>%02u>%04u", and above 9999
// measures the measure modulo 10000 with "%04u<%02u>%04u". The numbers are
// given as displayed (start: measure and beat from 1; length: from 0).
std::string PositionFieldText(uint32_t measure, uint32_t beat, uint32_t tick);
inline constexpr const char* kEmptyNoteField = "- - -";

// Constraint of a note drag.
enum class DragConstraint { kNone, kTimeOnly, kPitchOnly, kFree };
// Shift alone time only, Ctrl alone pitch only, both free; neither: none.
DragConstraint ConstraintFromModifiers(bool shift, bool ctrl);
// On a move: a constrained drag whose modifiers changed takes the new
// state; with no modifier held any more it widens to free. A free drag stays
// free.
DragConstraint UpdateConstraint(DragConstraint current, bool shift, bool ctrl);

// The edge an edge drag takes: the one nearer to now; ties go to the end.
enum class NoteEdge { kStart, kEnd };
NoteEdge NearerEdge(uint32_t now, uint32_t start, uint32_t end);

// The arguments of the final move of a note drag.
struct MoveArguments {
  uint32_t amount = 0;
  bool earlier = false;
  int32_t pitchDelta = 0;
  int32_t rowDelta = 0;
};
MoveArguments MoveArgumentsFor(DragConstraint c, uint32_t originStart, uint32_t newStart, int32_t originPitch,
                               int32_t newPitch, int32_t originRow, int32_t row);

// The rubber band of select mode: the anchors and the mouse give the time
// and pitch ranges, both ends included.
struct SelectionBand {
  uint32_t lowTime = 0, highTime = 0;
  int32_t lowPitch = 0, highPitch = 0;
};
SelectionBand BandFrom(uint32_t anchorTime, int32_t anchorPitch, uint32_t time, int32_t pitch);
bool NoteOnInBand(const SelectionBand& b, const SeqEvent& e);

// Select mode's band over a track's events: every unmarked note-on inside
// it and its note-off get `flag`; notes already marked stay as they are.
// Returns the slot of the first note-on it marked, or -1.
int32_t MarkNotesInBand(SeqEvent* events, uint32_t count, const SelectionBand& b, uint8_t flag);
// With Shift: every marked note-on inside the band and its note-off lose
// their mark. Returns how many notes were unmarked.
int32_t UnmarkNotesInBand(SeqEvent* events, uint32_t count, const SelectionBand& b);
