/*
 * Runs three modes of the multitrack window, step entry, step drawing and the measure map, from
 * mouse press to overlay. Their state is kept per plug-in address in maps behind one lock, and
 * StepMapOf creates it at first use. Notes and timer ticks from other threads are queued or
 * claimed and a message is posted; HandleStepMessage then does the work on the window thread.
 * InstallStepWindow hooks the transport and hide notices in front of those already there and sets
 * the worker callbacks; ReleaseStepWindow undoes this and resets the state. The press, action and
 * message handlers return true when they used up the input and false to leave it to the caller.
 */
#include "ui/win32/step_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "edit/edit_state.h"
#include "engine/ports.h"
#include "engine/recording.h"
#include "host/edit_commands.h"
#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/tempo_commands.h"
#include "ui/note_editor_model.h"
#include "ui/skin_layout.h"
#include "ui/step_map_model.h"
#include "ui/win32/gdi.h"
#include "ui/win32/menu_builder.h"
#include "ui/win32/skin.h"
#include "ui/win32/window_set.h"

namespace {

constexpr COLORREF kAnchorRgb = ToColorRef(255, 160, 0);
constexpr COLORREF kDragMeasureRgb = ToColorRef(255, 255, 255);
constexpr COLORREF kDragBeatRgb = ToColorRef(150, 150, 150);
constexpr COLORREF kReadoutRgb = ToColorRef(230, 230, 120);
// Size of the stack buffers that empty the input queue; a read that returns fewer than this means
// the queue has run dry.
constexpr uint32_t kStepInputBatch = 64;

// Guards the three maps g_states, g_readouts and g_chained, not the contents of the states. It is
// not recursive, and StepMapOf and ReadoutsOf both take it, so neither may be called while it is
// held.
std::mutex g_statesLock;
// Keyed by address alone. Entries are never erased, so a reference from StepMapOf stays valid
// after the lock is dropped.
std::map<const Plugin*, std::unique_ptr<StepMapState>> g_states;

// Needs w.plugin to be set. ReleaseStepWindow, LeaveMeasureMapMode, FollowMetronome and
// EndStepModes test it for null before they come here.
Plugin& P(WindowSet& w) { return *w.plugin; }

// Maps the current row through the row order to a track. The result is -1 when the row is out of
// range or holds no valid track, so test it before indexing a per-track array.
int32_t CurrentTrack(const Plugin& p) {
  const int32_t row = p.store.currentRow;
  if (row < 0 || row >= kTrackCount) return -1;
  const int32_t track = p.store.rowOrder[row];
  return IsValidTrack(track) ? track : -1;
}

int32_t TitleHeight(WindowSet& w) { return w.skin.layout.titleBarHeight; }

// The panel rectangles are stored as if the title bar had no height, so the hit test shifts them
// down by it. DrawStepOverlay and FollowMetronome add the same offset.
bool OnPanelControl(WindowSet& w, PanelControl c, Point pt) {
  return RectContains(kPanelRects[c], pt, 0, TitleHeight(w));
}

uint32_t PositionAtX(const Plugin& p, const MultitrackLayout& l, int32_t x) {
  return XToPosition(x, p.view.scrollSample, p.view.zoomSamplesPerPixel, l.trackAreaLeft);
}

// The inverse of PositionAtX with the same scroll and zoom. The result is held between -1 and
// 1048576 so that a position far out of view still fits 32 bits; callers compare it with the track
// area to see whether it shows.
int32_t XAtPosition(const Plugin& p, const MultitrackLayout& l, uint32_t position) {
  return static_cast<int32_t>(std::clamp<int64_t>(
      PositionToX(position, p.view.scrollSample, p.view.zoomSamplesPerPixel, l.trackAreaLeft), -1, 1 << 20));
}

RulerLines LinesOf(const RulerWalk& ruler) { return RulerLines{ruler.measureLines.data(), ruler.beatLines.data()}; }

// The screen row of the current row, or -1 when it is not shown.
int32_t CurrentScreenRow(const Plugin& p, const MultitrackLayout& l) {
  const int32_t screenRow = p.store.currentRow - p.view.firstVisibleRow;
  return screenRow >= 0 && screenRow < l.visibleRows ? screenRow : -1;
}

// Indexes the settings by track, so the track must be valid; both callers return early on a
// negative one.
RowPitch PitchOfRow(const Plugin& p, const MultitrackLayout& l, int32_t screenRow, int32_t track) {
  RowPitch r;
  r.rowTop = RowTopY(l, screenRow);
  r.rowHeight = l.rowHeightPx;
  r.lowNote = p.store.settings.lowNote[track];
  r.noteSpan = p.store.settings.noteSpan[track];
  return r;
}

// Left and top edges are inside, right and bottom edges outside: with clientWidthPx 800 the last
// column that counts is 799.
bool InNoteArea(const MultitrackLayout& l, Point pt) {
  return pt.x >= l.trackAreaLeft && pt.x < l.clientWidthPx && pt.y >= l.panelBottom && pt.y < l.rowsBottom;
}

void Redraw(HWND window) { InvalidateRect(window, nullptr, FALSE); }

// Sets the plug-in's own now position before asking the host, so code that reads it next does not
// depend on the host's answer.
void Locate(Plugin& p, uint32_t position) {
  p.host.nowPosition = position;
  SendHostService(p, kSvcLocate, static_cast<int32_t>(position));
}

// The tempo menu at the mouse (stopped only): its commands on the marked
// range, "Adjust Measure Map" into or out of the mode.
void RunTempoMenu(WindowSet& w, HWND window, Point mouse) {
  Plugin& p = P(w);
  if (!CommandMenusAvailable(p)) return;
  MenuList items = TempoMenu();
  for (MenuItem& item : items)
    if (item.id == kTempoMenuToggleMeasureMap && StepMapOf(p).map.on) item.flags |= kMenuChecked;
  POINT at{mouse.x + 8, mouse.y + 8};
  ClientToScreen(window, &at);
  // Marks the time the popup is open. It is cleared before the choice is looked at, so a dismissed
  // menu leaves it false too.
  w.inPopup = true;
  const int32_t index = TrackMenuList(window, items, at);
  w.inPopup = false;
  if (index == kNoMenuChoice) return;
  const int32_t id = items[static_cast<size_t>(index)].id;
  // Handled here because the mode needs the window for its help, focus and cursor; the other
  // choices go to RunTempoMenuCommand with the marked range.
  if (id == kTempoMenuToggleMeasureMap) {
    ToggleMeasureMapMode(w, window);
    return;
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  const Rect screen = w.screen.virtualScreen;
  // The screen rectangle includes both edges, hence the + 1: 0 to 1919 is 1920 pixels wide.
  const PromptPlace place{cursor.x, cursor.y, screen.right - screen.left + 1, screen.bottom - screen.top + 1};
  // The end goes through a local that is stored back after the command, so an end the command
  // changes reaches the view's range.
  uint32_t rangeEnd = p.view.range.end;
  RunTempoMenuCommand(p, id, place, p.view.range.start, rangeEnd);
  p.view.range.end = rangeEnd;
}

// Texts of the note, start and length fields, drawn by DrawStepOverlay while drawing or a length
// drag is on. The dashes mean there is nothing to show.
struct Readouts {
  char note[16] = "- - -";
  char start[kPositionTextSize] = "- - -";
  char length[kPositionTextSize] = "- - -";
};
std::map<const Plugin*, Readouts> g_readouts;

// The lock covers the lookup alone. The reference outlives it because inserting into a std::map
// does not move other entries.
Readouts& ReadoutsOf(const Plugin& p) {
  std::lock_guard<std::mutex> guard(g_statesLock);
  return g_readouts[&p];
}

void ClearReadouts(const Plugin& p) { ReadoutsOf(p) = Readouts{}; }

// The end of step drawing's hover: the note off, the read-outs cleared.
void EndHover(Plugin& p, StepMapState& s) {
  // A pitch of -1 means no hover note; StepLeftPress then ignores presses in the note area.
  SetHoverNote(p, s, CurrentTrack(p), -1);
  ClearReadouts(p);
}

// A note for step entry, queued for the window thread (any thread): in step
// mode only.
void PostStepEntry(WindowSet& w, int32_t track, uint8_t status, uint8_t data1, uint8_t data2) {
  if (w.plugin == nullptr) return;
  StepMapState& s = StepMapOf(*w.plugin);
  // An atomic flag, so the input and timer threads can test for step mode without touching the
  // rest of the state.
  if (!s.acceptsStepInput.load()) return;
  // The message goes out after the input is in the queue, and not at all if the queue refused it.
  // One message may take several queued notes, so a later one can find the queue empty.
  if (PostStepInput(s.input, StepInput{track, status, data1, data2}) && w.windows.multitrack != nullptr)
    PostMessageA(w.windows.multitrack, kMsgStepInput, 0, 0);
}

// Empties the queue in batches: with 100 notes waiting it reads 64, then 36, and stops at the
// short batch. With exactly 64 a second, empty read ends the loop.
void TakeStepInput(WindowSet& w, HWND window) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  StepInput batch[kStepInputBatch];
  bool moved = false;
  for (;;) {
    const uint32_t n = TakeStepInputs(s.input, batch, kStepInputBatch);
    for (uint32_t i = 0; i < n; ++i) {
      const StepEventResult r = EnterStepEvent(p, s.step, batch[i].track, batch[i].status, batch[i].data1, batch[i].data2);
      moved = moved || r == kStepAdvanced;
    }
    if (n < kStepInputBatch) break;
  }
  // Done once after the whole queue, so a chord or a fast run of notes causes one redraw of the
  // now line and one chase at the final cursor.
  if (moved) {
    Notify(p, &WindowNotices::redrawNowLine);
    ChaseAtStepCursorFromWindow(p, s);
  }
  Redraw(window);
}

void TimerTick(WindowSet& w, HWND window) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  const bool moved = StepTimerTick(p, s.step, p.edit.gridLink);
  // Gives back the claim made in viewTimerTick. It must happen whether or not the cursor moved, or
  // no further tick would be posted.
  TimerTickHandled(s);
  if (moved) {
    Notify(p, &WindowNotices::redrawNowLine);
    ChaseAtStepCursorFromWindow(p, s);
    Redraw(window);
  }
}

