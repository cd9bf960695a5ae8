/*
 * Joins the multitrack window's messages and painting to the note editor's session, which is kept
 * per plugin beside the window's own press, capture and clip state. A button-down reaches
 * NoteEditorMessage first; with no gesture running it is only remembered and handed back, and
 * NoteEditorCarry then acts on the decision made from it. If that press starts a gesture, the
 * capture is taken, and the moves and the matching button-up come back through NoteEditorMessage
 * until EndCapture. The drawing functions read the same session, and the panel drawing also
 * refreshes its read-out. The drag outline goes straight onto the window, so it must follow the
 * image copy.
 */
#include "ui/win32/note_editor_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "edit/controller_writing.h"
#include "edit/edit_common.h"
#include "host/edit_commands.h"
#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "ui/note_editor.h"
#include "ui/panel_model.h"
#include "ui/panel_state.h"
#include "ui/win32/gdi.h"
#include "ui/win32/multitrack_window.h"
#include "ui/win32/skin.h"
#include "ui/win32/window_set.h"

namespace {

constexpr COLORREF kReadoutRgb = ToColorRef(255, 147, 0);
// Posted by the drawing when the session changed under a gesture: the
// gesture ends (sounds stopped, capture and clip released) on the window's
// thread with no lock held.
constexpr UINT kMsgCancelGesture = WM_APP + 60;  // apart from the step view's 40 and 41
// Used for the value while the slider supplies it, and for both the type and the value in tempo
// offset mode.
constexpr COLORREF kSliderReadoutRgb = ToColorRef(255, 0, 255);

// What the window side keeps beside the session.
struct EditorWindowState {
  // NoteEditorOf hands out a reference to this member, so it lives exactly as long as the entry in
  // States().
  NoteEditorSession session;
  // A decision passed to NoteEditorCarry does not say which button was pressed; it is read from
  // here.
  UINT lastPress = 0;         // the last button-down message seen
  // Zero means that no release is awaited. WM_CAPTURECHANGED and WM_CANCELMODE cancel a gesture
  // only while this is set.
  UINT gestureButton = 0;     // the button-up that ends the gesture
  // Meaningful only while clipped is true.
  Rect lastClip{};
  bool clipped = false;
};

// The key is the plugin's address, so the entry has to be erased when the plugin goes: another
// plugin created at the same address would otherwise inherit its session.
std::map<const Plugin*, std::unique_ptr<EditorWindowState>>& States() {
  static std::map<const Plugin*, std::unique_ptr<EditorWindowState>> states;
  return states;
}

// Makes the state on first request, so callers never see null. A mere read does this too: asking
// after ReleaseNoteEditor gives a new, default session.
EditorWindowState& StateOf(const Plugin& p) {
  std::unique_ptr<EditorWindowState>& s = States()[&p];
  if (!s) s = std::make_unique<EditorWindowState>();
  return *s;
}

// The GET_ macros keep the sign. With the capture held the mouse can be left of or above the
// client area, and LOWORD would turn an x of -5 into 65531.
Point MouseOf(LPARAM lParam) { return Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// The modifiers as the message being handled saw them (the thread's key
// state, in step with its messages).
bool Held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }
// The members are filled by position, so the order Shift, Ctrl, Alt (VK_MENU) has to match
// EditorKeys.
EditorKeys KeysNow() { return EditorKeys{Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU)}; }

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The pointer's place and clip for the running gesture.
void ApplyPointer(EditorWindowState& st, Plugin& p, HWND window, const MultitrackLayout& l, bool beginning) {
  // GesturePointer only decides; the pointer is moved and clipped here. It reads the session, so
  // the gesture must already have been started there.
  const PointerPlan plan = GesturePointer(p, st.session, l, beginning);
  if (plan.move) {
    // SetCursorPos works in screen coordinates, while the plan is in client coordinates.
    POINT at{plan.to.x, plan.to.y};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
  }
  // This runs on mouse moves, so the clip is set again only when its area changed. The first call
  // after BeginCapture gets through whatever lastClip holds, because clipped was reset.
  if (plan.clip && (!st.clipped || !SameRect(plan.area, st.lastClip))) {
    ClipCursorToClient(window, plan.area, 0, 0);
    st.lastClip = plan.area;
    st.clipped = true;
  }
}

// The cursor a gesture shows while it runs (with the capture, no
// WM_SETCURSOR comes); 0 keeps the one shown.
int32_t GestureCursor(const Plugin& p, const NoteEditorSession& s) {
  // The ids are returned plus one, which leaves 0 free to mean "keep"; BeginCapture takes the one
  // off again.
  switch (s.gesture) {
    case Gesture::kScrub: return kCursorScrub + 1;
    case Gesture::kEdgeDrag: return kCursorExtend + 1;
    case Gesture::kPencil: return kCursorPencilMode + 1;
    case Gesture::kBand: return p.edit.selectMode ? kCursorSelect + 1 : 0;
    default: return 0;
  }
}

