/*
 * Runs the tempo commands, their prompts, the tempo nudge and the command menus against a fake
 * host, then compares whole tempo maps, event samples, undo labels and host calls. A command
 * returns 0 when it did its work and 1 when it was cancelled, refused or had nothing to act on,
 * and a result of 1 must leave no undo label. Ticks are the fixed side of the map: after a change,
 * row and event samples are worked out again from them, at 5512.5 / BPM samples per tick. A nudge
 * during playback takes three steps in order: RequestNudge prepares it, ApplyPendingNudgeLocked
 * swaps it in under the output lock, and FinishAppliedNudge ends it.
 */
#include <gtest/gtest.h>

#include "tempo_commands_fixture.h"
#include "timebase/tempo_refresh.h"

namespace {

using Rows = std::vector<RowView>;

// ---------------------------------------------------------------------------
// Answers and prompts

TEST(TempoAnswer, IsCutToThousandthsAndHeldToTheLimits) {
  // Digits past the third decimal are dropped, not rounded (99.9999 gives 99.999), and the result
  // is then held to 20 to 350. Text without a usable number, "inf" included, still counts as an
  // answer and ends at the lower limit; only the empty string is no answer.
  struct Case {
    const char* text;
    bool answered;
    double tempo;
  } cases[] = {
      {"", false, 0},           {"120", true, 120.0},    {"400", true, 350.0},   {"19.5", true, 20.0},
      {"abc", true, 20.0},      {"99.9999", true, 99.999}, {"87.1234", true, 87.123}, {"350.0009", true, 350.0},
      {"  75.5x", true, 75.5},  {"inf", true, 20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // -1 lies outside the allowed tempos, so an answered case cannot pass on a value that was
    // never written.
    double tempo = -1;
    EXPECT_EQ(ReadTempoAnswer(c.text, &tempo), c.answered);
    if (c.answered) {
      EXPECT_DOUBLE_EQ(tempo, c.tempo);
    }
  }
}

TEST(TempoPrompt, AsksWithTitleHintAndLastValueAndStaysOnScreen) {
  MapFixture f;
  f.p.time.base.hostTempo = 97.12345;
  // A null answer cancels the prompt, but the fixture has recorded the request by then, so its
  // texts and rectangle can still be checked.
  f.AnswerPrompts({nullptr});
  PromptPlace place{1000, 10, 1024, 768};
  EXPECT_EQ(AskSetTempoAtNearestBeat(f.p, place), 1);
  ASSERT_EQ(f.prompts.size(), 1u);
  EXPECT_EQ(f.prompts[0].caption, "Enter Tempo");
  EXPECT_EQ(f.prompts[0].hint, "(Beats Per Minute)\n(20.000 - 350.000)");
  EXPECT_EQ(f.prompts[0].initial, "97.123");
  // Seven characters are just enough for the longest value in range, such as "350.000".
  EXPECT_EQ(f.prompts[0].maxLength, 7);
  EXPECT_EQ(f.prompts[0].digitsOnly, 0);
  // 300 x 100 from (1008, 18), moved left to end at the screen's edge.
  EXPECT_EQ(f.prompts[0].rect[0], 724);
  EXPECT_EQ(f.prompts[0].rect[1], 18);
  EXPECT_EQ(f.prompts[0].rect[2], 1024);
  EXPECT_EQ(f.prompts[0].rect[3], 118);

  // The default-tempo prompt starts from the 120 BPM that opens the map, not from the 60 BPM entry
  // at tick 1920.
  MapFixture g;
  g.Entry(1920, 60, 4, 4);
  g.AnswerPrompts({nullptr});
  AskSetDefaultTempo(g.p, PromptPlace{});
  ASSERT_EQ(g.prompts.size(), 1u);
  EXPECT_EQ(g.prompts[0].caption, "Enter Default Tempo");
  EXPECT_EQ(g.prompts[0].initial, "120.000");
}

TEST(TempoPrompt, CancelledOrEmptyChangesNothingAndTakesNoUndoPoint) {
  // Null stands for a cancelled prompt, "" for one confirmed with no text.
  for (const char* answer : {static_cast<const char*>(nullptr), ""}) {
    MapFixture f;
    f.FourSegmentMap();
    const Rows before = f.Rows();
    // The list holds a single answer, which goes to AskSetDefaultTempo. The two prompts after it
    // find the list used up and are cancelled.
    f.AnswerPrompts({answer});
    EXPECT_EQ(AskSetDefaultTempo(f.p, PromptPlace{}), 1);
    EXPECT_EQ(AskAdjustSectionTempo(f.p, PromptPlace{}), 1);
    EXPECT_EQ(AskSetTempoWithinRange(f.p, PromptPlace{}, 0, 300000), 1);
    EXPECT_EQ(f.Rows(), before);
    EXPECT_TRUE(f.host.undoLabels.empty());
    EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 0);
  }
}

// The map has one row, so the section at the current position is row 0 and takes the limited
// value. A value out of range is a valid answer: the command runs and returns 0.
TEST(TempoPrompt, OutOfRangeAnswerGoesToTheNearerLimit) {
  MapFixture f;
  f.AnswerPrompts({"400"});
  EXPECT_EQ(AskAdjustSectionTempo(f.p, PromptPlace{}), 0);
  EXPECT_EQ(f.Rows()[0].tempo, 350.0);
  MapFixture g;
  g.AnswerPrompts({"5"});
  EXPECT_EQ(AskAdjustSectionTempo(g.p, PromptPlace{}), 0);
  EXPECT_EQ(g.Rows()[0].tempo, 20.0);
}

TEST(TempoPrompt, EmptyRangeWarnsBeforeAnyPrompt) {
  MapFixture f;
  f.AnswerPrompts({"90"});
  // The sweep takes its range end as a variable because it writes the new end back; the other
  // range commands get a plain number.
  uint32_t end = 5000;
  EXPECT_EQ(AskSetTempoWithinRange(f.p, PromptPlace{}, 5000, 5000), 1);
  EXPECT_EQ(AskSweepTempoWithinRange(f.p, PromptPlace{}, 5000, end), 1);
  EXPECT_EQ(AskAdjustTempoEntriesInRange(f.p, PromptPlace{}, 5000, 5000), 1);
  EXPECT_EQ(AskAverageTempoEntriesInRange(f.p, 5000, 5000), 1);
  EXPECT_EQ(AskClearTempoEntriesInRange(f.p, 5000, 5000), 1);
  EXPECT_TRUE(f.prompts.empty());
  // One warning for each of the five calls. The waiting answer "90" is never used, which shows
  // that the range is checked before the prompt opens.
  ASSERT_EQ(f.host.boxes.size(), 5u);
  EXPECT_EQ(f.host.boxes[0].text, "No Currently Marked Range!");
  EXPECT_EQ(f.host.boxes[0].title, "WARNING!");
  EXPECT_TRUE(f.host.undoLabels.empty());
}

// A range that is not empty in samples can still hold no beat step. A beat is 22050 samples here
// and 10000 is less than half of that, so both ends round to tick 0.
TEST(TempoPrompt, SweepShorterThanABeatEndsWithoutPrompt) {
  MapFixture f;
  f.AnswerPrompts({"90"});
  uint32_t end = 10000;  // nearest beats of 0 and 10000 are both tick 0
  EXPECT_EQ(AskSweepTempoWithinRange(f.p, PromptPlace{}, 0, end), 1);
  EXPECT_TRUE(f.prompts.empty());
  EXPECT_TRUE(f.host.undoLabels.empty());
}

// ---------------------------------------------------------------------------
// Each command on the four-segment map

TEST(TempoCommands, DefaultTempoScalesEveryLaterEntry) {
  MapFixture f;
  f.FourSegmentMap();
  // An event inside the last segment shows that tracks follow the map: its tick stays 9000 and its
  // sample is worked out again.
  f.Track(0, {MapFixture::Cc(9000, 7, 100)});
  EXPECT_EQ(SetDefaultTempo(f.p, 60), 0);
  // Ratio 0.5: 60, 30, 45, 50. Segment lengths double: 352800 each.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 60, 4, 4, 0, 0},
                            {3840, 352800, 30, 4, 4, 2, 0},
                            {5760, 705600, 45, 3, 4, 3, 0},
                            {8640, 1058400, 50, 6, 8, 5, 0}}));
  EXPECT_EQ(f.p.time.base.defaultTempo, 60.0);
  // 360 ticks into the 50 BPM segment at 110.25 samples per tick.
  EXPECT_EQ(f.Events(0)[0].sample, 1058400u + 39690u);
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Set-Default-Tempo"});
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  // The session-changed call is expected once from the commands that set a beat, a section, a
  // range or a sweep, and not at all from those that scale, average, retype or clear existing
  // entries.
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 0);
}

