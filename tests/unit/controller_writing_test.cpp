// Controller writing and the pencil. Positions are in the default map
// (480 ticks per quarter, 45.9375 samples per tick, S(t) = t / 16 * 735);
// the pencil's geometry uses 735 samples (16 ticks) per pixel, so pixel k
// of the track area is tick 16 k.
#include "edit/controller_writing.h"

#include "edit_fixture.h"

namespace {

using N = Note4;

// ---------------------------------------------------------------------------
// The value formula

struct FormulaCase {
  const char* name;
  // The value before the write. In set mode it has no effect on the result: 3 and 50 are both
  // simply replaced.
  int32_t old;
  // An encoded operand whose meaning follows the mode: the new value itself for a set, offset +
  // 128 or + 8192 for an offset, and a percentage where 100 means unchanged for a scale. The bias
  // keeps offsets non-negative, so 129 stands for +1 and 1 for -127.
  int32_t value;
  int32_t mode;
  // Picks the 14-bit range 0 to 16383 and the offset bias 8192 in place of 0 to 127 and 128.
  bool wide;
  // Raises the lower limit from 0 to 1, because in MIDI a note-on with velocity 0 acts as a
  // note-off.
  bool velocity;
  int32_t expected;
};

TEST(ControllerFormulaTable, LimitsAndVelocityFloor) {
  const FormulaCase cases[] = {
      // offset value = offset + 128 (7-bit) or + 8192 (14-bit)
      {"offset -127 on 100: 100 - 127 = -27 -> 0", 100, 1, kWriteOffset, false, false, 0},
      {"offset +127 on 100: 227 -> 127", 100, 255, kWriteOffset, false, false, 127},
      {"offset -127 on velocity 20: -107 -> 0 -> 1", 20, 1, kWriteOffset, false, true, 1},
      {"offset +1 on 100", 100, 129, kWriteOffset, false, false, 101},
      {"offset 0 changes nothing", 57, 128, kWriteOffset, false, false, 57},
      {"14-bit offset +1 on 16383 stays 16383", 16383, 8193, kWriteOffset, true, false, 16383},
      {"14-bit offset -1 on 0 stays 0", 0, 8191, kWriteOffset, true, false, 0},
      {"14-bit offset -8192 on 10000: 1808", 10000, 0, kWriteOffset, true, false, 1808},
      {"scale +100 % on pitch bend 10000: 20000 -> 16383", 10000, 200, kWriteScale, true, false, 16383},
      {"scale -100 % on pitch bend 10000: 0", 10000, 0, kWriteScale, true, false, 0},
      {"scale -100 % on velocity 90: 0 -> 1", 90, 0, kWriteScale, false, true, 1},
      {"scale +50 % on 64: 150 x 64 / 100 = 96", 64, 150, kWriteScale, false, false, 96},
      {"scale -49 % on 99: 51 x 99 / 100 = 50.49 -> 50", 99, 51, kWriteScale, false, false, 50},
      {"scale +100 % on 100: 200 -> 127", 100, 200, kWriteScale, false, false, 127},
      {"set 14-bit menu item 64: 64 x 128 = 8192", 3, 8192, kWriteSet, true, false, 8192},
      {"set 0 on a velocity gives 1", 50, 0, kWriteSet, false, true, 1},
      {"set 0 on a controller gives 0", 50, 0, kWriteSet, false, false, 0},
      {"set above the range is limited", 50, 300, kWriteSet, false, false, 127},
  };
  // The row name is attached to each failure, and EXPECT lets the remaining rows run after one has
  // failed.
  for (const FormulaCase& c : cases)
    EXPECT_EQ(ControllerFormula(c.old, c.value, c.mode, c.wide, c.velocity), c.expected) << c.name;
}

TEST(DataValueTable, ReadAndStoreByStatus) {
  struct Case {
    const char* name;
    uint8_t status;
    uint8_t data1, data2;
    // What ReadDataValue gives for the untouched event; -1 marks a status that carries no editable
    // value, as in the 0xF0 row.
    int32_t read;
    int32_t store;
    // Both bytes are checked after the store, so a write that also disturbs the other byte is
    // caught. In the controller row, for example, data1 must still be 7, as it names the
    // controller and is not its value.
    uint8_t data1After, data2After;
  };
  const Case cases[] = {
      {"controller: data2", 0xB0, 7, 100, 100, 90, 7, 90},
      {"key pressure: data2", 0xA0, 60, 30, 30, 31, 60, 31},
      {"note-on: data2, 0 becomes 1", 0x90, 60, 100, 100, 0, 60, 1},
      {"note-off: data2", 0x80, 60, 64, 64, 5, 60, 5},
      {"program: data1", 0xC0, 12, 0, 12, 13, 13, 0},
      {"channel pressure: data1", 0xD0, 40, 0, 40, 41, 41, 0},
      // 0 + 128 x 64 = 8192; 10000 = 78 x 128 + 16
      {"pitch bend: data1 + 128 data2", 0xE0, 0, 64, 8192, 10000, 16, 78},
      {"other statuses are not written", 0xF0, 1, 2, -1, 5, 1, 2},
  };
  for (const Case& c : cases) {
    // The event is built anew for each row, and the read comes before the store because the store
    // overwrites the bytes being read.
    SeqEvent e{kEventKind, 0, 0, c.status, c.data1, c.data2, 0};
    EXPECT_EQ(ReadDataValue(e), c.read) << c.name;
    StoreDataValue(e, c.store);
    EXPECT_EQ(e.data1, c.data1After) << c.name;
    EXPECT_EQ(e.data2, c.data2After) << c.name;
  }
}

// ---------------------------------------------------------------------------
// WriteController

struct ControllerWrite : EditFixture {
  // 0: CC7 100 at tick 0     1: CC10 50 at 480     2: note-on 60 at 480
  // 3: CC7 20 at 960         4: bend 8192 at 960   5: note-off 60 at 960
  // 6: CC7 30 at 1920
  void SetUp() override {
    EditFixture::SetUp();
    // The tests below address these events by slot number, so adding or reordering one means
    // changing their indices. Several types share ticks 480 and 960 on purpose: there the type has
    // to decide what is written, since the position cannot.
    SetTrack(0, {Ev(0xB0, 0, 7, 100), Ev(0xB0, 480, 10, 50), On(480, 60, 90), Ev(0xB0, 960, 7, 20),
                 Ev(0xE0, 960, 0, 64), Off(960, 60), Ev(0xB0, 1920, 7, 30)});
    // Clears the recorded calls, so that what the tests count comes from the write under test and
    // not from filling the track.
    ResetCalls();
  }
  // A target for CC7 that names no shown event (index -1). It needs a range, either passed or
  // marked; with neither, WriteController returns false.
  static DataTarget Volume() { return {0xB0, 7, false, -1, 0, 0}; }
  // Describes the event in a slot as the user sees it, copying its sample and first data byte.
  // WriteController compares the target with the slot again and refuses when they no longer agree.
  // Status and controller are passed separately, so that a test can build a deliberate mismatch.
  DataTarget Shown(int32_t status, int32_t controller, bool wide, int32_t index) const {
    const SeqEvent& e = p.store.tracks[0].events[index];
    return {status, controller, wide, index, e.sample, e.data1};
  }
};

TEST_F(ControllerWrite, RangeWritesEveryMatchingEventWithBothEndsIncluded) {
  // The arguments after the target are the track and the first and last sample. CC7 at tick 960
  // lies exactly on the last sample and is still written; the one at 1920 is outside, and CC10 at
  // 480 is inside but of another controller.
  EXPECT_TRUE(WriteController(p, Volume(), 0, S(0), S(960), 90, kWriteSet));
  EXPECT_EQ(Brief(Events(0)),
            (std::vector<N>{{0xB0, 0, 7, 90}, {0xB0, 480, 10, 50}, {0x90, 480, 60, 90}, {0xB0, 960, 7, 90},
                            {0xE0, 960, 0, 64}, {0x80, 960, 60, 64}, {0xB0, 1920, 7, 30}}));
  // Two events changed, yet the write leaves a single undo point.
  EXPECT_EQ(Undo(), std::vector<std::string>{"_QVX-Write-Controller"});
  // WriteController sends no session-changed call itself, unlike PencilRelease, which sends one
  // per stroke.
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
}

TEST_F(ControllerWrite, MarkedRangeAndAllControllers) {
  // Passing -1 for track, start and end makes the write use this marked range. Its last sample
  // counts as inside too, so CC7 at tick 1920 changes, while CC7 at tick 0 keeps its 100.
  p.view.range = {S(480), S(1920), 0};
  // offset -10: value 118; CC10 50 -> 40, CC7 20 -> 10, CC7 30 -> 20
  EXPECT_TRUE(WriteController(p, {0xB0, -1, false, -1, 0, 0}, -1, -1, -1, 118, kWriteOffset));
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(e[0].data2, 100);
  EXPECT_EQ(e[1].data2, 40);
  EXPECT_EQ(e[3].data2, 10);
  EXPECT_EQ(e[6].data2, 20);
  EXPECT_EQ(e[2].data2, 90);  // the note is not a controller
}

TEST_F(ControllerWrite, PitchBendScaleSplitsTheValue) {
  p.view.range = {S(0), S(1920), 0};
  // 8192 x 150 / 100 = 12288 = 96 x 128 + 0
  EXPECT_TRUE(WriteController(p, {0xE0, -1, true, -1, 0, 0}, -1, -1, -1, 150, kWriteScale));
  // The bend is scaled as one 14-bit number and split afterwards: the low seven bits go to data1,
  // the high seven to data2.
  EXPECT_EQ(Events(0)[4].data1, 0);
  EXPECT_EQ(Events(0)[4].data2, 96);
}

TEST_F(ControllerWrite, VelocitiesOfTheRangeNeverBecomeZero) {
  p.view.range = {S(0), S(1920), 0};
  // The operand 1 is the offset 1 - 128 = -127. The target's status 0x90 matches note-ons alone,
  // so the note-off at tick 960 keeps its 64 although it lies in the range.
  EXPECT_TRUE(WriteController(p, {0x90, -1, false, -1, 0, 0}, -1, -1, -1, 1, kWriteOffset));
  EXPECT_EQ(Events(0)[2].data2, 1);   // 90 - 127 -> 1
  EXPECT_EQ(Events(0)[5].data2, 64);  // the note-off is another type
}

TEST_F(ControllerWrite, WithoutARangeOnlyTheShownEvent) {
  // With no range passed or marked, the target's slot picks the one event to write. Slots 0 and 6
  // hold the same controller and stay as they were.
  EXPECT_TRUE(WriteController(p, Shown(0xB0, 7, false, 3), -1, -1, -1, 5, kWriteSet));
  EXPECT_EQ(Events(0)[3].data2, 5);
  EXPECT_EQ(Events(0)[0].data2, 100);
  EXPECT_EQ(Events(0)[6].data2, 30);
  EXPECT_EQ(Undo().size(), 1u);
}

TEST_F(ControllerWrite, NothingHappensWithoutATargetOrWithAStaleOne) {
  struct Case {
    const char* name;
    DataTarget target;
  };
  // Starts from a target that would be accepted, so the shifted sample is the sole reason for the
  // refusal.
  DataTarget moved = Shown(0xB0, 7, false, 3);
  moved.shownSample += 1;  // the slot now holds an event at another position
  // Sample and data1 are read from slot 1 itself, which leaves the controller number, 7 against
  // the slot's 10, as the mismatch.
  DataTarget otherType = Shown(0xB0, 7, false, 1);
  otherType.controller = 7;  // slot 1 is CC10
  // The track has seven events in slots 0 to 6, so index 99 has to be turned down rather than used
  // to reach an event.
  DataTarget outOfRange = Volume();
  outOfRange.shownIndex = 99;
  const Case cases[] = {
      {"no shown event and no range", Volume()},
      {"no type", {kNoDataType, -1, false, 3, S(960), 7}},
      {"tempo entries are not written", {130, -1, false, 3, S(960), 7}},
      {"stale sample", moved},
      {"slot holds another controller", otherType},
      {"index beyond the track", outOfRange},
  };
  for (const Case& c : cases) {
    // The track is copied before each case, because a refusal must leave the events alone and also
    // take no undo point.
    const std::vector<SeqEvent> before = Events(0);
    EXPECT_FALSE(WriteController(p, c.target, -1, -1, -1, 5, kWriteSet)) << c.name;
    EXPECT_EQ(Brief(Events(0)), Brief(before)) << c.name;
    EXPECT_TRUE(Undo().empty()) << c.name;
  }
}

TEST_F(ControllerWrite, ARangeWithoutMatchingEventsTakesNoUndoPoint) {
  // The call is valid and the range covers the whole track, but it holds no channel pressure
  // event. The undo point depends on a match, so the user gets no undo step that would change
  // nothing.
  EXPECT_FALSE(WriteController(p, {0xD0, -1, false, -1, 0, 0}, 0, S(0), S(1920), 5, kWriteSet));
  EXPECT_TRUE(Undo().empty());
}

TEST_F(ControllerWrite, NothingWhilePlaying) {
  p.host.transportMode = kModePlaying;
  // The same call succeeds in the range test above; the transport mode is the one difference.
  EXPECT_FALSE(WriteController(p, Volume(), 0, S(0), S(960), 90, kWriteSet));
  EXPECT_EQ(Events(0)[0].data2, 100);
}

TEST_F(ControllerWrite, NudgeStepsByOne) {
  // The last argument is the direction, true for up and false for down.
  EXPECT_TRUE(NudgeController(p, Shown(0xB0, 7, false, 0), true));
  EXPECT_EQ(Events(0)[0].data2, 101);
  // 8192 - 1 = 8191 = 63 x 128 + 127
  EXPECT_TRUE(NudgeController(p, Shown(0xE0, -1, true, 4), false));
  EXPECT_EQ(Events(0)[4].data1, 127);
  EXPECT_EQ(Events(0)[4].data2, 63);
}

// ---------------------------------------------------------------------------
// Pencil

TEST(PencilValueTable, ValueUnderTheMouse) {
  // Row top 100, height 64: the bottom reference is 100 + 64 - 16 = 148,
  // 12800 / (64 - 24) = 320 and 1638400 / 40 = 40960.
  const PencilGeometry g{100, 64, 10, 0, 735};
  // Row height 60: 12800 / 36 = 355 (355.6 truncated), bottom 144.
  const PencilGeometry g60{100, 60, 10, 0, 735};
  struct Case {
    const char* name;
    // A reference to one of the two geometries above, which must therefore outlive the table.
    const PencilGeometry& g;
    int32_t y;
    bool shift, wide;
    int32_t expected;
  };
  // The value grows from the bottom reference up to 8 pixels below the row top, 40 pixels for
  // height 64. The top edge needs its own case, because the formula there gives 320 x 40 / 100 =
  // 128, or 16384 in 14 bits, one above the range. The edges are decided before Shift, so y 100
  // with Shift gives 127 and not 64.
  const Case cases[] = {
      {"at top + 8: maximum", g, 108, false, false, 127},
      {"above the row: maximum", g, 90, false, false, 127},
      {"14-bit maximum", g, 108, false, true, 16383},
      {"at the bottom reference: 0", g, 148, false, false, 0},
      {"below it: 0", g, 170, false, false, 0},
      {"middle: 320 x 20 / 100 = 64", g, 128, false, false, 64},
      {"one above the bottom: 320 / 100 = 3", g, 147, false, false, 3},
      {"just below the top: 320 x 39 / 100 = 124", g, 109, false, false, 124},
      {"14-bit middle: 40960 x 20 / 100 = 8192", g, 128, false, true, 8192},
      {"Shift gives the centre", g, 140, true, false, 64},
      {"Shift 14-bit centre", g, 140, true, true, 8192},
      {"the edges win over Shift", g, 100, true, false, 127},
      {"height 60: 355 x 24 / 100 = 85", g60, 120, false, false, 85},
  };
  for (const Case& c : cases) EXPECT_EQ(PencilValueAtY(c.g, c.y, c.shift, c.wide), c.expected) << c.name;
}

TEST(PencilModes, DensityAndModeChoices) {
  // The density is held within 1 to 5000 ticks; 0 is raised to 1 and 5001 lowered to 5000.
  EXPECT_EQ(LimitPencilDensity(0), 1u);
  EXPECT_EQ(LimitPencilDensity(120), 120u);
  EXPECT_EQ(LimitPencilDensity(5001), 5000u);

  struct Case {
    const char* name;
    int32_t status, controller;
    // The expected return value of EnterPencilMode, then the two flags it sets. The flags are
    // compared for accepted types only, so their false in the refused rows tests nothing.
    bool on, wide, two;
  };
  const Case cases[] = {
      {"volume", 0xB0, 7, true, false, true},
      {"all controllers cannot be drawn", 0xB0, -1, false, false, false},
      {"pitch bend is 14-bit", 0xE0, -1, true, true, true},
      {"program has one data byte", 0xC0, -1, true, false, false},
      {"channel pressure has one data byte", 0xD0, -1, true, false, false},
      {"note-on velocity", 0x90, -1, true, false, true},
      {"key pressure cannot be drawn", 0xA0, 60, false, false, false},
      {"tempo entries cannot be drawn", 130, -1, false, false, false},
      {"no type", -1, -1, false, false, false},
  };
  for (const Case& c : cases) {
    // A new state per row, so that a mode entered for one row cannot hide a refusal in the next.
    PencilState pencil;
    EXPECT_EQ(EnterPencilMode(pencil, kPencilCurrentType, c.status, c.controller), c.on) << c.name;
    EXPECT_EQ(pencil.mode, c.on ? kPencilCurrentType : kPencilOff) << c.name;
    if (!c.on) continue;
    EXPECT_EQ(pencil.wide, c.wide) << c.name;
    EXPECT_EQ(pencil.twoDataBytes, c.two) << c.name;
    // The controller number is kept for status 0xB0 alone; the other drawable types store -1.
    EXPECT_EQ(pencil.controller, c.status == 0xB0 ? c.controller : -1) << c.name;
  }

  // PencilModeType answers through these two variables. The current-type mode has no type of its
  // own and must overwrite the 0xE0 left by the call before with -1; its type comes from the
  // status and controller given to EnterPencilMode.
  int32_t status = 0, controller = 0;
  PencilModeType(kPencilPan, status, controller);
  EXPECT_EQ(status, 0xB0);
  EXPECT_EQ(controller, 10);
  PencilModeType(kPencilPitchBend, status, controller);
  EXPECT_EQ(status, 0xE0);
  EXPECT_EQ(controller, -1);
  PencilModeType(kPencilCurrentType, status, controller);
  EXPECT_EQ(status, -1);
}

// Plays a pencil stroke: a mode is entered, Move feeds mouse positions that collect as points in
// the pencil state, and PencilRelease puts the stroke into the track.
struct Pencil : EditFixture {
  // Track area from x = 10, view from sample 0, 735 samples per pixel.
  const PencilGeometry g{100, 64, 10, 0, 735};
  PencilState pencil;
  static constexpr int32_t kMid = 128;  // value 64 (or 8192)

  // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
  // pencil off.
  void Volume() { ASSERT_TRUE(EnterPencilMode(pencil, kPencilVolume, 0xB0, 7)); }
  // Takes pixels counted from the left edge of the track area, hence the added 10.
  void Move(int32_t px, int32_t y = kMid) { PencilMove(p, pencil, 0, g, 10 + px, y, false); }
  // Turns the points back into pixels. The division fits only this geometry, with the view at
  // sample 0 and 735 samples per pixel.
  std::vector<uint32_t> PointPixels() const {
    std::vector<uint32_t> r;
    for (const PencilPoint& pt : pencil.points) r.push_back(pt.sample / 735);
    return r;
  }
};

TEST_F(Pencil, OneMeasureAt120TicksTakesAPointEvery120TicksAtMost) {
  Volume();
  // Pixel k is tick 16 k. The next point may come at the first pixel at or
  // after (tick of the point) + 120: from pixel 8 j (tick 128 j) that is
  // tick 128 j + 120 = pixel 8 j + 7.5, so pixel 8 (j + 1). One measure is
  // 1920 ticks = pixels 0 … 119: points at 0, 8, …, 112, fifteen of them.
  for (int32_t px = 0; px < 120; ++px) Move(px);
  std::vector<uint32_t> expected;
  for (uint32_t k = 0; k <= 112; k += 8) expected.push_back(k);
  EXPECT_EQ(PointPixels(), expected);
  // The bound is 1920 / 120 = 16; pixel rounding stretches the spacing to 128 ticks, which gives
  // fifteen.
  EXPECT_LE(pencil.points.size(), 16u);
  EXPECT_EQ(pencil.points[1], (PencilPoint{8 * 735, 0xB0, 7, 64}));
  // The undo point is taken during the stroke, while the points are still in the pencil's buffer.
  EXPECT_EQ(Undo(), std::vector<std::string>{"_QVX-Pencil-Draw"});
  EXPECT_TRUE(Events(0).empty());  // nothing is written before the release
}

TEST_F(Pencil, AJumpPastSeveralPositionsAddsOnePoint) {
  Volume();
  Move(0);
  // The jump is 50 pixels = 800 ticks, more than six times the density, and the skipped positions
  // are not filled in.
  Move(50);
  EXPECT_EQ(PointPixels(), (std::vector<uint32_t>{0, 50}));
}

TEST_F(Pencil, DrawingBackErasesThePointsBeyondTheMouse) {
  Volume();
  for (int32_t px = 0; px <= 64; ++px) Move(px);
  ASSERT_EQ(pencil.points.size(), 9u);  // 0, 8, … 64
  // Back to pixel 30 (sample 22050): the points at 32 … 64 go; the next
  // move there draws again from 30.
  Move(30);
  EXPECT_EQ(PointPixels(), (std::vector<uint32_t>{0, 8, 16, 24}));
  // The point at 30 is tick 480, just 96 ticks after the one at 24 (tick 384). So after erasing,
  // the next point does not have to keep the 120 tick distance from the last one left.
  Move(30);
  EXPECT_EQ(PointPixels(), (std::vector<uint32_t>{0, 8, 16, 24, 30}));
}

TEST_F(Pencil, ReleaseReplacesTheTypeBetweenFirstAndLastPoint) {
  // CC7 at pixels 4, 20 and 40 (ticks 64, 320, 640), CC10 at 20, bend at 20.
  SetTrack(0, {Ev(0xB0, 64, 7, 1), Ev(0xB0, 320, 7, 2), Ev(0xB0, 320, 10, 3), Ev(0xE0, 320, 0, 4),
               Ev(0xB0, 640, 7, 5)});
  ResetCalls();
  Volume();
  // Steps of 8 pixels are 128 ticks, enough for the default density of 120, so each of the three
  // moves leaves a point.
  Move(10);
  Move(18);
  Move(26, 148);  // value 0
  ASSERT_EQ(PointPixels(), (std::vector<uint32_t>{10, 18, 26}));
  PencilRelease(p, pencil);
  // CC7 at tick 320 lies between pixels 10 and 26 and is replaced; the one
  // at tick 64 and at 640 stay, and so do CC10 and the bend.
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0xB0, 64, 7, 1},
                                              {0xB0, 160, 7, 64},
                                              {0xB0, 288, 7, 64},
                                              {0xB0, 320, 10, 3},
                                              {0xE0, 320, 0, 4},
                                              {0xB0, 416, 7, 0},
                                              {0xB0, 640, 7, 5}}));
  // Three points were added and one event removed, but the stroke is reported once.
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  // The release ends the stroke and empties the buffer, so the next stroke cannot write these
  // points again.
  EXPECT_FALSE(pencil.drawing);
  EXPECT_TRUE(pencil.points.empty());
}