// Call this after the session has entered its gesture, since the pointer plan and the cursor both
// depend on it. endingButton is the button-up message that will end the gesture; releases of other
// buttons are passed on. Resetting clipped before ApplyPointer makes sure that a planned clip is
// really set.
void BeginCapture(EditorWindowState& st, Plugin& p, HWND window, const MultitrackLayout& l, UINT endingButton,
                  const Skin& skin) {
  st.gestureButton = endingButton;
  st.clipped = false;
  SetCapture(window);
  ApplyPointer(st, p, window, l, true);
  if (const int32_t c = GestureCursor(p, st.session); c > 0)
    SetCursor(PluginCursor(skin, static_cast<PluginCursorId>(c - 1)));
}

void EndCapture(EditorWindowState& st, const Plugin& p, const Skin& skin) {
  // Cleared before the capture is given back: Windows sends WM_CAPTURECHANGED during the release,
  // and with the button still set that message would cancel the gesture from inside this call.
  st.gestureButton = 0;
  st.clipped = false;
  ReleaseMouseConfinement();
  // Back to the mode's cursor.
  if (p.edit.selectMode) {
    SetCursor(PluginCursor(skin, kCursorSelect));
  } else if (p.host.transportMode == kModeLive) {
    SetCursor(PluginCursor(skin, kCursorLiveMode));
  } else if (st.session.pencil.mode != kPencilOff) {
    SetCursor(PluginCursor(skin, kCursorPencilMode));
  } else {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
  }
}

// The order matters. The outline is drawn by inverting pixels on the window itself, so the fresh
// image copy has to wipe the old outline first; drawn twice over the same picture it would vanish.
void Redraw(WindowSet& w, HWND window, const MultitrackLayout& l) {
  RedrawMultitrackWindow(w);
  DrawNoteEditorOverlay(w, window, l);
}

// A popup of plain items at the mouse + offset; the chosen id or 0.
struct PopupItem {
  // Must not be 0 for an item that can be chosen, since 0 is what Popup returns when the menu is
  // dismissed.
  int32_t id = 0;
  std::string text;
  bool checked = false;
  bool grayed = false;
  bool separator = false;
  bool newColumn = false;
  bool isDefault = false;
};

// A menu that cannot be created gives 0 as well, so callers treat failure like a dismissed menu. A
// separator uses none of the item's other fields.
int32_t Popup(WindowSet& w, HWND window, const std::vector<PopupItem>& items, Point mouse, int32_t offset) {
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return 0;
  for (const PopupItem& item : items) {
    if (item.separator) {
      AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (item.checked) flags |= MF_CHECKED;
    if (item.grayed) flags |= MF_GRAYED;
    if (item.newColumn) flags |= MF_MENUBARBREAK;
    AppendMenuA(popup, flags, static_cast<UINT_PTR>(item.id), item.text.c_str());
    if (item.isDefault) SetMenuDefaultItem(popup, static_cast<UINT>(item.id), FALSE);
  }
  POINT at{mouse.x + offset, mouse.y + offset};
  ClientToScreen(window, &at);
  // A capture or clip still in force would keep the pointer from reaching the menu items.
  ReleaseMouseConfinement();
  // TrackPopupMenu runs its own message loop, so this window goes on receiving messages while the
  // menu is open; the flag is set for just that time. Session state read before the call may
  // therefore be out of date after it.
  w.inPopup = true;
  // TPM_RETURNCMD returns the chosen id directly instead of sending WM_COMMAND to the window.
  const int chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window, nullptr);
  w.inPopup = false;
  DestroyMenu(popup);
  return chosen;
}

// ---- The panel's controller-view controls --------------------------------

constexpr int32_t kPencilMenuBase = 4300;  // + mode; the density item is kPencilMenuBase + 20
// This is 4320, so pencil modes must stay below 20 to keep their ids apart from it.
constexpr int32_t kPencilDensityId = kPencilMenuBase + 20;
// The menu entries are 4400 to 4402 and the keyboard entries 4410 to 4412, so comparing with base
// + 10 tells the two kinds apart.
constexpr int32_t kEntryMenuBase = 4400;   // + mode (menu) or + 10 + mode (keyboard)
constexpr int32_t kValueMenuBase = 5000;   // + item

void ShowTypeMenu(WindowSet& w, HWND window, EditorWindowState& st, Point mouse) {
  Plugin& p = *w.plugin;
  std::vector<PopupItem> items;
  for (const TypeMenuItem& t : TypeMenuItems(st.session.view)) {
    PopupItem item;
    item.id = t.id;
    item.text = t.text;
    item.checked = t.checked;
    // The default item is shown in bold, which makes the current type stand out beside its check
    // mark.
    item.isDefault = t.checked;
    item.newColumn = t.newColumn;
    items.push_back(item);
  }
  const int32_t chosen = Popup(w, window, items, mouse, 4);
  if (chosen >= kTypeMenuFirstId && chosen <= kTypeMenuLastId) ChooseFilterType(p, st.session, chosen);
}

