// The window commands of the host script: what a person does with the
// plug-in's windows, done with real input. Keys and mouse go through
// SendInput, so the key state, the cursor position and the message order are
// what Windows makes of a user's input; the plug-in gets no call it would not
// get from a user. Windows are found by class (and title) among the windows
// of this process, coordinates are client coordinates of that window.
//
// Threads: the script runs on the window thread, which is also the thread of
// every plug-in window. An input sequence (a click, a drag, a key) runs on an
// input thread of its own while the window thread dispatches messages: a
// plug-in that enters a modal loop on a button press (a window move, a drag,
// a popup menu) still gets the release. Between steps the input thread waits
// until the window thread is idle, asking it with a sent message that it
// answers from whatever message loop it is in.
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

#include "qelhost.h"
#include "ui/skin_layout.h"
#include "ui_args.h"

namespace {

using ui_args::Button;
using ui_args::Modifiers;
using ui_args::Target;

constexpr DWORD kIdleLimitMs = 5000;  // longest wait for the plug-in to become idle
constexpr int kQuietChecks = 3;       // empty-queue checks in a row that make "idle"
constexpr DWORD kQuietSpacingMs = 10;

// --- finding windows ---------------------------------------------------------

std::string ClassOf(HWND w) {
  char cls[256] = {};
  GetClassNameA(w, cls, sizeof cls);
  return cls;
}

std::string TextOf(HWND w) {
  WCHAR wide[1024];
  const int n = InternalGetWindowText(w, wide, 1024);
  if (n <= 0) return {};
  char text[2048];
  const int m = WideCharToMultiByte(CP_ACP, 0, wide, n, text, sizeof text, nullptr, nullptr);
  return std::string(text, m > 0 ? static_cast<size_t>(m) : 0);
}

struct WindowList {
  DWORD process;
  std::vector<HWND> windows;  // top-level ones first, each followed by its descendants
};

BOOL CALLBACK CollectChild(HWND w, LPARAM param) {
  reinterpret_cast<WindowList*>(param)->windows.push_back(w);
  return TRUE;
}

BOOL CALLBACK CollectTop(HWND w, LPARAM param) {
  auto& list = *reinterpret_cast<WindowList*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  if (process != list.process) return TRUE;
  list.windows.push_back(w);
  EnumChildWindows(w, CollectChild, param);
  return TRUE;
}

std::vector<HWND> ProcessWindows() {
  WindowList list{GetCurrentProcessId(), {}};
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&list));
  return list.windows;
}

// The window of `t`: the first visible match, else the first match.
HWND FindTarget(const Target& t) {
  HWND hidden = nullptr;
  for (HWND w : ProcessWindows()) {
    if (ClassOf(w) != t.windowClass) continue;
    if (t.hasTitle && TextOf(w) != t.title) continue;
    if (IsWindowVisible(w)) return w;
    if (hidden == nullptr) hidden = w;
  }
  return hidden;
}

std::string Describe(const Target& t) { return t.windowClass + (t.hasTitle ? " " + Quote(t.title) : std::string()); }

HWND RequireTarget(Host& h, int line, const Target& t, bool visible) {
  HWND w = FindTarget(t);
  if (w == nullptr) FailScript(h, line, "no window " + Describe(t));
  if (visible && !IsWindowVisible(w)) FailScript(h, line, "the window " + Describe(t) + " is hidden");
  return w;
}

// --- waiting for the window thread ---------------------------------------------

// Window thread: whether messages wait in its queue (sent, posted, input,
// paint, timer).
bool QueueBusy() { return HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0; }

}  // namespace

void PumpUntilIdle(Host& h) {
  const DWORD start = GetTickCount();
  int quiet = 0;
  while (quiet < kQuietChecks) {
    PumpMessages();
    quiet = QueueBusy() ? 0 : quiet + 1;
    if (GetTickCount() - start > kIdleLimitMs) {
      LogLine(h, "busy: the plug-in's windows did not become idle within 5 s");
      return;
    }
    if (quiet < kQuietChecks) MsgWaitForMultipleObjects(0, nullptr, FALSE, kQuietSpacingMs, QS_ALLINPUT);
  }
}

namespace {

void MoveCursorTo(POINT p);
// The idle-query message's other requests (wParam), done by the window thread.
constexpr WPARAM kIdleMoveCursor = 1;     // move the pointer to lParam's point

// Input thread: waits until the window thread has taken every message in its
// queue (it may be inside a modal loop of the plug-in: it answers there too).
void WaitWindowThreadIdle(Host& h) {
  const DWORD start = GetTickCount();
  int quiet = 0;
  while (quiet < kQuietChecks && GetTickCount() - start < kIdleLimitMs) {
    DWORD_PTR busy = 1;
    if (SendMessageTimeoutA(h.window, h.idleQueryMessage, 0, 0, SMTO_NORMAL, kIdleLimitMs, &busy) == 0) return;
    quiet = busy != 0 ? 0 : quiet + 1;
    if (quiet < kQuietChecks) Sleep(kQuietSpacingMs);
  }
}

DWORD WINAPI InputMain(LPVOID param) {
  (*static_cast<const std::function<void()>*>(param))();
  return 0;
}

// The pointer is moved by the window thread itself (where the display
// driver would move it).
void MoveCursorFrom(Host& h, POINT p) {
  DWORD_PTR ignored = 0;
  if (GetCurrentThreadId() == GetWindowThreadProcessId(h.window, nullptr) ||
      SendMessageTimeoutA(h.window, h.idleQueryMessage, kIdleMoveCursor,
                          MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)), static_cast<WORD>(static_cast<SHORT>(p.y))),
                          SMTO_NORMAL, kIdleLimitMs, &ignored) == 0)
    MoveCursorTo(p);
}

// Runs `steps` on an input thread while the window thread dispatches
// messages, then waits until the window thread is idle.
void RunInput(Host& h, const std::function<void()>& steps) {
  HANDLE thread = CreateThread(nullptr, 0, InputMain, const_cast<std::function<void()>*>(&steps), 0, nullptr);
  if (thread == nullptr) FailScript(h, 0, "cannot start the input thread");
  PluginCall call(h.windowCalls, "a window message");
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    PumpMessages();
  }
  CloseHandle(thread);
  PumpUntilIdle(h);
}

