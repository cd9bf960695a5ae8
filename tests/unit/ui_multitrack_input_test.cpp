// The multitrack window's input tables (key, point + modifiers + mode ->
// action), its menus and label prompt, and the locate, disable,
// copy-settings and reorder operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_fixture.h"
#include "ui/commands.h"
#include "ui/multitrack_input.h"

namespace {

// Default modes stand for a stopped transport with no mode flag set; the other mode sets are built
// from this one.
MultitrackModes Stopped() { return MultitrackModes{}; }
// The tables below use transport mode 1 for playing and 6 for live mode, while 0 is stopped.
MultitrackModes Mode(uint32_t transport) {
  MultitrackModes m;
  m.transportMode = transport;
  return m;
}
// Takes the modes by value and returns the changed copy, so the set passed in stays as it was.
// Calls can be chained to set a second flag, as the Esc case does with the measure map and pencil
// mode.
MultitrackModes With(MultitrackModes m, bool MultitrackModes::*flag) {
  m.*flag = true;
  return m;
}

constexpr MultitrackKey Key(int32_t k, bool shift = false, bool ctrl = false, bool alt = false) {
  return MultitrackKey{k, shift, ctrl, alt};
}

// DecideKey gets nothing but a key and the modes, so the whole table runs without a plugin. Most
// keys that move the position are refused while playing but work both stopped and in live mode,
// which is why many keys appear with more than one mode set.
TEST(MultitrackKeys, DispatchTable) {
  const MultitrackModes stopped = Stopped();
  const MultitrackModes live = Mode(6);
  const MultitrackModes playing = Mode(1);
  const MultitrackModes select = With(stopped, &MultitrackModes::selectMode);
  const MultitrackModes pencil = With(stopped, &MultitrackModes::pencilMode);
  const MultitrackModes measureMap = With(stopped, &MultitrackModes::measureMapMode);
  const MultitrackModes armed = With(stopped, &MultitrackModes::anyTrackArmed);
  const MultitrackModes armedPlaying = With(playing, &MultitrackModes::anyTrackArmed);
  const MultitrackModes gesture = With(stopped, &MultitrackModes::gestureRunning);
  const MultitrackModes marked = With(stopped, &MultitrackModes::rangeMarked);
  MultitrackModes mapPlaying = playing;
  mapPlaying.measureMapMode = true;

  // What value means depends on the action. It is the key code for kNoteEditor, the command id for
  // kMenuCommand, the samples per pixel for kZoomTo, and for kArmPunch 1 when playback must start
  // as well.
  struct Case {
    const char* name;
    MultitrackKey key;
    MultitrackModes modes;
    MtAction action;
    int32_t value;
  };
  // The order of the checks inside DecideKey shows in the cases that match two rules: Esc with
  // both the measure map and pencil mode on leaves the map first, and Shift+Right in select mode
  // nudges by one pixel instead of going to a tempo entry. The pad digits step the zoom by a
  // factor of 4, so pad 1 gives 1 and pad 9 gives 4 to the power of 8, which is 65536.
  const Case cases[] = {
      {"Space", Key(kKeySpace), playing, MtAction::kTogglePlay, 0},
      {"Enter", Key(kKeyEnter), stopped, MtAction::kTogglePlay, 0},
      {"Enter armed, stopped: punch and play", Key(kKeyEnter), armed, MtAction::kArmPunch, 1},
      {"Enter armed, playing: punch only", Key(kKeyEnter), armedPlaying, MtAction::kArmPunch, 0},
      {"L", Key('L'), playing, MtAction::kToggleLiveMode, 0},
      {"Esc leaves the measure map first", Key(kKeyEscape), With(measureMap, &MultitrackModes::pencilMode),
       MtAction::kLeaveMeasureMap, 0},
      {"Esc leaves pencil mode", Key(kKeyEscape), pencil, MtAction::kLeavePencilMode, 0},
      {"Esc otherwise", Key(kKeyEscape), stopped, MtAction::kNone, 0},
      {"Home", Key(kKeyHome), live, MtAction::kLocateHome, 0},
      {"Home while playing", Key(kKeyHome), playing, MtAction::kNone, 0},
      {"Home in select mode", Key(kKeyHome), select, MtAction::kNoteEditor, kKeyHome},
      {"Shift+Home", Key(kKeyHome, true), stopped, MtAction::kNone, 0},
      {"Alt+Home", Key(kKeyHome, false, false, true), stopped, MtAction::kNone, 0},
      {"End", Key(kKeyEnd), stopped, MtAction::kLocateToEnd, 0},
      {"Shift+End", Key(kKeyEnd, true), stopped, MtAction::kMarkToTrackEndFromNow, 0},
      {"Alt+End", Key(kKeyEnd, false, false, true), stopped, MtAction::kMarkToTrackEndFromZero, 0},
      {"Alt+End in select mode", Key(kKeyEnd, false, false, true), select, MtAction::kNoteEditor, kKeyEnd},
      {"Left", Key(kKeyLeft), stopped, MtAction::kNudgeNowLeft, 0},
      {"Right", Key(kKeyRight), live, MtAction::kNudgeNowRight, 0},
      {"Right while playing", Key(kKeyRight), playing, MtAction::kNone, 0},
      {"Ctrl+Left", Key(kKeyLeft, false, true), stopped, MtAction::kLocateRangeStart, 0},
      {"Ctrl+Right", Key(kKeyRight, false, true), stopped, MtAction::kLocateRangeEnd, 0},
      {"Shift+Left", Key(kKeyLeft, true), stopped, MtAction::kPreviousTempoEntry, 0},
      {"Shift+Right in select mode: one pixel", Key(kKeyRight, true), select, MtAction::kNudgeNowRight, 0},
      {"Right in the measure map", Key(kKeyRight), measureMap, MtAction::kNextMeasureStart, 0},
      {"Up", Key(kKeyUp), playing, MtAction::kPreviousRow, 0},
      {"Shift+Up", Key(kKeyUp, true), stopped, MtAction::kPageUp, 0},
      {"Ctrl+Up", Key(kKeyUp, false, true), stopped, MtAction::kFirstRow, 0},
      {"Down", Key(kKeyDown), stopped, MtAction::kNextRow, 0},
      {"Down in the measure map while playing taps", Key(kKeyDown), mapPlaying, MtAction::kTap, 0},
      {"Shift+Down", Key(kKeyDown, true), stopped, MtAction::kPageDown, 0},
      {"Ctrl+Down", Key(kKeyDown, false, true), stopped, MtAction::kLastRow, 0},
      {"Page Up", Key(kKeyPageUp), stopped, MtAction::kRowTaller, 0},
      {"Ctrl+Page Down", Key(kKeyPageDown, false, true), stopped, MtAction::kRowShortest, 0},
      {"Tab", Key(kKeyTab), live, MtAction::kLocateNextNote, 0},
      {"Shift+Tab", Key(kKeyTab, true), stopped, MtAction::kLocatePreviousNote, 0},
      {"Tab while playing", Key(kKeyTab), playing, MtAction::kNone, 0},
      {"Ctrl+Tab", Key(kKeyTab, false, true), playing, MtAction::kControllerView, kKeyTab},
      {"B", Key('B'), stopped, MtAction::kMarkStartAtNow, 0},
      {"B while playing", Key('B'), playing, MtAction::kNone, 0},
      {"B in select mode", Key('B'), select, MtAction::kNone, 0},
      {"E", Key('E'), live, MtAction::kMarkEndAtNow, 0},
      {"C", Key('C'), playing, MtAction::kClearRange, 0},
      {"Ctrl+C", Key('C', false, true), stopped, MtAction::kCopyRange, 0},
      {"Ctrl+C while playing", Key('C', false, true), playing, MtAction::kNone, 0},
      {"C in select mode", Key('C'), select, MtAction::kNoteEditor, 'C'},
      {"G", Key('G'), stopped, MtAction::kToggleGridLink, 0},
      {"D", Key('D'), stopped, MtAction::kToggleStepDrawing, 0},
      {"S", Key('S'), stopped, MtAction::kToggleSelectMode, 0},
      {"Ctrl+A in select mode", Key('A', false, true), select, MtAction::kNoteEditor, 'A'},
      {"Ctrl+A outside", Key('A', false, true), stopped, MtAction::kNone, 0},
      {"Q", Key('Q'), stopped, MtAction::kMenuCommand, kCommandQuantize},
      {"Shift+Q", Key('Q', true), live, MtAction::kMenuCommand, kCommandQuantizeEarlier},
      {"Ctrl+Q", Key('Q', false, true), stopped, MtAction::kMenuCommand, kCommandQuantizeLater},
      {"Q while playing", Key('Q'), playing, MtAction::kNone, 0},
      {"Q during a gesture", Key('Q'), gesture, MtAction::kNone, 0},
      {"U", Key('U'), stopped, MtAction::kNoteEditor, 'U'},
      {"Delete", Key(kKeyDelete), stopped, MtAction::kNoteEditor, kKeyDelete},
      {"Delete in live mode", Key(kKeyDelete), live, MtAction::kNone, 0},
      {"Delete during a gesture", Key(kKeyDelete), gesture, MtAction::kNone, 0},
      {"Backspace", Key(kKeyBackspace), stopped, MtAction::kNoteEditor, kKeyBackspace},
      {"Ctrl+V", Key('V', false, true), stopped, MtAction::kNoteEditor, 'V'},
      {"Shift+Insert", Key(kKeyInsert, true), stopped, MtAction::kNoteEditor, kKeyInsert},
      {"Insert alone", Key(kKeyInsert), stopped, MtAction::kNone, 0},
      {"Alt+Backspace with a range", Key(kKeyBackspace, false, false, true), marked, MtAction::kRangeMoveKey, 0},
      {"Alt+Backspace without", Key(kKeyBackspace, false, false, true), stopped, MtAction::kNone, 0},
      {"pad 1", Key(kKeyPad1), playing, MtAction::kZoomTo, 1},
      {"pad 9", Key(kKeyPad9), stopped, MtAction::kZoomTo, 65536},
      {"pad +", Key(kKeyPadPlus), stopped, MtAction::kZoomIn, 0},
      {"Ctrl+pad -", Key(kKeyPadMinus, false, true), stopped, MtAction::kZoomAllOut, 0},
      {"Alt down", Key(kKeyAlt, false, false, true), stopped, MtAction::kAltDown, 0},
      {"Alt while scrubbing", Key(kKeyAlt), With(stopped, &MultitrackModes::scrubbing), MtAction::kNoteEditor,
       kKeyAlt},
      {"an unused letter", Key('Z'), stopped, MtAction::kNone, 0},
  };
  for (const Case& c : cases) {
    const MtDecision d = DecideKey(c.key, c.modes);
    EXPECT_EQ(d.action, c.action) << c.name;
    EXPECT_EQ(d.value, c.value) << c.name;
  }
  // Characters go through a table of their own, apart from key codes. Centring on the now position
  // is allowed during playback, since it changes the view and not the position.
  EXPECT_EQ(DecideCharacter(U'=', playing).action, MtAction::kCenterOnNow);
  EXPECT_EQ(DecideCharacter(U'+', playing).action, MtAction::kNone);
}

// Row height 60, rows area 400: 6 rows from y 185, the strip from y 585.
MultitrackLayout Layout() {
  // The numbers fix the geometry the point tests rely on. Six rows of 60 fill y 185 to 544, the 40
  // pixels left over up to y 584 belong to no row, and the time strip covers y 585 to 616. Notes
  // start at x 240 and the client ends before x 1240.
  SkinLayout s;
  s.multitrackHeaderHeight = 185;
  s.headerRight = 236;
  s.trackAreaLeft = 240;
  s.rulerHeight = 32;
  return LayOutMultitrack(s, Size{1240, 185 + 400 + 32}, 60);
}

// The row is the first visible row plus the whole rows above the point. At y 315 that is (315 -
// 185) / 60 = 2, so row 12. At y 560 the division gives 6, one past the last whole row, and the
// point hits nothing. Areas that belong to no row report -1.
TEST(MultitrackPoints, HitTesting) {
  const MultitrackLayout l = Layout();
  struct Case {
    const char* name;
    Point pt;
    MtArea area;
    int32_t row;
  };
  const Case cases[] = {
      {"panel", {600, 100}, MtArea::kPanel, -1},
      {"number box", {20, 195}, MtArea::kNumberBox, 10},
      {"number box of screen row 2", {20, 315}, MtArea::kNumberBox, 12},
      {"name box", {100, 200}, MtArea::kNameBox, 10},
      {"record arm", {210, 195}, MtArea::kRecordArm, 10},
      {"locate box", {210, 215}, MtArea::kLocateBox, 10},
      {"mute", {150, 225}, MtArea::kMute, 10},
      {"solo", {190, 225}, MtArea::kSolo, 10},
      {"header outside the boxes", {100, 235}, MtArea::kHeaderOther, 10},
      {"note area", {600, 300}, MtArea::kNoteArea, 11},
      {"below the last whole row", {600, 560}, MtArea::kNone, -1},
      {"zoom in", {20, 595}, MtArea::kZoomInButton, -1},
      {"zoom out", {70, 595}, MtArea::kZoomOutButton, -1},
      {"pitch up", {120, 595}, MtArea::kPitchUpButton, -1},
      {"pitch down", {170, 595}, MtArea::kPitchDownButton, -1},
      {"home", {210, 590}, MtArea::kHomeButton, -1},
      {"strip header outside the buttons", {20, 615}, MtArea::kStripHeaderOther, -1},
      {"time strip", {600, 600}, MtArea::kStrip, -1},
      {"outside the client", {1240, 600}, MtArea::kNone, -1},
  };
  for (const Case& c : cases) {
    // The last argument is the first visible row, so screen row 0 is row 10 in the expected
    // values.
    const MtHit h = HitTestMultitrack(c.pt, l, 10);
    EXPECT_EQ(h.area, c.area) << c.name;
    EXPECT_EQ(h.row, c.row) << c.name;
  }
}

// A left press is decided in two steps: the hit test names the area and row, then DecideLeftPress
// adds modifiers, modes and window state. The result holds three independent parts: whether to
// activate the window, which row to make current (-1 for none), and the action to run afterwards.
TEST(MultitrackPoints, LeftPressDispatch) {
  const MultitrackLayout l = Layout();
  const MultitrackModes stopped = Stopped();
  const MultitrackModes playing = Mode(1);
  const MultitrackModes measureMap = With(stopped, &MultitrackModes::measureMapMode);
  // The flags are in the order Shift, Ctrl, Alt.
  const PressModifiers none{}, shift{true, false, false}, ctrl{false, true, false}, altCtrl{false, true, true};
  // The view start matters for the left edge of the strip: with the view at 0 there is nothing
  // further left to scroll to, so the press counts as an ordinary one.
  struct Case {
    const char* name;
    Point pt;
    PressModifiers mods;
    MultitrackModes modes;
    bool active;
    bool clickTrack;
    uint32_t viewStart;
    bool activate;
    int32_t makeCurrent;
    MtAction action;
    int32_t value;
  };
  // In the measure map the strip is split at the middle of the note area, (240 + 1240) / 2 = 740,
  // and x 740 itself belongs to the right half. An inactive window takes a press in the note area
  // as activation and a change of row, but runs a header box at once. With the controller view on,
  // the note area press goes through as well.
  const Case cases[] = {
      {"panel", {600, 100}, none, stopped, true, false, 0, false, -1, MtAction::kPanel, 0},
      {"number box", {20, 195}, none, stopped, true, false, 0, false, -1, MtAction::kTrackSelectDrag, 0},
      {"number box with Shift", {20, 195}, shift, stopped, true, false, 0, false, -1, MtAction::kStartRowReorder, 0},
      {"number box with Ctrl", {20, 195}, ctrl, stopped, true, false, 0, false, 10, MtAction::kResetRowOrder, 0},
      {"number box with Alt+Ctrl", {20, 195}, altCtrl, stopped, true, false, 0, false, -1, MtAction::kPanelAltCtrl,
       0},
      {"name box", {100, 200}, none, stopped, true, false, 0, false, 10, MtAction::kLabelPrompt, 0},
      {"name box with Ctrl continues", {100, 200}, ctrl, stopped, true, false, 0, false, 10, MtAction::kLabelPrompt,
       1},
      {"name box of the click track", {100, 200}, none, stopped, true, true, 0, false, 10, MtAction::kNone, 0},
      {"locate box", {210, 215}, none, Mode(6), true, false, 0, false, -1, MtAction::kLocateHome, 0},
      {"locate box while playing", {210, 215}, none, playing, true, false, 0, false, -1, MtAction::kNone, 0},
      {"mute", {150, 225}, none, playing, true, false, 0, false, -1, MtAction::kRowButton,
       static_cast<int32_t>(MtArea::kMute)},
      {"zoom in button", {20, 595}, none, playing, true, false, 0, false, -1, MtAction::kZoomIn, 0},
      {"pitch up with Shift", {120, 595}, shift, stopped, true, false, 0, false, -1, MtAction::kPitchUp, 1},
      {"pitch down with Ctrl fits", {170, 595}, ctrl, stopped, true, false, 0, false, -1, MtAction::kFitPitchWindow,
       0},
      {"home button", {210, 590}, none, stopped, true, false, 0, false, -1, MtAction::kLocateHome, 0},
      {"note area, stopped", {600, 300}, none, stopped, true, false, 0, false, -1, MtAction::kNoteEditor, 0},
      {"note area while playing follows the row", {600, 300}, none, playing, true, false, 0, false, 11,
       MtAction::kFollowRowWhilePlaying, 0},
      {"top edge while playing scrolls up", {600, 190}, none, playing, true, false, 0, false, 10,
       MtAction::kScrollRowsUp, 0},
      {"strip while playing", {600, 600}, none, playing, true, false, 0, false, -1, MtAction::kNone, 0},
      {"strip", {600, 600}, none, stopped, true, false, 0, false, -1, MtAction::kStripPress, 0},
      {"strip at the right edge", {1225, 600}, none, stopped, true, false, 0, false, -1, MtAction::kStripEdgeScroll,
       0},
      {"strip at the left edge with the view at 0", {250, 600}, none, stopped, true, false, 0, false, -1,
       MtAction::kStripPress, 0},
      {"strip at the left edge", {250, 600}, none, stopped, true, false, 5000, false, -1, MtAction::kStripEdgeScroll,
       0},
      {"measure map, left half", {700, 600}, none, measureMap, true, false, 0, false, -1,
       MtAction::kPreviousMeasureStart, 0},
      {"measure map, right half", {740, 600}, none, measureMap, true, false, 0, false, -1,
       MtAction::kNextMeasureStart, 0},
      {"inactive window, note area: activation only", {600, 300}, none, stopped, false, false, 0, true, 11,
       MtAction::kNone, 0},
      {"inactive window, header box handled", {20, 195}, none, stopped, false, false, 0, true, 10,
       MtAction::kTrackSelectDrag, 0},
      {"inactive with the controller view on", {600, 300}, none,
       With(stopped, &MultitrackModes::controllerView), false, false, 0, true, 11, MtAction::kNoteEditor, 0},
      {"ignored while scrubbing", {600, 300}, none, With(stopped, &MultitrackModes::scrubbing), true, false, 0,
       false, -1, MtAction::kNone, 0},
  };
  for (const Case& c : cases) {
    const MtHit hit = HitTestMultitrack(c.pt, l, 10);
    // The point and the layout are passed again beside the hit, because the strip's edge zones and
    // halves depend on where inside the area the point lies.
    const LeftPressDecision d = DecideLeftPress(hit, c.mods, c.modes, c.active, c.clickTrack, c.pt, l, c.viewStart);
    EXPECT_EQ(d.activate, c.activate) << c.name;
    EXPECT_EQ(d.makeCurrent, c.makeCurrent) << c.name;
    EXPECT_EQ(d.then.action, c.action) << c.name;
    EXPECT_EQ(d.then.value, c.value) << c.name;
  }
}

// Right clicks over the rows are split in two. The press itself may just start waiting for the
// release, and DecideRightQuickClick then chooses the action for a short click. On the panel, the
// strip and the buttons the press is decided at once.
TEST(MultitrackPoints, RightPressClicksAndDoubleClicks) {
  const MultitrackLayout l = Layout();
  const MultitrackModes stopped = Stopped();
  const MultitrackModes select = With(stopped, &MultitrackModes::selectMode);
  const MultitrackModes playing = Mode(1);
  auto at = [&](Point pt) { return HitTestMultitrack(pt, l, 10); };

  // The first flag changes a panel press from the panel's own right-button action to the live mode
  // switch.
  EXPECT_EQ(DecideRightPress(at({600, 100}), stopped, true, false).action, MtAction::kToggleLiveMode);
  EXPECT_EQ(DecideRightPress(at({600, 100}), stopped, false, false).action, MtAction::kPanelRight);
  EXPECT_EQ(DecideRightPress(at({20, 595}), stopped, false, false).action, MtAction::kZoomMenu);
  EXPECT_EQ(DecideRightPress(at({70, 595}), stopped, false, false).action, MtAction::kZoomMenu);
  EXPECT_EQ(DecideRightPress(at({210, 590}), stopped, false, false).action, MtAction::kNone);
  EXPECT_EQ(DecideRightPress(at({600, 600}), stopped, false, false).action, MtAction::kClearRange);
  // In select mode a right press on the strip starts or stops playback, and the marked range is
  // kept.
  EXPECT_EQ(DecideRightPress(at({600, 600}), select, false, false).action, MtAction::kTogglePlay);
  // Nothing happens yet in the note area or on a header box: the outcome depends on how the press
  // ends. With the last flag set, the press goes straight to the note editor, as checked two lines
  // below.
  EXPECT_EQ(DecideRightPress(at({600, 300}), stopped, false, false).action, MtAction::kWaitForRightRelease);
  EXPECT_EQ(DecideRightPress(at({20, 195}), stopped, false, false).action, MtAction::kWaitForRightRelease);
  EXPECT_EQ(DecideRightPress(at({600, 300}), stopped, false, true).action, MtAction::kNoteEditor);
  // An open popup blocks the press, so a second menu cannot open on top of it.
  EXPECT_EQ(DecideRightPress(at({600, 300}), With(stopped, &MultitrackModes::popupOpen), false, false).action,
            MtAction::kNone);

  struct Quick {
    const char* name;
    Point pt;
    MultitrackModes modes;
    int32_t makeCurrent;
    MtAction action;
  };
  // The name box is the one case that makes its row current, so the track menu opens for the row
  // under the mouse. The record arm menu is refused in live mode. The header outside the boxes
  // switches playback while playing but does nothing when stopped.
  const Quick quick[] = {
      {"number box", {20, 195}, stopped, -1, MtAction::kClearTrackSelection},
      {"name box", {100, 200}, stopped, 10, MtAction::kTrackPopupMenu},
      {"record arm, stopped", {210, 195}, stopped, -1, MtAction::kRecordArmMenu},
      {"record arm, live", {210, 195}, Mode(6), -1, MtAction::kNone},
      {"mute has no right click", {150, 225}, stopped, -1, MtAction::kNone},
      {"header outside the boxes, stopped", {100, 235}, stopped, -1, MtAction::kNone},
      {"header outside the boxes, playing", {100, 235}, playing, -1, MtAction::kTogglePlay},
      {"note area", {600, 300}, stopped, -1, MtAction::kTogglePlay},
      {"note area in select mode", {600, 300}, select, -1, MtAction::kNoteEditor},
  };
  for (const Quick& q : quick) {
    const RightClickDecision d = DecideRightQuickClick(at(q.pt), q.modes);
    EXPECT_EQ(d.makeCurrent, q.makeCurrent) << q.name;
    EXPECT_EQ(d.then.action, q.action) << q.name;
  }

  // On a header box the second press of a double click is handled as a new press, so fast clicking
  // on the boxes loses no click.
  EXPECT_EQ(DecideDoubleClick(at({20, 195}), playing, true, false).action, MtAction::kNewPress);
  EXPECT_EQ(DecideDoubleClick(at({600, 600}), stopped, false, false).action, MtAction::kCenterOnNow);
  EXPECT_EQ(DecideDoubleClick(at({600, 600}), Mode(6), false, false).action, MtAction::kNone);
  // Locating to the mouse needs the last flag, a point in the note area and select mode off; each
  // of the next three lines takes one of these away.
  EXPECT_EQ(DecideDoubleClick(at({600, 300}), stopped, false, true).action, MtAction::kLocateToMouse);
  EXPECT_EQ(DecideDoubleClick(at({600, 300}), stopped, false, false).action, MtAction::kNone);
  EXPECT_EQ(DecideDoubleClick(at({600, 300}), select, false, true).action, MtAction::kNone);
  EXPECT_EQ(DecideDoubleClick(at({600, 100}), stopped, false, true).action, MtAction::kNone);
}

// The area is checked first. Over the pitch buttons the wheel moves the pitch window, over the
// rows Shift pages and Alt moves the current row, and elsewhere on the rows and the strip it
// zooms. The strip has no paging, so Shift still zooms there.
TEST(MultitrackPoints, WheelRules) {
  const MultitrackLayout l = Layout();
  auto at = [&](Point pt) { return HitTestMultitrack(pt, l, 10); };
  const PressModifiers none{}, shift{true, false, false}, alt{false, false, true};
  struct Case {
    const char* name;
    Point pt;
    int32_t delta;
    PressModifiers mods;
    bool dragging;
    MtAction action;
    int32_t value;
  };
  const Case cases[] = {
      {"pitch button away", {120, 595}, 120, none, false, MtAction::kPitchUp, 0},
      {"pitch button towards with Shift", {170, 595}, -120, shift, false, MtAction::kPitchDown, 1},
      {"a zero delta counts as towards", {120, 595}, 0, none, false, MtAction::kPitchDown, 0},
      {"rows with Shift, away", {600, 300}, 120, shift, false, MtAction::kPageUp, 0},
      {"rows with Shift, towards", {100, 235}, -120, shift, false, MtAction::kPageDown, 0},
      {"rows with Alt, away", {600, 300}, 120, alt, false, MtAction::kMoveCurrentRowUp, 0},
      {"rows with Alt, towards", {600, 300}, -120, alt, false, MtAction::kMoveCurrentRowDown, 0},
      {"rows, away zooms in", {600, 300}, 120, none, false, MtAction::kZoomIn, 0},
      {"strip, towards zooms out", {600, 600}, -120, none, false, MtAction::kZoomOut, 0},
      {"strip with Shift zooms", {600, 600}, 120, shift, false, MtAction::kZoomIn, 0},
      {"panel", {600, 100}, 120, none, false, MtAction::kNone, 0},
      {"during a drag", {600, 300}, 120, none, true, MtAction::kNone, 0},
  };
  for (const Case& c : cases) {
    // The sign of the delta gives the direction and its size is not reported back. Over a pitch
    // button value 1 means that Shift was down, the same convention as for a left press.
    const MtDecision d = DecideWheel(at(c.pt), c.delta, c.mods, c.dragging);
    EXPECT_EQ(d.action, c.action) << c.name;
    EXPECT_EQ(d.value, c.value) << c.name;
  }
}

// The list follows the row order, not the track numbers. Rows 0 and 5 are swapped, so the first
// entry names track 6 while its id stays 1, the row plus one.
TEST(MultitrackMenus, TrackListInColumnsOfThirtyTwo) {
  TrackStore store{};
  for (int32_t r = 0; r < kTrackCount; ++r) store.rowOrder[r] = r;
  store.rowOrder[0] = 5;
  store.rowOrder[5] = 0;
  std::strcpy(store.settings.name[5], "Bass");
  store.currentRow = 33;
  const MenuList menu = TrackListMenu(store);
  ASSERT_EQ(menu.size(), 128u);
  EXPECT_EQ(menu[0].text, "[Track 06] - Bass");
  EXPECT_EQ(menu[0].id, 1);
  EXPECT_EQ(menu[5].text, "[Track 01]");
  EXPECT_EQ(menu[127].text, "[Track 128]");
  for (size_t i = 0; i < menu.size(); ++i) {
    // A column break falls on each multiple of 32 except entry 0, which starts the first column
    // anyway.
    EXPECT_EQ(HasFlag(menu[i], kMenuNewColumn), i == 32 || i == 64 || i == 96) << i;
    // The mark follows the current row, 33, whichever track that row shows.
    EXPECT_EQ(HasFlag(menu[i], kMenuChecked), i == 33) << i;
  }
}

// Port and channel are stored from 0 and shown from 1, so 2 becomes 03 and 9 becomes 10. Bank and
// program appear with the number given, padded to three digits, and the zero bank format adds its
// own mark after the bank.
TEST(MultitrackMenus, TrackPopup) {
  TrackPopupFacts f;
  f.port = 2;
  f.portLabel = "Synth";
  f.channel = 9;
  f.bank = 5;
  f.zeroBankFormat = true;
  f.programShown = 1;
  f.instrument = "Piano";
  f.disabled = true;
  f.stopped = false;
  f.clickTrackExists = true;
  MenuList menu = TrackPopupMenu(f);
  ASSERT_EQ(menu.size(), 17u);  // 12 items, 5 separators
  EXPECT_EQ(menu[0].text, "Select Port\t03: Synth");
  EXPECT_EQ(menu[1].text, "Select Chan\t10");
  EXPECT_TRUE(HasFlag(menu[2], kMenuSeparator));
  EXPECT_EQ(menu[3].text, "Select Bank\t005 (0)");
  EXPECT_EQ(menu[4].text, "Select Prg\t001: Piano");
  const MenuItem* disable = FindMenuItem(menu, kPopupDisableTrack);
  ASSERT_NE(disable, nullptr);
  EXPECT_EQ(disable->text, "Disable Track");
  EXPECT_TRUE(HasFlag(*disable, kMenuChecked));
  EXPECT_TRUE(HasFlag(*disable, kMenuGrayed));  // greyed while playing
  // Both click track items are greyed here, with a click track present and the transport running.
  EXPECT_TRUE(HasFlag(*FindMenuItem(menu, kPopupClickCreate), kMenuGrayed));
  EXPECT_TRUE(HasFlag(*FindMenuItem(menu, kPopupClickExtend), kMenuGrayed));
  EXPECT_TRUE(HasFlag(*FindMenuItem(menu, kPopupOpenSynth), kMenuGrayed));
  EXPECT_EQ(FindMenuItem(menu, kPopupCopySettingsNoLabel)->text, "Copy Settings To Selected Tracks [No Label]");

  // Default facts describe a stopped transport and a track with nothing assigned: unset values
  // show as dashes, and the items that were greyed above for playback are enabled again.
  menu = TrackPopupMenu(TrackPopupFacts{});
  EXPECT_EQ(menu[0].text, "Select Port\t- - -");
  EXPECT_EQ(menu[1].text, "Select Chan\t- - -");
  EXPECT_EQ(menu[3].text, "Select Bank\t- - -");
  EXPECT_EQ(menu[4].text, "Select Prg\t- - -");
  EXPECT_FALSE(HasFlag(*FindMenuItem(menu, kPopupDisableTrack), kMenuGrayed));
  EXPECT_FALSE(HasFlag(*FindMenuItem(menu, kPopupClickCreate), kMenuGrayed));
}

TEST(MultitrackLabelPrompt, PlaceAndCaption) {
  const Rect screen{0, 0, 1279, 1023};
  // The prompt is placed 10 pixels right of and 40 below the given point. Both edges of a Rect are
  // included, so 310 to 709 is 400 pixels wide and 240 to 319 is 80 high.
  Rect r = LabelPromptRect(300, 200, screen);
  EXPECT_EQ(r, (Rect{310, 240, 709, 319}));
  // The top would be at 1020 and the bottom at 1099. The box moves up until its bottom is the last
  // screen row, so the top becomes 1023 - 79 = 944, and x does not change.
  r = LabelPromptRect(300, 980, screen);  // would end at 1099: moved up
  EXPECT_EQ(r, (Rect{310, 944, 709, 1023}));
  EXPECT_EQ(LabelPromptCaption(0), "Enter Track 1 Label...");
  EXPECT_EQ(LabelPromptCaption(127), "Enter Track 128 Label...");
}

using MultitrackOperations = EditFixture;

// The alias above gives these tests their own suite name while they use the shared edit fixture,
// which queues prompt answers and records the prompts and the host calls.
TEST_F(MultitrackOperations, LabelPromptStoresTheNameAndTellsTheHost) {
  std::strcpy(p.store.settings.name[4], "Old");
  promptAnswers.push_back(std::string("Strings"));
  ASSERT_TRUE(PromptTrackLabel(p, 4, Rect{310, 240, 709, 319}));
  EXPECT_STREQ(p.store.settings.name[4], "Strings");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].caption, "Enter Track 5 Label...");
  EXPECT_EQ(prompts[0].hint, "");
  EXPECT_EQ(prompts[0].initial, "Old");
  // The prompt takes at most 63 characters, which leaves room for the closing NUL in a 64-byte
  // name.
  EXPECT_EQ(prompts[0].maxLength, 63);
  EXPECT_FALSE(prompts[0].digitsOnly);
  // The prompt gets the right and bottom edges one past the last pixel, so 709 and 319 are passed
  // on as 710 and 320.
  EXPECT_EQ(prompts[0].rect, (std::vector<int32_t>{310, 240, 710, 320}));
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  // A rename is one undo step and tells the host once that the session changed.
  EXPECT_EQ(Undo().size(), 1u);

  // Clears the recorded calls, so that the zero count below covers the cancelled prompt alone.
  ResetCalls();
  promptAnswers.push_back(std::nullopt);  // cancelled: nothing changes
  EXPECT_FALSE(PromptTrackLabel(p, 4, Rect{310, 240, 709, 319}));
  EXPECT_STREQ(p.store.settings.name[4], "Strings");
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
}

