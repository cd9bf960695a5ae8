/*
 * Paints the multitrack window's panel and carries out the presses made on it. A view record hangs
 * on the window as a property. A full paint leaves its drawing context there, and later partial
 * draws change that image and copy just the touched rectangle to the screen. Such draws come from
 * the window thread and from worker threads through hooks set at attach, so the image and the view
 * lookup are guarded by the display lock. What sounds is read before that lock is taken. Drags run
 * their own message loop inside the press that started them and return when the button is
 * released.
 */
#include "ui/win32/panel_view.h"

#include <windowsx.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "edit/note_edits.h"
#include "engine/recording.h"
#include "host/edit_commands.h"
#include "host/host_prompt.h"
#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "timebase/meter_commands.h"
#include "timebase/tempo_commands.h"
#include "ui/multitrack_input.h"
#include "ui/multitrack_model.h"
#include "ui/note_editor.h"
#include "ui/panel_actions.h"
#include "ui/win32/gdi.h"
#include "ui/win32/menu_builder.h"
#include "ui/win32/note_editor_view.h"
#include "ui/win32/skin.h"
#include "ui/win32/window_set.h"

namespace {

// Name of the window property that holds the PanelView pointer. AttachPanelView sets it and
// DetachPanelView removes it.
constexpr const char* kPanelProperty = "SmtPanelView";
constexpr const char* kPickerCaption = "Grid Note";
constexpr COLORREF kPickerCaptionRgb = ToColorRef(200, 200, 200);
constexpr int32_t kKeyCount = 128;

// What the panel keeps between paints and for the worker's draws.
struct PanelView {
  WindowSet* set = nullptr;
  HWND window = nullptr;
  HDC image = nullptr;                 // the window's image at the last paint (display lock)
  std::array<bool, kKeyCount> lit{};  // key lights drawn into the image
  HWND picker = nullptr;               // the grid-note picker while open
  // The procedure the picker had before PickerProc took its place. PickerProc hands on to it what
  // it does not handle itself and puts it back when the window goes.
  WNDPROC pickerClassProc = nullptr;
  // Set while SliderDrag runs. The drag's loop dispatches other messages, so a second drag could
  // otherwise start inside the first.
  bool sliderDrag = false;
};

// Gives null before the attach and after the detach as well as for a null window, so callers test
// the result before they use it.
PanelView* ViewOf(HWND window) {
  return window != nullptr ? static_cast<PanelView*>(GetPropA(window, kPanelProperty)) : nullptr;
}

// Follows w.plugin without a test: whoever calls this, or a helper that uses it, must know that a
// plug-in is set.
Plugin& P(WindowSet& w) { return *w.plugin; }
int32_t TitleHeight(const WindowSet& w) { return w.skin.layout.titleBarHeight; }
// Panel rectangles do not count the title bar: add TitleHeight to get a y in the window or the
// image, and take it off a mouse y before comparing.
const Rect& PanelRect(int32_t control) { return kPanelRects[static_cast<size_t>(control)]; }

// Computed anew from the client size at each call, so it follows a resized window. The row height
// is held to at least 1 before the layout uses it.
MultitrackLayout LayoutOf(WindowSet& w, HWND window) {
  RECT rc{};
  GetClientRect(window, &rc);
  return LayOutMultitrack(w.skin.layout, Size{rc.right - rc.left, rc.bottom - rc.top},
                          std::max(P(w).view.trackRowHeightPx, 1));
}

// Copies a panel rectangle of the image to the screen.
void ShowPanelRect(PanelView& v, const Rect& r) {
  // Takes no lock itself: the caller holds the display lock, since the image belongs to it. A
  // hidden window gets no copy, but its image has been brought up to date by then.
  if (v.image == nullptr || !IsWindowVisible(v.window)) return;
  WindowDc screen(v.window);
  if (!screen) return;
  const int32_t th = TitleHeight(*v.set);
  // The image has the window's own client coordinates, so source and target positions are the
  // same.
  BitBlt(screen.get(), r.left, r.top + th, RectWidth(r), RectHeight(r), v.image, r.left, r.top + th, SRCCOPY);
}

// ---------------------------------------------------------------------------
// Drawing.

void DrawLitButton(WindowSet& w, HDC dc, int32_t control, SkinBitmapId lit, bool on) {
  const Rect& r = PanelRect(control);
  if (on) {
    DrawSkinBitmap(w.skin, dc, r.left, r.top + TitleHeight(w), RectWidth(r), RectHeight(r), lit, 0, 0);
  } else {
    // There is no bitmap for the unlit state: the button's area is copied back from the panel
    // bitmap, which shows it unlit.
    RestoreRegion(w.skin, r, kSkinMtBtnBar, dc, 0, TitleHeight(w));
  }
}

// One key's images, lit or restored from the panel bitmap.
void DrawKey(WindowSet& w, HDC dc, int32_t note, bool lit) {
  if (note < 0 || note >= kKeyCount) return;
  // Note 61, for example, is octave 5 and pitch 1, so its images start 5 octave widths of 70
  // pixels, or 350, to the right of their place in the first octave. Note 127 would be pitch 7 but
  // takes the last key's own pair of images instead.
  const int32_t octave = note / 12;
  const size_t pitch = static_cast<size_t>(note % 12);
  const bool last = note == kKeyCount - 1;
  const KeyImagePlace upper = last ? kLastKeyUpperImage : kKeyUpperImages[pitch];
  const KeyImagePlace lower = last ? kLastKeyLowerImage : kKeyLowerImages[pitch];
  const int32_t th = TitleHeight(w);
  for (const KeyImagePlace& place : {upper, lower}) {
    // A negative index means that this key has no image for this part.
    if (place.index < 0) continue;
    const auto id = static_cast<SkinBitmapId>(kPianoKeyImageFirst + place.index);
    const Size s = UsableSkinSize(w.skin.sizes, id);
    const int32_t x = kKeyboardOctaveWidthPx * octave + place.left;
    if (lit) {
      DrawSkinBitmap(w.skin, dc, x, place.top + th, s.widthPx, s.heightPx, id, 0, 0);
    } else {
      // The right and bottom of a Rect are its last pixels, not one past them, hence the -1: 10
      // pixels from x 20 end at 29.
      RestoreRegion(w.skin, Rect{x, place.top, x + s.widthPx - 1, place.top + s.heightPx - 1}, kSkinMtBtnBar, dc, 0,
                    th);
    }
  }
}

int32_t SliderValueOf(const Plugin& p, int32_t slider) {
  const int32_t track = CurrentPanelTrack(p);
  // With no current track the knobs stand at the default values. Otherwise the stored value is
  // clamped, so that the knob cannot be drawn beyond the ends of the slider.
  if (track < 0) return slider == kPanelVolumeSlider ? kDefaultVolume : kDefaultVelocityScale;
  const int32_t v = slider == kPanelVolumeSlider ? p.store.settings.volume[track] : p.store.settings.velocityScale[track];
  return std::clamp(v, 0, kSliderMaxValue);
}

void DrawSlider(WindowSet& w, HDC dc, int32_t slider) {
  const Rect& r = PanelRect(slider);
  const int32_t th = TitleHeight(w);
  // The whole slider is restored first; without this the knob would stay visible at its old place
  // as well.
  RestoreRegion(w.skin, r, kSkinMtBtnBar, dc, 0, th);
  const SkinBitmapId knob = slider == kPanelVolumeSlider ? kSkinKnobYellow : kSkinKnobGreen;
  const Size s = UsableSkinSize(w.skin.sizes, knob);
  const int32_t bottom = SliderKnobBottom(r, SliderValueOf(P(w), slider));
  // SliderKnobBottom gives the knob's last pixel row, so the top is that less the height plus 1: a
  // knob 10 high with its bottom at 50 covers rows 41 to 50.
  DrawSkinBitmap(w.skin, dc, r.left, bottom - s.heightPx + 1 + th, s.widthPx, s.heightPx, knob, 0, 0);
}

void DrawValueReadout(WindowSet& w, HDC dc) {
  Plugin& p = P(w);
  const ValueReadout which = p.view.panel.readout;
  if (which != ValueReadout::kVolume && which != ValueReadout::kVelocityScale) return;  // the controller view's
  const Rect& r = PanelRect(kPanelValue);
  const int32_t th = TitleHeight(w);
  RestoreRegion(w.skin, r, kSkinMtBtnBar, dc, 0, th);
  const std::string text = SliderReadoutText(p, which);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, which == ValueReadout::kVolume ? kVolumeTextRgb : kVelocityScaleTextRgb);
  // The stock GUI font stands in when the skin has no host font.
  SelectObject(dc, w.skin.hostFont ? static_cast<HGDIOBJ>(w.skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
  RECT box = ToRECT(ShiftRect(r, 0, th));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawGridButton(WindowSet& w, HDC dc) {
  const Rect& r = PanelRect(kPanelGridNote);
  // The button shows one cell cut from the same bitmap that the picker shows whole. Column 2, row
  // 3 is read from 2 cell widths across and 3 cell heights down.
  const GridCell cell = GridCellOfIndex(P(w).edit.gridNote);
  DrawSkinBitmap(w.skin, dc, r.left, r.top + TitleHeight(w), kGridNoteCellWidthPx, kGridNoteCellHeightPx, kSkinMtNotes,
                 cell.column * kGridNoteCellWidthPx, cell.row * kGridNoteCellHeightPx);
}

void DrawTransportButtons(WindowSet& w, HDC dc) {
  const Plugin& p = P(w);
  const uint32_t mode = p.host.transportMode;
  // The record button lights while recording is punched in, not while it is merely armed. The play
  // button lights in every mode other than stopped, live mode included.
  const bool recording = p.recording.phase.load() == kPhasePunchedIn;
  DrawLitButton(w, dc, kPanelStop, kSkinMtBtnStopOn, mode == kModeStopped);
  DrawLitButton(w, dc, kPanelPlay, kSkinMtBtnPlayOn, mode != kModeStopped);
  DrawLitButton(w, dc, kPanelRecord, kSkinMtBtnRecOn, recording);
}

// Brings the lights in the image into line with `sounding`, for one key when `only` is 0 or more
// and for all keys otherwise. The caller holds the display lock.
void UpdateKeyLightsOf(PanelView& v, const uint8_t (&sounding)[kKeyCount], int32_t only) {
  WindowSet& w = *v.set;
  if (v.image == nullptr) return;
  // Only the span of the keys that changed goes to the screen.
  int32_t lowest = kKeyCount, highest = -1;
  for (int32_t n = 0; n < kKeyCount; ++n) {
    if (only >= 0 && n != only) continue;
    const bool want = sounding[n] != 0;
    const size_t k = static_cast<size_t>(n);
    // Keys that already look right are skipped. This relies on `lit` matching the image, so
    // whatever redraws the keyboard must reset `lit` too, as DrawPanel does.
    if (want == v.lit[k]) continue;
    DrawKey(w, v.image, n, want);
    v.lit[k] = want;
    lowest = std::min(lowest, n);
    highest = std::max(highest, n);
  }
  if (highest < 0) return;
  // A key's images lie within its octave's 70 pixels and the next key's
  // first pixels: the span from the lower key's octave to the higher one's.
  const Rect& keys = PanelRect(kPanelKeyboard);
  // With keys 50 and 61 changed, the octaves are 4 and 5, so the copy runs from 280 to 420 pixels
  // right of the keyboard's left edge, cut to the keyboard's rectangle.
  const int32_t left = std::max(keys.left, kKeyboardLeftPx + kKeyboardOctaveWidthPx * (lowest / 12));
  const int32_t right = std::min(keys.right, kKeyboardLeftPx + kKeyboardOctaveWidthPx * (highest / 12 + 1));
  ShowPanelRect(v, Rect{left, keys.top, right, keys.bottom});
}

// Redraw worker (message 1026) and window thread: the lights follow what
// sounds on the current track; -1 puts every light out.
void UpdateKeyLights(WindowSet& w, int32_t noteOrAll) {
  if (w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  uint8_t sounding[kKeyCount] = {};
  // For -1 the array stays all zero, which is what puts every light out.
  if (noteOrAll != -1) SoundingNotes(p, CurrentPanelTrack(p), sounding);  // output lock, before the display lock
  // The view is looked up under the display lock, which its teardown takes.
  LockGuard display(p.locks.display);
  PanelView* v = ViewOf(w.windows.multitrack);
  // A note from 0 to 127 updates that key alone; any other number, -1 included, compares all the
  // keys.
  if (v != nullptr) UpdateKeyLightsOf(*v, sounding, noteOrAll >= 0 && noteOrAll < kKeyCount ? noteOrAll : -1);
}

// The level is a width in pixels. At level 10 the first 10 pixels come from the meter bitmap and
// the rest from the same place in the track bitmap. Together the two parts cover the whole meter,
// so nothing needs erasing first, and a part with no width is not drawn.
void DrawMeter(WindowSet& w, HDC dc, int32_t top, int32_t level) {
  const int32_t width = kRowMeterRightPx - kRowMeterLeftPx + 1;
  const int32_t shown = std::clamp(level, 0, width);
  const int32_t height = UsableSkinSize(w.skin.sizes, kSkinMeter).heightPx;
  const int32_t y = top + kRowMeterTopPx;
  if (shown > 0) DrawSkinBitmap(w.skin, dc, kRowMeterLeftPx, y, shown, height, kSkinMeter, 0, 0);
  if (shown < width)
    DrawSkinBitmap(w.skin, dc, kRowMeterLeftPx + shown, y, width - shown, height, kSkinMtTrack, kRowMeterLeftPx + shown,
                   kRowMeterTopPx);
}

// Redraw worker (message 1027): each visible row's meter moves towards the
// level sounding on its track.
void UpdateLevelMeters(WindowSet& w) {
  HWND window = w.windows.multitrack;
  if (window == nullptr || w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  if (p.host.transportMode == kModeStopped) return;
  const MultitrackLayout l = LayoutOf(w, window);
  const int32_t first = p.view.firstVisibleRow;
  // -1: the track does not play (disabled or muted): its meter is cleared.
  int32_t levels[kTrackCount] = {};
  for (int32_t i = 0; i < l.visibleRows; ++i) {
    const int32_t row = first + i;
    if (row < 0 || row >= kTrackCount) break;
    const int32_t track = p.store.rowOrder[row];
    if (!IsValidTrack(track)) continue;
    if (p.store.settings.disabled[track] != 0 || p.store.settings.muteCount[track] != 0) {
      levels[track] = -1;
      continue;
    }
    levels[track] = SoundingLevel(p, track);  // output lock, before the display lock
  }
  // The view is looked up under the display lock, which its teardown takes.
  LockGuard display(p.locks.display);
  PanelView* v = ViewOf(window);
  if (v == nullptr || v->image == nullptr) return;
  // Each changed meter goes to the screen by itself: the rows between two
  // meters are far larger than the meters.
  const bool visible = IsWindowVisible(v->window) != FALSE;
  WindowDc screen(v->window);
  const int32_t meterHeight = UsableSkinSize(w.skin.sizes, kSkinMeter).heightPx;
  for (int32_t i = 0; i < l.visibleRows; ++i) {
    const int32_t row = first + i;
    if (row < 0 || row >= kTrackCount) break;
    const int32_t track = p.store.rowOrder[row];
    if (!IsValidTrack(track)) continue;
    // The level is kept in the plug-in's view state rather than in PanelView, so
    // DrawRowPanelControls can paint the same level when the whole row is redrawn.
    int32_t& drawn = p.view.panel.meterLevel[track];
    // A track that does not play drops to 0 at once, while the others move from the drawn level by
    // way of NextMeterLevel. An unchanged level costs no drawing.
    const int32_t next = levels[track] < 0 ? 0 : NextMeterLevel(drawn, levels[track]);
    if (next == drawn) continue;
    drawn = next;
    const int32_t top = RowTopY(l, i);
    DrawMeter(w, v->image, top, next);
    // The image has the new level even when the window is hidden; just the copy to the screen is
    // left out.
    if (visible && screen)
      BitBlt(screen.get(), kRowMeterLeftPx, top + kRowMeterTopPx, kRowMeterRightPx - kRowMeterLeftPx + 1, meterHeight,
             v->image, kRowMeterLeftPx, top + kRowMeterTopPx, SRCCOPY);
  }
}

// Window thread (host commands 2 and 3): the transport buttons follow the
// transport; at the stop every meter goes back to 0.
void LightTransportButtons(WindowSet& w, TransportButton which) {
  HWND window = w.windows.multitrack;
  if (window == nullptr || w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  const MultitrackLayout l = LayoutOf(w, window);
  LockGuard display(p.locks.display);
  PanelView* v = ViewOf(window);
  if (v == nullptr || v->image == nullptr) return;
  DrawTransportButtons(w, v->image);
  for (int32_t c : {kPanelStop, kPanelPlay, kPanelRecord}) ShowPanelRect(*v, PanelRect(c));
  // Play and record are done here. The meters are cleared at the stop because UpdateLevelMeters
  // returns at once in stopped mode and would leave them standing.
  if (which != kButtonStop) return;
  // Resets every track, also those scrolled out of view, so that no old level appears when their
  // rows come into sight.
  for (int32_t& level : p.view.panel.meterLevel) level = 0;
  for (int32_t i = 0; i < l.visibleRows; ++i) DrawMeter(w, v->image, RowTopY(l, i), 0);
  if (l.visibleRows <= 0 || IsWindowVisible(window) == FALSE) return;
  WindowDc screen(window);
  if (!screen) return;
  const int32_t top = RowTopY(l, 0) + kRowMeterTopPx;
  // One copy covers the meter column from the first visible row to the last. If those two row tops
  // are 160 pixels apart and a meter is 6 high, the copy is 166 high.
  BitBlt(screen.get(), kRowMeterLeftPx, top, kRowMeterRightPx - kRowMeterLeftPx + 1,
         RowTopY(l, l.visibleRows - 1) - RowTopY(l, 0) + UsableSkinSize(w.skin.sizes, kSkinMeter).heightPx, v->image,
         kRowMeterLeftPx, top, SRCCOPY);
}

// The position or input thread, at the punch-in and punch-out (the input
// lock may be held: it ranks before the display lock).
void LightRecordButton(WindowSet& w, bool on) {
  if (w.plugin == nullptr) return;
  LockGuard display(w.plugin->locks.display);
  PanelView* v = ViewOf(w.windows.multitrack);
  if (v == nullptr || v->image == nullptr) return;
  // The state comes from the caller; the recording phase is not read here, unlike in
  // DrawTransportButtons.
  DrawLitButton(w, v->image, kPanelRecord, kSkinMtBtnRecOn, on);
  ShowPanelRect(*v, PanelRect(kPanelRecord));
}

// ---------------------------------------------------------------------------
// Gestures.

// Runs a left-button drag: `move` for every mouse move, `right` for a right
// press (true ends the drag); ends at the release or when the capture goes.
template <typename Move, typename Right>
void TrackLeftDrag(HWND window, Move&& move, Right&& right) {
  // The capture keeps the moves coming when the pointer leaves the window. It also serves as the
  // loop's condition, so the drag ends when another window takes it.
  SetCapture(window);
  MSG msg;
  while (GetCapture() == window) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // A quit message fetched here is posted again, since the thread's outer loop would otherwise
      // not see it. An error from GetMessage, which is -1, just ends the drag.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.hwnd == window) {
      if (msg.message == WM_MOUSEMOVE) {
        move(Point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
        continue;
      }
      if (msg.message == WM_LBUTTONUP) break;
      if (msg.message == WM_RBUTTONDOWN) {
        // The right press is used up here whether or not it ends the drag. While the drag goes on
        // its release is dropped as well, so the window procedure does not get half a click.
        if (right()) break;
        continue;
      }
      if (msg.message == WM_RBUTTONUP) continue;
    }
    // Everything else is dispatched as usual, so paints, timers and other windows keep working,
    // and their handlers can run in the middle of a drag.
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Released only if this window still has it, since by now the capture may belong to another
  // window.
  if (GetCapture() == window) ReleaseCapture();
  // Callers confine the pointer before they start the drag. Lifting that here covers every way out
  // of the loop.
  ReleaseMouseConfinement();
}

void RedrawPanelParts(WindowSet& w, PanelView& v) {
  if (v.image == nullptr) return;
  LockGuard display(P(w).locks.display);
  DrawSlider(w, v.image, kPanelVolumeSlider);
  DrawSlider(w, v.image, kPanelVelocitySlider);
  DrawValueReadout(w, v.image);
  for (int32_t c : {kPanelVolumeSlider, kPanelVelocitySlider, kPanelValue}) ShowPanelRect(v, PanelRect(c));
}

// The shared value read-out shows this slider from now on.
void TakeValueReadout(Plugin& p, int32_t slider) {
  p.view.panel.readout = slider == kPanelVolumeSlider ? ValueReadout::kVolume : ValueReadout::kVelocityScale;
  // Needed together with the line above: with this flag still set, the next DrawPanelValueReadout
  // would set the read-out back to none.
  NoteEditorOf(p).sliderReadout = false;
}

void SetSlider(Plugin& p, int32_t slider, int32_t value) {
  const int32_t track = CurrentPanelTrack(p);
  if (slider == kPanelVolumeSlider) {
    SetTrackVolume(p, track, value);
  } else {
    SetTrackVelocityScale(p, track, value);
  }
}

void SliderDrag(WindowSet& w, PanelView& v, HWND window, int32_t slider) {
  Plugin& p = P(w);
  // Without a current track there is no setting to change, so the drag does not start.
  if (v.sliderDrag || CurrentPanelTrack(p) < 0) return;
  v.sliderDrag = true;
  const int32_t th = TitleHeight(w);
  const Rect& r = PanelRect(slider);
  TakeValueReadout(p, slider);
  SetCursor(PluginCursor(w.skin, kCursorHand));
  // The pointer goes onto the knob, within the slider 6 pixels in from its
  // left edge.
  const int32_t start = SliderValueOf(p, slider);
  // The pointer is put 5 pixels above the knob's last row: with the knob's bottom at 100 and a
  // title bar of 20 it goes to y 115.
  POINT at{r.left + 6, SliderKnobBottom(r, start) - 5 + th};
  ClientToScreen(window, &at);
  SetCursorPos(at.x, at.y);
  ClipCursorToClient(window, Rect{r.left + 6, r.top, r.right, r.bottom}, 0, th);
  // Starts at the y the pointer was just moved to, so the mouse move caused by SetCursorPos counts
  // as no travel.
  int32_t lastY = SliderKnobBottom(r, start) - 5 + th;
  RedrawPanelParts(w, v);
  TrackLeftDrag(
      window,
      [&](Point pt) {
        const int32_t value = SliderValueOf(p, slider);
        const int32_t next = DragSliderValue(value, lastY, pt.y);
        // Follows the pointer even when the value stays the same, so each move is measured from
        // the one before it and not from the last change.
        lastY = pt.y;
        if (next == value) return;
        SetSlider(p, slider, next);
        RedrawPanelParts(w, v);
      },
      [&] {
        // A right press sets the default value, and returning true ends the drag with it.
        SetSlider(p, slider, slider == kPanelVolumeSlider ? kDefaultVolume : kDefaultVelocityScale);
        RedrawPanelParts(w, v);
        return true;
      });
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  v.sliderDrag = false;
  // Told once at the end of the drag, not for every move in between.
  NotifySessionChanged(p);
}

void StepSlider(WindowSet& w, PanelView& v, int32_t slider, bool up) {
  Plugin& p = P(w);
  if (CurrentPanelTrack(p) < 0) return;
  TakeValueReadout(p, slider);
  SetSlider(p, slider, StepSliderValue(SliderValueOf(p, slider), up));
  RedrawPanelParts(w, v);
  NotifySessionChanged(p);
}

// Sounds the key under the mouse while the button is held, moving from key
// to key with the pointer.
void PlayKeyDrag(WindowSet& w, HWND window, Point first) {
  Plugin& p = P(w);
  const int32_t th = TitleHeight(w);
  ClipCursorToClient(window, PanelRect(kPanelKeyboard), 0, th);
  // Holds the one key that sounds now, or kNoKey. On each change the old key is silenced before
  // the new one starts, so at most one sounds.
  int32_t sounding = KeyAtMouse(Point{first.x, first.y - th});
  if (sounding != kNoKey) SoundPanelKey(p, sounding, true);
  TrackLeftDrag(
      window,
      [&](Point pt) {
        const int32_t key = KeyAtMouse(Point{pt.x, pt.y - th});
        if (key == sounding) return;
        if (sounding != kNoKey) SoundPanelKey(p, sounding, false);
        sounding = key;
        if (sounding != kNoKey) SoundPanelKey(p, sounding, true);
      },
      [] { return false; });
  // Reached when the capture is lost as well as at the release, so the last key is not left
  // sounding.
  if (sounding != kNoKey) SoundPanelKey(p, sounding, false);
}

// From the note-name read-out: the pointer jumps to the active note's key
// and auditions the keys it moves over; at the release the active note (in
// select mode the selection) is transposed to the key that sounds last.
void PitchDrag(WindowSet& w, HWND window) {
  Plugin& p = P(w);
  const int32_t note = p.edit.activeNote.note;
  // Needs an active note with a valid number and a note-on; without them the press does nothing.
  if (note < 0 || note > 127 || p.edit.activeNote.onIndex == kNoIndex) return;
  const int32_t th = TitleHeight(w);
  SetCursor(PluginCursor(w.skin, kCursorHand));
  const Point key = KeyPointerPosition(note);
  POINT at{key.x, key.y + th};
  ClientToScreen(window, &at);
  SetCursorPos(at.x, at.y);
  ClipCursorToClient(window, PanelRect(kPanelKeyboard), 0, th);
  int32_t sounding = note;
  SoundPanelKey(p, sounding, true);
  TrackLeftDrag(
      window,
      [&](Point pt) {
        const int32_t k = KeyAtMouse(Point{pt.x, pt.y - th});
        // Unlike PlayKeyDrag, a place between keys leaves the last key sounding. `sounding` is
        // therefore a real key throughout, and the transposition below can rely on it.
        if (k == sounding || k == kNoKey) return;
        SoundPanelKey(p, sounding, false);
        sounding = k;
        SoundPanelKey(p, sounding, true);
      },
      [] { return false; });
  SoundPanelKey(p, sounding, false);
  SetCursor(p.host.transportMode == kModeLive ? PluginCursor(w.skin, kCursorLiveMode) : LoadCursor(nullptr, IDC_ARROW));
  // From note 60 to key 64 this transposes by 4. Ending on the key it began with makes no edit.
  if (sounding != note) TransposeNotes(p, sounding - note);
  const Rect& r = PanelRect(kPanelNoteName);
  // The pointer goes back to the middle of the note-name read-out, where the drag was started.
  POINT back{(r.left + r.right) / 2, (r.top + r.bottom) / 2 + th};
  ClientToScreen(window, &back);
  SetCursorPos(back.x, back.y);
}

// Toggles the selection of the rows the pointer passes over the number
// boxes; with Alt the host hears of it and the toggling goes on from where
// the last drag ended.
constexpr int32_t kSelectEdgeZonePx = 8 + 3;

void SelectTracksByDrag(WindowSet& w, HWND window, Point first, bool alt) {
  Plugin& p = P(w);
  const MultitrackLayout l = LayoutOf(w, window);
  const MtHit hit = HitTestMultitrack(first, l, p.view.firstVisibleRow);
  if (hit.row < 0) return;
  PanelState& panel = p.view.panel;
  if (alt) SendHostService(p, kSvcAltDown, 0);
  int32_t at = hit.row;
  // -1 says that no row came before, so the drag begins afresh at the pressed row.
  ToggleRowsPassed(p, alt ? panel.lastSelectRow : -1, at);
  Notify(p, &WindowNotices::redrawMultitrack);
  ClipCursorToClient(window, Rect{0, l.panelBottom, l.headerRight - 1, l.rowsBottom - 1}, 0, 0);
  TrackLeftDrag(
      window,
      [&](Point pt) {
        // Near the top or bottom of the rows the list scrolls a row.
        const int32_t first = p.view.firstVisibleRow;
        // The list moves one row for each mouse move inside the edge zone, not with time: a
        // pointer at rest there does not scroll.
        if (pt.y < l.panelBottom + kSelectEdgeZonePx) {
          p.view.firstVisibleRow = ClampFirstRow(first - 1, l.visibleRows);
        } else if (pt.y >= l.rowsBottom - kSelectEdgeZonePx) {
          p.view.firstVisibleRow = ClampFirstRow(first + 1, l.visibleRows);
        }
        if (p.view.firstVisibleRow != first) Notify(p, &WindowNotices::redrawMultitrack);
        const int32_t screenRow = ScreenRowAtY(l, pt.y);
        if (screenRow < 0) return;
        // The row comes from the scroll position just updated. It is capped at the last track
        // because the window can show more rows than remain below the first visible one.
        const int32_t row = std::min(p.view.firstVisibleRow + screenRow, kTrackCount - 1);
        if (row == at) return;
        // Gets the previous row as well as the new one, because a fast move can jump over rows
        // between two messages.
        ToggleRowsPassed(p, at, row);
        at = row;
        Notify(p, &WindowNotices::redrawMultitrack);
      },
      [] { return false; });
  // Kept after every drag, with or without Alt, for the next Alt drag to go on from.
  panel.lastSelectRow = at;
}

// ---------------------------------------------------------------------------
// Popups.

int32_t PopupAt(WindowSet& w, HWND window, const MenuList& items, Point mouse) {
  POINT at{mouse.x + 4, mouse.y + 4};
  ClientToScreen(window, &at);
  // Stands while the menu is up. The menu runs its own message loop, so window code can be entered
  // again before TrackMenuList returns.
  w.inPopup = true;
  const int32_t index = TrackMenuList(window, items, at);
  w.inPopup = false;
  // Gives the chosen item's id, not its position. Closing the menu without a choice gives
  // kNoMenuChoice.
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return kNoMenuChoice;
  return items[static_cast<size_t>(index)].id;
}

PromptPlace PlaceAt(WindowSet& w, HWND window, Point mouse) {
  POINT at{mouse.x, mouse.y};
  ClientToScreen(window, &at);
  PromptPlace place;
  place.mouseX = at.x;
  place.mouseY = at.y;
  place.screenWidth = w.screen.widthPx;
  place.screenHeight = w.screen.heightPx;
  return place;
}

void MeterMenuAt(WindowSet& w, HWND window, Point mouse) {
  Plugin& p = P(w);
  if (!CommandMenusAvailable(p)) return;
  const int32_t chosen = PopupAt(w, window, MeterMenu(), mouse);
  if (chosen == kNoMenuChoice) return;
  RunMeterMenuCommand(p, chosen, PlaceAt(w, window, mouse), p.view.range.start, p.view.range.end);
}

void RecordArmMenuAt(WindowSet& w, HWND window, int32_t track, Point mouse) {
  Plugin& p = P(w);
  if (!IsValidTrack(track) || p.host.transportMode != kModeStopped) return;
  const int32_t input = p.store.settings.recordInput[track];
  // The menu is built anew and shown again as long as the choice asks for it. It ends when an
  // input is chosen, which arms the track, when the menu is dismissed, or when the choice needs no
  // further menu.
  for (;;) {
    const int32_t chosen = PopupAt(w, window, RecordArmMenu(p, input), mouse);
    if (chosen == kNoMenuChoice) return;
    const RecordArmChoice choice = ChooseRecordArmItem(p, input, chosen);
    if (choice.input != kNoInput) {
      ArmTrack(p, track, choice.input);
      return;
    }
    if (!choice.showAgain) return;
  }
}

// ---------------------------------------------------------------------------
// The grid-note picker.

void ClosePicker(WindowSet& w, PanelView& v) {
  if (v.picker == nullptr) return;
  HWND picker = v.picker;
  // Cleared before the window is destroyed: DestroyWindow sends WM_NCDESTROY to PickerProc before
  // it returns, and by then the view should no longer name this window.
  v.picker = nullptr;
  DestroyWindow(picker);
  Notify(P(w), &WindowNotices::redrawMultitrack);
  if (v.window != nullptr) SetFocus(v.window);
}

LRESULT CALLBACK PickerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* w = reinterpret_cast<WindowSet*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  PanelView* v = w != nullptr ? ViewOf(w->windows.multitrack) : nullptr;
  if (w == nullptr || v == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PaintDc paint(window);
      HDC dc = paint.get();
      DrawTitleBar(w->skin, window, dc, true, false);
      SelectObject(dc, w->skin.hostFont ? static_cast<HGDIOBJ>(w->skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
      DrawTitleText(w->skin, dc, kPickerCaption, kPickerCaptionRgb, TitleHeight(*w));
      DrawWholeSkinBitmap(w->skin, dc, 0, TitleHeight(*w), kSkinMtNotes);
      return 0;
    }
    // Reports the background as erased, so Windows does not fill it before WM_PAINT draws over it,
    // which would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
      const int32_t index = PickGridIndex(Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, TitleHeight(*w));
      // A click that picks no cell (the title bar, a label, outside the
      // cells) only closes the picker.
      if (index >= 0) PickGridCell(P(*w), index);
      ClosePicker(*w, *v);
      return 0;
    }
    case WM_NCDESTROY: {
      // The window's last message: the class procedure is put back and then given the message, so
      // that its own clean-up still runs. The picker field is cleared here too, for the case that
      // the window goes without ClosePicker.
      const WNDPROC classProc = v->pickerClassProc;
      if (v->picker == window) v->picker = nullptr;
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(classProc));
      return CallWindowProcA(classProc, window, message, wParam, lParam);
    }
    default: break;
  }
  return CallWindowProcA(v->pickerClassProc, window, message, wParam, lParam);
}

void OpenGridPicker(WindowSet& w, PanelView& v, HWND window) {
  // A second press on the grid button closes the open picker, so there is one at most.
  if (v.picker != nullptr) {
    ClosePicker(w, v);
    return;
  }
  if (!w.registered[kClassMessage]) return;
  const Rect& r = PanelRect(kPanelGridNote);
  const Size notes = UsableSkinSize(w.skin.sizes, kSkinMtNotes);
  const DWORD style = WS_POPUP | WS_DLGFRAME;
  // The client area is the note bitmap with a title bar above it; AdjustWindowRectEx then adds the
  // frame, as CreateWindowEx expects the outer size.
  RECT outer{0, 0, notes.widthPx, notes.heightPx + TitleHeight(w)};
  AdjustWindowRectEx(&outer, style, FALSE, WS_EX_TOPMOST);
  POINT at{r.right + 4, r.top + 4 + TitleHeight(w)};
  ClientToScreen(window, &at);
  HWND picker = CreateWindowExA(WS_EX_TOPMOST, kWindowClassNames[kClassMessage], kPickerCaption, style, at.x, at.y,
                                outer.right - outer.left, outer.bottom - outer.top, window, nullptr, w.instance, &w);
  if (picker == nullptr) return;
  v.pickerClassProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(picker, GWLP_WNDPROC));
  // The procedure is swapped after creation, so the messages of the creation itself go to the
  // class procedure. It must be done before ShowWindow for the first paint to reach PickerProc.
  SetWindowLongPtrA(picker, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PickerProc));
  v.picker = picker;
  ShowWindow(picker, SW_SHOW);
  UpdateWindow(picker);
}

// ---------------------------------------------------------------------------
// Presses.

void PanelPress(WindowSet& w, PanelView& v, HWND window, Point mouse) {
  Plugin& p = P(w);
  const int32_t th = TitleHeight(w);
  // Hit tests use this point without the title bar, while drags and menus get the window point
  // `mouse`.
  const Point pt{mouse.x, mouse.y - th};
  const uint32_t mode = p.host.transportMode;
  switch (PanelControlAt(pt)) {
    case kPanelStop:
      if (mode != kModeStopped) SendHostService(p, kSvcStop, 0);
      break;
    case kPanelPlay:
      if (mode == kModePlaying) {
        // Play pressed during playback does not restart it: it punches out when recording is
        // punched in and otherwise does nothing.
        if (p.recording.phase.load() == kPhasePunchedIn) SetPunchOut(p, p.host.lastPosition);
      } else {
        SendHostService(p, kSvcStart, 0);
      }
      break;
    case kPanelRecord:
      // With no track armed the record button does nothing. From a stop, the punch is armed before
      // the start is sent, so playback begins with it set. During playback the punch-in is set at
      // the last known position. In other modes nothing happens.
      if (!AnyTrackArmed(p)) break;
      if (mode == kModeStopped) {
        SetPunchArmed(p, true);
        SendHostService(p, kSvcStart, 0);
      } else if (mode == kModePlaying) {
        SetPunchArmed(p, true);
        SetPunchIn(p, p.host.lastPosition);
      }
      break;
    case kPanelGridNote: OpenGridPicker(w, v, window); break;
    case kPanelGridLink: ToggleGridLink(p); break;
    // The field is split at its middle: from 100 to 140 a press at 121 or beyond passes true, one
    // at 120 or before passes false.
    case kPanelTempo: RequestNudge(p, pt.x > (PanelRect(kPanelTempo).left + PanelRect(kPanelTempo).right) / 2); break;
    case kPanelTimeSignature: MeterMenuAt(w, window, mouse); break;
    case kPanelAudioMute: ToggleAudioMute(p); break;
    case kPanelGlobalMute: ToggleGlobalMute(p); break;
    case kPanelExclusiveSolo: ToggleExclusiveSolo(p); break;
    case kPanelVolumeSlider:
    case kPanelVelocitySlider: SliderDrag(w, v, window, PanelControlAt(pt)); break;
    case kPanelVolumeUp: StepSlider(w, v, kPanelVolumeSlider, true); break;
    case kPanelVolumeDown: StepSlider(w, v, kPanelVolumeSlider, false); break;
    case kPanelVelocityUp: StepSlider(w, v, kPanelVelocitySlider, true); break;
    case kPanelVelocityDown: StepSlider(w, v, kPanelVelocitySlider, false); break;
    case kPanelKeyboard: PlayKeyDrag(w, window, mouse); break;
    case kPanelNoteName: PitchDrag(w, window); break;
    case kPanelNoteDown:
    case kPanelNoteUp: NudgePitch(p, PanelControlAt(pt) == kPanelNoteUp); break;
    case kPanelOnVelocityDown:
    case kPanelOnVelocityUp: NudgeVelocity(p, false, PanelControlAt(pt) == kPanelOnVelocityUp); break;
    case kPanelOffVelocityDown:
    case kPanelOffVelocityUp: NudgeVelocity(p, true, PanelControlAt(pt) == kPanelOffVelocityUp); break;
    case kPanelStartDown:
    // The flag is true for the Down control here and for the length below, the other way round
    // from the pitch and velocity nudges above.
    case kPanelStartUp: NudgeStart(p, PanelControlAt(pt) == kPanelStartDown); break;
    case kPanelLengthDown:
    case kPanelLengthUp: NudgeEnd(p, PanelControlAt(pt) == kPanelLengthDown); break;
    case kPanelInputMonitor: ToggleMonitoring(p); break;
    case kPanelOnVelocity:
    case kPanelOffVelocity:
    case kPanelStart:
    case kPanelLength: NoteReadoutPress(w, window, PanelControlAt(pt), mouse); break;
    default: return;  // the note editor's, the controller view's and step entry's controls (and
                      // the tempo menu, which step entry's view carries out)
  }
}

void PanelRightPress(WindowSet& w, HWND window, Point mouse) {
  Plugin& p = P(w);
  const Point pt{mouse.x, mouse.y - TitleHeight(w)};
  const int32_t control = PanelControlAt(pt);
  switch (control) {
    case kPanelInputMonitor: {
      const int32_t chosen = PopupAt(w, window, MonitorPortMenu(p), mouse);
      if (chosen != kNoMenuChoice) ChooseMonitorPort(p, chosen);
      break;
    }
    case kPanelNoteName: ClearActiveNote(p); break;  // the note read-outs go blank with it
    case kPanelVolumeSlider: ResendVolume(p, CurrentPanelTrack(p)); break;
    case kPanelVelocitySlider: ApplyVelocityScaleToTrack(p); break;
    default: break;
  }
}

void RowButtonPress(WindowSet& w, HWND window, MtArea area, Point mouse) {
  Plugin& p = P(w);
  const MtHit hit = HitTestMultitrack(mouse, LayoutOf(w, window), p.view.firstVisibleRow);
  if (hit.row < 0) return;
  // The hit gives a row of the list; rowOrder turns it into the track, which is what the commands
  // take.
  const int32_t track = p.store.rowOrder[hit.row];
  switch (area) {
    case MtArea::kMute: ToggleTrackMute(p, track); break;
    case MtArea::kSolo: ToggleTrackSolo(p, track, KeyDown(VK_CONTROL)); break;
    case MtArea::kRecordArm: ToggleRecordArm(p, track); break;
    default: break;
  }
}

}  // namespace

void AttachPanelView(WindowSet& w, HWND window) {
  // A second call for the same window changes nothing, so the view and its open picker are not
  // replaced.
  if (window == nullptr || w.plugin == nullptr || ViewOf(window) != nullptr) return;
  auto v = std::make_unique<PanelView>();
  v->set = &w;
  v->window = window;
  // The window property now owns the view; DetachPanelView takes it back and frees it.
  SetPropA(window, kPanelProperty, v.release());
  WorkerDraws& d = w.plugin->ui.draws;
  // The hooks capture nothing and cast their context to a WindowSet, so the context passed along
  // with them must be this window set.
  d.updateKeyLights = [](void* x, Plugin&, int32_t note) { UpdateKeyLights(*static_cast<WindowSet*>(x), note); };
  d.clearKeyLights = [](void* x, Plugin&) { UpdateKeyLights(*static_cast<WindowSet*>(x), -1); };
  d.updateLevelMeters = [](void* x, Plugin&) { UpdateLevelMeters(*static_cast<WindowSet*>(x)); };
  d.lightRecordButton = [](void* x, Plugin&, bool on) { LightRecordButton(*static_cast<WindowSet*>(x), on); };
  w.plugin->ui.notices.lightTransportButton = [](void* x, Plugin&, TransportButton which) {
    LightTransportButtons(*static_cast<WindowSet*>(x), which);
  };
}

void DetachPanelView(WindowSet& w, HWND window) {
  PanelView* raw = ViewOf(window);
  if (raw == nullptr) return;
  // Takes the view back from the property. It is freed when the function returns, after the
  // display lock below has been given up.
  std::unique_ptr<PanelView> v(raw);
  // Goes first, while the property is still set: PickerProc looks the view up to put the class
  // procedure back as the picker is destroyed.
  if (v->picker != nullptr) DestroyWindow(v->picker);
  if (w.plugin != nullptr) {
    // Waits for a worker's draw in progress. A later one takes the same lock, finds no view and
    // returns, so none can still be using the view when it is freed.
    LockGuard display(w.plugin->locks.display);
    WorkerDraws& d = w.plugin->ui.draws;
    d.updateKeyLights = nullptr;
    d.clearKeyLights = nullptr;
    d.updateLevelMeters = nullptr;
    d.lightRecordButton = nullptr;
    w.plugin->ui.notices.lightTransportButton = nullptr;
    RemovePropA(window, kPanelProperty);
  } else {
    RemovePropA(window, kPanelProperty);
  }
}

void DrawPanel(WindowSet& w, HWND window, HDC dc) {
  PanelView* v = ViewOf(window);
  if (v == nullptr || w.plugin == nullptr) return;
  const Plugin& p = *w.plugin;
  const MuteSoloState& s = p.view.panel.mute;
  // Kept after the paint for the partial draws, so the context must stay valid until the next
  // paint or the detach. Until the first paint it is null, and those draws do nothing.
  v->image = dc;
  v->lit.fill(false);  // the panel bitmap was just drawn: every key is out
  DrawTransportButtons(w, dc);
  DrawGridButton(w, dc);
  DrawLitButton(w, dc, kPanelGridLink, kSkinMtLiteBlue, p.edit.gridLink);
  DrawLitButton(w, dc, kPanelInputMonitor, kSkinMtLiteGreen, MonitoringIsOn(p));
  DrawLitButton(w, dc, kPanelAudioMute, kSkinMtLiteGreen, s.audioMute);
  DrawLitButton(w, dc, kPanelGlobalMute, kSkinMtLiteGreen, s.globalMute);
  DrawLitButton(w, dc, kPanelExclusiveSolo, kSkinMtLiteYellow, s.exclusiveSolo);
  DrawSlider(w, dc, kPanelVolumeSlider);
  DrawSlider(w, dc, kPanelVelocitySlider);
  DrawNoteReadouts(w, dc, TitleHeight(w));
}

// Settles who has the shared value field before drawing: after the change to none,
// DrawValueReadout leaves the field as it is.
void DrawPanelValueReadout(WindowSet& w, HDC dc) {
  if (w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  // The controller slider's read-out took the field over since.
  if (NoteEditorOf(p).sliderReadout) p.view.panel.readout = ValueReadout::kNone;
  DrawValueReadout(w, dc);
}

// Draws just what is lit, on a row background that must already be in place; nothing here puts a
// light out. `row` counts in the list, and `top` is the row's y in the image.
void DrawRowPanelControls(WindowSet& w, HDC dc, int32_t top, int32_t row) {
  if (w.plugin == nullptr || row < 0 || row >= kTrackCount) return;
  Plugin& p = *w.plugin;
  const int32_t track = p.store.rowOrder[row];
  if (!IsValidTrack(track)) return;
  const size_t k = static_cast<size_t>(track);
  const MuteSoloState& s = p.view.panel.mute;
  auto light = [&](const Rect& r, SkinBitmapId lit) {
    DrawSkinBitmap(w.skin, dc, r.left, r.top + top, RectWidth(r), RectHeight(r), lit, 0, 0);
  };
  if (s.ownMute[k] || s.globalMuted[k]) light(kRowMute, kSkinMtLiteGreen);
  if (s.soloed[k]) light(kRowSolo, kSkinMtLiteYellow);
  if (p.recording.armedMark[k] != kMarkNotArmed) light(kRowRecordArm, kSkinMtLiteRed);
  // A repaint in stopped mode shows an empty meter even if a level was left from playing.
  if (p.host.transportMode == kModeStopped) p.view.panel.meterLevel[k] = 0;
  DrawMeter(w, dc, top, p.view.panel.meterLevel[k]);
  if (p.view.panel.selected[k]) {
    const Rect& r = kRowNumberBox;
    // Inverts the finished number box to mark a selected track. Doing it twice on the same
    // background would make the mark vanish.
    PatBlt(dc, r.left, r.top + top, RectWidth(r), RectHeight(r), DSTINVERT);
  }
}

// False means the action is not one of the panel's. True is also given when the press had no
// effect, and the window is redrawn all the same.
bool CarryPanelAction(WindowSet& w, HWND window, const MtDecision& d, Point mouse) {
  PanelView* v = ViewOf(window);
  if (v == nullptr || w.plugin == nullptr) return false;
  Plugin& p = *w.plugin;
  switch (d.action) {
    case MtAction::kPanel: PanelPress(w, *v, window, mouse); break;
    case MtAction::kPanelRight: PanelRightPress(w, window, mouse); break;
    case MtAction::kToggleGridLink: ToggleGridLink(p); break;
    // For a row button, d.value carries the MtArea that was hit.
    case MtAction::kRowButton: RowButtonPress(w, window, static_cast<MtArea>(d.value), mouse); break;
    case MtAction::kTrackSelectDrag: SelectTracksByDrag(w, window, mouse, KeyDown(VK_MENU)); break;
    case MtAction::kPanelAltCtrl: SelectAllTracks(p); break;
    case MtAction::kClearTrackSelection: ClearTrackSelection(p); break;
    case MtAction::kRecordArmMenu: {
      const MtHit hit = HitTestMultitrack(mouse, LayoutOf(w, window), p.view.firstVisibleRow);
      if (hit.row >= 0) RecordArmMenuAt(w, window, p.store.rowOrder[hit.row], mouse);
      break;
    }
    default: return false;
  }
  Notify(p, &WindowNotices::redrawMultitrack);
  return true;
}

void PanelFollowsCurrentTrack(WindowSet& w) {
  if (w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  const MuteSoloState& s = p.view.panel.mute;
  const int32_t track = CurrentPanelTrack(p);
  // While exclusive solo is on, the solo moves along to the current track. Nothing is done when
  // that track is the one already followed.
  if (s.exclusiveSolo && track != s.followedTrack) SoloFollowsTrack(p, track);
}

void LightKeysAtNow(WindowSet& w) {
  if (w.plugin == nullptr) return;
  Plugin& p = *w.plugin;
  // Covers the stopped and live modes, where the lights show the notes that lie at the now
  // position. In other modes UpdateKeyLights sets them from what actually sounds.
  if (p.host.transportMode != kModeStopped && p.host.transportMode != kModeLive) return;
  bool atNow[kKeyCount] = {};
  // The notes are gathered before the display lock is taken, which keeps the time under it short
  // and the lock order the same as in UpdateKeyLights.
  NotesSoundingAt(p, CurrentPanelTrack(p), p.host.nowPosition, atNow);
  uint8_t sounding[kKeyCount] = {};
  for (int32_t n = 0; n < kKeyCount; ++n) sounding[n] = atNow[n] ? 1 : 0;
  LockGuard display(p.locks.display);
  PanelView* v = ViewOf(w.windows.multitrack);
  if (v != nullptr) UpdateKeyLightsOf(*v, sounding, -1);
}
