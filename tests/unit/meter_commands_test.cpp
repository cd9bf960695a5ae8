#include <gtest/gtest.h>

#include "tempo_commands_fixture.h"
#include "timebase/bar_positions.h"
#include "timebase/tempo_refresh.h"

namespace {

using Rows = std::vector<RowView>;
using Labels = std::vector<std::string>;

struct Ev {
  uint32_t sample;
  uint32_t tick;
  uint8_t status;
  uint8_t data1;
};
bool operator==(const Ev& a, const Ev& b) {
  return a.sample == b.sample && a.tick == b.tick && a.status == b.status && a.data1 == b.data1;
}
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.sample << ", tick " << e.tick << ", " << std::hex << int(e.status) << std::dec << " "
            << int(e.data1) << "}";
}
std::vector<Ev> View(const std::vector<SeqEvent>& events) {
  std::vector<Ev> v;
  for (const SeqEvent& e : events) v.push_back({e.sample, e.tick, e.status, e.data1});
  return v;
}

// ---------------------------------------------------------------------------
// Parsing and prompts

TEST(MeterParse, ReadsNumeratorAndDenominatorWithTheirLimits) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t num, den;
  } cases[] = {
      {"7/8", true, 7, 8},   {"12/9", true, 12, 8}, {"0/3", true, 1, 2},  {"20/4", true, 16, 4},
      {"/4", true, 1, 4},    {"4/", true, 4, 2},    {"3/16", true, 3, 16}, {"5/99", true, 5, 16},
      {"4-4", false, 0, 0},  {"123/4", false, 0, 0}, {"4/123", false, 0, 0}, {"44", false, 0, 0},
      {"4/4x", false, 0, 0}, {"a/4", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Meter m{0, 0};
    ASSERT_EQ(ParseMeter(c.text, &m), c.ok);
    if (c.ok) {
      EXPECT_EQ(m.numerator, c.num);
      EXPECT_EQ(m.denominator, c.den);
    }
  }
}

TEST(MeterParse, MeasureCountsAreHeldToOneToFifty) {
  EXPECT_EQ(ReadMeasureCount(""), 0u);
  EXPECT_EQ(ReadMeasureCount("0"), 1u);
  EXPECT_EQ(ReadMeasureCount("7"), 7u);
  EXPECT_EQ(ReadMeasureCount("50"), 50u);
  EXPECT_EQ(ReadMeasureCount("99"), 50u);
}

TEST(MeterPrompt, AsksWithTheMeterAsInitialText) {
  MapFixture f;
  f.p.time.base.hostNumerator = 6;
  f.p.time.base.hostDenominator = 8;
  f.AnswerPrompts({nullptr, nullptr});
  EXPECT_EQ(AskSetDefaultMeter(f.p, PromptPlace{100, 100, 1024, 768}), 1);
  EXPECT_EQ(AskSetMeterAtCurrentMeasure(f.p, PromptPlace{900, 700, 1024, 768}), 1);
  ASSERT_EQ(f.prompts.size(), 2u);
  EXPECT_EQ(f.prompts[0].caption, "Enter Default Time Signature");
  EXPECT_EQ(f.prompts[0].hint, "(4/4, 7/8, etc)\n[1-16 Numerator] / [2, 4, 8, 16 Denominator]");
  EXPECT_EQ(f.prompts[0].initial, "4/4");
  EXPECT_EQ(f.prompts[0].maxLength, 5);
  EXPECT_EQ(f.prompts[0].digitsOnly, 0);
  EXPECT_EQ((std::vector<int32_t>(f.prompts[0].rect, f.prompts[0].rect + 4)), (std::vector<int32_t>{108, 108, 458, 208}));
  EXPECT_EQ(f.prompts[1].caption, "Enter Time Signature");
  EXPECT_EQ(f.prompts[1].initial, "6/8");
  EXPECT_EQ((std::vector<int32_t>(f.prompts[1].rect, f.prompts[1].rect + 4)), (std::vector<int32_t>{674, 668, 1024, 768}));
  EXPECT_TRUE(f.host.undoLabels.empty());
}

TEST(MeterPrompt, EmptyOrBadAnswerChangesNothing) {
  MapFixture f;
  const Rows before = f.Rows();
  f.AnswerPrompts({"", "4-4", "123/4"});
  EXPECT_EQ(AskSetDefaultMeter(f.p, PromptPlace{}), 1);
  EXPECT_EQ(AskSetDefaultMeter(f.p, PromptPlace{}), 1);
  EXPECT_EQ(AskSetMeterWithinRange(f.p, PromptPlace{}, 0, 88200), 1);
  EXPECT_EQ(f.Rows(), before);
  EXPECT_TRUE(f.host.undoLabels.empty());
  ASSERT_EQ(f.host.boxes.size(), 2u);
  EXPECT_EQ(f.host.boxes[0].text, "Incorrect Input Format!");
  EXPECT_EQ(f.host.boxes[0].title, "WARNING!");
}

