// The main window: the plug-in's frame. A narrow skinned popup owned by the
// host's window, carrying the menu bar with every global command; its client
// area is the title strip with the close button and the drag area. It owns
// the layout of the other plug-in windows (multitrack, patch library, patch
// group), shows and hides them together for the host (commands 6, 7, 9, 50,
// 51), stores and recalls their layout in the fourteen view-key slots, and
// runs the menu commands through the one command table (ui/commands.h).
//
// Every decision lives in ui/main_model.h and ui/menu_model.h; this file
// gathers what the system knows, calls them and carries out the result.
// The window set is created before start-up and destroyed after teardown;
// the windows themselves are created at start-up and destroyed only at
// teardown, so no code holds a dead window: a close message hides.
//
// Threads: everything here runs on the host's window thread. The refresh
// messages 1024-1027 may be posted to the main window from the playback
// side; their handlers take the display lock themselves.
#include "ui/win32/main_window.h"

#include <algorithm>
#include <new>
#include <string>

#include "edit/edit_menus.h"
#include "engine/recording.h"
#include "files/file_dialogs.h"
#include "files/preferences.h"
#include "files/view_keys.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "ui/commands.h"
#include "ui/menu_model.h"
#include "ui/win32/menu_builder.h"
#include "ui/win32/message_window.h"
#include "ui/win32/window_focus.h"
#include "ui/win32/multitrack_window.h"
#include "ui/win32/patch_library_window.h"
#include "ui/win32/setup_window.h"

