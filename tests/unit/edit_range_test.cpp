// Range operations: marking, the range commands, the range clipboard, the
// grid table and the random source. Positions are in the default map
// (45.9375 samples per tick, S(t) = t / 16 * 735).
#include <functional>
#include <random>

#include "edit/edit_clock.h"
#include "edit/edit_menus.h"
#include "edit/edit_prompts.h"
#include "edit/range_ops.h"
#include "edit_fixture.h"
#include "timebase/tempo_refresh.h"

namespace {

using N = Note4;

// Collects the flags in event order, so a test can compare the marks of a whole track with one
// vector. The tests print notes through Brief, whose rows hold status, tick and two data bytes, so
// marks and sample positions need checks of their own.
std::vector<uint8_t> Flags(const std::vector<SeqEvent>& events) {
  std::vector<uint8_t> f;
  for (const SeqEvent& e : events) f.push_back(e.flags);
  return f;
}

// Adds nothing to EditFixture. It gives these tests a suite name and serves as the base of the
// fixtures below that preload a track or take parameters.
struct RangeOps : EditFixture {};

// ---------------------------------------------------------------------------
// GridTicks and RandomInRange

TEST(GridTicksTable, LengthsAt480TicksPerQuarter) {
  // The index is the grid code. Code 0 has no length, 1 to 7 halve from the whole note (1920) down
  // to 30, 8 to 14 are 1.5 times those values (1920 gives 2880), and 15 to 21 are two thirds of
  // them (1920 gives 1280, 30 gives 20).
  const int32_t expected[22] = {-1,   1920, 960, 480, 240, 120, 60,  30, 2880, 1440, 720,
                                360,  180,  90,  45,  1280, 640, 320, 160, 80, 40, 20};
  for (int32_t code = 0; code <= 21; ++code) EXPECT_EQ(GridTicksForCode(480, code), expected[code]) << code;
  // The codes just outside 0..21 on both sides must give the no-grid value and not read past the
  // table.
  EXPECT_EQ(GridTicksForCode(480, 22), kNoGrid);
  EXPECT_EQ(GridTicksForCode(480, -1), kNoGrid);
}

TEST(GridTicksTable, LengthsFloorAtOtherResolutions) {
  // 96 per quarter: a dotted 64th is 96 * 0.09375 = 9, the triplets
  // 256, 128, 64, 32, 16, 8, 4; 100 per quarter: 266.67 floors to 266.
  EXPECT_EQ(GridTicksForCode(96, 14), 9);
  const int32_t triplets[7] = {256, 128, 64, 32, 16, 8, 4};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(GridTicksForCode(96, 15 + i), triplets[i]);
  EXPECT_EQ(GridTicksForCode(100, 15), 266);
  // A whole note at 100 per quarter is 400 ticks, so a 64th is 6.25 and its triplet 4.17, which
  // floors to 4.
  EXPECT_EQ(GridTicksForCode(100, 21), 4);
}

// The grid quotient by multiplication against the division itself, at the
// ends of the word and around every multiple near them.
TEST(GridDividerTable, QuotientsEqualTheDivision) {
  // The fixed seed gives the same numerators on every run with a given library, so a failure can
  // be reproduced.
  std::mt19937 rng(5);
  std::uniform_int_distribution<uint32_t> any;
  // The divisors cover 1, powers of two, ordinary tick lengths, and the neighbourhoods of 2^16,
  // 2^31 and the largest word, where a rounded multiplier or a shift is most likely to be off by
  // one.
  for (uint32_t d : {1u, 2u, 3u, 7u, 10u, 24u, 240u, 480u, 1920u, 7680u, 65535u, 65536u, 1000003u, 0x7FFFFFFFu,
                     0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    const GridDivider divider(d);
    std::vector<uint32_t> numerators = {0u, 1u, d - 1, d, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u};
    // For the largest divisor d + 1 would wrap to 0, which is already in the list.
    if (d < 0xFFFFFFFFu) numerators.push_back(d + 1);
    const uint32_t top = 0xFFFFFFFFu / d * d;  // the last multiple
    // Takes up to three multiples from the top down, with two numerators on either side of each.
    // The sum is computed in 64 bits and the cast wraps it modulo 2^32, so a step past either end
    // of the word still gives a valid numerator. The check compares with n / d itself, so it does
    // not matter which multiple a wrapped value lands near.
    for (uint32_t k = 0; k < 3 && top >= k * d; ++k)
      for (int64_t j = -2; j <= 2; ++j) numerators.push_back(static_cast<uint32_t>(top - k * d + j));
    for (int i = 0; i < 2000; ++i) numerators.push_back(any(rng));
    // The assertion leaves the test at the first mismatch, so one bad divisor does not print
    // thousands of failures.
    for (uint32_t n : numerators) ASSERT_EQ(divider.Quotient(n), n / d) << n << " / " << d;
  }
}

// GridTicks reads the current grid note at each call. Code 18 is an eighth triplet, 240 * 2 / 3 =
// 160, and code 0 means no grid.
TEST_F(RangeOps, GridTicksFollowsTheGridNote) {
  EXPECT_EQ(GridTicks(p), 480);  // quarter at load
  p.edit.gridNote = 18;
  EXPECT_EQ(GridTicks(p), 160);
  p.edit.gridNote = 0;
  EXPECT_EQ(GridTicks(p), kNoGrid);
}

// The low byte of the counter is XORed with itself shifted left by one, read as a signed byte, and
// then moved by the width of the range (here 20) until it lies inside. Fixing the counter
// therefore fixes the result.
TEST_F(RangeOps, RandomInRangeFromTheCounter) {
  // c = 0x40: 0x40 ^ 0x80 = 0xC0 = -64, then +20 three times: -4.
  t.host.counterValue = 0x40;
  EXPECT_EQ(RandomInRange(p, -10, 10), -4);
  // c = 0x3F: 0x3F ^ 0x7E = 0x41 = 65, then -20 three times: 5.
  t.host.counterValue = 0x3F;
  EXPECT_EQ(RandomInRange(p, -10, 10), 5);
  // Only the low 32 bits count.
  t.host.counterValue = 0x1'0000'003Full;
  EXPECT_EQ(RandomInRange(p, -10, 10), 5);
  // Without a counter frequency the result is 0. The counter still holds the value that gave 5
  // just above, so the 0 comes from the frequency alone.
  t.host.counterFrequencyValue = 0;
  EXPECT_EQ(RandomInRange(p, -10, 10), 0);
}

// Runs through all 256 low bytes for each range. The pairs {5, 6} and {-127, -126} are one wide
// and do not contain 0, so a result that stopped short of the range or fell back to 0 would show.
TEST_F(RangeOps, RandomInRangeStaysInsideEveryRange) {
  const int8_t ranges[][2] = {{-10, 10}, {-127, 127}, {-12, 12}, {5, 6}, {-100, 100}, {-127, -126}, {0, 127}};
  for (const auto& r : ranges)
    for (uint64_t c = 0; c < 256; ++c) {
      t.host.counterValue = c;
      const int8_t v = RandomInRange(p, r[0], r[1]);
      // The casts to int make the limits print as numbers; an int8_t would be streamed as a
      // character.
      EXPECT_GE(v, r[0]) << int(r[0]) << ".." << int(r[1]) << " counter " << c;
      EXPECT_LE(v, r[1]) << int(r[0]) << ".." << int(r[1]) << " counter " << c;
    }
}

// ---------------------------------------------------------------------------
// Marking

// Track 0, in sample order: a note 50 from before the range ending inside
// it, a note 60 inside running past the end, a controller inside, a note 62
// starting exactly at the end. The range is S(480) .. S(1920).
struct Marking : RangeOps {
  // The base SetUp has to run first, because SetTrack writes into the plugin state it prepares.
  // The flag vectors below follow this order: 0 and 1 are the note-on and note-off of 50, 2 the
  // note-on of 60, 3 and 4 the controllers, 5 the note-on of 62, 6 and 7 the note-offs of 60 and
  // 62.
  void SetUp() override {
    RangeOps::SetUp();
    SetTrack(0, {On(0, 50), Off(480, 50), On(960, 60), Ev(0xB0, 1200, 7, 50), Ev(0xB0, 1216, 10, 50), On(1920, 62),
                 Off(2400, 60), Off(2880, 62)});
  }
};

TEST_F(Marking, NotesBeginningInsideKeepTheirNoteOffAfterTheRange) {
  MarkRange(p, 0, S(480), S(1920), MarkKind::kNotes);
  // A marked event carries the value 3. Index 6 lies at 2400, past the range, but is marked with
  // its note-on at 960. Index 5 starts exactly at 1920 and stays clear, so the end of the range is
  // exclusive.
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{0, 0, 3, 0, 0, 0, 3, 0}));
  EXPECT_TRUE(p.edit.clipboard.rowMarked[0]);
  // The marking also records its own span and the first row that holds something, which a later
  // paste needs to work out how far to shift the events.
  EXPECT_EQ(p.edit.clipboard.operatedStart, S(480));
  EXPECT_EQ(p.edit.clipboard.operatedEnd, S(1920));
  EXPECT_EQ(p.edit.clipboard.firstMarkedRow, 0);
}