TEST(MeterPrompt, CountPromptRemembersTheCountAndCapsItAtFifty) {
  MapFixture f;
  f.Track(0, {MapFixture::Cc(0, 7, 1)});
  f.AnswerPrompts({"99", nullptr, ""});
  EXPECT_EQ(AskInsertMeasuresBefore(f.p, PromptPlace{}), 0);
  EXPECT_EQ(f.Events(0)[0].tick, 50u * 1920u);
  EXPECT_EQ(AskDeleteMeasures(f.p, PromptPlace{}), 1);
  EXPECT_EQ(AskInsertMeasuresAfter(f.p, PromptPlace{}), 1);
  ASSERT_EQ(f.prompts.size(), 3u);
  EXPECT_EQ(f.prompts[0].caption, "Enter Measure Count To Insert...");
  EXPECT_EQ(f.prompts[0].hint, "(1 - 50)");
  EXPECT_EQ(f.prompts[0].initial, "1");
  EXPECT_EQ(f.prompts[0].maxLength, 2);
  EXPECT_EQ(f.prompts[0].digitsOnly, 1);
  EXPECT_EQ(f.prompts[0].rect[2] - f.prompts[0].rect[0], 300);
  EXPECT_EQ(f.prompts[0].rect[3] - f.prompts[0].rect[1], 80);
  EXPECT_EQ(f.prompts[1].caption, "Enter Measure Count To Delete...");
  EXPECT_EQ(f.prompts[1].initial, "50");
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Insert-Measures"});
}

TEST(MeterPrompt, RangeCommandsWarnOnAnEmptyRange) {
  MapFixture f;
  f.AnswerPrompts({"3/4"});
  EXPECT_EQ(AskSetMeterWithinRange(f.p, PromptPlace{}, 100, 100), 1);
  EXPECT_EQ(AskClearMeterEntriesInRange(f.p, 100, 100), 1);
  EXPECT_EQ(AskRemoveTempoMeterEntriesInRange(f.p, 100, 100), 1);
  EXPECT_TRUE(f.prompts.empty());
  ASSERT_EQ(f.host.boxes.size(), 3u);
  EXPECT_EQ(f.host.boxes[2].text, "No Currently Marked Range!");
}

// ---------------------------------------------------------------------------
// Meter commands

TEST(MeterCommands, DefaultMeterChangesTheFirstSegmentAndRepairsTheNextEntry) {
  MapFixture f;
  f.Entry(3840, 120, 4, 4);
  EXPECT_EQ(SetDefaultMeter(f.p, Meter{3, 4}), 0);
  // In 3/4 tick 3840 is measure 2, beat 2: a 1/4 run from measure 2's start
  // (tick 2880) puts the 4/4 entry on the bar line of measure 4.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 3, 4, 0, 0}, {2880, 132300, 120, 1, 4, 2, 0}, {3840, 176400, 120, 4, 4, 4, 0}}));
  EXPECT_EQ(f.p.time.base.defaultNumerator, 3u);
  EXPECT_EQ(f.p.time.base.defaultDenominator, 4u);
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Set-Default-TimeSig"});
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

TEST(MeterCommands, MeterAtCurrentMeasurePropagatesUpToAnotherMeter) {
  MapFixture f;
  f.Entry(3840, 100, 4, 4);
  f.Entry(5760, 90, 4, 4);
  f.Entry(7680, 90, 2, 4);
  f.p.host.nowPosition = 100000;  // measure 1
  EXPECT_EQ(SetMeterAtCurrentMeasure(f.p, Meter{3, 4}), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {1920, 88200, 120, 3, 4, 1, 0},
                            {3840, 176400, 100, 3, 4, 2, 1},
                            {5760, 282240, 90, 3, 4, 3, 2},
                            {7680, 399840, 90, 2, 4, 5, 0}}));
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Set-Measure-TimeSig"});
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

// 120 BPM 4/4; 100 BPM 3/4 at 1920; 90 BPM 3/4 at 3360; 80 BPM 6/8 at 4800.
void MixedMeterMap(MapFixture& f) {
  f.Entry(1920, 100, 3, 4);
  f.Entry(3360, 90, 3, 4);
  f.Entry(4800, 80, 6, 8);
}

TEST(MeterCommands, ClearMeterCarriesThePreviousMeterOnAndRepairs) {
  MapFixture f;
  MixedMeterMap(f);
  EXPECT_EQ(ClearMeterEntriesInRange(f.p, 88200, 100000), 0);
  // Rows 1 and 2 become 4/4; the 6/8 entry then falls on beat 2 of measure
  // 2, so a 1/4 run starts at tick 3840.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {1920, 88200, 100, 4, 4, 1, 0},
                            {3360, 167580, 90, 4, 4, 1, 3},
                            {3840, 196980, 90, 1, 4, 2, 0},
                            {4800, 255780, 80, 6, 8, 4, 0}}));
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Clr-Range-TimeSig"});
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

TEST(MeterCommands, RemoveEntriesInRangeDropsTempoAndMeterRows) {
  MapFixture f;
  MixedMeterMap(f);
  EXPECT_EQ(RemoveTempoMeterEntriesInRange(f.p, 88200, 167580, true), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0}, {3840, 176400, 120, 1, 4, 2, 0}, {4800, 220500, 80, 6, 8, 4, 0}}));
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Clr-Range-Tempo-TimeSig"});
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 0);
}

