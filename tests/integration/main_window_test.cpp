// The main window through the reference host: host commands 6 and 7 show and
// hide the window set with services 400 and 401, the host's F-key command,
// a second load in the same process, and a start-up whose skin library
// cannot be loaded.
#include <gtest/gtest.h>

#include "qelhost_harness.h"

namespace {

// Index of the first line at or after `from` that equals `line`; fails the
// test when there is none.
int Expect(const QelhostRun& run, const char* line, int from) {
  const int at = FindLine(run, line, from);
  EXPECT_GE(at, 0) << "missing after line " << from << ": " << line << "\n" << Describe(run);
  return at < 0 ? from : at + 1;
}

TEST(MainWindow, ShowHideFKeysAndASecondLoad) {
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    cmd 7
    cmd 7
    cmd 6
    cmd 405 v1=0 v3=1
    cmd 405 v1=13 v4=1
    cmd 1
    unload
    load
    cmd 6
    cmd 7
    unload
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  int at = Expect(run, "init 0 name=\"Studio Midi Tessarin\"", 0);
  // Hidden after start-up (slot 0 shows no window); command 6 recalls the
  // working slot, which shows the main window.
  at = Expect(run, "svc 400 0", at);
  at = Expect(run, "cmd 6 -> 0 v1=0 v2=0 v3=0", at);
  at = Expect(run, "svc 401 0", at);
  at = Expect(run, "cmd 7 -> 0 v1=0 v2=0 v3=0", at);
  // A second hide does nothing.
  EXPECT_EQ(FindLine(run, "cmd 7 -> 0 v1=0 v2=0 v3=0", at) - at, 0) << Describe(run);
  at = Expect(run, "svc 400 0", at);
  at = Expect(run, "cmd 6 -> 0 v1=0 v2=0 v3=0", at);
  // F-key 0 with store writes the default view-key file without asking; a
  // slot beyond the F-keys is ignored.
  at = Expect(run, "cmd 405 -> 0 v1=0 v2=0 v3=1", at);
  at = Expect(run, "cmd 405 -> 0 v1=13 v2=0 v3=0", at);
  EXPECT_FALSE(ReadWorkFile(run, "bin/Studio_Midi_Tessarin.fky").empty()) << Describe(run);
  at = Expect(run, "cmd 1 -> 0 v1=0 v2=0 v3=0", at);
  // The second load registers its classes again and shows its window.
  at = Expect(run, "init 0 name=\"Studio Midi Tessarin\"", at);
  at = Expect(run, "svc 400 0", at);
  at = Expect(run, "svc 401 0", at);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << Describe(run);
}

TEST(MainWindow, AMissingSkinWarnsAndTheWindowsStillRun) {
  QelhostOptions options;
  options.files.push_back({"bin/Studio_Midi_Tessarin_Graphics.dll", "not a library"});
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    cmd 405 v1=3 v3=1 v4=1
    cmd 405 v1=3 v4=1
    cmd 6
    cmd 7
    cmd 1
    unload
  )",
                                    options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(HasLine(run, "msgbox \"WARNING!\" \"Midi Tessarin Graphics Initialization Error!\"")) << Describe(run);
  int at = Expect(run, "svc 400 0", 0);
  at = Expect(run, "cmd 7 -> 0 v1=0 v2=0 v3=0", at);
  Expect(run, "cmd 1 -> 0 v1=0 v2=0 v3=0", at);
}

}  // namespace