TEST_F(Marking, AllEventsAddsTheOtherEventsInside) {
  MarkRange(p, 0, S(480), S(1920), MarkKind::kAllEvents);
  // Index 1, the note-off of 50, sits exactly on the start of the range and still stays unmarked:
  // a note-off follows its note-on, and that one lies before the range.
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{0, 0, 3, 3, 3, 0, 3, 0}));
}

TEST_F(Marking, DataEventsFollowTheControllerView) {
  // With the view on controller 10 the event at index 4 is taken and controller 7 at index 3 is
  // not. Notes are left alone by this kind of marking whatever the view shows.
  p.edit.controllerView.status = 0xB0;
  p.edit.controllerView.controller = 10;
  MarkRange(p, 0, S(480), S(1920), MarkKind::kDataEvents);
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 0, 0}));
  p.edit.controllerView.controller = kAnyController;
  MarkRange(p, 0, S(480), S(1920), MarkKind::kDataEvents);
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{0, 0, 0, 3, 3, 0, 0, 0}));
}

TEST_F(Marking, MarkedTracksAreWalkedTogether) {
  SetTrack(2, {On(960, 40), Off(1200, 40)});
  SetTrack(5, {On(0, 40), Off(100 * 16, 40)});  // marked, but nothing starts inside
  p.store.settings.trackMarked[2] = 1;
  p.store.settings.trackMarked[5] = 1;
  p.store.settings.trackMarked[0] = 0;
  // The row passed in is 5, itself a marked track, so the marked tracks 2 and 5 are searched.
  // Track 0 has a note inside the range but is not marked and must stay untouched. The first
  // marked row is the lowest one where an event was found, so it is 2, not the row passed in.
  MarkRange(p, 5, S(480), S(1920), MarkKind::kNotes);
  EXPECT_EQ(p.edit.clipboard.firstMarkedRow, 2);
  EXPECT_FALSE(p.edit.clipboard.rowMarked[0]);
  EXPECT_TRUE(p.edit.clipboard.rowMarked[2]);
  EXPECT_FALSE(p.edit.clipboard.rowMarked[5]);
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Marking, NothingInSelectModeOrForAnEmptyRange) {
  // Two separate refusals: a range whose start equals its end, and then a valid range while select
  // mode is on. Neither may leave a flag or a marked row behind.
  MarkRange(p, 0, S(480), S(480), MarkKind::kNotes);
  p.edit.selectMode = true;
  MarkRange(p, 0, S(480), S(1920), MarkKind::kNotes);
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(p.edit.clipboard.rowMarked[0]);
}

TEST_F(RangeOps, AnEmptyMarkedRangeIsReportedAndNothingElseHappens) {
  SetTrack(0, {On(960, 60), Off(1200, 60)});
  QuantizeRange(p, 0, S(480), S(480), kSnapPlain, true, SnapToGridTicks);
  // The transposition by 0 still brings up the box, so the check for an empty range comes before
  // the check for an amount that changes nothing. Two commands therefore give two boxes.
  TransposeRange(p, 0, S(480), S(480), 0);
  ASSERT_EQ(t.host.boxes.size(), 2u);
  EXPECT_EQ(t.host.boxes[0].text, "No Currently Marked Range!");
  EXPECT_EQ(t.host.boxes[0].title, "WARNING!");
  // The style is a set of bits, so the icon is masked out before the comparison and other bits,
  // such as the buttons, do not matter.
  EXPECT_EQ(t.host.boxes[0].style & kBoxIconWarning, kBoxIconWarning);
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{0, 0}));
}

// ---------------------------------------------------------------------------
// Labels: one undo point per range command, then service 23.

