// What a person would do at the host: answer the plug-in's message boxes and
// file dialogs (found as dialog windows of this process and answered like a
// user would: a file name typed into the name box, a button pressed by
// posting WM_COMMAND) and its popup menus (an item clicked with the mouse,
// or Escape), and give up on a plug-in that stops answering.
#include <map>

#include "ui_args.h"

#include "qelhost.h"

namespace {

// Milliseconds since a tick stamp taken as GetTickCount() | 1 (0 means "not
// set"). The stamp may lie one tick in the future, so the difference is read
// as signed and a negative one counts as 0.
DWORD MillisecondsSince(DWORD stamp) {
  const int32_t elapsed = static_cast<int32_t>(GetTickCount() - stamp);
  return elapsed > 0 ? static_cast<DWORD>(elapsed) : 0;
}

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
  std::vector<HWND> popups;  // visible popup menu windows
};

BOOL CALLBACK ScanTop(HWND window, LPARAM param) {
  auto& scan = *reinterpret_cast<TopScan*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != scan.process || !IsWindowVisible(window)) return TRUE;
  char cls[16] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (lstrcmpA(cls, "#32770") == 0) scan.boxes.push_back(window);
  if (lstrcmpA(cls, "#32768") == 0) scan.popups.push_back(window);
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
// is not (yet) a message box. `refusal` tells whether the box, when it sits
// over a file dialog, leaves that dialog open for another name: a notice
// with one button (the file is missing), or No or Cancel to a question
// (replace it?).
bool AnswerBox(Host& h, HWND box, bool& refusal) {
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
  refusal = scan.buttons.size() == 1 || (press->id != IDOK && press->id != IDYES);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(press->id, BN_CLICKED), reinterpret_cast<LPARAM>(press->window));
  return true;
}

// The file-name box of the common open and save dialogs (cmb13, an editable
// combo box; edt1 in older layouts).
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;

struct FindId {
  int id;
  HWND found;
};

BOOL CALLBACK FindChildById(HWND child, LPARAM param) {
  auto& f = *reinterpret_cast<FindId*>(param);
  if (GetDlgCtrlID(child) != f.id) return TRUE;
  f.found = child;
  return FALSE;
}

HWND FindDescendant(HWND window, int id) {
  FindId f{id, nullptr};
  EnumChildWindows(window, FindChildById, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

HWND FileNameBox(HWND dialog) {
  HWND box = FindDescendant(dialog, kFileNameCombo);
  return box != nullptr ? box : FindDescendant(dialog, kFileNameEdit);
}

// Types the next queued file name into an open or save dialog and presses
// OK, or presses Cancel when none is queued.
void AnswerFileDialog(Host& h, HWND dialog, HWND nameBox) {
  FileAnswer answer{true, {}};
  {
    std::lock_guard<std::mutex> lock(h.msgboxLock);
    if (!h.fileAnswers.empty()) {
      answer = h.fileAnswers.front();
      h.fileAnswers.pop_front();
    }
  }
  const std::string title = WindowText(dialog);
  DWORD_PTR ignored = 0;
  if (!answer.cancel) {
    SendMessageTimeoutA(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer.path.c_str()), SMTO_ABORTIFHUNG,
                        2000, &ignored);
    LogLine(h, "file-dialog " + Quote(title) + " -> " + Quote(answer.path));
  } else {
    LogLine(h, "file-dialog " + Quote(title) + " -> cancel");
  }
  const int id = answer.cancel ? IDCANCEL : IDOK;
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

struct DialogSeen {
  bool isMessageBox = false;
  bool logged = false;
  bool refused = false;   // a message box of its own came after the last answer
  DWORD lastAction = 0;   // GetTickCount of the last answer, 0 for none
  DWORD firstSeen = 0;
};

// A dialog neither a message box nor a file dialog after this long is noted
// in the log (a dialog being built may show before its controls).
constexpr DWORD kUnknownDialogMs = 1000;

// A file dialog still open this long after its answer, with no message box
// of its own, gets the next answer (or Cancel) all the same.
constexpr DWORD kFileDialogStuckMs = 5000;

void HandleDialog(Host& h, HWND dialog, std::map<HWND, DialogSeen>& all) {
  DialogSeen& seen = all[dialog];
  if (seen.isMessageBox) return;  // answered once; it is closing
  bool refusal = false;
  if (seen.lastAction == 0 && AnswerBox(h, dialog, refusal)) {
    seen.isMessageBox = true;
    const auto owner = all.find(GetWindow(dialog, GW_OWNER));
    if (owner != all.end() && refusal) owner->second.refused = true;
    return;
  }
  if (HWND nameBox = FileNameBox(dialog)) {
    // A dialog disabled by a message box of its own waits for that box.
    if (!IsWindowEnabled(dialog)) return;
    if (seen.lastAction != 0 && !seen.refused && MillisecondsSince(seen.lastAction) < kFileDialogStuckMs) return;
    AnswerFileDialog(h, dialog, nameBox);
    seen.lastAction = GetTickCount() | 1u;
    seen.refused = false;
    return;
  }
  if (seen.firstSeen == 0) seen.firstSeen = GetTickCount() | 1u;
  if (!seen.logged && MillisecondsSince(seen.firstSeen) >= kUnknownDialogMs) {
    // The plug-in's own dialogs are left to the script.
    LogLine(h, "dialog " + Quote(WindowText(dialog)));
    seen.logged = true;
  }
}

// A popup menu shown this long is taken to be laid out and tracking.
constexpr DWORD kPopupSettleMs = 60;

// Logs the items of a popup menu and answers it with the next popup answer
// (Escape when none is queued). Returns false when the menu is not ready.
bool AnswerPopup(Host& h, HWND window) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(window, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) == 0 || result == 0)
    return false;
  HMENU menu = reinterpret_cast<HMENU>(result);
  const int count = GetMenuItemCount(menu);
  if (count < 0) return false;
  PopupAnswer answer{true, false, 0, {}};
  {
    std::lock_guard<std::mutex> lock(h.msgboxLock);
    if (!h.popupAnswers.empty()) {
      answer = h.popupAnswers.front();
      h.popupAnswers.pop_front();
    }
  }
  LogLine(h, "popup items=" + std::to_string(count));
  int chosen = -1;
  bool chosenGrayed = false;
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_STRING | MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
    char text[512] = {};
    info.dwTypeData = text;
    info.cch = sizeof text - 1;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if ((info.fType & MFT_SEPARATOR) != 0) continue;
    const std::string itemText(text, strnlen(text, sizeof text));
    const bool checked = (info.fState & MFS_CHECKED) != 0;
    const bool grayed = (info.fState & (MFS_GRAYED | MFS_DISABLED)) != 0;
    LogLine(h, "popup-item " + std::to_string(info.wID) + " checked=" + (checked ? "1" : "0") +
                   " grayed=" + (grayed ? "1" : "0") + " text=" + Quote(itemText));
    const bool match = answer.byId ? static_cast<int32_t>(info.wID) == answer.id && info.hSubMenu == nullptr
                                   : ui_args::MenuTextMatches(itemText, answer.text);
    if (!answer.cancel && chosen < 0 && match) {
      chosen = i;
      chosenGrayed = grayed;
    }
  }
  const std::string wanted = answer.byId ? "id=" + std::to_string(answer.id) : Quote(answer.text);
  RECT r = {};
  if (answer.cancel) {
    LogLine(h, "popup-answer cancel");
  } else if (chosen < 0) {
    LogLine(h, "popup-answer missing " + wanted + " -> cancel");
  } else if (chosenGrayed) {
    LogLine(h, "popup-answer grayed " + wanted + " -> cancel");
  } else if (!GetMenuItemRect(nullptr, menu, static_cast<UINT>(chosen), &r) &&
             !GetMenuItemRect(window, menu, static_cast<UINT>(chosen), &r)) {
    LogLine(h, "popup-answer unplaced " + wanted + " -> cancel");
  } else {
    LogLine(h, "popup-answer " + std::to_string(GetMenuItemID(menu, chosen)) + " " + wanted);
    ClickScreenPoint(h, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return true;
  }
  PressEscape();
  return true;
}

