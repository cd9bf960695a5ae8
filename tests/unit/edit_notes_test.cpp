// Edits of the active note and of a select-mode selection. Positions are in
// the default map: 45.9375 samples per tick, S(t) = t / 16 * 735.
#include <functional>

#include "edit_fixture.h"
#include "edit/edit_prompts.h"
#include "edit/note_edits.h"

namespace {

using N = Note4;

// Layouts shared by the tests below. Whoever calls SetTrack directly must call Activate after it:
// activeNote holds slot numbers and copies of samples and velocities, and SetTrack neither marks
// the events nor refreshes that record.
struct NoteEdits : EditFixture {
  // Track 0: note 60 over ticks 480..960 and note 64 over 1440..1920.
  void TwoNotes() {
    // The second note stays unmarked on purpose: a single-note edit must leave slots 2 and 3 as
    // they are, and the expected lists below check that.
    SetTrack(0, {On(480, 60), Off(960, 60), On(1440, 64), Off(1920, 64)});
    Activate(0, 0);
  }
  // Puts the whole track into the selection. An event that already carries a flag keeps it, so
  // after TwoNotes slots 0 and 1 stay marked as the active note while slots 2 and 3 get
  // kFlagSelected; the commands treat both marks as part of the selection in select mode.
  void SelectAll(int32_t track) {
    p.edit.selectMode = true;
    EventArray& a = p.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i)
      if (a.events[i].flags == 0) a.events[i].flags = kFlagSelected;
  }
};

// ---------------------------------------------------------------------------
// Undo labels: each command takes exactly one undo point before its change
// and ends with one service 23.

struct LabelCase {
  // Becomes the suffix of the generated test name, so it has to be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  bool selectMode;
  std::function<void(Plugin&)> run;
  const char* label;
};

// GoogleTest finds this overload by the argument's namespace and prints the case name in a
// failure; without it the struct would show up as raw bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface rather than TestWithParam because NoteEdits already derives from
// testing::Test, and a second Test base would make the class ambiguous.
class NoteEditLabels : public NoteEdits, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(NoteEditLabels, OneUndoPointWithItsLabelThenServiceTwentyThree) {
  // One layout has to give every command in the table something to change. The active note
  // 480..960 lies inside the range 240..1200, track 1 is the target of the cases that go one row
  // down, and grid note 4 is set because DurationToGrid does nothing with grid note 0.
  TwoNotes();
  SetTrack(1, {On(0, 50), Off(100 * 16, 50)});
  p.view.range = {S(240), S(1200), 0};
  p.edit.gridNote = 4;
  if (GetParam().selectMode) SelectAll(0);
  // Drops whatever the preparation recorded, so that the first and last host calls checked below
  // belong to the command itself.
  ResetCalls();
  GetParam().run(p);
  ASSERT_EQ(Undo(), std::vector<std::string>{GetParam().label});
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  // The undo point comes before the session-changed notice.
  EXPECT_EQ(t.host.calls.front().code, kSvcUndoPoint);
  EXPECT_EQ(t.host.calls.back().code, kSvcSessionChanged);
}

// In the MoveNotes calls the arguments after the plug-in are the distance in samples, whether it
// goes earlier, the pitch delta, the row delta and whether to copy. Delete, velocity, move and
// copy choose the singular or plural label by select mode. NudgeStart, NudgeEnd, QuantizeNotes and
// ScaleDurations give the plural label even for the single active note, while DurationToGrid gives
// the singular one. A move within the row and a move to another row share a label.
const LabelCase kLabelCases[] = {
    {"DeleteNote", false, [](Plugin& p) { DeleteNotes(p); }, "_QVX-Delete-Note"},
    {"DeleteNotes", true, [](Plugin& p) { DeleteNotes(p); }, "_QVX-Delete-Notes"},
    {"DeleteRange", false, [](Plugin& p) { DeleteMarkedRange(p, {.allRows = false, .closeGap = false}); }, "_QVX-Delete-Range"},
    {"NoteOnVel", false, [](Plugin& p) { ChangeVelocity(p, false, 90, kVelocitySet); }, "_QVX-Change-Note-On-Vel"},
    {"NoteOffVel", false, [](Plugin& p) { ChangeVelocity(p, true, 90, kVelocitySet); }, "_QVX-Change-Note-Off-Vel"},
    {"NotesOnVel", true, [](Plugin& p) { ChangeVelocity(p, false, 90, kVelocitySet); }, "_QVX-Change-Notes-On-Vel"},
    {"NotesOffVel", true, [](Plugin& p) { ChangeVelocity(p, true, 90, kVelocitySet); }, "_QVX-Change-Notes-Off-Vel"},
    {"NoteStart", false, [](Plugin& p) { SetNoteStart(p, S(400)); }, "_QVX-Change-Note-Start-Pos"},
    {"NoteEnd", false, [](Plugin& p) { SetNoteEnd(p, S(1200)); }, "_QVX-Change-Note-Duration"},
    {"ShiftStarts", false, [](Plugin& p) { NudgeStart(p, true); }, "_QVX-Change-Notes-Start-Pos"},
    {"ShiftEnds", false, [](Plugin& p) { NudgeEnd(p, false); }, "_QVX-Change-Notes-Duration"},
    {"MoveNote", false, [](Plugin& p) { MoveNotes(p, 100, false, 0, 0, false); }, "_QVX-Move-Note"},
    {"MoveNoteRow", false, [](Plugin& p) { MoveNotes(p, 100, false, 0, 1, false); }, "_QVX-Move-Note"},
    {"CopyNote", false, [](Plugin& p) { MoveNotes(p, 100, false, 0, 1, true); }, "_QVX-Copy-Note"},
    {"MoveNotes", true, [](Plugin& p) { MoveNotes(p, 100, false, 2, 0, false); }, "_QVX-Move-Notes"},
    {"CopyNotes", true, [](Plugin& p) { MoveNotes(p, 100, false, 0, 1, true); }, "_QVX-Copy-Notes"},
    {"Transpose", false, [](Plugin& p) { NudgePitch(p, true); }, "_QVX-Change-Note-Pitch"},
    {"Quantize", false, [](Plugin& p) { QuantizeNotes(p, kSnapPlain, true, SnapToGridTicks); }, "_QVX-Quantize-Notes"},
    {"DurationToGrid", false, [](Plugin& p) { DurationToGrid(p); }, "_QVX-Change-Note-Duration"},
    {"ScaleDurations", false, [](Plugin& p) { ScaleDurations(p, 50); }, "_QVX-Change-Notes-Duration"},
};

