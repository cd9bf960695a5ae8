// The host script: one command a line, `#` at the start of a word begins a
// comment. Window thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "qelhost.h"

namespace {

// Upper bound for the `queue` command's SIZE, in bytes: 16u << 20 is 16777216. Exactly that much
// is accepted, one byte more fails the script before a buffer is allocated.
constexpr uint32_t kMaxQueueBytes = 16u << 20;
// Bound on what load-project keeps in memory. The read loop stops once it is passed, so a huge
// file is refused without being read to its end.
constexpr size_t kMaxProjectBytes = 1u << 20;
// Bound for strnlen on the record's pluginName, so a name that fills the field without a
// terminating zero is still read within this many characters.
constexpr size_t kMaxPluginNameChars = 75;

// One script line, already stripped of its comment and trimmed. Commands whose argument may hold
// spaces (paths, answers) take `rest`; those with separate arguments take `words`.
struct ScriptLine {
  int number = 0;
  std::string command;
  std::string rest;                // text after the command word, trimmed
  std::vector<std::string> words;  // `rest` split at white space
};

// Also drops the '\r' that getline leaves at the end of each line of a CRLF script. Text of
// nothing but white space gives an empty string, which RunScript takes as a line to skip.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A '#' inside a word stays, so `take#2.qel` survives as a path, while `wait 50 # settle` is cut
// to `wait 50 ` with its trailing blank. Callers trim or split the result.
std::string StripComment(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return s.substr(0, i);
  return s;
}

// Runs of white space count as one separator, so no empty words appear; there is no quoting. Blank
// text gives an empty list, which RequireWords and HandTempoRows rely on.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Decimal (a leading '-' gives the two's complement) or 0x hexadecimal.
bool ParseNumber(const std::string& text, uint32_t& out) {
  // `out` is written only on success, so a caller's default survives a failed parse.
  if (text.empty()) return false;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  int base = 10;
  // At least one character must follow the prefix: a bare "0x" stays in base 10 and is then
  // refused at the 'x'.
  if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches a lone "-", which would otherwise pass as zero because the digit loop has nothing to
  // look at.
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Checked after each digit, so the 64-bit `v` is at most 0xFFFFFFFF before the next
    // multiplication and cannot overflow itself, however long the text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  // The sign is applied modulo 2^32: "-1" gives 0xFFFFFFFF and "-100" gives 0xFFFFFF9C. Adding
  // such a value to a uint32_t therefore counts down, which locate-time can use for a backward
  // STEP.
  out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  return true;
}

// Parses or ends the script. FailScript does not return, so callers use the result without a
// check; `what` names the argument in the error text.
uint32_t Number(Host& h, const ScriptLine& line, const std::string& text, const char* what) {
  uint32_t v = 0;
  if (!ParseNumber(text, v)) FailScript(h, line.number, std::string("not a number for ") + what + ": " + text);
  return v;
}

// "120", "120.5" or "120.000" beats per minute in thousandths.
bool ParseTempoMilli(const std::string& text, uint32_t& out) {
  // Without a dot, substr(0, npos) is the whole text and the fraction stays 0. With ".5" the whole
  // part is empty and ParseNumber refuses it.
  const size_t dot = text.find('.');
  uint32_t whole = 0;
  // The '-' test is needed beside ParseNumber, which accepts a sign: "-0.5" would otherwise pass
  // with whole = 0. The 4000000 limit keeps the result in 32 bits, as 4000000 * 1000 + 999 is
  // still below 2^32.
  if (!ParseNumber(text.substr(0, dot), whole) || text[0] == '-' || whole > 4000000) return false;
  uint32_t fraction = 0;
  if (dot != std::string::npos) {
    const std::string digits = text.substr(dot + 1);
    if (digits.empty() || digits.size() > 3) return false;
    for (const char c : digits)
      if (c < '0' || c > '9') return false;
    fraction = static_cast<uint32_t>(std::stoul(digits));
    // Scales the digits to thousandths by their count: "120.5" goes 5, 50, 500 and gives 120500,
    // while "120.05" goes 5 (two digits), 50 and gives 120050.
    for (size_t n = digits.size(); n < 3; ++n) fraction *= 10;
  }
  out = whole * 1000 + fraction;
  return true;
}

// Splits at the first '=', so a value may contain further ones: "a=b=c" gives key "a" and value
// "b=c". Without any '=' both outputs are left untouched.
bool SplitKey(const std::string& word, std::string& key, std::string& value) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) return false;
  key = word.substr(0, eq);
  value = word.substr(eq + 1);
  return true;
}

// Guards the commands that call through the plug-in's function pointers. Unload sets h.plugin back
// to null, so they fail again after `unload` until the next `load`.
void RequirePlugin(Host& h, const ScriptLine& line) {
  if (h.plugin == nullptr) FailScript(h, line.number, "no plug-in loaded for `" + line.command + "`");
}

// Must come before line.words is indexed; the commands read words[0] and up without a check of
// their own.
void RequireWords(Host& h, const ScriptLine& line, size_t least, const char* usage) {
  if (line.words.size() < least) FailScript(h, line.number, std::string("usage: ") + usage);
}

