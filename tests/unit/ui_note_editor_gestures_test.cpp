// The note editor's gestures, keys and controller view on a plug-in over the
// fake host: what each gesture leaves in the events, which undo points and
// service 23s it sends, what it sounds, and what it refuses.
//
// The window: rows of 60 pixels from y 185, the note area from x 240, 735
// samples (16 ticks) a pixel from sample 0, so x = 240 + tick / 16. Row 0's
// pitch window is 32 … 71: note n's bar ends at y 241 - truncate(1.275 × (n -
// 32)) and is two pixels high (60 → 205..206, 62 → 202..203, 64 → 200..201).
#include <gtest/gtest.h>

#include <vector>

#include "edit/note_edits.h"
#include "files/session.h"
#include "edit_fixture.h"
#include "ui/note_editor.h"

namespace {

std::vector<TrackMessage>* g_sent = nullptr;
void Record(Plugin&, const TrackMessage& m) {
  if (g_sent != nullptr) g_sent->push_back(m);
}

struct NoteEditorGestures : EditFixture {
  NoteEditorSession s;
  std::vector<TrackMessage> sent;
  MultitrackLayout l;

  void SetUp() override {
    EditFixture::SetUp();
    g_sent = &sent;
    s.send = Record;
    p.view.zoomSamplesPerPixel = 735;
    p.view.scrollSample = 0;
    p.view.firstVisibleRow = 0;
    l.clientWidthPx = 1000;
    l.clientHeightPx = 500;
    l.panelBottom = 185;
    l.headerRight = 236;
    l.trackAreaLeft = 240;
    l.rulerHeight = 30;
    l.rowsBottom = 470;
    l.rowHeightPx = 60;
    l.visibleRows = 4;
  }
  void TearDown() override { g_sent = nullptr; }

  static int32_t X(uint32_t tick) { return 240 + static_cast<int32_t>(tick / 16); }
  static int32_t Y(int32_t note) { return 241 - static_cast<int32_t>(1.275 * (note - 32)); }
  void Click(int32_t x, int32_t y, EditorKeys keys = {}) {
    LeftPressInNotes(p, s, l, Point{x, y}, keys);
    GestureRelease(p, s, l, Point{x, y}, keys);
  }
};

TEST_F(NoteEditorGestures, AClickOnAHangingNoteChangesNoEventAndItsEndDragInsertsTheNoteOff) {
  SetTrack(0, {On(0, 60)});
  Click(X(160), Y(60));
  ASSERT_EQ(p.edit.activeNote.note, 60);
  EXPECT_EQ(p.edit.activeNote.offIndex, kNoIndex);
  EXPECT_EQ(Events(0).size(), 1u) << "a click inserts nothing";
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
  EXPECT_TRUE(Undo().empty());
  // Shown a grid length (a quarter note) long.
  const NoteFieldTexts f = NoteFieldsOf(p, p.edit.activeNote);
  EXPECT_EQ(f.text[0], "C-5");
  EXPECT_EQ(f.text[3], "0001>01>0000");
  EXPECT_EQ(f.text[4], "0000>01>0000");

  // Now at tick 400: the end (480) is nearer than the start (0).
  p.host.nowPosition = S(400);
  ResetCalls();
  ASSERT_EQ(LeftPressInNotes(p, s, l, Point{X(160), Y(60)}, EditorKeys{false, false, true}), Gesture::kEdgeDrag);
  EXPECT_EQ(p.host.nowPosition, S(480)) << "the now position goes to the edge";
  GestureMove(p, s, l, Point{X(800), Y(60)}, EditorKeys{false, false, true});
  GestureRelease(p, s, l, Point{X(800), Y(60)}, EditorKeys{false, false, true});
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0x90, 0, 60, 100}, {0x80, 800, 60, 64}}));
  EXPECT_EQ(Undo(), (std::vector<std::string>{"_QVX-Change-Note-Duration"}));
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  EXPECT_EQ(Count(kSvcAltDown), 1);
  // Auditioned: a note-on at the start of the drag, its note-off at the end.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (TrackMessage{0, 0x90, 60, 100}));
  EXPECT_EQ(sent[1], (TrackMessage{0, 0x80, 60, 0}));
}