// A modal loop of the Alt-drag: the line follows the mouse until the
// button comes up; the drop adjusts the map.
void RunMapDrag(WindowSet& w, HWND window, const MultitrackLayout& l) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  s.mapDragOn = true;
  // The drag line starts on the grabbed line itself, not under the mouse, and jumps to the mouse
  // at the first move.
  s.mapDragX = XAtPosition(p, l, s.map.grabbedLine);
  // With the capture, moves and the button release arrive here even when the mouse has left the
  // window.
  SetCapture(window);
  Redraw(window);
  // Paints now instead of waiting for the queue to run empty, so the line keeps up with the mouse.
  UpdateWindow(window);
  MSG msg;
  uint32_t drop = s.map.grabbedLine;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_MOUSEMOVE && msg.hwnd == window) {
      const int32_t x = GET_X_LPARAM(msg.lParam);
      // Under capture x can be negative or beyond the client width; the clamp keeps the line
      // inside the track area.
      s.mapDragX = std::clamp(x, l.trackAreaLeft, l.clientWidthPx - 1);
      drop = PositionAtX(p, l, s.mapDragX);
      Redraw(window);
      UpdateWindow(window);
      // Moves of this window are not dispatched, so StepMouseMove does not act on them during the
      // drag.
      continue;
    }
    // A release takes the position under the mouse. Escape or a cancelled mode puts the drop back
    // on the grabbed line, which the comparison after the loop treats as no change.
    if (msg.message == WM_LBUTTONUP || msg.message == WM_CANCELMODE || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) {
      if (msg.message == WM_LBUTTONUP) drop = PositionAtX(p, l, std::clamp(static_cast<int32_t>(GET_X_LPARAM(msg.lParam)), l.trackAreaLeft, l.clientWidthPx - 1));
      else drop = s.map.grabbedLine;
      break;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  ReleaseCapture();
  s.mapDragOn = false;
  s.mapDragX = -1;
  if (drop != s.map.grabbedLine) AdjustMeasureMap(p, s.map, drop);
  Redraw(window);
}

