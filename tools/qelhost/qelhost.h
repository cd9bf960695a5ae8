// qelhost: the reference host. It loads the plug-in as a Qel host does, owns
// the host record and the port queues, answers the host services on its main
// window, runs a transport with a simulated audio clock (buffer after buffer,
// as fast as the plug-in answers) and is driven by a script.
//
// Threads: the main thread is the host's window thread (script commands,
// FxInit, FxMainHandler, host services); an engine thread runs the transport's
// FxProcessBuffer and FxChangePosition calls while the main thread pumps
// messages; a watcher thread answers the plug-in's message boxes; a watchdog
// thread ends the host when a plug-in call hangs.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/fx_record.h"
#include "host/port_queue.h"

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitScriptError = 2;
inline constexpr int kExitHang = 3;
inline constexpr int kExitCrash = 4;

inline constexpr DWORD kHangMilliseconds = 20000;
inline constexpr uint32_t kCmdBufferBytes = 32768;    // cmdData buffer of every `cmd` (500 tempo rows fit)
inline constexpr uint32_t kPresetBlockBytes = 4096;   // buffer handed with command 11
inline constexpr uint32_t kTempoRowWords = 9;
inline constexpr uint32_t kMaxTempoRows = 4096;       // bound on rows taken from the plug-in
inline constexpr uint32_t kDefaultFrames = 512;

using FxInitFn = int32_t(__stdcall*)(FxRecord*);
using FxMainHandlerFn = int32_t(__stdcall*)(int32_t);
using FxProcessBufferFn = void(__stdcall*)(uint32_t, int32_t);
using FxChangePositionFn = void(__stdcall*)();
// The plug-in's count of messages its queue for a host port dropped in the
// last finished run (optional: a plug-in without it is not asked).
using FxQueueDropCountFn = uint32_t(__stdcall*)(uint32_t);

// What the host reports to the plug-in (script command `host`).
struct HostSettings {
  uint32_t version = 31;
  uint32_t sampleRate = 44100;
  uint32_t tempoMilli = 120000;
  uint32_t meterNum = 4;
  uint32_t meterDen = 4;
  uint32_t ppq = 480;
  uint32_t gridTicks = 0;  // 0: grid snapping off
  uint32_t sessionValues[kHostSessionValueCount] = {};
};

// A host-owned port queue buffer, registered with command 404.
struct HostQueue {
  std::vector<uint8_t> buffer;
  bool registered = false;
};

// A plug-in call in progress on one thread, watched for hangs. `startTick` is
// 0 while no call runs; nested calls keep the outermost start.
struct CallSlot {
  std::atomic<DWORD> startTick{0};
  std::atomic<const char*> what{""};
  int depth = 0;  // touched only by the slot's own thread
};

struct PromptAnswer {
  bool cancel = false;
  std::string text;
};

// One `play` command's transport run.
struct PlayRun {
  uint32_t from = 0;
  uint32_t to = 0;
  uint32_t frames = kDefaultFrames;
  bool realClock = false;  // buffers paced by the wall clock (clock=real)
  uint32_t buffers = 0;   // buffers run
  uint32_t messages = 0;  // queue messages played
};

// How the next popup menu is answered (popup-pick, popup-cancel).
struct PopupAnswer {
  bool cancel = false;
  bool byId = false;
  int32_t id = 0;
  std::string text;
};

// What to do when a window shows (on-window): a click or a key by the watcher
// thread, for windows that run a modal loop of their own.
struct WindowAnswer {
  std::string windowClass;
  std::string title;
  bool hasTitle = false;
  std::string command;  // "click" or "key"
  std::string args;     // the command's arguments after the window
};

struct FileAnswer {
  bool cancel = false;
  std::string path;  // full path
};

struct Host {
  HostSettings settings;
  PlayRun play;
  bool gridSnapOn = false;

  alignas(16) uint8_t recordBytes[kFxRecordHostSize] = {};
  FxRecord* record = reinterpret_cast<FxRecord*>(recordBytes);

  HWND window = nullptr;
  UINT serviceMessage = 0;
  UINT idleQueryMessage = 0;  // sent by the input thread: is the window thread idle?
  HWND testWindow = nullptr;  // the host's own test window (test-window)
  HCURSOR testCursor = nullptr;  // its cursor, when test-window cursor=NAME
  int pressedButton = -1;        // the button `press` left down, -1 none

  std::string pluginPath;
  HMODULE plugin = nullptr;
  FxInitFn fxInit = nullptr;
  FxMainHandlerFn fxMainHandler = nullptr;
  FxProcessBufferFn fxProcessBuffer = nullptr;
  FxChangePositionFn fxChangePosition = nullptr;
  FxQueueDropCountFn fxQueueDropCount = nullptr;

  HostQueue queues[kHostPortCount];
  // Buffers the plug-in may still point at: replaced queue buffers (until
  // unload), the last tempo rows and project block handed over.
  std::vector<std::vector<uint8_t>> retiredQueues;
  std::vector<uint32_t> handedTempoRows;
  std::vector<uint8_t> projectBlock;
  std::vector<uint8_t> cmdBuffer = std::vector<uint8_t>(kCmdBufferBytes);
  std::string cmdPathText;