TEST_F(NoteEditorGestures, AShiftDragMovesInTimeOnlyToTheHostGridAndARightPressCopies) {
  SetTrack(0, {On(0, 60), Off(480, 60)});
  hostGridSamples = S(480);
  Click(X(160), Y(60));
  ResetCalls();
  const EditorKeys shift{true, false, false};
  ASSERT_EQ(LeftPressInNotes(p, s, l, Point{X(160), Y(60)}, shift), Gesture::kNoteDrag);
  // Far above the bar: a time-only drag keeps the pitch. Tick 1000 snaps
  // to the quarter-note line at 960.
  GestureMove(p, s, l, Point{X(1000), Y(70)}, shift);
  GestureRelease(p, s, l, Point{X(1000), Y(70)}, shift);
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0x90, 960, 60, 100}, {0x80, 1440, 60, 64}}));
  EXPECT_EQ(Undo(), (std::vector<std::string>{"_QVX-Move-Note"}));
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  EXPECT_GE(Count(kSvcSnapToGrid), 1);

  // Again from there, to tick 1920 with a right press: a copy.
  ResetCalls();
  ASSERT_EQ(LeftPressInNotes(p, s, l, Point{X(1000), Y(60)}, shift), Gesture::kNoteDrag);
  GestureMove(p, s, l, Point{X(1920), Y(60)}, shift);
  RightPressDuringGesture(s);
  GestureRelease(p, s, l, Point{X(1920), Y(60)}, shift);
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0x90, 960, 60, 100},
                                                   {0x80, 1440, 60, 64},
                                                   {0x90, 1920, 60, 100},
                                                   {0x80, 2400, 60, 64}}));
  EXPECT_EQ(Undo(), (std::vector<std::string>{"_QVX-Copy-Note"}));
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
}

TEST_F(NoteEditorGestures, LettingGoOfShiftFreesTheDragAndThePitchFollows) {
  SetTrack(0, {On(0, 60), Off(480, 60)});
  Click(X(160), Y(60));
  ResetCalls();
  sent.clear();
  ASSERT_EQ(LeftPressInNotes(p, s, l, Point{X(160), Y(60)}, EditorKeys{true, false, false}), Gesture::kNoteDrag);
  GestureMove(p, s, l, Point{X(160), Y(62)}, {});
  EXPECT_EQ(s.noteDrag.pitch, 60) << "still time only";
  GestureModifierKey(p, s, l, 0x10, false);  // Shift up
  EXPECT_EQ(s.noteDrag.constraint, DragConstraint::kFree);
  GestureMove(p, s, l, Point{X(160), Y(62)}, {});
  EXPECT_EQ(s.noteDrag.pitch, 62);
  GestureRelease(p, s, l, Point{X(160), Y(62)}, {});
  // Free: the time follows the mouse too (no host grid here).
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0x90, 160, 62, 100}, {0x80, 640, 62, 64}}));
  // The audition follows the pitch: 60 on, 60 off, 62 on, 62 off.
  EXPECT_EQ(sent, (std::vector<TrackMessage>{
                      {0, 0x90, 60, 100}, {0, 0x80, 60, 0}, {0, 0x90, 62, 100}, {0, 0x80, 62, 0}}));
}

TEST_F(NoteEditorGestures, KeysAndSessionChangesMidDragDoNothing) {
  SetTrack(0, {On(0, 60), Off(480, 60)});
  Click(X(160), Y(60));
  ResetCalls();
  ASSERT_EQ(LeftPressInNotes(p, s, l, Point{X(160), Y(60)}, EditorKeys{true, false, false}), Gesture::kNoteDrag);
  EXPECT_TRUE(NoteEditorKey(p, s, l, 0x2E, {}));  // Delete is taken and ignored
  EXPECT_EQ(Events(0).size(), 2u);
  // The track is replaced under the drag (a load): the release moves nothing.
  SetTrack(0, {On(960, 64), Off(1440, 64)});
  GestureRelease(p, s, l, Point{X(1500), Y(60)}, EditorKeys{true, false, false});
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0x90, 960, 64, 100}, {0x80, 1440, 64, 64}}));
  EXPECT_TRUE(Undo().empty());
  EXPECT_FALSE(GestureRunning(s));
}