// --- input --------------------------------------------------------------------

bool IsExtendedKey(uint16_t vk) {
  switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_DIVIDE: case VK_NUMLOCK: case VK_RCONTROL:
    case VK_RMENU: case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
    default:
      return false;
  }
}

void SendKey(uint16_t vk, bool down) {
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (IsExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
  SendInput(1, &in, sizeof in);
}

void SendModifiers(const Modifiers& m, bool down) {
  const uint16_t order[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};
  const bool on[3] = {m.shift, m.ctrl, m.alt};
  for (int k = 0; k < 3; ++k) {
    const int i = down ? k : 2 - k;
    if (on[i]) SendKey(order[i], down);
  }
}

// Wine's own entry for the input its display driver reads from the X
// server: the same hardware-input path as SendInput, but not marked as
// injected, so the driver does not move the X pointer after it. Moving the X
// pointer makes Wine's X11 driver grab and release it, the X server then
// reports the window entered again with its key map, and the driver drops the
// modifier keys this host holds down (the X server has none held). Null
// outside Wine.
using WineSendInputFn = BOOL(CDECL*)(HWND, const INPUT*, const void*);
WineSendInputFn WineSendInput() {
  static const WineSendInputFn fn = [] {
    HMODULE win32u = GetModuleHandleA("win32u.dll");
    return win32u == nullptr ? nullptr
                             : reinterpret_cast<WineSendInputFn>(
                                   reinterpret_cast<void*>(GetProcAddress(win32u, "__wine_send_input")));
  }();
  return fn;
}

void MoveCursorTo(POINT p) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  if (WineSendInputFn send = WineSendInput()) {
    // Screen pixels, as the display driver passes them.
    in.mi.dx = p.x;
    in.mi.dy = p.y;
    send(nullptr, &in, nullptr);
  } else {
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1);
    const int vh = std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1);
    // The smallest normalised coordinate that maps back onto the pixel.
    in.mi.dx = static_cast<LONG>((static_cast<int64_t>(p.x - vx) * 65536 + vw - 1) / vw);
    in.mi.dy = static_cast<LONG>((static_cast<int64_t>(p.y - vy) * 65536 + vh - 1) / vh);
    in.mi.dwFlags |= MOUSEEVENTF_VIRTUALDESK;
    SendInput(1, &in, sizeof in);
  }
  POINT now;
  if (GetCursorPos(&now) && (now.x != p.x || now.y != p.y)) SetCursorPos(p.x, p.y);
}

void SendButton(Button b, bool down) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  switch (b) {
    case Button::kLeft: in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
    case Button::kRight: in.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
    case Button::kMiddle: in.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
  }
  SendInput(1, &in, sizeof in);
}

void SendWheel(int32_t delta) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  in.mi.mouseData = static_cast<DWORD>(delta);
  SendInput(1, &in, sizeof in);
}

