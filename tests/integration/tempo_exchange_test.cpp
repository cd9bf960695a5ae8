// The tempo map between the reference host and the plug-in under Wine: the
// host hands a map with command 19, the plug-in takes it (entry ticks from
// the host's samples) and publishes it back through service 54; the sample
// rate (command 13) and the resolution (command 18) change what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qelhost_harness.h"

namespace {

// 90 BPM 3/4 for three measures (29400 samples a beat), 120 BPM 4/4 for two
// (88200 a measure), then 150 BPM 6/8 whose measure 5 the host shows as
// display measure 4 (anchor 4), and the end row.
const char* const kThreeRowMap =
    "# startSample measure beat tickInBeat tempoMilli num den measureOffset measureAnchor\n"
    "0      0 0 0  90000 3 4 0 0xFFFFFFFF\n"
    "264600 3 0 0 120000 4 4 0 0xFFFFFFFF\n"
    "441000 5 0 0 150000 6 8 0 4\n"
    "0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF\n";

const char* const kEndRowLine =
    "tempo-row 4294967295 4294967295 4294967295 4294967295 4294967295 4294967295 4294967295 4294967295 4294967295";

TEST(TempoExchange, HostMapIsTakenAndPublishedBack) {
  QelhostOptions options;
  options.files = {{"map.txt", kThreeRowMap}};
  const QelhostRun run = RunQelhost(R"(
    load
    tempo-rows map.txt
    cmd 13 v1=48000
    tempo-rows map.txt
    host ppq=960
    cmd 18
    tempo-rows map.txt
    unload
  )", options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);

  // At 44100 Hz and 480 ticks per quarter note the host's positions are the
  // plug-in's: 264600 samples are 4320 ticks (three 3/4 measures), 176400 more
  // at 120 BPM are two 4/4 measures; the anchored entry's offset is 5 - 4.
  const int first = FindLine(run, "tempo-rows \"map.txt\" rows=4");
  ASSERT_GE(first, 0) << Describe(run);
  EXPECT_EQ(PublishedTempoRowsAfter(run, first), (std::vector<std::string>{
                                            "tempo-map rows=4 ppq10=4800 offset=0",
                                            "tempo-row 0 0 0 0 90000 3 4 0 4294967295",
                                            "tempo-row 264600 3 0 0 120000 4 4 0 4294967295",
                                            "tempo-row 441000 5 0 0 150000 6 8 1 4",
                                            kEndRowLine,
                                        }))
      << Describe(run);

  // At 48000 Hz the same samples are fewer ticks: 264600 / 66.666 = 3969
  // ticks, 2 measures 2 beats 129 ticks of 3/4; then 176400 / 50 = 3528 ticks
  // of 4/4 on top: measure 4, beat 1, tick 297 (offset 4 - 4).
  const int second = FindLine(run, "tempo-rows \"map.txt\" rows=4", first + 1);
  ASSERT_GT(second, first) << Describe(run);
  EXPECT_EQ(PublishedTempoRowsAfter(run, second), (std::vector<std::string>{
                                             "tempo-map rows=4 ppq10=4800 offset=0",
                                             "tempo-row 0 0 0 0 90000 3 4 0 4294967295",
                                             "tempo-row 264600 2 2 129 120000 4 4 0 4294967295",
                                             "tempo-row 441000 4 1 297 150000 6 8 0 4",
                                             kEndRowLine,
                                         }))
      << Describe(run);

  // A resolution of 960 doubles every tick: the bar positions stay, ticks
  // within a beat double.
  const int third = FindLine(run, "tempo-rows \"map.txt\" rows=4", second + 1);
  ASSERT_GT(third, second) << Describe(run);
  EXPECT_EQ(PublishedTempoRowsAfter(run, third), (std::vector<std::string>{
                                            "tempo-map rows=4 ppq10=9600 offset=0",
                                            "tempo-row 0 0 0 0 90000 3 4 0 4294967295",
                                            "tempo-row 264600 2 2 258 120000 4 4 0 4294967295",
                                            "tempo-row 441000 4 1 594 150000 6 8 0 4",
                                            kEndRowLine,
                                        }))
      << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "tempo-map ").size(), 3u) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << Describe(run);
}

}  // namespace