TEST_F(MultitrackOperations, LocatesAndTheirServices) {
  p.host.sequenceStartOffset = 48000;
  p.host.nowPosition = 48000;
  // Locating to the position that is already current is skipped and reported as false, so the host
  // gets no needless call.
  EXPECT_FALSE(LocateHome(p, 0));  // already there: no locate
  EXPECT_EQ(Count(kSvcLocate), 0);
  p.host.nowPosition = 100;
  EXPECT_TRUE(LocateHome(p, 0));
  EXPECT_EQ(p.host.nowPosition, 48000u);
  // With 1 as the second argument home is sample 0; with 0 it is the start offset of the sequence.
  EXPECT_TRUE(LocateHome(p, 1));
  EXPECT_EQ(p.host.nowPosition, 0u);
  EXPECT_EQ(Count(kSvcLocate), 2);

  // The grid link sends 52 with the threshold for plain locates only.
  ResetCalls();
  p.edit.gridLink = true;
  Locate(p, 5000, 50);
  EXPECT_EQ(Count(kSvcLocateSnapped), 1);
  EXPECT_EQ(t.record().svcValue1, 50);
  EXPECT_EQ(p.host.nowPosition, 5000u);
  p.view.range = MarkedRange{1000, 9000, 0};
  // Going to the range ends sends a plain locate even with the grid link on, so the exact ends of
  // the range are reached without snapping. The counts below confirm it: two plain locates and
  // still one snapped.
  EXPECT_TRUE(LocateRangeEnd(p));
  EXPECT_FALSE(LocateRangeEnd(p));  // already there
  EXPECT_TRUE(LocateRangeStart(p));
  EXPECT_EQ(p.host.nowPosition, 1000u);
  EXPECT_EQ(Count(kSvcLocate), 2);
  EXPECT_EQ(Count(kSvcLocateSnapped), 1);
  // Start and end are equal, so no range is marked and there is nothing to locate to.
  p.view.range = MarkedRange{1000, 1000, 0};
  EXPECT_FALSE(LocateRangeStart(p));
  // The link is switched off so that the nudges below are counted as plain locates.
  p.edit.gridLink = false;

  // Left at a now position below one pixel: unchanged, located all the same.
  ResetCalls();
  p.view.zoomSamplesPerPixel = 4096;
  p.host.nowPosition = 1000;
  // One pixel is 4096 samples, more than the current position of 1000. Positions are unsigned, so
  // subtracting would wrap round to a huge value; the position is kept instead.
  NudgeNow(p, false);
  EXPECT_EQ(p.host.nowPosition, 1000u);
  EXPECT_EQ(Count(kSvcLocate), 1);
  NudgeNow(p, true);
  // One pixel to the right is 1000 + 4096 = 5096.
  EXPECT_EQ(p.host.nowPosition, 5096u);
}