// The limits hold for scaled rows as well as for the typed tempo: 30 x 60 / 120 = 15 is raised to
// 20.
TEST(TempoCommands, DefaultTempoLimitsScaledEntries) {
  MapFixture f;
  f.Entry(1920, 30, 4, 4);
  SetDefaultTempo(f.p, 60);
  EXPECT_EQ(f.Rows()[1].tempo, 20.0);  // 15 is below the limit
}

TEST(TempoCommands, EntryAtNearestBeatTakesTheMeterOfItsSegment) {
  MapFixture f;
  f.FourSegmentMap();
  // 39400 samples into the 90 BPM segment: tick 5760 + 643 = 6403, nearest
  // beat line 6240 (13 x 480).
  f.p.host.nowPosition = 352800 + 39400;
  EXPECT_EQ(SetTempoAtNearestBeat(f.p, 150), 0);
  // The new entry copies 3/4 from the segment it splits, so it lies on beat 1 of measure 3 and
  // later bar numbers stay as they were. The 100 BPM entry comes earlier in samples: 2400 ticks x
  // 36.75 = 88200 after 382200.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {3840, 176400, 60, 4, 4, 2, 0},
                            {5760, 352800, 90, 3, 4, 3, 0},
                            {6240, 382200, 150, 3, 4, 3, 1},
                            {8640, 470400, 100, 6, 8, 5, 0}}));
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Set-Beat-Tempo"});
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

