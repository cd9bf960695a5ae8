/*
 * Runs qelhost.exe under Wine for a test and gives the test helpers to check what came of it.
 * RunQelhost builds a fresh work folder, puts the binaries, input files and script there, takes
 * the desktop lock, spawns Wine and waits with a deadline; then it loads the log, the played
 * messages and the two output streams into a QelhostRun. The query functions further down search
 * the log of that result, so they need a finished run. Two builders make the bytes of a
 * preferences file and a preset block, which a test can hand in as input.
 */
#include "qelhost_harness.h"

#include "files/preferences.h"
#include "files/session.h"
#include "log_quote.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this. It is passed to posix_spawn so that the
// variables set by PrepareWineEnvironment reach Wine.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file that can't be opened reads as an empty string, so callers can't tell a missing file from
// an empty one.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Accepts both line endings: "a\r\n\r\nb" gives "a", "" and "b". A final newline adds no empty
// last line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A program on PATH, or "" when there is none.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::istringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry would make the candidate relative to the current directory, so it is
    // passed over.
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// build/integration-work/<Suite>.<Test>[-N], emptied; N counts the runs of
// one test within this process.
fs::path FreshWorkDir() {
  static std::map<std::string, int> runsPerTest;
  std::string name = "no-test";
  if (const auto* info = testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests have slashes in their names, which would otherwise split the folder name
  // into nested directories.
  for (char& c : name)
    if (c == '/') c = '_';
  // The first run keeps the plain name and the second gets "-2", so a test that starts the host
  // twice can still look at both folders.
  const int n = ++runsPerTest[name];
  if (n > 1) name += "-" + std::to_string(n);
  const fs::path dir = fs::path(SMT_WIN32_BUILD).parent_path() / "integration-work" / name;
  std::error_code ec;
  // Errors from removing the old folder are ignored, since there may be none; the create call
  // below throws if it fails.
  fs::remove_all(dir, ec);
  fs::create_directories(dir / "bin");
  return dir;
}

// qelhost.exe and every plug-in DLL (and patch database) of the build.
bool CopyBinaries(const fs::path& build, const fs::path& bin) {
  std::error_code ec;
  fs::copy_file(build / "qelhost.exe", bin / "qelhost.exe", fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  for (auto it = fs::recursive_directory_iterator(build, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Entries directly in the build folder have depth 0. Stopping at depth 2 means build/a/b/x.dll
    // is still seen but build/a/b/c/x.dll is not. Matches from all these levels land side by side
    // in bin, where a later file replaces an earlier one of the same name.
    if (it.depth() > 1) it.disable_recursion_pending();
    if (!it->is_regular_file()) continue;
    const std::string file = it->path().filename().string();
    const std::string ext = it->path().extension().string();
    if (file.rfind("Studio_Midi_Tessarin", 0) == 0 && (ext == ".dll" || ext == ".pch"))
      fs::copy_file(it->path(), bin / file, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

// Defaults for running outside test.sh's environment.
void PrepareWineEnvironment() {
  // These calls change the test process's own environment, which the child inherits. A value that
  // is already set is left alone.
  if (std::getenv("WINEDEBUG") == nullptr) setenv("WINEDEBUG", "-all", 1);
  if (std::getenv("WINEPREFIX") == nullptr) {
    const fs::path prefix = fs::path(SMT_WIN32_BUILD).parent_path() / "wineprefix";
    // system.reg shows that Wine has already set up this prefix. Without it WINEPREFIX stays unset
    // and Wine uses its default one.
    if (fs::exists(prefix / "system.reg")) {
      setenv("WINEPREFIX", prefix.c_str(), 1);
      setenv("WINEARCH", "win32", 1);
    }
  }
}

// Appends to out and stops at the first malformed line, leaving the rows before it in place. Empty
// text succeeds with no messages, so a missing played.csv is not an error here.
bool ParsePlayed(const std::string& text, std::vector<PlayedMessage>& out, std::string& error) {
  int lineNo = 0;
  for (const std::string& line : SplitLines(text)) {
    ++lineNo;
    if (line.empty()) continue;
    PlayedMessage m;
    char tail = 0;
    // The extra %c catches trailing characters: "100,0,144,60,64" converts 5 items, the same line
    // with an "x" after it 6, and "100,0,144" only 3. Just 5 is accepted. A carriage return would
    // count as a tail too, but SplitLines has already removed it.
    if (std::sscanf(line.c_str(), "%u,%u,%u,%u,%u%c", &m.port, &m.sample, &m.status, &m.data1, &m.data2, &tail) !=
        5) {
      error = "played.csv line " + std::to_string(lineNo) + " is not port,sample,status,data1,data2: " + line;
      return false;
    }
    out.push_back(m);
  }
  return true;
}

// Whether a script drives or reads windows as a user would: input, focus,
// popups, pictures, or the plug-in shown.
bool UsesTheDesktop(std::string_view script) {
  static const char* const kWords[] = {"click", "drag", "key", "wheel", "move", "popup-pick", "popup-cancel",
                                       "on-window", "cursor", "test-window", "menu", "menu-state", "pixel",
                                       "screenshot", "screenshot-all", "window", "repaint-time"};
  std::istringstream in{std::string(script)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    // The command number is compared as text and whole, so "cmd 6" counts but "cmd 60" does not.
    if (first == "cmd" && (second == "6" || second == "405")) return true;
    for (const char* w : kWords)
      if (first == w) return true;
  }
  return false;
}

// The X display and Wine's desktop are shared by every host of a test run:
// input goes to whatever window is under the pointer or has the focus, and
// any host's message box or window may take the focus. A host that drives
// windows therefore runs alone (an exclusive lock), the others side by side
// (a shared lock), on a lock file beside the working folders.
class DesktopLock {
 public:
  explicit DesktopLock(bool exclusive) {
    const fs::path dir = fs::path(SMT_WIN32_BUILD).parent_path() / "integration-work";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // If the file can't be opened, fd_ stays negative and the run goes on without a lock.
    fd_ = ::open((dir / ".desktop.lock").c_str(), O_RDWR | O_CREAT, 0644);
    // Blocks until the lock is granted. flock ties a lock to the opened file, so two DesktopLock
    // objects in one process exclude each other just as two processes do.
    if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  }
  ~DesktopLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  DesktopLock(const DesktopLock&) = delete;
  DesktopLock& operator=(const DesktopLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// ADD_FAILURE marks the test as failed without ending it, so after an early return the caller
// carries on with a run whose log is empty.
QelhostRun RunQelhost(std::string_view script, const QelhostOptions& options) {
  QelhostRun run;
  const fs::path build = SMT_WIN32_BUILD;
  if (!fs::exists(build / "qelhost.exe")) {
    ADD_FAILURE() << "qelhost.exe not found in " << build << ": build the win32-release preset first";
    return run;
  }
  const std::string wine = FindOnPath("wine");
  if (wine.empty()) {
    ADD_FAILURE() << "wine not found on PATH: the integration tests run qelhost.exe under Wine";
    return run;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    ADD_FAILURE() << "no X display (DISPLAY is unset): Wine needs one for the host's windows; run through ./test.sh";
    return run;
  }
  PrepareWineEnvironment();

  run.workDir = FreshWorkDir();
  fs::path exe = build / "qelhost.exe";
  // Without the copy the host is started straight from the build folder, and the bin folder stays
  // empty unless options.files fills it.
  if (options.copyBinaries) {
    if (!CopyBinaries(build, run.workDir / "bin")) {
      ADD_FAILURE() << "could not copy qelhost.exe and the plug-in into " << run.workDir;
      return run;
    }
    exe = run.workDir / "bin" / "qelhost.exe";
  }
  // The order of the next three loops matters: files are written first, so that removeFiles can
  // also take away a copied binary and readOnlyFiles can protect a file written here.
  for (const auto& [name, bytes] : options.files) {
    const fs::path path = run.workDir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  for (const std::string& name : options.removeFiles) {
    std::error_code ec;
    fs::remove(run.workDir / name, ec);
  }
  for (const std::string& name : options.readOnlyFiles) {
    std::error_code ec;
    fs::permissions(run.workDir / name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    if (ec) ADD_FAILURE() << "could not make " << name << " read-only: " << ec.message();
  }
  // The temporary stream closes at the end of the statement, so the script is on disk before the
  // host starts.
  std::ofstream(run.workDir / "script.qhs", std::ios::binary) << script;

  std::vector<std::string> args = {wine,    exe.string(), "--script", "script.qhs", "--log", "host.log",
                                   "--played", "played.csv"};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  // posix_spawn needs the closing null pointer.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string out = (run.workDir / "stdout.txt").string();
  const std::string err = (run.workDir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added: the output files are opened before the
  // directory changes, while the relative names in args are resolved by the host inside the work
  // folder.
  posix_spawn_file_actions_addchdir_np(&actions, run.workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child the leader of a new process group whose id is its own pid, which is
  // what lets the timeout below kill the whole group without hitting the test process.
  posix_spawnattr_setpgroup(&attr, 0);
  // Held until the function returns. It is taken before the deadline is computed, so time spent
  // waiting for other hosts doesn't count against this run's timeout.
  const DesktopLock desktop(options.desktopAlone || UsesTheDesktop(script));
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, wine.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << wine << ": " << std::strerror(spawned);
    return run;
  }

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  for (;;) {
    // WNOHANG returns at once while the child is still running, which keeps the loop free to check
    // the deadline every 10 ms.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);  // the host's own process group
      // Reaps the killed child so that no zombie is left behind.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "qelhost ran longer than " << options.timeoutSeconds << " s and was killed";
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After a timeout exitCode keeps its initial value. A child ended by a signal is reported the
  // way shells do it: signal 9 gives 137.
  if (status != -1) run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  // Also reached after a timeout, so what the host had logged by then is there for Describe.
  run.log = SplitLines(ReadWhole(run.workDir / "host.log"));
  run.stdoutText = ReadWhole(out);
  run.stderrText = ReadWhole(err);
  std::string error;
  if (!ParsePlayed(ReadWhole(run.workDir / "played.csv"), run.played, error)) ADD_FAILURE() << error;
  return run;
}

bool HasLine(const QelhostRun& run, std::string_view line) { return FindLine(run, line) >= 0; }

// Compares whole lines and returns an index into run.log, or -1. Passing a found index plus one as
// from continues the search, which lets a test check the order of lines.
int FindLine(const QelhostRun& run, std::string_view line, int from) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(run.log.size()); ++i)
    if (run.log[i] == line) return i;
  return -1;
}

std::vector<std::string> LinesStartingWith(const QelhostRun& run, std::string_view prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : run.log)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

std::string Quoted(std::string_view text) { return QuoteLogText(text); }

std::string ReadWorkFile(const QelhostRun& run, const std::string& name) { return ReadWhole(run.workDir / name); }

std::string Describe(const QelhostRun& run) {
  std::ostringstream s;
  s << "qelhost exit code " << run.exitCode << " in " << run.workDir << "\n";
  if (!run.stderrText.empty()) s << "stderr:\n" << run.stderrText << "\n";
  s << "host log (" << run.log.size() << " lines):\n";
  // Just the last 80 lines are printed: with 200 lines the output starts at index 120, after a
  // "..." line.
  const size_t first = run.log.size() > 80 ? run.log.size() - 80 : 0;
  if (first > 0) s << "  ...\n";
  for (size_t i = first; i < run.log.size(); ++i) s << "  " << run.log[i] << "\n";
  return s.str();
}

// The image is static and shared between calls, but it is zeroed each time, so bytes the encoder
// doesn't set come out as 0. The returned string is a copy of the first kPreferencesFileSize
// bytes.
std::string PreferencesFileBytes(const PreferenceValues& values) {
  static uint8_t image[kPreferencesImageSize];
  std::memset(image, 0, sizeof image);
  EncodePreferences(values, image);
  return std::string(reinterpret_cast<const char*>(image), kPreferencesFileSize);
}

std::string PresetBlock(const std::string& storedPath) {
  // The header is 31 magic bytes, a NUL and 20 zero bytes, so the path starts at offset 52. A
  // five-character path gives a block of 58 bytes with its closing NUL.
  std::string block(kPresetBlockMagic, 31);
  block.push_back('\0');
  block.append(20, '\0');
  block += storedPath;
  block.push_back('\0');
  return block;
}

// Finds the first "tempo-map " line at or after from and returns it with the "tempo-row " lines
// directly below it. Element 0 is therefore the header, and an empty result means no map was
// published after that point.
std::vector<std::string> PublishedTempoRowsAfter(const QelhostRun& run, int from) {
  std::vector<std::string> out;
  int i = from < 0 ? 0 : from;
  for (; i < static_cast<int>(run.log.size()); ++i)
    if (run.log[i].rfind("tempo-map ", 0) == 0) break;
  if (i >= static_cast<int>(run.log.size())) return out;
  out.push_back(run.log[i]);
  for (++i; i < static_cast<int>(run.log.size()) && run.log[i].rfind("tempo-row ", 0) == 0; ++i) out.push_back(run.log[i]);
  return out;
}

WindowLine WindowLineOf(const QelhostRun& run, std::string_view windowClass, int n) {
  WindowLine w;
  const std::string prefix = "window " + std::string(windowClass) + " ";
  for (const std::string& line : run.log) {
    // n is lowered only on lines that match the prefix, because || skips the second test
    // otherwise. So n = 0 picks the first match and n = 2 the third.
    if (line.rfind(prefix, 0) != 0 || n-- > 0) continue;
    int visible = 0, enabled = 0;
    long l = 0, t = 0, r = 0, b = 0, cw = 0, ch = 0;
    // Parsing starts at "visible=" so that whatever the line holds between the class name and that
    // word doesn't matter. If the fields don't parse, the result is returned with found unset and
    // later lines are not tried.
    const size_t at = line.find("visible=");
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at, "visible=%d enabled=%d rect=%ld,%ld,%ld,%ld client=%ld,%ld", &visible, &enabled, &l,
                    &t, &r, &b, &cw, &ch) != 8)
      return w;
    w.found = true;
    w.visible = visible != 0;
    w.enabled = enabled != 0;
    w.left = static_cast<int32_t>(l);
    w.top = static_cast<int32_t>(t);
    w.right = static_cast<int32_t>(r);
    w.bottom = static_cast<int32_t>(b);
    w.clientWidth = static_cast<int32_t>(cw);
    w.clientHeight = static_cast<int32_t>(ch);
    return w;
  }
  return w;
}

std::pair<int, int> MenuStateOf(const QelhostRun& run, int id, int n) {
  const std::string prefix = "menu " + std::to_string(id) + " checked=";
  for (const std::string& line : run.log) {
    if (line.rfind(prefix, 0) != 0 || n-- > 0) continue;
    int checked = -1, grayed = -1;
    // Steps back 8 characters, the length of "checked=", so that the format can begin with that
    // word although the prefix already includes it.
    if (std::sscanf(line.c_str() + prefix.size() - 8, "checked=%d grayed=%d", &checked, &grayed) != 2) return {-1, -1};
    return {checked, grayed};
  }
  return {-1, -1};
}

int64_t PixelOf(const QelhostRun& run, std::string_view windowClass, int x, int y, int n) {
  const std::string prefix = "pixel " + std::string(windowClass) + " " + std::to_string(x) + " " + std::to_string(y) + " ";
  for (const std::string& line : run.log) {
    if (line.rfind(prefix, 0) != 0 || n-- > 0) continue;
    unsigned r = 0, g = 0, b = 0;
    if (std::sscanf(line.c_str() + prefix.size(), "%u %u %u", &r, &g, &b) != 3) return -1;
    // Packs the colour as 0xRRGGBB: 255 128 0 becomes 0xFF8000. The 64-bit result keeps -1 free to
    // mean that the line is absent or unreadable.
    return static_cast<int64_t>((r << 16) | (g << 8) | b);
  }
  return -1;
}