TEST_F(MultitrackOperations, NextAndPreviousNoteAndTheEnd) {
  SetTrack(3, {On(0, 60), Off(480, 60), On(960, 62), Off(1440, 62)});
  SetTrack(7, {On(0, 40), Off(3840, 40)});
  // Rows 2 and 3 swap their tracks, so row 2 shows track 3. This proves that the search goes
  // through the row order and does not take the row number as a track.
  p.store.rowOrder[2] = 3;
  p.store.rowOrder[3] = 2;
  p.store.currentRow = 2;
  p.host.nowPosition = S(480);
  EXPECT_TRUE(LocateNextNote(p));
  EXPECT_EQ(p.host.nowPosition, S(960));
  // No note starts after the last one, so the search fails and the position stays where it was.
  EXPECT_FALSE(LocateNextNote(p));
  // From the second note the previous start is the first note at 0; a search from there fails in
  // the same way.
  EXPECT_TRUE(LocatePreviousNote(p));
  EXPECT_EQ(p.host.nowPosition, S(0));
  EXPECT_FALSE(LocatePreviousNote(p));
  p.store.currentRow = -1;  // after a session clear
  EXPECT_FALSE(LocateNextNote(p));
  // This works without a current row and reaches the end at 3840 on track 7, later than the 1440
  // on track 3, so the end is taken across the tracks and not from one row.
  EXPECT_TRUE(LocateToEnd(p));
  EXPECT_EQ(p.host.nowPosition, S(3840));
}