INSTANTIATE_TEST_SUITE_P(Commands, NoteEditLabels, ::testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Brings its own track, since the layout of TwoNotes holds no controller events for this command
// to remove.
TEST_F(NoteEdits, ControllerRangeDeleteHasItsLabel) {
  SetTrack(0, {Ev(0xB0, 480, 7, 100), Ev(0xB0, 480, 10, 64)});
  p.view.range = {S(240), S(960), 0};
  DeleteControllerRange(p, false);
  EXPECT_EQ(Undo(), std::vector<std::string>{"_QVX-Delete-Controller-Range"});
}

// Between the Begin and End calls a nested command still makes its change, here 60 + 3 = 63, but
// leaves the undo point to the command around it. The two calls must be paired, or later commands
// would go on without their labels.
TEST_F(NoteEdits, InsideAnOuterCommandNoLabelIsRecorded) {
  TwoNotes();
  BeginUndoSuppression(p);
  TransposeNotes(p, 3);
  EndUndoSuppression(p);
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Events(0)[0].data1, 63);
}

TEST_F(NoteEdits, NothingHappensWhilePlayingButLiveModeEdits) {
  TwoNotes();
  p.host.transportMode = kModePlaying;
  DeleteNotes(p);
  TransposeNotes(p, 1);
  ChangeVelocity(p, false, 5, kVelocitySet);
  QuantizeNotes(p, kSnapPlain, true, SnapToGridTicks);
  MoveNotes(p, 100, false, 0, 1, true);
  // Stronger than checking the events alone: a command refused during playback must not reach the
  // host at all, not even for an undo point.
  EXPECT_TRUE(t.host.calls.empty());
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 60, 100}, {0x80, 960, 60, 64}, {0x90, 1440, 64, 100},
                                              {0x80, 1920, 64, 64}}));
  p.host.transportMode = kModeLive;
  TransposeNotes(p, 1);
  EXPECT_EQ(Events(0)[0].data1, 61);
}

// A command has to find out that it has nothing to do before it asks for the undo point; otherwise
// the user would get undo steps that change nothing.
TEST_F(NoteEdits, NoActiveNoteOrZeroAmountTakesNoUndoPoint) {
  TwoNotes();
  TransposeNotes(p, 0);
  ShiftNoteStarts(p, 0, true, TimeUnit::kTicks);
  // The scale is passed as the resulting percentage, so 100 keeps each length and counts as a zero
  // amount.
  ScaleDurations(p, 100);  // 0 %
  p.edit.gridNote = 0;
  DurationToGrid(p);
  // The active note is taken away last, so that the calls above are stopped by their zero amount
  // or missing grid and not by the lack of a note.
  p.edit.activeNote.note = kNoNote;
  DeleteNotes(p);
  ChangeVelocity(p, false, 1, kVelocitySet);
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
}

// ---------------------------------------------------------------------------
// Delete

TEST_F(NoteEdits, DeleteNoteRemovesBothEventsAndClearsTheActiveNote) {
  TwoNotes();
  DeleteNotes(p);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}}));
  // The end marker has to follow directly after the last event. With two of the four events gone
  // it moves up to slot 2, the new count.
  EXPECT_TRUE(IsEndMarker(p.store.tracks[0].events[2]));
  EXPECT_EQ(p.edit.activeNote.note, kNoNote);
  EXPECT_EQ(p.edit.activeNote.onIndex, kNoIndex);
}

// Selected events may carry flag 1 (active note) or flag 2 (rest of the selection), and both kinds
// go. The controller and note 60 have flag 0 and stay, although they lie between the deleted
// events.
TEST_F(NoteEdits, DeleteNotesInSelectModeRemovesEverySelectedEvent) {
  SetTrack(0, {On(0, 50, 100, 2), On(480, 60), Off(480, 50, 64, 2), Ev(0xB0, 600, 7, 1), Off(960, 60),
               On(1440, 64, 100, 1), Off(1920, 64, 64, 1)});
  p.edit.selectMode = true;
  // Filled by position: on slot, on sample, on velocity, off slot, off sample, off velocity, note,
  // track. Slots 5 and 6 hold note 64, whose events already have flag 1 above. A change to the
  // field order of ActiveNote has to be carried over here.
  p.edit.activeNote = {5, static_cast<int32_t>(S(1440)), 100, 6, static_cast<int32_t>(S(1920)), 64, 64, 0};
  DeleteNotes(p);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 60, 100}, {0xB0, 600, 7, 1}, {0x80, 960, 60, 64}}));
  EXPECT_EQ(p.edit.activeNote.note, kNoNote);
}

// Track 0: controller at 240, note 480..1440 across the range, controller at
// 960 inside, note 1920..2400 after; the range is samples S(720)..S(1200).
struct RangeDelete : NoteEdits {
  // The base SetUp must run first: it initialises the plug-in, installs the fake host's answers
  // and sets the row order, and it clears the recorded calls.
  void SetUp() override {
    NoteEdits::SetUp();
    SetTrack(0, {Ev(0xB0, 240, 7, 90), On(480, 60), Ev(0xB0, 960, 7, 10), Off(1440, 60), On(1920, 62),
                 Off(2400, 62)});
    p.view.range = {S(720), S(1200), 0};
  }
};