// Script paths are relative to the folder the host started in: the
// plug-in's file dialogs may change the current directory meanwhile.
std::string FullPath(const Host& h, const std::string& path) {
  // A drive letter with colon or a leading slash of either kind counts as absolute and is not
  // joined to the start folder.
  const bool absolute = (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
  const std::string joined = absolute || h.startFolder.empty() ? path : h.startFolder + "\\" + path;
  char full[MAX_PATH * 2] = {};
  const DWORD n = GetFullPathNameA(joined.c_str(), sizeof full, full, nullptr);
  // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small, so
  // both ends are tested; in either case the joined path is used as it is. On success "." and ".."
  // parts are resolved: "songs\..\a.qel" under "C:\work" becomes "C:\work\a.qel".
  return n > 0 && n < sizeof full ? std::string(full) : joined;
}

// The FxRecord's command fields for one call: values, a zeroed host buffer in
// cmdData, and cmdPath.
void PrepareCommand(Host& h, const uint32_t values[4], const std::string* path, void* data) {
  // Each command call needs this first: the plug-in can write its results into these same fields,
  // so values left from the last call must not reach the next one.
  FxRecord& r = *h.record;
  r.cmdValue1 = values[0];
  r.cmdValue2 = values[1];
  r.cmdValue3 = values[2];
  r.cmdValue4 = values[3];
  // Cleared even when the caller passes its own `data`. Command later takes a nonzero first byte
  // as text written by the plug-in, which holds only if the buffer starts out zeroed.
  std::fill(h.cmdBuffer.begin(), h.cmdBuffer.end(), 0);
  r.cmdData = AddressOf(data != nullptr ? data : h.cmdBuffer.data());
  if (path != nullptr) {
    // The text is copied into the Host because callers pass strings local to their function; the
    // address in cmdPath then stays good after they return, until the next command with a path
    // replaces it.
    h.cmdPathText = *path;
    r.cmdPath = AddressOf(h.cmdPathText.c_str());
  } else {
    r.cmdPath = 0;
  }
}

// --- commands ---------------------------------------------------------------

void SetHost(Host& h, const ScriptLine& line) {
  // Each key takes effect as it is read, in the order given. An unknown key or bad value ends the
  // script, so the record below is updated only after a line that was right throughout.
  for (const std::string& word : line.words) {
    std::string key, value;
    if (!SplitKey(word, key, value)) FailScript(h, line.number, "expected key=value: " + word);
    HostSettings& s = h.settings;
    if (key == "version") {
      s.version = Number(h, line, value, "version");
    } else if (key == "rate") {
      s.sampleRate = Number(h, line, value, "rate");
    } else if (key == "tempo") {
      if (!ParseTempoMilli(value, s.tempoMilli)) FailScript(h, line.number, "not a tempo: " + value);
    } else if (key == "meter") {
      const size_t slash = value.find('/');
      if (slash == std::string::npos) FailScript(h, line.number, "meter is N/D: " + value);
      s.meterNum = Number(h, line, value.substr(0, slash), "meter");
      s.meterDen = Number(h, line, value.substr(slash + 1), "meter");
    } else if (key == "ppq") {
      s.ppq = Number(h, line, value, "ppq");
    } else if (key == "grid") {
      // "off" and 0 both give gridTicks 0, and gridSnapOn follows from it, so the two cannot
      // disagree after this command.
      s.gridTicks = value == "off" ? 0 : Number(h, line, value, "grid");
      h.gridSnapOn = s.gridTicks > 0;
    } else if (key == "midi-inputs") {
      SetVirtualMidiInputs(h, Number(h, line, value, "midi-inputs"));
    } else if (key == "session") {
      // Seven comma-separated values, kept by the plug-in in its sessions.
      std::istringstream in(value);
      std::string item;
      int i = 0;
      while (std::getline(in, item, ',')) {
        // Tested before the store, so an eighth value fails instead of being written past the end
        // of sessionValues. The test after the loop catches too few.
        if (i == kHostSessionValueCount) FailScript(h, line.number, "session takes seven values");
        s.sessionValues[i++] = Number(h, line, item, "session");
      }
      if (i != kHostSessionValueCount) FailScript(h, line.number, "session takes seven values");
    } else {
      FailScript(h, line.number, "unknown host setting: " + key);
    }
  }
  // Also done while no plug-in is loaded. Load zeroes the record and fills it from h.settings
  // again, so settings made before `load` are not lost.
  for (int i = 0; i < kHostSessionValueCount; ++i) SetHostSessionValue(*h.record, i, h.settings.sessionValues[i]);
  // What the host reports is current in the record too (command 18 reads it).
  h.record->hostVersion = h.settings.version;
  h.record->hostSampleRate = h.settings.sampleRate;
  FillTimeBase(h);
}

void Load(Host& h, const ScriptLine& line) {
  // One plug-in at a time: a second `load` needs an `unload` first, since the Host has a single
  // record and one set of function pointers.
  if (h.plugin != nullptr) FailScript(h, line.number, "the plug-in is already loaded");
  HMODULE module = LoadLibraryA(h.pluginPath.c_str());
  if (module == nullptr)
    FailScript(h, line.number,
               "cannot load the plug-in " + h.pluginPath + " (error " + std::to_string(GetLastError()) + ")");
  h.fxInit = reinterpret_cast<FxInitFn>(reinterpret_cast<void*>(GetProcAddress(module, "FxInit")));
  h.fxMainHandler = reinterpret_cast<FxMainHandlerFn>(reinterpret_cast<void*>(GetProcAddress(module, "FxMainHandler")));
  h.fxProcessBuffer =
      reinterpret_cast<FxProcessBufferFn>(reinterpret_cast<void*>(GetProcAddress(module, "FxProcessBuffer")));
  h.fxChangePosition =
      reinterpret_cast<FxChangePositionFn>(reinterpret_cast<void*>(GetProcAddress(module, "FxChangePosition")));
  // Optional, and so left out of the check below; when it is null, Play logs no queue-drops lines.
  h.fxQueueDropCount =
      reinterpret_cast<FxQueueDropCountFn>(reinterpret_cast<void*>(GetProcAddress(module, "FxQueueDropCount")));
  if (h.fxInit == nullptr || h.fxMainHandler == nullptr || h.fxProcessBuffer == nullptr ||
      h.fxChangePosition == nullptr) {
    FreeLibrary(module);
    FailScript(h, line.number,
               h.pluginPath + " does not export FxInit, FxMainHandler, FxProcessBuffer and FxChangePosition");
  }
  h.plugin = module;
  // Must precede FxInit: the plug-in may ask for MIDI input devices there, and would reach the
  // real winmm functions if its imports were not yet redirected.
  InstallVirtualMidiInputs(h, module);

  // A fresh, zeroed record for every plug-in instance.
  std::memset(h.recordBytes, 0, sizeof h.recordBytes);
  FxRecord& r = *h.record;
  // Everything FxInit may read is filled in before the call: window, font, version, rate, session
  // values and time base. The memset above also clears what an earlier instance left behind.
  r.hostWindow = AddressOf(h.window);
  r.hostFont = AddressOf(GetStockObject(DEFAULT_GUI_FONT));
  r.hostVersion = h.settings.version;
  r.hostSampleRate = h.settings.sampleRate;
  for (int i = 0; i < kHostSessionValueCount; ++i) SetHostSessionValue(r, i, h.settings.sessionValues[i]);
  FillTimeBase(h);

  LogLine(h, "load " + Quote(h.pluginPath));
  int32_t result;
  {
    // The inner block ends the watched call as soon as FxInit returns, so the watchdog does not
    // count the logging that follows.
    PluginCall call(h.windowCalls, "FxInit");
    result = h.fxInit(h.record);
  }
  std::string name(r.pluginName, strnlen(r.pluginName, kMaxPluginNameChars));
  // The result is logged and not acted on: the script goes on whatever FxInit returned, and
  // h.plugin stays set.
  LogLine(h, "init " + std::to_string(result) + " name=" + Quote(name));
}

// The caller makes sure a plug-in is loaded. RunScript also comes here at the end of a script that
// left one loaded.
void Unload(Host& h) {
  const uint32_t values[4] = {0, 0, 0, 0};
  PrepareCommand(h, values, nullptr, nullptr);
  CallMainHandler(h, 1);
  // Posted messages are dispatched while the DLL is still mapped; a window procedure of the
  // plug-in run after FreeLibrary would be a jump into unmapped memory.
  PumpMessages();
  FreeLibrary(h.plugin);
  h.plugin = nullptr;
  h.fxInit = nullptr;
  h.fxMainHandler = nullptr;
  h.fxProcessBuffer = nullptr;
  h.fxChangePosition = nullptr;
  // The queue buffers, current and retired, go only after the DLL is gone, because the plug-in may
  // hold their addresses until then. Clearing `registered` makes a later queue-dump fail and a
  // later play skip the port until `queue` is given again.
  for (HostQueue& q : h.queues) q = HostQueue{};
  h.retiredQueues.clear();
  LogLine(h, "unload");
}

void Command(Host& h, const ScriptLine& line) {
  RequireWords(h, line, 1, "cmd CODE [v1=N] [v2=N] [v3=N] [v4=N] [path=TEXT]");
  const auto code = static_cast<int32_t>(Number(h, line, line.words[0], "CODE"));
  uint32_t values[4] = {0, 0, 0, 0};
  std::string path;
  bool hasPath = false;
  // A path may hold spaces, so it runs from "path=" to the end of the line and must come last.
  // `cmd 7 v1=2 path=C:\My Songs\a.qel` leaves the words "cmd" arguments 7 and v1=2 for the loop;
  // a v2=1 after the path would become part of the path.
  const size_t pathAt = line.rest.find("path=");
  const std::vector<std::string> words = Words(pathAt == std::string::npos ? line.rest : line.rest.substr(0, pathAt));
  if (pathAt != std::string::npos) {
    path = Trim(line.rest.substr(pathAt + 5));
    hasPath = true;
  }
  for (size_t i = 1; i < words.size(); ++i) {
    std::string key, value;
    if (!SplitKey(words[i], key, value) || key.size() != 2 || key[0] != 'v' || key[1] < '1' || key[1] > '4')
      FailScript(h, line.number, "expected v1=N .. v4=N or path=TEXT: " + words[i]);
    // The key's digit is the index: "v1" gives '1' - '1' = 0 and "v4" gives 3. The test above
    // keeps it within 0 to 3.
    values[key[1] - '1'] = Number(h, line, value, key.c_str());
  }
  PrepareCommand(h, values, hasPath ? &path : nullptr, nullptr);
  // Remembered so that a changed address can be told from the host's own buffer after the call.
  const HostAddress given = h.record->cmdData;
  CallMainHandler(h, code);
  const FxRecord& r = *h.record;
  // What the plug-in handed back through cmdData: an address of its own
  // text (command 407), or text written into the host's buffer (406).
  if (r.cmdData != given) LogLine(h, "cmd-data " + Quote(TextAt(r.cmdData, 260)));
  if (h.cmdBuffer[0] != 0)
    LogLine(h, "cmd-text " + Quote(std::string(reinterpret_cast<const char*>(h.cmdBuffer.data()),
                                               strnlen(reinterpret_cast<const char*>(h.cmdBuffer.data()), 260))));
}

void RegisterQueue(Host& h, const ScriptLine& line) {
  RequireWords(h, line, 2, "queue INDEX SIZE");
  const uint32_t index = Number(h, line, line.words[0], "INDEX");
  const uint32_t size = Number(h, line, line.words[1], "SIZE");
  if (size > kMaxQueueBytes) FailScript(h, line.number, "queue size above 16 MiB");
  // At least 4 bytes even for a smaller SIZE, so the terminator below has room; the plug-in is
  // still told the size that was asked for.
  std::vector<uint8_t> buffer(std::max<uint32_t>(size, 4), 0);
  // An empty queue: a terminator at the start.
  std::memset(buffer.data(), 0xFF, 4);
  const uint32_t values[4] = {index, size, 0, 0};
  PrepareCommand(h, values, nullptr, buffer.data());
  // The plug-in gets the new buffer before the old one is put away, so the address it held stays
  // valid during the call. A bad index or size is passed on too, which lets a script try how the
  // plug-in answers it.
  CallMainHandler(h, 404);
  if (index < kHostPortCount) {
    HostQueue& q = h.queues[index];
    // The old buffer is kept alive until unload instead of freed, since the plug-in may still
    // point at it. Moving a vector hands over its storage, so the address does not change.
    if (!q.buffer.empty()) h.retiredQueues.push_back(std::move(q.buffer));
    q.buffer = std::move(buffer);
    // Shrinks back to the asked size when that was under 4. Shrinking does not reallocate, so the
    // address given with command 404 stays right.
    q.buffer.resize(size);
    q.registered = true;
  } else {
    // No slot exists for this index, but the plug-in has seen the address, so the buffer must
    // outlive this function.
    h.retiredQueues.push_back(std::move(buffer));
  }
}

void DumpQueue(Host& h, const ScriptLine& line) {
  RequireWords(h, line, 1, "queue-dump INDEX");
  const uint32_t index = Number(h, line, line.words[0], "INDEX");
  if (index >= kHostPortCount || !h.queues[index].registered)
    FailScript(h, line.number, "no host queue " + std::to_string(index));
  const std::vector<uint8_t>& b = h.queues[index].buffer;
  // Stays -1 in the log when the walk finds no terminator in the buffer.
  int64_t terminator = -1;
  uint32_t messages = 0;
  // Collected first because the summary line, with counts known only after the walk, is logged
  // ahead of them.
  std::vector<std::string> lines;
  // Messages lie 8 bytes apart, but a terminator needs only its 4-byte sample field, hence the
  // looser bound. With 12 bytes, offset 0 can hold a message and offset 8 a terminator; if offset
  // 8 holds something else, the second bound ends the walk before reading past the end.
  for (size_t off = 0; off + 4 <= b.size(); off += 8) {
    uint32_t sample;
    std::memcpy(&sample, &b[off], 4);
    if (sample == kQueueTerminator) {
      terminator = static_cast<int64_t>(off);
      break;
    }
    if (off + 8 > b.size()) break;
    ++messages;
    lines.push_back("queue-message " + std::to_string(sample) + " " + std::to_string(b[off + 4]) + " " +
                    std::to_string(b[off + 5]) + " " + std::to_string(b[off + 6]));
  }
  LogLine(h, "queue-dump " + std::to_string(index) + " messages=" + std::to_string(messages) +
                 " terminator=" + std::to_string(terminator));
  for (const std::string& l : lines) LogLine(h, l);
}

// Engine thread: every registered queue for the buffer at `start`, then the
// messages from each queue's start up to its terminator into the played log.
void FillAndPlay(Host& h, uint32_t start) {
  FxRecord& r = *h.record;
  r.bufferStart = start;
  // Eight bytes a frame: the default 512 frames give 4096. Play limits frames to 1048576, so the
  // product is at most 8388608 and cannot overflow.
  r.bufferBytes = h.play.frames * 8;
  r.bufferPass = kFillPass;
  for (uint32_t port = 0; port < kHostPortCount; ++port) {
    HostQueue& q = h.queues[port];
    if (!q.registered) continue;
    {
      // The watched call ends before logLock is taken below, so the plug-in can cause log lines
      // during its fill without waiting on a lock this thread holds.
      PluginCall call(h.engineCalls, "FxProcessBuffer");
      h.fxProcessBuffer(kFirstHostPortNumber + port, 0);
    }
    const std::vector<uint8_t>& b = q.buffer;
    std::lock_guard<std::mutex> lock(h.logLock);
    for (size_t off = 0; off + sizeof(QueueMessage) <= b.size(); off += sizeof(QueueMessage)) {
      QueueMessage m;
      std::memcpy(&m, &b[off], sizeof m);
      // What lies after the terminator is left from earlier fills and must not be played. A queue
      // without one is read up to its last whole message.
      if (m.sample == kQueueTerminator) break;
      // Without a played log the messages are still counted, so play-end reports the same number
      // either way.
      if (h.played != nullptr)
        std::fprintf(h.played, "%u,%u,%u,%u,%u\n", port, m.sample, m.status, m.data1, m.data2);
      ++h.play.messages;
    }
  }
}

// Engine thread: the buffers from `from` up to `to`, each reported as the
// position after its fill; a locate from the plug-in moves the transport.
void RunBuffers(Host& h) {
  // While this is set, locates go to the engine through locatePending and locateTarget, and the
  // loop picks them up between two buffers.
  h.engineTakesLocates.store(true);
  // 64 bits wide so the end test works near the top of the range: with `to` 0xFFFFFFFF, 0xFFFFFE00
  // + 512 is 0x100000000 and ends the loop, where 32 bits would wrap to 0 and go on.
  uint64_t position = h.play.from;
  LARGE_INTEGER frequency, started, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  while (position < h.play.to) {
    // A sample rate of 0 would make the due time a division by zero; such a run goes unpaced.
    if (h.play.realClock && h.settings.sampleRate > 0) {
      // Each buffer waits for its time on the wall clock.
      const double due = static_cast<double>(h.play.buffers) * h.play.frames / h.settings.sampleRate;
      for (;;) {
        QueryPerformanceCounter(&now);
        const double elapsed = static_cast<double>(now.QuadPart - started.QuadPart) / frequency.QuadPart;
        if (elapsed >= due) break;
        // Sleeps while more than 2 ms remain and merely yields after that, since Sleep(1) can
        // overshoot by more than the time left.
        Sleep(due - elapsed > 0.002 ? 1 : 0);
      }
    }
    // The exchange takes the request and clears it in one step, so each is handled once. The new
    // position is reported before the fill; a target at or past `to` ends the run without a fill,
    // and one further back makes the run longer.
    if (h.locatePending.exchange(false)) {
      position = h.locateTarget.load();
      LogLine(h, "locate " + std::to_string(position));
      ReportPosition(h, h.engineCalls, static_cast<uint32_t>(position));
      if (position >= h.play.to) break;
    }
    FillAndPlay(h, static_cast<uint32_t>(position));
    ReportPosition(h, h.engineCalls, static_cast<uint32_t>(position));
    // MIDI input scheduled inside this buffer arrives after its report.
    DeliverScheduledMidiInput(h, static_cast<uint32_t>(position),
                              static_cast<uint32_t>(std::min<uint64_t>(position + h.play.frames, 0xFFFFFFFFu)));
    ++h.play.buffers;
    // Whole buffers only: `play 0 1000` with 512 frames fills at 0 and 512, reaching 1024, so the
    // last buffer extends past `to`.
    position += h.play.frames;
  }
  h.engineTakesLocates.store(false);
}

// Engine thread, after command 3: the stop report in mode 0 and one more
// fill to collect what the stop queued.
void RunStop(Host& h) {
  // RunBuffers looks for locates at the top of its loop, so one made during the last buffer is
  // still pending here.
  if (h.locatePending.exchange(false)) {
    // A locate that came after the last buffer: it is where the transport stops.
    h.play.to = h.locateTarget.load();
    LogLine(h, "locate " + std::to_string(h.play.to));
  }
  ReportPosition(h, h.engineCalls, h.play.to);
  // Messages of this fill add to play.messages, but play.buffers stays as it was: a run logged
  // with buffers=2 has had three fills.
  FillAndPlay(h, h.play.to);
}

void Play(Host& h, const ScriptLine& line) {
  RequireWords(h, line, 2, "play FROM TO [frames=N] [mode=M]");
  // Options are collected in a local copy and checked first, so a bad line fails before the record
  // or h.play is touched. The copy also starts with both counters at 0.
  PlayRun run;
  run.from = Number(h, line, line.words[0], "FROM");
  run.to = Number(h, line, line.words[1], "TO");
  uint32_t mode = kModePlaying;
  for (size_t i = 2; i < line.words.size(); ++i) {
    std::string key, value;
    if (!SplitKey(line.words[i], key, value)) FailScript(h, line.number, "expected frames=N or mode=M");
    if (key == "frames") run.frames = Number(h, line, value, "frames");
    else if (key == "mode") mode = Number(h, line, value, "mode");
    else if (key == "clock" && (value == "real" || value == "fast")) run.realClock = value == "real";
    else FailScript(h, line.number, "unknown play option: " + key);
  }
  if (run.frames == 0 || run.frames > (1u << 20)) FailScript(h, line.number, "frames must be 1 to 1048576");
  LogLine(h, "play " + std::to_string(run.from) + " " + std::to_string(run.to) + " frames=" +
                 std::to_string(run.frames) + " mode=" + std::to_string(mode) + (run.realClock ? " clock=real" : ""));

  FxRecord& r = *h.record;
  r.transportMode = mode;
  r.playStart = run.from;
  h.play = run;
  // Drops a locate left over from before, which would otherwise move the new run at its first
  // buffer.
  h.locatePending.store(false);
  const uint32_t values[4] = {0, 0, 0, 0};
  PrepareCommand(h, values, nullptr, nullptr);
  // Command 2 goes out on the window thread and its posted messages are dispatched before the
  // engine starts. A FROM at or past TO still gets the start, the stop and the stop fill, only no
  // buffers.
  CallMainHandler(h, 2);
  PumpMessages();
  RunOnEngineThread(h, RunBuffers, true);
  // Set before command 3, so both that command and the report in RunStop see the stopped mode.
  r.transportMode = kModeStopped;
  PrepareCommand(h, values, nullptr, nullptr);
  CallMainHandler(h, 3);
  // Posted messages are not dispatched during the stop fill; they wait for the PumpMessages below.
  RunOnEngineThread(h, RunStop, false);
  {
    std::lock_guard<std::mutex> lock(h.logLock);
    if (h.played != nullptr) std::fflush(h.played);
  }
  PumpMessages();
  // What each registered queue dropped in the run, as the plug-in counted it.
  if (h.fxQueueDropCount != nullptr) {
    // Asked after the stop fill, once the engine thread's work is over, so the count covers the
    // finished run.
    for (uint32_t port = 0; port < kHostPortCount; ++port) {
      if (!h.queues[port].registered) continue;
      LogLine(h, "queue-drops " + std::to_string(port) + " " + std::to_string(h.fxQueueDropCount(port)));
    }
  }
  LogLine(h, "play-end buffers=" + std::to_string(h.play.buffers) + " messages=" + std::to_string(h.play.messages));
}

// Engine thread: the controller-reset pass (bufferStart 0xFFFFFFFF) for
// every registered queue. Nothing is read: what the plug-in queues goes out
// with its next fill.
void RunControllerReset(Host& h) {
  // Stays in the record afterwards; FillAndPlay writes bufferStart again before each fill, so the
  // request does not leak into a later run.
  h.record->bufferStart = kControllerResetRequest;
  for (uint32_t port = 0; port < kHostPortCount; ++port) {
    if (!h.queues[port].registered) continue;
    PluginCall call(h.engineCalls, "FxProcessBuffer");
    h.fxProcessBuffer(kFirstHostPortNumber + port, 0);
  }
}

void LocateCommand(Host& h, const ScriptLine& line) {
  RequireWords(h, line, 1, "locate POS");
  const uint32_t position = Number(h, line, line.words[0], "POS");
  LogLine(h, "locate " + std::to_string(position));
  // Reported on the window thread under its own call slot, without the engine and without a fill.
  ReportPosition(h, h.windowCalls, position);
}

void SaveProject(Host& h, const ScriptLine& line) {
  if (line.rest.empty()) FailScript(h, line.number, "usage: save-project PATH");
  const std::string path = FullPath(h, line.rest);
  std::vector<uint8_t> block(kPresetBlockBytes, 0);
  // Set before command 11, so the new path is already in place if it is needed while the plug-in
  // is saving.
  h.projectPath = path;
  const uint32_t values[4] = {0, 0, 0, 0};
  PrepareCommand(h, values, &path, block.data());
  CallMainHandler(h, 11);
  // The plug-in returns the block's size in cmdValue2, which went in as 0; if it leaves the field
  // alone, an empty file is written.
  const uint32_t bytes = h.record->cmdValue2;
  // Checked before the write, which would otherwise read past the end of `block`.
  if (bytes > kPresetBlockBytes)
    FailScript(h, line.number, "the plug-in reported a preset block of " + std::to_string(bytes) +
                                   " bytes, more than the " + std::to_string(kPresetBlockBytes) + "-byte buffer");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(block.data(), 1, bytes, f) != bytes || std::fclose(f) != 0)
    FailScript(h, line.number, "cannot write the project file " + path);
  LogLine(h, "project-saved " + Quote(path) + " bytes=" + std::to_string(bytes));
}