TEST(TempoCommands, SectionTempoReplacesTheEntryStartingTheSection) {
  MapFixture f;
  f.FourSegmentMap();
  f.p.time.map.rows[1].measureAnchor = 7;  // carried along by the replacement
  // Sample 200000 lies between the entries at 176400 and 352800, so the section belongs to row 1.
  // The command replaces that row at its own tick and adds none at the current position.
  f.p.host.nowPosition = 200000;
  EXPECT_EQ(AdjustSectionTempo(f.p, 80), 0);
  // 1920 ticks at 68.90625 samples per tick: 132300.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {3840, 176400, 80, 4, 4, 2, 0},
                            {5760, 308700, 90, 3, 4, 3, 0},
                            {8640, 485100, 100, 6, 8, 5, 0}}));
  EXPECT_EQ(f.p.time.map.rows[1].measureAnchor, 7u);
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Set-Section-Tempo"});
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

TEST(TempoCommands, RangeEntriesTakeTheTypedTempoEndsIncluded) {
  MapFixture f;
  f.FourSegmentMap();
  // Both limits lie exactly on an entry, so leaving out either end would leave that row at its old
  // tempo. The 100 BPM entry at 529200 is outside and only moves.
  EXPECT_EQ(AdjustTempoEntriesInRange(f.p, 176400, 352800, 110), 0);
  // 1920 and 2880 ticks at 50.1136... samples per tick: the sample search
  // gives 96219 and 144328.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {3840, 176400, 110, 4, 4, 2, 0},
                            {5760, 272619, 110, 3, 4, 3, 0},
                            {8640, 416947, 100, 6, 8, 5, 0}}));
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Set-Range-Tempo"});
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 0);
}

TEST(TempoCommands, RangeTempoAcrossAMeterChangeKeepsBarLinesAndRestoresTheTempoAtTheEnd) {
  MapFixture f;
  f.FourSegmentMap();
  f.Track(0, {MapFixture::Cc(9000, 7, 1)});
  // b: 23600 samples into the 60 BPM segment, tick 4097, nearest beat 4320.
  // e: 58900 samples into the 90 BPM 3/4 segment, tick 6722, beat 6720.
  EXPECT_EQ(SetTempoWithinRange(f.p, 200000, 411700, 120), 0);
  // The 90 BPM entry inside the range is scaled by 120 / 60; b gets 120 in
  // 4/4 (the meter at b); e gets 90 in 3/4 (tempo and meter in force there).
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {3840, 176400, 60, 4, 4, 2, 0},
                            {4320, 220500, 120, 4, 4, 2, 1},
                            {5760, 286650, 180, 3, 4, 3, 0},
                            {6720, 316050, 90, 3, 4, 3, 2},
                            {8640, 433650, 100, 6, 8, 5, 0}}));
  // 360 ticks into the 6/8 segment: 19845 samples.
  EXPECT_EQ(f.Events(0)[0].sample, 433650u + 19845u);
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Set-Range-Tempo"});
  // Several rows are written, yet the host gets one publication and one undo point for the whole
  // command.
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

