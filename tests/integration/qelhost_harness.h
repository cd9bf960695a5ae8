// Runs the reference host qelhost.exe under Wine with a script and hands back
// what it did: exit code, host-log lines, played queue messages, stderr.
//
// Usage:
//
//   #include "qelhost_harness.h"
//
//   TEST(Transport, SilentModesQueueNothing) {
//     const QelhostRun run = RunQelhost(R"(
//       load
//       queue 0 4096
//       play 0 44100 mode=6
//     )");
//     ASSERT_EQ(run.exitCode, 0) << Describe(run);
//     EXPECT_TRUE(HasLine(run, "init 0 name=\"Studio Midi Tessarin\"")) << Describe(run);
//     EXPECT_TRUE(run.played.empty());
//   }
//
// Each run gets a fresh working folder, build/integration-work/<Suite>.<Test>[-N]/,
// which stays after the run for inspection (script.qhs, host.log, played.csv,
// stdout.txt, stderr.txt). qelhost.exe and the plug-in DLLs are copied into its
// bin/ subfolder, so the plug-in's files kept beside itself (preferences, view
// keys) belong to that run alone. Files a test needs go in through
// QelhostOptions::files (relative names, written before the run); relative
// paths in the script are relative to the working folder ("bin/..." reaches
// the plug-in's own folder, e.g. for its configuration files). Read what the
// run wrote with ReadWorkFile. `qelhost.exe --help` lists the script commands
// and the log lines.
//
// Log lines are compared as the host writes them; Quoted() builds a quoted
// field the way the host does (a newline becomes \n, a double quote \").
//
// Keep Wine starts few (each costs 0.2 s or more): put several checks into one
// script. Hosts share one X display and Wine desktop: a script that drives or
// pictures windows runs alone (the others wait), other scripts side by side. Wine, the X display and the Wine prefix come from the environment
// test.sh sets up; a missing wine or qelhost.exe fails the test with a message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One line of played.csv: port,sample,status,data1,data2.
struct PlayedMessage {
  uint32_t port = 0;
  uint32_t sample = 0;
  uint32_t status = 0;
  uint32_t data1 = 0;
  uint32_t data2 = 0;
  bool operator==(const PlayedMessage&) const = default;
};

struct QelhostOptions {
  // Files written into the working folder before the run: relative name, bytes.
  std::vector<std::pair<std::string, std::string>> files;
  // Files removed from the working folder after the binaries are copied
  // (relative names, e.g. "bin/Studio_Midi_Tessarin_Graphics.dll").
  std::vector<std::string> removeFiles;
  // Files of `files` made read-only before the run (every write permission
  // taken away, which Wine reports as the read-only attribute).
  std::vector<std::string> readOnlyFiles;
  // More command-line arguments for qelhost.exe (after --script/--log/--played).
  std::vector<std::string> args;
  // Copy qelhost.exe and the plug-in into the working folder (default) or run
  // them where the build put them.
  bool copyBinaries = true;
  // Run with no other host at the same time (the X display and Wine's
  // desktop are shared). Scripts that drive, show or picture windows (click,
  // key, menu, pixel, screenshot, window, cmd 6, ...) get this anyway.
  bool desktopAlone = false;
  // The host is killed (and the test fails) when it runs longer than this.
  int timeoutSeconds = 120;
};

struct QelhostRun {
  int exitCode = -1;                 // qelhost's exit code; -1 when it could not run
  std::vector<std::string> log;      // host-log lines, without line ends
  std::vector<PlayedMessage> played; // played.csv, in file order
  std::string stdoutText;
  std::string stderrText;
  std::filesystem::path workDir;     // the run's working folder
};

// Runs `script` (qelhost script text) in a fresh working folder.
QelhostRun RunQelhost(std::string_view script, const QelhostOptions& options = {});

bool HasLine(const QelhostRun& run, std::string_view line);
// Index of the first line equal to `line` at or after `from`, or -1.
int FindLine(const QelhostRun& run, std::string_view line, int from = 0);
// Lines that start with `prefix`, in order.
std::vector<std::string> LinesStartingWith(const QelhostRun& run, std::string_view prefix);
// A text as the host quotes it in its log: "..." with \n, \r, \t and \" escaped.
std::string Quoted(std::string_view text);
// Contents of a file in the run's working folder ("" when missing).
std::string ReadWorkFile(const QelhostRun& run, const std::string& name);
// Exit code, stderr and the host log, for failure messages.
std::string Describe(const QelhostRun& run);

// A "window CLASS ..." line of the host log, parsed.
struct WindowLine {
  bool found = false;  // false for "window CLASS none" or no such line
  bool visible = false;
  bool enabled = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t clientWidth = 0, clientHeight = 0;
};
// The `n`-th (from 0) "window CLASS" line of the log.
WindowLine WindowLineOf(const QelhostRun& run, std::string_view windowClass, int n = 0);
// The `n`-th "menu ID checked=.. grayed=.. text=.." line: {checked, grayed}; {-1, -1} when missing.
std::pair<int, int> MenuStateOf(const QelhostRun& run, int id, int n = 0);
// The `n`-th "pixel CLASS X Y R G B" line's colour as 0xRRGGBB, -1 when missing.
int64_t PixelOf(const QelhostRun& run, std::string_view windowClass, int x, int y, int n = 0);

// The host's own project file for a session: the preset block (magic,
// visible flag, zeros, the stored session path; only the name counts).
std::string PresetBlock(const std::string& storedPath);
// The plug-in's preferences file holding `values` (bin/Studio_Midi_Tessarin.prf).
struct PreferenceValues;
std::string PreferencesFileBytes(const PreferenceValues& values);
// The tempo map the plug-in published (service 54) first at or after log
// line `from`: its "tempo-map" line and the "tempo-row" lines after it.
std::vector<std::string> PublishedTempoRowsAfter(const QelhostRun& run, int from);