struct RangeLabelCase {
  const char* name;
  // Runs the command, or the short sequence of commands, that must produce exactly one undo point.
  std::function<void(Plugin&)> run;
  const char* label;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure; std::function has no readable form.
void PrintTo(const RangeLabelCase& c, std::ostream* os) { *os << c.name; }

class RangeLabels : public RangeOps, public ::testing::WithParamInterface<RangeLabelCase> {};

TEST_P(RangeLabels, OneUndoPointWithItsLabel) {
  SetTrack(0, {On(960, 60), Off(1200, 60)});
  // Fixes the random deviation at 3, so the humanize and randomize cases have a real change to
  // make.
  t.host.counterValue = CounterFor(3);
  // Drops the calls recorded during setup. Without it, the check below that the first recorded
  // call is the undo point would see older calls.
  ResetCalls();
  GetParam().run(p);
  ASSERT_EQ(Undo(), std::vector<std::string>{GetParam().label});
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  // The undo point has to come before any other host service, so that it captures the state from
  // before the change.
  EXPECT_EQ(t.host.calls.front().code, kSvcUndoPoint);
}

// The range shared by the table and the tests below. The note at 960..1200 that those tests set up
// lies wholly inside it.
constexpr uint32_t kA = S(480), kB = S(1920);
const RangeLabelCase kRangeLabelCases[] = {
    {"Quantize", [](Plugin& p) { QuantizeRange(p, 0, kA, kB, kSnapPlain, true, SnapToGridTicks); },
     "_QVX-Quantize-Range"},
    {"Humanize", [](Plugin& p) { HumanizeRange(p, 0, kA, kB, true); }, "_QVX-Humanize-Range"},
    {"DurationGrid", [](Plugin& p) { DurationRange(p, 0, kA, kB, 0, 0); }, "_QVX-Change-Notes-Duration-Range"},
    {"DurationScale", [](Plugin& p) { DurationRange(p, 0, kA, kB, 1, 50); }, "_QVX-Change-Notes-Duration-Range"},
    {"VelocityOn", [](Plugin& p) { VelocityRange(p, 0, kA, kB, false, 3, kVelocityOffset); },
     "_QVX-Change-Notes-On-Vel-Range"},
    {"VelocityOff", [](Plugin& p) { VelocityRange(p, 0, kA, kB, true, 3, kVelocityOffset); },
     "_QVX-Change-Notes-Off-Vel-Range"},
    {"RandomizeOn", [](Plugin& p) { RandomizeVelocityRange(p, 0, kA, kB, false); },
     "_QVX-Randomize-Notes-On-Vel-Range"},
    {"RandomizeOff", [](Plugin& p) { RandomizeVelocityRange(p, 0, kA, kB, true); },
     "_QVX-Randomize-Notes-Off-Vel-Range"},
    {"Transpose", [](Plugin& p) { TransposeRange(p, 0, kA, kB, 12); }, "_QVX-Change-Notes-Pitch-Range"},
    {"Paste",
     [](Plugin& p) {
       // The case expects a single undo label for both calls, so copying must take none: it marks
       // events but changes no music.
       CopyRange(p, 0, kA, kB);
       PasteRange(p, 1, kB, {.copy = true, .moveRange = false, .replace = false});
     },
     "_QVX-Paste-Range"},
    {"MoveRange", [](Plugin& p) { MoveRange(p, 0, kA, kB, 1, 0, false, false); }, "_QVX-Paste-Range"},
};

// The case name becomes part of the test name, so it may hold only letters, digits and underscores
// and must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Commands, RangeLabels, ::testing::ValuesIn(kRangeLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RangeOps, SelectModeAsksNothingAndChangesNothing) {
  SetTrack(0, {On(960, 60), Off(1200, 60)});
  p.edit.selectMode = true;
  // An answer is ready, so the prompt would go through if it were opened. The empty prompt list
  // below shows that select mode is checked before the user is asked.
  promptAnswers = {std::string("5")};
  VelocityRangeFromKeyboard(p, 0, kA, kB, false, kVelocitySet);
  TransposeRange(p, 0, kA, kB, 12);
  HumanizeRange(p, 0, kA, kB, true);
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 960, 60, 100}, {0x80, 1200, 60, 64}}));
}

TEST_F(RangeOps, NoGridPercent100OrTranspose0TakeNoUndoPoint) {
  SetTrack(0, {On(960, 60), Off(1200, 60)});
  // Without a grid note, mode 0 of DurationRange has no length to set. In mode 1 the value is a
  // percentage of the present length, so 100 keeps every note. Menu item 48 is the 0 semitone
  // entry. All these calls must return before the undo point is taken.
  p.edit.gridNote = 0;
  DurationRange(p, 0, kA, kB, 0, 0);
  DurationRange(p, 0, kA, kB, 1, 100);
  TransposeRange(p, 0, kA, kB, 0);
  TransposeRangeByMenu(p, 0, kA, kB, 48);
  TransposeRangeByMenu(p, 0, kA, kB, kMenuCancelled);
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
}

// ---------------------------------------------------------------------------
// Quantize and humanize

TEST_F(RangeOps, QuantizeRangeSnapsMarkedNotesAndClearsTheirMarks) {
  // Sets the grid that the fake host snaps to: a quarter note, expressed in samples.
  hostGridSamples = S(480);
  // 736 is past the middle of its quarter; the note-off lies after the range.
  SetTrack(0, {On(592, 60), On(736, 62), Off(1072, 60), Off(2000, 62), On(2400, 64), Off(2600, 64)});
  // The argument true moves the entire note. The first one goes back by 592 - 480 = 112 ticks, so
  // its end goes from 1072 to 960; the second goes on by 960 - 736 = 224, which takes its end from
  // 2000 to 2224. The note at 2400 starts after the range and stays.
  QuantizeRange(p, 0, S(480), S(1920), kSnapPlain, true, SnapWithHost);
  const std::vector<SeqEvent> e = Events(0);
  // 592 -> 480 and 736 -> 960 (so the end of the first and the start of the
  // second share a sample and keep their order); the note-off after the
  // range moves along by 224 ticks.
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 480, 60, 100}, {0x90, 960, 62, 100}, {0x80, 960, 60, 64},
                                      {0x80, 2224, 62, 64}, {0x90, 2400, 64, 100}, {0x80, 2600, 64, 64}}));
  // The note-ons lost their marks.
  EXPECT_EQ(e[0].flags, 0);
  EXPECT_EQ(e[1].flags, 0);
  EXPECT_EQ(Count(kSvcSetGridSnap), 2);
}

TEST_F(RangeOps, QuantizeRangeOnTheTickGridWithoutTheWholeNote) {
  p.edit.gridNote = 4;  // eighths: 240 ticks
  SetTrack(0, {On(256, 60), Off(400, 60), On(464, 62), Off(480, 62), On(720, 64), Off(1000, 64)});
  QuantizeRange(p, 0, S(240), S(960), kSnapPlain, false, SnapToGridTicks);
  // 256 -> 240 (16 ticks into the interval) and its end stays; 464 -> 480
  // (224 ticks in, past the middle) lands on its own end, which goes on by
  // the same 16 ticks; 720 lies on a line and stays.
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 240, 60, 100}, {0x80, 400, 60, 64}, {0x90, 480, 62, 100},
                                      {0x80, 496, 62, 64}, {0x90, 720, 64, 100}, {0x80, 1000, 64, 64}}));
  // Each event stores its position twice, as ticks and as samples, and a move has to update both.
  for (const SeqEvent& ev : e) EXPECT_EQ(ev.sample, S(ev.tick));
  EXPECT_EQ(Flags(e), std::vector<uint8_t>(6, 0));
}