TEST_F(Pencil, ReleaseWithOnePointDeletesOnlyAtItsSample) {
  // Pixel 20 is sample 14700 = tick 320; tick 336 is the next pixel.
  SetTrack(0, {Ev(0xB0, 320, 7, 1), Ev(0xB0, 336, 7, 2)});
  Volume();
  Move(20);
  // With a single point, the first and last sample coincide. The old CC7 there is replaced rather
  // than doubled, and the one a pixel later survives.
  PencilRelease(p, pencil);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0xB0, 320, 7, 64}, {0xB0, 336, 7, 2}}));
}

TEST_F(Pencil, PitchBendPointsCarryFourteenBits) {
  // Entering this mode makes the points 14-bit, so the same mouse heights now give 8192 and 16383
  // instead of 64 and 127.
  ASSERT_TRUE(EnterPencilMode(pencil, kPencilPitchBend, 0xE0, -1));
  Move(0);              // 8192 = 64 x 128
  Move(10, 108);        // 16383 = 127 x 128 + 127
  PencilRelease(p, pencil);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0xE0, 0, 0, 64}, {0xE0, 160, 127, 127}}));
}

TEST_F(Pencil, AFullBufferTakesNoMorePoints) {
  Volume();
  pencil.densityTicks = 1;  // a point on every pixel
  // Runs ten pixels past the capacity; the surplus moves must leave the size as it is.
  for (int32_t px = 0; px < static_cast<int32_t>(kPencilPointCapacity) + 10; ++px) Move(px);
  // (131072 - 64) / 16 = 8188 points of 16 bytes.
  EXPECT_EQ(pencil.points.size(), 8188u);
}

