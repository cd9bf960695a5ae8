// The MIDI device setup window ("MIDI_TESSARIN_MIDI_SETUP"): a top-most,
// modal popup with 12 rows, each a label box and a drop-down list (ids 1100 +
// row) of the devices a port of the kind shown can use. It edits the working
// copies of engine/device_setup.h; OK applies them by closing and reopening
// every port (ui/device_setup_model.h).
//
// Host window thread only.
#include <windowsx.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_prompt.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "ui/device_setup_model.h"
#include "ui/patch_library_model.h"
#include "ui/win32/gdi.h"
#include "ui/win32/main_window.h"
#include "ui/win32/patch_library_window.h"
#include "ui/win32/setup_window.h"
#include "ui/win32/skin.h"

namespace {

// Assigns devices and labels to the MIDI ports on a private copy of the settings.
// OpenDeviceSetupWindow captures the copy and the device names, builds the window with its lists
// and attaches the state to it as a window property, from which DeviceSetupProc fetches it again.
// Clicks go through Press and list choices through OnSelection; both work on the copy, and Close
// either hands it to ApplyDeviceSetup or drops it. Once the property is set the window owns the
// state, which WM_NCDESTROY frees.
constexpr const char* kClassName = "MIDI_TESSARIN_MIDI_SETUP";
constexpr const char* kCaption = "Midi Device Setup";
constexpr const char* kStateProperty = "SmtDeviceSetup";
constexpr COLORREF kLabelTextRgb = ToColorRef(255, 255, 255);
constexpr int32_t kLabelLeftPx = 8;
constexpr int32_t kLabelRightPx = 139;  // inclusive
constexpr int32_t kListLeftPx = 146;
constexpr int32_t kListRightMarginPx = 8;
constexpr int32_t kRowFacePx = 27;
constexpr int32_t kListDropHeightPx = 320;
constexpr int32_t kPromptWidthPx = 400;
constexpr int32_t kPromptHeightPx = 80;

struct DeviceSetup {
  WindowSet* set = nullptr;
  DeviceSetupCopy copy;
  // Both name lists are read once, when the window opens; a device that appears later is not
  // offered until the window is opened again.
  std::vector<std::string> outputNames;
  std::vector<std::string> inputNames;
  HWND lists[kSetupRows] = {};
  bool filling = false;  // the lists are being filled: their notices are ours
};

// Null before OpenDeviceSetupWindow sets the property and after WM_NCDESTROY removes it; the
// window procedure then leaves the message to Windows.
DeviceSetup* StateOf(HWND window) { return static_cast<DeviceSetup*>(GetPropA(window, kStateProperty)); }

int32_t TitleHeight(const DeviceSetup& s) { return s.set->skin.layout.titleBarHeight; }
int32_t ClientWidth(const DeviceSetup& s) { return UsableSkinSize(s.set->skin.sizes, kSkinBackPlate01).widthPx; }
int32_t ClientHeight(const DeviceSetup& s) {
  return TitleHeight(s) + UsableSkinSize(s.set->skin.sizes, kSkinBackPlate01).heightPx;
}

// Depends on the kind shown, so the count must be taken anew after ToggleSetupKind.
int32_t DeviceCount(const DeviceSetup& s) {
  return static_cast<int32_t>(s.copy.kind == SetupKind::kOutputs ? s.outputNames.size() : s.inputNames.size());
}

int32_t RowTop(const DeviceSetup& s, int32_t row) {
  return TitleHeight(s) + kDeviceSetupRowTopPx + row * kDeviceSetupRowPitchPx;
}

// The right and bottom edges are inclusive: with the row's top at 100 the box covers y 100 to 126,
// which is 27 pixels.
Rect LabelBox(const DeviceSetup& s, int32_t row) {
  const int32_t top = RowTop(s, row);
  return Rect{kLabelLeftPx, top, kLabelRightPx, top + kRowFacePx - 1};
}

// The array is indexed by port, not by row; go through SetupRowPort first, because the page
// decides which port a row stands for.
const int32_t* Assignments(const DeviceSetup& s) {
  return s.copy.kind == SetupKind::kOutputs ? s.copy.outDevice : s.copy.inDevice;
}

// Sets the list back to what the copy holds, which is also how a refused choice is undone on
// screen. The flag makes OnSelection ignore a notice that arrives meanwhile.
void ShowRowSelection(DeviceSetup& s, int32_t row) {
  const int32_t port = SetupRowPort(s.copy.page, row);
  const int32_t entry = EntryOfAssignment(s.copy.kind, Assignments(s)[port], DeviceCount(s));
  s.filling = true;
  SendMessageA(s.lists[row], CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  s.filling = false;
}

// Needed after a change of page or kind and after a clear: the entries depend on the kind and the
// selections on the page. The device lists are rebuilt from the copy, so choices not yet read into
// it are lost here.
void FillLists(DeviceSetup& s, HWND window) {
  const std::vector<std::string> entries =
      SetupListEntries(s.copy.kind, s.copy.kind == SetupKind::kOutputs ? s.outputNames : s.inputNames);
  s.filling = true;
  for (int32_t row = 0; row < kSetupRows; ++row) {
    HWND list = s.lists[row];
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& e : entries) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
  }
  s.filling = false;
  // This runs after the filling loop because ShowRowSelection clears the filling flag itself when
  // it returns.
  for (int32_t row = 0; row < kSetupRows; ++row) ShowRowSelection(s, row);
  InvalidateRect(window, nullptr, FALSE);
}

// What every list shows, read into the copy (a keyboard-browsed entry
// counts); a duplicate is refused with the warning and its list put back.
bool ReadLists(DeviceSetup& s) {
  int32_t entries[kSetupRows];
  for (int32_t row = 0; row < kSetupRows; ++row) {
    const LRESULT sel = SendMessageA(s.lists[row], CB_GETCURSEL, 0, 0);
    // A list without a selection gives CB_ERR and is passed on as -1.
    entries[row] = sel == CB_ERR ? -1 : static_cast<int32_t>(sel);
  }
  const int32_t refused = ReadSetupLists(s.copy, entries, DeviceCount(s));
  if (refused == 0) return true;
  ShowWarning(*s.set->plugin, kSameDriverText);
  for (int32_t row = 0; row < kSetupRows; ++row) ShowRowSelection(s, row);
  return false;
}

// Draws from back to front: title, plate, button bar, then the labels. The drop-down lists are
// child windows and paint themselves.
void Paint(DeviceSetup& s, HWND window, HDC dc) {
  Skin& skin = s.set->skin;
  DrawSetupTitle(*s.set, window, dc, kCaption);
  DrawWholeSkinBitmap(skin, dc, 0, TitleHeight(s), kSkinBackPlate01);
  DrawWholeSkinBitmap(skin, dc, 0, TitleHeight(s), kSkinMsBtnBar);
  // Restores the font, text colour and background mode on return, so the shared host font does not
  // stay selected in this DC.
  SavedDc saved(dc);
  SelectObject(dc, skin.hostFont ? static_cast<HGDIOBJ>(skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kLabelTextRgb);
  for (int32_t row = 0; row < kSetupRows; ++row) {
    const std::string text = SetupLabelText(s.copy, SetupRowPort(s.copy.page, row));
    const Rect r = LabelBox(s, row);
    // DrawTextA takes exclusive right and bottom edges, hence the + 1 on the inclusive box; the
    // text starts 4 pixels in, at x 12, and is cut with an ellipsis before x 140.
    RECT box{r.left + 4, r.top, r.right + 1, r.bottom + 1};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
}

// DestroyWindow sends WM_NCDESTROY, which deletes s. The window set is therefore fetched first,
// nothing after that call may use s, and callers must return without touching it.
void Close(DeviceSetup& s, HWND window, bool apply) {
  WindowSet& w = *s.set;
  Plugin& p = *w.plugin;
  if (apply) {
    if (!ReadLists(s)) return;  // the refused row is shown again; the window stays
    HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    ApplyDeviceSetup(p, s.copy);
    SetCursor(before != nullptr ? before : LoadCursorA(nullptr, IDC_ARROW));
  }
  LeaveSetupModal(w);
  DestroyWindow(window);
  // Windows refuses to unregister a class that still has a window, so this has to follow
  // DestroyWindow.
  UnregisterSetupClass(w, kClassName);
  RefreshTrackPatchLine(w);
}

// Asks for a new label through the host's text prompt, placed by the mouse. When the prompt
// returns false the copy keeps its old label.
void EditLabel(DeviceSetup& s, HWND window, int32_t row) {
  Plugin& p = *s.set->plugin;
  const int32_t port = SetupRowPort(s.copy.page, row);
  POINT mouse{};
  GetCursorPos(&mouse);
  PromptPlace place;
  place.mouseX = mouse.x;
  place.mouseY = mouse.y;
  place.screenWidth = s.set->screen.widthPx;
  place.screenHeight = s.set->screen.heightPx;
  const std::string caption = SetupLabelCaption(s.copy.kind, port);
  const char* label = s.copy.kind == SetupKind::kOutputs ? s.copy.outLabel[port] : s.copy.inLabel[port];
  PromptTexts texts;
  // The prompt gets a bare pointer into caption, so that string must live until AskHostText
  // returns.
  texts.title = caption.c_str();
  texts.hint = "";
  texts.initial = label;
  texts.maxLength = static_cast<int32_t>(kSetupLabelMax);
  char answer[kSetupLabelMax + 1] = {};
  if (!AskHostText(p, place, PromptBox{kPromptWidthPx, kPromptHeightPx, 8}, texts, answer)) return;
  SetSetupLabel(s.copy, port, answer);
  InvalidateRect(window, nullptr, FALSE);
}

// Tests the title bar first, then the button bar, then the label boxes; the first hit ends the
// search. Clicks on the drop-down lists go to those child windows and do not arrive here.
void Press(DeviceSetup& s, HWND window, Point pt) {
  const int32_t title = TitleHeight(s);
  if (pt.y < title) {
    if (PointInRect(s.set->skin, TitleBarCloseRect(s.set->skin, window), 0, 0)) Close(s, window, false);
    else StartWindowDrag(s.set->skin, s.set->windows, window);
    return;
  }
  // The button rectangles count from below the title bar: with a title 20 pixels high, a click at
  // y 30 is tested at y 10.
  const Point inBar{pt.x, pt.y - title};
  const struct {
    Rect rect;
    int kind;
  } bar[] = {{kMsPageButton, 0}, {kMsKindButton, 1}, {kMsClearButton, 2}, {kMsCancelButton, 3}, {kMsOkButton, 4}};
  for (const auto& b : bar) {
    if (!RectContains(b.rect, inBar)) continue;
    {
      // The inner scope releases the DC before the action runs, since Cancel and OK can destroy
      // the window.
      WindowDc dc(window);
      PressAnimation(s.set->skin, b.rect, kSkinMsBtnBar, dc.get(), 0, title);
    }
    switch (b.kind) {
      case 0:
        // The lists are read before the page changes, because an entry reached with the arrow keys
        // is not in the copy yet and FillLists would overwrite it. The result is not needed: the
        // toggle goes ahead after a warning too.
        ReadLists(s);
        ToggleSetupPage(s.copy);
        FillLists(s, window);
        break;
      case 1:
        ReadLists(s);
        ToggleSetupKind(s.copy);
        FillLists(s, window);
        break;
      case 2:
        ClearSetupKind(s.copy);
        FillLists(s, window);
        break;
      // Kinds 3 and 4 land here, and only 4, the OK button, applies the copy. The state may be
      // gone afterwards, so the code returns without using s.
      default: Close(s, window, b.kind == 4); break;
    }
    return;
  }
  for (int32_t row = 0; row < kSetupRows; ++row) {
    if (RectContains(LabelBox(s, row), pt)) {
      EditLabel(s, window, row);
      return;
    }
  }
}

void OnSelection(DeviceSetup& s, int32_t row) {
  if (s.filling) return;
  // Browsing with the arrow keys does not apply each step; OK reads the list.
  if (KeyDown(VK_UP) || KeyDown(VK_DOWN)) return;
  const LRESULT sel = SendMessageA(s.lists[row], CB_GETCURSEL, 0, 0);
  const int32_t port = SetupRowPort(s.copy.page, row);
  // A duplicate device is reported at once, and the list goes back to the assignment still in the
  // copy.
  if (PickSetupEntry(s.copy, port, sel == CB_ERR ? -1 : static_cast<int32_t>(sel), DeviceCount(s)) ==
      SetupPick::kDuplicate) {
    ShowWarning(*s.set->plugin, kSameDriverText);
    ShowRowSelection(s, row);
  }
}

LRESULT CALLBACK DeviceSetupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DeviceSetup* s = StateOf(window);
  if (s == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PaintDc paint(window);
      Paint(*s, window, paint.get());
      return 0;
    }
    // Claims the background as erased, so Windows does not fill it before Paint covers it, which
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: RecordMousePosition(s->set->skin, window, lParam); return 0;
    case WM_LBUTTONDOWN:
      RecordMousePosition(s->set->skin, window, lParam);
      Press(*s, window, Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_COMMAND: {
      // Turns the control id back into a row: with ids from 1100, id 1103 is row 3. Ids outside
      // the twelve lists fail the range check.
      const int32_t row = static_cast<int32_t>(LOWORD(wParam)) - kSetupListIdBase;
      if (row >= 0 && row < kSetupRows && HIWORD(wParam) == CBN_SELCHANGE) OnSelection(*s, row);
      return 0;
    }
    case WM_CLOSE: Close(*s, window, false); return 0;
    // The last message a window gets, and the one place where the state is freed. The property
    // goes first so that StateOf cannot return a deleted object.
    case WM_NCDESTROY:
      RemovePropA(window, kStateProperty);
      delete s;
      break;
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Until the property is set, the unique_ptr owns the state and frees it on the early returns.
void OpenDeviceSetupWindow(WindowSet& w) {
  if (!MaySetupWindowOpen(w)) return;
  Plugin& p = *w.plugin;
  auto state = std::make_unique<DeviceSetup>();
  DeviceSetup& s = *state;
  s.set = &w;
  CaptureDeviceSetup(p.engine.outputs, p.engine.inputs, s.copy);
  s.outputNames = SetupDeviceNames(p, SetupKind::kOutputs);
  s.inputNames = SetupDeviceNames(p, SetupKind::kInputs);
  if (!RegisterSetupClass(w, kClassName, DeviceSetupProc)) return;
  // Grows the wanted client size by the frame, because CreateWindowExA takes outer sizes.
  RECT outer{0, 0, ClientWidth(s), ClientHeight(s)};
  AdjustWindowRectEx(&outer, WS_POPUP | WS_DLGFRAME, FALSE, WS_EX_TOPMOST);
  const int32_t width = outer.right - outer.left;
  const int32_t height = outer.bottom - outer.top;
  POINT mouse{};
  GetCursorPos(&mouse);
  const Point at = PlaceAtMouse(mouse.x, mouse.y, width, height, w.screen.widthPx, w.screen.heightPx);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kClassName, kCaption, WS_POPUP | WS_DLGFRAME, at.x, at.y, width, height,
                                AsWindow(p.host.hostWindow), nullptr, w.instance, nullptr);
  if (window == nullptr) {
    UnregisterSetupClass(w, kClassName);
    return;
  }
  // The lists fill the space right of the labels: a plate 400 pixels wide gives 400 - 146 - 8 =
  // 246.
  const int32_t listWidth = ClientWidth(s) - kListLeftPx - kListRightMarginPx;
  for (int32_t row = 0; row < kSetupRows; ++row) {
    s.lists[row] = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, kListLeftPx,
                                   RowTop(s, row) + 2, listWidth, kListDropHeightPx, window,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kSetupListIdBase + row)), w.instance,
                                   nullptr);
    if (s.lists[row] != nullptr && w.skin.hostFont != nullptr)
      SendMessageA(s.lists[row], WM_SETFONT, reinterpret_cast<WPARAM>(w.skin.hostFont), FALSE);
  }
  // Ownership passes to the window here; s stays valid because the object itself does not move.
  // Messages sent while the window and its lists were being created found no state and got default
  // handling.
  SetPropA(window, kStateProperty, state.release());
  FillLists(s, window);
  EnterSetupModal(w, window);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
}