// A press while drawing: the note goes in; a button still down after
// 200 ms starts the length drag.
void DrawPress(WindowSet& w, HWND window, const MultitrackLayout& l) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  const int32_t track = CurrentTrack(p);
  StepDrawnNote drawn;
  // Nothing is drawn when there is no valid track or pitch to draw on, or the note was refused; no
  // drag starts then.
  if (AddStepDrawNote(p, s.drawOn, track, s.hoverNote, drawn) != kStepDrawDone) return;
  Redraw(window);
  // A non-zero result means the button came up within the 200 ms: a plain click, and the note
  // keeps the length it was given.
  if (WaitForMessage(w.skin, window, 200, WM_LBUTTONUP) != 0) return;
  // Still down: the length drag, unless the end is out of view.
  const int32_t endX = XAtPosition(p, l, drawn.endSample);
  if (endX < l.trackAreaLeft || endX >= l.clientWidthPx) return;
  // Unlike the map drag this one has no loop of its own. The flag makes StepMouseMove follow the
  // end, and the WM_LBUTTONUP case of HandleStepMessage finishes it.
  s.lengthDragOn = true;
  s.drawnTrack = track;
  s.drawnStart = drawn.startSample;
  s.drawnEnd = drawn.endSample;
  s.drawnOffIndex = drawn.offIndex;
  // The pointer is moved sideways onto the note's end and keeps its height, so the drag starts
  // from the present length without a jump.
  POINT at{endX, 0};
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(window, &cursor);
  at.y = cursor.y;
  ClientToScreen(window, &at);
  SetCursorPos(at.x, at.y);
  // The clip is one pixel high and as wide as the track area, so the mouse can move only sideways.
  ClipCursorToClient(window, Rect{l.trackAreaLeft, cursor.y, l.clientWidthPx - 1, cursor.y}, 0, 0);
  SetCapture(window);
  SetCursor(PluginCursor(w.skin, kCursorExtend));
  ClearRange(p.view.range);
  Locate(p, s.drawnEnd);
}

