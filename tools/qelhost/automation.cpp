// What a person would do at the host: answer the plug-in's message boxes
// (found as dialog windows of this process and pressed like a user would,
// by posting WM_COMMAND with the chosen button), and give up on a plug-in
// that stops answering.
#include <set>

#include "qelhost.h"

namespace {

Host* g_crashHost = nullptr;  // for the unhandled-exception filter only

struct Button {
  HWND window;
  int id;
  bool isDefault;
};

struct BoxScan {
  bool hasText = false;
  bool foreign = false;  // a control a message box does not have
  std::vector<Button> buttons;
};

std::string WindowText(HWND window) {
  WCHAR wide[4096];
  const int n = InternalGetWindowText(window, wide, 4096);
  if (n <= 0) return {};
  char text[8192];
  const int m = WideCharToMultiByte(CP_ACP, 0, wide, n, text, sizeof text, nullptr, nullptr);
  return std::string(text, m > 0 ? static_cast<size_t>(m) : 0);
}

BOOL CALLBACK ScanChild(HWND child, LPARAM param) {
  auto& scan = *reinterpret_cast<BoxScan*>(param);
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  const int id = GetDlgCtrlID(child);
  if (lstrcmpiA(cls, "Button") == 0 && id >= IDOK && id <= IDCONTINUE) {
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    scan.buttons.push_back({child, id, (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON});
  } else if (lstrcmpiA(cls, "Static") == 0) {
    if (id == 0xFFFF) scan.hasText = true;
  } else {
    scan.foreign = true;
  }
  return TRUE;
}

struct TopScan {
  DWORD process;
  std::vector<HWND> boxes;
};

BOOL CALLBACK ScanTop(HWND window, LPARAM param) {
  auto& scan = *reinterpret_cast<TopScan*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != scan.process || !IsWindowVisible(window)) return TRUE;
  char cls[16] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (lstrcmpA(cls, "#32770") == 0) scan.boxes.push_back(window);
  return TRUE;
}

const char* ButtonName(int id) {
  switch (id) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    case IDNO: return "no";
    case IDTRYAGAIN: return "try-again";
    case IDCONTINUE: return "continue";
    default: return "other";
  }
}

// Logs one message box and presses its button. Returns false when the dialog
// is not (yet) a message box.
bool AnswerBox(Host& h, HWND box) {
  BoxScan scan;
  EnumChildWindows(box, ScanChild, reinterpret_cast<LPARAM>(&scan));
  if (!scan.hasText || scan.foreign || scan.buttons.empty()) return false;

  const std::string title = WindowText(box);
  const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
  int wanted = 0;
  {
    std::lock_guard<std::mutex> lock(h.msgboxLock);
    if (!h.msgboxAnswers.empty()) {
      wanted = h.msgboxAnswers.front();
      h.msgboxAnswers.pop_front();
    }
  }
  const Button* press = nullptr;
  for (const Button& b : scan.buttons)
    if (wanted != 0 && b.id == wanted) press = &b;
  // The default button when none was asked for or the box lacks it.
  if (press == nullptr)
    for (const Button& b : scan.buttons)
      if (b.isDefault && press == nullptr) press = &b;
  if (press == nullptr) press = &scan.buttons.front();

  LogLine(h, "msgbox " + Quote(title) + " " + Quote(text));
  LogLine(h, std::string("msgbox-answer ") + ButtonName(press->id));
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(press->id, BN_CLICKED), reinterpret_cast<LPARAM>(press->window));
  return true;
}

DWORD WINAPI WatchMessageBoxes(LPVOID param) {
  Host& h = *static_cast<Host*>(param);
  std::set<HWND> answered;
  for (;;) {
    TopScan scan{GetCurrentProcessId(), {}};
    EnumWindows(ScanTop, reinterpret_cast<LPARAM>(&scan));
    for (auto it = answered.begin(); it != answered.end();)
      it = IsWindow(*it) ? std::next(it) : answered.erase(it);
    for (HWND box : scan.boxes)
      if (answered.count(box) == 0 && AnswerBox(h, box)) answered.insert(box);
    Sleep(10);
  }
}

[[noreturn]] void Abandon(Host& h, int code, const std::string& message) {
  LogLine(h, message);
  std::fprintf(stderr, "qelhost: %s\n", message.c_str());
  std::fflush(stderr);
  {
    std::lock_guard<std::mutex> lock(h.logLock);
    if (h.played != nullptr) std::fflush(h.played);
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

void CheckSlot(Host& h, const CallSlot& slot, const char* thread) {
  const DWORD start = slot.startTick.load();
  if (start == 0) return;
  if (GetTickCount() - start >= kHangMilliseconds)
    Abandon(h, kExitHang,
            std::string("hang: the plug-in did not return from ") + slot.what.load() + " on the " + thread +
                " thread within " + std::to_string(kHangMilliseconds / 1000) + " s");
}

DWORD WINAPI Watchdog(LPVOID param) {
  Host& h = *static_cast<Host*>(param);
  for (;;) {
    Sleep(100);
    CheckSlot(h, h.windowCalls, "window");
    CheckSlot(h, h.engineCalls, "engine");
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  char text[128];
  std::snprintf(text, sizeof text, "crash: exception 0x%08lX at %p", info->ExceptionRecord->ExceptionCode,
                info->ExceptionRecord->ExceptionAddress);
  if (g_crashHost != nullptr) Abandon(*g_crashHost, kExitCrash, text);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void StartMessageBoxWatcher(Host& h) { CloseHandle(CreateThread(nullptr, 0, WatchMessageBoxes, &h, 0, nullptr)); }

void StartWatchdog(Host& h) { CloseHandle(CreateThread(nullptr, 0, Watchdog, &h, 0, nullptr)); }

void InstallCrashHandler(Host& h) {
  g_crashHost = &h;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);
}