TEST_F(NoteEditorGestures, AClearedSessionUnderADragEndsItEvenWhenTheSameNoteComesBack) {
  SetTrack(0, {On(0, 60), Off(480, 60)});
  Click(X(160), Y(60));
  ResetCalls();
  sent.clear();
  ASSERT_EQ(LeftPressInNotes(p, s, l, Point{X(160), Y(60)}, EditorKeys{true, false, false}), Gesture::kNoteDrag);
  ClearSession(p, true);
  EXPECT_EQ(p.edit.activeNote.note, kNoNote) << "the clear forgets the active note";
  SetTrack(0, {On(0, 60), Off(480, 60)});  // a new session with the same note
  EXPECT_FALSE(GestureStillValid(p, s));
  GestureRelease(p, s, l, Point{X(1000), Y(60)}, EditorKeys{true, false, false});
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}}));
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(sent.back(), (TrackMessage{0, 0x80, 60, 0})) << "the audition is ended";

  // A scrub over an empty track outlives no clear either.
  SetTrack(0, {});
  ASSERT_EQ(RightHoldInRows(p, s, l, Point{X(160), Y(60)}, {}), Gesture::kScrub);
  EXPECT_TRUE(GestureStillValid(p, s));
  ClearSession(p, true);
  EXPECT_FALSE(GestureStillValid(p, s));
}

TEST_F(NoteEditorGestures, ACtrlDragOfAMarkedRangeCopiesItToTheRowUnderTheMouseAtNow) {
  SetTrack(0, {On(0, 60), Off(480, 60), On(960, 62), Off(1440, 62)});
  p.view.range = MarkedRange{0, S(960), 0};
  // Ctrl alone: the range goes to another track at the same time; the right
  // press makes it a copy.
  ASSERT_EQ(LeftPressInNotes(p, s, l, Point{X(160), Y(60)}, EditorKeys{false, true, false}), Gesture::kRangeDrag);
  GestureMove(p, s, l, Point{X(160), 185 + 60 + 30}, EditorKeys{false, true, false});
  EXPECT_EQ(p.store.currentRow, 1);
  RightPressDuringGesture(s);
  GestureRelease(p, s, l, Point{X(160), 185 + 60 + 30}, EditorKeys{false, true, false});
  EXPECT_EQ(Brief(Events(1)), (std::vector<Note4>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}}));
  EXPECT_EQ(Events(0).size(), 4u) << "copied, not moved";
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  ASSERT_EQ(Undo().size(), 1u);
}

TEST_F(NoteEditorGestures, TheUKeySetsTheNearerEdgeToNow) {
  SetTrack(0, {On(0, 60), Off(480, 60)});
  Click(X(160), Y(60));
  ResetCalls();
  p.host.nowPosition = S(640);  // nearer the end
  EXPECT_TRUE(NoteEditorKey(p, s, l, 'U', {}));
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0x90, 0, 60, 100}, {0x80, 640, 60, 64}}));
  p.host.nowPosition = S(96);  // nearer the start
  EXPECT_TRUE(NoteEditorKey(p, s, l, 'U', {}));
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0x90, 96, 60, 100}, {0x80, 640, 60, 64}}));
  EXPECT_EQ(Undo(), (std::vector<std::string>{"_QVX-Change-Note-Duration", "_QVX-Change-Note-Start-Pos"}));
  EXPECT_EQ(Count(kSvcSessionChanged), 2);
}