  std::deque<PromptAnswer> answers;
  std::mutex msgboxLock;             // guards msgboxAnswers, fileAnswers, popupAnswers, windowAnswers
  std::deque<int> msgboxAnswers;     // button ids; empty: the default button
  std::deque<FileAnswer> fileAnswers;  // empty: the dialog is cancelled
  std::deque<PopupAnswer> popupAnswers;  // empty: the popup menu is cancelled
  std::deque<WindowAnswer> windowAnswers;  // in order; each waits for its window
  // Off once an interactive session (--show) hands the windows to a person:
  // message boxes, file dialogs and popup menus are then left to them.
  std::atomic<bool> automationOn{true};
  std::vector<std::string> undoLabels;
  std::vector<uint32_t> tempoRows;   // published rows, kTempoRowWords each
  std::string startFolder;           // working folder at start; script paths are relative to it
  std::string projectPath;           // last saved or loaded project (full path)
  char projectPathText[MAX_PATH * 2] = {};

  // Transport: while the engine runs the buffer loop, locates go to it.
  std::atomic<bool> engineTakesLocates{false};
  std::atomic<bool> locatePending{false};
  std::atomic<uint32_t> locateTarget{0};

  CallSlot windowCalls;
  CallSlot engineCalls;

  std::mutex logLock;  // guards both files
  FILE* log = nullptr;
  FILE* played = nullptr;
  bool show = false;
};

// Log (any thread).
void LogLine(Host& h, const std::string& line);
std::string Quote(const std::string& text);
std::string TextAt(HostAddress address, size_t maxChars);
inline HostAddress AddressOf(const void* p) { return static_cast<HostAddress>(reinterpret_cast<uintptr_t>(p)); }
template <typename T>
T* PointerAt(HostAddress a) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(a));
}
[[noreturn]] void FailScript(Host& h, int line, const std::string& message);

// Plug-in calls, each watched by the watchdog (thread given by the slot).
class PluginCall {
 public:
  PluginCall(CallSlot& slot, const char* what);
  ~PluginCall();
  PluginCall(const PluginCall&) = delete;
  PluginCall& operator=(const PluginCall&) = delete;

 private:
  CallSlot& slot_;
};
int32_t CallMainHandler(Host& h, int32_t code);          // window thread; logs the cmd line
void ReportPosition(Host& h, CallSlot& slot, uint32_t position);

// Host services (window thread).
LRESULT HandleHostService(Host& h, WPARAM code, LPARAM value);
uint32_t SnapToGrid(const Host& h, uint32_t position, int32_t roundingPercent);
uint32_t GridNoteTicks(int32_t code, uint32_t ppq);
void FillTimeBase(Host& h);

// Messages (window thread).
void PumpMessages();
void PumpFor(DWORD milliseconds);
// Runs `work` on a fresh engine thread while the window thread answers sent
// messages (and posted ones when `dispatchPosted`).
void RunOnEngineThread(Host& h, void (*work)(Host&), bool dispatchPosted);

// Automation (own threads): message boxes and file dialogs, hangs, crashes.
void StartDialogWatcher(Host& h);
void StartWatchdog(Host& h);
void InstallCrashHandler(Host& h);

// The virtual MIDI input driver (midi_input.cpp). Window thread, before
// `load`: how many input devices it offers.
void SetVirtualMidiInputs(Host& h, uint32_t count);
// Window thread, at `load` before FxInit: the plug-in's winmm input imports
// go to the driver.
void InstallVirtualMidiInputs(Host& h, HMODULE plugin);
// `midi-in ...`: delivers at once, or schedules with at=SAMPLE. Returns an
// error text for the script ("" when done).
std::string MidiInCommand(Host& h, const std::string& rest);
// Engine thread, after the position report of a buffer at `reported`: the
// scheduled messages whose sample lies before `before` are delivered.
void DeliverScheduledMidiInput(Host& h, uint32_t reported, uint32_t before);

// Script.
int RunScript(Host& h, const std::string& text);
// An interactive session (--show) after the script: until the host window closes.
void RunInteractive(Host& h);
// A script path made absolute against the folder the host started in.
std::string ScriptPath(const Host& h, const std::string& path);

// Window commands (window thread): true when `command` is one of them.
bool RunWindowCommand(Host& h, int line, const std::string& command, const std::string& rest);
// Dispatches until the window thread's queue stays empty (at most 5 s).
void PumpUntilIdle(Host& h);
// The host window's answer to idleQueryMessage: 1 while messages wait (or,
// asked to, the pointer moved by the window thread).
LRESULT AnswerIdleQuery(WPARAM what, LPARAM point);
// Watcher thread: the first queued window answer whose window is on screen,
// carried out; false while it is not.
bool AnswerWindow(Host& h, const WindowAnswer& answer);
// Real input from any thread (SendInput), for the popup answers.
void ClickScreenPoint(Host& h, POINT p);
void PressEscape();
// An RGB picture (rows top first) as a PNG file; false on failure.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb);
