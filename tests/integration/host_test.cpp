// The reference host itself, driven with a stand-in plug-in (probe_plugin.c,
// cross-compiled here) whose commands 1000 and up call one host service each
// and hand the host's answer back for the host log: the services, the
// transport loop, projects, tempo rows, message-box automation, the watchdog
// and the crash exit. Expected values are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qelhost_harness.h"

namespace fs = std::filesystem;

namespace {

// The probe plug-in's bytes, built once per test program.
const std::string& ProbePlugin() {
  // An empty string doubles as the failure mark. `built` is set before the build starts, so a
  // failed build is tried and reported once per program, and later calls return the empty string
  // at once.
  static std::string bytes;
  static bool built = false;
  if (built) return bytes;
  built = true;
  // The process id keeps test programs running at the same time out of each other's folder. The
  // folder is removed only after a successful build, so a failed one leaves build.txt behind.
  const fs::path dir = fs::path(SMT_WIN32_BUILD).parent_path() / "integration-work" /
                       ("probe-build-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path dll = dir / "probe.dll";
  const std::string source = std::string(SMT_SOURCE_DIR) + "/tests/integration/probe_plugin.c";
  std::string compiler;
  // The first name found wins: once `compiler` is set, the empty() test skips the remaining
  // lookups. The -posix name is therefore preferred when both are installed.
  for (const char* name : {"i686-w64-mingw32-gcc-posix", "i686-w64-mingw32-gcc"})
    if (compiler.empty() && std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0)
      compiler = name;
  if (compiler.empty()) {
    ADD_FAILURE() << "no i686-w64-mingw32-gcc to build the probe plug-in";
    return bytes;
  }
  // --kill-at drops the @n suffix that 32-bit stdcall exports otherwise carry, so the exported
  // names are the plain ones. Compiler messages go to build.txt, which is quoted in the test
  // failure below.
  const std::string command = compiler + " -O1 -Wall -shared -static-libgcc -o '" + dll.string() + "' '" + source +
                              "' -Wl,--kill-at -luser32 -lcomdlg32 2>'" + (dir / "build.txt").string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::ifstream log(dir / "build.txt");
    std::stringstream text;
    text << log.rdbuf();
    ADD_FAILURE() << "building the probe plug-in failed: " << command << "\n" << text.str();
    return bytes;
  }
  // The DLL is held in memory, which is why its folder can be deleted here: each run gets the
  // bytes through options.files instead of a path.
  std::ifstream in(dll, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  bytes = s.str();
  fs::remove_all(dir);
  return bytes;
}

// Runs a script with the probe added as an extra file and named by --plugin. `options` is a copy,
// so a caller's own files are kept and its object is not changed. Without a probe the host is not
// started and a default result comes back; the reason was recorded by the first ProbePlugin call.
QelhostRun RunWithProbe(const std::string& script, QelhostOptions options = {}) {
  const std::string& probe = ProbePlugin();
  if (probe.empty()) return {};
  options.files.emplace_back("probe.dll", probe);
  options.args.insert(options.args.end(), {"--plugin", "probe.dll"});
  return RunQelhost(script, options);
}

// The size test must come first: with a string shorter than the tail, the unsigned subtraction
// would wrap and compare would throw. The tests use this for paths whose leading folders depend on
// the machine.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Grid 7 ticks at 120 BPM, 480 ticks per quarter and 44100 Hz: a tick is
// 44100 * 60 / (120 * 480) = 45.9375 samples, the grid 321.5625 samples; its
// lines lie at 0, 321.5625, 643.125, 964.6875 (965), 1286.25 (1286).
TEST(Host, ServicesAnswerThePlugin) {
  const QelhostRun run = RunWithProbe(R"(
    host tempo=120.000 meter=3/4 ppq=480 rate=44100 grid=7 session=1,2,3,4,5,6,7
    load
    cmd 1014                  # session values 0, 4 and 6
    cmd 1000                  # undo point
    cmd 1001                  # time base
    cmd 1002                  # project path
    cmd 1003 v1=1000 v2=50    # 3.110 steps: down
    cmd 1003 v1=1200 v2=50    # 3.732 steps: up
    cmd 1003 v1=1200 v2=70    # fraction 0.732 >= 0.7: up
    cmd 1003 v1=1100 v2=70    # 3.421 steps, lean earlier: down
    cmd 1003 v1=1100 v2=30    # fraction 0.421 >= 0.3: up
    cmd 1003 v1=965 v2=0      # just past a line, step right: the next line
    cmd 1003 v1=1286 v2=100   # just before a line, step left: the line below
    cmd 1003 v1=0 v2=0        # on a line, step right: 321.5625 rounds to 322
    answer 1a2b3
    cmd 1004 v1=3 v2=1        # digits only, at most 3
    answer Hello World
    cmd 1004 v1=5             # at most 5 characters
    answer-cancel
    cmd 1004 v1=10
    cmd 1004 v1=10            # no answer queued: cancelled
    cmd 1005                  # tempo map published
    msgbox cancel
    cmd 1006
    cmd 1006                  # the default button: OK
    msgbox yes                # not on this box: the default button
    cmd 1006
    cmd 1007 v1=12345         # locate
    cmd 1008 v1=1000 v2=50    # snapped locate: 965
    host grid=off
    cmd 1003 v1=1000 v2=50    # no grid: unchanged
    cmd 1008 v1=1000 v2=50
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(HasLine(run, "init 0 name=\"Probe\"")) << Describe(run);
  // The session values are 1 to 7, so indexes 0, 4 and 6 read 1, 5 and 7.
  EXPECT_TRUE(HasLine(run, "cmd 1014 -> 0 v1=1 v2=5 v3=7")) << Describe(run);

  EXPECT_TRUE(HasLine(run, "svc 14 4")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "undo " + Quoted("Probe \"Undo\" Label"))) << Describe(run);

  // The tempo is in thousandths, 120 * 1000 = 120000, and the resolution in tenths of a tick, 480
  // * 10 = 4800. In the next check 304 is 3 * 100 + 4 for the 3/4 meter.
  EXPECT_TRUE(HasLine(run, "timebase tempo=120000 meter=3/4 ppq10=4800")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 1001 -> 0 v1=120000 v2=304 v3=4800")) << Describe(run);

  // No project saved or loaded yet: Untitled.qpj in the working folder.
  const std::vector<std::string> texts = LinesStartingWith(run, "cmd-text ");
  // This stops the test before texts[0] is read from an empty list. The folder expected below
  // carries the test's name, so renaming the test means changing that string too.
  ASSERT_FALSE(texts.empty()) << Describe(run);
  EXPECT_TRUE(EndsWith(texts[0], "\\Host.ServicesAnswerThePlugin\\Untitled.qpj\"")) << texts[0];

  for (const char* line : {"cmd 1003 -> 0 v1=965 v2=50 v3=0", "cmd 1003 -> 0 v1=1286 v2=50 v3=0",
                           "cmd 1003 -> 0 v1=1286 v2=70 v3=0", "cmd 1003 -> 0 v1=965 v2=70 v3=0",
                           "cmd 1003 -> 0 v1=1286 v2=30 v3=0", "cmd 1003 -> 0 v1=1286 v2=0 v3=0",
                           "cmd 1003 -> 0 v1=965 v2=100 v3=0", "cmd 1003 -> 0 v1=322 v2=0 v3=0",
                           "snap 1000 -> 965"})
    EXPECT_TRUE(HasLine(run, line)) << line << "\n" << Describe(run);

  // Prompts: confirmed (svcValue4 0) with the filtered, cut answer; cancelled
  // (1) with the plug-in's text untouched.
  const std::string prompt = "prompt \"Tempo\" \"Beats per minute\" -> ";
  // "1a2b3" loses its letters and becomes "123"; "Hello World" is cut after five characters.
  EXPECT_TRUE(HasLine(run, prompt + "\"123\"")) << Describe(run);
  EXPECT_TRUE(HasLine(run, prompt + "\"Hello\"")) << Describe(run);
  // Two cancels are expected from different causes: the explicit answer-cancel and the prompt that
  // found no answer queued.
  EXPECT_EQ(LinesStartingWith(run, prompt + "cancel").size(), 2u) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 1004 -> 0 v1=0 v2=1 v3=0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd-text \"123\"")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd-text \"Hello\"")) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "cmd 1004 -> 0 v1=1 v2=0 v3=0").size(), 2u) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "cmd-text \"120\"").size(), 2u) << Describe(run);

  // The row lines are looked up by their distance from the heading, so they must follow it
  // directly and in order. The second row starts at 88200: one 4/4 bar at 120 BPM lasts 2 seconds,
  // 2 * 44100 samples. Its tempo 4294967295 is 0xFFFFFFFF, the end row.
  const int map = FindLine(run, "tempo-map rows=2 ppq10=4800 offset=7");
  ASSERT_GE(map, 0) << Describe(run);
  EXPECT_EQ(run.log[map + 1], "tempo-row 0 1 1 0 120000 4 4 0 0");
  EXPECT_EQ(run.log[map + 2], "tempo-row 88200 2 1 0 4294967295 4 4 0 0");

  // Message boxes: IDCANCEL 2, then IDOK 1 twice.
  EXPECT_EQ(LinesStartingWith(run, "msgbox " + Quoted("NOTICE!") + " " + Quoted("Save the changes?\nAll of them."))
                .size(),
            3u)
      << Describe(run);
  // Comparing the whole list fixes both order and count, so a queued answer used by the wrong box
  // would show up here.
  const std::vector<std::string> answers = LinesStartingWith(run, "msgbox-answer ");
  EXPECT_EQ(answers, (std::vector<std::string>{"msgbox-answer cancel", "msgbox-answer ok", "msgbox-answer ok"}));
  const std::vector<std::string> boxResults = LinesStartingWith(run, "cmd 1006 ");
  EXPECT_EQ(boxResults, (std::vector<std::string>{"cmd 1006 -> 0 v1=2 v2=0 v3=0", "cmd 1006 -> 0 v1=1 v2=0 v3=0",
                                                  "cmd 1006 -> 0 v1=1 v2=0 v3=0"}));

  // Locates: each reported once through FxChangePosition.
  EXPECT_TRUE(HasLine(run, "locate 12345")) << Describe(run);
  // v1 counts the position reports so far and v2 is the last position. The three locates must give
  // 1, 2 and 3; a locate reported twice would push the later counts up.
  EXPECT_TRUE(HasLine(run, "cmd 1007 -> 0 v1=1 v2=12345 v3=0")) << Describe(run);
  // The request carries the unsnapped 1000, and 965 appears only in the reported position. With
  // the grid off, the same command ends at 1000.
  EXPECT_TRUE(HasLine(run, "svc 52 1000")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 1008 -> 0 v1=2 v2=965 v3=0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 1003 -> 0 v1=1000 v2=50 v3=0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 1008 -> 0 v1=3 v2=1000 v3=0")) << Describe(run);
}