TEST_F(Pencil, VelocitiesAtTheBottomEdgeBecomeOne) {
  // Notes at pixels 0, 30, 60 and 90.
  SetTrack(0, {On(0, 60), Off(240, 60), On(480, 62), Off(720, 62), On(960, 64), Off(1200, 64), On(1440, 65),
               Off(1680, 65)});
  ResetCalls();
  ASSERT_TRUE(EnterPencilMode(pencil, kPencilNoteOnVelocity, 0x90, -1));
  // From pixel 5 the first target is the note-on at pixel 30; the mouse at
  // pixel 65 has passed the notes at 30 and 60; y 148 is value 0 -> 1.
  Move(5, 148);
  Move(65, 148);
  PencilRelease(p, pencil);
  // Note-ons and note-offs alternate here, so the even slots are the note-ons.
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(e[0].data2, 100);
  EXPECT_EQ(e[2].data2, 1);
  EXPECT_EQ(e[4].data2, 1);
  EXPECT_EQ(e[6].data2, 100);
  EXPECT_EQ(e[3].data2, 64);  // note-offs are another type
  EXPECT_EQ(Undo(), std::vector<std::string>{"_QVX-Pencil-Draw"});
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
}

TEST_F(Pencil, NoStrokeWhilePlayingOrWithThePencilOff) {
  // No mode has been entered yet, so this move must do nothing.
  Move(0);
  EXPECT_TRUE(Undo().empty());
  Volume();
  p.host.transportMode = kModePlaying;
  Move(0);
  // A release with no stroke begun reports no change either.
  PencilRelease(p, pencil);
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Entry of a value

TEST(ControllerEntryTable, AnswersAndMenuItems) {
  struct Case {
    const char* name;
    int32_t mode;
    bool wide;
    int32_t typed;
    // The answer in the encoded form WriteController takes. The typed number is limited first and
    // biased afterwards: -500 becomes -127, then 1. For a scale 100 is added, so -100 percent
    // becomes 0.
    int32_t value;
  };
  const Case cases[] = {
      {"set 7-bit 200 -> 127", kWriteSet, false, 200, 127},
      {"set 14-bit 20000 -> 16383", kWriteSet, true, 20000, 16383},
      {"set 14-bit 8192", kWriteSet, true, 8192, 8192},
      {"offset 7-bit -10 -> 118", kWriteOffset, false, -10, 118},
      {"offset 7-bit -500 -> -127 + 128 = 1", kWriteOffset, false, -500, 1},
      {"offset 14-bit +9000 -> 8192 + 8192", kWriteOffset, true, 9000, 16384},
      {"percent -100 -> 0", kWriteScale, false, -100, 0},
      {"percent +150 -> 200", kWriteScale, false, 150, 200},
  };
  for (const Case& c : cases) EXPECT_EQ(ControllerValueFromAnswer(c.mode, c.wide, c.typed), c.value) << c.name;

  EXPECT_EQ(ControllerMenuValue(kWriteSet, true, 64), 8192);  // 64 x 128
  EXPECT_EQ(ControllerMenuValue(kWriteSet, false, 64), 64);
  // Wide menu items step by 128, so the highest set item is 127 x 128 = 16256; 16383 can be
  // reached by typing.
  EXPECT_EQ(ControllerMenuLabel(kWriteSet, true, 127), "16256");
  // offset item j: 2 j - 128, or 128 j - 8192
  EXPECT_EQ(ControllerMenuLabel(kWriteOffset, false, 1), "-126");
  EXPECT_EQ(ControllerMenuLabel(kWriteOffset, false, 64), "0");
  EXPECT_EQ(ControllerMenuLabel(kWriteOffset, false, 65), "+2");
  EXPECT_EQ(ControllerMenuLabel(kWriteOffset, false, 127), "+126");
  EXPECT_EQ(ControllerMenuLabel(kWriteOffset, true, 1), "-8064");
  EXPECT_EQ(ControllerMenuLabel(kWriteOffset, true, 127), "+8064");
  // Item 65 is the offset 128 x 65 - 8192 = 128, and the bias of 8192 brings it to 8320.
  EXPECT_EQ(ControllerMenuValue(kWriteOffset, true, 65), 8320);
  // Scale items step by 2 in the encoded percentage, so 150 stands for +50 percent.
  EXPECT_EQ(ControllerMenuValue(kWriteScale, false, 75), 150);

  ControllerEntryMemory m;
  const PromptText set14 = ControllerEntryPrompt(kWriteSet, true, -1, m);
  EXPECT_EQ(set14.title, "Enter 14 Bit Data Value...");
  EXPECT_EQ(set14.hint, "(0 -<8192>- 16383)");
  EXPECT_EQ(set14.initial, "0");  // -1 is shown as 0
  EXPECT_TRUE(set14.digitsOnly);
  EXPECT_EQ(set14.maxLength, 5);
  // An offset prompt opens with the last offset entered, not with the event's current value, here
  // 10. It also has to accept a sign, so it is not limited to digits.
  m.lastOffset = -5;
  const PromptText offset7 = ControllerEntryPrompt(kWriteOffset, false, 10, m);
  EXPECT_EQ(offset7.hint, "(-127 -<0>- +127)");
  EXPECT_EQ(offset7.initial, "-5");
  EXPECT_FALSE(offset7.digitsOnly);
  EXPECT_EQ(ControllerEntryPrompt(kWriteScale, false, 10, m).title, "Enter Percent Scale Value...");
  EXPECT_EQ(PencilDensityPrompt(120).initial, "120");
  EXPECT_EQ(PencilDensityPrompt(120).hint, "(1 - 5000 Ticks)");
}

struct ControllerEntry : EditFixture {};

TEST_F(ControllerEntry, TypedOffsetIsWrittenAndRemembered) {
  SetTrack(0, {Ev(0xB0, 0, 7, 100), Ev(0xB0, 480, 7, 20)});
  p.view.range = {S(0), S(480), 0};
  ResetCalls();
  ControllerEntryMemory m;
  // The scripted reply to the next prompt. -30 is encoded as 98, which takes 100 to 70 and stops
  // 20 at 0.
  promptAnswers = {std::string("-30")};
  EXPECT_TRUE(ControllerEntryTyped(p, {0xB0, 7, false, -1, 0, 0}, kWriteOffset, -1, m));
  EXPECT_EQ(Events(0)[0].data2, 70);
  EXPECT_EQ(Events(0)[1].data2, 0);  // 20 - 30 -> 0
  EXPECT_EQ(m.lastOffset, -30);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].caption, "Enter 7 Bit Data Offset Value...");
  EXPECT_EQ(prompts[0].initial, "0");

  promptAnswers = {std::nullopt};  // cancelled
  EXPECT_FALSE(ControllerEntryTyped(p, {0xB0, 7, false, -1, 0, 0}, kWriteOffset, -1, m));
  promptAnswers = {std::string("  ")};  // empty
  EXPECT_FALSE(ControllerEntryTyped(p, {0xB0, 7, false, -1, 0, 0}, kWriteOffset, -1, m));
  EXPECT_EQ(Events(0)[0].data2, 70);
  // Counts over all three calls: the cancelled and the blank entry returned false and added no
  // undo point to that of the first.
  EXPECT_EQ(Undo().size(), 1u);
}