TEST(MeterCommands, RangeMeterThreeFourToFourFourOverSixtyMeasuresInsertsSixtyBeats) {
  MapFixture f;
  f.p.time.map.rows[0].numerator = 3;
  RebuildAndRefresh(f.p);
  // Measures of 1440 ticks / 66150 samples; the range ends on measure 60.
  f.Track(0, {MapFixture::On(1000, 60), MapFixture::Off(1200, 60), MapFixture::Cc(86400, 7, 1)});
  f.p.host.nowPosition = 777;
  EXPECT_EQ(SetMeterWithinRange(f.p, 0, 60 * 66150, Meter{4, 4}), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0}, {115200, 5292000, 120, 3, 4, 60, 0}}));
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{45938, 1000, 0x90, 60}, {55125, 1200, 0x80, 60},
                                                {5292000, 115200, 0xB0, 7}}));
  EXPECT_EQ(f.p.host.nowPosition, 777u);
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Set-Range-TimeSig"});
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

TEST(MeterCommands, RangeMeterFourFourToThreeFourRemovesABeatPerMeasure) {
  MapFixture f;
  // The last 8 beats of the 8 measures go: ticks 11520 .. 15359.
  f.Track(0, {MapFixture::Cc(100, 1, 1), MapFixture::Cc(12000, 1, 2), MapFixture::Cc(15360, 1, 3)});
  EXPECT_EQ(SetMeterWithinRange(f.p, 0, 8 * 88200, Meter{3, 4}), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 3, 4, 0, 0}, {11520, 529200, 120, 4, 4, 8, 0}}));
  // The controller on the downbeat after the deleted beats is kept.
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{4594, 100, 0xB0, 1}, {529200, 11520, 0xB0, 1}}));
  EXPECT_EQ(f.Events(0)[1].data2, 3);
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Set-Range-TimeSig"});
}

TEST(MeterCommands, RangeMeterEndingInsideAMeasureReBarsTheWholeMeasuresBeforeIt) {
  MapFixture f;
  // The range ends a third of the way into measure 8: measures 0 .. 7 are
  // re-barred and the beats go at the end of measure 7, as for a range
  // ending on the bar line.
  EXPECT_EQ(SetMeterWithinRange(f.p, 0, 8 * 88200 + 30000, Meter{3, 4}), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 3, 4, 0, 0}, {11520, 529200, 120, 4, 4, 8, 0}}));
}

TEST(MeterCommands, RangeMeterFourFourToSevenEightWorksInEighths) {
  MapFixture f;
  EXPECT_EQ(SetMeterWithinRange(f.p, 0, 2 * 88200, Meter{7, 8}), 0);
  // C = 8, G = 7: two eighths (240 ticks each) go; 3360 ticks are 2 x 7/8.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 7, 8, 0, 0}, {3360, 154350, 120, 4, 4, 2, 0}}));
}

// ---------------------------------------------------------------------------
// Insert and delete measures

TEST(MeasureCommands, InsertBeforeMovesEverythingFromTheMeasureStartAndKeepsHeldEnds) {
  MapFixture f;
  f.Entry(1920, 120, 4, 4);  // exactly at the insertion point: stays
  f.Entry(3840, 120, 4, 4);  // moves
  f.Track(0, {MapFixture::On(1000, 60), MapFixture::Cc(2000, 7, 1), MapFixture::On(2500, 64),
              MapFixture::Off(2700, 64), MapFixture::Off(3000, 60)});
  f.p.host.nowPosition = 100000;  // measure 1: t = 1920
  EXPECT_EQ(InsertMeasuresBefore(f.p, 2), 0);
  // The note held across tick 1920 keeps its end (tick 3000); the rest moves
  // by 3840 ticks and the track is back in sample order.
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{45938, 1000, 0x90, 60},
                                                {137813, 3000, 0x80, 60},
                                                {268275, 5840, 0xB0, 7},
                                                {291244, 6340, 0x90, 64},
                                                {300432, 6540, 0x80, 64}}));
  EXPECT_TRUE(f.Sorted(0));
  const Rows rows = f.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].tick, 1920u);
  EXPECT_EQ(rows[2].tick, 7680u);
  EXPECT_EQ(rows[2].measure, 4u);
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Insert-Measures"});
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

TEST(MeasureCommands, InsertOrdersEqualSamplesAsTheArrayHadThem) {
  MapFixture f;
  // On every track a moved controller lands on the sample of a held note's
  // note-off that stays: the controller came first in the array and stays
  // first, as a stable sort would leave it.
  for (int track : {2, 7}) {
    f.Track(track, {MapFixture::On(0, 60), MapFixture::Cc(1920, 7, 1), MapFixture::Off(5760, 60),
                    MapFixture::Cc(6000, 7, 2)});
  }
  f.p.host.nowPosition = 88200;  // measure 1
  EXPECT_EQ(InsertMeasuresBefore(f.p, 2), 0);
  for (int track : {2, 7}) {
    SCOPED_TRACE(track);
    EXPECT_EQ(View(f.Events(track)), (std::vector<Ev>{{0, 0, 0x90, 60},
                                                      {264600, 5760, 0xB0, 7},
                                                      {264600, 5760, 0x80, 60},
                                                      {452025, 9840, 0xB0, 7}}));
    EXPECT_TRUE(f.Sorted(track));
  }
}