// The notice that was there before the modes' own (called first).
struct ChainedNotice {
  void (*light)(void* context, Plugin& p, TransportButton which) = nullptr;
  void (*hide)(void* context, Plugin& p, bool storeLayout) = nullptr;
};
std::map<const Plugin*, ChainedNotice> g_chained;

// Host window thread, command 2 and 3: a run starting ends step mode and
// step drawing first.
void OnTransportButton(void* context, Plugin& p, TransportButton which) {
  ChainedNotice before;
  {
    // Copied under the lock and called after it is released: a notice that came back into
    // StepMapOf would otherwise block on the same mutex.
    std::lock_guard<std::mutex> guard(g_statesLock);
    before = g_chained[&p];
  }
  if (before.light != nullptr) before.light(context, p, which);
  if (which != kButtonPlay) return;
  StepMapState& s = StepMapOf(p);
  const int32_t track = CurrentTrack(p);
  // Remembered before the toggles, which switch these flags off; it decides whether the window
  // needs a redraw.
  const bool wasOn = s.step.stepOn || s.drawOn;
  if (s.step.stepOn) ToggleStepModeFromWindow(p, s, track);
  if (s.drawOn) {
    ToggleStepDrawingFromWindow(p, s, track);
    ClearReadouts(p);
  }
  if (wasOn) Notify(p, &WindowNotices::redrawMultitrack);
}

// Host window thread, command 7 and the like: the plug-in windows close, and
// measure-map mode ends with them.
void OnHidePlugin(void* context, Plugin& p, bool storeLayout) {
  ChainedNotice before;
  {
    std::lock_guard<std::mutex> guard(g_statesLock);
    before = g_chained[&p];
  }
  // Runs before the earlier notice, so the mode's help message is closed while the windows are
  // still there. The context must be the WindowSet.
  if (context != nullptr) LeaveMeasureMapMode(*static_cast<WindowSet*>(context));
  if (before.hide != nullptr) before.hide(context, p, storeLayout);
}

}  // namespace

void EnterPanelKeyInStepMode(WindowSet& w, int32_t track, uint8_t status, uint8_t data1, uint8_t data2) {
  // The same queue as the input's notes, so both keep their order.
  PostStepEntry(w, track, status, data1, data2);
}

// The plug-in is used as a key and not read, so this works from other threads. The first call for
// an address creates a state with every mode off.
StepMapState& StepMapOf(const Plugin& p) {
  std::lock_guard<std::mutex> guard(g_statesLock);
  std::unique_ptr<StepMapState>& s = g_states[&p];
  if (!s) s = std::make_unique<StepMapState>();
  return *s;
}

void InstallStepWindow(WindowSet& w, HWND window) {
  Plugin& p = P(w);
  StepMapOf(p);
  WindowNotices& n = p.ui.notices;
  // Without this test a second install would record the hook as its own predecessor, and the next
  // transport button would recurse without end.
  if (n.lightTransportButton != &OnTransportButton) {
    {
      std::lock_guard<std::mutex> guard(g_statesLock);
      g_chained[&p].light = n.lightTransportButton;
    }
    n.lightTransportButton = &OnTransportButton;
  }
  if (n.hidePlugin != &OnHidePlugin) {
    {
      std::lock_guard<std::mutex> guard(g_statesLock);
      g_chained[&p].hide = n.hidePlugin;
    }
    n.hidePlugin = &OnHidePlugin;
  }
  WorkerDraws& d = p.ui.draws;
  // Set before the two callbacks, which get the WindowSet through it.
  d.context = &w;
  // Input thread: the message waits for the window thread.
  d.stepEntryInput = [](void* x, Plugin& pl, uint8_t status, uint8_t data1, uint8_t data2) {
    PostStepEntry(*static_cast<WindowSet*>(x), pl.recording.monitoringTrack.load(), status, data1, data2);
  };
  // View timer: one tick waits at a time.
  d.viewTimerTick = [](void* x, Plugin& pl) {
    WindowSet& set = *static_cast<WindowSet*>(x);
    StepMapState& s = StepMapOf(pl);
    // Outside step mode a tick ends here, with nothing claimed and nothing posted.
    if (!s.acceptsStepInput.load() || set.windows.multitrack == nullptr) return;
    if (ClaimTimerTick(s)) PostMessageA(set.windows.multitrack, kMsgStepTimerTick, 0, 0);
  };
  (void)window;
}