POINT ScreenPoint(HWND w, int32_t x, int32_t y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

// Notes in the log when the point is on another window than the target (a
// person would click that window instead; so does the host).
void NoteCover(Host& h, HWND target, POINT screen, const Target& t) {
  HWND at = WindowFromPoint(screen);
  if (at == target || IsChild(target, at)) return;
  LogLine(h, "covered " + Describe(t) + " at " + std::to_string(screen.x) + "," + std::to_string(screen.y) + " by " +
                 (at != nullptr ? ClassOf(at) : std::string("nothing")));
}

// --- commands -------------------------------------------------------------------

void WindowCommand(Host& h, int line, const std::string& rest) {
  ui_args::WindowArgs a;
  if (std::string e = ui_args::ParseWindow(rest, a); !e.empty()) FailScript(h, line, "window: " + e);
  PumpUntilIdle(h);
  HWND w = FindTarget(a.target);
  if (w == nullptr) {
    LogLine(h, "window " + Describe(a.target) + " none");
    return;
  }
  RECT r, c;
  GetWindowRect(w, &r);
  GetClientRect(w, &c);
  char text[160];
  std::snprintf(text, sizeof text, " visible=%d enabled=%d rect=%ld,%ld,%ld,%ld client=%ld,%ld",
                IsWindowVisible(w) ? 1 : 0, IsWindowEnabled(w) ? 1 : 0, r.left, r.top, r.right, r.bottom,
                c.right - c.left, c.bottom - c.top);
  LogLine(h, "window " + Describe(a.target) + text);
}

void KeyCommand(Host& h, int line, const std::string& rest) {
  ui_args::KeyArgs a;
  if (std::string e = ui_args::ParseKeyCommand(rest, a); !e.empty()) FailScript(h, line, "key: " + e);
  if (!a.toClass.empty()) {
    Target t;
    t.windowClass = a.toClass;
    HWND w = RequireTarget(h, line, t, true);
    // As a click on it would: its top-level window comes to the front and
    // it takes the keyboard focus.
    SetForegroundWindow(GetAncestor(w, GA_ROOT));
    SetFocus(w);
    PumpUntilIdle(h);
  }
  RunInput(h, [&] {
    SendModifiers(a.mods, true);
    SendKey(a.vk, true);
    WaitWindowThreadIdle(h);
    SendKey(a.vk, false);
    SendModifiers(a.mods, false);
    WaitWindowThreadIdle(h);
  });
}

void ClickCommand(Host& h, int line, const std::string& rest) {
  ui_args::ClickArgs a;
  if (std::string e = ui_args::ParseClick(rest, a); !e.empty()) FailScript(h, line, "click: " + e);
  PumpUntilIdle(h);
  HWND w = RequireTarget(h, line, a.target, true);
  const POINT p = ScreenPoint(w, a.x, a.y);
  NoteCover(h, w, p, a.target);
  RunInput(h, [&] {
    MoveCursorFrom(h, p);
    WaitWindowThreadIdle(h);
    SendModifiers(a.mods, true);
    WaitWindowThreadIdle(h);
    for (int n = 0; n < (a.doubleClick ? 2 : 1); ++n) {
      SendButton(a.button, true);
      WaitWindowThreadIdle(h);
      if (a.holdMs > 0) {
        Sleep(static_cast<DWORD>(a.holdMs));
        WaitWindowThreadIdle(h);
      }
      SendButton(a.button, false);
      WaitWindowThreadIdle(h);
    }
    SendModifiers(a.mods, false);
    WaitWindowThreadIdle(h);
  });
}

void DragCommand(Host& h, int line, const std::string& rest) {
  ui_args::DragArgs a;
  if (std::string e = ui_args::ParseDrag(rest, a); !e.empty()) FailScript(h, line, "drag: " + e);
  PumpUntilIdle(h);
  HWND w = RequireTarget(h, line, a.target, true);
  const POINT start = ScreenPoint(w, a.x1, a.y1);
  NoteCover(h, w, start, a.target);
  // Screen points fixed before the press: the window may move with the drag.
  std::vector<POINT> path;
  for (const ui_args::Point& q : ui_args::DragPath(a)) path.push_back(ScreenPoint(w, q.x, q.y));
  RunInput(h, [&] {
    MoveCursorFrom(h, start);
    WaitWindowThreadIdle(h);
    SendModifiers(a.mods, true);
    WaitWindowThreadIdle(h);
    SendButton(a.button, true);
    WaitWindowThreadIdle(h);
    if (a.holdMs > 0) {
      Sleep(static_cast<DWORD>(a.holdMs));
      WaitWindowThreadIdle(h);
    }
    for (const POINT& q : path) {
      MoveCursorFrom(h, q);
      WaitWindowThreadIdle(h);
    }
    if (a.rightClick) {
      SendButton(Button::kRight, true);
      WaitWindowThreadIdle(h);
      SendButton(Button::kRight, false);
      WaitWindowThreadIdle(h);
    }
    SendButton(a.button, false);
    WaitWindowThreadIdle(h);
    SendModifiers(a.mods, false);
    WaitWindowThreadIdle(h);
  });
}

void WheelCommand(Host& h, int line, const std::string& rest, bool wheel) {
  ui_args::WheelArgs a;
  if (std::string e = ui_args::ParseWheel(rest, a, wheel); !e.empty())
    FailScript(h, line, std::string(wheel ? "wheel: " : "move: ") + e);
  PumpUntilIdle(h);
  HWND w = RequireTarget(h, line, a.target, true);
  const POINT p = ScreenPoint(w, a.x, a.y);
  NoteCover(h, w, p, a.target);
  const bool anyModifier = a.mods.shift || a.mods.ctrl || a.mods.alt;
  RunInput(h, [&] {
    // A bare move with modifiers comes from one pixel left, the modifiers held.
    MoveCursorFrom(h, wheel || !anyModifier ? p : POINT{p.x - 1, p.y});
    WaitWindowThreadIdle(h);
    SendModifiers(a.mods, true);
    WaitWindowThreadIdle(h);
    if (!wheel && anyModifier) {
      MoveCursorFrom(h, p);
      WaitWindowThreadIdle(h);
    }
    if (wheel) {
      SendWheel(a.delta);
      WaitWindowThreadIdle(h);
    }
    SendModifiers(a.mods, false);
    WaitWindowThreadIdle(h);
  });
}

// --- press and release ------------------------------------------------------------
// A button pressed at a point and left down (the modifiers only around the
// press), and released later: what the plug-in shows during a hold can be
// asked in between (cursor, pixel, screenshot).

void PressCommand(Host& h, int line, const std::string& rest) {
  ui_args::ClickArgs a;
  if (std::string e = ui_args::ParseClick(rest, a); !e.empty()) FailScript(h, line, "press: " + e);
  PumpUntilIdle(h);
  HWND w = RequireTarget(h, line, a.target, true);
  const POINT p = ScreenPoint(w, a.x, a.y);
  NoteCover(h, w, p, a.target);
  h.pressedButton = static_cast<int>(a.button);
  RunInput(h, [&] {
    MoveCursorFrom(h, p);
    WaitWindowThreadIdle(h);
    SendModifiers(a.mods, true);
    WaitWindowThreadIdle(h);
    SendButton(a.button, true);
    WaitWindowThreadIdle(h);
    if (a.holdMs > 0) {
      Sleep(static_cast<DWORD>(a.holdMs));
      WaitWindowThreadIdle(h);
    }
    SendModifiers(a.mods, false);
    WaitWindowThreadIdle(h);
  });
}

void ReleaseCommand(Host& h, int line, const std::string& rest) {
  if (!rest.empty()) FailScript(h, line, "usage: release");
  if (h.pressedButton < 0) FailScript(h, line, "release: no button pressed");
  const auto button = static_cast<Button>(h.pressedButton);
  h.pressedButton = -1;
  RunInput(h, [&] {
    SendButton(button, false);
    WaitWindowThreadIdle(h);
  });
}

// `resize CLASS W H`: the window's outer size set to W x H (SetWindowPos,
// no frame-sizing snap), then logged as the window command does.
void ResizeCommand(Host& h, int line, const std::string& rest) {
  ui_args::ClickArgs a;
  if (std::string e = ui_args::ParseClick(rest, a); !e.empty()) FailScript(h, line, "resize: " + e);
  PumpUntilIdle(h);
  HWND w = RequireTarget(h, line, a.target, false);
  SetWindowPos(w, nullptr, 0, 0, a.x, a.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpUntilIdle(h);
  WindowCommand(h, line, rest.substr(0, rest.find(' ')));
}

// --- menus ----------------------------------------------------------------------

struct MenuStep {
  HMENU menu;
  int index;
};

// The chain of submenus from `menu` down to the item `id`; false when absent.
bool FindMenuPath(HMENU menu, UINT id, std::vector<MenuStep>& path) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    HMENU sub = GetSubMenu(menu, i);
    if (sub == nullptr) {
      if (GetMenuItemID(menu, i) == id) {
        path.push_back({menu, i});
        return true;
      }
      continue;
    }
    path.push_back({menu, i});
    if (FindMenuPath(sub, id, path)) return true;
    path.pop_back();
  }
  return false;
}

// The window whose menu bar holds `id`: visible windows first.
HWND MenuOwnerOf(UINT id, std::vector<MenuStep>& path) {
  HWND hidden = nullptr;
  std::vector<MenuStep> hiddenPath;
  for (HWND w : ProcessWindows()) {
    HMENU menu = GetMenu(w);
    if (menu == nullptr || (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) != 0) continue;
    std::vector<MenuStep> p;
    if (!FindMenuPath(menu, id, p)) continue;
    if (IsWindowVisible(w)) {
      path = p;
      return w;
    }
    if (hidden == nullptr) {
      hidden = w;
      hiddenPath = p;
    }
  }
  path = hiddenPath;
  return hidden;
}