TEST_F(MultitrackOperations, DisableTrackSingleMarkedAndAll) {
  p.host.transportMode = 1;
  // The result is the number of tracks changed, and it is 0 while playing because the switch is
  // refused.
  EXPECT_EQ(ToggleDisableTrack(p, 4, false), 0);  // only while stopped
  p.host.transportMode = 0;
  EXPECT_EQ(ToggleDisableTrack(p, 4, false), 1);
  EXPECT_EQ(p.store.settings.disabled[4], 1);
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  // Track 4 marked with 6 and 9: all three get the opposite of 4's state.
  p.store.settings.trackMarked[4] = p.store.settings.trackMarked[6] = p.store.settings.trackMarked[9] = 1;
  // The new state is the opposite of track 4's and is given to each marked track. Track 4 was
  // disabled, so all three become enabled, but tracks 6 and 9 already were and do not count.
  EXPECT_EQ(ToggleDisableTrack(p, 4, false), 1);  // 6 and 9 are already enabled
  EXPECT_EQ(p.store.settings.disabled[4], 0);
  EXPECT_EQ(p.store.settings.disabled[6], 0);
  // Now all three are enabled, so each of them changes and the count is 3. Track 5 is not marked
  // and keeps its state.
  EXPECT_EQ(ToggleDisableTrack(p, 4, false), 3);
  EXPECT_EQ(p.store.settings.disabled[9], 1);
  EXPECT_EQ(p.store.settings.disabled[5], 0);
  // With Ctrl every track.
  EXPECT_EQ(ToggleDisableTrack(p, 4, true), 3);
  // Track 4 was disabled, so the call with Ctrl enables every track; only 4, 6 and 9 had to
  // change, which explains the count of 3 above.
  for (int32_t tr = 0; tr < kTrackCount; ++tr) EXPECT_EQ(p.store.settings.disabled[tr], 0) << tr;
}