TEST_F(RangeDelete, CutsCrossingNotesAtTheBorders) {
  DeleteMarkedRange(p, {.allRows = false, .closeGap = false});
  const std::vector<SeqEvent> e = Events(0);
  // The note is cut into 480..S(720)-1 and S(1200)+1..1440, both with its
  // velocity; 33074 / 45.9375 = 719.98 and 55126 / 45.9375 = 1200.02.
  ASSERT_EQ(e.size(), 7u);
  // Six events minus the controller at 960 plus the two new cut events make seven. The note-off
  // added at the front border takes the note-on velocity 100, while the original note-off at 1440
  // keeps its 64.
  EXPECT_EQ(Brief(e), (std::vector<N>{{0xB0, 240, 7, 90}, {0x90, 480, 60, 100}, {0x80, 720, 60, 100},
                                      {0x90, 1200, 60, 100}, {0x80, 1440, 60, 64}, {0x90, 1920, 62, 100},
                                      {0x80, 2400, 62, 64}}));
  // The sample has to be checked as well, because ticks are rounded: one sample before S(720)
  // still reads as tick 720 in the list above.
  EXPECT_EQ(e[2].sample, S(720) - 1);
  EXPECT_EQ(e[3].sample, S(1200) + 1);
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
}

TEST_F(RangeDelete, ShiftClosesTheGap) {
  DeleteMarkedRange(p, {.allRows = false, .closeGap = true});
  const std::vector<SeqEvent> e = Events(0);
  // Everything from the range end on moves earlier by S(480) = 22050.
  ASSERT_EQ(e.size(), 7u);
  // The second half started at S(1200) + 1 = 55126, and 55126 - 22050 = 33076 = S(720) + 1. The
  // note-off of the first half sits at S(720) - 1, so the two halves of the same pitch stay in
  // order, off before on, although both show tick 720.
  EXPECT_EQ(e[3].sample, S(720) + 1);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0xB0, 240, 7, 90}, {0x90, 480, 60, 100}, {0x80, 720, 60, 100},
                                      {0x90, 720, 60, 100}, {0x80, 960, 60, 64}, {0x90, 1440, 62, 100},
                                      {0x80, 1920, 62, 64}}));
}

TEST_F(RangeDelete, TargetsTheCurrentTrackTheMarkedTracksOrAllRows) {
  SetTrack(3, {Ev(0xB0, 960, 1, 1)});
  SetTrack(4, {Ev(0xB0, 960, 1, 1)});
  // No track is marked yet, so the command falls back to the current row, which SetUp has set to
  // row 0, and the controller on track 3 survives.
  DeleteMarkedRange(p, {.allRows = false, .closeGap = false});  // track 0 alone: it is not marked
  EXPECT_EQ(Events(3).size(), 1u);
  p.store.settings.trackMarked[0] = 1;
  p.store.settings.trackMarked[3] = 1;
  DeleteMarkedRange(p, {.allRows = false, .closeGap = false});
  EXPECT_EQ(Events(3).size(), 0u);
  EXPECT_EQ(Events(4).size(), 1u);
  DeleteMarkedRange(p, {.allRows = true, .closeGap = false});  // Ctrl: every row
  EXPECT_EQ(Events(4).size(), 0u);
  // Three commands, three undo points: the number of tracks a command touches does not add any.
  EXPECT_EQ(Undo().size(), 3u);
}

// All marked tracks have to be shortened by the same amount, or their later events would no longer
// line up with each other. Track 3 loses nothing inside the range, yet its controller moves from
// 1920 to 1440, and the host still gets one notice for the whole command.
TEST_F(RangeDelete, ShiftClosesTheGapOnEveryMarkedTrackEvenWhereNothingWasDeleted) {
  SetTrack(3, {Ev(0xB0, 1920, 1, 1)});  // only after the range
  p.store.settings.trackMarked[0] = 1;
  p.store.settings.trackMarked[3] = 1;
  DeleteMarkedRange(p, {.allRows = false, .closeGap = true});
  EXPECT_EQ(Brief(Events(3)), (std::vector<N>{{0xB0, 1440, 1, 1}}));
  EXPECT_EQ(Events(0).size(), 7u);
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
}

// The note 0..240 ends before the range starts at 720. With nothing cut or removed the command has
// no change to report, so the session-changed service must stay silent.
TEST_F(RangeDelete, NothingDeletedOnTheOnlyTrackEndsWithoutNotice) {
  SetTrack(0, {On(0, 60), Off(240, 60)});
  DeleteMarkedRange(p, {.allRows = false, .closeGap = false});
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
  EXPECT_EQ(Events(0).size(), 2u);
}

TEST_F(NoteEdits, ControllerRangeDeleteKeepsNotesAndOtherControllers) {
  SetTrack(0, {On(240, 60), Ev(0xB0, 480, 7, 100), Ev(0xB0, 480, 10, 64), Ev(0xE0, 600, 0, 64), Off(960, 60),
               Ev(0xB0, 1440, 7, 1)});
  p.view.range = {S(240), S(960), 0};
  // The controller view decides what is removed: status 0xB0 with controller 7. Controller 10 at
  // the same tick and the 0xE0 event differ from it, the notes are never candidates, and the
  // controller 7 at 1440 lies after the range end at 960.
  p.edit.controllerView.status = 0xB0;
  p.edit.controllerView.controller = 7;
  DeleteControllerRange(p, false);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 240, 60, 100}, {0xB0, 480, 10, 64}, {0xE0, 600, 0, 64},
                                              {0x80, 960, 60, 64}, {0xB0, 1440, 7, 1}}));
  ResetCalls();
  DeleteControllerRange(p, false);  // nothing left to remove on the only track
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
}

// ---------------------------------------------------------------------------
// Velocity

struct VelocityCase {
  const char* name;
  int32_t old, value, mode, expected;
};

// VelocityFormula works on plain numbers, so these cases need no plug-in or fake host.
class VelocityFormulaCases : public ::testing::TestWithParam<VelocityCase> {};

TEST_P(VelocityFormulaCases, LimitsTheResultToOneTo127) {
  const VelocityCase& c = GetParam();
  EXPECT_EQ(VelocityFormula(c.old, c.value, c.mode), c.expected);
}