TEST(TempoCommands, RangeTempoInsideOneSegment) {
  MapFixture f;
  // 120 BPM: beats of 22050 samples. Nearest beats 480 and 2400.
  EXPECT_EQ(SetTempoWithinRange(f.p, 22000, 110300, 90), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {480, 22050, 90, 4, 4, 0, 1},
                            {2400, 22050 + 117600, 120, 4, 4, 1, 1}}));
}

TEST(TempoCommands, RangeStartingJustAfterAnEntryOnItsBeatStartsAtTheNewTempo) {
  MapFixture f;
  f.Entry(1920, 100, 4, 4);  // sample 88200; beats of 26460 samples
  EXPECT_EQ(SetTempoWithinRange(f.p, 88300, 88200 + 2 * 26460, 150), 0);
  // b = 1920 is the entry's own start but lies before the range: it still
  // takes the new tempo. e = 2880 restores 100 (960 ticks x 36.75 = 35280).
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {1920, 88200, 150, 4, 4, 1, 0},
                            {2880, 123480, 100, 4, 4, 1, 2}}));
}

TEST(TempoCommands, SweepWritesOneEntryPerBeatAndTheTargetAtTheEnd) {
  MapFixture f;
  // Row 0 is written directly, without a command, so the rebuild has to follow before anything
  // relies on data derived from the rows.
  f.p.time.map.rows[0].tempo = 100;
  RebuildAndRefresh(f.p);
  uint32_t end = 3 * 26460;
  // Three beats give four steps of (140 - 100) / 4 = 10. The first entry is already one step up at
  // 110, and the target is reached on the end beat itself.
  EXPECT_EQ(SweepTempoWithinRange(f.p, 0, end, 140), 0);
  // 480 ticks at 110, 120 and 130 BPM: 24055, 22050 and 20354 samples.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 110, 4, 4, 0, 0},
                            {480, 24055, 120, 4, 4, 0, 1},
                            {960, 46105, 130, 4, 4, 0, 2},
                            {1440, 66459, 140, 4, 4, 0, 3}}));
  // The end goes in as 79380 and comes back as the new sample of tick 1440, so the marked range
  // still ends on the same beat after the tempo change.
  EXPECT_EQ(end, 66459u);
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Sweep-Range-Tempo"});
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

TEST(TempoCommands, SweepAcrossAMeterChangeGivesEachEntryTheMeterAtItsTick) {
  MapFixture f;
  f.FourSegmentMap();
  f.Track(3, {MapFixture::Cc(9000, 1, 1)});
  // b = 3840 (the 60 BPM entry's start), e = 6240 (a beat into the 3/4
  // segment): five beats, steps of (120 - 60) / 6 = 10.
  uint32_t end = 352800 + 29400;
  EXPECT_EQ(SweepTempoWithinRange(f.p, 176400, end, 120), 0);
  // The sweep writes over the entries already at 3840 and 5760, so no tick appears twice. The one
  // at 5760 keeps its 3/4, and the 100 BPM entry past the end keeps its tempo and only moves.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {3840, 176400, 70, 4, 4, 2, 0},
                            {4320, 214200, 80, 4, 4, 2, 1},
                            {4800, 247275, 90, 4, 4, 2, 2},
                            {5280, 276675, 100, 4, 4, 2, 3},
                            {5760, 303135, 110, 3, 4, 3, 0},
                            {6240, 327190, 120, 3, 4, 3, 1},
                            {8640, 437440, 100, 6, 8, 5, 0}}));
  EXPECT_EQ(end, 327190u);
  EXPECT_EQ(f.Events(3)[0].sample, 437440u + 19845u);
}