TEST(MeasureCommands, InsertAfterMovesFromTheEndOfTheCurrentMeasure) {
  MapFixture f;
  f.Entry(3000, 120, 4, 4);  // inside the current measure: stays
  f.Entry(3840, 60, 4, 4);   // the next measure's start: moves with the events
  f.Track(0, {MapFixture::Cc(3839, 1, 1), MapFixture::Cc(3840, 1, 2)});
  f.p.host.nowPosition = 100000;
  EXPECT_EQ(InsertMeasuresAfter(f.p, 1), 0);
  const Rows rows = f.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].tick, 3000u);
  EXPECT_EQ(rows[2].tick, 5760u);
  // Each segment rounds its sample search up: 137813 + 126788.
  EXPECT_EQ(rows[2].sample, 264601u);
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{176355, 3839, 0xB0, 1}, {264601, 5760, 0xB0, 1}}));
}

TEST(MeasureCommands, InsertWithMarkedTracksMovesOnlyThoseAndKeepsTheMap) {
  MapFixture f;
  f.Entry(3840, 90, 4, 4);
  f.Track(0, {MapFixture::Cc(2000, 1, 1)});
  f.Track(1, {MapFixture::Cc(2000, 1, 1)});
  f.p.store.settings.trackMarked[1] = 1;
  const Rows before = f.Rows();
  f.p.host.nowPosition = 100000;
  EXPECT_EQ(InsertMeasuresBefore(f.p, 1), 0);
  EXPECT_EQ(f.Rows(), before);
  EXPECT_EQ(f.Events(0)[0].tick, 2000u);
  // Tick 3920 on the unchanged map: 80 ticks into the 90 BPM segment.
  EXPECT_EQ(View(f.Events(1)), (std::vector<Ev>{{176400 + 4900, 3920, 0xB0, 1}}));
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 0);
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
}

// 120 BPM 4/4, 90 BPM 4/4 at tick 3840 (measure 2), 60 BPM 3/4 at tick 5760
// (measure 3, sample 294000). Measures 1 and 2 (ticks 1920 .. 5759) go.
void DeleteScene(MapFixture& f, bool entryAtStart = false) {
  if (entryAtStart) f.Entry(1920, 100, 4, 4);  // the first deleted measure's own entry
  f.Entry(3840, 90, 4, 4);
  f.Entry(5760, 60, 3, 4);
  f.Track(0, {MapFixture::On(1000, 60), MapFixture::Off(2500, 60), MapFixture::Cc(3000, 7, 1),
              MapFixture::On(5000, 62), MapFixture::Cc(5760, 7, 2), MapFixture::Off(6000, 62),
              MapFixture::Cc(7680, 7, 3)});
  f.p.host.nowPosition = 100000;
}

TEST(MeasureCommands, DeleteClosesTheGapAndKeepsTheNextDownbeat) {
  MapFixture f;
  DeleteScene(f);
  EXPECT_EQ(DeleteMeasures(f.p, 2), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0}, {1920, 88200, 60, 3, 4, 1, 0}}));
  // The held note ends just before the deleted span; the note crossing its
  // end restarts at the span's start; the controller on the next downbeat
  // survives there. 240 ticks at 60 BPM are 22050 samples.
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{45938, 1000, 0x90, 60},
                                                {88199, 1920, 0x80, 60},
                                                {88200, 1920, 0x90, 62},
                                                {88200, 1920, 0xB0, 7},
                                                {110250, 2160, 0x80, 62},
                                                {264600, 3840, 0xB0, 7}}));
  EXPECT_EQ(f.Events(0)[3].data2, 2);
  EXPECT_TRUE(f.Sorted(0));
  EXPECT_EQ(f.host.undoLabels, Labels{"_QVX-Delete-Measures"});
  EXPECT_EQ(f.Calls(kSvcSessionChanged), 1);
  EXPECT_EQ(f.p.host.undoSuppression, 0);
}

TEST(MeasureCommands, DeleteDropsTheDeletedMeasuresOwnEntryWhenTheNextLandsOnIt) {
  MapFixture f;
  DeleteScene(f, true);
  EXPECT_EQ(DeleteMeasures(f.p, 2), 0);
  // The row from tick 5760 lands on 1920 and replaces it: no duplicate tick.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0}, {1920, 88200, 60, 3, 4, 1, 0}}));
}

TEST(MeasureCommands, DeleteRepairsAMeterChangeThatLandsInsideAMeasure) {
  MapFixture f;
  f.Entry(1920, 120, 3, 4);
  f.Entry(4800, 100, 6, 8);
  f.p.host.nowPosition = 0;
  EXPECT_EQ(DeleteMeasures(f.p, 2), 0);
  // The 6/8 entry moves to tick 960, beat 2 of a 4/4 measure; a one-beat run
  // from the measure start puts it on a bar line.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 1, 4, 0, 0}, {960, 44100, 100, 6, 8, 2, 0}}));
}