// The result is limited after the arithmetic, not before: 1 * 50 / 100 truncates to 0 and is then
// raised to 1, and 100 * 200 / 100 = 200 comes down to 127. The lower limit is 1 because in MIDI a
// note-on with velocity 0 means note-off.
const VelocityCase kVelocityCases[] = {
    {"ScaleOneByHalfGivesZeroThenOne", 1, 50, kVelocityScale, 1},
    {"ScaleTruncates", 99, 50, kVelocityScale, 49},
    {"ScaleUpPastTheTop", 100, 200, kVelocityScale, 127},
    {"ScaleByZeroPercentGivesOne", 90, 0, kVelocityScale, 1},
    {"OffsetPastTheTop", 100, 127, kVelocityOffset, 127},
    {"OffsetBelowOne", 10, -20, kVelocityOffset, 1},
    {"OffsetToExactlyOne", 21, -20, kVelocityOffset, 1},
    {"SetZero", 64, 0, kVelocitySet, 1},
    {"Set127", 64, 127, kVelocitySet, 127},
    {"Set128", 64, 128, kVelocitySet, 127},
};

INSTANTIATE_TEST_SUITE_P(Formula, VelocityFormulaCases, ::testing::ValuesIn(kVelocityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteEdits, SingleNoteVelocityChangesTheActiveNoteOnly) {
  TwoNotes();
  ChangeVelocity(p, false, 27, kVelocityOffset);
  ChangeVelocity(p, true, 50, kVelocityScale);
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(e[0].data2, 127);  // 100 + 27
  EXPECT_EQ(e[1].data2, 32);   // 64 * 50 / 100
  EXPECT_EQ(e[2].data2, 100);
  EXPECT_EQ(e[3].data2, 64);
  // activeNote keeps its own copies of both velocities, so an edit has to write them there as well
  // as into the events; otherwise the record would describe a note that no longer exists in that
  // form.
  EXPECT_EQ(p.edit.activeNote.onVelocity, 127);
  EXPECT_EQ(p.edit.activeNote.offVelocity, 32);
}

TEST_F(NoteEdits, SelectionVelocityChangesEverySelectedNoteOn) {
  SetTrack(0, {On(0, 60, 10, 2), Off(240, 60, 64, 2), On(480, 62, 20), Off(720, 62), On(960, 64, 30, 1),
               Off(1200, 64, 64, 1)});
  p.edit.selectMode = true;
  Activate(0, 4);
  // The first false picks the note-on velocity, the second the downward step. Slots 0 and 4 go
  // from 10 to 9 and from 30 to 29, although one has the selection mark and the other the active
  // mark; slot 2 has neither and stays at 20.
  NudgeVelocity(p, false, false);  // -1
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(e[0].data2, 9);
  EXPECT_EQ(e[1].data2, 64);
  EXPECT_EQ(e[2].data2, 20);
  EXPECT_EQ(e[4].data2, 29);
}

// ---------------------------------------------------------------------------
// Transpose and pitch limits

TEST_F(NoteEdits, TransposeLimitsEachNoteOnItsOwn) {
  SetTrack(0, {On(0, 120, 100, 2), On(0, 60, 100, 2), Off(480, 120, 64, 2), Off(480, 60, 64, 2)});
  p.edit.selectMode = true;
  Activate(0, 1);
  // Each pitch is limited separately: 120 + 12 = 132 becomes 127 and 60 + 12 becomes 72, so the
  // interval between the two notes shrinks from 60 to 55 semitones.
  TransposeNotes(p, 12);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 0, 127, 100}, {0x90, 0, 72, 100}, {0x80, 480, 127, 64},
                                              {0x80, 480, 72, 64}}));
}

TEST_F(NoteEdits, TransposeThatMergesTwoNotesOnTheTopPitchRepairsThePairs) {
  // 126 over 0..960 and 127 over 480..1440 both become 127: the first is
  // closed one sample before the second starts, the second keeps the last
  // note-off, the note-off at 960 goes.
  SetTrack(0, {On(0, 126, 100, 2), On(480, 127, 90, 2), Off(960, 126, 64, 2), Off(1440, 127, 64, 2)});
  p.edit.selectMode = true;
  Activate(0, 0);
  TransposeNotes(p, 12);
  const std::vector<SeqEvent> e = Events(0);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 0, 127, 100}, {0x80, 480, 127, 64}, {0x90, 480, 127, 90},
                                      {0x80, 1440, 127, 64}}));
  EXPECT_EQ(e[1].sample, S(480) - 1);
}

TEST_F(NoteEdits, TransposeKeepsEachNoteWithItsOwnNoteOff) {
  // 60 over 0..480 moves onto 72 while the note 72 (240..960) is still
  // sounding: the later note-on must keep its own note-off at 960.
  SetTrack(0, {On(0, 60, 100, 2), On(240, 72, 100, 2), Off(480, 60, 64, 2), Off(960, 72, 64, 2)});
  p.edit.selectMode = true;
  Activate(0, 0);
  TransposeNotes(p, 12);
  // Searching for partners by pitch halfway through the edit would go wrong: once 60 has become
  // 72, the note-on at 240 would meet the note-off at 480 first and be cut short. The expected
  // list shows that each note keeps its length of 480 or 720 ticks.
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 0, 72, 100}, {0x90, 240, 84, 100}, {0x80, 480, 72, 64},
                                              {0x80, 960, 84, 64}}));
}

TEST_F(NoteEdits, TransposeOntoASoundingNoteRepairsThePairs) {
  // 62 over 480..1440 moved down onto 60, which sounds over 0..960: the
  // sounding note is closed one sample before the moved one starts, and the
  // moved one keeps its own note-off; no note-on is left without one.
  SetTrack(0, {On(0, 60), On(480, 62), Off(960, 60), Off(1440, 62)});
  Activate(0, 1);
  TransposeNotes(p, -2);
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0x90, 480, 60, 100},
                                      {0x80, 1440, 60, 64}}));
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].sample, S(480) - 1);
  // The active note is found again in its new slot.
  EXPECT_EQ(p.edit.activeNote.onIndex, 2);
  EXPECT_EQ(p.edit.activeNote.offIndex, 3);
}

