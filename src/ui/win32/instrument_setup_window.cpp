// The instrument patch setup window ("MIDI_TESSARIN_MIDI_PATCH_SETUP"): a
// top-most, modal popup in which each channel of an output port gets a
// device of the patch database. It edits a working copy (ui/
// patch_library_model.h) that replaces the table only on OK.
//
// Host window thread only.
#include <windowsx.h>

#include <algorithm>
#include <memory>

#include "host/plugin.h"
#include "ui/patch_library_model.h"
#include "ui/win32/gdi.h"
#include "ui/win32/main_window.h"
#include "ui/win32/menu_builder.h"
#include "ui/win32/patch_library_window.h"
#include "ui/win32/setup_window.h"
#include "ui/win32/skin.h"

namespace {

// Assigns patch database devices to the channels of one output port at a time, on a private copy
// of the table. OpenInstrumentSetupWindow captures the copy, lets the placement choose the channel
// spacing and attaches the state to the window; InstrumentSetupProc then passes painting to Paint
// and clicks to Press. Press changes the copy through pop-up menus, and Close commits it or drops
// it. The window owns the state from the moment the property is set until WM_NCDESTROY deletes it.
constexpr const char* kClassName = "MIDI_TESSARIN_MIDI_PATCH_SETUP";
constexpr const char* kStateProperty = "SmtInstrumentSetup";
constexpr COLORREF kButtonTextRgb = ToColorRef(0, 0, 0);
constexpr int32_t kButtonInsetPx = 4;

struct InstrumentSetup {
  WindowSet* set = nullptr;
  InstrumentSetupCopy copy;
  // Distance between channel buttons, replaced by the placement's value at opening. Painting and
  // hit testing both use it, so they must see the same value.
  int32_t channelPitchPx = kInstrumentChannelPitchPx;
};

InstrumentSetup* StateOf(HWND window) { return static_cast<InstrumentSetup*>(GetPropA(window, kStateProperty)); }

int32_t ClientWidth(const InstrumentSetup& s) { return UsableSkinSize(s.set->skin.sizes, kSkinBackPlate02).widthPx; }
// Leaves the inset on both sides: a plate 300 pixels wide gives buttons of 292.
int32_t ButtonWidth(const InstrumentSetup& s) { return ClientWidth(s) - 2 * kButtonInsetPx; }
int32_t TitleHeight(const InstrumentSetup& s) { return s.set->skin.layout.titleBarHeight; }

// Index -1 is the port button; indexes from 0 up are the channel buttons.
Rect ButtonRect(const InstrumentSetup& s, int32_t index) {
  return InstrumentButtonRect(index, ClientWidth(s), ButtonWidth(s), TitleHeight(s), s.channelPitchPx);
}

void Paint(InstrumentSetup& s, HWND window, HDC dc) {
  Skin& skin = s.set->skin;
  const Plugin& p = *s.set->plugin;
  const int32_t title = TitleHeight(s);
  const int32_t width = ClientWidth(s);
  DrawSetupTitle(*s.set, window, dc, kInstrumentSetupCaption);
  // The plate down to the first channel button, each channel button cut
  // from the plate's first one (so a smaller spacing still shows whole
  // buttons), then the plate's bottom edge.
  DrawSkinBitmap(skin, dc, 0, title, width, kInstrumentChannelTopPx, kSkinBackPlate02, 0, 0);
  for (int32_t j = 0; j < static_cast<int32_t>(kSetupChannelCount); ++j)
    DrawSkinBitmap(skin, dc, 0, title + kInstrumentChannelTopPx + j * s.channelPitchPx, width, s.channelPitchPx,
                   kSkinBackPlate02, 0, kInstrumentChannelTopPx);
  const int32_t plateHeight = UsableSkinSize(skin.sizes, kSkinBackPlate02).heightPx;
  // Moves up with a smaller spacing: at 20 pixels per channel the bottom edge starts 320 below the
  // first button. Its source is the last strip of the plate, whatever the plate's height.
  DrawSkinBitmap(skin, dc, 0, title + kInstrumentChannelTopPx + 16 * s.channelPitchPx, width,
                 kInstrumentBottomMarginPx, kSkinBackPlate02, 0, plateHeight - kInstrumentBottomMarginPx);
  DrawWholeSkinBitmap(skin, dc, 0, title, kSkinMpsBtnBar);
  SavedDc saved(dc);
  SelectObject(dc, skin.hostFont ? static_cast<HGDIOBJ>(skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kButtonTextRgb);
  // Starts at -1 so that the port button is drawn by the same code as the channels.
  for (int32_t i = -1; i < static_cast<int32_t>(kSetupChannelCount); ++i) {
    const std::string text = i < 0 ? InstrumentPortText(p, s.copy.shownPort) : InstrumentChannelText(p.patches, s.copy, i);
    const Rect r = ButtonRect(s, i);
    RECT box{r.left, r.top, r.right + 1, r.bottom + 1};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
}

// DestroyWindow deletes s through WM_NCDESTROY, so the commit comes before it and the window set
// is held in its own reference. Nothing may use s afterwards.
void Close(InstrumentSetup& s, HWND window, bool apply) {
  WindowSet& w = *s.set;
  if (apply) CommitInstrumentSetup(s.copy, w.plugin->patches);
  LeaveSetupModal(w);
  DestroyWindow(window);
  UnregisterSetupClass(w, kClassName);
  RefreshTrackPatchLine(w);
}

// Shows a menu just beside the mouse and returns the id of the chosen item, or -1 when nothing was
// chosen. The id is looked up by index, so items must stay unchanged while the menu is open.
int32_t Popup(InstrumentSetup& s, HWND window, const MenuList& items) {
  POINT pt{};
  GetCursorPos(&pt);
  pt.x += 4;
  pt.y += 4;
  // The menu runs its own message loop, so other window code can run before it returns; the flag
  // is set for just that time.
  s.set->inPopup = true;
  const int32_t index = TrackMenuList(window, items, pt);
  s.set->inPopup = false;
  return index == kNoMenuChoice ? -1 : items[static_cast<size_t>(index)].id;
}

void Press(InstrumentSetup& s, HWND window, Point pt) {
  Plugin& p = *s.set->plugin;
  const int32_t title = TitleHeight(s);
  if (pt.y < title) {
    if (PointInRect(s.set->skin, TitleBarCloseRect(s.set->skin, window), 0, 0)) Close(s, window, false);
    else StartWindowDrag(s.set->skin, s.set->windows, window);
    return;
  }
  const Point inBar{pt.x, pt.y - title};
  const struct {
    Rect rect;
    int kind;
  } bar[] = {{kMpsClearButton, 0}, {kMpsCancelButton, 1}, {kMpsOkButton, 2}};
  for (const auto& b : bar) {
    if (!RectContains(b.rect, inBar)) continue;
    {
      // The DC is released at the end of this scope, before an action that may destroy the window.
      WindowDc dc(window);
      PressAnimation(s.set->skin, b.rect, kSkinMpsBtnBar, dc.get(), 0, title);
    }
    if (b.kind == 0) {
      // Changes only the working copy, so Cancel still brings the old assignments back.
      ClearInstrumentPort(s.copy);
      InvalidateRect(window, nullptr, FALSE);
    } else {
      Close(s, window, b.kind == 2);
    }
    return;
  }
  const int32_t button = HitInstrumentButton(pt, ClientWidth(s), ButtonWidth(s), title, s.channelPitchPx);
  if (button == kNoInstrumentButton) return;
  // Ctrl is sampled before the menu opens and again after the choice; holding it at either moment
  // counts.
  const bool ctrlAtPress = KeyDown(VK_CONTROL);
  if (button < 0) {
    const int32_t id = Popup(s, window, OutputPortMenu(p, s.copy.shownPort));
    // Menu ids count ports from 1 and the copy from 0, so id 3 shows port 2. A dismissed menu
    // gives -1 and fails the check.
    if (id >= 1 && id <= kPortCount) s.copy.shownPort = id - 1;
  } else {
    const int32_t id = Popup(s, window, InstrumentDeviceMenu(p.patches));
    // Ids of zero or below, a dismissed menu among them, leave the channel as it was.
    if (id > 0) ChooseInstrumentDevice(s.copy, button, id, ctrlAtPress || KeyDown(VK_CONTROL));
  }
  InvalidateRect(window, nullptr, FALSE);
}

LRESULT CALLBACK InstrumentSetupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  InstrumentSetup* s = StateOf(window);
  if (s == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PaintDc paint(window);
      Paint(*s, window, paint.get());
      return 0;
    }
    // Reports the background as erased, which avoids a flash before Paint draws the plate.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: RecordMousePosition(s->set->skin, window, lParam); return 0;
    case WM_LBUTTONDOWN:
      RecordMousePosition(s->set->skin, window, lParam);
      Press(*s, window, Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CLOSE: Close(*s, window, false); return 0;
    // Frees the state at the end of the window's life; the default handler called afterwards needs
    // only the window handle.
    case WM_NCDESTROY: {
      RemovePropA(window, kStateProperty);
      delete s;
      break;
    }
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// The early returns before the property is set free the state through the unique_ptr. The class is
// registered before the window is made and unregistered again if that fails.
void OpenInstrumentSetupWindow(WindowSet& w) {
  if (!MaySetupWindowOpen(w)) return;
  Plugin& p = *w.plugin;
  auto state = std::make_unique<InstrumentSetup>();
  state->set = &w;
  CaptureInstrumentSetup(p.patches, state->copy);
  if (!RegisterSetupClass(w, kClassName, InstrumentSetupProc)) return;
  POINT mouse{};
  GetCursorPos(&mouse);
  // Adjusting an empty rectangle leaves just the frame: a border of 3 pixels on each side gives a
  // frame width of 6.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_DLGFRAME, FALSE, WS_EX_TOPMOST);
  const int32_t frameW = frame.right - frame.left;
  const int32_t frameH = frame.bottom - frame.top;
  const InstrumentSetupPlacement place =
      PlaceInstrumentSetup(mouse.x, mouse.y, w.screen.widthPx, w.screen.heightPx, ClientWidth(*state),
                           TitleHeight(*state), frameW, frameH);
  // Must be stored before the window is shown, because the first paint already lays out the
  // buttons with it.
  state->channelPitchPx = place.channelPitchPx;
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kClassName, kInstrumentSetupCaption, WS_POPUP | WS_DLGFRAME, place.left,
                                place.top, place.widthPx, place.heightPx, AsWindow(p.host.hostWindow), nullptr,
                                w.instance, nullptr);
  if (window == nullptr) {
    UnregisterSetupClass(w, kClassName);
    return;
  }
  // The window takes over the state here; the procedure ignores it for messages sent during
  // creation.
  SetPropA(window, kStateProperty, state.release());
  EnterSetupModal(w, window);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
}