TEST(MeasureCommands, DeleteAtTheStartReplacesRowZero) {
  MapFixture f;
  f.Entry(1920, 60, 3, 4);
  f.p.host.nowPosition = 0;
  EXPECT_EQ(DeleteMeasures(f.p, 1), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 60, 3, 4, 0, 0}}));
}

TEST(MeasureCommands, DeleteWithMarkedTracksShortensOnlyThoseAndKeepsTheMap) {
  MapFixture f;
  DeleteScene(f);
  f.Track(1, {MapFixture::Cc(5760, 1, 1)});
  f.p.store.settings.trackMarked[1] = 1;
  const Rows before = f.Rows();
  const auto track0 = View(f.Events(0));
  EXPECT_EQ(DeleteMeasures(f.p, 2), 0);
  EXPECT_EQ(f.Rows(), before);
  EXPECT_EQ(View(f.Events(0)), track0);
  // Moved earlier by 294000 - 88200 samples, onto tick 1920.
  EXPECT_EQ(View(f.Events(1)), (std::vector<Ev>{{88200, 1920, 0xB0, 1}}));
  EXPECT_EQ(f.Calls(kSvcPublishTempoMap), 0);
}

TEST(MeasureCommands, RefusedWhilePlayingAndAllowedLive) {
  MapFixture f;
  f.Track(0, {MapFixture::Cc(2000, 1, 1)});
  f.p.host.transportMode = kModePlaying;
  EXPECT_EQ(InsertMeasuresBefore(f.p, 1), 1);
  EXPECT_EQ(InsertMeasuresAfter(f.p, 1), 1);
  EXPECT_EQ(DeleteMeasures(f.p, 1), 1);
  EXPECT_EQ(SetDefaultMeter(f.p, Meter{3, 4}), 1);
  EXPECT_EQ(SetMeterAtCurrentMeasure(f.p, Meter{3, 4}), 1);
  EXPECT_EQ(SetMeterWithinRange(f.p, 0, 88200, Meter{3, 4}), 1);
  EXPECT_EQ(f.Events(0)[0].tick, 2000u);
  EXPECT_TRUE(f.host.undoLabels.empty());
  f.p.host.transportMode = kModeLive;
  EXPECT_EQ(InsertMeasuresBefore(f.p, 1), 0);
  EXPECT_EQ(f.Events(0)[0].tick, 3920u);
}

// ---------------------------------------------------------------------------
// Measures over tempo changes: both stamps of every event agree afterwards

// Rows strictly increasing by tick and by sample, and every event's tick the
// tick of its sample on the map as it is now.
void ExpectConsistent(MapFixture& f, int track) {
  const Rows rows = f.Rows();
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GT(rows[i].tick, rows[i - 1].tick) << "row " << i;
    EXPECT_GT(rows[i].sample, rows[i - 1].sample) << "row " << i;
  }
  EXPECT_TRUE(f.Sorted(track));
  for (const SeqEvent& e : f.Events(track)) EXPECT_EQ(EventTickFromSample(f.p, e.sample), e.tick) << e.sample;
}

TEST(MeasureCommands, InsertKeepsAHeldEndInPlaceWhenTheEntryUnderItMoves) {
  MapFixture f;
  // 100 BPM from tick 3840 (sample 176400, 55.125 samples per tick). The
  // note-off at tick 4400 lies at 176400 + 560 x 55.125 = 207270.
  f.Entry(3840, 100, 4, 4);
  f.Track(0, {MapFixture::On(1000, 60), MapFixture::Cc(2500, 7, 1), MapFixture::Off(4400, 60)});
  ASSERT_EQ(f.Events(0)[2].sample, 207270u);
  f.p.host.nowPosition = 100000;  // measure 1: t = 1920
  EXPECT_EQ(InsertMeasuresBefore(f.p, 1), 0);
  // The entry moves to 5760; the held note-off stays at sample 207270,
  // which is now 120 BPM time: tick 207270 / 45.9375 = 4512. The controller
  // moves to 4420: the first sample of that tick is 203044.
  EXPECT_EQ(f.Rows()[1].tick, 5760u);
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{45938, 1000, 0x90, 60}, {203044, 4420, 0xB0, 7},
                                                {207270, 4512, 0x80, 60}}));
  ExpectConsistent(f, 0);
  // A tempo command moves the events by their ticks: at 60 BPM (91.875
  // samples per tick) the note still ends after the controller.
  f.p.host.nowPosition = 0;
  EXPECT_EQ(AdjustSectionTempo(f.p, 60), 0);
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{91875, 1000, 0x90, 60}, {406088, 4420, 0xB0, 7},
                                                {414540, 4512, 0x80, 60}}));
  ExpectConsistent(f, 0);
}