TEST_F(NoteEdits, SingleMoveReducesThePitchDeltaAtTheTop) {
  SetTrack(0, {On(480, 120), Off(960, 120)});
  Activate(0, 0);
  MoveNotes(p, 0, false, 12, 0, false);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 127, 100}, {0x80, 960, 127, 64}}));
  // From 127 a delta of -200 is reduced to -127, which lands on pitch 0. A distance of 0 samples
  // still counts as a move as long as the pitch changes.
  MoveNotes(p, 0, false, -200, 0, false);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 0, 100}, {0x80, 960, 0, 64}}));
}

// The same events as in the transpose test, with a different rule: the highest note leaves room
// for 7 semitones, so the whole selection moves by 7. Note 60 goes to 67 here, where
// TransposeNotes gives 72.
TEST_F(NoteEdits, SelectionMoveReducesThePitchDeltaForTheWholeSelection) {
  SetTrack(0, {On(0, 120, 100, 2), On(0, 60, 100, 2), Off(480, 120, 64, 2), Off(480, 60, 64, 2)});
  p.edit.selectMode = true;
  Activate(0, 1);
  MoveNotes(p, 0, false, 12, 0, false);  // the interval 60 .. 120 stays: +7
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 0, 127, 100}, {0x90, 0, 67, 100}, {0x80, 480, 127, 64},
                                              {0x80, 480, 67, 64}}));
}

// ---------------------------------------------------------------------------
// Move and copy

TEST_F(NoteEdits, SingleCopyToTheNextRowLeavesTheOriginalUnmarked) {
  TwoNotes();
  // A row delta of 1 reaches track 1 because SetUp gives each row the track of the same number and
  // starts on row 0.
  MoveNotes(p, S(480), false, 0, 1, true);
  const std::vector<SeqEvent> src = Events(0);
  EXPECT_EQ(src.size(), 4u);
  EXPECT_EQ(src[0].flags, 0);
  EXPECT_EQ(src[1].flags, 0);
  EXPECT_EQ(Brief(Events(1)), (std::vector<N>{{0x90, 960, 60, 100}, {0x80, 1440, 60, 64}}));
  EXPECT_EQ(Events(1)[0].flags, kFlagActiveNote);
  EXPECT_EQ(p.edit.activeNote.track, 1);
  EXPECT_EQ(p.edit.activeNote.onIndex, 0);
}

TEST_F(NoteEdits, SingleCopyWithinTheRowWithPitch) {
  TwoNotes();
  MoveNotes(p, S(240), false, 3, 0, true);
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 480, 60, 100}, {0x90, 720, 63, 100}, {0x80, 960, 60, 64},
                                      {0x80, 1200, 63, 64}, {0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}}));
  EXPECT_EQ(e[0].flags, 0);
  EXPECT_EQ(e[1].flags, kFlagActiveNote);
  // The copy starts at 720, between the original's note-on and note-off, so it takes slot 1 and
  // pushes the original note-off to slot 2. The active note must point to the copy and no longer
  // to slot 0.
  EXPECT_EQ(p.edit.activeNote.onIndex, 1);
  EXPECT_EQ(p.edit.activeNote.note, 63);
}

TEST_F(NoteEdits, SingleMoveToAnotherRowTakesTheNoteAlong) {
  TwoNotes();
  SetTrack(2, {On(0, 40), Off(2400, 40)});
  MoveNotes(p, S(480), true, 5, 2, false);  // the pitch delta is ignored across rows
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}}));
  EXPECT_EQ(Brief(Events(2)), (std::vector<N>{{0x90, 0, 40, 100}, {0x90, 0, 60, 100}, {0x80, 480, 60, 64},
                                              {0x80, 2400, 40, 64}}));
  EXPECT_EQ(p.edit.activeNote.track, 2);
  // The moved note lands on sample 0, where note 40 already starts. An event added at an occupied
  // position goes behind the one that is there, hence slot 1.
  EXPECT_EQ(p.edit.activeNote.onIndex, 1);
}

TEST_F(NoteEdits, SingleMoveEarlierPastZeroKeepsTheLength) {
  TwoNotes();
  // The note starts at 480, so the requested 960 ticks are reduced to 480 for both events.
  // Limiting each event on its own would put the note-off on 0 as well and leave a note without
  // length.
  MoveNotes(p, S(960), true, 0, 0, false);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0x90, 1440, 64, 100},
                                              {0x80, 1920, 64, 64}}));
}

TEST_F(NoteEdits, SelectionMovedEarlierPastZeroLandsItsEarliestNoteOnZero) {
  SetTrack(0, {On(480, 60, 100, 2), Off(960, 60, 64, 2), On(1440, 64, 100, 2), Off(1920, 64, 64, 2),
               On(2400, 67), Off(2880, 67)});
  p.edit.selectMode = true;
  Activate(0, 0);
  // Activate has given these two events the active mark. Putting the selection mark back makes the
  // selection uniform, while activeNote still names slot 0.
  p.store.tracks[0].events[0].flags = kFlagSelected;
  p.store.tracks[0].events[1].flags = kFlagSelected;
  // The shift is reduced once for the whole selection: the earliest note allows 480 ticks, so the
  // second one goes from 1440 to 960 and the gap between them stays. The unselected note at 2400
  // does not move.
  MoveNotes(p, S(4000), true, 0, 0, false);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0x90, 960, 64, 100},
                                              {0x80, 1440, 64, 64}, {0x90, 2400, 67, 100}, {0x80, 2880, 67, 64}}));
}

TEST_F(NoteEdits, SelectionCopiedWithinItsTrackIsCopiedOnce) {
  SetTrack(0, {On(0, 60, 100, 1), Off(480, 60, 64, 1), On(960, 64, 100, 2), Off(1440, 64, 64, 2)});
  p.edit.selectMode = true;
  Activate(0, 0);
  // Source and target are the same track, and the copies land behind the originals with marks of
  // their own. If they were taken for originals they would be copied again; four originals and
  // four copies, each 1920 ticks later, make the eight events expected.
  MoveNotes(p, S(1920), false, 0, 0, true);
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0x90, 960, 64, 100},
                                      {0x80, 1440, 64, 64}, {0x90, 1920, 60, 100}, {0x80, 2400, 60, 64},
                                      {0x90, 2880, 64, 100}, {0x80, 3360, 64, 64}}));
  // The copies carry the marks, the originals lose them; no bit 7 is left.
  const uint8_t flags[8] = {0, 0, 0, 0, 1, 1, 2, 2};
  for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].flags, flags[i]) << i;
  EXPECT_EQ(p.edit.selectionRow, 0);
}

