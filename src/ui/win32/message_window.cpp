// The plug-in's small windows of class "MIDI_TESSARIN_MSG": the top-most
// message window other parts use for short notices and standing
// instructions, and the About window; and the help and release-notes views.
//
// A message window is a popup with a dialog frame, owned by the host's
// window, drawn from the skin: the "BackGround_01" pattern, the secondary
// title bar without buttons, the caption in light grey and the text in
// yellow. A timed notice blocks its caller while it is shown (mouse and
// keyboard input of the plug-in's windows is dropped meanwhile, everything
// else is dispatched) and never closes a standing window such as the
// measure-map instructions.
//
// Threads: host window thread only.
#include "ui/win32/message_window.h"

#include <algorithm>
#include <string>

#include "files/file_io.h"
#include "files/preferences.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "ui/win32/window_focus.h"

namespace {

constexpr const char* kAboutTitle = "About";
constexpr const char* kAboutLines[] = {"Studio Midi Tessarin", "Version 1.7"};
constexpr Size kAboutSize{300, 170};
constexpr const char* kReleaseNotesFile = "Studio_Midi_Tessarin_Info.rtf";
constexpr const char* kHelpFile = "Studio_Midi_Tessarin.hlp";
constexpr const char* kNoHelpText =
    "Midi Tessarin Help Is Not Available!\n(The Help File Or A Help Viewer Is Missing)";
constexpr const char* kNoReleaseNotesText =
    "Midi Tessarin Release Notes Are Not Available!\n(The Notes File Or The Document Viewer Is Missing)";
constexpr uint32_t kBriefNoticeMs = 800;
// A kind of message nothing sends: a timed notice waits its full time.
constexpr UINT kNoClosingMessage = WM_APP + 0x3F00;

// The window set given as the creation parameter, which MessageWindowProc stores in the window's
// user data at WM_NCCREATE. Null for messages that come earlier, such as WM_GETMINMAXINFO.
WindowSet* SetOfWindow(HWND window) {
  return reinterpret_cast<WindowSet*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Caption and text are read from the set at each paint, not kept per window, so a repaint shows
// what the two buffers hold at that moment.
void PaintMessage(WindowSet& w, HWND window) {
  PaintDc paint(window);
  HDC dc = paint.get();
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, w.skin.brushes[kBrushMessagePattern] != nullptr
                            ? w.skin.brushes[kBrushMessagePattern]
                            : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DrawTitleBar(w.skin, window, dc, false, false);
  const int32_t title = w.skin.layout.titleBarHeight;
  HGDIOBJ oldFont = w.skin.hostFont != nullptr ? SelectObject(dc, w.skin.hostFont) : nullptr;
  DrawTitleText(w.skin, dc, w.messageCaption, kTitleTextRgb, title);
  RECT text{10, title, client.right - 10, client.bottom - 4};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kMessageTextRgb);
  DrawTextA(dc, w.messageText, -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  // The earlier font goes back into the DC before the paint object leaves scope; the skin keeps
  // its font.
  if (oldFont != nullptr) SelectObject(dc, oldFont);
}

void PaintAbout(WindowSet& w, HWND window) {
  PaintDc paint(window);
  HDC dc = paint.get();
  RECT client{};
  GetClientRect(window, &client);
  const int32_t band = AboutBandHeight(client.bottom);
  // Stops at the last band or at the first one that would start below the client area, and cuts
  // the band that crosses the bottom edge. For a client height of 140 and bands of 50, the third
  // band runs from 100 to 140 and a fourth, starting at 150, is not drawn.
  for (int32_t k = 0; k < kAboutBandCount && k * band < client.bottom; ++k) {
    const Rgb c = AboutBandColour(k);
    HBRUSH brush = CreateSolidBrush(RGB(c.r, c.g, c.b));
    RECT r{0, k * band, client.right, std::min<LONG>(client.bottom, (k + 1) * band)};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  HGDIOBJ oldFont = w.skin.hostFont != nullptr ? SelectObject(dc, w.skin.hostFont) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  int32_t y = 10;
  // Each line takes the font's height plus 2 pixels: with a height of 16 the lines start at 10 and
  // 28.
  for (const char* line : kAboutLines) {
    RECT r{0, y, client.right, y + metrics.tmHeight};
    DrawTextA(dc, line, -1, &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    y += metrics.tmHeight + 2;
  }
  if (oldFont != nullptr) SelectObject(dc, oldFont);
}

// A left press or a key closes the About window from whichever plug-in window it was meant for; a
// right press does so just in the About window or its children. RunAboutLoop asks this after it
// has found that the message belongs to a plug-in window.
bool IsClosingInput(const MSG& m, HWND about) {
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return true;
    case WM_RBUTTONDOWN:
      return m.hwnd == about || IsChild(about, m.hwnd);
    default:
      return false;
  }
}

// Covers client mouse, keyboard and non-client mouse messages. Paint and timer messages lie
// outside these ranges, so the plug-in's windows keep drawing while the loop runs.
bool IsInput(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

// The About window's loop: input to the plug-in's windows is dropped (a
// press closes the window), everything else is dispatched; a quit request
// ends the loop and is posted again.
void RunAboutLoop(WindowSet& w) {
  MSG m{};
  // A dispatched message can destroy the window without clearing w.about: WM_CLOSE, for one, goes
  // to the default procedure. The handle itself is therefore tested on each pass.
  while (w.about != nullptr && IsWindow(w.about)) {
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Sleeps until something arrives, for 50 ms at most, so that the loop's condition is tested
      // again even when the queue stays empty.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      continue;
    }
    if (m.message == WM_QUIT) {
      // The quit request taken from the queue here is meant for the message loop outside this one,
      // which would otherwise not see it.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (IsInput(m.message) && IsPluginWindow(w.skin, m.hwnd)) {
      if (IsClosingInput(m, w.about)) break;
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // The window still exists after a closing press or a quit request, but not when a dispatched
  // message destroyed it. Clearing the handle lets ShowAbout open it again.
  if (w.about != nullptr && IsWindow(w.about)) DestroyWindow(w.about);
  w.about = nullptr;
}

// Starts `program` with one quoted argument, shown normally, not waiting.
bool StartViewer(const std::string& program, const std::string& document) {
  // The quotes keep paths with spaces together as single arguments.
  std::string command = "\"" + program + "\" \"" + document + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  // Closing the handles does not end the viewer. A true result means that the process started, not
  // that it could open the document.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// The system directory with a closing backslash, ready for a file name to be appended. Empty when
// the call fails or the path does not fit, in which case the returned length is not that of a
// stored string.
std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::string s(folder, n);
  if (s.back() != '\\') s += '\\';
  return s;
}

}  // namespace

// Serves the About window and both kinds of message window, telling them apart by comparing the
// handle with those in the set.
LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    // Stored at this early message so that later ones find the set. The message then goes on to
    // the default procedure, whose result lets creation continue.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  WindowSet* w = SetOfWindow(window);
  if (w == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      if (window == w->about) PaintAbout(*w, window);
      else PaintMessage(*w, window);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, since the paint functions fill it themselves; erasing
      // first would flicker.
      return 1;
    case WM_MOUSEMOVE:
      RecordMousePosition(w->skin, window, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      RecordMousePosition(w->skin, window, lParam);
      // A press on a message window drags it and then passes the focus to the multitrack window.
      if (window != w->about) {
        StartWindowDrag(w->skin, w->windows, window);
        FocusWindow(*w, w->windows.multitrack);
      }
      return 0;
    case WM_CLOSE:
      // Goes through CloseMessage so that w.message is cleared together with the window. Other
      // windows of the class get the default handling, which destroys them.
      if (window == w->message) {
        CloseMessage(*w);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void ShowMessage(WindowSet& w, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx, int32_t milliseconds,
                 int32_t closingMessage) {
  if (!w.registered[kClassMessage]) return;
  // A standing message replaces the earlier standing one, while a timed notice leaves it open.
  // Either kind removes a timed notice that is still up, which happens when a message dispatched
  // during that notice's wait leads back here.
  const bool standing = milliseconds == -1;
  if (standing) CloseMessage(w);
  if (w.briefMessage != nullptr) {
    DestroyWindow(w.briefMessage);
    w.briefMessage = nullptr;
  }
  POINT mouse{};
  GetCursorPos(&mouse);
  const Rect r = PlaceMessageWindow(x, y, Size{std::max(widthPx, 1), std::max(heightPx, 1)},
                                    Point{mouse.x, mouse.y}, w.screen);
  ReleaseMouseConfinement();
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kWindowClassNames[kClassMessage], w.messageCaption,
                                WS_POPUP | WS_DLGFRAME, r.left, r.top, RectWidth(r), RectHeight(r),
                                AsWindow(w.plugin->host.hostWindow), nullptr, w.instance, &w);
  if (window == nullptr) return;
  // Shown without activation, so the window that has the keyboard keeps it.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  // Paints at once, before the caller goes on or the wait begins.
  UpdateWindow(window);
  if (standing) {
    w.message = window;
    return;
  }
  w.briefMessage = window;
  const UINT kind = closingMessage == -1 ? kNoClosingMessage : static_cast<UINT>(closingMessage);
  // A negative time other than -1 counts as no wait.
  WaitForMessage(w.skin, window, static_cast<uint32_t>(std::max(milliseconds, 0)), kind);
  // A nested ShowMessage during the wait may already have destroyed this notice and cleared the
  // handle, hence the test.
  if (w.briefMessage != nullptr) DestroyWindow(w.briefMessage);
  w.briefMessage = nullptr;
  FocusWindow(w, w.active);  // the plug-in window that was active before the notice
}

void CloseMessage(WindowSet& w) {
  if (w.message == nullptr) return;
  DestroyWindow(w.message);
  w.message = nullptr;
}

void ShowBriefNotice(WindowSet& w, const char* caption, const char* text) {
  // Both texts must be in the set before ShowMessage, which creates the window with the caption
  // and paints it before returning.
  CopyBounded(w.messageCaption, sizeof w.messageCaption, caption);
  CopyBounded(w.messageText, sizeof w.messageText, text);
  ShowMessage(w, -1, 0, 200, 64, static_cast<int32_t>(kBriefNoticeMs), -1);
}

void ShowAbout(WindowSet& w) {
  // RunAboutLoop still dispatches messages, so a second request can arrive while the window is
  // open; it is ignored.
  if (w.about != nullptr || !w.registered[kClassMessage]) return;
  POINT mouse{};
  GetCursorPos(&mouse);
  ReleaseMouseConfinement();
  w.about = CreateWindowExA(0, kWindowClassNames[kClassMessage], kAboutTitle, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                            mouse.x + 4, mouse.y + 4, kAboutSize.widthPx, kAboutSize.heightPx, w.windows.main,
                            nullptr, w.instance, &w);
  if (w.about == nullptr) return;
  ShowWindow(w.about, SW_SHOW);
  // The first paint is forced here, after w.about is set: the window procedure picks PaintAbout by
  // comparing with that handle.
  UpdateWindow(w.about);
  RunAboutLoop(w);
  UpdatePluginWindows(w.windows);
}

void ShowReleaseNotes(WindowSet& w) {
  Plugin& p = *w.plugin;
  const std::string document = ModuleFolder(p.platform) + kReleaseNotesFile;
  const std::string viewer = SystemFolder() + "write.exe";
  // Frees the pointer before either the viewer or the warning appears.
  ReleaseMouseConfinement();
  // The tests run in order and stop at the first failure, so the viewer is started just when both
  // files exist; each failure leads to the same warning.
  if (!FileExists(document) || !FileExists(viewer) || !StartViewer(viewer, document)) ShowWarning(p, kNoReleaseNotesText);
}

void ShowHelp(WindowSet& w) {
  Plugin& p = *w.plugin;
  const std::string help = ModuleFolder(p.platform) + kHelpFile;
  ReleaseMouseConfinement();
  constexpr UINT kHelpFinder = 11;
  // WinHelpA is not called when the help file is missing; its own failure gives the same warning.
  if (!FileExists(help) || !WinHelpA(w.windows.main, help.c_str(), kHelpFinder, 0)) ShowWarning(p, kNoHelpText);
}