// What a person opening the menus down to the item makes the window hear.
void OpenMenusTo(HWND owner, const std::vector<MenuStep>& path) {
  SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(owner)), 0);
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    HMENU sub = GetSubMenu(path[i].menu, path[i].index);
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(path[i].index, FALSE));
  }
}

struct ItemState {
  bool checked = false;
  bool grayed = false;
  std::string text;
};

ItemState ReadItem(HMENU menu, UINT item, bool byPosition) {
  ItemState s;
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE | MIIM_STRING;
  char text[512] = {};
  info.dwTypeData = text;
  info.cch = sizeof text - 1;
  if (GetMenuItemInfoA(menu, item, byPosition ? TRUE : FALSE, &info)) {
    s.checked = (info.fState & MFS_CHECKED) != 0;
    s.grayed = (info.fState & (MFS_GRAYED | MFS_DISABLED)) != 0;
    s.text.assign(text, strnlen(text, sizeof text));
  }
  return s;
}

void MenuCommand(Host& h, int line, const std::string& rest, bool stateOnly) {
  int32_t id = 0;
  if (std::string e = ui_args::ParseMenuId(rest, id); !e.empty()) FailScript(h, line, "menu: " + e);
  PumpUntilIdle(h);
  std::vector<MenuStep> path;
  HWND owner = MenuOwnerOf(static_cast<UINT>(id), path);
  const std::string idText = std::to_string(id);
  if (owner == nullptr) {
    if (stateOnly) {
      LogLine(h, "menu " + idText + " none");
      return;
    }
    FailScript(h, line, "no window has a menu item " + idText);
  }
  {
    PluginCall call(h.windowCalls, "a menu message");
    OpenMenusTo(owner, path);
  }
  const ItemState s = ReadItem(path.back().menu, static_cast<UINT>(path.back().index), true);
  if (stateOnly) {
    LogLine(h, "menu " + idText + " checked=" + (s.checked ? "1" : "0") + " grayed=" + (s.grayed ? "1" : "0") +
                   " text=" + Quote(s.text));
    return;
  }
  if (s.grayed) {
    // A person cannot choose it: nothing is sent.
    LogLine(h, "menu-command " + idText + " grayed");
    return;
  }
  LogLine(h, "menu-command " + idText);
  // The menu posts its command, as the system menu loop does.
  PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  PluginCall call(h.windowCalls, "a menu command");
  PumpUntilIdle(h);
}

// --- pictures -------------------------------------------------------------------

// The window (or its client area) as the screen shows it: 8-bit RGB rows,
// top row first.
bool Capture(HWND w, bool client, int& width, int& height, std::vector<uint8_t>& rgb) {
  RECT r;
  if (client) GetClientRect(w, &r);
  else GetWindowRect(w, &r);
  width = r.right - r.left;
  height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  HDC src = client ? GetDC(w) : GetWindowDC(w);
  if (src == nullptr) return false;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(src);
  HBITMAP dib = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = mem != nullptr && dib != nullptr && bits != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(mem, dib);
    ok = BitBlt(mem, 0, 0, width, height, src, 0, 0, SRCCOPY) != 0;
    GdiFlush();
    SelectObject(mem, old);
  }
  if (ok) {
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const auto* p = static_cast<const uint8_t*>(bits);
    for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
      rgb[i * 3 + 0] = p[i * 4 + 2];
      rgb[i * 3 + 1] = p[i * 4 + 1];
      rgb[i * 3 + 2] = p[i * 4 + 0];
    }
  }
  if (dib != nullptr) DeleteObject(dib);
  if (mem != nullptr) DeleteDC(mem);
  ReleaseDC(w, src);
  return ok;
}

void PixelCommand(Host& h, int line, const std::string& rest) {
  ui_args::PixelArgs a;
  if (std::string e = ui_args::ParsePixel(rest, a); !e.empty()) FailScript(h, line, "pixel: " + e);
  PumpUntilIdle(h);
  HWND w = RequireTarget(h, line, a.target, true);
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  if (!Capture(w, true, width, height, rgb)) FailScript(h, line, "cannot read the window " + Describe(a.target));
  if (a.x < 0 || a.y < 0 || a.x >= width || a.y >= height)
    FailScript(h, line, "the point lies outside the client area " + std::to_string(width) + "x" + std::to_string(height));
  const size_t i = (static_cast<size_t>(a.y) * static_cast<size_t>(width) + static_cast<size_t>(a.x)) * 3;
  LogLine(h, "pixel " + Describe(a.target) + " " + std::to_string(a.x) + " " + std::to_string(a.y) + " " +
                 std::to_string(rgb[i]) + " " + std::to_string(rgb[i + 1]) + " " + std::to_string(rgb[i + 2]));
}

void ScreenshotOf(Host& h, int line, HWND w, const std::string& what, const std::string& file, bool clientOnly) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  if (!Capture(w, clientOnly, width, height, rgb)) FailScript(h, line, "cannot read the window " + what);
  const std::string path = ScriptPath(h, file);
  if (!WritePng(path, width, height, rgb.data())) FailScript(h, line, "cannot write " + path);
  LogLine(h, "screenshot " + what + " " + Quote(file) + " " + std::to_string(width) + "x" + std::to_string(height));
}

void ScreenshotCommand(Host& h, int line, const std::string& rest) {
  ui_args::ScreenshotArgs a;
  if (std::string e = ui_args::ParseScreenshot(rest, a); !e.empty()) FailScript(h, line, "screenshot: " + e);
  PumpUntilIdle(h);
  HWND w = RequireTarget(h, line, a.target, true);
  ScreenshotOf(h, line, w, Describe(a.target), a.file, a.clientOnly);
}