void ReleaseStepWindow(WindowSet& w) {
  if (w.plugin == nullptr) return;
  Plugin& p = P(w);
  LeaveMeasureMapMode(w);
  StepMapState& s = StepMapOf(p);
  // Refuses new input before the callbacks go and the queue is emptied, as another thread may be
  // inside PostStepEntry.
  s.acceptsStepInput.store(false);
  if (s.step.stepOn) ToggleStepModeFromWindow(p, s, CurrentTrack(p));
  p.ui.draws.stepEntryInput = nullptr;
  p.ui.draws.viewTimerTick = nullptr;
  // Unhooks only while this hook is still the one installed. If another was placed on top, it
  // stays, and the saved predecessor is kept for the calls it passes down.
  if (p.ui.notices.lightTransportButton == &OnTransportButton) {
    std::lock_guard<std::mutex> guard(g_statesLock);
    p.ui.notices.lightTransportButton = g_chained[&p].light;
    g_chained[&p].light = nullptr;
  }
  if (p.ui.notices.hidePlugin == &OnHidePlugin) {
    std::lock_guard<std::mutex> guard(g_statesLock);
    p.ui.notices.hidePlugin = g_chained[&p].hide;
    g_chained[&p].hide = nullptr;
  }
  // The state stays allocated (a late call from another thread may still
  // read it) but starts afresh: a plug-in loaded again at the same address
  // finds every mode off.
  s.map = MeasureMapState{};
  s.step = StepModeState{};
  s.drawOn = false;
  s.hoverNote = -1;
  s.lengthDragOn = false;
  s.mapDragOn = false;
  s.metronomeLit.store(false);
  s.tickPending.store(false);
  StepInput drained[kStepInputBatch];
  // Throws away notes still queued, with the same short-batch test as TakeStepInput, so they are
  // not entered in a later session.
  while (TakeStepInputs(s.input, drained, kStepInputBatch) == kStepInputBatch) {
  }
  ClearReadouts(p);
}

void FillStepModes(const Plugin& p, MultitrackModes& m) {
  const StepMapState& s = StepMapOf(p);
  m.measureMapMode = s.map.on;
  m.stepMode = s.step.stepOn;
}

void ToggleMeasureMapMode(WindowSet& w, HWND window) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  if (s.map.on) {
    LeaveMeasureMapMode(w);
    return;
  }
  // The measure map and the controller view are not on together; entering the one ends the other.
  if (p.edit.controllerView.on) p.edit.controllerView.on = false;
  ToggleMeasureMap(s.map);
  // The help stays until the mode ends, 340 x 150 to the upper left of the
  // note area's top-right corner.
  RECT client{};
  GetClientRect(window, &client);
  // A corner at screen (1000, 300) puts the 340 x 150 help at (660, 150), so its lower right
  // corner meets the corner of the note area.
  POINT corner{client.right, TitleHeight(w) + kPanelRects[kPanelKeyboard].bottom};
  ClientToScreen(window, &corner);
  Notify(p, &WindowNotices::showMessage, kMeasureMapTitle, kMeasureMapHelpText,
         static_cast<int32_t>(corner.x - kMeasureMapHelpWidthPx), static_cast<int32_t>(corner.y - kMeasureMapHelpHeightPx),
         kMeasureMapHelpWidthPx, kMeasureMapHelpHeightPx, int32_t{-1}, int32_t{-1});
  // Taken after the help is up, so that key presses come to this window.
  SetFocus(window);
  SetCursor(PluginCursor(w.skin, kCursorExtend));
  Redraw(window);
}

// Does nothing when the mode is off, so the menu, the hide notice and the release can all call it
// without a test of their own.
void LeaveMeasureMapMode(WindowSet& w) {
  if (w.plugin == nullptr) return;
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  if (!s.map.on) return;
  ToggleMeasureMap(s.map);
  Notify(p, &WindowNotices::closeMessage);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  if (w.windows.multitrack != nullptr) Redraw(w.windows.multitrack);
}