TEST(MeasureCommands, RangeMeterInsertingBeatsKeepsAHeldEndInPlace) {
  MapFixture f;
  f.p.time.map.rows[0].numerator = 3;
  RebuildAndRefresh(f.p);
  // 3/4 at 120 BPM; 100 BPM 3/4 from measure 2 (tick 2880, sample 132300).
  // The note ends at tick 3000: 132300 + 120 x 55.125 = 138915.
  f.Entry(2880, 100, 3, 4);
  f.Track(0, {MapFixture::On(1000, 60), MapFixture::Off(3000, 60), MapFixture::Cc(3360, 7, 1)});
  ASSERT_EQ(f.Events(0)[1].sample, 138915u);
  // Two measures to 4/4: two beats (960 ticks) go in at tick 2880, in front
  // of the 100 BPM entry. The note-off keeps sample 138915, now in 120 BPM
  // time: tick 3024. The controller moves by 960 ticks into the 100 BPM
  // segment at 3840: 176400 + 480 x 55.125 = 202860.
  EXPECT_EQ(SetMeterWithinRange(f.p, 0, 2 * 66150, Meter{4, 4}), 0);
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0}, {3840, 176400, 100, 3, 4, 2, 0}}));
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{45938, 1000, 0x90, 60}, {138915, 3024, 0x80, 60},
                                                {202860, 4320, 0xB0, 7}}));
  ExpectConsistent(f, 0);
}

// 120 BPM 4/4; 60 BPM at measure 1 (tick 1920, sample 88200; 91.875 samples
// per tick); 150 BPM at measure 3 (tick 5760, sample 441000; 36.75).
void ThreeTempoMap(MapFixture& f) {
  f.Entry(1920, 60, 4, 4);
  f.Entry(5760, 150, 4, 4);
}

struct MeasureCase {
  const char* name;
  int command;  // 0 insert before, 1 insert after, 2 delete
  uint32_t count;
  Rows rows;
  std::vector<Ev> events;
};

void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

class MeasuresOverTempoChanges : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(MeasuresOverTempoChanges, MoveEntriesAndEventsTogether) {
  const MeasureCase& c = GetParam();
  MapFixture f;
  ThreeTempoMap(f);
  // A note held from measure 0 into the 60 BPM segment, a controller in
  // measure 1, a note from measure 2 into the 150 BPM segment.
  f.Track(0, {MapFixture::On(960, 60), MapFixture::Off(2400, 60), MapFixture::Cc(2880, 7, 1),
              MapFixture::On(5280, 62), MapFixture::Off(6240, 62)});
  f.p.host.nowPosition = 100000;  // measure 1: t = 1920, L = 1920
  const int result = c.command == 0   ? InsertMeasuresBefore(f.p, c.count)
                     : c.command == 1 ? InsertMeasuresAfter(f.p, c.count)
                                      : DeleteMeasures(f.p, c.count);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(f.Rows(), c.rows);
  EXPECT_EQ(View(f.Events(0)), c.events);
  ExpectConsistent(f, 0);
}

const MeasureCase kMeasureCases[] = {
    // The 60 BPM entry at the insertion point stays and governs the new
    // measure; the later entry moves to 7680 (88200 + 5760 x 91.875). The
    // held note-off at 88200 + 480 x 91.875 = 132300 keeps its sample and
    // its tick. The rest moves by 1920 ticks.
    {"InsertBeforeAtAnEntry", 0, 1,
     Rows{{0, 0, 120, 4, 4, 0, 0}, {1920, 88200, 60, 4, 4, 1, 0}, {7680, 617400, 150, 4, 4, 4, 0}},
     {{44100, 960, 0x90, 60}, {132300, 2400, 0x80, 60}, {352800, 4800, 0xB0, 7}, {573300, 7200, 0x90, 62},
      {635040, 8160, 0x80, 62}}},
    // From the end of measure 1 (tick 3840): only the second note and the
    // 150 BPM entry move, to 7680 + 480 x 36.75.
    {"InsertAfterTwoMeasures", 1, 2,
     Rows{{0, 0, 120, 4, 4, 0, 0}, {1920, 88200, 60, 4, 4, 1, 0}, {9600, 793800, 150, 4, 4, 5, 0}},
     {{44100, 960, 0x90, 60}, {132300, 2400, 0x80, 60}, {176400, 2880, 0xB0, 7}, {749700, 9120, 0x90, 62},
      {811440, 10080, 0x80, 62}}},
    // Measures 1 and 2 (ticks 1920 .. 5759, samples 88200 .. 440999) go with
    // the 60 BPM entry in them; the 150 BPM entry moves to 1920 and the
    // note crossing the span's end restarts there: 88200 + 480 x 36.75.
    {"DeleteTwoMeasuresWithTheirEntry", 2, 2,
     Rows{{0, 0, 120, 4, 4, 0, 0}, {1920, 88200, 150, 4, 4, 1, 0}},
     {{44100, 960, 0x90, 60}, {88199, 1920, 0x80, 60}, {88200, 1920, 0x90, 62}, {105840, 2400, 0x80, 62}}},
};

