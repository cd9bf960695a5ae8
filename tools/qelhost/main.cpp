// qelhost.exe: command line, the host's main window and its message loop.
#include <cstring>
#include <string>

#include "qelhost.h"

namespace {

// Reads the command line, creates the host's main window and runs the script, then returns the
// script's code as the exit code. One Host object carries the state between these steps and is
// reached by the window procedure through the window's user data. The two registered message ids
// must be set before the window is created, because HostWindowProc compares incoming messages with
// them. PumpMessages, PumpFor and RunOnEngineThread keep the window answering while the thread
// that owns it waits. In an interactive session the window procedure sets g_quit and the loop in
// RunInteractive ends on it.
constexpr const char* kUsage =
    "usage: qelhost.exe [--plugin PATH] [--script FILE|-] [--played FILE] [--log FILE] [--show]\n"
    "\n"
    "Loads the plug-in (default: Studio_Midi_Tessarin.dll beside qelhost.exe) as a Qel host\n"
    "does and runs the script (FILE, or standard input for -; without --script: `load`).\n"
    "--played FILE  every queue message played: port,sample,status,data1,data2 (decimal)\n"
    "--log FILE     the host log (default: standard output)\n"
    "--show         show the host's main window, and after the script the plug-in's windows\n"
    "               (command 6) for a person to use until the host window is closed;\n"
    "               message boxes, file dialogs and popup menus are then theirs to answer\n"
    "\n"
    "Script: one command a line; # at the start of a word begins a comment.\n"
    "  host [version=N] [rate=N] [tempo=BPM] [meter=N/D] [ppq=N] [grid=TICKS|off] [session=A,B,C,D,E,F,G]\n"
    "       [midi-inputs=N] what the host reports (31, 44100, 120.000, 4/4, 480, off, zeros); N virtual\n"
    "                       MIDI input devices \"QelHost MIDI In 1..N\" for the plug-in (0, at most 8)\n"
    "  load                 LoadLibrary and FxInit on a zeroed 1024-byte record\n"
    "  cmd CODE [v1=N] [v2=N] [v3=N] [v4=N] [path=TEXT]\n"
    "                       FxMainHandler(CODE); cmdData is a zeroed 32768-byte host buffer\n"
    "  queue INDEX SIZE     register a host port queue of SIZE bytes (command 404)\n"
    "  queue-dump INDEX     log a queue's messages up to its terminator\n"
    "  answer TEXT          the next prompt's reply (service 40)\n"
    "  answer-cancel        the next prompt is cancelled (also when no answer is queued)\n"
    "  msgbox ok|cancel|yes|no|retry|abort|ignore|default\n"
    "                       the button pressed on the next message box (default: its default)\n"
    "  file-dialog PATH     the file chosen in the next open or save dialog\n"
    "  file-dialog-cancel   the next file dialog is cancelled (also when none is queued)\n"
    "  play FROM TO [frames=N] [mode=M] [clock=fast|real]\n"
    "                       command 2 in transport mode M (1), buffers of N frames (512)\n"
    "                       from FROM up to TO, command 3, the stop report and one more fill;\n"
    "                       clock=real paces the buffers in real time (default: at once)\n"
    "  controller-reset     the reset pass (bufferStart 0xFFFFFFFF) for every queue\n"
    "  locate POS           newPosition = POS and FxChangePosition\n"
    "  save-project PATH    command 11; the preset block becomes the project file PATH\n"
    "  load-project PATH    command 10 with the block read from the project file PATH\n"
    "  tempo-rows FILE      command 19 with the tempo rows of FILE\n"
    "  wait MS              answer messages for MS milliseconds\n"
    "  transport MODE       the transport mode reported, with command 2 (or 3 for mode 0), no buffers\n"
    "  locate-time N FROM STEP   N position reports FROM, FROM+STEP, ... timed;\n"
    "                       log locate-time n=N mean_us=F min_us=F\n"
    "  midi-in DEVICE STATUS [DATA1 [DATA2]] [at=SAMPLE]\n"
    "                       a short message from virtual MIDI input DEVICE (0-based) to the plug-in's\n"
    "                       input callback, on the driver's thread (MIM_DATA); at once, or with at=\n"
    "                       during the next play, right after the position report of the buffer\n"
    "                       holding SAMPLE (so the plug-in stamps it with that buffer's start);\n"
    "                       logs midi-in DEVICE STATUS DATA1 DATA2 [at=POS] [dropped]\n"
    "  unload               command 1 and FreeLibrary (done at the end when still loaded)\n"
    "\n"
    "Window commands: real input (SendInput) to a window of this process found by its class,\n"
    "and its title where several share the class (CLASS \"TITLE\"); X Y are client coordinates.\n"
    "Each waits until the window thread is idle (its queue empty) before and after.\n"
    "  window CLASS [\"TITLE\"]   log window CLASS visible=0|1 enabled=0|1 rect=L,T,R,B client=W,H\n"
    "                       (or window CLASS none)\n"
    "  menu ID              the menu command ID as a menu bar sends it (WM_INITMENU, WM_INITMENUPOPUP\n"
    "                       down to it, WM_COMMAND posted); a greyed item is not sent\n"
    "  menu-state ID        log menu ID checked=0|1 grayed=0|1 text=\"...\"\n"
    "  key KEY [shift] [ctrl] [alt] [to=CLASS]\n"
    "                       KEY: A-Z, 0-9, F1-F24, NUMPAD0-9, SPACE, ENTER, ESCAPE, TAB, BACKSPACE,\n"
    "                       HOME, END, PAGEUP, PAGEDOWN, INSERT, DELETE, LEFT, RIGHT, UP, DOWN,\n"
    "                       ADD, SUBTRACT, MULTIPLY, DIVIDE, DECIMAL, COMMA, PERIOD, MINUS, PLUS, ...\n"
    "                       or a virtual-key number (two digits or more, or 0x..);\n"
    "                       to=CLASS gives that window the focus first\n"
    "  click CLASS X Y [left|right|middle] [shift] [ctrl] [alt] [hold=MS] [double]\n"
    "  drag CLASS X1 Y1 X2 Y2 [left|right|middle] [shift] [ctrl] [alt] [steps=N] [hold=MS] [right-click]\n"
    "                       press at X1 Y1, N moves (8) evenly to X2 Y2, release\n"
    "  wheel CLASS X Y DELTA [shift] [ctrl] [alt]   the pointer to X Y, one wheel turn (120 a notch)\n"
    "  move CLASS X Y [shift] [ctrl] [alt]          the pointer to X Y\n"
    "  popup-pick \"TEXT\"|id=N  the next popup menu: click the item (text as shown, or without\n"
    "                       & marks and the part from a tab on); logs popup items=N,\n"
    "                       popup-item ID checked=0|1 grayed=0|1 text=\"...\", popup-answer ...\n"
    "  popup-cancel         the next popup menu gets Escape (also when no answer is queued)\n"
    "  on-window CLASS [\"TITLE\"] click X Y [...] | key KEY [...] | screenshot FILE.png\n"
    "                       done once such a window is on screen, for windows that run a\n"
    "                       modal loop of their own (answers wait in order); logs on-window ...\n"
    "  pixel CLASS X Y      log pixel CLASS X Y R G B (client area as shown)\n"
    "  screenshot CLASS FILE.png [client]   the whole window (or its client area) as shown\n"
    "  screenshot-all FOLDER       every visible plug-in window as FOLDER/<class>.png\n"
    "  cursor               log cursor NAME (the plug-in's cursor resource shown now),\n"
    "                       cursor system, cursor none or cursor unknown\n"
    "  repaint-time CLASS N [frame] [rect=L,T,R,B]\n"
    "                       N synchronous repaints (RedrawWindow ... RDW_UPDATENOW);\n"
    "                       log repaint-time CLASS n=N mean_us=F min_us=F\n"
    "  idle                 wait until the window thread is idle\n"
    "  list-pick CLASS [\"TITLE\"] ID \"TEXT\" [double]\n"
    "                       the list box or drop-down list ID of the window: select the item TEXT\n"
    "                       and send the parent the control's selection notice (and double click)\n"
    "  list-items CLASS [\"TITLE\"] ID   log list-item ID INDEX selected=0|1 text=\"...\" per item\n"
    "  press CLASS X Y [left|right|middle] [shift] [ctrl] [alt] [hold=MS]\n"
    "                       the button pressed at X Y and left down (modifiers only around the press)\n"
    "  release              the button `press` left down is released\n"
    "  resize CLASS W H     the window's outer size set to W x H (no frame-sizing snap); logs window ...\n"
    "  test-window [cursor=NAME]   the host's own window QelHostTestWindow, to try these commands\n"
    "                       on (cursor=NAME: it shows that cursor of the loaded plug-in)\n"
    "\n"
    "Tempo-row file: one row a line, nine numbers (decimal or 0x hex), # comments:\n"
    "  startSample measure beat tickInBeat tempoMilli numerator denominator measureOffset measureAnchor\n"
    "  tempoMilli is thousandths of a beat per minute; the end row has tempoMilli 0xFFFFFFFF.\n"
    "\n"
    "Host log lines: load \"PATH\"; init RESULT name=\"NAME\"; cmd CODE -> RESULT v1=N v2=N v3=N;\n"
    "svc CODE VALUE with detail lines (undo \"LABEL\", prompt \"CAPTION\" \"HINT\" -> \"ANSWER\"|cancel,\n"
    "timebase ..., project \"PATH\", locate POS, snap IN -> OUT, grid on TICKS|off,\n"
    "tempo-map rows=N ppq10=N offset=N, tempo-row ...); msgbox \"TITLE\" \"TEXT\" and\n"
    "msgbox-answer BUTTON; file-dialog \"TITLE\" -> \"PATH\"|cancel; dialog \"TITLE\"\n"
    "(a dialog left to the script); play ..., queue-drops INDEX N (each registered queue's\n"
    "drops in the run, as the plug-in counts them) and play-end buffers=N messages=N; unload;\n"
    "midi-in-open DEVICE and midi-in-close DEVICE (the plug-in opened or closed a virtual input),\n"
    "midi-in-scheduled DEVICE at=SAMPLE.\n"
    "\n"
    "Exit codes: 0 done, 1 usage, 2 script or load error, 3 a plug-in call hung for 20 s,\n"
    "4 the plug-in crashed.\n";

// The host window's menu in an interactive session.
constexpr UINT kMenuShowPlugin = 0xE006;
constexpr UINT kMenuHidePlugin = 0xE007;
constexpr UINT kMenuQuit = 0xE001;

// Set by HostWindowProc on Quit or on closing the window, and tested by RunInteractive before it
// waits for the next message. It is never reset, so a process has one interactive session at most.
bool g_quit = false;  // an interactive session ends

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The user data is zero until CreateHostWindow stores the pointer, so the messages sent during
  // CreateWindowA arrive with h null and go to DefWindowProcA.
  auto* h = reinterpret_cast<Host*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Registered ids are known only at run time, so they are compared here rather than used as case
  // labels. A sender using SendMessage waits for this return value, by which time the service has
  // filled its fields in the record.
  if (h != nullptr && message == h->serviceMessage) return HandleHostService(*h, wParam, lParam);
  if (h != nullptr && message == h->idleQueryMessage) return AnswerIdleQuery(wParam, lParam);
  // While automation is on, WM_COMMAND falls through to DefWindowProcA, so the host's own menu
  // cannot disturb a running script.
  if (h != nullptr && message == WM_COMMAND && !h->automationOn.load()) {
    const UINT id = LOWORD(wParam);
    // Without a loaded plug-in there is no handler to call, so Show and Hide then do nothing.
    if ((id == kMenuShowPlugin || id == kMenuHidePlugin) && h->plugin != nullptr)
      CallMainHandler(*h, id == kMenuShowPlugin ? 6 : 7);
    if (id == kMenuQuit) g_quit = true;
    return 0;
  }
  // The script decides when the host ends; a person ends an interactive session.
  if (message == WM_CLOSE) {
    if (h != nullptr && !h->automationOn.load()) g_quit = true;
    // Answering 0 without DefWindowProcA keeps the window from being destroyed, so h.window stays
    // valid until the process ends.
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Returns false when the class cannot be registered or all five creation attempts fail. The Host
// must outlive the window, which keeps its address.
bool CreateHostWindow(Host& h) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A class background may be a system colour index plus one in place of a real brush; the one
  // keeps index 0 from looking like a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = "QelHostMainWindow";
  if (RegisterClassA(&wc) == 0) return false;
  // The first window of a Wine session starts its desktop process; when many
  // hosts start at once on a busy machine that start may time out, so the
  // creation is tried a few times before the run gives up.
  for (int attempt = 0; attempt < 5 && h.window == nullptr; ++attempt) {
    // The first attempt is made at once. Four pauses of 250 ms can follow, so failure is reported
    // after about one second plus the time of the attempts themselves.
    if (attempt > 0) Sleep(250);
    h.window = CreateWindowA(wc.lpszClassName, "qelhost", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800,
                             600, nullptr, nullptr, wc.hInstance, nullptr);
  }
  if (h.window == nullptr) return false;
  // From here on HostWindowProc sees the Host and can serve the plug-in's requests.
  SetWindowLongPtrA(h.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&h));
  if (h.show) {
    HMENU bar = CreateMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, kMenuShowPlugin, "&Show Plug-in\t(command 6)");
    AppendMenuA(sub, MF_STRING, kMenuHidePlugin, "&Hide Plug-in\t(command 7)");
    AppendMenuA(sub, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(sub, MF_STRING, kMenuQuit, "&Quit");
    // With MF_POPUP the id parameter carries the submenu's handle, hence the cast. The window
    // destroys its menu bar and the submenus in it, so neither handle is freed here.
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Host");
    SetMenu(h.window, bar);
    ShowWindow(h.window, SW_SHOW);
  }
  return true;
}