// One humanize run: the deviation d in ticks that the counter is set to produce, whether the
// note-off moves along, and the events expected afterwards.
struct HumanizeCase {
  const char* name;
  int8_t d;
  bool entire;
  std::vector<N> expected;
};

void PrintTo(const HumanizeCase& c, std::ostream* os) { *os << c.name; }

class Humanize : public RangeOps, public ::testing::WithParamInterface<HumanizeCase> {};

TEST_P(Humanize, MovesMarkedNotesByTheRandomTicks) {
  const HumanizeCase& c = GetParam();
  SetTrack(0, {On(480, 60), Off(960, 60)});
  // The default deviation settings are -12 and 12, so the cases with 12 and -12 sit on the two
  // ends of the allowed range.
  t.host.counterValue = CounterFor(c.d);
  HumanizeRange(p, 0, S(0), S(1920), c.entire);
  EXPECT_EQ(Brief(Events(0)), c.expected);
}

const HumanizeCase kHumanizeCases[] = {
    {"LaterEntire", 12, true, {{0x90, 492, 60, 100}, {0x80, 972, 60, 64}}},
    {"LaterStartOnly", 12, false, {{0x90, 492, 60, 100}, {0x80, 960, 60, 64}}},
    {"EarlierEntire", -12, true, {{0x90, 468, 60, 100}, {0x80, 948, 60, 64}}},
    {"Zero", 0, true, {{0x90, 480, 60, 100}, {0x80, 960, 60, 64}}},
};

INSTANTIATE_TEST_SUITE_P(Deviations, Humanize, ::testing::ValuesIn(kHumanizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RangeOps, HumanizeNearZeroKeepsTheNoteLength) {
  // A note at tick 3 (sample 138) to tick 483 (sample 22188) moved by -12
  // starts at 0; its end moves by the 3 ticks the start really moved.
  SetTrack(0, {{kEventKind, 138, 3, 0x90, 60, 100, 0}, {kEventKind, 22188, 483, 0x80, 60, 64, 0}});
  t.host.counterValue = CounterFor(-12);
  HumanizeRange(p, 0, 0, S(480), true);
  const std::vector<SeqEvent> e = Events(0);
  // The start can go back by 3 ticks and no further, so the end goes from 483 to 480 and the
  // length stays 480. Moving the end by the full 12 would shorten the note to 471.
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}}));
  EXPECT_EQ(e[0].sample, 0u);
  EXPECT_EQ(e[1].sample, S(480));
}

TEST_F(RangeOps, HumanizeStartOnlyMovesTheEndOnceTheStartReachesIt) {
  // A note over 480..492: the end stays while the new start lies before
  // it, and goes to new start + d once the start is at or after it.
  struct Case {
    int8_t d;
    uint32_t start, end;
  } cases[] = {{11, 491, 492}, {12, 492, 504}, {-12, 468, 492}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.d));
    // The note is rebuilt in each round because the previous one moved it. Tick 492 is not a
    // multiple of 16, so its sample comes from the plugin's own conversion, which the check below
    // uses again for the moved end.
    SetTrack(0, {On(480, 60), {kEventKind, EventSampleFromTick(p, 492), 492, 0x80, 60, 64, 0}});
    t.host.counterValue = CounterFor(c.d);
    HumanizeRange(p, 0, S(0), S(960), false);
    const std::vector<SeqEvent> e = Events(0);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, c.start, 60, 100}, {0x80, c.end, 60, 64}}));
    EXPECT_EQ(e[1].sample, EventSampleFromTick(p, c.end));
  }
}

TEST_F(RangeOps, HumanizeStaysWithinTheDeviationSettings) {
  // The limits are deliberately uneven: with -5 and 7 the start must lie in 475..487, so swapped
  // or mirrored limits would show. The track is set again for each counter value, or the
  // deviations would add up.
  p.edit.humanizeMin = -5;
  p.edit.humanizeMax = 7;
  for (uint64_t c = 0; c < 256; ++c) {
    SetTrack(0, {On(480, 60), Off(960, 60)});
    t.host.counterValue = c;
    HumanizeRange(p, 0, S(0), S(960), true);
    const std::vector<SeqEvent> e = Events(0);
    EXPECT_GE(e[0].tick, 475u) << c;
    EXPECT_LE(e[0].tick, 487u) << c;
    EXPECT_EQ(e[1].tick - e[0].tick, 480u) << c;
  }
}

// ---------------------------------------------------------------------------
// Durations, velocities, transposition

TEST_F(RangeOps, DurationRangeToGridAndScaled) {
  SetTrack(0, {On(480, 60), On(960, 62), Off(1200, 62), Off(2400, 60), On(2400, 64), Off(2880, 64)});
  p.edit.gridNote = 5;  // sixteenth: 120
  // With a grid of 120 ticks the ends become 480 + 120 = 600 and 960 + 120 = 1080. The end of 60
  // was behind the whole of note 62 and now comes before it, so the track has to be sorted again.
  // Note 64 starts after the range and keeps its length.
  DurationRange(p, 0, S(480), S(1920), 0, 0);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 60, 100}, {0x80, 600, 60, 64}, {0x90, 960, 62, 100},
                                              {0x80, 1080, 62, 64}, {0x90, 2400, 64, 100}, {0x80, 2880, 64, 64}}));
  // A percentage of 0 would give notes without length, so the result is raised to one tick: 480 to
  // 481 and 960 to 961.
  DurationRange(p, 0, S(480), S(1920), 1, 0);  // -100 %: one tick each
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(e[1].tick, 481u);
  EXPECT_EQ(e[3].tick, 961u);
  EXPECT_EQ(e[5].tick, 2880u);
}

TEST_F(RangeOps, DurationRangeByPromptAndMenuShareTheDurationValues) {
  SetTrack(0, {On(480, 60), Off(960, 60)});
  // The typed number is a change, not the final percentage: 50 is remembered as 150, and 480 ticks
  // become 720, which puts the end at 480 + 720 = 1200.
  promptAnswers = {std::string("50")};
  DurationRangeFromPrompt(p, 0, S(0), S(960));
  EXPECT_EQ(Events(0)[1].tick, 1200u);
  EXPECT_EQ(p.edit.remembered.durationScaleTyped, 150);
  // Menu item i stands for 2 * i percent of the present length, so item 25 halves the 720 ticks
  // left by the prompt to 360 and the end lands on 840.
  DurationRangeFromMenu(p, 0, S(0), S(960), 25);  // -50 %
  EXPECT_EQ(Events(0)[1].tick, 840u);
  EXPECT_EQ(p.edit.remembered.durationScaleMenuItem, 25);
}