void LoadProject(Host& h, const ScriptLine& line) {
  if (line.rest.empty()) FailScript(h, line.number, "usage: load-project PATH");
  const std::string path = FullPath(h, line.rest);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) FailScript(h, line.number, "cannot read the project file " + path);
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kMaxProjectBytes)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  if (bytes.size() > kMaxProjectBytes) FailScript(h, line.number, "project file above 1 MiB: " + path);
  // The file's own size is kept for the log; the block is then padded with zeros to at least 4096
  // bytes. A 100-byte file is handed over with 3996 zeros behind it, a 5000-byte file as it is.
  const size_t size = bytes.size();
  bytes.resize(std::max<size_t>(size, kPresetBlockBytes), 0);
  // Held in the Host, not in this function, because the plug-in may still point at the block after
  // command 10 returns.
  h.projectBlock = std::move(bytes);
  h.projectPath = path;
  const uint32_t values[4] = {0, 0, 0, 1};  // cmdValue4: loaded in the host's context
  PrepareCommand(h, values, &path, h.projectBlock.data());
  LogLine(h, "project-loaded " + Quote(path) + " bytes=" + std::to_string(size));
  CallMainHandler(h, 10);
}

// The tempo-row file: one TempoRow a line, nine numbers (decimal or 0x hex)
//   startSample measure beat tickInBeat tempoMilli numerator denominator measureOffset measureAnchor
// with tempoMilli in thousandths of a beat per minute (0xFFFFFFFF in the end
// row); blank lines and # comments are skipped. The rows go to the plug-in as
// they are, with command 19 (cmdValue1 = row count, cmdData = the rows).
void HandTempoRows(Host& h, const ScriptLine& line) {
  if (line.rest.empty()) FailScript(h, line.number, "usage: tempo-rows FILE");
  FILE* f = std::fopen(FullPath(h, line.rest).c_str(), "rb");
  if (f == nullptr) FailScript(h, line.number, "cannot read the tempo-row file " + line.rest);
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  std::vector<uint32_t> rows;
  std::istringstream in(text);
  std::string raw;
  int fileLine = 0;
  while (std::getline(in, raw)) {
    // Counts blank and comment lines too, so the number in an error matches the line in the file.
    ++fileLine;
    const std::vector<std::string> words = Words(StripComment(raw));
    if (words.empty()) continue;
    // Every row kept has exactly nine words, so the division below leaves no remainder: 18 numbers
    // are 2 rows. Any bad row ends the script before anything reaches the plug-in.
    if (words.size() != kTempoRowWords)
      FailScript(h, line.number,
                 line.rest + " line " + std::to_string(fileLine) + ": a tempo row has 9 numbers, not " +
                     std::to_string(words.size()));
    for (const std::string& w : words) rows.push_back(Number(h, line, w, "a tempo row"));
  }
  const auto count = static_cast<uint32_t>(rows.size() / kTempoRowWords);
  std::vector<uint32_t>& handed = h.handedTempoRows;
  handed = std::move(rows);
  const uint32_t values[4] = {count, 0, 0, 0};
  PrepareCommand(h, values, nullptr, handed.empty() ? nullptr : handed.data());
  // PrepareCommand replaces a null `data` with the host's zeroed buffer; an empty file must hand
  // over a null address with its count of 0, so the field is cleared again.
  if (handed.empty()) h.record->cmdData = 0;
  LogLine(h, "tempo-rows " + Quote(line.rest) + " rows=" + std::to_string(count));
  CallMainHandler(h, 19);
}