void ShowPencilMenu(WindowSet& w, HWND window, EditorWindowState& st, Point mouse) {
  Plugin& p = *w.plugin;
  std::vector<PopupItem> items;
  for (const PencilMenuItem& m : PencilMenuItems(st.session.pencil, st.session.view.viewOn, st.session.view.shownType)) {
    PopupItem item;
    item.separator = m.mode == kPencilMenuSeparator;
    // The density entry is no pencil mode in the base + mode range, so it gets an id of its own.
    // The id worked out for a separator is never used.
    item.id = m.mode == kPencilMenuDensity ? kPencilDensityId : kPencilMenuBase + m.mode;
    item.text = m.text;
    item.grayed = !m.enabled;
    item.checked = m.checked;
    items.push_back(item);
  }
  const int32_t chosen = Popup(w, window, items, mouse, 4);
  if (chosen == kPencilDensityId) {
    ChoosePencilMode(p, st.session, kPencilMenuDensity);
  } else if (chosen > kPencilMenuBase && chosen <= kPencilMenuBase + kPencilNoteOffVelocity) {
    // The base is subtracted to get the mode back: 4303 gives mode 3. The strict lower bound shuts
    // out mode 0 as well as the 0 of a dismissed menu.
    ChoosePencilMode(p, st.session, chosen - kPencilMenuBase);
  }
}

// Asks in two steps: first how to write and with which input, then, for the menu kind, which
// value. The keyboard kind leaves after ControllerEntryTyped and never builds the value list.
void ShowControllerMenu(WindowSet& w, HWND window, EditorWindowState& st, Point mouse) {
  Plugin& p = *w.plugin;
  NoteEditorSession& s = st.session;
  // Writing needs a stopped transport, the controller view switched on and a writable type, and
  // then something to write to: either a shown event or a marked range.
  if (p.host.transportMode != kModeStopped || !s.view.viewOn || !IsWritableStatus(s.view.shownType)) return;
  if (s.view.shownIndex < 0 && !IsMarked(p.view.range)) return;
  static constexpr const char* kItems[] = {
      "Controller Value [Menu] - Set",     "Controller Value [Menu] - Offset",     "Controller Value [Menu] - Scale %",
      "Controller Value [Keyboard] - Set", "Controller Value [Keyboard] - Offset", "Controller Value [Keyboard] - Scale %"};
  std::vector<PopupItem> items;
  for (int32_t i = 0; i < 6; ++i) {
    if (i == 3) items.push_back(PopupItem{0, "", false, false, true});
    // The position within each half is the write mode, so both halves must list Set, Offset and
    // Scale in the order of the mode constants. For i = 4 the id is 4400 + 10 + 1 = 4411, which is
    // read back as mode 1.
    items.push_back(PopupItem{kEntryMenuBase + (i < 3 ? i : 10 + i - 3), kItems[i]});
  }
  const int32_t chosen = Popup(w, window, items, mouse, 8);
  if (chosen == 0) return;
  const bool wide = s.view.wide;
  const DataTarget target = CurrentDataTarget(p, s);
  if (chosen >= kEntryMenuBase + 10) {
    const int32_t mode = chosen - kEntryMenuBase - 10;
    POINT at{mouse.x + 8, mouse.y + 8};
    ClientToScreen(window, &at);
    // Left, top, right and bottom in screen coordinates: a box 300 by 80 placed where the menu was
    // opened.
    const int32_t rect[4] = {at.x, at.y, at.x + 300, at.y + 80};
    if (ControllerEntryTyped(p, target, mode, s.view.shownValue, s.entry, rect)) NotifySessionChanged(p);
    ShowEventAtNow(p, s, p.host.nowPosition);
    return;
  }
  const int32_t mode = chosen - kEntryMenuBase;
  std::vector<PopupItem> values;
  // Set offers k from 0 to 127, Offset k from 1 to 127, since an offset item 0 is left out, and
  // Scale k from 0 to 100.
  const int32_t count = mode == kWriteOffset ? 127 : (mode == kWriteSet ? 128 : 101);
  const int32_t first = mode == kWriteOffset ? 1 : 0;
  for (int32_t k = first; k < first + count; ++k) {
    PopupItem item;
    item.id = kValueMenuBase + k;
    if (mode == kWriteScale) {
      char text[16];
      // Percentages go in steps of two, with a plus sign only above zero: k = 0 gives -100%, 50
      // gives 0% and 75 gives +50%.
      std::snprintf(text, sizeof text, k * 2 - 100 > 0 ? "+%d%%" : "%d%%", k * 2 - 100);
      item.text = text;
    } else {
      item.text = ControllerMenuLabel(mode, wide, k);
    }
    const int32_t value = ControllerMenuValue(mode, wide, k);
    if (mode == kWriteSet) {
      item.checked = value == s.view.shownValue;
      item.isDefault = item.checked;
      // The first Set item cannot be picked for velocities: in MIDI a note-on with velocity 0
      // counts as a note-off.
      item.grayed = k == 0 && IsVelocityStatus(s.view.shownType);
      item.newColumn = k > 0 && k % 10 == 0;
    } else if (mode == kWriteOffset) {
      item.checked = k == s.entry.lastOffsetItem;
      // Items 1 to 63 fill seven columns of nine. Item 64 stands alone, because 65 starts a column
      // too; that one ends at 72, as the next multiple of nine falls on k = 73.
      item.newColumn = (k - first) > 0 && ((k - first) % 9 == 0 || k == 64 || k == 65);
    } else {
      item.checked = k == s.entry.lastPercentItem;
      item.newColumn = k > 0 && k % 10 == 0;
    }
    values.push_back(item);
  }
  const int32_t picked = Popup(w, window, values, mouse, 8);
  if (picked < kValueMenuBase) return;
  const int32_t k = picked - kValueMenuBase;
  // The item is remembered, not the value, and before the write, so the check mark is on it next
  // time even if nothing was changed.
  if (mode == kWriteOffset) s.entry.lastOffsetItem = k;
  if (mode == kWriteScale) s.entry.lastPercentItem = k;
  int32_t value = ControllerMenuValue(mode, wide, k);
  // Whatever the mode and item gave, a velocity write from this menu is not passed a 0.
  if (IsVelocityStatus(s.view.shownType) && value == 0) value = 1;
  // The menus let other messages run, so the shown event is looked up again before the target is
  // built from the session. The second look-up, after the write, brings the new value into the
  // read-out.
  ShowEventAtNow(p, s, p.host.nowPosition);
  if (WriteController(p, CurrentDataTarget(p, s), -1, -1, -1, value, mode)) NotifySessionChanged(p);
  ShowEventAtNow(p, s, p.host.nowPosition);
}