TEST_F(NoteEditorGestures, ABandOnlyAddsShiftRemovesAndClearingKeepsTheRangeMarks) {
  SetTrack(0, {On(0, 60), Off(480, 60), On(960, 62), Off(1440, 62), On(1920, 64), Off(2400, 64)});
  SetTrack(1, {Ev(0xB0, 0, 7, 100, kFlagInRange)});
  ASSERT_TRUE(ToggleSelectMode(p));
  // From tick 896 at the bar of 64 to tick 2000 at the bar of 60 (their
  // top rows; a bar's top row is also the bottom row of the bar above):
  // 62 and 64.
  const int32_t y64 = Y(64) - 1, y60 = Y(60) - 1;
  ASSERT_EQ(LeftPressInNotes(p, s, l, Point{X(896), y64}, {}), Gesture::kBand);
  GestureMove(p, s, l, Point{X(2000), y60}, {});
  GestureRelease(p, s, l, Point{X(2000), y60}, {});
  const auto flags = [&] {
    std::vector<int> f;
    for (const SeqEvent& e : Events(0)) f.push_back(e.flags);
    return f;
  };
  EXPECT_EQ(flags(), (std::vector<int>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(p.edit.activeNote.note, 62) << "the first note the band met";
  // The same band again changes nothing; with Shift it unmarks.
  LeftPressInNotes(p, s, l, Point{X(896), y64}, {});
  GestureMove(p, s, l, Point{X(2000), y60}, {});
  EXPECT_EQ(flags(), (std::vector<int>{0, 0, 1, 1, 2, 2}));
  GestureMove(p, s, l, Point{X(2000), y60}, EditorKeys{true, false, false});
  GestureRelease(p, s, l, Point{X(2000), y60}, {});
  EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(p.edit.activeNote.note, kNoNote);
  SelectAllOnTrack(p);
  EXPECT_EQ(flags(), (std::vector<int>{1, 1, 2, 2, 2, 2}));
  ClearSelection(p, false);
  EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Events(1)[0].flags, kFlagInRange) << "the range clipboard stays";
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
}

TEST_F(NoteEditorGestures, HomeAndEndTakeThePitchRangeFromTheModifiers) {
  struct Case {
    const char* name;
    bool home, end, shift, ctrl;
    std::vector<uint32_t> markedOnTicks;  // ticks*1000 + note of the notes marked 2
  };
  const std::vector<Case> cases = {
      {"Home: the note's own pitch", true, false, false, false, {}},
      {"Shift+Home: up to 127", true, false, true, false, {64}},
      {"Ctrl+Home: from 0", true, false, false, true, {60}},
      {"Shift+Ctrl+End: every pitch", false, true, true, true, {1920060, 1920064}},
      {"End", false, true, false, false, {}},
      {"Alt+Shift: both ways", true, true, true, false, {64, 1920064}},
  };
  for (const Case& c : cases) {
    SetTrack(0, {On(0, 60), On(0, 64), Off(480, 60), Off(480, 64), On(960, 62), Off(1440, 62), On(1920, 60),
                 On(1920, 64), Off(2400, 60), Off(2400, 64)});
    p.edit.selectMode = true;
    p.edit.selectionRow = 0;
    Activate(0, 4);
    SelectToStartOrEnd(p, c.home, c.end, c.shift, c.ctrl);
    std::vector<uint32_t> marked;
    for (const SeqEvent& e : Events(0))
      if (e.status == 0x90 && e.flags == kFlagSelected) marked.push_back(e.tick * 1000 + e.data1);
    EXPECT_EQ(marked, c.markedOnTicks) << c.name;
  }
}

TEST_F(NoteEditorGestures, ThePencilsStreamAcrossOneMeasureAtEachDensity) {
  // A pixel is 16 ticks; from a point at pixel k the next may come at the
  // first pixel at or after tick 16 k + density: k + ceil(density / 16).
  // One measure is pixels 0 … 119.
  struct Case {
    uint32_t density;
    uint32_t step;
    size_t points;
  };
  for (const Case& c : {Case{16, 1, 120}, Case{60, 4, 30}, Case{120, 8, 15}, Case{480, 30, 4}, Case{1920, 120, 1}}) {
    PencilState pencil;
    pencil.densityTicks = c.density;
    ASSERT_TRUE(EnterPencilMode(pencil, kPencilVolume, 0xB0, 7));
    const PencilGeometry g{185, 60, 240, 0, 735};
    for (int32_t px = 0; px < 120; ++px) PencilMove(p, pencil, 0, g, 240 + px, 215, false);
    ASSERT_EQ(pencil.points.size(), c.points) << c.density;
    for (size_t i = 0; i < pencil.points.size(); ++i)
      EXPECT_EQ(pencil.points[i].sample, static_cast<uint32_t>(i) * c.step * 735) << c.density << " point " << i;
    PencilRelease(p, pencil);
    size_t written = 0;
    for (const SeqEvent& e : Events(0)) written += e.status == 0xB0 && e.data1 == 7 && e.data2 == 49;
    EXPECT_EQ(written, c.points) << c.density;
    SetTrack(0, {});
  }
}

TEST(NoteEditorScrub, TheChaseSendsWhatChangedSinceTheLastMove) {
  // Samples: 0, 100, 200, 400, 500.
  const std::vector<SeqEvent> e = {
      {kEventKind, 0, 0, 0xB0, 7, 100, 0},   {kEventKind, 0, 0, 0x90, 60, 90, 0},
      {kEventKind, 100, 0, 0xE0, 0, 64, 0},  {kEventKind, 200, 0, 0x90, 64, 80, 0},
      {kEventKind, 400, 0, 0x80, 60, 64, 0}, {kEventKind, 500, 0, 0xB0, 7, 80, 0},
  };
  ScrubTrackMemory m;
  std::vector<TrackMessage> out;
  ChaseTrackAt(e.data(), 6, 300, 3, m, out);
  EXPECT_EQ(out, (std::vector<TrackMessage>{
                     {3, 0xE0, 0, 64}, {3, 0xB0, 7, 100}, {3, 0x90, 60, 90}, {3, 0x90, 64, 80}}));
  out.clear();
  ChaseTrackAt(e.data(), 6, 450, 3, m, out);  // 60 ended; the volume was sent
  EXPECT_EQ(out, (std::vector<TrackMessage>{{3, 0xE0, 0, 64}, {3, 0x80, 60, 0}}));
  out.clear();
  ChaseTrackAt(e.data(), 6, 500, 3, m, out);  // an event at now counts
  EXPECT_EQ(out, (std::vector<TrackMessage>{{3, 0xE0, 0, 64}, {3, 0xB0, 7, 80}}));
  out.clear();
  ChaseTrackAt(e.data(), 6, 50, 3, m, out);  // back before the bend: 60 again, 64 stops
  EXPECT_EQ(out, (std::vector<TrackMessage>{{3, 0xB0, 7, 100}, {3, 0x90, 60, 90}, {3, 0x80, 64, 0}}));
  out.clear();
  SilenceScrubTrack(3, m, out);
  EXPECT_EQ(out, (std::vector<TrackMessage>{{3, 0x80, 60, 0}, {3, 0xB0, 64, 0}}));
  out.clear();
  SilenceScrubTrack(3, m, out);
  EXPECT_TRUE(out.empty()) << "nothing sounds any more";
}

TEST_F(NoteEditorGestures, AHoldScrubsTheCurrentTrackAndItsEndSilencesIt) {
  SetTrack(0, {On(0, 60, 90), Off(960, 60)});
  SetTrack(1, {On(0, 72, 90), Off(960, 72)});
  ASSERT_EQ(RightHoldInRows(p, s, l, Point{X(160), Y(60)}, {}), Gesture::kScrub);
  EXPECT_EQ(sent, (std::vector<TrackMessage>{{0, 0x90, 60, 90}})) << "track 1 alone";
  GestureMove(p, s, l, Point{X(1200), Y(60)}, {});
  EXPECT_EQ(sent.back(), (TrackMessage{0, 0x80, 60, 0}));
  sent.clear();
  GestureMove(p, s, l, Point{X(160), Y(60)}, EditorKeys{false, true, false});  // Ctrl: all tracks
  EXPECT_EQ(sent, (std::vector<TrackMessage>{{0, 0x90, 60, 90}, {1, 0x90, 72, 90}}));
  sent.clear();
  GestureRelease(p, s, l, Point{X(160), Y(60)}, {});
  EXPECT_EQ(sent, (std::vector<TrackMessage>{
                      {0, 0x80, 60, 0}, {0, 0xB0, 64, 0}, {1, 0x80, 72, 0}, {1, 0xB0, 64, 0}}));
  EXPECT_TRUE(Undo().empty());
}

TEST_F(NoteEditorGestures, TheReadOutFollowsNowAndTheSliderWritesTheShownEvent) {
  SetTrack(0, {Ev(0xB0, 0, 7, 100), Ev(0xB0, 480, 10, 64), Ev(0xE0, 960, 0, 64)});
  ToggleControllerView(p, s);
  ASSERT_TRUE(s.view.viewOn);
  EXPECT_TRUE(p.edit.controllerView.on);
  // An event and the first tempo entry at sample 0: the event is shown.
  EXPECT_EQ(TypeReadoutText(s), "Ctrl-7: Main Volume");
  EXPECT_EQ(ValueReadoutText(s), "100");
  ShowEventAtNow(p, s, S(500));
  EXPECT_EQ(TypeReadoutText(s), "Ctrl-10: Pan");
  EXPECT_EQ(ValueReadoutText(s), "64");
  ShowEventAtNow(p, s, S(1000));
  EXPECT_EQ(TypeReadoutText(s), "Pitch Bend");
  EXPECT_EQ(ValueReadoutText(s), "8192");
  EXPECT_EQ(s.sliderPosition, 64);

  // The pan: a Ctrl drag of the slider from 64 up to 96 reads "+50%" and
  // scales 64 by 150 % to 96.
  p.host.nowPosition = S(500);
  ShowEventAtNow(p, s, p.host.nowPosition);
  ResetCalls();
  ASSERT_TRUE(BeginValueDrag(s, 200, EditorKeys{false, true, false}));
  TrackValueDrag(s, 168, EditorKeys{false, true, false});
  EXPECT_EQ(ValueReadoutText(s), "+50%");
  EndValueDrag(p, s);
  EXPECT_EQ(Events(0)[1].data2, 96);
  EXPECT_EQ(Events(0)[0].data2, 100) << "only the shown event";
  EXPECT_EQ(Undo(), (std::vector<std::string>{"_QVX-Write-Controller"}));
  EXPECT_EQ(Count(kSvcSessionChanged), 1);

  // The volume event goes (another edit): the step still lands on the pan,
  // found again at now, not on whatever took its slot.
  RemoveEventAt(p.store, 0, 0);
  ResetCalls();
  StepValue(p, s, true);
  EXPECT_EQ(Brief(Events(0)), (std::vector<Note4>{{0xB0, 480, 10, 97}, {0xE0, 960, 0, 64}}));
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
}

TEST_F(NoteEditorGestures, TheTypeMenuFiltersAndTheJumpGoesToTheNextMatchingEvent) {
  SetTrack(0, {Ev(0xB0, 0, 7, 100), Ev(0xB0, 480, 10, 64), Ev(0xB0, 1440, 7, 90)});
  ToggleControllerView(p, s);
  const std::vector<TypeMenuItem> items = TypeMenuItems(s.view);
  ASSERT_EQ(items.size(), 136u);
  EXPECT_EQ(items[7].text, "Ctrl-7: Main Volume");
  EXPECT_EQ(items[128].text, "Poly Key Pressure");
  EXPECT_EQ(items[134].text, "Tempo / TimeSig");
  EXPECT_EQ(items[135].text, "Last Active Entry");
  EXPECT_TRUE(items[135].checked);
  std::vector<int32_t> columns;
  for (const TypeMenuItem& i : items)
    if (i.newColumn) columns.push_back(i.id);
  EXPECT_EQ(columns, (std::vector<int32_t>{4032, 4064, 4096, 4128}));

  ChooseFilterType(p, s, 4007);
  EXPECT_TRUE(s.view.filterOn);
  EXPECT_EQ(p.edit.controllerView.status, 0xB0);
  EXPECT_EQ(p.edit.controllerView.controller, 7);
  EXPECT_TRUE(TypeMenuItems(s.view)[7].checked);
  ResetCalls();
  ASSERT_TRUE(JumpToControllerEvent(p, s, false));  // skips the pan and the tempo entry
  EXPECT_EQ(p.host.nowPosition, S(1440));
  EXPECT_EQ(Count(kSvcLocate), 1);
  EXPECT_EQ(ValueReadoutText(s), "90");
  EXPECT_FALSE(JumpToControllerEvent(p, s, false)) << "nothing after the last one";
  ASSERT_TRUE(JumpToControllerEvent(p, s, true));
  EXPECT_EQ(p.host.nowPosition, 0u);

  // Tempo entries only: the read-out names them and shows no value.
  ChooseFilterType(p, s, 4134);
  EXPECT_EQ(TypeReadoutText(s), "Tempo Entry");
  EXPECT_EQ(ValueReadoutText(s), "- - -");
}

TEST_F(NoteEditorGestures, ThePencilsVolumeModeSwitchesTheViewToVolume) {
  SetTrack(0, {Ev(0xB0, 0, 10, 64)});
  ChoosePencilMode(p, s, kPencilVolume);
  EXPECT_EQ(s.pencil.mode, kPencilOff) << "nothing while the view is off";
  ToggleControllerView(p, s);
  ChoosePencilMode(p, s, kPencilVolume);
  EXPECT_EQ(s.pencil.mode, kPencilVolume);
  EXPECT_EQ(s.pencil.status, 0xB0);
  EXPECT_EQ(s.pencil.controller, 7);
  EXPECT_EQ(p.edit.controllerView.controller, 7);
  EXPECT_EQ(TypeReadoutText(s), "Ctrl-7: Main Volume");
  ChoosePencilMode(p, s, kPencilVolume);  // the current mode again leaves it
  EXPECT_EQ(s.pencil.mode, kPencilOff);
}

}  // namespace