// play 1000 2000 frames=300: buffers at 1000, 1300, 1600 and 1900, then the
// stop pass at 2000; the probe writes one message per fill and port.
TEST(Host, TransportProjectsAndTempoRows) {
  QelhostOptions options;
  options.files = {
      {"rows.txt",
       "# startSample measure beat tickInBeat tempoMilli numerator denominator measureOffset measureAnchor\n"
       "0 1 1 0 120000 4 4 0 0\n"
       "88200 2 1 0 0xFFFFFFFF 4 4 0 0   # end row\n"},
      {"bad.qpj", "NOTMINE!"},
  };
  const QelhostRun run = RunWithProbe(R"(
    load
    queue 0 64
    queue 5 64
    queue 20 64               # not a host port: never read
    controller-reset          # queued by the probe, not played by the host
    queue-dump 5
    play 1000 2000 frames=300 mode=1
    cmd 1011                  # reports, last position, playStart * 100 + mode
    locate 777
    cmd 1011
    tempo-rows rows.txt
    save-project proj.qpj
    load-project proj.qpj
    cmd 1002                  # the project path is now proj.qpj's
    load-project bad.qpj
  )",
                                      options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);

  // Five passes times two ports make ten messages. The velocity byte is the requested buffer
  // length cut to 7 bits, 300 % 128 = 44, even at 1900 where only 100 samples remain before the
  // stop. The port shows in both status and note: port 5 gives 0x95 and 65.
  std::vector<PlayedMessage> expected;
  for (const uint32_t start : {1000u, 1300u, 1600u, 1900u, 2000u}) {
    expected.push_back({0, start, 0x90, 60, 300 % 128});
    expected.push_back({5, start, 0x95, 65, 300 % 128});
  }
  EXPECT_EQ(run.played, expected) << Describe(run);
  // The stop pass at 2000 adds its two messages but is not counted as a buffer, hence 4 buffers
  // with 10 messages.
  EXPECT_TRUE(HasLine(run, "play-end buffers=4 messages=10")) << Describe(run);
  // Reset all controllers (0xB5 121 0) on port 5, due at once.
  const int dump = FindLine(run, "queue-dump 5 messages=1 terminator=8");
  ASSERT_GE(dump, 0) << Describe(run);
  EXPECT_EQ(run.log[dump + 1], "queue-message 0 181 121 0");
  // Five reports: the four buffer starts and the stop at 2000. v3 is 1000 * 100 + 1. The locate to
  // 777 then adds one report and moves the last position, while the play start and mode stay as
  // they were.
  EXPECT_TRUE(HasLine(run, "cmd 1011 -> 0 v1=5 v2=2000 v3=100001")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd 1011 -> 0 v1=6 v2=777 v3=100001")) << Describe(run);

  EXPECT_TRUE(HasLine(run, "tempo-rows \"rows.txt\" rows=2")) << Describe(run);
  // v1 is the number of rows, v2 the first row's tempo and v3 the start of the end row.
  EXPECT_TRUE(HasLine(run, "cmd 19 -> 0 v1=2 v2=120000 v3=88200")) << Describe(run);

  // The project file is the block the plug-in handed back: magic, the full
  // project path, NUL.
  const std::vector<std::string> saved = LinesStartingWith(run, "project-saved ");
  ASSERT_EQ(saved.size(), 1u) << Describe(run);
  const std::string file = ReadWorkFile(run, "proj.qpj");
  // Eight bytes of magic, at least one of path and the closing NUL make ten or more. This also
  // keeps the `size() - 9` below from wrapping.
  ASSERT_GT(file.size(), 9u);
  EXPECT_EQ(file.substr(0, 8), "PROBEBLK");
  const std::string fullPath = file.substr(8, file.size() - 9);
  EXPECT_EQ(file.back(), '\0');
  EXPECT_TRUE(EndsWith(fullPath, "\\Host.TransportProjectsAndTempoRows\\proj.qpj")) << fullPath;
  EXPECT_EQ(saved[0], "project-saved " + Quoted(fullPath) + " bytes=" + std::to_string(file.size()));
  EXPECT_TRUE(HasLine(run, "cmd 11 -> 0 v1=0 v2=" + std::to_string(file.size()) + " v3=0")) << Describe(run);
  // Loaded back in the host's context (cmdValue4 1) with the same path.
  EXPECT_TRUE(HasLine(run, "cmd 10 -> 0 v1=1 v2=1 v3=0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cmd-text " + Quoted(fullPath))) << Describe(run);
  // The block in bad.qpj lacks the probe's magic, so v2 and v3 swap compared with the good load.
  // The exit code 0 checked above shows that a refused project does not end the host.
  EXPECT_TRUE(HasLine(run, "cmd 10 -> 0 v1=1 v2=0 v3=1")) << Describe(run);
}