bool CarryStepAction(WindowSet& w, HWND window, const MultitrackLayout& l, const RulerWalk& ruler,
                     const MtDecision& d, Point mouse) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  const int32_t track = CurrentTrack(p);
  switch (d.action) {
    case MtAction::kPanel:
      if (OnPanelControl(w, kPanelStepMode, mouse)) {
        // The step button is dead while step drawing is on, but the press still counts as handled.
        if (s.drawOn) return true;
        ToggleStepModeFromWindow(p, s, track);
      } else if (OnPanelControl(w, kPanelStepSlower, mouse)) {
        CreepSlower(s.step, KeyDown(VK_CONTROL));
      } else if (OnPanelControl(w, kPanelStepFaster, mouse)) {
        CreepFaster(s.step);
      } else if (OnPanelControl(w, kPanelStepDraw, mouse)) {
        ToggleStepDrawingFromWindow(p, s, track);
        ClearReadouts(p);
      } else if (OnPanelControl(w, kPanelTempoMenu, mouse)) {
        RunTempoMenu(w, window, mouse);
      } else {
        // Not a control of these modes: the caller carries the press, and the shared redraw below
        // is skipped.
        return false;
      }
      Redraw(window);
      return true;
    case MtAction::kPanelRight:
      if (!OnPanelControl(w, kPanelStepMode, mouse)) return false;
      ToggleAutoAdvance(s.step);
      Redraw(window);
      return true;
    case MtAction::kToggleStepDrawing:
      ToggleStepDrawingFromWindow(p, s, track);
      ClearReadouts(p);
      Redraw(window);
      return true;
    case MtAction::kTap:
      if (!s.map.on) return false;
      // While the transport runs, a tap marks the playback position. When stopped or live there is
      // no such moment, so the anchor snaps to the ruler line nearest the mouse.
      if (p.host.transportMode != kModeStopped && p.host.transportMode != kModeLive) {
        TapWhilePlaying(p, s.map, PlaybackPosition(p));
      } else {
        SnapToNearestLine(p, s.map, LinesOf(ruler), PositionAtX(p, l, mouse.x));
        // The pointer follows the anchor onto the line it snapped to, keeping its height.
        POINT at{XAtPosition(p, l, s.map.anchor), mouse.y};
        ClientToScreen(window, &at);
        SetCursorPos(at.x, at.y);
      }
      Redraw(window);
      return true;
    case MtAction::kLeaveMeasureMap:
      LeaveMeasureMapMode(w);
      return true;
    case MtAction::kArmPunch:
      // Enter with an armed track: the punch is armed; while playing it
      // punches in at the last reported position, otherwise the host starts.
      SetPunchArmed(p, true);
      // A value of 0 is the playing case; any other starts the host, with the punch already armed.
      if (d.value == 0) SetPunchIn(p, p.host.lastPosition);
      else SendHostService(p, kSvcStart, 0);
      Redraw(window);
      return true;
    default: return false;
  }
}

void CarryClickTrackItem(Plugin& p, int32_t item) { RunClickTrackItem(p, item); }

bool StepLeftPress(WindowSet& w, HWND window, const MultitrackLayout& l, const RulerWalk& ruler, Point pt, bool alt) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  if (!InNoteArea(l, pt)) return false;
  if (s.map.on) {
    // In this mode a press is taken only with Alt held and the transport stopped; others go back
    // to the caller.
    if (!alt || p.host.transportMode != kModeStopped) return false;
    // The line nearest the mouse is grabbed (the now position moves there).
    p.host.nowPosition = PositionAtX(p, l, pt.x);
    GrabNearestLine(p, s.map, LinesOf(ruler));
    RunMapDrag(w, window, l);
    return true;
  }
  if (s.drawOn) {
    // No pitch under the mouse, so there is nothing to draw; the press is still used up and does
    // not start an ordinary edit.
    if (s.hoverNote < 0) return true;
    DrawPress(w, window, l);
    Redraw(window);
    return true;
  }
  return false;
}

bool StepRightPress(WindowSet& w, HWND window, const MultitrackLayout& l, Point pt) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  if (!s.drawOn || !InNoteArea(l, pt)) return false;
  const int32_t track = CurrentTrack(p);
  const int32_t screenRow = CurrentScreenRow(p, l);
  // A right press beside the current row is swallowed without effect: step drawing deletes from
  // the current track alone.
  if (track < 0 || screenRow < 0 || ScreenRowAtY(l, pt.y) != screenRow) return true;
  const EventArray& a = p.store.tracks[track];
  const RowTime time{l.trackAreaLeft, p.view.scrollSample, p.view.zoomSamplesPerPixel};
  const NoteHit hit = NoteAtMouse(a.events, a.count, PitchOfRow(p, l, screenRow, track), time, pt.x, pt.y);
  if (hit.onIndex >= 0) {
    // The hover note is ended first, so the preview does not sound on after the note under it is
    // gone.
    EndHover(p, s);
    DeleteStepDrawNote(p, true, track, hit.onIndex);
  }
  Redraw(window);
  return true;
}