TEST_F(RangeOps, VelocityRangePromptStartsFrom100Or64AndLimits) {
  SetTrack(0, {On(480, 60, 90), Off(960, 60, 40), On(2400, 62, 90), Off(2880, 62, 40)});
  // The answers are used in order. Setting 300 is limited to 127, and the offset takes the
  // note-off velocity from 40 to -60, which is raised to 1. Velocities stay within 1..127, because
  // a note-on with velocity 0 counts as a note-off in MIDI.
  promptAnswers = {std::string("300"), std::string("-100")};
  VelocityRangeFromKeyboard(p, 0, S(0), S(1920), false, kVelocitySet);
  VelocityRangeFromKeyboard(p, 0, S(0), S(1920), true, kVelocityOffset);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].initial, "100");
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 60, 127}, {0x80, 960, 60, 1}, {0x90, 2400, 62, 90},
                                              {0x80, 2880, 62, 40}}));
  EXPECT_EQ(Undo().size(), 2u);
  // The set menu starts at velocity 1, so item 63 sets 64. The menu built afterwards has that same
  // item checked, which shows that the choice was remembered.
  VelocityRangeFromMenu(p, 0, S(0), S(1920), true, kVelocitySet, 63);  // 64
  EXPECT_EQ(Events(0)[1].data2, 64);
  EXPECT_EQ(HasFlag(VelocityValueMenu(p, true, kVelocitySet, true)[63], kMenuChecked), true);
}

TEST_F(RangeOps, RandomizeVelocityRangeStaysWithin1To127) {
  SetTrack(0, {On(480, 60, 120), Off(960, 60, 5), On(1200, 62, 5), Off(1440, 62, 120)});
  // The counter does not advance between notes here, so both note-ons get the same +10: 120 is
  // limited to 127 and 5 becomes 15. The second run changes note-offs by -10 in the same way.
  t.host.counterValue = CounterFor(10);
  RandomizeVelocityRange(p, 0, S(0), S(1920), false);
  EXPECT_EQ(Events(0)[0].data2, 127);  // 130
  EXPECT_EQ(Events(0)[2].data2, 15);
  t.host.counterValue = CounterFor(-10);
  RandomizeVelocityRange(p, 0, S(0), S(1920), true);
  EXPECT_EQ(Events(0)[1].data2, 1);  // -5
  EXPECT_EQ(Events(0)[3].data2, 110);
}

TEST_F(RangeOps, TransposeRangeLimitsAtThePitchEnds) {
  SetTrack(0, {On(480, 120), On(480, 60), Off(960, 120), Off(960, 60)});
  // Each pitch is limited on its own, so intervals are not kept: 120 + 12 stops at 127 while 60
  // goes to 72. The way back starts from the limited values, giving 127 - 100 = 27, and 72 - 100
  // stops at 0.
  TransposeRange(p, 0, S(0), S(1920), 12);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 127, 100}, {0x90, 480, 72, 100}, {0x80, 960, 127, 64},
                                              {0x80, 960, 72, 64}}));
  TransposeRange(p, 0, S(0), S(1920), -100);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 27, 100}, {0x90, 480, 0, 100}, {0x80, 960, 27, 64},
                                              {0x80, 960, 0, 64}}));
}

TEST_F(RangeOps, TransposeRangeThatMergesNotesRepairsThePairs) {
  SetTrack(0, {On(0, 126), On(480, 127, 90), Off(960, 126), Off(1440, 127)});
  // Both pitches end at 127, so two notes overlap on one key. The first is ended where the second
  // starts, and the second keeps the note-off at 1440; the one at 960 must not remain, or it would
  // cut the second note short.
  TransposeRange(p, 0, S(0), S(1920), 12);
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 0, 127, 100}, {0x80, 480, 127, 64}, {0x90, 480, 127, 90},
                                      {0x80, 1440, 127, 64}}));
  // The inserted end lies one sample before the next start. In ticks both round to 480, so it is
  // the sample position that puts the note-off first.
  EXPECT_EQ(e[1].sample, S(480) - 1);
}

TEST_F(RangeOps, TransposeRangeOntoASoundingNoteRepairsThePairs) {
  // Only 62 (480..1440) starts inside the range; moved down onto 60 while 60
  // sounds (0..960), it would give two note-ons and then two note-offs.
  SetTrack(0, {On(0, 60), On(480, 62), Off(960, 60), Off(1440, 62)});
  // Note 60 starts before the range and is not marked, so the repair has to look at unmarked notes
  // of the same pitch as well.
  TransposeRange(p, 0, S(240), S(1200), -2);
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0x90, 480, 60, 100},
                                      {0x80, 1440, 60, 64}}));
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].sample, S(480) - 1);
  // Copied and pasted, every note keeps its note-off.
  CopyRange(p, 0, S(0), S(1200));
  PasteRange(p, 1, S(1920), {.copy = true, .moveRange = false, .replace = false});
  EXPECT_EQ(Brief(Events(1)), (std::vector<N>{{0x90, 1920, 60, 100}, {0x80, 2400, 60, 64}, {0x90, 2400, 60, 100},
                                              {0x80, 3360, 60, 64}}));
}

TEST_F(RangeOps, TransposeMenuChoiceIsRemembered) {
  SetTrack(0, {On(480, 60), Off(960, 60)});
  // Item i is i - 48 semitones, so item 60 is +12, and the same index is kept to check the entry
  // next time.
  TransposeRangeByMenu(p, 0, S(0), S(1920), 60);  // +12
  EXPECT_EQ(Events(0)[0].data1, 72);
  EXPECT_EQ(p.edit.remembered.transposeMenuItem, 60);
  EXPECT_TRUE(HasFlag(TransposeMenu(p.edit.remembered.transposeMenuItem)[60], kMenuChecked));
}

// ---------------------------------------------------------------------------
// Copy, move and paste

// Track 0: note 60 over 480..960, a controller at 1200, and a note 62 at
// 1680 that starts after the range S(480)..S(1440).
struct Clipboard : RangeOps {
  // Indexes for the flag checks: 0 and 1 are the note 60, 2 the controller, 3 and 4 the note 62,
  // which the usual range must leave out.
  void SetUp() override {
    RangeOps::SetUp();
    SetTrack(0, {On(480, 60), Off(960, 60), Ev(0xB0, 1200, 7, 50), On(1680, 62), Off(1800, 62)});
  }
};

