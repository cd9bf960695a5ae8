// The note editor's geometry, hit test, field texts and drag decisions.
#include <gtest/gtest.h>

#include "ui/note_editor_model.h"

namespace {

// RowPitch reads as top, height, lowest note and span, and k is the note minus the lowest note. A
// bar's bottom is top + height - 4 - trunc(k x step), and its top lies one thickness higher. With
// top 100 and height 89, note 42 gives 100 + 89 - 4 - 20 = 165, so the row's top shifts both
// edges. The step is multiplied by k before truncation; truncating 1.275 first would put note 71
// at 56 - 39 = 17 instead of 7.
TEST(NoteEditorPitch, BarsForSeveralRowHeightsAndSpans) {
  struct Case {
    const char* name;
    RowPitch row;
    int32_t note;
    // False for notes outside lowest … lowest + span - 1; top and bottom are then not compared.
    bool shown;
    int32_t top, bottom;
  };
  const Case cases[] = {
      // height 49, span 40: step (49 - 9) / 40 = 1.0, thickness max(0, 1) = 1
      {"49/40 lowest note: bottom 49 - 4 = 45", {0, 49, 32, 40}, 32, true, 44, 45},
      {"49/40 highest note: 45 - 39 = 6", {0, 49, 32, 40}, 71, true, 5, 6},
      {"49/40 below the window", {0, 49, 32, 40}, 31, false, 0, 0},
      {"49/40 above the window (k = 40)", {0, 49, 32, 40}, 72, false, 0, 0},
      // height 89: step 2.0, thickness 1; note 42 is k = 10: 85 - 20 = 65
      {"89/40 note 42", {100, 89, 32, 40}, 42, true, 164, 165},
      // height 129: step 3.0, thickness 2; k = 10: 125 - 30 = 95
      {"129/40 note 42", {0, 129, 32, 40}, 42, true, 93, 95},
      // height 60: step 51 / 40 = 1.275, thickness 1; k = 10: 56 - 12 = 44
      {"60/40 note 42", {0, 60, 32, 40}, 42, true, 43, 44},
      // k = 39: trunc(49.725) = 49, 56 - 49 = 7
      {"60/40 note 71", {0, 60, 32, 40}, 71, true, 6, 7},
      // height 60, span 12 from 60: step 4.25, thickness 3; k = 5:
      // trunc(21.25) = 21, 56 - 21 = 35
      {"60/12 note 65", {0, 60, 60, 12}, 65, true, 32, 35},
  };
  for (const Case& c : cases) {
    const BarSpan b = BarOfNote(c.row, c.note);
    EXPECT_EQ(b.shown, c.shown) << c.name;
    // The zeros in the hidden cases are fillers, so the edges of a hidden bar are left open.
    if (!c.shown) continue;
    EXPECT_EQ(b.top, c.top) << c.name;
    EXPECT_EQ(b.bottom, c.bottom) << c.name;
  }
}

// Both edges belong to a bar. At 129/40 the bars are 3 apart and 2 thick, so 123 … 125 and 120 …
// 122 meet without a gap or an overlap. At 60/40 neighbours share an edge row, and the lower note
// has to win there, or the answer would depend on the search order.
TEST(NoteEditorPitch, PitchUnderYTakesTheLowestNoteWithEdgesIncluded) {
  // 129/40: note 32 + k has its bar at 123 - 3k … 125 - 3k.
  const RowPitch r{0, 129, 32, 40};
  EXPECT_EQ(PitchAtY(r, 125), 32);
  EXPECT_EQ(PitchAtY(r, 123), 32);  // top edge
  EXPECT_EQ(PitchAtY(r, 122), 33);  // bottom edge of the next
  EXPECT_EQ(PitchAtY(r, 126), -1);  // below the lowest bar
  // 60/40: note 32 is 55 … 56, note 33 is 54 … 55; 55 is on both.
  EXPECT_EQ(PitchAtY({0, 60, 32, 40}, 55), 32);
}

// The events are in time order, and note 64 is left without a note-off to exercise a note that
// hangs. Hits are reported as indices into this array, so inserting or moving an event changes the
// expected values below.
class NoteAtMouseTest : public ::testing::Test {
 protected:
  // 0: on 60 @1000   1: on 62 @2000   2: on 64 @2500 (no note-off)
  // 3: off 62 @3000  4: off 60 @5000
  const SeqEvent events[5] = {{kEventKind, 1000, 0, 0x90, 60, 100, 0},
                              {kEventKind, 2000, 0, 0x90, 62, 90, 0},
                              {kEventKind, 2500, 0, 0x90, 64, 80, 0},
                              {kEventKind, 3000, 0, 0x80, 62, 64, 0},
                              {kEventKind, 5000, 0, 0x80, 60, 64, 0}};
  // 129/40 from 32: note 60 (k 28) at 39 … 41, 62 (k 30) at 33 … 35,
  // 64 (k 32) at 27 … 29. x = 10 + t / 100.
  const RowPitch pitch{0, 129, 32, 40};
  // Left edge 10, first sample 0, 100 samples per pixel: x 35 is (35 - 10) x 100 = 2500.
  const RowTime time{10, 0, 100};
  NoteHit At(int32_t x, int32_t y) const { return NoteAtMouse(events, 5, pitch, time, x, y); }
};

// A note counts as held when its note-on is before t and its note-off is at t or later. Both sides
// of that rule are covered: x 35 is t 2500, where note 64 just begins and is missed, while x 40 is
// t 3000, where note 62 just ends and is still hit.
TEST_F(NoteAtMouseTest, HitsAtBarEdges) {
  struct Case {
    const char* name;
    int32_t x, y;
    // Expected pitch and the indices of its note-on and note-off. With no hit the three are -1; a
    // hanging note has only off at -1.
    int32_t note, on, off;
  };
  const Case cases[] = {
      {"t 2500 on note 60", 35, 40, 60, 0, 4},
      {"t 2500 on the top edge of 62", 35, 33, 62, 1, 3},
      {"t 2500: 64 begins at t and is not held yet", 35, 28, -1, -1, -1},
      {"t 2600: 64 hangs to the end", 36, 28, 64, 2, -1},
      {"t 3000: the note-off of 62 at t has not come yet", 40, 34, 62, 1, 3},
      {"t 3100: 62 has ended", 41, 34, -1, -1, -1},
      {"between bars", 35, 37, -1, -1, -1},
      {"left of the track area", 5, 40, -1, -1, -1},
  };
  for (const Case& c : cases) {
    // Row y 37 is inside the bar of note 61 (36 … 38), which has no events, so a pitch under the
    // mouse alone is not a hit.
    const NoteHit h = At(c.x, c.y);
    EXPECT_EQ(h.note, c.note) << c.name;
    EXPECT_EQ(h.onIndex, c.on) << c.name;
    EXPECT_EQ(h.offIndex, c.off) << c.name;
  }
}

// One pixel covers 735 samples from 44100 on. XOfSample must round down and not toward zero: for
// 44099 the offset is -1, and -1 / 735 truncated is 0, which would draw the sample on the edge at
// x 10.
TEST(NoteEditorTime, SamplesAndPixels) {
  const RowTime t{10, 44100, 735};
  EXPECT_EQ(SampleAtX(t, 10), 44100);
  EXPECT_EQ(SampleAtX(t, 12), 44100 + 2 * 735);
  EXPECT_EQ(SampleAtX(t, 9), -1);
  EXPECT_EQ(XOfSample(t, 44100 + 734), 10);
  EXPECT_EQ(XOfSample(t, 44100 + 735), 11);
  EXPECT_EQ(XOfSample(t, 44100 - 1), 9);  // one pixel left, not on the edge
  // 0xEFFFFFFF + 1 x 2 = 0xF0000001 still fits in 32 unsigned bits, so the -1 comes from a limit
  // and not from a wraparound.
  EXPECT_EQ(SampleAtX({0, 0xEFFFFFFFu, 2}, 1), -1);  // beyond the timeline
}

// The octave is note / 12 with no offset, so 60 = 5 x 12 is C-5. The first position number is
// shown modulo 10000 in four digits, and the separator before the second tells the ranges apart: 1
// gives 0001> and 10001 gives 0001<.
TEST(NoteEditorFields, NamesAndPositions) {
  EXPECT_EQ(NoteName(0), "C-0");
  EXPECT_EQ(NoteName(60), "C-5");
  EXPECT_EQ(NoteName(61), "C#-5");
  EXPECT_EQ(NoteName(127), "G-10");  // 127 = 10 x 12 + 7
  EXPECT_EQ(NoteName(-1), "- - -");
  EXPECT_EQ(PositionFieldText(1, 1, 0), "0001>01>0000");
  EXPECT_EQ(PositionFieldText(9999, 4, 479), "9999>04>0479");
  EXPECT_EQ(PositionFieldText(10000, 1, 0), "0000<01>0000");
  EXPECT_EQ(PositionFieldText(10001, 2, 15), "0001<02>0015");
  EXPECT_EQ(PositionFieldText(0, 0, 240), "0000>00>0240");  // a length
}

TEST(NoteEditorDrag, ConstraintFromModifiersAndWidening) {
  using C = DragConstraint;
  EXPECT_EQ(ConstraintFromModifiers(true, false), C::kTimeOnly);
  EXPECT_EQ(ConstraintFromModifiers(false, true), C::kPitchOnly);
  EXPECT_EQ(ConstraintFromModifiers(true, true), C::kFree);
  // kNone means that no modifier has chosen a constraint; UpdateConstraint below does not fall
  // back to it when the keys are released.
  EXPECT_EQ(ConstraintFromModifiers(false, false), C::kNone);
  struct Case {
    const char* name;
    C current;
    bool shift, ctrl;
    C expected;
  };
  // Letting go of the keys widens a constrained drag to free, and from free Shift does not narrow
  // it again. Going straight from one constraint to the other is still allowed.
  const Case cases[] = {
      {"time only, Shift still held", C::kTimeOnly, true, false, C::kTimeOnly},
      {"time only, Ctrl instead", C::kTimeOnly, false, true, C::kPitchOnly},
      {"time only, both", C::kTimeOnly, true, true, C::kFree},
      {"time only, released: widens", C::kTimeOnly, false, false, C::kFree},
      {"pitch only, released: widens", C::kPitchOnly, false, false, C::kFree},
      {"free stays free with Shift", C::kFree, true, false, C::kFree},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateConstraint(c.current, c.shift, c.ctrl), c.expected) << c.name;
}

// Arguments are the position, the note's start and its end. The distances must be absolute, since
// the position can lie outside the note: at 0 with a note 10 … 20 they are 10 and 20, so the start
// wins.
TEST(NoteEditorDrag, NearerEdgeWithTiesToTheEnd) {
  EXPECT_EQ(NearerEdge(100, 0, 200), NoteEdge::kEnd);  // 100 and 100
  EXPECT_EQ(NearerEdge(99, 0, 200), NoteEdge::kStart);
  EXPECT_EQ(NearerEdge(0, 0, 200), NoteEdge::kStart);
  EXPECT_EQ(NearerEdge(300, 0, 200), NoteEdge::kEnd);
  EXPECT_EQ(NearerEdge(0, 10, 20), NoteEdge::kStart);  // now before the note
}

// The time shift is split into a magnitude and a direction flag: 1000 to 700 is 300 with earlier
// set. A constraint zeroes the axis it locks, so pitch only drops the 500 samples moved and leaves
// earlier false. Pitch and row deltas are signed, to minus from: 58 - 60 = -2.
TEST(NoteEditorDrag, MoveArguments) {
  struct Case {
    const char* name;
    DragConstraint c;
    uint32_t from, to;
    int32_t fromPitch, toPitch, fromRow, toRow;
    MoveArguments expected;
  };
  const Case cases[] = {
      {"time only keeps the pitch", DragConstraint::kTimeOnly, 1000, 700, 60, 65, 2, 2, {300, true, 0, 0}},
      {"pitch only keeps the time", DragConstraint::kPitchOnly, 1000, 1500, 60, 65, 2, 2, {0, false, 5, 0}},
      {"free with a row change", DragConstraint::kFree, 1000, 1500, 60, 58, 1, 3, {500, false, -2, 2}},
  };
  for (const Case& c : cases) {
    const MoveArguments m = MoveArgumentsFor(c.c, c.from, c.to, c.fromPitch, c.toPitch, c.fromRow, c.toRow);
    EXPECT_EQ(m.amount, c.expected.amount) << c.name;
    EXPECT_EQ(m.earlier, c.expected.earlier) << c.name;
    EXPECT_EQ(m.pitchDelta, c.expected.pitchDelta) << c.name;
    EXPECT_EQ(m.rowDelta, c.expected.rowDelta) << c.name;
  }
}

// Time and pitch are sorted separately, so a drag from any corner gives the same band.
TEST(NoteEditorSelection, BandFromAnchorsIncludesItsEdges) {
  const SelectionBand b = BandFrom(5000, 70, 1000, 60);
  EXPECT_EQ(b.lowTime, 1000u);
  EXPECT_EQ(b.highTime, 5000u);
  EXPECT_EQ(b.lowPitch, 60);
  EXPECT_EQ(b.highPitch, 70);
  EXPECT_TRUE(NoteOnInBand(b, {kEventKind, 1000, 0, 0x90, 60, 1, 0}));
  EXPECT_TRUE(NoteOnInBand(b, {kEventKind, 5000, 0, 0x90, 70, 1, 0}));
  EXPECT_FALSE(NoteOnInBand(b, {kEventKind, 5001, 0, 0x90, 70, 1, 0}));
  EXPECT_FALSE(NoteOnInBand(b, {kEventKind, 3000, 0, 0x90, 71, 1, 0}));
  EXPECT_FALSE(NoteOnInBand(b, {kEventKind, 3000, 0, 0x80, 65, 1, 0}));  // note-offs are not counted
}

TEST(NoteEditorSelection, ABandOnlyAddsAndShiftRemoves) {
  // 0: on 60 @1000  1: on 65 @1200 (active)  2: on 72 @1300
  // 3: off 60 @1500  4: off 65 @1600 (active)  5: off 72 @1700
  SeqEvent e[6] = {{kEventKind, 1000, 0, 0x90, 60, 1, 0}, {kEventKind, 1200, 0, 0x90, 65, 1, kFlagActiveNote},
                   {kEventKind, 1300, 0, 0x90, 72, 1, 0}, {kEventKind, 1500, 0, 0x80, 60, 1, 0},
                   {kEventKind, 1600, 0, 0x80, 65, 1, kFlagActiveNote}, {kEventKind, 1700, 0, 0x80, 72, 1, 0}};
  const SelectionBand band = BandFrom(1000, 60, 1300, 70);
  EXPECT_EQ(MarkNotesInBand(e, 6, band, kFlagSelected), 0);
  // The note-off of 60 at 1500 lies past the band's end at 1300 and is marked all the same,
  // because a mark covers the pair. Note 65 is inside but already active, so it keeps that flag
  // and gains no second one.
  const uint8_t afterMark[6] = {kFlagSelected, kFlagActiveNote, 0, kFlagSelected, kFlagActiveNote, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i].flags, afterMark[i]) << i;
  // The same band again marks nothing new and unmarks nothing.
  EXPECT_EQ(MarkNotesInBand(e, 6, band, kFlagSelected), -1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i].flags, afterMark[i]) << i;
  // Shift: the two marked notes inside lose their marks with their note-offs.
  EXPECT_EQ(UnmarkNotesInBand(e, 6, BandFrom(1000, 60, 1300, 65)), 2);
  // Unmarking clears the active flag as well as the selected one. The result 2 counts notes, not
  // the four events changed.
  for (const SeqEvent& ev : e) EXPECT_EQ(ev.flags, 0);
}

}  // namespace
