// Start-up, a transport run and teardown of the plug-in in the reference host
// under Wine, where there are no MIDI devices, then a second load in the same
// host process. The plug-in's worker threads run from start-up to command 1:
// one left running after the library is freed would execute unmapped code
// within its idle wait (at most 0.5 s) and crash the host, so the script
// waits well past that after each unload.
#include <gtest/gtest.h>

#include <string>

#include "qelhost_harness.h"

namespace {

const std::string kInitOk = "init 0 name=\"Studio Midi Tessarin\"";

TEST(Engine, RunsWithoutMidiDevicesAndEndsEveryThreadAtUnload) {
  std::string script = "load\n";
  for (int i = 0; i < 16; ++i) script += "queue " + std::to_string(i) + " 8192\n";
  script +=
      "play 0 44100 frames=512 mode=1\n"  // 87 buffers: 0, 512, ..., 44032
      "queue-dump 0\n"
      "play 22050 44100 frames=256 mode=5\n"
      "cmd 407 v1=100\n"                  // no output port on host port 100
      "unload\n"
      "wait 1500\n"
      "load\n"
      "queue 0 4096\n"
      "play 0 22050 frames=512 mode=1\n"
      "unload\n"
      "wait 1500\n";
  const QelhostRun run = RunQelhost(script);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << "no device, no warning\n" << Describe(run);

  const int first = FindLine(run, kInitOk);
  ASSERT_GE(first, 0) << Describe(run);
  EXPECT_GT(FindLine(run, "play-end buffers=87 messages=0", first), first) << Describe(run);
  EXPECT_GT(FindLine(run, "queue-dump 0 messages=0 terminator=0", first), first) << Describe(run);
  EXPECT_GT(FindLine(run, "play-end buffers=87 messages=0", first), first) << Describe(run);
  const int unload = FindLine(run, "cmd 1 -> 0 v1=0 v2=0 v3=0", first);
  ASSERT_GT(unload, first) << Describe(run);
  EXPECT_GT(FindLine(run, "unload", unload), unload) << Describe(run);

  const int second = FindLine(run, kInitOk, unload);
  ASSERT_GT(second, unload) << "second load in the same process\n" << Describe(run);
  EXPECT_GT(FindLine(run, "play-end buffers=44 messages=0", second), second) << Describe(run);
  EXPECT_GT(FindLine(run, "cmd 1 -> 0 v1=0 v2=0 v3=0", second), second) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "unload").size(), 2u) << Describe(run);
}

}  // namespace