TEST(TempoCommands, SweepStopsWhenTheTableIsFullAndKeepsItValid) {
  MapFixture f;
  // With row 0 this makes 498 entries. The table takes 499 and keeps its last row for the end
  // marker, so one place is left.
  for (uint32_t i = 0; i < 497; ++i) f.Entry(100000 + i * 10, 120, 4, 4);
  uint32_t end = 5 * 22050;
  // A sweep cut short still returns 0, because the steps that did fit stay in the map.
  EXPECT_EQ(SweepTempoWithinRange(f.p, 0, end, 180), 0);
  // Steps of 10 from 120: 130 replaces row 0, 140 takes the last free row,
  // the step at tick 960 is refused.
  const Rows rows = f.Rows();
  ASSERT_EQ(rows.size(), 499u);
  EXPECT_TRUE(IsEndRow(f.p.time.map.rows[499]));
  EXPECT_EQ(rows[0].tempo, 130.0);
  EXPECT_EQ(rows[1].tick, 480u);
  EXPECT_EQ(rows[1].tempo, 140.0);
  EXPECT_EQ(rows[2].tick, 100000u);
  // Ticks and samples must both rise strictly from row to row, also after the insertion that
  // filled the table.
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GT(rows[i].tick, rows[i - 1].tick);
    EXPECT_GT(rows[i].sample, rows[i - 1].sample);
  }
}

TEST(TempoCommands, FullTableRefusesANewEntryWithoutUndoPoint) {
  MapFixture f;
  // 498 entries and row 0 fill the table. From here a command succeeds only if it replaces a row
  // that exists.
  for (uint32_t i = 0; i < 498; ++i) f.Entry(100000 + i * 10, 120, 4, 4);
  f.p.host.nowPosition = 22050;  // beat 1: no entry there
  EXPECT_EQ(SetTempoAtNearestBeat(f.p, 90), 1);
  EXPECT_EQ(SetMeterAtCurrentMeasure(f.p, Meter{3, 4}), 0);  // replaces row 0
  EXPECT_EQ(f.Rows().size(), 499u);
  // Only the meter command left a label, so the refused tempo entry before it gave up without
  // taking an undo point.
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Set-Measure-TimeSig"});
  f.p.host.nowPosition = 0;  // row 0's own beat: replaced
  EXPECT_EQ(SetTempoAtNearestBeat(f.p, 90), 0);
  EXPECT_EQ(f.Rows()[0].tempo, 90.0);
}

TEST(TempoCommands, AverageOfRangeEntriesIsCutToThousandths) {
  MapFixture f;
  f.FourSegmentMap();
  // The range takes in the entries at 60, 90 and 100 BPM, the last one exactly on its end. Row 0
  // lies before it and has no part in the average.
  EXPECT_EQ(AverageTempoEntriesInRange(f.p, 176400, 529200), 0);
  const Rows rows = f.Rows();
  for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(rows[i].tempo, 83.333) << i;  // 250 / 3
  // The published row holds the tempo as whole thousandths. It agrees exactly with the map because
  // the average was cut to the same precision.
  EXPECT_EQ(f.p.time.publishedRows[1].tempoMilli, 83333u);
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Set-Avg-Range-Tempo"});
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 0);

  MapFixture g;
  g.FourSegmentMap();
  EXPECT_EQ(AverageTempoEntriesInRange(g.p, 1000, 2000), 1);  // no entry there
  EXPECT_TRUE(g.host.undoLabels.empty());
}

TEST(TempoCommands, ClearRemovesTempoOnlyEntriesAndKeepsMeterChangesAtTheTempoBefore) {
  MapFixture f;
  f.Entry(1920, 100, 4, 4);  // sample 88200
  f.Entry(3840, 100, 3, 4);  // sample 194040
  f.Entry(5280, 90, 3, 4);   // sample 273420, after the range
  // The entry at 1920 changes only the tempo and goes. The one at 3840 starts 3/4, so it stays but
  // takes 120, the tempo before the range, and not the 100 of the removed entry. The 90 BPM entry
  // lies past the end and is kept.
  EXPECT_EQ(ClearTempoEntriesInRange(f.p, 88200, 194040, true), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {3840, 176400, 120, 3, 4, 2, 0},
                            {5280, 242550, 90, 3, 4, 3, 0}}));
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Clr-Range-Tempo"});
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 0);

  MapFixture g;
  g.Entry(1920, 100, 4, 4);
  EXPECT_EQ(ClearTempoEntriesInRange(g.p, 0, 80000, true), 1);  // row 0 never counts
  EXPECT_TRUE(g.host.undoLabels.empty());
}