void StepMouseMove(WindowSet& w, HWND window, const MultitrackLayout& l, Point pt) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  if (s.lengthDragOn) {
    // The end is capped at the end of the timeline, here and again at the release.
    const uint32_t end = std::min<uint32_t>(PositionAtX(p, l, pt.x), kTimelineEndSample);
    s.drawnEnd = end;
    Locate(p, end);
    DrawnLengthText(p, s.drawnStart, end, ReadoutsOf(p).length, kPositionTextSize);
    Redraw(window);
    return;
  }
  if (!s.drawOn) return;
  const int32_t track = CurrentTrack(p);
  const int32_t screenRow = CurrentScreenRow(p, l);
  if (!InNoteArea(l, pt) || track < 0) {
    // Leaving the note area ends the hover once; further moves outside cost no redraw.
    if (s.hoverNote >= 0) {
      EndHover(p, s);
      Redraw(window);
    }
    return;
  }
  // The now position follows the mouse (snapped to the grid with the link).
  const uint32_t position = PositionAtX(p, l, pt.x);
  if (position < kTimelineEndSample) {
    p.host.nowPosition = position;
    if (p.edit.gridLink && p.host.record != nullptr) {
      // The snapped request takes a second value through the host's record, so it is written
      // before the call. Without a record the plain request is sent.
      p.host.record->svcValue1 = 60;
      SendHostService(p, kSvcLocateSnapped, static_cast<int32_t>(position));
    } else {
      SendHostService(p, kSvcLocate, static_cast<int32_t>(position));
    }
  }
  int32_t note = -1;
  if (screenRow >= 0 && ScreenRowAtY(l, pt.y) == screenRow) note = PitchAtY(PitchOfRow(p, l, screenRow, track), pt.y);
  // Moves within one pitch do not send the note again; a new pitch, or -1 off the current row,
  // does change it.
  if (note != s.hoverNote) SetHoverNote(p, s, track, note);
  Readouts& r = ReadoutsOf(p);
  std::snprintf(r.note, sizeof r.note, "%s", note >= 0 ? NoteName(note).c_str() : kNoPositionText);
  char start[kPositionTextSize];
  // Made from the now position as it stands after the request to the host, not from the raw mouse
  // position.
  PositionText(p, p.host.nowPosition, start);
  std::snprintf(r.start, sizeof r.start, "%s", note >= 0 ? start : kNoPositionText);
  Redraw(window);
}

bool HandleStepMessage(WindowSet& w, HWND window, const MultitrackLayout& l, UINT message, WPARAM wParam,
                       LPARAM lParam) {
  (void)wParam;
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  switch (message) {
    case kMsgStepInput: TakeStepInput(w, window); return true;
    case kMsgStepTimerTick: TimerTick(w, window); return true;
    case WM_LBUTTONUP:
      // A release that ends no length drag belongs to the caller.
      if (!s.lengthDragOn) return false;
      ClipCursorTo(nullptr);
      ReleaseCapture();
      EndLengthDrag(p, s, std::min<uint32_t>(PositionAtX(p, l, GET_X_LPARAM(lParam)), kTimelineEndSample));
      std::snprintf(ReadoutsOf(p).length, kPositionTextSize, "%s", kNoPositionText);
      SetCursor(PluginCursor(w.skin, kCursorStepDraw));
      Redraw(window);
      return true;
    default: return false;
  }
}

void FollowMetronome(WindowSet& w, HWND window, uint32_t position) {
  if (w.plugin == nullptr || window == nullptr) return;
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  const int32_t track = p.view.clickTrack;
  const bool lit = IsValidTrack(track) && MetronomeLitAt(p.store.tracks[track], position);
  // Stores the new state and compares it with the old in one step, so the window is invalidated
  // when the light changes and not at every position.
  if (s.metronomeLit.exchange(lit) == lit) return;
  const Rect& r = kPanelRects[kPanelMetronome];
  const int32_t top = TitleHeight(w);
  // The panel rectangle includes both edges and a RECT excludes right and bottom: 10 to 19 becomes
  // 10 to 20, still ten pixels.
  const RECT area{r.left, r.top + top, r.right + 1, r.bottom + top + 1};
  InvalidateRect(window, &area, FALSE);
}