// --- transport state for the window tests ----------------------------------
// `transport MODE`: the transport mode the host reports, with command 2
// (MODE not 0) or command 3 (MODE 0) and no buffers, so that keys and clicks
// can be tried in that mode; `play` is the command that runs buffers.
void TransportCommand(Host& h, const ScriptLine& line) {
  RequireWords(h, line, 1, "transport MODE");
  const uint32_t mode = Number(h, line, line.words[0], "MODE");
  LogLine(h, "transport " + std::to_string(mode));
  // Written before the command, so the plug-in finds the new mode in the record when it handles
  // command 2 or 3.
  h.record->transportMode = mode;
  const uint32_t values[4] = {0, 0, 0, 0};
  PrepareCommand(h, values, nullptr, nullptr);
  CallMainHandler(h, mode == 0 ? 3 : 2);
  PumpMessages();
}

// `locate-time N FROM STEP`: N position reports FROM, FROM + STEP, ...
// through FxChangePosition on the window thread, timed; in mode 0 each one
// moves the plug-in's now line before it returns. Logs locate-time n=N
// mean_us=F min_us=F.
void LocateTime(Host& h, const ScriptLine& line) {
  RequireWords(h, line, 3, "locate-time N FROM STEP");
  const uint32_t n = Number(h, line, line.words[0], "N");
  const uint32_t from = Number(h, line, line.words[1], "FROM");
  const uint32_t step = Number(h, line, line.words[2], "STEP");
  if (n == 0 || n > 100000) FailScript(h, line.number, "locate-time: N must be 1 to 100000");
  LARGE_INTEGER frequency, t0, t1;
  QueryPerformanceFrequency(&frequency);
  double total = 0, least = 1e30;
  for (uint32_t i = 0; i < n; ++i) {
    QueryPerformanceCounter(&t0);
    // The sum wraps modulo 2^32, so a negative STEP works: `locate-time 3 1000 -100` reports 1000,
    // 900 and 800. The time taken is that of ReportPosition as a whole.
    ReportPosition(h, h.windowCalls, from + i * step);
    QueryPerformanceCounter(&t1);
    const double us = static_cast<double>(t1.QuadPart - t0.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
    total += us;
    least = std::min(least, us);
  }
  char text[128];
  std::snprintf(text, sizeof text, "locate-time n=%u mean_us=%.3f min_us=%.3f", n, total / n, least);
  LogLine(h, text);
}

// Turns the word into the button id queued for the watcher thread. 0 is no button id of Windows
// and stands for the box's default button.
int ButtonFor(Host& h, const ScriptLine& line) {
  RequireWords(h, line, 1, "msgbox ok|cancel|yes|no|retry|abort|ignore|default");
  const std::string& w = line.words[0];
  if (w == "ok") return IDOK;
  if (w == "cancel") return IDCANCEL;
  if (w == "yes") return IDYES;
  if (w == "no") return IDNO;
  if (w == "retry") return IDRETRY;
  if (w == "abort") return IDABORT;
  if (w == "ignore") return IDIGNORE;
  if (w == "default") return 0;
  FailScript(h, line.number, "unknown message-box button: " + w);
}

// Runs one command to its end on the window thread. The names tested here come first; others are
// offered to RunWindowCommand, then `wait`, and what remains is an error. Answers are queued, not
// used at once, so they must stand before the line that opens the prompt, box or dialog.
void RunLine(Host& h, const ScriptLine& line) {
  const std::string& c = line.command;
  if (c == "host") {
    SetHost(h, line);
  } else if (c == "load") {
    Load(h, line);
  } else if (c == "unload") {
    RequirePlugin(h, line);
    Unload(h);
  } else if (c == "cmd") {
    RequirePlugin(h, line);
    Command(h, line);
  } else if (c == "queue") {
    RequirePlugin(h, line);
    RegisterQueue(h, line);
  } else if (c == "queue-dump") {
    // Needs no loaded plug-in: it reads the host's own buffers, and DumpQueue refuses an index
    // that is not registered.
    DumpQueue(h, line);
  } else if (c == "answer") {
    h.answers.push_back({false, line.rest});
  } else if (c == "answer-cancel") {
    h.answers.push_back({true, {}});
  } else if (c == "msgbox") {
    // Worked out before the lock is taken, since ButtonFor may end the script. The lock is needed
    // because the watcher thread takes from this list.
    const int button = ButtonFor(h, line);
    std::lock_guard<std::mutex> lock(h.msgboxLock);
    h.msgboxAnswers.push_back(button);
  } else if (c == "file-dialog") {
    if (line.rest.empty()) FailScript(h, line.number, "usage: file-dialog PATH");
    std::lock_guard<std::mutex> lock(h.msgboxLock);
    h.fileAnswers.push_back({false, FullPath(h, line.rest)});
  } else if (c == "file-dialog-cancel") {
    std::lock_guard<std::mutex> lock(h.msgboxLock);
    h.fileAnswers.push_back({true, {}});
  } else if (c == "play") {
    RequirePlugin(h, line);
    Play(h, line);
  } else if (c == "controller-reset") {
    RequirePlugin(h, line);
    LogLine(h, "controller-reset");
    RunOnEngineThread(h, RunControllerReset, true);
  } else if (c == "locate") {
    RequirePlugin(h, line);
    LocateCommand(h, line);
  } else if (c == "save-project") {
    RequirePlugin(h, line);
    SaveProject(h, line);
  } else if (c == "load-project") {
    RequirePlugin(h, line);
    LoadProject(h, line);
  } else if (c == "tempo-rows") {
    RequirePlugin(h, line);
    HandTempoRows(h, line);
  } else if (c == "transport") {
    RequirePlugin(h, line);
    TransportCommand(h, line);
  } else if (c == "locate-time") {
    RequirePlugin(h, line);
    LocateTime(h, line);
  } else if (c == "midi-in") {
    RequirePlugin(h, line);
    const std::string error = MidiInCommand(h, line.rest);
    if (!error.empty()) FailScript(h, line.number, error);
    // The plug-in's input thread takes the message; what it hands to the
    // windows is then dispatched.
    PumpFor(30);
    // The fixed wait gives the input thread time to post its work; this then dispatches until the
    // queue stays empty, so the next script line sees the result.
    PumpUntilIdle(h);
  } else if (RunWindowCommand(h, line.number, c, line.rest)) {
    // done
  } else if (c == "wait") {
    RequireWords(h, line, 1, "wait MILLISECONDS");
    PumpFor(Number(h, line, line.words[0], "MILLISECONDS"));
  } else {
    FailScript(h, line.number, "unknown command: " + c);
  }
}

}  // namespace

std::string ScriptPath(const Host& h, const std::string& path) { return FullPath(h, path); }

// Splits the text into ScriptLines and runs them one by one. A failing line ends in FailScript,
// which does not return, so kExitOk is the sole result.
int RunScript(Host& h, const std::string& text) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Counted before blank lines are skipped, so error messages give the line as an editor shows
    // it, starting from 1.
    ++number;
    const std::string body = Trim(StripComment(raw));
    if (body.empty()) continue;
    ScriptLine line;
    line.number = number;
    const size_t end = body.find_first_of(" \t");
    line.command = body.substr(0, end);
    line.rest = end == std::string::npos ? std::string() : Trim(body.substr(end));
    line.words = Words(line.rest);
    RunLine(h, line);
    // Messages posted by one command are handled before the next one starts.
    PumpMessages();
  }
  if (h.show) RunInteractive(h);
  // The host closes: the plug-in is unloaded as at the end of a session.
  if (h.plugin != nullptr) Unload(h);
  return kExitOk;
}