INSTANTIATE_TEST_SUITE_P(Commands, MeasuresOverTempoChanges, ::testing::ValuesIn(kMeasureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeasureCommands, DeleteOverSeveralEntriesKeepsTheRowsInOrder) {
  MapFixture f;
  // Entries on the beats of measures 1 and 2 (4/4, 100, 90 and 80 BPM),
  // a 70 BPM 3/4 entry at measure 2 (tick 3840, sample 210210), 130 BPM at
  // its second beat, 140 BPM 4/4 at measure 3 (tick 5280, sample 288718)
  // and 110 BPM at measure 4 (tick 7200). Deleting two measures of the
  // current measure's 1920 ticks takes ticks 1920 .. 5759 (samples 88200 ..
  // 307617): every entry starting inside goes, the 110 BPM entry moves from
  // 7200 to 3360, and the rows keep their order in ticks and samples.
  f.Entry(1920, 100, 4, 4);
  f.Entry(2400, 90, 4, 4);
  f.Entry(2880, 80, 4, 4);
  f.Entry(3840, 70, 3, 4);
  f.Entry(4320, 130, 3, 4);
  f.Entry(5280, 140, 4, 4);
  f.Entry(7200, 110, 4, 4);
  ASSERT_EQ(f.p.time.map.rows[6].startSample, 288718u);
  f.Track(0, {MapFixture::On(1000, 60), MapFixture::Cc(3000, 7, 1), MapFixture::Off(6000, 60),
              MapFixture::Cc(7300, 7, 2)});
  f.p.host.nowPosition = 100000;  // measure 1
  EXPECT_EQ(DeleteMeasures(f.p, 2), 0);
  // Without the entries inside, the span ends at 88200 + 3840 x 55.125 =
  // 299880 (100 BPM). The note crossing the span is cut at 88199 and
  // resumes at its end, which moves to 88200; its note-off at tick 6000
  // (88200 + 4080 x 55.125 = 313110) moves to 101430, tick 2160. The 110
  // BPM entry lies at 88200 + 1440 x 55.125 = 167580 (beat 3 of measure
  // 1); the controller at tick 7300 lay 5012 samples after it (the first
  // sample of 100 ticks at 50.1136 samples per tick): 172592, tick 3460.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0}, {1920, 88200, 100, 4, 4, 1, 0},
                            {3360, 167580, 110, 4, 4, 1, 3}}));
  EXPECT_EQ(View(f.Events(0)), (std::vector<Ev>{{45938, 1000, 0x90, 60}, {88199, 1920, 0x80, 60},
                                                {88200, 1920, 0x90, 60}, {101430, 2160, 0x80, 60},
                                                {172592, 3460, 0xB0, 7}}));
  ExpectConsistent(f, 0);
}

// ---------------------------------------------------------------------------
// Meter changes inside a measure

TEST(MeterRepair, EveryMeterChangeInsideAMeasureGoesOnABarLine) {
  MapFixture f;
  // 4/4; 3/4 at beat 2 of measure 1 (tick 2880); 6/8 two beats into the
  // second 3/4 measure after it (tick 2880 + 1440 + 960 = 5280).
  f.Entry(2880, 120, 3, 4);
  f.Entry(5280, 120, 6, 8);
  EXPECT_TRUE(RepairMeterRows(f.p.time));
  // Beats 0 and 1 of measure 1 become two 1/4 measures (1920, 2400), so the
  // 3/4 entry starts measure 3; the two beats of its second measure (from
  // 4320) before the 6/8 entry become two more 1/4 measures.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {1920, 88200, 120, 1, 4, 1, 0},
                            {2880, 132300, 120, 3, 4, 3, 0},
                            {4320, 198450, 120, 1, 4, 4, 0},
                            {5280, 242550, 120, 6, 8, 6, 0}}));
  EXPECT_FALSE(RepairMeterRows(f.p.time));
}

TEST(MeterRepair, AChangeHalfABeatIntoAHalfNoteTakesQuarterMeasures) {
  MapFixture f;
  f.p.time.map.rows[0].numerator = 2;
  f.p.time.map.rows[0].denominator = 2;
  RebuildAndRefresh(f.p);
  // 2/2 measures of 1920 ticks, beats of 960: a 3/4 entry at tick 2400 lies
  // at measure 1, beat 0, tick 480, which no half-note measure reaches.
  f.Entry(2400, 120, 3, 4);
  ASSERT_EQ(f.p.time.map.rows[1].tickInBeat, 480u);
  EXPECT_TRUE(RepairMeterRows(f.p.time));
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 2, 2, 0, 0}, {1920, 88200, 120, 1, 4, 1, 0}, {2400, 110250, 120, 3, 4, 2, 0}}));
  EXPECT_EQ(f.p.time.map.rows[2].tickInBeat, 0u);
}

TEST(MeterRepair, HalfNotesOverATempoEntryOnASecondBeatLeaveNoChangeInsideAMeasure) {
  MapFixture f;
  // 4/4; 3/4 at measure 1 (tick 1920) with a 130 BPM entry on its second
  // beat (2400); 4/4 again at measure 2 (3360).
  f.Entry(1920, 120, 3, 4);
  f.Entry(2400, 130, 3, 4);
  f.Entry(3360, 130, 4, 4);
  f.p.host.nowPosition = 100000;  // measure 1
  // 2/2 from measure 1 reaches the 130 BPM entry, 480 ticks into a half
  // note, and puts the 4/4 entry at beat 1 and 480 ticks of measure 1. The
  // half notes cannot reach it; quarter-note measures from 1920 can.
  EXPECT_EQ(SetMeterAtCurrentMeasure(f.p, Meter{2, 2}), 0);
  // 130 BPM: 42.4038 samples per tick; 960 ticks after 110250 the first
  // sample is 110250 + 40708.
  EXPECT_EQ(f.Rows(), (Rows{{0, 0, 120, 4, 4, 0, 0},
                            {1920, 88200, 120, 1, 4, 1, 0},
                            {2400, 110250, 130, 1, 4, 2, 0},
                            {3360, 150958, 130, 4, 4, 4, 0}}));
  EXPECT_EQ(f.p.time.map.rows[3].tickInBeat, 0u);
}