namespace {

// The hit test as the editor describes it, walking forward from the
// track's start: per note number the latest note-on before t, forgotten at
// a note-off; of the notes still held, the lowest whose bar holds y.
NoteHit ForwardHit(const std::vector<SeqEvent>& e, const RowPitch& pitch, const RowTime& time, int32_t x, int32_t y) {
  NoteHit h;
  const int64_t t = SampleAtX(time, x);
  if (t < 0) return h;
  std::vector<int32_t> held(128, -1);
  for (size_t i = 0; i < e.size() && static_cast<int64_t>(e[i].sample) < t; ++i) {
    if (e[i].status == 0x90) held[e[i].data1] = static_cast<int32_t>(i);
    if (e[i].status == 0x80) held[e[i].data1] = -1;
  }
  for (int32_t n = 0; n < 128; ++n) {
    const BarSpan b = BarOfNote(pitch, n);
    if (held[static_cast<size_t>(n)] < 0 || !b.shown || y < b.top || y > b.bottom) continue;
    h.note = n;
    h.onIndex = held[static_cast<size_t>(n)];
    for (size_t j = static_cast<size_t>(h.onIndex) + 1; j < e.size(); ++j)
      if (e[j].status == 0x80 && e[j].data1 == n) {
        h.offIndex = static_cast<int32_t>(j);
        break;
      }
    return h;
  }
  return h;
}

TEST(NoteEditorHitTest, WalkingBackFromTheMouseFindsWhatAWalkFromTheStartFinds) {
  // Overlapping notes of a few numbers, some struck again while held, some
  // never ended, with controllers between; every pixel of two rows' worth.
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::vector<SeqEvent> e;
  uint32_t sample = 0;
  for (int k = 0; k < 3000; ++k) {
    sample += next() % 400;
    const uint32_t r = next() % 10;
    const uint8_t note = static_cast<uint8_t>(56 + next() % 10);
    const uint8_t status = r < 5 ? 0x90 : (r < 9 ? 0x80 : 0xB0);
    e.push_back({kEventKind, sample, 0, status, note, 90, 0});
  }
  const RowPitch pitch{185, 60, 54, 14};
  const RowTime time{240, 100000, 700};
  int32_t hits = 0;
  for (int32_t x = 230; x < 1240; x += 7) {
    for (int32_t y = 185; y < 245; ++y) {
      const NoteHit want = ForwardHit(e, pitch, time, x, y);
      const NoteHit got = NoteAtMouse(e.data(), static_cast<uint32_t>(e.size()), pitch, time, x, y);
      ASSERT_EQ(got.note, want.note) << x << "," << y;
      ASSERT_EQ(got.onIndex, want.onIndex) << x << "," << y;
      ASSERT_EQ(got.offIndex, want.offIndex) << x << "," << y;
      hits += want.note >= 0;
    }
  }
  EXPECT_GT(hits, 400) << "the fixture must hit notes";
}

}  // namespace