// Swaps the file name in the executable's path for the plug-in's: C:\tools\qelhost.exe gives
// C:\tools\Studio_Midi_Tessarin.dll. If the path has no separator, or could not be read, the
// result is the bare file name.
std::string PluginBesideExe() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  const size_t slash = folder.find_last_of("\\/");
  // The cut is one past the separator, so the folder keeps its trailing slash and the name can be
  // appended directly.
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  return folder + "Studio_Midi_Tessarin.dll";
}

// Appends to out and does not clear it, so a caller that wants only the file's content must empty
// the string first. Bytes are kept as they are, zeros included.
bool ReadAll(FILE* f, std::string& out) {
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  return std::ferror(f) == 0;
}

// Returns the exit code so that main can leave with a single return statement. The text goes to
// stderr, apart from a host log on standard output.
int Usage(const char* message) {
  std::fprintf(stderr, "qelhost: %s\n%s", message, kUsage);
  return kExitUsage;
}

}  // namespace

// After the script of an interactive session: the plug-in's windows shown
// and left to a person until the host window is closed.
void RunInteractive(Host& h) {
  // Must come before the loop: HostWindowProc ignores the menu and the close button as long as
  // this flag is on.
  h.automationOn.store(false);
  LogLine(h, "interactive: close the host window to end");
  if (h.plugin != nullptr) CallMainHandler(h, 6);
  MSG msg;
  while (!g_quit) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // GetMessageA returns 0 for WM_QUIT and -1 for an error, and msg holds nothing to dispatch
    // after an error. Testing only for nonzero would loop on the error.
    if (got == 0 || got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Handles what is waiting and returns once the queue is empty, without blocking. PeekMessageA also
// delivers messages sent from other threads, directly to the window procedure.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void PumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Pumping comes before the time check, so even a wait of 0 ms handles the waiting messages
    // once.
    PumpMessages();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, or 32 ms.
    const DWORD spent = GetTickCount() - start;
    if (spent >= milliseconds) return;
    // Sleeps until a message arrives or the rest of the time is over: with 30 of 100 ms spent, at
    // most 70. The return above guarantees spent is smaller, so the difference cannot wrap.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - spent, QS_ALLINPUT);
  }
}