// A host's map (command 19 may hand one over) whose meter changes fall
// inside measures: 120 4/4 at 0, 90 3/4 at 7680, 90 1/2 at 12000, 140 1/2
// at 16320, 75.5 6/8 at 19200, 75.5 1/8 at 25920, 133.333 4/4 at 26400,
// 60 5/4 at 34080. The 4/4 entry's start is written as measure 21, beat 5:
// measure 22 starts one of its beats (19845 samples) before it, at
// 1521097 - 19845; measure 21 starts three 1/8 beats (52569.5 samples)
// before the 1/8 entry at 1486050, measure 23 three beats after the 4/4
// entry.
void HostStyleMap(MapFixture& f) {
  f.Entry(7680, 90, 3, 4);
  f.Entry(12000, 90, 1, 2);
  f.Entry(16320, 140, 1, 2);
  f.Entry(19200, 75.5, 6, 8);
  f.Entry(25920, 75.5, 1, 8);
  f.Entry(26400, 133.333, 4, 4);
  f.Entry(34080, 60, 5, 4);
}

TEST(MeasureNavigation, MeterChangesInsideMeasuresGiveMeasureStartsAroundThePosition) {
  MapFixture f;
  HostStyleMap(f);
  ASSERT_EQ(f.p.time.map.rows[5].startSample, 1486050u);
  ASSERT_EQ(f.p.time.map.rows[6].startSample, 1521097u);
  ASSERT_EQ(f.p.time.map.rows[6].beat, 5u);
  uint32_t previous = 1530000, current = 1530000, next = 1530000;
  PreviousMeasureStart(f.p, previous);
  CurrentMeasureStart(f.p, current);
  NextMeasureStart(f.p, next);
  EXPECT_EQ(previous, 1433481u);
  EXPECT_EQ(current, 1501252u);
  EXPECT_EQ(next, 1580633u);
  // The measure commands find the same measure: one 4/4 beat (480 ticks)
  // before the entry at 26400.
  f.p.host.nowPosition = 1530000;
  TempoCursor c = f.p.time.cursor;
  uint32_t tick = 0;
  CurrentMeasureStartTick(f.p, tick, c);
  EXPECT_EQ(tick, 25920u);
  EXPECT_EQ(c.measureScratch, 22u);
}

TEST(MeasureNavigation, SubtractingASegmentStartBorrowsAsOftenAsItTakes) {
  struct Case {
    const char* name;
    uint32_t numerator;
    double ticksPerBeat;
    BarPosition pos, segment;  // segment: measure, beat, tick in beat
    BarPosition expected;
  } cases[] = {
      // One borrow each, as on every map with meter changes on bar lines.
      {"Once", 4, 480, {7, 0, 100}, {2, 3, 240}, {4, 0, 340}},
      // (23, 0, 0) - (21, 5, 0) in 4/4: 92 - 89 = 3 beats.
      {"BeatsBeyondTheMeter", 4, 480, {23, 0, 0}, {21, 5, 0}, {0, 3, 0}},
      // (5, 0, 0) - (2, 0, 600) in 1/8 (240 ticks a beat): 1200 - 1080 ticks.
      {"TicksBeyondTheBeat", 1, 240, {5, 0, 0}, {2, 0, 600}, {0, 0, 120}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempoCursor c;
    c.numerator = k.numerator;
    c.ticksPerBeat = k.ticksPerBeat;
    c.segMeasure = k.segment.measure;
    c.segBeat = k.segment.beat;
    c.segTickInBeat = k.segment.tick;
    c.pos = k.pos;
    SubtractSegmentStart(c);
    EXPECT_EQ(c.pos.measure, k.expected.measure);
    EXPECT_EQ(c.pos.beat, k.expected.beat);
    EXPECT_EQ(c.pos.tick, k.expected.tick);
  }
}

TEST(MeasureNavigation, OrdinaryMapsKeepTheirMeasureStarts) {
  MapFixture f;
  f.FourSegmentMap();
  // 60 BPM from measure 2 (sample 176400, 176400 samples a measure), 90 BPM
  // 3/4 from measure 3 (352800, 88200), 100 BPM 6/8 from measure 5 (529200).
  struct Case {
    uint32_t at, previous, current, next;
  } cases[] = {{0, 0, 0, 88200},
               {100000, 0, 88200, 176400},
               {176400, 88200, 176400, 352800},
               {400000, 176400, 352800, 441000},
               {529200, 441000, 529200, 608580}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at);
    uint32_t previous = k.at, current = k.at, next = k.at;
    PreviousMeasureStart(f.p, previous);
    CurrentMeasureStart(f.p, current);
    NextMeasureStart(f.p, next);
    EXPECT_EQ(previous, k.previous);
    EXPECT_EQ(current, k.current);
    EXPECT_EQ(next, k.next);
  }
}

}  // namespace