// screenshot-all FOLDER: every visible top-level plug-in window (class
// MIDI_TESSARIN...) as FOLDER/<class in lower case>[-N].png.
void ScreenshotAll(Host& h, int line, const std::string& folder) {
  if (folder.empty()) FailScript(h, line, "usage: screenshot-all FOLDER");
  PumpUntilIdle(h);
  CreateDirectoryA(ScriptPath(h, folder).c_str(), nullptr);
  std::vector<std::string> names;
  int shots = 0;
  for (HWND w : ProcessWindows()) {
    const std::string cls = ClassOf(w);
    if (cls.rfind("MIDI_TESSARIN", 0) != 0 || !IsWindowVisible(w) || (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) != 0)
      continue;
    std::string name;
    for (char c : cls) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    int same = 0;
    for (const std::string& n : names) same += n == name ? 1 : 0;
    names.push_back(name);
    if (same > 0) name += "-" + std::to_string(same + 1);
    ScreenshotOf(h, line, w, cls, folder + "\\" + name + ".png", false);
    ++shots;
  }
  LogLine(h, "screenshot-all windows=" + std::to_string(shots));
}

// --- cursor ---------------------------------------------------------------------

// A cursor's picture: hot spot, size, mask and colour bits. Two handles show
// the same cursor when these agree, however each was loaded.
std::vector<uint8_t> CursorSignature(HCURSOR c) {
  std::vector<uint8_t> sig;
  ICONINFO info = {};
  if (c == nullptr || !GetIconInfo(c, &info)) return sig;
  auto append = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    sig.insert(sig.end(), b, b + n);
  };
  append(&info.xHotspot, sizeof info.xHotspot);
  append(&info.yHotspot, sizeof info.yHotspot);
  HDC dc = GetDC(nullptr);
  for (HBITMAP bitmap : {info.hbmMask, info.hbmColor}) {
    if (bitmap == nullptr) continue;
    BITMAP bm = {};
    GetObjectA(bitmap, sizeof bm, &bm);
    append(&bm.bmWidth, sizeof bm.bmWidth);
    append(&bm.bmHeight, sizeof bm.bmHeight);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> bits(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(std::max<LONG>(bm.bmHeight, 0)) * 4);
    if (!bits.empty()) GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), bits.data(), &bi, DIB_RGB_COLORS);
    sig.insert(sig.end(), bits.begin(), bits.end());
    DeleteObject(bitmap);
  }
  ReleaseDC(nullptr, dc);
  return sig;
}

struct CursorNames {
  std::vector<std::pair<std::string, HCURSOR>> cursors;
};

BOOL CALLBACK AddCursorName(HMODULE module, LPCSTR, LPSTR name, LONG_PTR param) {
  auto& names = *reinterpret_cast<CursorNames*>(param);
  std::string text = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
  // Resource names are stored in upper case: the plug-in's spelling of them.
  for (const CursorEntry& entry : kPluginCursors)
    if (lstrcmpiA(entry.name, text.c_str()) == 0) text = entry.name;
  if (HCURSOR c = static_cast<HCURSOR>(LoadImageA(module, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR)))
    names.cursors.emplace_back(text, c);
  return TRUE;
}

// The cursor the window thread shows now: the name of the plug-in's cursor
// resource with that picture, "system" for a system cursor, "none" or
// "unknown".
void CursorCommand(Host& h) {
  PumpUntilIdle(h);
  HCURSOR now = GetCursor();
  std::string name = now == nullptr ? "none" : "unknown";
  if (now != nullptr) {
    static const LPCSTR kSystem[] = {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_UPARROW, IDC_SIZENWSE,
                                     IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO, IDC_HAND,
                                     IDC_APPSTARTING, IDC_HELP};
    for (LPCSTR id : kSystem)
      if (LoadCursorA(nullptr, id) == now) name = "system";
  }
  if (name == "unknown" && h.plugin != nullptr) {
    CursorNames names;
    EnumResourceNamesA(h.plugin, MAKEINTRESOURCEA(12) /* RT_GROUP_CURSOR */, AddCursorName,
                       reinterpret_cast<LONG_PTR>(&names));
    const std::vector<uint8_t> shown = CursorSignature(now);
    for (const auto& [text, c] : names.cursors) {
      if (name == "unknown" && (c == now || (!shown.empty() && CursorSignature(c) == shown))) name = text;
      DestroyCursor(c);
    }
  }
  LogLine(h, "cursor " + name);
}

// --- timing ---------------------------------------------------------------------

void RepaintTime(Host& h, int line, const std::string& rest) {
  ui_args::RepaintArgs a;
  if (std::string e = ui_args::ParseRepaint(rest, a); !e.empty()) FailScript(h, line, "repaint-time: " + e);
  PumpUntilIdle(h);
  HWND w = RequireTarget(h, line, a.target, true);
  RECT area;
  if (a.hasRect) SetRect(&area, a.rect[0], a.rect[1], a.rect[2], a.rect[3]);
  const UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | (a.frame ? RDW_FRAME : 0u);
  LARGE_INTEGER frequency, t0, t1;
  QueryPerformanceFrequency(&frequency);
  double best = 1e300;
  QueryPerformanceCounter(&t0);
  {
    PluginCall call(h.windowCalls, "a repaint");
    LARGE_INTEGER a0, a1;
    for (int32_t i = 0; i < a.count; ++i) {
      QueryPerformanceCounter(&a0);
      RedrawWindow(w, a.hasRect ? &area : nullptr, nullptr, flags);
      GdiFlush();
      QueryPerformanceCounter(&a1);
      best = std::min(best, static_cast<double>(a1.QuadPart - a0.QuadPart));
    }
  }
  QueryPerformanceCounter(&t1);
  const double f = static_cast<double>(frequency.QuadPart);
  const double meanUs = static_cast<double>(t1.QuadPart - t0.QuadPart) / f / a.count * 1e6;
  char text[128];
  std::snprintf(text, sizeof text, " n=%d mean_us=%.1f min_us=%.1f", a.count, meanUs, best / f * 1e6);
  LogLine(h, "repaint-time " + Describe(a.target) + text);
  PumpUntilIdle(h);
}

// --- popup answers --------------------------------------------------------------

void QueuePopupAnswer(Host& h, int line, const std::string& rest, bool cancel) {
  PopupAnswer answer;
  answer.cancel = cancel;
  if (!cancel) {
    ui_args::PopupPick pick;
    if (std::string e = ui_args::ParsePopupPick(rest, pick); !e.empty()) FailScript(h, line, "popup-pick: " + e);
    answer.byId = pick.byId;
    answer.id = pick.id;
    answer.text = pick.text;
  } else if (!rest.empty()) {
    FailScript(h, line, "usage: popup-cancel");
  }
  std::lock_guard<std::mutex> lock(h.msgboxLock);
  h.popupAnswers.push_back(answer);
}