TEST_F(NoteEdits, SelectionMovedToAnotherRowBecomesThatRowsSelection) {
  SetTrack(0, {On(0, 60, 100, 1), Off(480, 60, 64, 1), On(960, 64), Off(1440, 64)});
  p.edit.selectMode = true;
  Activate(0, 0);
  MoveNotes(p, S(240), false, 0, 3, false);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 960, 64, 100}, {0x80, 1440, 64, 64}}));
  EXPECT_EQ(Brief(Events(3)), (std::vector<N>{{0x90, 240, 60, 100}, {0x80, 720, 60, 64}}));
  // The selected events now live in track 3, so selectionRow has to follow them; the unselected
  // note stays behind on track 0.
  EXPECT_EQ(p.edit.selectionRow, 3);
}

TEST_F(NoteEdits, MoveToARowOutsideTheWindowDoesNothing) {
  TwoNotes();
  // From row 0 a delta of -1 points above the first row. The target has to be checked before the
  // undo point is taken.
  MoveNotes(p, 100, false, 0, -1, false);
  EXPECT_TRUE(Undo().empty());
}

// ---------------------------------------------------------------------------
// Starts and ends

TEST_F(NoteEdits, StartShiftedLaterStopsOneTickBeforeTheEnd) {
  SetTrack(0, {On(0, 60), Off(480, 60)});
  Activate(0, 0);
  // TickToSample(1) = 46: the start stops at 22050 - 46 = 22004 (tick 479.0).
  ShiftNoteStarts(p, S(4800), false, TimeUnit::kSamples);
  EXPECT_EQ(Events(0)[0].sample, 22004u);
  EXPECT_EQ(Events(0)[0].tick, 479u);
  // The start already sits at its limit, so a further shift in ticks changes nothing. Both units
  // share the rule that at least one tick remains, which keeps the note-on ahead of its note-off.
  ShiftNoteStarts(p, 1000, false, TimeUnit::kTicks);
  EXPECT_EQ(Events(0)[0].tick, 479u);
}

TEST_F(NoteEdits, StartShiftedEarlierPastZeroGoesToZero) {
  SetTrack(0, {On(480, 60), Off(960, 60)});
  Activate(0, 0);
  ShiftNoteStarts(p, S(960), true, TimeUnit::kSamples);
  EXPECT_EQ(Brief(Events(0))[0], (N{0x90, 0, 60, 100}));
  EXPECT_EQ(Events(0)[0].sample, 0u);
  // Starts again from 480 to run the same limit through the tick unit. Activate is needed again
  // because the record still holds the sample 0 left by the first shift.
  SetTrack(0, {On(480, 60), Off(960, 60)});
  Activate(0, 0);
  ShiftNoteStarts(p, 100000, true, TimeUnit::kTicks);
  EXPECT_EQ(Events(0)[0].sample, 0u);
}

TEST_F(NoteEdits, EndShiftedShorterThanTheNoteLeavesOneTick) {
  SetTrack(0, {On(480, 60), Off(960, 60)});
  Activate(0, 0);
  // 22050 + 46 = 22096, tick 481.0.
  ShiftNoteEnds(p, S(4800), true, TimeUnit::kSamples);
  EXPECT_EQ(Events(0)[1].sample, 22096u);
  EXPECT_EQ(Events(0)[1].tick, 481u);
  // Lengthens the one-tick note again: 481 + 479 = 960. The third argument is true for shorter and
  // false for longer.
  ShiftNoteEnds(p, 479, false, TimeUnit::kTicks);
  EXPECT_EQ(Brief(Events(0))[1], (N{0x80, 960, 60, 64}));
  ShiftNoteEnds(p, 100000, true, TimeUnit::kTicks);
  EXPECT_EQ(Events(0)[1].tick, 481u);
  EXPECT_EQ(Events(0)[1].sample, 22096u);
}

TEST_F(NoteEdits, StartMovedPastAnotherEventIsSortedAndTheActiveNoteFollows) {
  SetTrack(0, {On(480, 60), Ev(0xB0, 600, 7, 1), Off(960, 60)});
  Activate(0, 0);
  SetNoteStart(p, S(720));
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0xB0, 600, 7, 1}, {0x90, 720, 60, 100}, {0x80, 960, 60, 64}}));
  // The controller at 600 has moved into slot 0. A record that kept its old index would make the
  // next command edit the controller instead of the note.
  EXPECT_EQ(p.edit.activeNote.onIndex, 1);
  EXPECT_EQ(p.edit.activeNote.onSample, static_cast<int32_t>(S(720)));
}

// ---------------------------------------------------------------------------
// Durations

TEST_F(NoteEdits, DurationToGridMakesEverySelectedNoteOneGridLong) {
  SetTrack(0, {On(480, 60), Off(1440, 60)});
  Activate(0, 0);
  p.edit.gridNote = 4;  // eighth: 240 ticks
  // The old length of 960 ticks plays no part: the end is set to the start plus one grid length,
  // 480 + 240 = 720.
  DurationToGrid(p);
  EXPECT_EQ(Brief(Events(0))[1], (N{0x80, 720, 60, 64}));
  EXPECT_EQ(Events(0)[1].sample, S(720));
}