// The order sets the priority: a length drag or the measure map first, then drawing, then step
// mode. False leaves the cursor to the caller.
bool SetStepCursor(WindowSet& w, HWND window) {
  (void)window;
  const StepMapState& s = StepMapOf(P(w));
  if (s.lengthDragOn || s.map.on) {
    SetCursor(PluginCursor(w.skin, kCursorExtend));
    return true;
  }
  if (s.drawOn) {
    SetCursor(PluginCursor(w.skin, kCursorStepDraw));
    return true;
  }
  if (s.step.stepOn) {
    SetCursor(PluginCursor(w.skin, kCursorStep));
    return true;
  }
  return false;
}

void DrawStepOverlay(WindowSet& w, HDC dc, const MultitrackLayout& l) {
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  const int32_t top = TitleHeight(w);
  // Centres a 24 x 18 light in its control: from left 100 to right 139 is 40 wide, so x is 100 +
  // (40 - 24) / 2 = 108.
  auto light = [&](PanelControl c, SkinBitmapId id) {
    const Rect& r = kPanelRects[c];
    const int32_t x = r.left + (r.right - r.left + 1 - 24) / 2;
    const int32_t y = r.top + top + (r.bottom - r.top + 1 - 18) / 2;
    DrawWholeSkinBitmap(w.skin, dc, x, y, id);
  };
  if (s.step.stepOn) light(kPanelStepMode, s.step.autoAdvance ? kSkinMtLiteYellow : kSkinMtLiteRed);
  if (s.drawOn) light(kPanelStepDraw, kSkinMtLiteRed);
  const bool playing = p.host.transportMode == kModePlaying || p.host.transportMode == kModeRunningSilently;
  // The lit flag can outlast the run that set it, so the transport mode is tested as well.
  if (s.metronomeLit.load() && playing) light(kPanelMetronome, kSkinMtLiteGreen);
  const int32_t rowsTop = l.panelBottom;
  const int32_t rowsBottom = l.rowsBottom - 1;
  if (s.map.on) {
    const int32_t ax = XAtPosition(p, l, s.map.anchor);
    if (ax >= l.trackAreaLeft && ax < l.clientWidthPx) {
      HPEN pen = CreatePen(PS_SOLID, 2, kAnchorRgb);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, ax, rowsTop, nullptr);
      LineTo(dc, ax, rowsBottom);
      // The old pen goes back first, because GDI does not delete a pen that is still selected into
      // a DC.
      SelectObject(dc, old);
      DeleteObject(pen);
      // A flag in the time strip, so the anchor shows under the now line.
      HBRUSH flag = CreateSolidBrush(kAnchorRgb);
      // Nine pixels wide around the anchor and at most eight high, cut off at the bottom of the
      // client area.
      const RECT r{ax - 4, l.rowsBottom, ax + 5, std::min(l.rowsBottom + 8, l.clientHeightPx)};
      FillRect(dc, &r, flag);
      DeleteObject(flag);
    }
    if (s.mapDragOn && s.mapDragX >= l.trackAreaLeft) {
      HPEN pen = CreatePen(PS_DOT, 1, s.map.grabbedBeat ? kDragBeatRgb : kDragMeasureRgb);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, s.mapDragX, rowsTop, nullptr);
      LineTo(dc, s.mapDragX, l.clientHeightPx - 1);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  if (s.drawOn || s.lengthDragOn) {
    // A copy, so the three texts drawn below come from one reading.
    const Readouts r = ReadoutsOf(p);
    const COLORREF oldColour = SetTextColor(dc, kReadoutRgb);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    auto text = [&](PanelControl c, const char* t) {
      const Rect& box = kPanelRects[c];
      RECT rc{box.left, box.top + top, box.right + 1, box.bottom + top + 1};
      DrawTextA(dc, t, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    text(kPanelNoteName, r.note);
    text(kPanelStart, r.start);
    text(kPanelLength, r.length);
    // Colour and background mode are put back because the caller goes on using this DC.
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
  }
}

void EndStepModes(WindowSet& w) {
  if (w.plugin == nullptr) return;
  Plugin& p = P(w);
  StepMapState& s = StepMapOf(p);
  // Returns before the redraw notice when neither mode is on. Measure-map mode is left as it is;
  // LeaveMeasureMapMode ends that one.
  if (!s.step.stepOn && !s.drawOn) return;
  const int32_t track = CurrentTrack(p);
  if (s.step.stepOn) ToggleStepModeFromWindow(p, s, track);
  if (s.drawOn) {
    ToggleStepDrawingFromWindow(p, s, track);
    ClearReadouts(p);
  }
  Notify(p, &WindowNotices::redrawMultitrack);
}