// on-window CLASS ["TITLE"] click X Y [options] | key KEY [mods]: done by the
// watcher thread once such a window is on screen (the window thread may then
// be inside the plug-in's modal loop for it).
void QueueWindowAnswer(Host& h, int line, const std::string& rest) {
  std::vector<ui_args::Token> t;
  if (std::string e = ui_args::Tokenize(rest, t); !e.empty()) FailScript(h, line, "on-window: " + e);
  size_t at = 0;
  Target target;
  if (std::string e = ui_args::TakeTarget(t, at, target); !e.empty()) FailScript(h, line, "on-window: " + e);
  if (at >= t.size() || (t[at].text != "click" && t[at].text != "key" && t[at].text != "screenshot"))
    FailScript(h, line, "usage: on-window CLASS [\"TITLE\"] click X Y [...] | key KEY [...] | screenshot FILE.png");
  WindowAnswer answer;
  answer.windowClass = target.windowClass;
  answer.title = target.title;
  answer.hasTitle = target.hasTitle;
  answer.command = t[at].text;
  // The arguments are checked now, so that a mistake fails at its line.
  const size_t from = rest.find(answer.command, rest.find(target.windowClass) + target.windowClass.size());
  answer.args = from == std::string::npos ? std::string() : rest.substr(from + answer.command.size());
  if (answer.command == "screenshot") {
    ui_args::ScreenshotArgs shot;
    if (std::string e = ui_args::ParseScreenshot("W " + answer.args, shot); !e.empty())
      FailScript(h, line, "on-window: " + e);
    answer.args = " " + shot.file;
  } else if (answer.command == "click") {
    ui_args::ClickArgs c;
    if (std::string e = ui_args::ParseClick("W " + answer.args, c); !e.empty()) FailScript(h, line, "on-window: " + e);
  } else {
    ui_args::KeyArgs k;
    if (std::string e = ui_args::ParseKeyCommand(answer.args, k); !e.empty()) FailScript(h, line, "on-window: " + e);
  }
  std::lock_guard<std::mutex> lock(h.msgboxLock);
  h.windowAnswers.push_back(answer);
}

}  // namespace

LRESULT AnswerIdleQuery(WPARAM what, LPARAM point) {
  switch (what) {
    case kIdleMoveCursor:
      MoveCursorTo(POINT{static_cast<SHORT>(LOWORD(point)), static_cast<SHORT>(HIWORD(point))});
      return 0;
    default:
      return QueueBusy() ? 1 : 0;
  }
}

bool AnswerWindow(Host& h, const WindowAnswer& answer) {
  Target t;
  t.windowClass = answer.windowClass;
  t.title = answer.title;
  t.hasTitle = answer.hasTitle;
  HWND w = FindTarget(t);
  if (w == nullptr || !IsWindowVisible(w)) return false;
  LogLine(h, "on-window " + Describe(t) + " " + answer.command + answer.args);
  if (answer.command == "screenshot") {
    // The window is painted once it is in its loop; taken from this thread.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    Sleep(100);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const std::string file = answer.args.substr(1);
    if (Capture(w, false, width, height, rgb) && WritePng(ScriptPath(h, file), width, height, rgb.data()))
      LogLine(h, "screenshot " + Describe(t) + " " + Quote(file) + " " + std::to_string(width) + "x" +
                     std::to_string(height));
    else
      LogLine(h, "screenshot " + Describe(t) + " " + Quote(file) + " failed");
    return true;
  }
  if (answer.command == "key") {
    ui_args::KeyArgs k;
    ui_args::ParseKeyCommand(answer.args, k);
    SendModifiers(k.mods, true);
    SendKey(k.vk, true);
    Sleep(20);
    SendKey(k.vk, false);
    SendModifiers(k.mods, false);
    return true;
  }
  ui_args::ClickArgs c;
  ui_args::ParseClick("W " + answer.args, c);
  MoveCursorFrom(h, ScreenPoint(w, c.x, c.y));
  Sleep(20);
  SendModifiers(c.mods, true);
  for (int n = 0; n < (c.doubleClick ? 2 : 1); ++n) {
    SendButton(c.button, true);
    Sleep(static_cast<DWORD>(std::max(c.holdMs, 20)));
    SendButton(c.button, false);
    Sleep(20);
  }
  SendModifiers(c.mods, false);
  return true;
}