TEST(TempoCommands, RefusedWhilePlaying) {
  MapFixture f;
  f.FourSegmentMap();
  const Rows before = f.Rows();
  uint32_t end = 300000;
  // Each of these modes refuses all eight commands, kModeNotPlaying included. Besides the
  // fixture's stopped mode, kModeLive is accepted, as the last check shows.
  for (uint32_t mode : {kModePlaying, kModeRunning, kModeNotPlaying, kModeRunningSilently}) {
    f.p.host.transportMode = mode;
    EXPECT_EQ(SetDefaultTempo(f.p, 90), 1);
    EXPECT_EQ(SetTempoAtNearestBeat(f.p, 90), 1);
    EXPECT_EQ(AdjustSectionTempo(f.p, 90), 1);
    EXPECT_EQ(AdjustTempoEntriesInRange(f.p, 0, end, 90), 1);
    EXPECT_EQ(SetTempoWithinRange(f.p, 0, end, 90), 1);
    EXPECT_EQ(SweepTempoWithinRange(f.p, 0, end, 90), 1);
    EXPECT_EQ(AverageTempoEntriesInRange(f.p, 0, end), 1);
    EXPECT_EQ(ClearTempoEntriesInRange(f.p, 0, end, true), 1);
  }
  EXPECT_EQ(f.Rows(), before);
  EXPECT_TRUE(f.host.undoLabels.empty());
  f.p.host.transportMode = kModeLive;
  EXPECT_EQ(AdjustSectionTempo(f.p, 90), 0);
}

TEST(TempoCommands, NestedCommandRecordsOnlyTheOuterLabel) {
  MapFixture f;
  // The outer command takes its undo point before suppression starts. The two inner commands still
  // change the map, but their own labels are held back until EndUndoSuppression.
  TakeUndoPoint(f.p, "_QVX-Outer");
  BeginUndoSuppression(f.p);
  AdjustSectionTempo(f.p, 90);
  SetDefaultTempo(f.p, 100);
  EndUndoSuppression(f.p);
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Outer"});
}

// ---------------------------------------------------------------------------
// The nudge

TEST(TempoNudge, ScalesEveryEntryByHostTempoRatioWithoutUndo) {
  MapFixture f;
  f.FourSegmentMap();
  // The transport is stopped, so the request takes effect at once. The host tempo goes from 120 to
  // 121, and each row is multiplied by 121 / 120, which keeps the tempos in proportion.
  RequestNudge(f.p, true);
  const Rows rows = f.Rows();
  EXPECT_DOUBLE_EQ(rows[0].tempo, 121.0);
  EXPECT_DOUBLE_EQ(rows[1].tempo, 60.5);
  EXPECT_DOUBLE_EQ(rows[2].tempo, 90.75);
  EXPECT_DOUBLE_EQ(rows[3].tempo, 100.833);  // 100 x 121 / 120, cut
  EXPECT_DOUBLE_EQ(f.p.time.base.defaultTempo, 121.0);
  EXPECT_TRUE(f.host.undoLabels.empty());
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  // With the transport stopped there is no played position to hold on to, so the offset stays 0.
  EXPECT_EQ(f.p.host.playbackTempoOffset, 0);
}