TEST_F(NoteEdits, ScaleDurationsByPercent) {
  SetTrack(0, {On(480, 60, 100, 2), Off(960, 60, 64, 2), On(1440, 62, 100, 2), Off(1456, 62, 64, 2)});
  p.edit.selectMode = true;
  Activate(0, 0);
  p.store.tracks[0].events[0].flags = kFlagSelected;
  ScaleDurations(p, 150);  // +50 %
  // With 150 the 480 ticks become 720, so the end goes to 480 + 720 = 1200. The second note's 16
  // ticks become 24, which gives 1464. The starts stay where they are.
  EXPECT_EQ(Events(0)[1].tick, 1200u);
  EXPECT_EQ(Events(0)[3].tick, 1464u);
  ScaleDurations(p, 0);  // -100 %: one tick
  EXPECT_EQ(Events(0)[1].tick, 481u);
  EXPECT_EQ(Events(0)[3].tick, 1441u);
  ScaleDurations(p, 0);  // a one-tick note stays one tick long
  EXPECT_EQ(Events(0)[1].tick, 481u);
  EXPECT_EQ(Events(0)[1].sample, 22096u);
}

// ---------------------------------------------------------------------------
// Quantize

struct QuantizeCase {
  const char* name;
  uint32_t onTick;
  int32_t lean;
  uint32_t expectedTick;
};

// The start ticks of these cases have to be multiples of 16, since S divides by 16 in whole
// numbers.
class HostQuantize : public NoteEdits, public ::testing::WithParamInterface<QuantizeCase> {};

TEST_P(HostQuantize, TheNoteTakesTheHostsSnapAndTheEndMovesWithIt) {
  const QuantizeCase& c = GetParam();
  // Any other value than 0 switches on the snapping of the fake host. The lean is the percentage
  // of the interval from which a position goes to the later line, so the same tick 736 can end at
  // 480 or at 960.
  hostGridSamples = S(480);  // the host snaps to quarter notes
  SetTrack(0, {On(c.onTick, 60), Off(c.onTick + 480, 60)});
  Activate(0, 0);
  QuantizeNotes(p, c.lean, true, SnapWithHost);
  // The note-off moves by the distance of the note-on and is not snapped itself, which keeps the
  // length of 480 ticks.
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, c.expectedTick, 60, 100}, {0x80, c.expectedTick + 480, 60, 64}}));
}

// 592 is 112 ticks into its quarter (23 %), 736 is 256 in (53 %).
const QuantizeCase kQuantizeCases[] = {
    {"PlainBelowHalf", 592, kSnapPlain, 480},  {"PlainAboveHalf", 736, kSnapPlain, 960},
    {"EarlierAboveHalf", 736, kSnapLeanEarlier, 480}, {"LaterAboveHalf", 736, kSnapLeanLater, 960},
    {"LaterBelowThird", 592, kSnapLeanLater, 480},    {"OnTheLine", 960, kSnapLeanLater, 960},
};

INSTANTIATE_TEST_SUITE_P(Leans, HostQuantize, ::testing::ValuesIn(kQuantizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteEdits, QuantizeTurnsTheHostSnapOnAndOffUnlessGridLinked) {
  hostGridSamples = S(480);
  SetTrack(0, {On(592, 60), Off(1072, 60)});
  Activate(0, 0);
  p.edit.gridNote = 5;
  QuantizeNotes(p, kSnapPlain, true, SnapWithHost);
  std::vector<int32_t> codes;
  // Packs the service code and the on/off value into one number, so that a single comparison
  // covers both order and state: service 33 gives 331 when switched on and 330 when switched off,
  // and the other codes end in 0.
  for (const FakeServiceCall& c : t.host.calls) codes.push_back(c.code * 10 + (c.code == kSvcSetGridSnap ? c.value : 0));
  EXPECT_EQ(codes, (std::vector<int32_t>{140, 331, 320, 330, 230}));
  // The fake host writes the snapped position into this field, so finding -1 here shows that the
  // field was set again after the snap request.
  EXPECT_EQ(t.record().svcValue1, -1);
  EXPECT_EQ(t.record().svcValue2, -1);
  ResetCalls();
  // With the grid link on, the host's snap switch is left alone, so neither the switch-on nor the
  // switch-off may appear.
  p.edit.gridLink = true;
  QuantizeNotes(p, kSnapPlain, true, SnapWithHost);
  EXPECT_EQ(Count(kSvcSetGridSnap), 0);
}

// With the third argument false the end stays put as long as it still lies after the new start, as
// 1440 does in the second half of the test. Otherwise the new length is the distance the start
// moved, 224 ticks, and not the old length of 64, which would have ended the note at 1024.
TEST_F(NoteEdits, QuantizeStartOnlyPastTheEndGivesTheDistanceMoved) {
  hostGridSamples = S(480);
  SetTrack(0, {On(736, 60), Off(800, 60)});
  Activate(0, 0);
  QuantizeNotes(p, kSnapPlain, false, SnapWithHost);
  // The start moves 224 ticks to 960; the end, now before it, goes to 1184.
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 960, 60, 100}, {0x80, 1184, 60, 64}}));
  SetTrack(0, {On(736, 60), Off(1440, 60)});
  Activate(0, 0);
  QuantizeNotes(p, kSnapPlain, false, SnapWithHost);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 960, 60, 100}, {0x80, 1440, 60, 64}}));
}

struct LocalSnapCase {
  const char* name;
  int32_t gridNote;
  uint32_t tick;
  int32_t lean;
  uint32_t expected;
};

class LocalSnap : public NoteEdits, public ::testing::WithParamInterface<LocalSnapCase> {};

// SnapToGridTicks takes and returns samples, so both sides are converted with S, and the ticks in
// the table must be multiples of 16.
TEST_P(LocalSnap, SnapsToTheGridNotesLength) {
  const LocalSnapCase& c = GetParam();
  p.edit.gridNote = c.gridNote;
  EXPECT_EQ(SnapToGridTicks(p, S(c.tick), c.lean), S(c.expected));
}