TEST_F(Clipboard, CopyPasteToAnotherRowAndTime) {
  CopyRange(p, 0, S(480), S(1440));
  // Events are shifted by the distance from the start of the copied range to the paste position,
  // 1920 - 480 = 1440 ticks, so the controller goes from 1200 to 2640. The copies must arrive
  // without marks, or they would count as part of the clipboard next time.
  PasteRange(p, 2, S(1920), {.copy = true, .moveRange = false, .replace = false});
  const std::vector<SeqEvent> e = Events(2);
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 1920, 60, 100}, {0x80, 2400, 60, 64}, {0xB0, 2640, 7, 50}}));
  EXPECT_EQ(e[2].sample, S(2640));
  EXPECT_EQ(Flags(e), (std::vector<uint8_t>{0, 0, 0}));
  // The source keeps its marks: the clipboard can be pasted again.
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{3, 3, 3, 0, 0}));
  // The now position moves to the end of what was pasted: tick 2880.
  EXPECT_EQ(p.host.nowPosition, S(2880));
  // The now position advances by the length of the copied range, 960 ticks, and not just to the
  // last pasted event at 2640. Asserting one locate call first ensures that the loop below has a
  // value to check.
  ASSERT_EQ(Count(kSvcLocate), 1);
  for (const FakeServiceCall& c : t.host.calls)
    if (c.code == kSvcLocate) {
      EXPECT_EQ(c.value, static_cast<int32_t>(S(2880)));
    }
}

TEST_F(Clipboard, ThreePastesAtTheNowPositionLieEndToEnd) {
  CopyRange(p, 0, S(480), S(1440));
  p.host.nowPosition = S(1920);
  // Each paste moves the now position on by the range length, so the loop lands at 1920, 2880 and
  // 3840. The silence between the controller and the end of the range is part of the distance.
  for (int i = 0; i < 3; ++i) PasteRange(p, 1, p.host.nowPosition, {.copy = true, .moveRange = false, .replace = false});
  EXPECT_EQ(Brief(Events(1)), (std::vector<N>{{0x90, 1920, 60, 100}, {0x80, 2400, 60, 64}, {0xB0, 2640, 7, 50},
                                              {0x90, 2880, 60, 100}, {0x80, 3360, 60, 64}, {0xB0, 3600, 7, 50},
                                              {0x90, 3840, 60, 100}, {0x80, 4320, 60, 64}, {0xB0, 4560, 7, 50}}));
  EXPECT_EQ(Undo().size(), 3u);
}

TEST_F(Clipboard, MoveRangeTakesTheEventsAwayAndMovesTheMarkedRange) {
  MoveRange(p, 0, S(480), S(1440), 1, S(0), false, false);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 1680, 62, 100}, {0x80, 1800, 62, 64}}));
  EXPECT_EQ(Brief(Events(1)), (std::vector<N>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0xB0, 720, 7, 50}}));
  // The marked range in the view follows the events to row 1 and keeps its length of 960 ticks.
  // Unlike a paste, the move sends no locate call.
  EXPECT_EQ(p.view.range.start, S(0));
  EXPECT_EQ(p.view.range.end, S(960));
  EXPECT_EQ(p.view.range.row, 1);
  EXPECT_EQ(Count(kSvcLocate), 0);
  // The clipboard is empty now: another paste adds nothing.
  PasteRange(p, 3, S(0), {.copy = true, .moveRange = false, .replace = false});
  EXPECT_EQ(Events(3).size(), 0u);
}

TEST_F(Clipboard, ReplaceClearsTheDestinationSpanFirst) {
  SetTrack(2, {On(1600, 40), Ev(0xB0, 2160, 1, 1), Ev(0xB0, 3008, 1, 2), Off(3200, 40)});
  CopyRange(p, 0, S(480), S(1440));
  PasteRange(p, 2, S(1920), {.copy = true, .moveRange = false, .replace = true});
  // The span S(1920) .. S(2880) is emptied: the controller at 2160 goes, the
  // note 40 is cut to end at S(1920) - 1 and resume at S(2880) + 1.
  const std::vector<SeqEvent> e = Events(2);
  // The note-off put in at the cut carries 100 in its last byte, where the note's own note-off at
  // 3200 has 64, so the two can be told apart. The pasted events lie between the two halves of
  // note 40.
  EXPECT_EQ(Brief(e), (std::vector<N>{{0x90, 1600, 40, 100}, {0x80, 1920, 40, 100}, {0x90, 1920, 60, 100},
                                      {0x80, 2400, 60, 64}, {0xB0, 2640, 7, 50}, {0x90, 2880, 40, 100},
                                      {0xB0, 3008, 1, 2}, {0x80, 3200, 40, 64}}));
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[1].sample, S(1920) - 1);
  EXPECT_EQ(e[5].sample, S(2880) + 1);
}

TEST_F(Clipboard, ReplaceOverItsOwnSourceLosesNothing) {
  SetTrack(0, {On(480, 60), Off(960, 60), On(960, 62), Off(1200, 62)});
  CopyRange(p, 0, S(480), S(1440));
  // The original 60 ends exactly at the start of the span, so it is cut just before S(960), which
  // is why its note-off shows 100. The original 62 starts inside the span and goes. The copies are
  // shifted by 480 ticks to 960..1440 and 1440..1680.
  PasteRange(p, 0, S(960), {.copy = true, .moveRange = false, .replace = true});
  // Everything marked is taken first, so the copies arrive whole although
  // the destination span S(960) .. S(1920) covers half of the source.
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 60, 100}, {0x80, 960, 60, 100}, {0x90, 960, 60, 100},
                                              {0x80, 1440, 60, 64}, {0x90, 1440, 62, 100}, {0x80, 1680, 62, 64}}));
}

TEST_F(Clipboard, MoveWithReplaceOverItsOwnSpanGivesOneWholeNote) {
  // 60 over 960..2400, moved from 480..1440 to 0: the destination 0 .. 960
  // holds the note's start. The move takes the note away before the span
  // is cleared, so nothing cuts it: one note over 480..1920.
  SetTrack(0, {On(960, 60), Off(2400, 60)});
  MoveRange(p, 0, S(480), S(1440), 0, S(0), false, true);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 60, 100}, {0x80, 1920, 60, 64}}));
}

TEST_F(Clipboard, AnOverlappingPairOnTheClipboardIsPastedAsTwoWholeNotes) {
  // Two notes of 60 that overlap (0..960 and 480..1440): marking 0 .. 1200
  // takes both note-ons but only the note-off at 960, the one after them.
  SetTrack(0, {On(0, 60), On(480, 60, 90), Off(960, 60), Off(1440, 60)});
  // The clipboard consists of the marks on the source track, so both note-ons can point to the
  // same note-off at 960, and the one at 1440 stays unmarked.
  CopyRange(p, 0, S(0), S(1200));
  EXPECT_EQ(Flags(Events(0)), (std::vector<uint8_t>{3, 3, 3, 0}));
  PasteRange(p, 1, S(1920), {.copy = true, .moveRange = false, .replace = false});
  // The first pasted note ends where the second starts; the second takes
  // the note-off.
  EXPECT_EQ(Brief(Events(1)), (std::vector<N>{{0x90, 1920, 60, 100}, {0x80, 2400, 60, 64}, {0x90, 2400, 60, 90},
                                              {0x80, 2880, 60, 64}}));
}