TEST_F(MultitrackOperations, CopySettingsToMarkedTracks) {
  TrackSettings& s = p.store.settings;
  s.channel[2] = 5;
  s.outputPort[2] = 3;
  s.bank[2] = 7;
  s.program[2] = 9;
  std::strcpy(s.name[2], "Lead");
  s.trackMarked[2] = s.trackMarked[8] = s.trackMarked[11] = 1;
  s.bank[8] = 1;
  std::strcpy(s.name[8], "Keep");
  // The source is marked too but does not count as a target, so the result is 2 for tracks 8 and
  // 11.
  EXPECT_EQ(CopySettingsToMarked(p, 2, false), 2);
  EXPECT_EQ(s.channel[8], 5);
  EXPECT_EQ(s.outputPort[11], 3);
  // Bank and program are not copied: the targets are set to -1, which replaces even the value 1
  // that track 8 had before.
  EXPECT_EQ(s.bank[8], -1);
  EXPECT_EQ(s.program[11], -1);
  EXPECT_STREQ(s.name[8], "Keep");
  EXPECT_EQ(s.bank[2], 7);  // the source keeps its own
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
  // All targets together make a single undo step.
  EXPECT_EQ(Undo().size(), 1u);
  // With the last argument true the label is copied as well; the first call left the name on track
  // 8 alone.
  EXPECT_EQ(CopySettingsToMarked(p, 2, true), 2);
  EXPECT_STREQ(s.name[11], "Lead");
  s.trackMarked[8] = s.trackMarked[11] = 0;
  ResetCalls();
  // The source is the only marked track left, so nothing is changed and the host is not told of a
  // session change.
  EXPECT_EQ(CopySettingsToMarked(p, 2, true), 0);  // none other marked
  EXPECT_EQ(Count(kSvcSessionChanged), 0);
}