// The control under a panel point among the ones this side owns, or -1.
int32_t OwnPanelControl(const WindowSet& w, Point pt) {
  static constexpr int32_t kOwn[] = {kPanelSelectMode,  kPanelControllerView, kPanelTypeFilter,
                                     kPanelValue,       kPanelValueDown,      kPanelValueUp,
                                     kPanelTypeReadout, kPanelControllerSlider, kPanelControllerUp,
                                     kPanelControllerDown};
  // The panel rectangles are measured from below the title bar, so its height is passed as the
  // offset. The first match in the list wins.
  for (int32_t c : kOwn)
    if (RectContains(kPanelRects[static_cast<size_t>(c)], pt, 0, w.skin.layout.titleBarHeight)) return c;
  return -1;
}

// Returns false when the press is not for these controls or this button has no meaning on them, so
// the caller can deal with it. A press that was taken ends in a redraw, even if its menu was
// dismissed.
bool PanelPress(WindowSet& w, HWND window, EditorWindowState& st, Point pt, bool right, const MultitrackLayout& l) {
  Plugin& p = *w.plugin;
  NoteEditorSession& s = st.session;
  const int32_t c = OwnPanelControl(w, pt);
  if (c < 0) return false;
  const EditorKeys keys = KeysNow();
  switch (c) {
    case kPanelSelectMode:
      if (right) return false;
      ToggleSelectMode(p);
      break;
    case kPanelControllerView:
      if (right) {
        ShowPencilMenu(w, window, st, pt);
      } else {
        ToggleControllerView(p, s);
      }
      break;
    case kPanelTypeFilter:
      if (right) {
        ShowTypeMenu(w, window, st, pt);
      } else {
        ToggleTypeFilter(p, s);
      }
      break;
    case kPanelValue:
      if (right) {
        // A right press leaves tempo offset mode and puts the plain event value back in the
        // read-out.
        s.view.tempoOffsetMode = false;
        ShowEventAtNow(p, s, p.host.nowPosition);
      } else {
        ShowControllerMenu(w, window, st, pt);
      }
      break;
    case kPanelValueDown:
    case kPanelValueUp:
      if (right) return false;
      ShowEventAtNow(p, s, p.host.nowPosition);
      if (NudgeController(p, CurrentDataTarget(p, s), c == kPanelValueUp)) NotifySessionChanged(p);
      ShowEventAtNow(p, s, p.host.nowPosition);
      break;
    case kPanelControllerSlider:
      if (right) {
        RepeatValue(p, s);
      } else if (BeginValueDrag(s, pt.y, keys)) {
        // The value drag takes the capture by hand instead of through BeginCapture, because its
        // pointer is held inside the slider's track and it shows the hand cursor. EndCapture still
        // ends it.
        st.gestureButton = WM_LBUTTONUP;
        SetCapture(window);
        const Rect track = ShiftRect(kPanelRects[kPanelControllerSlider], 0, w.skin.layout.titleBarHeight);
        ClipCursorToClient(window, track, 0, 0);
        SetCursor(PluginCursor(w.skin, kCursorHand));
      }
      break;
    case kPanelControllerUp:
    case kPanelControllerDown:
      if (right) return false;
      StepValue(p, s, c == kPanelControllerUp);
      break;
    default: return false;
  }
  Redraw(w, window, l);
  return true;
}

// ---- Drawing helpers ---------------------------------------------------------

int32_t PenForColour(LineColour c) {
  // The pens from kPenController0 on must be in the same order as kControllerLineColours, as the
  // index found in one is used in the other. A colour that is not listed gets the first pen.
  for (size_t i = 0; i < kControllerLineColours.size(); ++i) {
    const Rgb& k = kControllerLineColours[i];
    if (k.r == c.r && k.g == c.g && k.b == c.b) return kPenController0 + static_cast<int32_t>(i);
  }
  return kPenController0;
}