namespace {

// --- the host's test window -----------------------------------------------------

// A window of the host's own, to try the window commands on: it logs the
// input it gets ("test-input ..."), paints known colours (left half red,
// right half blue, a green square at 20,20-30,30), has a menu bar and opens a
// popup menu on a right click.
constexpr UINT kTestPopupOne = 200;

// A modal window of the test window's own (menu item 102): a loop that
// drops every input message but a click or a key, which ends it, as the
// plug-in's About window does.
void RunTestModal(Host& h) {
  HWND modal = CreateWindowExA(WS_EX_TOPMOST, "QelHostTestWindow", "Modal", WS_POPUP | WS_CAPTION | WS_VISIBLE, 200,
                               200, 160, 100, h.testWindow, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (modal == nullptr) return;
  MSG msg;
  bool done = false;
  while (!done && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_KEYDOWN) {
      LogLine(h, "test-input modal closed by " + std::string(msg.message == WM_KEYDOWN ? "key " : "click ") +
                     std::to_string(msg.message == WM_KEYDOWN ? msg.wParam : static_cast<WPARAM>(LOWORD(msg.lParam))));
      done = true;
    } else if (msg.message == WM_PAINT || (msg.message < WM_KEYFIRST || msg.message > WM_MOUSELAST)) {
      DispatchMessageA(&msg);
    }
  }
  DestroyWindow(modal);
}

void LogTestInput(Host& h, const char* what, WPARAM wParam, LPARAM lParam) {
  char text[160];
  std::snprintf(text, sizeof text, "test-input %s %d %d shift=%d ctrl=%d alt=%d", what,
                static_cast<int>(static_cast<short>(LOWORD(lParam))), static_cast<int>(static_cast<short>(HIWORD(lParam))),
                (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? 1 : 0, (GetKeyState(VK_CONTROL) & 0x8000) != 0 ? 1 : 0,
                (GetKeyState(VK_MENU) & 0x8000) != 0 ? 1 : 0);
  (void)wParam;
  LogLine(h, text);
}

LRESULT CALLBACK TestWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* h = reinterpret_cast<Host*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  if (h == nullptr) return DefWindowProcA(w, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT c;
      GetClientRect(w, &c);
      RECT left = c, right = c, square = {20, 20, 30, 30};
      left.right = c.right / 2;
      right.left = c.right / 2;
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255)),
             green = CreateSolidBrush(RGB(0, 255, 0));
      FillRect(dc, &left, red);
      FillRect(dc, &right, blue);
      FillRect(dc, &square, green);
      DeleteObject(red);
      DeleteObject(blue);
      DeleteObject(green);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
      // test-window cursor=NAME: a cursor resource of the plug-in, loaded
      // here as a separate copy (the cursor command knows it by its picture).
      if (h->testCursor != nullptr && LOWORD(lParam) == HTCLIENT) {
        SetCursor(h->testCursor);
        return TRUE;
      }
      return DefWindowProcA(w, message, wParam, lParam);
    case WM_LBUTTONDOWN: LogTestInput(*h, "left-down", wParam, lParam); return 0;
    case WM_LBUTTONUP: LogTestInput(*h, "left-up", wParam, lParam); return 0;
    case WM_LBUTTONDBLCLK: LogTestInput(*h, "left-double", wParam, lParam); return 0;
    case WM_MBUTTONDOWN: LogTestInput(*h, "middle-down", wParam, lParam); return 0;
    case WM_MBUTTONUP: LogTestInput(*h, "middle-up", wParam, lParam); return 0;
    case WM_MOUSEMOVE:
      if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0) LogTestInput(*h, "drag-move", wParam, lParam);
      return 0;
    case WM_RBUTTONDOWN: LogTestInput(*h, "right-down", wParam, lParam); return 0;
    case WM_RBUTTONUP: {
      LogTestInput(*h, "right-up", wParam, lParam);
      HMENU popup = CreatePopupMenu();
      AppendMenuA(popup, MF_STRING, kTestPopupOne, "&One");
      AppendMenuA(popup, MF_STRING | MF_CHECKED, kTestPopupOne + 1, "Two\tCtrl+T");
      AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
      AppendMenuA(popup, MF_STRING | MF_GRAYED, kTestPopupOne + 2, "Three");
      AppendMenuA(popup, MF_STRING, kTestPopupOne + 3, "Four");
      POINT p{static_cast<short>(LOWORD(lParam)) + 4, static_cast<short>(HIWORD(lParam)) + 4};
      ClientToScreen(w, &p);
      const UINT chosen = static_cast<UINT>(
          TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, w, nullptr));
      DestroyMenu(popup);
      LogLine(*h, "test-input popup -> " + std::to_string(chosen));
      return 0;
    }
    case WM_MOUSEWHEEL: {
      char text[96];
      std::snprintf(text, sizeof text, "test-input wheel %d shift=%d ctrl=%d", GET_WHEEL_DELTA_WPARAM(wParam),
                    (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0 ? 1 : 0,
                    (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) != 0 ? 1 : 0);
      LogLine(*h, text);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      char text[96];
      std::snprintf(text, sizeof text, "test-input key %u shift=%d ctrl=%d alt=%d", static_cast<unsigned>(wParam),
                    (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? 1 : 0, (GetKeyState(VK_CONTROL) & 0x8000) != 0 ? 1 : 0,
                    (GetKeyState(VK_MENU) & 0x8000) != 0 ? 1 : 0);
      // Modifier keys themselves are not logged.
      LogLine(*h, text);
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: LogLine(*h, "test-input keyup " + std::to_string(wParam)); return 0;  // no menu-bar activation by Alt
    case WM_COMMAND:
      LogLine(*h, "test-input command " + std::to_string(LOWORD(wParam)));
      if (LOWORD(wParam) == 102) RunTestModal(*h);
      return 0;
    case WM_CLOSE: return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
  }
}

void CreateTestWindow(Host& h, int line, const std::string& rest) {
  if (h.testWindow != nullptr) FailScript(h, line, "the test window exists already");
  if (!rest.empty()) {
    std::vector<ui_args::Token> t;
    std::string name;
    if (!ui_args::Tokenize(rest, t).empty() || t.size() != 1 || !ui_args::TakeOption(t[0], "cursor", name) ||
        name.empty())
      FailScript(h, line, "usage: test-window [cursor=NAME]");
    if (h.plugin == nullptr) FailScript(h, line, "test-window cursor=NAME takes the cursor from the loaded plug-in");
    h.testCursor = static_cast<HCURSOR>(LoadImageA(h.plugin, name.c_str(), IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR));
    if (h.testCursor == nullptr) FailScript(h, line, "the plug-in has no cursor " + name);
  }
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = TestWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
  wc.lpszClassName = "QelHostTestWindow";
  RegisterClassA(&wc);
  HMENU bar = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING | MF_CHECKED, 100, "&Alpha");
  AppendMenuA(sub, MF_STRING | MF_GRAYED, 101, "Beta\tCtrl+B");
  AppendMenuA(sub, MF_STRING, 102, "Gamma");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Test");
  h.testWindow = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "Test", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100,
                                 320, 200, nullptr, bar, wc.hInstance, nullptr);
  if (h.testWindow == nullptr) FailScript(h, line, "cannot create the test window");
  SetWindowLongPtrA(h.testWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&h));
  SetForegroundWindow(h.testWindow);
  SetFocus(h.testWindow);
  UpdateWindow(h.testWindow);
  PumpUntilIdle(h);
}

// --- lists and drop-down lists of a plug-in window -----------------------------
//
// list-pick CLASS ["TITLE"] ID "TEXT" [double]: the child list box or
// drop-down list with control id ID gets the item whose text is TEXT
// selected, and its parent the notice the control sends when a user picks an
// item (a selection change; with double also the double click of a list
// box). list-items CLASS ["TITLE"] ID logs every item of such a control:
// list-item ID INDEX selected=0|1 text="...".