TEST_F(ControllerEntry, TypedZeroOnVelocitiesWritesOne) {
  SetTrack(0, {On(0, 60, 90), Off(240, 60)});
  p.view.range = {S(0), S(240), 0};
  ControllerEntryMemory m;
  promptAnswers = {std::string("0")};
  // The typed 0 is a valid answer and the write succeeds; the floor of 1 keeps the note-on from
  // turning into a note-off.
  EXPECT_TRUE(ControllerEntryTyped(p, {0x90, -1, false, -1, 0, 0}, kWriteSet, 90, m));
  EXPECT_EQ(Events(0)[0].data2, 1);
}

}  // namespace

namespace {

TEST(PencilMenu, ItemsEnabledCheckedAndChosen) {
  PencilState pencil;
  pencil.mode = kPencilPan;
  // The last argument is the status of the type currently shown. It affects the current-type item
  // at index 2, while the Pan item stays enabled even with key pressure shown.
  std::vector<PencilMenuItem> items = PencilMenuItems(pencil, true, 0xA0);
  ASSERT_EQ(items.size(), 11u);  // density, 7 modes, 3 separators
  EXPECT_EQ(items[0].text, "Pencil Drawing Density\t120 Ticks");
  EXPECT_EQ(items[1].mode, kPencilMenuSeparator);
  EXPECT_EQ(items[2].text, "Pencil Drawing Mode - Current Controller Type");
  EXPECT_FALSE(items[2].enabled);  // key pressure cannot be drawn
  EXPECT_EQ(items[5].text, "Pencil Drawing Mode - Pan");
  EXPECT_TRUE(items[5].enabled);
  EXPECT_TRUE(items[5].checked);
  EXPECT_FALSE(items[4].checked);
  EXPECT_EQ(items[10].text, "Pencil Drawing Mode - Note OFF Velocity");
  // The menu is given a status without a controller number, so 0xB0 is enough to enable the item
  // here, whereas EnterPencilMode also refuses controller -1.
  EXPECT_TRUE(PencilMenuItems(pencil, true, 0xB0)[2].enabled);
  EXPECT_FALSE(PencilMenuItems(pencil, true, 130)[2].enabled);
  EXPECT_FALSE(PencilMenuItems(pencil, true, -1)[2].enabled);
  // With the second argument false every entry is disabled, density and separators included.
  for (const PencilMenuItem& item : PencilMenuItems(pencil, false, 0xB0)) EXPECT_FALSE(item.enabled) << item.text;

  // Choosing the mode that is already on switches the pencil off; another mode is entered
  // directly, without leaving first.
  EXPECT_EQ(PencilMenuChoice(pencil, kPencilPan), PencilMenuAction::kLeave);
  EXPECT_EQ(PencilMenuChoice(pencil, kPencilVolume), PencilMenuAction::kEnter);
  EXPECT_EQ(PencilMenuChoice(pencil, kPencilMenuDensity), PencilMenuAction::kSetDensity);
  EXPECT_EQ(PencilMenuChoice(pencil, kPencilMenuSeparator), PencilMenuAction::kNothing);
}

}  // namespace