void TextCentred(HDC dc, const std::string& text, const Rect& box, COLORREF colour) {
  SetTextColor(dc, colour);
  // Rect includes its right and bottom edges and RECT does not, hence the + 1: a box from 10 to 19
  // becomes 10 to 20 and stays ten pixels wide. DT_NOPREFIX keeps an ampersand in the text from
  // turning into an underline.
  RECT r{box.left, box.top, box.right + 1, box.bottom + 1};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

// The reference holds until ReleaseNoteEditor is called for the same plugin; do not keep it past
// that.
NoteEditorSession& NoteEditorOf(const Plugin& p) { return StateOf(p).session; }

void ReleaseNoteEditor(const Plugin& p) { States().erase(&p); }

bool NoteEditorGestureRunning(const Plugin& p) { return GestureRunning(NoteEditorOf(p)); }

// The first two flags are overwritten, but gestureRunning is only added to, so a gesture the
// caller already reported is kept.
void NoteEditorModes(const Plugin& p, MultitrackModes& m) {
  const NoteEditorSession& s = NoteEditorOf(p);
  m.pencilMode = s.pencil.mode != kPencilOff;
  m.scrubbing = s.gesture == Gesture::kScrub;
  m.gestureRunning = m.gestureRunning || GestureRunning(s);
}

// True means that the message was used up and result is set; false leaves it to the window's other
// handling, even where some state was changed here.
bool NoteEditorMessage(WindowSet& w, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       const MultitrackLayout& l, LRESULT& result) {
  if (w.plugin == nullptr) return false;
  Plugin& p = *w.plugin;
  EditorWindowState& st = StateOf(p);
  NoteEditorSession& s = st.session;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Recorded before the early return, since NoteEditorCarry needs it for just those presses
      // that are passed on.
      st.lastPress = message;
      if (!GestureRunning(s)) return false;
      RecordMousePosition(w.skin, window, lParam);
      // While a gesture runs no press starts anything new. Only the right button has an effect: it
      // resets and ends a value drag, and in other gestures the session decides.
      if (message == WM_RBUTTONDOWN) {
        if (s.gesture == Gesture::kValueDrag) {
          ResetValue(p, s);
          EndCapture(st, p, w.skin);
        } else {
          RightPressDuringGesture(s);
        }
        Redraw(w, window, l);
      }
      result = 0;
      return true;
    case WM_MOUSEMOVE: {
      if (!GestureRunning(s)) return false;
      RecordMousePosition(w.skin, window, lParam);
      // A move can end the gesture or turn it into another kind. The pointer plan is applied only
      // if the kind stayed the same; after a change it waits for the next move.
      const Gesture before = s.gesture;
      GestureMove(p, s, l, MouseOf(lParam), KeysNow());
      if (!GestureRunning(s)) {
        EndCapture(st, p, w.skin);
      } else if (before == s.gesture) {
        ApplyPointer(st, p, window, l, false);
      }
      Redraw(w, window, l);
      result = 0;
      return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // A press that only activated the window (and gave it the focus) is
      // over: from the next press on, the focused window is the active one
      // and its presses edit.
      if (w.active != window && GetFocus() == window) {
        w.previous = w.active;
        w.active = window;
      }
      // Only the release of the button that began the gesture ends it, so letting go of another
      // one is passed on.
      if (!GestureRunning(s) || message != st.gestureButton) return false;
      RecordMousePosition(w.skin, window, lParam);
      // The gesture's own release: losing the capture now ends nothing.
      st.gestureButton = 0;
      GestureRelease(p, s, l, MouseOf(lParam), KeysNow());
      EndCapture(st, p, w.skin);
      Redraw(w, window, l);
      result = 0;
      return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Alt arrives as a WM_SYSKEY message, which is why both pairs are handled. The session is
      // told at once, so a modifier takes effect without waiting for a mouse move.
      if (GestureRunning(s) && (wParam == VK_SHIFT || wParam == VK_CONTROL || wParam == VK_MENU)) {
        GestureModifierKey(p, s, l, static_cast<int32_t>(wParam), message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
        Redraw(w, window, l);
        result = 0;
        return true;
      }
      return false;
    case WM_CAPTURECHANGED:
      // lParam is the window gaining the capture. If it is this one, nothing was lost.
      if (reinterpret_cast<HWND>(lParam) == window) return false;
      [[fallthrough]];
    case WM_CANCELMODE:
      if (GestureRunning(s) && st.gestureButton != 0) {
        CancelGesture(p, s);
        EndCapture(st, p, w.skin);
      }
      return false;
    case kMsgCancelGesture:
      // Checked again because the message was posted: by now the gesture may be over or a valid
      // one may have begun, and several repaints may have queued several messages.
      if (GestureRunning(s) && !GestureStillValid(p, s)) {
        CancelGesture(p, s);
        EndCapture(st, p, w.skin);
        Redraw(w, window, l);
      }
      result = 0;
      return true;
    case WM_SHOWWINDOW:
      if (wParam == FALSE && GestureRunning(s)) {
        CancelGesture(p, s);
        EndCapture(st, p, w.skin);
      }
      return false;
    case WM_SETCURSOR: {
      if (LOWORD(lParam) != HTCLIENT) return false;
      POINT at{};
      // WM_SETCURSOR does not carry the mouse position, so it is asked for and turned into client
      // coordinates.
      GetCursorPos(&at);
      ScreenToClient(window, &at);
      if (at.x < l.trackAreaLeft || at.y < l.panelBottom || at.y >= l.rowsBottom) return false;
      PluginCursorId id;
      // A running scrub or edge drag comes first, then select mode, live mode and the pencil.
      // EndCapture uses the same order for the modes; keep both alike, or the cursor would change
      // at the first move after a gesture.
      if (s.gesture == Gesture::kScrub) {
        id = kCursorScrub;
      } else if (s.gesture == Gesture::kEdgeDrag) {
        id = kCursorExtend;
      } else if (p.edit.selectMode) {
        id = kCursorSelect;
      } else if (p.host.transportMode == kModeLive) {
        id = kCursorLiveMode;
      } else if (s.pencil.mode != kPencilOff) {
        id = kCursorPencilMode;
      } else {
        return false;
      }
      SetCursor(PluginCursor(w.skin, id));
      result = TRUE;
      return true;
    }
    default: return false;
  }
}

bool NoteEditorCarry(WindowSet& w, HWND window, const MtDecision& d, Point mouse, const MultitrackLayout& l) {
  if (w.plugin == nullptr) return false;
  Plugin& p = *w.plugin;
  EditorWindowState& st = StateOf(p);
  NoteEditorSession& s = st.session;
  switch (d.action) {
    case MtAction::kToggleSelectMode:
      // Taken but ignored: select mode must not change under a running gesture, whose cursor and
      // handling may depend on it.
      if (GestureRunning(s)) return true;
      ToggleSelectMode(p);
      break;
    case MtAction::kLeavePencilMode:
      LeavePencilMode(s.pencil);
      ShowEventAtNow(p, s, p.host.nowPosition);
      break;
    case MtAction::kControllerView:
      if (d.value == kKeyTab) JumpToControllerEvent(p, s, Held(VK_SHIFT));
      break;
    case MtAction::kNoteEditor:
      // A value other than 0 is a key; 0 means a mouse press, whose button is in lastPress.
      if (d.value != 0) {
        if (d.value == kKeyAlt) {
          // Repeats the last pointer position with Alt forced on, so the scrub reacts to the key
          // while the mouse stands still.
          if (s.gesture == Gesture::kScrub) GestureMove(p, s, l, s.last, EditorKeys{Held(VK_SHIFT), Held(VK_CONTROL), true});
        } else {
          NoteEditorKey(p, s, l, d.value, KeysNow());
        }
      } else if (st.lastPress == WM_LBUTTONDOWN) {
        const Gesture g = LeftPressInNotes(p, s, l, mouse, KeysNow());
        // The capture is taken only if the press really started a gesture; a plain click needs no
        // release.
        if (g != Gesture::kNone) BeginCapture(st, p, window, l, WM_LBUTTONUP, w.skin);
      } else if (st.lastPress == WM_RBUTTONDOWN) {
        if (GestureRunning(s)) {
          RightPressDuringGesture(s);
        } else {
          RightClickInSelectMode(p, l, mouse, Held(VK_SHIFT));
        }
      }
      break;
    case MtAction::kPanel:
    case MtAction::kPanelRight:
      // Returns directly because PanelPress does its own redraw and says itself whether the press
      // was taken.
      return PanelPress(w, window, st, mouse, d.action == MtAction::kPanelRight, l);
    default: return false;
  }
  Redraw(w, window, l);
  return true;
}

// Starts a gesture from a held right button, so it is the right button-up that ends it, unlike the
// gestures begun by a left press.
void NoteEditorRightHold(WindowSet& w, HWND window, Point pt, const MultitrackLayout& l) {
  if (w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  EditorWindowState& st = StateOf(p);
  const Gesture g = RightHoldInRows(p, st.session, l, pt, KeysNow());
  if (g != Gesture::kNone) BeginCapture(st, p, window, l, WM_RBUTTONUP, w.skin);
  Redraw(w, window, l);
}

// ---- Drawing ----------------------------------------------------------------

void DrawNoteEditorRow(WindowSet& w, HDC dc, const MultitrackLayout& l, int32_t screenRow) {
  if (w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  const NoteEditorSession& s = NoteEditorOf(p);
  const int32_t row = p.view.firstVisibleRow + screenRow;
  const RowPlace r = RowPlaceOfRow(p, l, row);
  if (!r.valid) return;
  const int32_t top = r.pitch.rowTop, h = r.pitch.rowHeight;
  const uint32_t view = p.view.scrollSample;
  // At least 1, as the value scales samples to pixels and a zero could end up as a divisor.
  const uint32_t spp = std::max<uint32_t>(p.view.zoomSamplesPerPixel, 1);
  const uint32_t viewEnd = ViewEndPosition(l, view, spp);
  const int32_t right = l.clientWidthPx - 1;
  const int32_t baseline = ControllerLineBaseline(top, h);
  // Positions off the view give an x just outside it (never a wrapped one).
  const auto xOf = [&](uint32_t sample) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(PositionToX(sample, view, spp, l.trackAreaLeft), l.trackAreaLeft - 1, right + 1));
  };
  HGDIOBJ oldPen = SelectObject(dc, w.skin.pens[kPenController0]);
  // The limit also protects the tempo scale below, which divides by h - 24.
  if (s.view.viewOn && h > 24) {
    const EventArray& arr = p.store.tracks[r.track];
    // The binary search skips everything left of the view and relies on the track's events being
    // sorted by sample, as does the loop's stop at viewEnd.
    const SeqEvent* first = std::lower_bound(arr.events, arr.events + arr.count, view,
                                             [](const SeqEvent& e, uint32_t v) { return e.sample < v; });
    int32_t lastPen = -1;
    for (const SeqEvent* e = first; e < arr.events + arr.count && e->sample <= viewEnd; ++e) {
      if (!EventMatchesView(s.view, *e)) continue;
      const ShownValue v = ShownValueOf(e->status, e->data1, e->data2);
      if (v.value < 0) continue;
      const int32_t x = xOf(e->sample);
      if (x < l.trackAreaLeft || x > right) continue;
      const int32_t pen = PenForColour(ControllerLineColour(e->status, e->data1));
      // Selecting a pen is skipped while neighbouring lines share a colour.
      if (pen != lastPen) SelectObject(dc, w.skin.pens[static_cast<size_t>(pen)]);
      lastPen = pen;
      MoveToEx(dc, x, baseline, nullptr);
      // LineTo leaves out its end point, so the target is one pixel above the top to get that
      // pixel drawn.
      LineTo(dc, x, ControllerLineTop(top, h, v.value, v.wide) - 1);
    }
    if (TempoEntriesTakePart(s.view)) {
      const int32_t usable = h - 24;
      const int32_t topReference = top + h - 16;
      const TempoMap& map = p.time.map;
      for (uint32_t i = 0; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
        // Tempo rows count from the start of the sequence; the offset brings them onto the same
        // scale as the view.
        const uint32_t at = map.rows[i].startSample + p.host.sequenceStartOffset;
        if (at < view || at > viewEnd) continue;
        const int32_t x = xOf(at);
        // Scales the line so that a tempo of 350 fills the usable height. With h = 124, usable is
        // 100 and div 350, so a tempo of 120 gives 12000 / 350, rounded to 34 pixels. Higher
        // tempos are cut off near the row's top.
        const int32_t div = std::max(35000 / usable, 1);
        const int32_t height = static_cast<int32_t>(std::floor(map.rows[i].tempo * 100.0 / div + 0.5));
        SelectObject(dc, w.skin.pens[kPenController0 + 9]);
        MoveToEx(dc, x, baseline, nullptr);
        LineTo(dc, x, std::max(topReference - height, top + 4) - 1);
        // The first row has nothing before it to differ from. A change of meter gets a short
        // second line one pixel to the right, so that it does not cover the tempo line.
        const bool meterChange = i > 0 && (map.rows[i].numerator != map.rows[i - 1].numerator ||
                                           map.rows[i].denominator != map.rows[i - 1].denominator);
        if (meterChange) {
          SelectObject(dc, w.skin.pens[kPenController0 + 10]);
          MoveToEx(dc, x + 1, baseline, nullptr);
          LineTo(dc, x + 1, topReference - 1000 / div - 1);
        }
      }
    }
  }
  // The stroke the pencil is drawing on this row.
  if (s.pencil.drawing && s.pencil.track == r.track && !IsVelocityStatus(s.pencil.status)) {
    SelectObject(dc, w.skin.pens[kPenPencil]);
    for (const PencilPoint& pt : s.pencil.points) {
      const int32_t x = xOf(pt.sample);
      if (x < l.trackAreaLeft || x > right) continue;
      // A wide value joins two 7-bit bytes, the low one first: data1 = 0 and data2 = 64 give 8192.
      // Otherwise the value is data2 for messages with two data bytes and data1 for the rest.
      const int32_t value = s.pencil.wide ? static_cast<int32_t>(pt.data1 + 128 * pt.data2)
                                          : static_cast<int32_t>(s.pencil.twoDataBytes ? pt.data2 : pt.data1);
      MoveToEx(dc, x, top + h - 6, nullptr);
      LineTo(dc, x, ControllerLineTop(top, h, value, s.pencil.wide) - 1);
    }
  }
  // The skin's pens are shared, so none may stay selected in this device context.
  SelectObject(dc, oldPen);
}

void DrawNoteEditorPanel(WindowSet& w, HDC dc, const MultitrackLayout&) {
  if (w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  NoteEditorSession& s = NoteEditorOf(p);
  const int32_t dy = w.skin.layout.titleBarHeight;
  SelectObject(dc, w.skin.hostFont ? static_cast<HGDIOBJ>(w.skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  // The shown event is checked against its slot before it is drawn: a
  // session change under it refreshes the read-out.
  if (s.view.viewOn && s.view.shownIndex >= 0 && s.view.shownType != kTempoEntryType) {
    const int32_t track = TrackOfRow(p, p.store.currentRow);
    const EventArray* arr = track >= 0 ? &p.store.tracks[track] : nullptr;
    const int32_t i = s.view.shownIndex;
    // The index is compared with the count before the event is read. Sample, status and first data
    // byte must all match, or the slot now holds a different event.
    const bool holds = arr != nullptr && static_cast<uint32_t>(i) < arr->count &&
                       arr->events[i].sample == s.shownSample && arr->events[i].status == s.view.shownType &&
                       arr->events[i].data1 == s.view.shownData1;
    if (!holds) ShowEventAtNow(p, s, p.host.nowPosition);
  }
  // The read-out follows the now position and the current row.
  if (s.view.viewOn && !s.sliderReadout &&
      (p.host.nowPosition != s.readoutAt || p.store.currentRow != s.readoutRow)) {
    // The position and row of this look-up are stored, so it is repeated only when one of them
    // changes. A value shown by the slider is left alone.
    ShowEventAtNow(p, s, p.host.nowPosition);
    s.readoutAt = p.host.nowPosition;
    s.readoutRow = p.store.currentRow;
  }
  if (GestureRunning(s) && !GestureStillValid(p, s) && w.windows.multitrack != nullptr)
    PostMessageA(w.windows.multitrack, kMsgCancelGesture, 0, 0);
  const NoteFieldTexts f = NoteFieldsOf(p, p.edit.activeNote);
  // The controls must be in the order of the texts in NoteFieldTexts, as both are walked with one
  // index.
  static constexpr int32_t kFields[5] = {kPanelNoteName, kPanelOnVelocity, kPanelOffVelocity, kPanelStart,
                                         kPanelLength};
  for (size_t i = 0; i < 5; ++i)
    TextCentred(dc, f.text[i], ShiftRect(kPanelRects[static_cast<size_t>(kFields[i])], 0, dy), kNoteFieldTextRgb);
  const bool magenta = s.sliderReadout || s.view.tempoOffsetMode;
  TextCentred(dc, TypeReadoutText(s), ShiftRect(kPanelRects[kPanelTypeReadout], 0, dy),
              s.view.tempoOffsetMode ? kSliderReadoutRgb : kReadoutRgb);
  std::string value = ValueReadoutText(s);
  // In a pencil mode its own value, once there is one, takes the place of the shown event's.
  if (s.pencil.mode != kPencilOff && s.pencilValue >= 0) value = std::to_string(s.pencilValue);
  // While the volume or velocity-scale slider is dragged the panel shows its
  // own read-out there.
  const ValueReadout panelReadout = p.view.panel.readout;
  if (panelReadout != ValueReadout::kVolume && panelReadout != ValueReadout::kVelocityScale)
    TextCentred(dc, value, ShiftRect(kPanelRects[kPanelValue], 0, dy), magenta ? kSliderReadoutRgb : kReadoutRgb);
  // The purple slider's knob at its position (0 at the bottom, 127 at the top).
  {
    const Rect& track = kPanelRects[kPanelControllerSlider];
    // The background is put back first; otherwise the knob's earlier positions would stay visible
    // along the track.
    RestoreRegion(w.skin, track, kSkinMtBtnBar, dc, 0, dy);
    const Size knob = UsableSkinSize(w.skin.sizes, kSkinKnobPurple);
    const int32_t bottom = SliderKnobBottom(track, s.sliderPosition);
    // bottom is the knob's last pixel row, hence the + 1: a knob 10 high with its bottom at 50
    // starts at 41.
    DrawSkinBitmap(w.skin, dc, track.left, bottom - knob.heightPx + 1 + dy, knob.widthPx, knob.heightPx, kSkinKnobPurple,
                   0, 0);
  }
  // The lit state of the panel's two view buttons and of select mode.
  const auto lit = [&](int32_t control, bool on) {
    if (!on) return;
    const Rect r = ShiftRect(kPanelRects[static_cast<size_t>(control)], 0, dy);
    HGDIOBJ old = SelectObject(dc, w.skin.pens[kPenController0 + 8]);
    // Rectangle fills its inside with the current brush; the null brush leaves the button's face
    // visible and draws just the frame.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
  };
  lit(kPanelSelectMode, p.edit.selectMode);
  lit(kPanelControllerView, s.view.viewOn);
  lit(kPanelTypeFilter, s.view.filterOn);
}

void DrawNoteEditorOverlay(WindowSet& w, HWND window, const MultitrackLayout& l) {
  if (w.plugin == nullptr || window == nullptr) return;
  const NoteEditorSession& s = NoteEditorOf(*w.plugin);
  const Rect r = DragOutline(*w.plugin, s, l);
  // A rectangle with its edges crossed means that there is no outline to show.
  if (r.right < r.left || r.bottom < r.top) return;
  WindowDc screen(window);
  if (!screen) return;
  RECT box{r.left, r.top, r.right + 1, r.bottom + 1};
  DrawFocusRect(screen.get(), &box);
  if (s.gesture == Gesture::kNoteDrag || s.gesture == Gesture::kRangeDrag) {
    // XOR drawing keeps the line visible over any row content. It marks the outline's right edge
    // through all the rows, and the mode and pen are put back before the device context is
    // released.
    const int previous = SetROP2(screen.get(), R2_XORPEN);
    HGDIOBJ old = SelectObject(screen.get(), w.skin.pens[kPenXorOutline]);
    MoveToEx(screen.get(), r.right, l.panelBottom, nullptr);
    LineTo(screen.get(), r.right, l.rowsBottom);
    SelectObject(screen.get(), old);
    SetROP2(screen.get(), previous);
  }
}