TEST_F(MultitrackOperations, ReorderClearsWhatNamesRows) {
  p.view.range = MarkedRange{1000, 5000, 2};
  p.edit.selectionRow = 2;
  // Moving row 2 to row 6 shifts rows 3 to 6 up by one, so row 2 now shows track 3. The current
  // row follows the moved track.
  ASSERT_TRUE(ReorderRow(p, 2, 6));
  EXPECT_EQ(p.store.rowOrder[6], 2);
  EXPECT_EQ(p.store.rowOrder[2], 3);
  EXPECT_EQ(p.store.currentRow, 6);
  // The range and the note selection refer to rows by number. After the shift those numbers would
  // point at other tracks, so both are cleared instead of being carried over.
  EXPECT_FALSE(IsMarked(p.view.range));
  EXPECT_EQ(p.view.range.row, -1);
  EXPECT_EQ(p.edit.selectionRow, -1);
  EXPECT_EQ(Count(kSvcSessionChanged), 1);
}

}  // namespace

namespace {

// The context supplies what the actions need besides the plugin: the layout, the limits for the
// row height and, where a test sets it, the mouse position.
MultitrackActionContext Context() {
  MultitrackActionContext c;
  c.layout = Layout();  // 6 rows of 60, note area 240..1239
  c.smallestRowPx = 60;
  c.largestRowPx = 570;
  return c;
}

// An action that does nothing in the current mode still counts as handled; it just makes no host
// call. Service 0 marks those cases. Play in live mode starts playback, while the live mode switch
// in live mode stops the transport.
TEST_F(MultitrackOperations, TransportKeysInEachMode) {
  struct Case {
    const char* name;
    MtAction action;
    uint32_t mode;
    int32_t service;  // 0: none
  };
  const Case cases[] = {
      {"play while stopped", MtAction::kTogglePlay, 0, kSvcStart},
      {"play while playing stops", MtAction::kTogglePlay, 1, kSvcStop},
      {"play in live mode starts", MtAction::kTogglePlay, 6, kSvcStart},
      {"live mode from stopped", MtAction::kToggleLiveMode, 0, kSvcEnterLiveMode},
      {"live mode off", MtAction::kToggleLiveMode, 6, kSvcStop},
      {"live mode while playing", MtAction::kToggleLiveMode, 1, 0},
      {"stop while stopped", MtAction::kStop, 0, 0},
      {"stop while playing", MtAction::kStop, 1, kSvcStop},
      {"Alt", MtAction::kAltDown, 1, kSvcAltDown},
  };
  MultitrackState state;
  for (const Case& c : cases) {
    // The recorded calls are cleared for each case, so the size check proves that one action makes
    // exactly one call.
    ResetCalls();
    p.host.transportMode = c.mode;
    const ActionResult r = RunMultitrackAction(p, state, MtDecision{c.action, 0}, Context());
    EXPECT_TRUE(r.handled) << c.name;
    if (c.service == 0) {
      EXPECT_TRUE(t.host.calls.empty()) << c.name;
    } else {
      ASSERT_EQ(t.host.calls.size(), 1u) << c.name;
      EXPECT_EQ(t.host.calls[0].code, c.service) << c.name;
    }
  }
}

// Runs decision and action together: DecideKey chooses, and RunMultitrackAction applies the choice
// to the plugin. The steps share one plugin and build on each other, so their order matters; the
// current row left by the Down key, for example, is used by the pitch step.
TEST_F(MultitrackOperations, KeysRunOnTheView) {
  MultitrackState state;
  MultitrackActionContext c = Context();
  const MultitrackModes stopped{};

  // Home with a sequence start offset of 48000, already there: no locate.
  p.host.sequenceStartOffset = 48000;
  p.host.nowPosition = 48000;
  RunMultitrackAction(p, state, DecideKey(Key(kKeyHome), stopped), c);
  EXPECT_EQ(Count(kSvcLocate), 0);

  // B and E mark the range on the current row.
  p.store.currentRow = 2;
  // The now position is still 48000 from the step above, so B marks the start there. E takes the
  // end after the position has moved.
  RunMultitrackAction(p, state, DecideKey(Key('B'), stopped), c);
  p.host.nowPosition = 96000;
  RunMultitrackAction(p, state, DecideKey(Key('E'), stopped), c);
  EXPECT_EQ(p.view.range.start, 48000u);
  EXPECT_EQ(p.view.range.end, 96000u);
  EXPECT_EQ(p.view.range.row, 2);

  // Zoom keys: pad + is bracketed, pad 3 is not.
  ResetCalls();
  p.view.zoomSamplesPerPixel = 4096;
  RunMultitrackAction(p, state, DecideKey(Key(kKeyPadPlus), stopped), c);
  // One zoom step halves the samples per pixel, from 4096 to 2048.
  EXPECT_EQ(p.view.zoomSamplesPerPixel, 2048u);
  EXPECT_EQ(Count(kSvcBeforeUpdate), 1);
  EXPECT_EQ(Count(kSvcAfterUpdate), 1);
  RunMultitrackAction(p, state, DecideKey(Key(kKeyPad1 + 2), stopped), c);
  EXPECT_EQ(p.view.zoomSamplesPerPixel, 16u);
  // The count stays at 1 from the step before: jumping to a fixed zoom sends no update bracket.
  EXPECT_EQ(Count(kSvcBeforeUpdate), 1);

  // Rows: down at the last visible row scrolls the list by one.
  p.view.firstVisibleRow = 0;
  p.store.currentRow = 5;
  // The layout shows six rows, 0 to 5. Row 6 lies just below them, so the first visible row moves
  // to 1.
  RunMultitrackAction(p, state, DecideKey(Key(kKeyDown), stopped), c);
  EXPECT_EQ(p.store.currentRow, 6);
  EXPECT_EQ(p.view.firstVisibleRow, 1);
  // Row heights within the limits.
  p.view.trackRowHeightPx = 60;
  ActionResult r = RunMultitrackAction(p, state, DecideKey(Key(kKeyPageUp), stopped), c);
  EXPECT_TRUE(r.rowHeightChanged);
  EXPECT_EQ(p.view.trackRowHeightPx, 80);
  // The shortest height comes from the context, so the row returns from 80 to 60.
  r = RunMultitrackAction(p, state, DecideKey(Key(kKeyPageDown, false, true), stopped), c);
  EXPECT_EQ(p.view.trackRowHeightPx, 60);
  // The row is already at the smallest height, so nothing changes and the caller is not told to
  // lay out again.
  r = RunMultitrackAction(p, state, DecideKey(Key(kKeyPageDown), stopped), c);
  EXPECT_FALSE(r.rowHeightChanged);

  // The pitch window of the current row's track.
  p.store.rowOrder[6] = 9;
  p.store.settings.lowNote[9] = 32;
  p.store.settings.noteSpan[9] = 40;
  // Row 6 shows track 9, whose window starts at note 32 and spans 40. The action with value 1
  // raises the low end by 4 and cuts the span by 8, so the window shrinks by 4 at each end and its
  // middle stays at 52.
  RunMultitrackAction(p, state, MtDecision{MtAction::kPitchUp, 1}, c);
  EXPECT_EQ(p.store.settings.lowNote[9], 36);
  EXPECT_EQ(p.store.settings.noteSpan[9], 32);

  // A time-strip press locates to the computed sample.
  ResetCalls();
  p.view.scrollSample = 1000;
  p.view.zoomSamplesPerPixel = 64;
  c.mouse = Point{340, 600};
  RunMultitrackAction(p, state, MtDecision{MtAction::kLocateToMouse, 0}, c);
  // The mouse is 340 - 240 = 100 pixels into the note area, so the sample is 1000 + 100 * 64 =
  // 7400. The host receives the same value.
  EXPECT_EQ(p.host.nowPosition, 1000u + 100u * 64u);
  ASSERT_EQ(Count(kSvcLocate), 1);
  EXPECT_EQ(t.host.calls.back().value, 7400);

  // What belongs to another part comes back unhandled.
  EXPECT_FALSE(RunMultitrackAction(p, state, MtDecision{MtAction::kTrackPopupMenu, 0}, c).handled);
}

}  // namespace