struct PopupSeen {
  DWORD firstSeen = 0;
  DWORD answered = 0;  // tick of the answer, 0 before it
};

// The popups shown now: the first one not yet answered is answered; one that
// stays open long after its answer (a click that missed) gets Escape.
void HandlePopups(Host& h, const std::vector<HWND>& popups, std::map<HWND, PopupSeen>& seen) {
  for (auto it = seen.begin(); it != seen.end();)
    it = IsWindow(it->first) && IsWindowVisible(it->first) ? std::next(it) : seen.erase(it);
  for (HWND w : popups) {
    PopupSeen& s = seen[w];
    if (s.firstSeen == 0) s.firstSeen = GetTickCount() | 1u;
    if (s.answered != 0) {
      if (MillisecondsSince(s.answered) > 1000) {
        PressEscape();
        s.answered = GetTickCount() | 1u;
      }
      continue;
    }
    // A submenu opened under an answered popup needs no answer of its own.
    bool under = false;
    for (const auto& [other, o] : seen) under = under || (other != w && o.answered != 0);
    if (under) continue;
    if (MillisecondsSince(s.firstSeen) < kPopupSettleMs) continue;
    if (AnswerPopup(h, w)) s.answered = GetTickCount() | 1u;
    return;
  }
}

// The first queued window answer, once its window has been on screen a
// moment (it is painted and in its loop).
void HandleWindowAnswers(Host& h) {
  static DWORD seenSince = 0;
  WindowAnswer answer;
  {
    std::lock_guard<std::mutex> lock(h.msgboxLock);
    if (h.windowAnswers.empty()) return;
    answer = h.windowAnswers.front();
  }
  if (seenSince == 0) {
    seenSince = GetTickCount() | 1u;
    return;
  }
  if (MillisecondsSince(seenSince) < kPopupSettleMs) return;
  if (!AnswerWindow(h, answer)) {
    seenSince = 0;
    return;
  }
  seenSince = 0;
  std::lock_guard<std::mutex> lock(h.msgboxLock);
  if (!h.windowAnswers.empty()) h.windowAnswers.pop_front();
}

DWORD WINAPI WatchDialogs(LPVOID param) {
  Host& h = *static_cast<Host*>(param);
  std::map<HWND, DialogSeen> seen;
  std::map<HWND, PopupSeen> popups;
  for (;;) {
    TopScan scan{GetCurrentProcessId(), {}, {}};
    EnumWindows(ScanTop, reinterpret_cast<LPARAM>(&scan));
    for (auto it = seen.begin(); it != seen.end();)
      it = IsWindow(it->first) ? std::next(it) : seen.erase(it);
    if (h.automationOn.load()) {
      for (HWND dialog : scan.boxes) HandleDialog(h, dialog, seen);
      HandlePopups(h, scan.popups, popups);
      HandleWindowAnswers(h);
    }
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
  if (MillisecondsSince(start) >= kHangMilliseconds)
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

void StartDialogWatcher(Host& h) { CloseHandle(CreateThread(nullptr, 0, WatchDialogs, &h, 0, nullptr)); }

void StartWatchdog(Host& h) { CloseHandle(CreateThread(nullptr, 0, Watchdog, &h, 0, nullptr)); }

void InstallCrashHandler(Host& h) {
  g_crashHost = &h;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);
}