// Open and save dialogs get the queued file names typed in; a name the
// dialog refuses (its own message box) is followed by the next one, and a
// dialog with nothing queued is cancelled.
TEST(Host, FileDialogsAreAnswered) {
  QelhostOptions options;
  options.files = {{"exists.txt", "here\n"}};
  const QelhostRun run = RunWithProbe(R"(
    load
    file-dialog exists.txt
    cmd 1012                  # open
    file-dialog missing.txt   # refused: the file must exist
    file-dialog exists.txt
    cmd 1012
    cmd 1012                  # nothing queued: cancelled
    file-dialog new.txt
    cmd 1013                  # save
    msgbox yes                # replace it
    file-dialog exists.txt
    cmd 1013
  )",
                                      options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string folder = "\\Host.FileDialogsAreAnswered\\";
  const std::vector<std::string> dialogs = LinesStartingWith(run, "file-dialog ");
  // Five commands give six entries, because the refused missing.txt is logged as well as the name
  // that replaced it.
  ASSERT_EQ(dialogs.size(), 6u) << Describe(run);
  EXPECT_TRUE(EndsWith(dialogs[0], folder + "exists.txt\"")) << dialogs[0];
  EXPECT_TRUE(EndsWith(dialogs[1], folder + "missing.txt\"")) << dialogs[1];
  EXPECT_TRUE(EndsWith(dialogs[2], folder + "exists.txt\"")) << dialogs[2];
  EXPECT_EQ(dialogs[3], "file-dialog \"Open Probe File\" -> cancel");
  EXPECT_TRUE(EndsWith(dialogs[4], folder + "new.txt\"")) << dialogs[4];
  EXPECT_TRUE(EndsWith(dialogs[5], folder + "exists.txt\"")) << dialogs[5];
  // rfind with position 0 is a starts-with test; together with EndsWith it checks title and file
  // name and leaves out the folder between them.
  EXPECT_EQ(dialogs[0].rfind("file-dialog \"Open Probe File\" -> \"", 0), 0u) << dialogs[0];
  EXPECT_EQ(dialogs[4].rfind("file-dialog \"Save Probe File\" -> \"", 0), 0u) << dialogs[4];

  // The prefix takes in both 1012 and 1013. v1 is 1 when a file was chosen and 0 on cancel; the
  // second open still gives 1, as the retry stays inside one command.
  const std::vector<std::string> results = LinesStartingWith(run, "cmd 101");
  EXPECT_EQ(results, (std::vector<std::string>{"cmd 1012 -> 0 v1=1 v2=0 v3=0", "cmd 1012 -> 0 v1=1 v2=0 v3=0",
                                               "cmd 1012 -> 0 v1=0 v2=0 v3=0", "cmd 1013 -> 0 v1=1 v2=0 v3=0",
                                               "cmd 1013 -> 0 v1=1 v2=0 v3=0"}))
      << Describe(run);
  const std::vector<std::string> chosen = LinesStartingWith(run, "cmd-text ");
  // The cancelled dialog yields no text, so five commands leave four and the indexes after it move
  // down by one: chosen[2] is the first save.
  ASSERT_EQ(chosen.size(), 4u) << Describe(run);
  EXPECT_TRUE(EndsWith(chosen[1], folder + "exists.txt\"")) << chosen[1];
  EXPECT_TRUE(EndsWith(chosen[2], folder + "new.txt\"")) << chosen[2];
  // The refusal and the replace question are message boxes of the dialogs.
  EXPECT_EQ(LinesStartingWith(run, "msgbox-answer ").size(), 2u) << Describe(run);
  EXPECT_TRUE(HasLine(run, "msgbox-answer yes")) << Describe(run);
}