namespace {

// CreateThread passes a single pointer, so the host and the work travel together in this struct.
struct EngineJob {
  Host* host;
  void (*work)(Host&);
};

DWORD WINAPI EngineMain(LPVOID param) {
  auto* job = static_cast<EngineJob*>(param);
  job->work(*job->host);
  return 0;
}

}  // namespace

// Runs work on a new thread and returns when it has ended. Meanwhile the calling thread must go on
// taking sent messages, or a SendMessage from the engine thread to the host window would wait
// forever. With dispatchPosted false, posted messages stay queued until a later pump.
void RunOnEngineThread(Host& h, void (*work)(Host&), bool dispatchPosted) {
  EngineJob job{&h, work};
  // The job lives on this stack frame; the thread may use its address because the function does
  // not return before the thread has ended.
  HANDLE thread = CreateThread(nullptr, 0, EngineMain, &job, 0, nullptr);
  // FailScript ends the process, so the handle is valid below.
  if (thread == nullptr) FailScript(h, 0, "cannot start the engine thread");
  for (;;) {
    // The wake mask matches what the loop body handles. Waking for posted input that is then left
    // in the queue would serve no purpose when dispatchPosted is false.
    const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, dispatchPosted ? QS_ALLINPUT : QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) break;
    if (dispatchPosted) {
      PumpMessages();
    } else {
      MSG msg;
      // Called for its side effect: while peeking, the system delivers pending sent messages to
      // the window procedure. PM_QS_SENDMESSAGE limits it to those and PM_NOREMOVE takes nothing
      // from the queue, so msg is not used.
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  CloseHandle(thread);
}

int main(int argc, char** argv) {
  static Host host;  // static: its address is handed to threads and the window
  Host& h = host;
  std::string scriptPath, playedPath, logPath;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read it again
    // as an option. Returns false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (a == "--plugin") {
      if (!value(h.pluginPath)) return Usage("--plugin needs a path");
    } else if (a == "--script") {
      if (!value(scriptPath)) return Usage("--script needs a file or -");
    } else if (a == "--played") {
      if (!value(playedPath)) return Usage("--played needs a file");
    } else if (a == "--log") {
      if (!value(logPath)) return Usage("--log needs a file");
    } else if (a == "--show") {
      h.show = true;
    } else {
      return Usage(("unknown argument: " + a).c_str());
    }
  }
  if (h.pluginPath.empty()) h.pluginPath = PluginBesideExe();

  // Without --log, h.log stays null and LogLine writes to standard output. Binary mode keeps line
  // ends as a single \n.
  if (!logPath.empty() && (h.log = std::fopen(logPath.c_str(), "wb")) == nullptr)
    return Usage(("cannot write the log file " + logPath).c_str());
  if (!playedPath.empty() && (h.played = std::fopen(playedPath.c_str(), "wb")) == nullptr)
    return Usage(("cannot write the played file " + playedPath).c_str());

  // This default stands only when --script is absent. Both branches below clear it before reading,
  // so an empty script file runs no command at all, not even load.
  std::string script = "load\n";
  if (scriptPath == "-") {
    script.clear();
    if (!ReadAll(stdin, script)) return Usage("cannot read the script from standard input");
  } else if (!scriptPath.empty()) {
    FILE* f = std::fopen(scriptPath.c_str(), "rb");
    if (f == nullptr) return Usage(("cannot read the script " + scriptPath).c_str());
    script.clear();
    const bool ok = ReadAll(f, script);
    std::fclose(f);
    if (!ok) return Usage(("cannot read the script " + scriptPath).c_str());
  }

  char folder[MAX_PATH + 1] = {};
  const DWORD folderLength = GetCurrentDirectoryA(MAX_PATH, folder);
  // On success the result is the length without the terminator; 0 means failure, and a larger
  // value is the buffer size needed. In both of those cases startFolder is left as it was.
  if (folderLength > 0 && folderLength < MAX_PATH) {
    h.startFolder = folder;
    if (h.startFolder.size() > 3 && h.startFolder.back() == '\\') h.startFolder.pop_back();
  }
  InstallCrashHandler(h);
  // Every caller that registers the same string in this Windows session gets the same id, which is
  // how a plug-in can address the host without sharing a constant.
  h.serviceMessage = RegisterWindowMessageA("QelFxExecuteFunction");
  h.idleQueryMessage = RegisterWindowMessageA("QelHostIdleQuery");
  if (!CreateHostWindow(h)) FailScript(h, 0, "cannot create the host's main window (is there a display?)");
  StartWatchdog(h);
  StartDialogWatcher(h);

  // Runs on the thread that created the window, so window messages are handled only when the
  // script's commands pump or wait for them.
  const int code = RunScript(h, script);
  {
    // Other threads may still be logging. Closing the files and clearing the pointers under the
    // lock LogLine takes means a late line goes to standard output instead of a closed file.
    std::lock_guard<std::mutex> lock(h.logLock);
    if (h.played != nullptr) std::fclose(h.played);
    if (h.log != nullptr) std::fclose(h.log);
    h.played = nullptr;
    h.log = nullptr;
  }
  std::fflush(stdout);
  return code;
}