// The thresholds 72 and 168 are 30 % and 70 % of the 240-tick eighth; plain snapping switches at
// 50 %. Reaching the threshold is enough for the later line: 2880 lies exactly halfway through its
// whole note and goes to 3840. With grid note 0 there are no lines, so the position comes back
// unchanged.
const LocalSnapCase kLocalSnapCases[] = {
    {"EighthPlain", 4, 592, kSnapPlain, 480},        // 112 of 240
    {"EighthLater", 4, 592, kSnapLeanLater, 720},    // 112 >= 72
    {"EighthEarlier", 4, 704, kSnapLeanEarlier, 720},  // 224 >= 168
    {"QuarterTriplet", 17, 592, kSnapPlain, 640},    // 272 of 320
    {"Whole", 1, 2880, kSnapPlain, 3840},            // 960 of 1920
    {"NoGridKeepsThePosition", 0, 592, kSnapPlain, 592},
};

INSTANTIATE_TEST_SUITE_P(Grids, LocalSnap, ::testing::ValuesIn(kLocalSnapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Prompts

TEST_F(NoteEdits, VelocityPromptsShowTheirTextsAndLimitTheAnswer) {
  TwoNotes();
  // Each prompt uses up one answer, so the queue is filled again before each call; an empty queue
  // would count as a cancel.
  promptAnswers = {std::string("200")};
  VelocityEntryFromKeyboard(p, false, kVelocitySet);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].caption, "Enter 7 Bit Data Value...");
  EXPECT_EQ(prompts[0].hint, "(1 -<64>- 127)");
  // The field starts with the note's current velocity, not with the 64 shown in the hint.
  EXPECT_EQ(prompts[0].initial, "100");
  EXPECT_EQ(prompts[0].maxLength, 3);
  EXPECT_TRUE(prompts[0].digitsOnly);
  EXPECT_EQ(Events(0)[0].data2, 127);

  promptAnswers = {std::string("-300")};
  VelocityEntryFromKeyboard(p, true, kVelocityOffset);
  EXPECT_EQ(prompts[1].caption, "Enter 7 Bit Data Offset Value...");
  EXPECT_EQ(prompts[1].hint, "(-127 -<0>- +127)");
  EXPECT_EQ(prompts[1].initial, "0");
  EXPECT_FALSE(prompts[1].digitsOnly);
  // The typed -300 is first limited to -127, then 64 - 127 = -63 is raised to 1. The limited
  // offset is what gets remembered, and the next prompt offers it.
  EXPECT_EQ(Events(0)[1].data2, 1);
  EXPECT_EQ(p.edit.remembered.velocityOffsetTyped, -127);

  promptAnswers = {std::string("5")};
  VelocityEntryFromKeyboard(p, true, kVelocityOffset);
  EXPECT_EQ(prompts[2].initial, "-127");  // the last typed offset
  EXPECT_EQ(Events(0)[1].data2, 6);
  EXPECT_EQ(Undo().size(), 3u);
}

TEST_F(NoteEdits, CancelledOrEmptyPromptChangesNothing) {
  TwoNotes();
  // Three ways to give no number: a cancel, an empty text and blanks. None of them may take an
  // undo point or replace a remembered value.
  promptAnswers = {std::nullopt, std::string(""), std::string("  ")};
  VelocityEntryFromKeyboard(p, false, kVelocitySet);
  VelocityEntryFromKeyboard(p, false, kVelocityOffset);
  ScaleDurationsFromPrompt(p);
  EXPECT_EQ(prompts.size(), 3u);
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
  EXPECT_EQ(p.edit.remembered.velocityOffsetTyped, 0);
  EXPECT_EQ(p.edit.remembered.durationScaleTyped, 100);
  EXPECT_EQ(Events(0)[0].data2, 100);
}

// The prompt shows the change in percent, while the command and the remembered value use the
// resulting percentage, 100 higher. The typed 250 is limited to +100 and stored as 200, so 480
// ticks become 960. The next prompt shows 200 - 100 = 100, and -50 is stored as 50, which brings
// the length back to 480.
TEST_F(NoteEdits, PercentPromptShowsMinus100To100AndIsRemembered) {
  SetTrack(0, {On(480, 60), Off(960, 60)});
  Activate(0, 0);
  promptAnswers = {std::string("250"), std::string("-50")};
  ScaleDurationsFromPrompt(p);  // +100 %: 200
  EXPECT_EQ(prompts[0].caption, "Enter Percent Scale Value...");
  EXPECT_EQ(prompts[0].hint, "(-100% -<0>- +100%)");
  EXPECT_EQ(prompts[0].initial, "0");
  EXPECT_EQ(prompts[0].maxLength, 4);
  EXPECT_EQ(Events(0)[1].tick, 1440u);
  ScaleDurationsFromPrompt(p);  // -50 %: 50
  EXPECT_EQ(prompts[1].initial, "100");
  EXPECT_EQ(Events(0)[1].tick, 960u);
  EXPECT_EQ(p.edit.remembered.durationScaleTyped, 50);
}

TEST_F(NoteEdits, VelocityMenuChoicesAreRememberedPerMenu) {
  TwoNotes();
  // The choice counts from 0, the remembered offset item from 1. Adding -126 to the velocity 100
  // gives -26, which is raised to 1.
  VelocityEntryFromMenu(p, false, kVelocityOffset, 0);  // item 1: -126
  EXPECT_EQ(Events(0)[0].data2, 1);
  EXPECT_EQ(p.edit.remembered.velocityOffsetMenuItem, 1);
  VelocityEntryFromMenu(p, false, kVelocitySet, 79);  // 80
  EXPECT_EQ(Events(0)[0].data2, 80);
  // Choice 75 stands for 150 percent: 80 * 150 / 100 = 120. This menu remembers the choice itself,
  // without adding 1 as the offset menu does.
  VelocityEntryFromMenu(p, false, kVelocityScale, 75);  // +50 %
  EXPECT_EQ(Events(0)[0].data2, 120);
  EXPECT_EQ(p.edit.remembered.velocityScaleMenuItem, 75);
  // The duration scale menu has a memory of its own, which a choice in the velocity scale menu
  // must not change.
  EXPECT_EQ(p.edit.remembered.durationScaleMenuItem, 50);
  // A closed menu must neither edit nor take an undo point, so the count stays at the three
  // choices made above.
  VelocityEntryFromMenu(p, false, kVelocitySet, kMenuCancelled);
  EXPECT_EQ(Undo().size(), 3u);
}

}  // namespace