// Command 1009 does not return, so the watchdog has to end the process. Command 400 is there as a
// marker: its answer in the log would mean that the script went on after the hang.
TEST(Host, HungPluginEndsTheHostWithCode3) {
  const QelhostRun run = RunWithProbe("load\ncmd 1009\ncmd 400\n");
  EXPECT_EQ(run.exitCode, 3) << Describe(run);
  EXPECT_FALSE(LinesStartingWith(run, "hang: the plug-in did not return from FxMainHandler").empty()) << Describe(run);
  EXPECT_NE(run.stderrText.find("hang:"), std::string::npos) << Describe(run);
  EXPECT_FALSE(HasLine(run, "cmd 400 -> 400 v1=0 v2=0 v3=0")) << Describe(run);
}

// 0xC0000005 is the Windows code for an access violation. Only a non-zero exit is required, not a
// certain number, and command 400 again must stay unanswered.
TEST(Host, CrashingPluginEndsTheHostNonZero) {
  const QelhostRun run = RunWithProbe("load\ncmd 1010\ncmd 400\n");
  EXPECT_NE(run.exitCode, 0) << Describe(run);
  EXPECT_FALSE(LinesStartingWith(run, "crash: exception 0xC0000005").empty()) << Describe(run);
  EXPECT_FALSE(HasLine(run, "cmd 400 -> 400 v1=0 v2=0 v3=0")) << Describe(run);
}

// A script error or a plug-in that cannot load stops the host with exit
// code 2 and says why, on stderr and in the log.
TEST(Host, ScriptAndLoadErrorsAreReported) {
  const QelhostRun bad = RunQelhost("load\nfrobnicate 12\ncmd 400\n");
  EXPECT_EQ(bad.exitCode, 2) << Describe(bad);
  EXPECT_TRUE(HasLine(bad, "error line 2: unknown command: frobnicate")) << Describe(bad);
  EXPECT_NE(bad.stderrText.find("unknown command: frobnicate"), std::string::npos) << Describe(bad);
  EXPECT_FALSE(HasLine(bad, "cmd 400 -> 0 v1=0 v2=0 v3=0")) << Describe(bad);

  QelhostOptions missing;
  missing.args = {"--plugin", "no_such_plugin.dll"};
  const QelhostRun none = RunQelhost("host version=31\nload\n", missing);
  EXPECT_EQ(none.exitCode, 2) << Describe(none);
  EXPECT_FALSE(LinesStartingWith(none, "error line 2: cannot load the plug-in no_such_plugin.dll").empty())
      << Describe(none);
}

}  // namespace
