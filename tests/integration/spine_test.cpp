// The plug-in's spine in the reference host under Wine: loading, the host
// record, the command table, port queues in the silent transport modes and a
// second load in the same host process. Checks are grouped into few scripts:
// every Wine start costs time.
#include <gtest/gtest.h>

#include <string>

#include "qelhost_harness.h"

namespace {

const std::string kInitOk = "init 0 name=\"Studio Midi Tessarin\"";
const std::string kOldHostWarning =
    "msgbox \"WARNING!\" \"This Midi Tessarin Version Requires QELStudio Version 3.1\\nOr Higher To Operate "
    "Correctly.\"";

// The first line at or after `from` that starts with `prefix`, or -1.
int FindPrefix(const QelhostRun& run, const std::string& prefix, int from = 0) {
  for (int i = from; i < static_cast<int>(run.log.size()); ++i)
    if (run.log[i].rfind(prefix, 0) == 0) return i;
  return -1;
}

TEST(Spine, RecordAndCommandTable) {
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 20          # not in the table
    cmd 399         # not in the table
    cmd 4           # a no-op
    cmd 105         # a no-op
    cmd 400         # sequence end of an empty store
    cmd 407 v1=0    # no output port uses host port 0 yet
    cmd 407 v1=15
    unload
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(HasLine(run, kInitOk)) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << "a current host gets no warning\n" << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 20 -> 20 v1=0 v2=0 v3=0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 399 -> 399 v1=0 v2=0 v3=0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 4 -> 4 v1=0 v2=0 v3=0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 105 -> 105 v1=0 v2=0 v3=0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 400 -> 0 v1=0 v2=0 v3=0")) << Describe(run);
  // cmdData stays the host's own buffer: the host logs no cmd-data line.
  const int first407 = FindLine(run, "cmd 407 -> 0 v1=0 v2=0 v3=0");
  const int second407 = FindLine(run, "cmd 407 -> 0 v1=15 v2=0 v3=0");
  ASSERT_GE(first407, 0) << Describe(run);
  ASSERT_GT(second407, first407) << Describe(run);
  EXPECT_EQ(FindPrefix(run, "cmd-data", first407), -1) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 1 -> 0 v1=0 v2=0 v3=0")) << Describe(run);
  EXPECT_EQ(run.log.back(), "unload") << Describe(run);
}

// An old host gets the warning box (answered by the host's automation) and
// the plug-in loads anyway; after an unload, a second load in the same
// process starts clean.
TEST(Spine, OldHostWarningThenReload) {
  const QelhostRun run = RunQelhost(R"(
    host version=30
    load
    cmd 400
    cmd 20
    unload
    host version=31
    load
    cmd 400
    cmd 399
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const int box = FindLine(run, kOldHostWarning);
  ASSERT_GE(box, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "msgbox \"").size(), 1u) << Describe(run);
  // FxInit returns the box's result: IDOK (1), its only button.
  const int init = FindLine(run, "init 1 name=\"Studio Midi Tessarin\"");
  EXPECT_GT(init, box) << Describe(run);
  EXPECT_GT(FindLine(run, "cmd 400 -> 0 v1=0 v2=0 v3=0", init), init) << Describe(run);
  EXPECT_GT(FindLine(run, "cmd 20 -> 20 v1=0 v2=0 v3=0", init), init) << Describe(run);

  const int unload = FindLine(run, "unload");
  ASSERT_GT(unload, init) << Describe(run);
  const int reload = FindLine(run, kInitOk, unload);
  ASSERT_GT(reload, unload) << Describe(run);
  EXPECT_GT(FindLine(run, "cmd 400 -> 0 v1=0 v2=0 v3=0", reload), reload) << Describe(run);
  EXPECT_GT(FindLine(run, "cmd 399 -> 399 v1=0 v2=0 v3=0", reload), reload) << Describe(run);
  // The host unloads what is still loaded when the script ends.
  EXPECT_EQ(run.log.back(), "unload") << Describe(run);
}

// In modes 6, 10 and 11 a fill adds no events: every queue holds only what was
// queued since the last fill (nothing here, so just the terminator at the
// start) and nothing is played. With no track routed to a host port the fill
// leaves the queue untouched; the routed case (a terminator written by the
// fill and the write position back at 0) is in end_to_end_test.cpp.
TEST(Spine, SilentModesPlayNothing) {
  std::string script = "load\n";
  for (int i = 0; i < 16; ++i) script += "queue " + std::to_string(i) + " 4096\n";
  script += "queue 16 4096\n";  // outside 0-15: ignored by the plug-in
  for (const char* mode : {"6", "10", "11"}) {
    script += std::string("play 0 22050 frames=512 mode=") + mode + "\n";
    script += "queue-dump 0\nqueue-dump 15\n";
  }
  const QelhostRun run = RunQelhost(script);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(run.played.empty()) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "cmd 404 -> 0").size(), 17u) << Describe(run);
  for (const char* mode : {"6", "10", "11"}) {
    const int play = FindLine(run, std::string("play 0 22050 frames=512 mode=") + mode);
    ASSERT_GE(play, 0) << Describe(run);
    // 22050 / 512 rounded up: buffers at 0, 512, ..., 22016.
    EXPECT_GT(FindLine(run, "play-end buffers=44 messages=0", play), play) << "mode " << mode << "\n" << Describe(run);
    EXPECT_GT(FindLine(run, "queue-dump 0 messages=0 terminator=0", play), play) << "mode " << mode;
    EXPECT_GT(FindLine(run, "queue-dump 15 messages=0 terminator=0", play), play) << "mode " << mode;
  }
}

}  // namespace