// The fader rests at 64 and four of its values make one BPM, with fractions dropped: (127 - 64) /
// 4 = 15.75 counts as 15, (66 - 64) / 4 as 0, and (0 - 64) / 4 = -16 gives 104.
TEST(TempoNudge, FaderReleaseGivesQuarterSteps) {
  struct Case {
    uint32_t value;
    double tempo;
  } cases[] = {{127, 135.0}, {0, 104.0}, {64, 120.0}, {66, 120.0}, {60, 119.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MapFixture f;
    TempoFaderRelease(f.p, c.value);
    EXPECT_DOUBLE_EQ(f.Rows()[0].tempo, c.tempo);
  }
}

TEST(TempoNudge, WhilePlayingKeepsThePlayedPositionOnItsTick) {
  MapFixture f;
  f.p.host.transportMode = kModePlaying;
  // The offset is the tick's new sample minus its old one, here -728. Added to the transport
  // position, it keeps playback on tick 1920 although the map below it has become shorter.
  NudgeTempo(f.p, 1, 88200);
  // Tick 1920 at 121 BPM lies at sample 87472.
  EXPECT_EQ(f.p.host.playbackTempoOffset, 87472 - 88200);
}

// Two identical sessions: one nudged directly, one through the preparation
// and the swap at the position report.
void BuildSession(MapFixture& f) {
  f.FourSegmentMap();
  f.Track(0, {MapFixture::On(100, 60), MapFixture::Cc(2000, 7, 90), MapFixture::Off(9000, 60)});
  f.Track(5, {MapFixture::On(4000, 62), MapFixture::Off(6000, 62)});
  f.p.host.transportMode = kModePlaying;
  // A start value other than 0 lets a test see that the nudge really set the offset, instead of
  // finding two sessions equal because neither changed.
  f.p.host.playbackTempoOffset = 10;
}

TEST(TempoNudge, PreparedSwapGivesTheSameSessionAsTheDirectNudge) {
  MapFixture direct, prepared;
  BuildSession(direct);
  BuildSession(prepared);
  // The reference result: the same step down, worked out in one go at the position that the
  // prepared session will report later.
  NudgeTempo(direct.p, -1, 300000);

  // While playing, the request only prepares the new map and events; the session in use stays as
  // it is until a position is reported.
  RequestNudge(prepared.p, false);
  EXPECT_TRUE(prepared.p.tempoCommands.nudge.ready);
  EXPECT_DOUBLE_EQ(prepared.Rows()[0].tempo, 120.0);  // nothing changes before the report
  {
    LockGuard lock(prepared.p.locks.output);
    EXPECT_TRUE(ApplyPendingNudgeLocked(prepared.p, 300000));
  }
  FinishAppliedNudge(prepared.p);
  EXPECT_FALSE(prepared.p.tempoCommands.nudge.ready);

  EXPECT_EQ(prepared.Rows(), direct.Rows());
  EXPECT_EQ(prepared.p.host.playbackTempoOffset, direct.p.host.playbackTempoOffset);
  // Guards the comparison above: the offset must have moved away from its start value in the
  // direct session, and so in both.
  EXPECT_NE(direct.p.host.playbackTempoOffset, 10);
  for (int track : {0, 5}) {
    const auto a = prepared.Events(track), b = direct.Events(track);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].sample, b[i].sample);
      EXPECT_EQ(a[i].tick, b[i].tick);
    }
  }
  EXPECT_EQ(prepared.Calls(kSvcPublishTempoMap), 1);
  // Nothing waits any more.
  LockGuard lock(prepared.p.locks.output);
  // A preparation is used up by its swap, so the next position report must not nudge the session a
  // second time.
  EXPECT_FALSE(ApplyPendingNudgeLocked(prepared.p, 300000));
}

TEST(TempoNudge, StalePreparationIsAppliedFromTheCurrentSession) {
  MapFixture direct, prepared;
  BuildSession(direct);
  BuildSession(prepared);
  RequestNudge(prepared.p, true);
  // The session changes after the preparation (a recording merge).
  for (MapFixture* f : {&direct, &prepared}) {
    SeqEvent e = MapFixture::Cc(12000, 1, 1);
    e.sample = EventSampleFromTick(f->p, e.tick);
    AppendEvent(f->p.store, 0, e);
  }
  NudgeTempo(direct.p, 1, 50000);
  {
    LockGuard lock(prepared.p.locks.output);
    EXPECT_TRUE(ApplyPendingNudgeLocked(prepared.p, 50000));
  }
  FinishAppliedNudge(prepared.p);
  EXPECT_EQ(prepared.Rows(), direct.Rows());
  EXPECT_EQ(prepared.p.host.playbackTempoOffset, direct.p.host.playbackTempoOffset);
  const auto a = prepared.Events(0), b = direct.Events(0);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].sample, b[i].sample);
}