TEST_F(Clipboard, AMarkedNoteWhoseNoteOffLostItsMarkIsPastedWhole) {
  CopyRange(p, 0, S(480), S(1440));
  // Marks left over from an earlier marking: the note-off of 60 no longer
  // carries one.
  p.store.tracks[0].events[1].flags = kFlagNone;
  // The paste has to look up the note-off that belongs to a marked note-on instead of relying on
  // its mark; otherwise the copy would be left sounding.
  PasteRange(p, 2, S(1920), {.copy = true, .moveRange = false, .replace = false});
  EXPECT_EQ(Brief(Events(2)), (std::vector<N>{{0x90, 1920, 60, 100}, {0x80, 2400, 60, 64}, {0xB0, 2640, 7, 50}}));
  // A move takes the note-off along, too.
  PasteRange(p, 3, S(0), {.copy = false, .moveRange = false, .replace = false});
  EXPECT_EQ(Brief(Events(3)), (std::vector<N>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0xB0, 720, 7, 50}}));
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 1680, 62, 100}, {0x80, 1800, 62, 64}}));
}

TEST_F(Clipboard, ReplaceOneRowDownKeepsTheNextRowsSource) {
  SetTrack(0, {On(480, 60), Off(960, 60)});
  SetTrack(1, {On(480, 70), Off(960, 70)});
  p.store.settings.trackMarked[0] = 1;
  p.store.settings.trackMarked[1] = 1;
  CopyRange(p, 0, S(480), S(1440));
  // Row 0 goes to row 1 and row 1 to row 2. Clearing row 1 for its new content removes the source
  // of row 2, so the marked events of all rows must be taken before any row is cleared.
  PasteRange(p, 1, S(480), {.copy = true, .moveRange = false, .replace = true});
  EXPECT_EQ(Brief(Events(1)), (std::vector<N>{{0x90, 480, 60, 100}, {0x80, 960, 60, 64}}));
  EXPECT_EQ(Brief(Events(2)), (std::vector<N>{{0x90, 480, 70, 100}, {0x80, 960, 70, 64}}));
}

TEST_F(Clipboard, MoveOneRowDownWithSeveralRows) {
  SetTrack(1, {On(480, 70), Off(960, 70)});
  p.store.settings.trackMarked[0] = 1;
  p.store.settings.trackMarked[1] = 1;
  // Row 1 is a source and a destination at once. Its note 70 has to move on to row 2, while the
  // events arriving from row 0 must stay in row 1 and not be carried further.
  MoveRange(p, 0, S(480), S(1440), 1, S(960), false, false);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 1680, 62, 100}, {0x80, 1800, 62, 64}}));
  EXPECT_EQ(Brief(Events(1)), (std::vector<N>{{0x90, 960, 60, 100}, {0x80, 1440, 60, 64}, {0xB0, 1680, 7, 50}}));
  EXPECT_EQ(Brief(Events(2)), (std::vector<N>{{0x90, 960, 70, 100}, {0x80, 1440, 70, 64}}));
}

TEST_F(Clipboard, RowsPastTheLastRowAreLeftOut) {
  SetTrack(126, {On(480, 60), Off(960, 60)});
  SetTrack(127, {On(480, 70), Off(960, 70)});
  p.store.settings.trackMarked[126] = 1;
  p.store.settings.trackMarked[127] = 1;
  CopyRange(p, 126, S(480), S(1440));
  EXPECT_EQ(p.edit.clipboard.firstMarkedRow, 126);
  // The first marked row, 126, maps to the target row 127, so row 127 would map to 128, one past
  // the last row. Its note is dropped from the paste, and the original in row 127 stays as it was.
  PasteRange(p, 127, S(1920), {.copy = true, .moveRange = false, .replace = false});
  EXPECT_EQ(Brief(Events(127)), (std::vector<N>{{0x90, 480, 70, 100}, {0x80, 960, 70, 64}, {0x90, 1920, 60, 100},
                                                {0x80, 2400, 60, 64}}));
}

TEST_F(Clipboard, PasteEarlierAndNothingInSelectMode) {
  CopyRange(p, 0, S(480), S(1440));
  p.edit.selectMode = true;
  PasteRange(p, 1, S(0), {.copy = true, .moveRange = false, .replace = false});
  EXPECT_TRUE(Undo().empty());
  p.edit.selectMode = false;
  // The refused paste leaves the clipboard usable. This one shifts by 240 - 480 = -240 ticks, so
  // the shift must be able to go below zero although positions are unsigned.
  PasteRange(p, 1, S(240), {.copy = true, .moveRange = false, .replace = false});
  EXPECT_EQ(Brief(Events(1)), (std::vector<N>{{0x90, 240, 60, 100}, {0x80, 720, 60, 64}, {0xB0, 960, 7, 50}}));
}

// ---------------------------------------------------------------------------
// Settings prompts

TEST_F(RangeOps, DeviationSettingsKeepTheMinimumBelowTheMaximum) {
  // The maximum is 12 by default, so a typed minimum of 20 is held at 12 - 1 = 11. The two
  // settings stay at least 1 apart, and the range width that RandomInRange steps by does not
  // become 0.
  promptAnswers = {std::string("20")};
  EXPECT_EQ(AskDeviation(p, DeviationSetting::kHumanizeMin, PromptPlace{100, 200, 1024, 768}),
            "Humanize Min Deviation \t11 Ticks");
  EXPECT_EQ(p.edit.humanizeMin, 11);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].caption, "Set Humanize Min Deviation Ticks...");
  EXPECT_EQ(prompts[0].hint, "(-127 To +127)");
  EXPECT_EQ(prompts[0].initial, "-12");
  EXPECT_EQ(prompts[0].maxLength, 5);
  EXPECT_FALSE(prompts[0].digitsOnly);
  // The box opens 10 pixels right of and below the given point and is 360 x 80: 100 + 10 = 110 and
  // 110 + 360 = 470.
  EXPECT_EQ(prompts[0].rect, (std::vector<int32_t>{110, 210, 470, 290}));

  // One answer per call, in order. 300 is limited to 127, nullopt is a cancelled prompt that
  // returns no text and leaves the setting alone, and -7.9 loses its fraction to become -7 before
  // it is raised to 11 + 1 = 12.
  promptAnswers = {std::string("300"), std::string(""), std::nullopt, std::string("-7.9")};
  EXPECT_EQ(AskDeviation(p, DeviationSetting::kRandomizeMax, PromptPlace{}), "Note Velocity - Randomize Max Deviation \t127");
  EXPECT_EQ(AskDeviation(p, DeviationSetting::kRandomizeMin, PromptPlace{}), "Note Velocity - Randomize Min Deviation \t0");
  EXPECT_EQ(AskDeviation(p, DeviationSetting::kHumanizeMax, PromptPlace{}), std::nullopt);
  EXPECT_EQ(p.edit.humanizeMax, 12);
  EXPECT_EQ(AskDeviation(p, DeviationSetting::kHumanizeMax, PromptPlace{}), "Humanize Max Deviation \t12 Ticks");
  EXPECT_EQ(p.edit.humanizeMax, 12);  // -7 is not above the minimum 11
}