struct ListArgs {
  ui_args::Target target;
  int32_t id = 0;
  std::string text;
  bool hasText = false;
  bool doubleClick = false;
};

std::string ParseListArgs(const std::string& rest, bool pick, ListArgs& a) {
  std::vector<ui_args::Token> t;
  if (std::string e = ui_args::Tokenize(rest, t); !e.empty()) return e;
  size_t at = 0;
  if (std::string e = ui_args::TakeTarget(t, at, a.target); !e.empty()) return e;
  if (at >= t.size() || !ui_args::ParseInt(t[at].text, a.id)) return "expected a control id";
  ++at;
  if (pick) {
    if (at >= t.size() || !t[at].quoted) return "expected the item's text in quotes";
    a.text = t[at++].text;
    a.hasText = true;
    if (at < t.size() && t[at].text == "double") {
      a.doubleClick = true;
      ++at;
    }
  }
  return at == t.size() ? std::string() : "unexpected: " + t[at].text;
}

bool IsComboBox(HWND control) {
  std::string cls = ClassOf(control);
  for (char& c : cls) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return cls == "combobox";
}

std::string ItemText(HWND control, bool combo, int index) {
  const LRESULT n = SendMessageA(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n == CB_ERR || n < 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  SendMessageA(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

HWND RequireControl(Host& h, int line, const ListArgs& a) {
  HWND w = RequireTarget(h, line, a.target, true);
  HWND control = GetDlgItem(w, a.id);
  if (control == nullptr) FailScript(h, line, "no control " + std::to_string(a.id) + " in " + Describe(a.target));
  return control;
}

void ListPickCommand(Host& h, int line, const std::string& rest) {
  ListArgs a;
  if (std::string e = ParseListArgs(rest, true, a); !e.empty()) FailScript(h, line, "list-pick: " + e);
  PumpUntilIdle(h);
  HWND control = RequireControl(h, line, a);
  const bool combo = IsComboBox(control);
  const LRESULT count = SendMessageA(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  int index = -1;
  for (int i = 0; i < count && index < 0; ++i)
    if (ItemText(control, combo, i) == a.text) index = i;
  if (index < 0) FailScript(h, line, "list-pick: no item " + Quote(a.text) + " in control " + std::to_string(a.id));
  HWND parent = GetParent(control);
  const WPARAM idWord = static_cast<WPARAM>(a.id) & 0xFFFF;
  if (combo) {
    SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(idWord, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
  } else {
    const bool multiple = (GetWindowLongA(control, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    if (multiple) SendMessageA(control, LB_SETSEL, TRUE, index);
    else SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(control, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(idWord, LBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
    if (a.doubleClick)
      SendMessageA(parent, WM_COMMAND, MAKEWPARAM(idWord, LBN_DBLCLK), reinterpret_cast<LPARAM>(control));
  }
  LogLine(h, "list-pick " + std::to_string(a.id) + " " + std::to_string(index) + " " + Quote(a.text));
  PumpUntilIdle(h);
}

void ListItemsCommand(Host& h, int line, const std::string& rest) {
  ListArgs a;
  if (std::string e = ParseListArgs(rest, false, a); !e.empty()) FailScript(h, line, "list-items: " + e);
  PumpUntilIdle(h);
  HWND control = RequireControl(h, line, a);
  const bool combo = IsComboBox(control);
  const LRESULT count = SendMessageA(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  const LRESULT current = combo ? SendMessageA(control, CB_GETCURSEL, 0, 0) : -1;
  const bool multiple = !combo && (GetWindowLongA(control, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
  const LRESULT single = combo || multiple ? -1 : SendMessageA(control, LB_GETCURSEL, 0, 0);
  LogLine(h, "list-items " + std::to_string(a.id) + " n=" + std::to_string(count < 0 ? 0 : count));
  for (int i = 0; i < count; ++i) {
    bool selected = combo ? current == i : multiple ? SendMessageA(control, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0
                                                    : single == i;
    LogLine(h, "list-item " + std::to_string(a.id) + " " + std::to_string(i) + " selected=" + (selected ? "1" : "0") +
                   " text=" + Quote(ItemText(control, combo, i)));
  }
}

}  // namespace

bool RunWindowCommand(Host& h, int line, const std::string& command, const std::string& rest) {
  const std::string& c = command;
  if (c == "window") WindowCommand(h, line, rest);
  else if (c == "menu") MenuCommand(h, line, rest, false);
  else if (c == "menu-state") MenuCommand(h, line, rest, true);
  else if (c == "key") KeyCommand(h, line, rest);
  else if (c == "click") ClickCommand(h, line, rest);
  else if (c == "drag") DragCommand(h, line, rest);
  else if (c == "wheel") WheelCommand(h, line, rest, true);
  else if (c == "move") WheelCommand(h, line, rest, false);
  else if (c == "popup-pick") QueuePopupAnswer(h, line, rest, false);
  else if (c == "popup-cancel") QueuePopupAnswer(h, line, rest, true);
  else if (c == "on-window") QueueWindowAnswer(h, line, rest);
  else if (c == "pixel") PixelCommand(h, line, rest);
  else if (c == "screenshot") ScreenshotCommand(h, line, rest);
  else if (c == "screenshot-all") ScreenshotAll(h, line, rest);
  else if (c == "cursor") CursorCommand(h);
  else if (c == "repaint-time") RepaintTime(h, line, rest);
  else if (c == "idle") PumpUntilIdle(h);
  else if (c == "press") PressCommand(h, line, rest);
  else if (c == "release") ReleaseCommand(h, line, rest);
  else if (c == "resize") ResizeCommand(h, line, rest);
  else if (c == "test-window") CreateTestWindow(h, line, rest);
  else if (c == "list-pick") ListPickCommand(h, line, rest);
  else if (c == "list-items") ListItemsCommand(h, line, rest);
  else return false;
  return true;
}

// Watcher thread: clicks the item of a popup menu (screen coordinates from
// the menu itself) or presses Escape, with real input as for the commands.
void ClickScreenPoint(Host& h, POINT p) {
  MoveCursorFrom(h, p);
  Sleep(20);
  SendButton(Button::kLeft, true);
  Sleep(20);
  SendButton(Button::kLeft, false);
}

void PressEscape() {
  SendKey(VK_ESCAPE, true);
  SendKey(VK_ESCAPE, false);
}