namespace {

constexpr UINT kMsgFullRedraw = WM_USER;           // 1024
constexpr UINT kMsgMoveNowLine = WM_USER + 1;      // 1025
constexpr UINT kMsgKeyLights = WM_USER + 2;        // 1026
constexpr UINT kMsgLevelMeters = WM_USER + 3;      // 1027
// Sits well above the refresh messages, so the four refresh cases and this one can never share a
// value. queueDropNotice posts it from the position thread and MainWindowProc answers it with
// ShowDropNotice.
constexpr UINT kMsgQueueDrops = WM_USER + 16;      // the drop notice of a run, posted at its stop
// How long the drop notice stays: long enough to read its lines.
constexpr int32_t kDropNoticeMs = 2500;

Plugin& P(WindowSet& w) { return *w.plugin; }
WindowSet& SetOf(void* context) { return *static_cast<WindowSet*>(context); }
HWND HostWindow(const WindowSet& w) { return AsWindow(w.plugin->host.hostWindow); }

// Null until WM_NCCREATE has stored the pointer, so a caller has to test the result before using
// it.
WindowSet* SetOfWindow(HWND window) {
  return reinterpret_cast<WindowSet*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool Visible(HWND window) { return window != nullptr && IsWindowVisible(window) != FALSE; }

// Screen coordinates, with the frame included. The RECT starts zeroed, so a failed call gives an
// empty box at 0,0 rather than garbage.
WindowBox BoxOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return WindowBox{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Leaves z-order and activation alone, so a layout can be applied without the focus jumping from
// window to window. A null window is skipped.
void Place(HWND window, const WindowBox& b) {
  if (window == nullptr) return;
  SetWindowPos(window, nullptr, b.x, b.y, b.widthPx, b.heightPx, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ReadScreenMetrics(WindowSet& w) {
  ScreenMetrics& s = w.screen;
  s.widthPx = GetSystemMetrics(SM_CXSCREEN);
  s.heightPx = GetSystemMetrics(SM_CYSCREEN);
  const int32_t vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int32_t vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  int32_t vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  int32_t vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // If the system reports no virtual screen, the primary screen's size stands in, so the rectangle
  // below is not empty or inverted.
  if (vw <= 0 || vh <= 0) {
    vw = s.widthPx;
    vh = s.heightPx;
  }
  // The right and bottom edges are inclusive. A single 1920 x 1080 screen gives 0, 0, 1919, 1079;
  // with a second screen 1280 wide to its left, vx is -1280 and vw 3200, so the right edge is
  // still 1919.
  s.virtualScreen = Rect{vx, vy, vx + vw - 1, vy + vh - 1};
  s.dialogFrameWidthPx = GetSystemMetrics(SM_CXDLGFRAME);
  s.dialogFrameHeightPx = GetSystemMetrics(SM_CYDLGFRAME);
  // A second copy for the frame sums: the window procedure passes w.frames to MainMinTrackSize,
  // and FillViewKeyLayout adds these heights up.
  w.frames.dialogFrameWidthPx = s.dialogFrameWidthPx;
  w.frames.dialogFrameHeightPx = s.dialogFrameHeightPx;
  w.frames.menuHeightPx = GetSystemMetrics(SM_CYMENU);
}

// The layout as the windows have it now; a window that does not exist
// keeps what the working slot says of it.
WindowLayout CurrentLayout(WindowSet& w) {
  const ViewKeyTable& t = P(w).prefs.viewKeys;
  const int32_t s = kWorkingViewKeySlot;
  // Reads four neighbouring rows of the table, starting at the x field, in the order x, y, width,
  // height. The view-key fields of a window must stay adjacent and in that order, or boxes come
  // out scrambled.
  const auto slotBox = [&](int32_t xField) {
    return WindowBox{t.values[xField][s], t.values[xField + 1][s], t.values[xField + 2][s], t.values[xField + 3][s]};
  };
  const PluginWindows& win = w.windows;
  WindowLayout l;
  l.mainMaximized = win.main != nullptr && IsZoomed(win.main) != FALSE;
  l.main = win.main != nullptr ? BoxOf(win.main) : slotBox(kVkMainX);
  l.multiTrackShown = Visible(win.multitrack);
  l.multiTrack = win.multitrack != nullptr ? BoxOf(win.multitrack) : slotBox(kVkMultiTrackX);
  l.trackRowHeight = P(w).view.trackRowHeightPx;
  l.patchLibraryShown = Visible(win.patchLibrary);
  l.patchLibrary = win.patchLibrary != nullptr ? BoxOf(win.patchLibrary) : slotBox(kVkPatchLibraryX);
  // The null test comes first because w.active and a window that was not created are both null;
  // without it they would compare equal and name a missing window as the focused one. Anything
  // else counts as the main window.
  l.focusWindow = w.active != nullptr && w.active == win.multitrack      ? kWindowMultiTrack
                  : w.active != nullptr && w.active == win.patchLibrary ? kWindowPatchLibrary
                                                                         : kWindowMain;
  return l;
}

// Refreshes the plug-in's copy of the visibility flags from the real windows. It has to follow
// whatever shows, hides or destroys a window, since the flags do not follow by themselves. A
// missing window counts as hidden.
void NoteVisibility(WindowSet& w) {
  ViewState& v = P(w).view;
  v.mainVisible = Visible(w.windows.main);
  v.multiTrackVisible = Visible(w.windows.multitrack);
  v.patchLibraryVisible = Visible(w.windows.patchLibrary);
  v.patchGroupVisible = Visible(w.windows.patchGroup);
}

// ---------------------------------------------------------------------------
// Menu commands.

POINT CursorPoint() {
  POINT pt{};
  GetCursorPos(&pt);
  return pt;
}

CommandPlace PlaceNow(const WindowSet& w) {
  const POINT pt = CursorPoint();
  CommandPlace place;
  place.mouseX = pt.x;
  place.mouseY = pt.y;
  place.screenWidth = w.screen.widthPx;
  place.screenHeight = w.screen.heightPx;
  return place;
}

// A popup of the plug-in at the mouse, moved 4 pixels right and down; the
// windows are repainted and pending mouse input dropped once it closes.
int32_t PopupAtMouse(WindowSet& w, const MenuList& items) {
  POINT pt = CursorPoint();
  pt.x += 4;
  pt.y += 4;
  // The main window may not exist yet; the host's window then owns the popup.
  HWND owner = w.windows.main != nullptr ? w.windows.main : HostWindow(w);
  // True only for the length of the TrackMenuList call, so code that runs while the menu is open
  // can tell. Both assignments must stay tight around the call.
  w.inPopup = true;
  const int32_t index = TrackMenuList(owner, items, pt);
  w.inPopup = false;
  UpdatePluginWindows(w.windows);
  DiscardMouseInput(w.skin);
  return index;
}

void ShowOneWindow(WindowSet& w, int32_t code) {
  // Any code other than kWindowMultiTrack selects the patch library, so callers must pass one of
  // these two codes.
  HWND window = code == kWindowMultiTrack ? w.windows.multitrack : w.windows.patchLibrary;
  if (window == nullptr) return;
  ShowWindow(window, SW_SHOW);
  FocusWindow(w, window);
  NoteVisibility(w);
}

// Builds the callback table RunCommand uses to reach the windows. The lambdas capture nothing and
// get the WindowSet back through context, so the table is valid just as long as the set it was
// made from.
CommandWindows MakeCommandWindows(WindowSet& w) {
  CommandWindows c;
  c.context = &w;
  c.hidePlugin = [](void* x, Plugin&, bool store) { HidePlugin(SetOf(x), store); };
  c.showWindow = [](void* x, Plugin&, int32_t code) { ShowOneWindow(SetOf(x), code); };
  c.recallViewKey = [](void* x, Plugin&, int32_t slot) { RecallViewKey(SetOf(x), slot); };
  c.popupMenu = [](void* x, Plugin&, const MenuList& items) { return PopupAtMouse(SetOf(x), items); };
  c.syncMenu = [](void* x, Plugin&) { SyncMenuChecks(SetOf(x)); };
  c.redrawNotes = [](void* x, Plugin&) {
    WindowSet& s = SetOf(x);
    // Marks the whole window for repaint without erasing the background first, which avoids
    // flicker. The drawing itself happens at the next WM_PAINT.
    if (s.windows.multitrack != nullptr) InvalidateRect(s.windows.multitrack, nullptr, FALSE);
  };
  c.showAbout = [](void* x, Plugin&) { ShowAbout(SetOf(x)); };
  c.showHelp = [](void* x, Plugin&) { ShowHelp(SetOf(x)); };
  c.showReleaseNotes = [](void* x, Plugin&) { ShowReleaseNotes(SetOf(x)); };
  c.openDeviceSetup = [](void* x, Plugin&) { OpenDeviceSetupWindow(SetOf(x)); };
  c.openInstrumentSetup = [](void* x, Plugin&) { OpenInstrumentSetupWindow(SetOf(x)); };
  return c;
}

// ---------------------------------------------------------------------------
// The window procedure's handlers.

void OnPaint(WindowSet& w, HWND window) {
  PaintDc paint(window);
  DrawMainTitleBar(w.skin, window, paint.get());
}

// Drags the main window and then shifts the windows that move with it by the same distance. If
// main goes from 100,100 to 130,90, dx is 30 and dy is -10, and a follower at 100,160 ends at
// 130,150. A maximized window is not dragged.
void DragMainWindow(WindowSet& w, HWND window) {
  if (IsZoomed(window)) return;
  // Must happen before the drag: the working slot then holds the corners from the start of the
  // drag, and the loop below compares those with the box main had at the same moment.
  StoreViewKey(w, kWorkingViewKeySlot);
  const WindowBox before = BoxOf(window);
  StartWindowDrag(w.skin, w.windows, window);
  // The distance is measured as soon as StartWindowDrag returns, so this code relies on the drag
  // being over by then.
  const WindowBox after = BoxOf(window);
  const int32_t dx = after.x - before.x;
  const int32_t dy = after.y - before.y;
  if (dx == 0 && dy == 0) return;
  const ViewKeyTable& t = P(w).prefs.viewKeys;
  const int32_t s = kWorkingViewKeySlot;
  const struct {
    HWND window;
    int32_t xField;
  } followers[] = {{w.windows.multitrack, kVkMultiTrackX}, {w.windows.patchLibrary, kVkPatchLibraryX}};
  for (const auto& f : followers) {
    // Existence is tested, not visibility, so a hidden window is moved along too and is still in
    // place beside the main window when it is shown again.
    if (f.window == nullptr) continue;
    const Point corner{t.values[f.xField][s], t.values[f.xField + 1][s]};
    if (!MovesWithMainWindow(corner, before)) continue;
    // The slot's corner only decides whether the window follows; the move itself starts from where
    // the window is now. The size is kept by SWP_NOSIZE, so the two zeros are ignored.
    const WindowBox b = BoxOf(f.window);
    SetWindowPos(f.window, nullptr, b.x + dx, b.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

LRESULT OnMouse(WindowSet& w, HWND window, UINT message, LPARAM lParam) {
  // Has to come first: the hit test for a left press reads the position from w.skin.mouse, not
  // from lParam.
  RecordMousePosition(w.skin, window, lParam);
  Plugin& p = P(w);
  switch (message) {
    case WM_LBUTTONDOWN: {
      RECT client{};
      GetClientRect(window, &client);
      const Point pt = w.skin.mouse;
      const MainTitleHit hit = HitMainTitle(pt, client.right, w.skin.layout);
      if (hit == MainTitleHit::kClose) {
        // The button's art is aligned to the right edge of the client area. With a client 500 wide
        // and a mainTitleSysWidth of 40 it starts at x = 460.
        const int32_t sysLeft = client.right - w.skin.layout.mainTitleSysWidth;
        PressAnimation(w.skin, kMainTitleCloseRect, kSkinTitleBarMainSys, w.mainDc, sysLeft, 0);
        HidePlugin(w, true);
      } else if (hit == MainTitleHit::kDrag) {
        DragMainWindow(w, window);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      ClipCursorTo(nullptr);
      return 0;
    case WM_RBUTTONDOWN:
      // A right click toggles the transport: kSvcStop is sent in kModePlaying, kSvcStart in any
      // other mode. The mode is not changed here; the host is asked to do it.
      SendHostService(p, p.host.transportMode == kModePlaying ? kSvcStop : kSvcStart, 0);
      return 0;
    default:
      return 0;
  }
}

// The main window takes no keyboard commands: keys go to the multitrack
// window, where the shortcuts shown in the menu texts are handled.
LRESULT OnKey(WindowSet& w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (w.windows.multitrack != nullptr) PostMessageA(w.windows.multitrack, message, wParam, lParam);
  return 0;
}

// The notice of a run whose host port queues dropped messages: the lines
// per port and the advice, in the message window beside the mouse.
void ShowDropNotice(WindowSet& w) {
  {
    // The position thread writes this buffer, so it is read and cleared under the lock. Clearing
    // it means that of two notices posted in quick succession the second finds an empty text and
    // returns. The lock is dropped before ShowMessage, so the position thread never waits for a
    // window.
    std::lock_guard<std::mutex> guard(w.dropNoticeLock);
    if (w.dropNotice[0] == '\0') return;
    CopyBounded(w.messageText, sizeof w.messageText, w.dropNotice);
    w.dropNotice[0] = '\0';
  }
  CopyBounded(w.messageCaption, sizeof w.messageCaption, kPluginDisplayName);
  ShowMessage(w, -1, -1, 340, 120, kDropNoticeMs, -1);
}

void OnCommand(WindowSet& w, int32_t id) {
  // While a setup window is open its menu is disabled; a command that still
  // arrives (an accelerator, a posted message) is not run.
  if (SetupWindowOpen(w)) return;
  // Built afresh for each command and kept on the stack, so RunCommand gets a table that lives
  // exactly as long as the call.
  const CommandWindows windows = MakeCommandWindows(w);
  RunCommand(P(w), id, PlaceNow(w), windows);
}

// Turns a posted message back into a direct call on the window thread. Where a call takes an
// argument it travels in wParam and is narrowed to 32 bits. The full redraw goes through the
// notice set in FillSeam, which marks the multitrack data as changed and then invalidates the
// window.
LRESULT OnRefresh(WindowSet& w, UINT message, WPARAM wParam) {
  Plugin& p = P(w);
  switch (message) {
    case kMsgFullRedraw:
      Notify(p, &WindowNotices::redrawMultitrack);
      break;
    case kMsgMoveNowLine:
      Draw(p, &WorkerDraws::moveNowLine, static_cast<uint32_t>(wParam));
      break;
    case kMsgKeyLights:
      Draw(p, &WorkerDraws::updateKeyLights, static_cast<int32_t>(wParam));
      break;
    // Stands for kMsgLevelMeters. MainWindowProc passes just the four refresh messages here, so a
    // fifth needs its own case above.
    default:
      Draw(p, &WorkerDraws::updateLevelMeters);
      break;
  }
  return 0;
}

bool IsLockedSystemCommand(WPARAM wParam) {
  // The system uses the low four bits of a WM_SYSCOMMAND code for itself, so they are masked off
  // before comparing. A move started from the caption arrives as 0xF012 and becomes 0xF010, which
  // is SC_MOVE.
  const UINT command = static_cast<UINT>(wParam) & 0xFFF0u;
  return command == SC_MOVE || command == SC_SIZE || command == SC_CLOSE;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // CreateMainWindow passes the WindowSet as the last argument of CreateWindowExA; it is stored
  // here so that later messages can find it.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  WindowSet* w = SetOfWindow(window);
  // Some messages, such as the first WM_GETMINMAXINFO, arrive before WM_NCCREATE. They have no set
  // yet and must go to the default handling.
  if (w == nullptr || w->plugin == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      OnPaint(*w, window);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
      return OnMouse(*w, window, message, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      return OnKey(*w, message, wParam, lParam);
    case WM_COMMAND:
      // lParam is zero for menu items and accelerators; a control's notification carries its
      // window handle there and is ignored.
      if (lParam == 0) OnCommand(*w, static_cast<int32_t>(LOWORD(wParam)));
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const Size min = MainMinTrackSize(w->skin.layout, w->frames);
      info->ptMinTrackSize.x = min.widthPx;
      info->ptMinTrackSize.y = min.heightPx;
      return 0;
    }
    case WM_NCACTIVATE:
      return DefWindowProcA(window, message, TRUE, lParam);  // always drawn as active
    case WM_SYSCOMMAND:
      // While the transport runs, moving, sizing and closing through the system commands are
      // swallowed. Other system commands, and these three when stopped, go on to the default
      // handling.
      if (w->plugin->host.transportMode != kModeStopped && IsLockedSystemCommand(wParam)) return 0;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATEAPP:
      return 0;
    // Returning 0 skips the default handling, which would give this window the keyboard focus when
    // it is activated. Losing activation must free the mouse, or the cursor would stay confined
    // while another window is in use.
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) ReleaseMouseConfinement();
      return 0;
    // Another window or a system dialog has taken the mouse, so any confinement ends. These
    // messages still go on to the default handling, which ends capture and menu modes for
    // WM_CANCELMODE.
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      ReleaseMouseConfinement();
      break;
    // Must not reach the default handling, which answers WM_CLOSE with DestroyWindow and would
    // leave a dead handle in the set.
    case WM_CLOSE:
      HidePlugin(*w, true);
      return 0;
    case kMsgFullRedraw:
    case kMsgMoveNowLine:
    case kMsgKeyLights:
    case kMsgLevelMeters:
      return OnRefresh(*w, message, wParam);
    case kMsgQueueDrops:
      ShowDropNotice(*w);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The windows of later parts register their classes with this procedure
// until they bring their own.
LRESULT CALLBACK PlaceholderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ShowWindow(window, SW_HIDE);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Start-up and teardown steps.

void RegisterClasses(WindowSet& w) {
  // The id is also the index into kWindowClassNames and w.registered, so the three must keep the
  // same order. The brushes used below are made by CreateDrawingResources, so the skin step has to
  // run before this one.
  for (int32_t id = 0; id < kWindowClassCount; ++id) {
    WNDCLASSA wc{};
    wc.hInstance = w.instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClassNames[static_cast<size_t>(id)];
    switch (id) {
      case kClassMessage:
        wc.lpfnWndProc = MessageWindowProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        break;
      case kClassMain:
        // Gives the window a device context of its own. CreateMainWindow fetches it once, selects
        // the host font and keeps it in mainDc; with a shared context neither the handle nor the
        // font would last.
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = MainWindowProc;
        wc.hbrBackground = w.skin.brushes[kBrushClassBackground];
        break;
      case kClassMultitrack:
        // The multitrack window takes its messages over at creation; double
        // clicks reach it through the class style.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = PlaceholderWindowProc;
        wc.hbrBackground = w.skin.brushes[kBrushClassBackground];
        break;
      default:
        wc.lpfnWndProc = PlaceholderWindowProc;
        wc.hbrBackground = w.skin.brushes[kBrushSkinPattern];
        break;
    }
    // A class left by a load that ended without teardown is taken over.
    UnregisterClassA(wc.lpszClassName, w.instance);
    // A failed registration is only recorded. CreateMainWindow reads the flag and makes no window
    // then, and UnregisterClasses skips the class.
    w.registered[static_cast<size_t>(id)] = RegisterClassA(&wc) != 0;
  }
}

// Clears each flag as it goes, so a second call does nothing. The windows must be gone first,
// because Windows refuses to unregister a class that still has one.
void UnregisterClasses(WindowSet& w) {
  for (int32_t id = 0; id < kWindowClassCount; ++id) {
    if (!w.registered[static_cast<size_t>(id)]) continue;
    UnregisterClassA(kWindowClassNames[static_cast<size_t>(id)], w.instance);
    w.registered[static_cast<size_t>(id)] = false;
  }
}

// The laid-out sizes the built-in view-key table and its checks use.
void FillViewKeyLayout(WindowSet& w) {
  Plugin& p = P(w);
  ViewKeyLayout& l = p.prefs.viewKeyLayout;
  const SkinLayout& s = w.skin.layout;
  l.screenWidth = w.screen.widthPx;
  l.screenHeight = w.screen.heightPx;
  // Title strip, the dialog frame at top and bottom, and one menu line. A title of 20, a frame of
  // 3 and a menu of 19 give 20 + 6 + 19 = 45.
  l.mainLaidOutHeight = s.mainTitleHeight + 2 * w.frames.dialogFrameHeightPx + w.frames.menuHeightPx;
  l.minTrackRowHeight = s.smallestRowHeight;
  l.maxTrackRowHeight = LargestRowHeight(s, w.screen.heightPx);
  // The stored row height may not fit this skin or screen, so it is clamped before it is copied
  // into the layout; both places then hold the same value.
  p.view.trackRowHeightPx = ClampRowHeight(s, p.view.trackRowHeightPx, w.screen.heightPx);
  l.trackRowHeight = p.view.trackRowHeightPx;
  const Size mainMin = MainMinTrackSize(s, w.frames);
  l.mainMinWidth = mainMin.widthPx;
  l.mainMinHeight = mainMin.heightPx;
}

// The order matters: FillViewKeyLayout needs both the screen metrics and the layout of the loaded
// skin, and the locks are bound before LoadSkin first touches the skin. The drawing resources and
// the layout are made even when LoadSkin reports failures; the result tells the caller about them.
bool LoadSkinStep(WindowSet& w) {
  Plugin& p = P(w);
  ReadScreenMetrics(w);
  BindSkinLocks(w.skin, &p.locks.skin[kSkinLockBlit].mutex, &p.locks.skin[kSkinLockMultitrackDc].mutex,
                &p.locks.skin[kSkinLockMultitrackImage].mutex);
  char skinPath[kSkinPathSize + 1] = {};
  CopyBounded(skinPath, sizeof skinPath, p.prefs.skinPath);
  const std::string folder = ModuleFolder(p.platform);
  const int32_t failed = LoadSkin(w.skin, skinPath, folder.c_str());
  CreateDrawingResources(w.skin);
  FillViewKeyLayout(w);
  return failed == 0;
}

void CreateCursorsFontsAndClassesStep(WindowSet& w) {
  LoadPluginCursors(w.skin, w.instance);
  CreateSkinFonts(w.skin, reinterpret_cast<HFONT>(static_cast<uintptr_t>(P(w).host.hostFont)));
  RegisterClasses(w);
}

// Does nothing if the window exists or its class was not registered, so both start-up and
// ShowPlugin may call it. The window is created without WS_VISIBLE and appears only when a layout
// is recalled.
void CreateMainWindow(WindowSet& w) {
  if (w.windows.main != nullptr || !w.registered[kClassMain]) return;
  Plugin& p = P(w);
  const ViewKeyTable& t = p.prefs.viewKeys;
  w.mainMenu = BuildMenuBar(BuildMainMenu(p));
  // Takes its first box from slot 0, the slot ApplyStartupLayoutStep recalls. Passing the host's
  // window makes this an owned popup: it stays above the host and the system destroys it along
  // with the host's window.
  HWND window = CreateWindowExA(0, kWindowClassNames[kClassMain], kPluginDisplayName, WS_POPUP | WS_THICKFRAME,
                                t.values[kVkMainX][0], t.values[kVkMainY][0], t.values[kVkMainWidth][0],
                                t.values[kVkMainHeight][0], HostWindow(w), w.mainMenu, w.instance, &w);
  if (window == nullptr) {
    // A menu belongs to a window only once that window exists. After a failed creation nothing
    // else would free it, whereas later it goes with the window and must not be destroyed here.
    DestroyMenu(w.mainMenu);
    w.mainMenu = nullptr;
    return;
  }
  w.windows.main = window;
  w.mainDc = GetDC(window);  // the class DC: kept for the window's life
  if (w.mainDc != nullptr && w.skin.hostFont != nullptr) SelectObject(w.mainDc, w.skin.hostFont);
  SyncMenuChecks(w);
}

void CreateWindowsStep(WindowSet& w) {
  CreateMainWindow(w);
  CreateMultitrackWindow(w);
  CreatePatchLibraryWindows(w);
}

void ApplyStartupLayoutStep(WindowSet& w) {
  Plugin& p = P(w);
  // Preferences are checked before anything is shown, since recalling slot 0 makes windows visible
  // and paints them.
  ValidateDisplayPreferences(p);
  SetNoteColorMode(p, p.prefs.noteColorMode);  // without a redraw
  RecallViewKey(w, 0);
  SyncMenuChecks(w);
}

void DestroyWindowsStep(WindowSet& w) {
  CloseSetupWindow(w);
  CloseMessage(w);
  // Walks over the addresses of the handles, so that the fields of the set themselves are cleared.
  // The step can therefore run again without destroying a window twice.
  for (HWND* window : {&w.briefMessage, &w.about}) {
    if (*window != nullptr) DestroyWindow(*window);
    *window = nullptr;
  }
  // The main window goes last. Destroying an owner also destroys the windows it owns, which would
  // leave dead handles for the rest of this loop.
  for (HWND* window : {&w.windows.patchGroup, &w.windows.patchLibrary, &w.windows.multitrack, &w.windows.main}) {
    if (*window != nullptr) DestroyWindow(*window);
    *window = nullptr;
  }
  w.mainMenu = nullptr;  // destroyed with its window
  w.mainDc = nullptr;
  // Focus tracking must not keep the handles of destroyed windows, since Windows may reuse the
  // values.
  w.active = nullptr;
  w.previous = nullptr;
  NoteVisibility(w);
}

// Runs after DestroyWindowsStep: windows that still existed would paint with released skin objects
// and keep their classes from being unregistered.
void ReleaseStep(WindowSet& w) {
  UnloadSkin(w.skin);
  DestroySkinFonts(w.skin);
  DestroyDrawingResources(w.skin);
  DestroyPluginCursors(w.skin);
  UnregisterClasses(w);
}

// The view-key dialogs.
bool AskViewKeyPath(WindowSet& w, bool forSave, std::string& path) {
  // Splits at the last separator of either kind: "C:\Keys\a.fky" gives the folder "C:\Keys\" and
  // the name "a.fky". A path without a separator has an empty folder and is taken whole as the
  // name.
  const size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  FileDialogRequest request;
  request.title = forSave ? "Save F-Key File" : "Open F-Key File";
  request.filterIndex = kFilterFKey;
  request.defaultExtension = "fky";
  request.save = forSave;
  request.askOverwrite = forSave;
  request.owner = P(w).host.hostWindow;
  // A local value, so whatever place the dialog leaves in it is dropped; the choice comes back
  // through path.
  RememberedPlace place{folder, name};  // the dialog opens there
  return RunFileDialog(P(w), request, place, path);
}

int32_t RecordArmPopup(WindowSet& w, int32_t input) {
  // Shows the menu until a choice ends it. It is rebuilt on every round so that its marks reflect
  // the previous choice, and the index is turned into an id through the very list that was shown.
  // Closing the menu without a choice returns kNoInput.
  for (;;) {
    const MenuList menu = RecordArmMenu(P(w), input);
    const int32_t index = PopupAtMouse(w, menu);
    if (index == kNoMenuChoice) return kNoInput;
    const RecordArmChoice choice = ChooseRecordArmItem(P(w), input, menu[static_cast<size_t>(index)].id);
    if (!choice.showAgain) return choice.input;
  }
}

// Connects the rest of the plug-in to the windows by filling the two callback tables; it creates
// no window itself. Both tables carry the WindowSet as context, so they must be emptied before the
// set is deleted, as RemoveWindowLayer does.
void FillSeam(WindowSet& w) {
  Plugin& p = P(w);
  WindowNotices& n = p.ui.notices;
  n.context = &w;
  n.showPlugin = [](void* x, Plugin&) { ShowPlugin(SetOf(x)); };
  n.hidePlugin = [](void* x, Plugin&, bool store) { HidePlugin(SetOf(x), store); };
  n.enableWindows = [](void* x, Plugin&, bool enable) {
    // While a setup window is open the windows stay disabled.
    if (enable && SetupWindowOpen(SetOf(x))) return;
    if (enable) EnablePluginWindows(SetOf(x).windows);
    else DisablePluginWindows(SetOf(x).windows);
  };
  n.handleHostFKey = [](void* x, Plugin&, uint32_t key, bool alt, bool store, bool force) {
    HandleHostFKey(SetOf(x), key, alt, store, force);
  };
  n.storeWorkingViewKey = [](void* x, Plugin&) {
    // While the plug-in is hidden the slot is left alone. Storing then would record the windows as
    // not shown and lose the layout HidePlugin kept for the next show.
    if (Visible(SetOf(x).windows.main)) StoreViewKey(SetOf(x), kWorkingViewKeySlot);
  };
  n.focusMultitrack = [](void* x, Plugin&) { FocusWindow(SetOf(x), SetOf(x).windows.multitrack); };
  n.repaintAll = [](void* x, Plugin&) { UpdatePluginWindows(SetOf(x).windows); };
  n.redrawMultitrack = [](void* x, Plugin&) {
    // The data is marked as changed before the window is invalidated, so the repaint that follows
    // does not draw from stale state.
    MultitrackDataChanged(SetOf(x));
    if (SetOf(x).windows.multitrack != nullptr) InvalidateRect(SetOf(x).windows.multitrack, nullptr, FALSE);
  };
  n.showBriefNotice = [](void* x, Plugin&, const char* text) { ShowBriefNotice(SetOf(x), kPluginDisplayName, text); };
  n.showMessage = [](void* x, Plugin&, const char* caption, const char* text, int32_t left, int32_t top,
                     int32_t widthPx, int32_t heightPx, int32_t milliseconds, int32_t closing) {
    WindowSet& s = SetOf(x);
    CopyBounded(s.messageCaption, sizeof s.messageCaption, caption);
    // Both texts are copied into the set because ShowMessage takes none as arguments, and the
    // caller's buffers need not outlive this call.
    CopyBounded(s.messageText, sizeof s.messageText, text);
    ShowMessage(s, left, top, widthPx, heightPx, milliseconds, closing);
  };
  n.closeMessage = [](void* x, Plugin&) { CloseMessage(SetOf(x)); };
  n.beforeModalUi = [](void*, Plugin&) { ReleaseMouseConfinement(); };
  n.cancelGestures = [](void* x, Plugin&) { CancelMultitrackGestures(SetOf(x)); };
  n.clearPageTurn = [](void* x, Plugin&) { ClearMultitrackPageTurn(SetOf(x)); };
  n.ctrlKeyHeld = [](void*, const Plugin&) { return KeyDown(VK_CONTROL); };
  n.recordArmMenu = [](void* x, Plugin&, int32_t input) { return RecordArmPopup(SetOf(x), input); };
  n.askViewKeyPath = [](void* x, Plugin&, bool forSave, std::string& path) {
    return AskViewKeyPath(SetOf(x), forSave, path);
  };
  n.loadSkin = [](void* x, Plugin&) { return LoadSkinStep(SetOf(x)); };
  n.createCursorsFontsAndClasses = [](void* x, Plugin&) { CreateCursorsFontsAndClassesStep(SetOf(x)); };
  n.createWindows = [](void* x, Plugin&) { CreateWindowsStep(SetOf(x)); };
  n.applyStartupLayout = [](void* x, Plugin&) { ApplyStartupLayoutStep(SetOf(x)); };
  n.destroyWindows = [](void* x, Plugin&) { DestroyWindowsStep(SetOf(x)); };
  n.releaseSkinCursorsFontsAndClasses = [](void* x, Plugin&) { ReleaseStep(SetOf(x)); };
  p.ui.draws.context = &w;
  // Called on the position thread at a stop: kept for the window thread.
  p.ui.draws.queueDropNotice = [](void* x, Plugin&, const char* text) {
    WindowSet& s = SetOf(x);
    if (s.windows.main == nullptr) return;
    {
      std::lock_guard<std::mutex> guard(s.dropNoticeLock);
      // A newer notice replaces one that has not been shown yet. The message is posted after the
      // lock is released and carries no pointer; the window thread fetches the text itself.
      CopyBounded(s.dropNotice, sizeof s.dropNotice, text);
    }
    PostMessageA(s.windows.main, kMsgQueueDrops, 0, 0);
  };
}

}  // namespace

// ---------------------------------------------------------------------------

WindowSet* InstallWindowLayer(Plugin& p, HINSTANCE instance) {
  // Returns null when memory runs out, with the plug-in's tables untouched. Otherwise the caller
  // hands the set back to RemoveWindowLayer, which deletes it.
  auto* w = new (std::nothrow) WindowSet();
  if (w == nullptr) return nullptr;
  w->plugin = &p;
  w->instance = instance;
  w->skin.pluginModule = instance;
  FillSeam(*w);
  return w;
}

void RemoveWindowLayer(Plugin& p, WindowSet* set) {
  if (set == nullptr) return;
  // A load that never reached teardown still gives back its windows.
  if (set->windows.main != nullptr || set->message != nullptr || set->about != nullptr) DestroyWindowsStep(*set);
  // A class still registered shows that ReleaseStep has not run, since that step clears the flags.
  // It comes after the windows are destroyed.
  if (std::any_of(set->registered.begin(), set->registered.end(), [](bool r) { return r; })) ReleaseStep(*set);
  const auto merge = p.ui.draws.postMergeToWindowThread;  // the dispatch window's own
  // The tables are reset before the set is deleted, so no callback is left pointing at freed
  // memory.
  p.ui.notices = WindowNotices{};
  p.ui.draws = WorkerDraws{};
  p.ui.draws.postMergeToWindowThread = merge;
  delete set;
}

void SyncMenuChecks(WindowSet& w) {
  if (w.mainMenu == nullptr) return;
  // The flags are refreshed first so that the menu is built from the present state. Only the marks
  // of the new list are applied; the existing menu bar stays.
  NoteVisibility(w);
  ApplyMenuMarks(w.mainMenu, BuildMainMenu(P(w)), w.windows.main);
}

void ShowPlugin(WindowSet& w) {
  if (w.windows.main == nullptr) {
    CreateMainWindow(w);
    return;
  }
  if (Visible(w.windows.main)) {
    SetWindowPos(w.windows.main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    FocusWindow(w, w.windows.multitrack);
  } else {
    // The working slot holds the layout stored when the plug-in was last hidden with storing on,
    // so the windows return as they were.
    RecallViewKey(w, kWorkingViewKeySlot);
  }
  SendHostService(P(w), kSvcMainWindowShown, 0);
}

// Storing comes before hiding because CurrentLayout reads which windows are visible. The early
// return protects the slot in the same way: a second hide would otherwise overwrite it with a
// layout that shows nothing.
void HidePlugin(WindowSet& w, bool storeLayout) {
  if (!Visible(w.windows.main)) return;
  if (storeLayout) StoreViewKey(w, kWorkingViewKeySlot);
  ReleaseMouseConfinement();
  HidePluginWindows(w.windows);
  NoteVisibility(w);
  SyncMenuChecks(w);
  SendHostService(P(w), kSvcMainWindowHidden, 0);
}

void StoreViewKey(WindowSet& w, int32_t slot) {
  StoreViewKeySlot(P(w).prefs.viewKeys, slot, CurrentLayout(w), w.screen);
}

void StoreStartupViewKey(WindowSet& w) {
  StoreViewKeySlot(P(w).prefs.viewKeys, 0, CurrentLayout(w), w.screen, true);
}

// Applies a slot to the windows between kSvcBeforeUpdate and kSvcAfterUpdate, with
// layoutInProgress set for the same span. Both ways out must send the closing service and clear
// the flag. Windows that do not exist are passed over.
void RecallViewKey(WindowSet& w, int32_t slot) {
  Plugin& p = P(w);
  const RecallPlan plan = PlanViewKeyRecall(p.prefs.viewKeys, slot, w.screen, w.skin.layout.mainTitleHeight);
  const WindowLayout& l = plan.layout;
  p.view.layoutInProgress = true;
  SendHostService(p, kSvcBeforeUpdate, 0);

  // Set before the multitrack window is placed and redrawn, so that its first paint already uses
  // the new row height.
  p.view.trackRowHeightPx = ClampRowHeight(w.skin.layout, l.trackRowHeight, w.screen.heightPx);
  if (HWND mt = w.windows.multitrack; mt != nullptr) {
    Place(mt, l.multiTrack);
    ShowWindow(mt, l.multiTrackShown ? SW_SHOW : SW_HIDE);
    if (l.multiTrackShown) RedrawWindow(mt, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  if (HWND lib = w.windows.patchLibrary; lib != nullptr) {
    Place(lib, l.patchLibrary);
    ShowWindow(lib, l.patchLibraryShown ? SW_SHOW : SW_HIDE);
    if (l.patchLibraryShown) RedrawWindow(lib, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  if (plan.hideAll) {
    HidePlugin(w, false);
    SendHostService(p, kSvcAfterUpdate, 0);
    p.view.layoutInProgress = false;
    // Not redundant: HidePlugin returns at once when the main window is already hidden, as it is
    // at start-up, yet the windows above may have been shown or hidden since the flags were last
    // read.
    NoteVisibility(w);
    SyncMenuChecks(w);
    return;
  }
  if (HWND main = w.windows.main; main != nullptr) {
    if (l.mainMaximized) {
      ShowWindow(main, SW_SHOWMAXIMIZED);
    } else {
      // A maximized window is restored first; otherwise it would take the new box while still
      // counting as maximized, and dragging would stay blocked.
      if (IsZoomed(main)) ShowWindow(main, SW_RESTORE);
      Place(main, l.main);
      ShowWindow(main, SW_SHOW);
      UpdateWindow(main);
    }
  }
  NoteVisibility(w);
  SyncMenuChecks(w);
  FocusWindow(w, w.windows.main);
  SendHostService(p, kSvcMainWindowShown, 0);
  // Comes after the focus call for the main window, so the window named by the plan is the one
  // that ends up with the focus.
  FocusWindowByCode(w, plan.focusWindow);
  SendHostService(p, kSvcAfterUpdate, 0);
  p.view.layoutInProgress = false;
}

void HandleHostFKey(WindowSet& w, uint32_t key, bool alt, bool store, bool force) {
  Plugin& p = P(w);
  // An open file dialog or setup window counts as modal and is passed to the decision, which this
  // function only carries out.
  const bool modal = p.files.dialogBusy || SetupWindowOpen(w);
  switch (DecideHostFKey(FKeyRequest{key, alt, store, force}, p.prefs.linkFKeys != 0, p.prefs.linkAltFKeys != 0,
                         modal)) {
    case FKeyAction::kStoreStartup:
      StoreStartupViewKey(w);
      // The start-up layout is written to the file at once; the plain store below changes the
      // table in memory only.
      SaveViewKeyFile(p, true, true);
      break;
    case FKeyAction::kHide:
      HidePlugin(w, true);
      break;
    case FKeyAction::kStore:
      // The key number is used directly as the slot number, here and for the recall, so a decision
      // to store or recall must imply a valid slot.
      StoreViewKey(w, static_cast<int32_t>(key));
      break;
    case FKeyAction::kRecall:
      RecallViewKey(w, static_cast<int32_t>(key));
      break;
    case FKeyAction::kIgnore:
      break;
  }
}

void CreateMultitrackWindow(WindowSet& w) { MakeMultitrackWindow(w); }

void CreatePatchLibraryWindows(WindowSet& w) { MakePatchLibraryWindows(w); }