TEST(TempoNudge, HostTempoChangeAfterThePreparationIsHonoured) {
  MapFixture f;
  BuildSession(f);
  RequestNudge(f.p, true);
  // The preparation was made for 121 / 120, which would give 121.0. The result of 121.2 shows that
  // the ratio is taken from the host tempo at the moment of the swap.
  f.p.time.base.hostTempo = 100;  // command 18 before the position report
  {
    LockGuard lock(f.p.locks.output);
    EXPECT_TRUE(ApplyPendingNudgeLocked(f.p, 1000));
  }
  FinishAppliedNudge(f.p);
  EXPECT_DOUBLE_EQ(f.Rows()[0].tempo, 121.2);  // 120 x 101 / 100
}

TEST(TempoNudge, DiscardDropsThePreparation) {
  MapFixture f;
  BuildSession(f);
  RequestNudge(f.p, true);
  // After the discard the position report finds nothing to apply and returns false, and the map
  // keeps its tempo.
  DiscardPendingNudge(f.p);
  LockGuard lock(f.p.locks.output);
  EXPECT_FALSE(ApplyPendingNudgeLocked(f.p, 0));
  EXPECT_DOUBLE_EQ(f.Rows()[0].tempo, 120.0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Menus

TEST(CommandMenus, TempoMenuItemsAndSeparators) {
  const MenuList tempo = TempoMenu();
  // Eleven commands and four separators, after items 0, 4, 7 and 9.
  ASSERT_EQ(tempo.size(), 15u);
  EXPECT_EQ(tempo[0].text, "Latch Data Fader As Tempo Offset");
  EXPECT_EQ(tempo[0].id, kTempoMenuToggleLatch);
  EXPECT_EQ(tempo[5].text, "Sweep To New Tempo Within Range");
  EXPECT_EQ(tempo[14].text, "Adjust Measure Map");
  EXPECT_EQ(tempo[14].id, kTempoMenuToggleMeasureMap);
  // Separators take up places in the list too: after the first one, commands 1 to 4 stand at
  // indices 2 to 5, and the next separator comes at 6. A menu position is therefore not a command
  // number.
  for (size_t i = 0; i < tempo.size(); ++i)
    EXPECT_EQ(HasFlag(tempo[i], kMenuSeparator), i == 1 || i == 6 || i == 10 || i == 13) << i;
  const MenuList meter = MeterMenu();
  ASSERT_EQ(meter.size(), 6u);
  EXPECT_TRUE(HasFlag(meter[3], kMenuSeparator));
  EXPECT_EQ(meter[5].text, "Remove Tempo / Time Signature Entries Within Range");
  EXPECT_EQ(meter[5].id, kMeterMenuRemoveTempoMeterInRange);
}

TEST(CommandMenus, MenusRunTheirCommandsOnTheMarkedRange) {
  MapFixture f;
  EXPECT_TRUE(CommandMenusAvailable(f.p));
  f.p.time.map.rows[0].tempo = 100;
  RebuildAndRefresh(f.p);
  f.AnswerPrompts({"140"});
  uint32_t end = 3 * 26460;
  // The menu hands its range end on to the sweep by reference, so the caller's marked range is
  // updated just as in a direct call.
  EXPECT_EQ(RunTempoMenuCommand(f.p, kTempoMenuSweepWithinRange, PromptPlace{}, 0, end), 0);
  EXPECT_EQ(end, 66459u);  // the sweep's range end follows its last entry
  EXPECT_EQ(f.host.undoLabels, std::vector<std::string>{"_QVX-Sweep-Range-Tempo"});

  MapFixture g;
  g.AnswerPrompts({"3/4"});
  // The default meter needs no range, so the empty one passed here does not stop the command.
  EXPECT_EQ(RunMeterMenuCommand(g.p, kMeterMenuSetDefault, PromptPlace{}, 0, 0), 0);
  EXPECT_EQ(g.Rows()[0].numerator, 3u);
  EXPECT_EQ(g.host.undoLabels, std::vector<std::string>{"_QVX-Set-Default-TimeSig"});
  EXPECT_EQ(RunTempoMenuCommand(f.p, kTempoMenuToggleLatch, PromptPlace{}, 0, end), 0);
  EXPECT_TRUE(f.p.tempoCommands.tempoLatch);
  f.p.host.transportMode = kModeLive;
  // The menus are closed in kModeLive, although a tempo command called directly is accepted in
  // that mode.
  EXPECT_FALSE(CommandMenusAvailable(f.p));
}

}  // namespace