TEST_F(RangeOps, DeviationPromptStaysOnTheScreen) {
  promptAnswers = {std::nullopt};
  // Near the bottom-right corner of a 1024 x 768 screen the 360 x 80 box
  // moves left and up to end at the screen's edges.
  EXPECT_EQ(AskDeviation(p, DeviationSetting::kHumanizeMin, PromptPlace{900, 730, 1024, 768}), std::nullopt);
  ASSERT_EQ(prompts.size(), 1u);
  // Unlimited, the box would start at 910, 740 and end at 1270, 820. Held to the screen it starts
  // at 1024 - 360 = 664 and 768 - 80 = 688.
  EXPECT_EQ(prompts[0].rect, (std::vector<int32_t>{664, 688, 1024, 768}));
}

// ---------------------------------------------------------------------------
// Menus

std::vector<size_t> ColumnStarts(const EditMenu& m) {
  // Gathers the indexes of the entries that open a new column, so a whole menu layout can be
  // compared at once.
  std::vector<size_t> starts;
  for (size_t i = 0; i < m.size(); ++i)
    if (HasFlag(m[i], kMenuNewColumn)) starts.push_back(i);
  return starts;
}

TEST(EditMenus, PercentMenu) {
  // The argument is the index of the entry to check. Entry i shows 2 * i - 100 percent and its id
  // is 2 * i, the percentage of the present length, so entry 75 reads +50% and has id 150.
  const EditMenu m = PercentMenu(50);
  ASSERT_EQ(m.size(), 101u);
  EXPECT_EQ(m[0].text, "-100%");
  EXPECT_EQ(m[49].text, "-2%");
  EXPECT_EQ(m[50].text, "0%");
  EXPECT_EQ(m[51].text, "+2%");
  EXPECT_EQ(m[100].text, "+100%");
  EXPECT_EQ(m[75].id, 150);
  EXPECT_TRUE(HasFlag(m[50], kMenuChecked) && HasFlag(m[50], kMenuDefault));
  // Columns hold ten entries, except that 0% opens one of its own: 50 and 51 both start a column,
  // which separates the negative values from the positive ones.
  EXPECT_EQ(ColumnStarts(m), (std::vector<size_t>{10, 20, 30, 40, 50, 51, 61, 71, 81, 91}));
}

TEST(EditMenus, VelocityMenus) {
  // The argument is one more than the index of the checked entry: 64 checks entry 63. Entry i
  // shows 2 * i - 126.
  const EditMenu offsets = VelocityOffsetMenu(64);
  ASSERT_EQ(offsets.size(), 127u);
  EXPECT_EQ(offsets[0].text, "-126");
  EXPECT_EQ(offsets[63].text, "0");
  EXPECT_EQ(offsets[64].text, "+2");
  EXPECT_EQ(offsets[126].text, "+126");
  EXPECT_TRUE(HasFlag(offsets[63], kMenuChecked));
  EXPECT_EQ(ColumnStarts(offsets),
            (std::vector<size_t>{9, 18, 27, 36, 45, 54, 63, 64, 73, 82, 91, 100, 109, 118}));
  // Here the argument is the velocity itself; the list starts at 1, so 100 is found at index 99.
  const EditMenu values = VelocitySetMenu(100);
  ASSERT_EQ(values.size(), 127u);
  EXPECT_EQ(values[0].text, "1");
  EXPECT_TRUE(HasFlag(values[99], kMenuChecked));
  EXPECT_EQ(ColumnStarts(values).size(), 12u);
  const EditMenu v = VelocityMenu(true);
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0].text, "Note-Off Velocity [Menu] - Set");
  EXPECT_TRUE(HasFlag(v[3], kMenuSeparator));
  EXPECT_EQ(v[6].text, "Note-Off Velocity [Keyboard] - Scale %");
  // The id is the sum of the way of entry and the operation, so a handler can tell both from the
  // one number.
  EXPECT_EQ(v[6].id, kVelocityFromKeyboard + kVelocityScale);
}

TEST(EditMenus, TransposeMenu) {
  const EditMenu m = TransposeMenu(48);
  ASSERT_EQ(m.size(), 97u);
  EXPECT_EQ(m[0].text, "-48");
  EXPECT_EQ(m[48].text, "0  SemiTones");
  EXPECT_EQ(m[49].text, "+1");
  EXPECT_EQ(m[96].text, "+48");
  EXPECT_TRUE(HasFlag(m[48], kMenuChecked));
  // Twelve entries, one octave, fill a column, and the 0 entry again stands in a column of its
  // own.
  EXPECT_EQ(ColumnStarts(m), (std::vector<size_t>{12, 24, 36, 48, 49, 61, 73, 85}));
}

TEST(EditMenus, QuantizeAndDurationMenus) {
  const EditMenu q = QuantizeMenu();
  ASSERT_EQ(q.size(), 7u);
  EXPECT_EQ(q[1].text, "Quantize To Grid - Lean Earlier [Entire Note]\t{Shift-Q}");
  EXPECT_EQ(q[4].text, "Quantize To Grid [Start Time Only]");
  // The three lean values repeat: choices 0 to 2 apply them to the entire note, 3 to 5 to the
  // start time alone.
  const int32_t leans[6] = {50, 70, 30, 50, 70, 30};
  for (int32_t v = 0; v < 6; ++v) {
    EXPECT_EQ(QuantizeMenuChoice(v).lean, leans[v]);
    EXPECT_EQ(QuantizeMenuChoice(v).entire, v < 3);
  }
  const EditMenu d = DurationMenu();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].text, "Set Duration To Grid");
  EXPECT_EQ(d[3].text, "Scale Duration By Percentage [Keyboard]");
  // The id is not the position: the entry at index 3 has id 2, so a handler must go by the id.
  EXPECT_EQ(d[3].id, 2);
}

}  // namespace
