/*
 * Turns keys, mouse presses and wheel turns in the multitrack window into actions, and carries out
 * many of them. HitTestMultitrack maps a point to an area and row; the Decide functions combine
 * that, or a key, with the current modes and return an MtDecision without changing the plug-in.
 * RunMultitrackAction then performs the decision on the plug-in state and the host, or reports it
 * as not handled so that the caller does it. The functions that locate store the new position in
 * p.host.nowPosition before they notify the host, and redrawing follows from that stored position.
 * The menus, the label prompt and the track operations further down complete the set.
 */
#include "ui/multitrack_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/edit_commands.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "edit/range_ops.h"
#include "timebase/bar_positions.h"
#include "timebase/host_tempo.h"
#include "timebase/tempo_map.h"
#include "ui/commands.h"
#include "ui/key_map.h"

namespace {

// What `value` means depends on the action: a command id, a key code, a zoom, a hit area, or 1 for
// a held modifier.
MtDecision Do(MtAction a, int32_t value = 0) { return MtDecision{a, value}; }
const MtDecision kNothing{};

// Letters are compared as capitals, so `key` has to carry the upper-case code whether or not Shift
// is down.
bool IsLetter(int32_t key, char c) { return key == c; }

// Keys that change session data (or re-sort arrays playback reads): ignored
// while a gesture runs.
bool IsEditingKey(const MultitrackKey& k) {
  // C, V and A count only with Ctrl. Plain C, which clears the marked range, therefore still gets
  // through during a gesture.
  switch (k.key) {
    case 'Q':
    case 'U':
    case kKeyBackspace:
    case kKeyDelete:
    case kKeyInsert: return true;
    case 'V':
    case 'C': return k.ctrl;
    case 'A': return k.ctrl;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys

MtDecision DecideKey(const MultitrackKey& k, const MultitrackModes& m) {
  // Tested before any mode, so during a gesture Delete is dropped everywhere, while keys such as
  // Up still move the current row.
  if (m.gestureRunning && IsEditingKey(k)) return kNothing;
  // Two gates with different uses: `editable` guards locating, marking and quantizing, while
  // `stopped`, which demands transport mode 0, guards Backspace, Delete, Insert and Ctrl-V.
  const bool editable = StoppedOrLive(m);
  const bool stopped = m.transportMode == 0;
  const bool marking = !m.selectMode && !m.pencilMode;
  switch (k.key) {
    case kKeySpace: return Do(MtAction::kTogglePlay);
    case kKeyEnter:
      // With an armed track the value is 0 while the transport plays and 1 otherwise. Without one,
      // Enter acts like Space.
      if (m.anyTrackArmed) return Do(MtAction::kArmPunch, TransportPlays(m) ? 0 : 1);
      return Do(MtAction::kTogglePlay);
    case kKeyEscape:
      // Measure map mode is tested first, so with both modes on this press asks to leave the map,
      // and pencil mode is left for a later press.
      if (m.measureMapMode) return Do(MtAction::kLeaveMeasureMap);
      if (m.pencilMode) return Do(MtAction::kLeavePencilMode);
      return kNothing;
    case kKeyHome:
      if (!editable) return kNothing;
      // Comes before the modifier test, so in select mode the note editor gets Home with any
      // modifiers. The key code travels as the value because several keys share this action.
      if (m.selectMode) return Do(MtAction::kNoteEditor, k.key);
      if (k.alt || k.shift || k.ctrl) return kNothing;
      return Do(MtAction::kLocateHome);
    case kKeyEnd:
      if (!editable) return kNothing;
      if (m.selectMode) return Do(MtAction::kNoteEditor, k.key);
      // Alt is tested before Shift, so Alt-Shift-End marks from zero. In select or pencil mode
      // these chords never fall back to a plain locate: select mode has already returned above,
      // and pencil mode gives nothing.
      if (k.alt) return marking ? Do(MtAction::kMarkToTrackEndFromZero) : kNothing;
      if (k.shift) return marking ? Do(MtAction::kMarkToTrackEndFromNow) : kNothing;
      return Do(MtAction::kLocateToEnd);
    case kKeyLeft:
    case kKeyRight: {
      if (!editable) return kNothing;
      const bool right = k.key == kKeyRight;
      // The order sets the priority: Ctrl, then Shift, then measure map mode, then the nudge.
      // Shift is skipped in select mode, so Shift-Right there goes to the next measure with the
      // map on and nudges otherwise.
      if (k.ctrl) return Do(right ? MtAction::kLocateRangeEnd : MtAction::kLocateRangeStart);
      if (k.shift && !m.selectMode) return Do(right ? MtAction::kNextTempoEntry : MtAction::kPreviousTempoEntry);
      if (m.measureMapMode) return Do(right ? MtAction::kNextMeasureStart : MtAction::kPreviousMeasureStart);
      return Do(right ? MtAction::kNudgeNowRight : MtAction::kNudgeNowLeft);
    }
    case kKeyUp:
      if (k.shift) return Do(MtAction::kPageUp);
      if (k.ctrl) return Do(MtAction::kFirstRow);
      return Do(MtAction::kPreviousRow);
    case kKeyDown:
      // Comes before the modifiers, so in measure map mode Down is always a tap while the
      // transport plays, and Shift or Ctrl does not turn it into row movement.
      if (m.measureMapMode && TransportPlays(m)) return Do(MtAction::kTap);
      if (k.shift) return Do(MtAction::kPageDown);
      if (k.ctrl) return Do(MtAction::kLastRow);
      return Do(MtAction::kNextRow);
    case kKeyPageUp: return Do(k.ctrl ? MtAction::kRowTallest : MtAction::kRowTaller);
    case kKeyPageDown: return Do(k.ctrl ? MtAction::kRowShortest : MtAction::kRowShorter);
    case kKeyTab:
      // Tested before `editable`, so Ctrl-Tab works in any transport mode, while the note-to-note
      // steps do not.
      if (k.ctrl) return Do(MtAction::kControllerView, k.key);
      if (!editable) return kNothing;
      return Do(k.shift ? MtAction::kLocatePreviousNote : MtAction::kLocateNextNote);
    case kKeyBackspace:
      if (!stopped) return kNothing;
      // Alt-Backspace belongs to the marked range alone: without a range it does nothing and is
      // not passed on to the note editor as a delete.
      if (k.alt) return m.rangeMarked ? Do(MtAction::kRangeMoveKey) : kNothing;
      return Do(MtAction::kNoteEditor, k.key);
    case kKeyDelete: return stopped ? Do(MtAction::kNoteEditor, k.key) : kNothing;
    case kKeyInsert:
      if (!stopped || !k.shift) return kNothing;
      return Do(MtAction::kNoteEditor, k.key);
    case kKeyPadPlus:
      return Do(k.ctrl ? MtAction::kZoomAllIn : MtAction::kZoomIn);
    case kKeyPadMinus:
      return Do(k.ctrl ? MtAction::kZoomAllOut : MtAction::kZoomOut);
    case kKeyAlt:
      // During a scrub the note editor gets the Alt key; otherwise the press goes on to the host
      // as an Alt-down.
      if (m.scrubbing) return Do(MtAction::kNoteEditor, k.key);
      return Do(MtAction::kAltDown);
    default: break;
  }
  // Relies on the pad codes being consecutive: kKeyPad5 - kKeyPad1 + 1 gives digit 5, which
  // ZoomForPadDigit turns into a zoom.
  if (k.key >= kKeyPad1 && k.key <= kKeyPad9) {
    return Do(MtAction::kZoomTo, static_cast<int32_t>(ZoomForPadDigit(k.key - kKeyPad1 + 1)));
  }
  if (IsLetter(k.key, 'L')) return Do(MtAction::kToggleLiveMode);
  if (IsLetter(k.key, 'B')) return editable && marking ? Do(MtAction::kMarkStartAtNow) : kNothing;
  if (IsLetter(k.key, 'E')) return editable && marking ? Do(MtAction::kMarkEndAtNow) : kNothing;
  // C has three meanings, tried in this order: the note editor's in select mode, copy range with
  // Ctrl, and clear range when plain. Pencil mode blocks only the last.
  if (IsLetter(k.key, 'C')) {
    if (m.selectMode) return Do(MtAction::kNoteEditor, k.key);
    if (k.ctrl) return editable ? Do(MtAction::kCopyRange) : kNothing;
    return m.pencilMode ? kNothing : Do(MtAction::kClearRange);
  }
  if (IsLetter(k.key, 'G')) return Do(MtAction::kToggleGridLink);
  if (IsLetter(k.key, 'D')) return Do(MtAction::kToggleStepDrawing);
  if (IsLetter(k.key, 'S')) return Do(MtAction::kToggleSelectMode);
  if (IsLetter(k.key, 'A')) return k.ctrl && m.selectMode ? Do(MtAction::kNoteEditor, k.key) : kNothing;
  if (IsLetter(k.key, 'U')) return Do(MtAction::kNoteEditor, k.key);
  if (IsLetter(k.key, 'V')) return k.ctrl && stopped ? Do(MtAction::kNoteEditor, k.key) : kNothing;
  if (IsLetter(k.key, 'Q')) {
    if (!editable) return kNothing;
    // The modifiers are part of the chord, so the Q variants get different commands. An id of 0
    // means that no command belongs to the chord.
    const int32_t id = CommandForKey(KeyChord{k.key, k.shift, k.ctrl, k.alt});
    return id != 0 ? Do(MtAction::kMenuCommand, id) : kNothing;
  }
  return kNothing;
}

// Works on the typed character instead of the key, so it follows the keyboard layout to wherever
// "=" is. The modes play no part.
MtDecision DecideCharacter(char32_t ch, const MultitrackModes&) {
  return ch == U'=' ? Do(MtAction::kCenterOnNow) : kNothing;
}

// ---------------------------------------------------------------------------
// Points

MtHit HitTestMultitrack(Point pt, const MultitrackLayout& l, int32_t firstRow) {
  MtHit h;
  if (pt.x < 0 || pt.y < 0 || pt.x >= l.clientWidthPx || pt.y >= l.clientHeightPx) return h;
  if (pt.y < l.panelBottom) {
    h.area = MtArea::kPanel;
    return h;
  }
  if (pt.y >= l.rowsBottom) {
    // The strip's button rectangles are relative to the top of the strip, so they are shifted down
    // by rowsBottom before the test.
    const int32_t dy = l.rowsBottom;
    if (pt.x >= l.trackAreaLeft) {
      h.area = MtArea::kStrip;
    } else if (RectContains(kStripZoomIn, pt, 0, dy)) {
      h.area = MtArea::kZoomInButton;
    } else if (RectContains(kStripZoomOut, pt, 0, dy)) {
      h.area = MtArea::kZoomOutButton;
    } else if (RectContains(kStripPitchUp, pt, 0, dy)) {
      h.area = MtArea::kPitchUpButton;
    } else if (RectContains(kStripPitchDown, pt, 0, dy)) {
      h.area = MtArea::kPitchDownButton;
    } else if (RectContains(kStripHome, pt, 0, dy)) {
      h.area = MtArea::kHomeButton;
    } else {
      h.area = MtArea::kStripHeaderOther;
    }
    return h;
  }
  const int32_t screenRow = ScreenRowAtY(l, pt.y);
  if (screenRow < 0) return h;  // below the last whole row
  h.screenRow = screenRow;
  // Near the end of the list the screen can have room for more rows than are left, so the result
  // is held to the last row: with 10 rows, first row 7 and screen row 5, the row is 9 and not 12.
  h.row = std::min(firstRow + screenRow, kMultitrackRowCount - 1);
  if (pt.x >= l.trackAreaLeft) {
    h.area = MtArea::kNoteArea;
    return h;
  }
  // The header boxes are stored relative to the top of a row, so one set of rectangles serves
  // every row.
  const int32_t top = RowTopY(l, screenRow);
  if (RectContains(kRowNumberBox, pt, 0, top)) {
    h.area = MtArea::kNumberBox;
  } else if (RectContains(kRowNameBox, pt, 0, top)) {
    h.area = MtArea::kNameBox;
  } else if (RectContains(kRowRecordArm, pt, 0, top)) {
    h.area = MtArea::kRecordArm;
  } else if (RectContains(kRowLocateBox, pt, 0, top)) {
    h.area = MtArea::kLocateBox;
  } else if (RectContains(kRowMute, pt, 0, top)) {
    h.area = MtArea::kMute;
  } else if (RectContains(kRowSolo, pt, 0, top)) {
    h.area = MtArea::kSolo;
  } else {
    h.area = MtArea::kHeaderOther;
  }
  return h;
}

namespace {

// Tells apart the boxes that act even on the press that activates the window. There is no default
// case, so a compiler can warn when a new area is missing; the return after the switch covers
// values outside the enum.
bool IsHeaderBox(MtArea a) {
  switch (a) {
    case MtArea::kNumberBox:
    case MtArea::kNameBox:
    case MtArea::kLocateBox:
    case MtArea::kRecordArm:
    case MtArea::kMute:
    case MtArea::kSolo:
    case MtArea::kZoomInButton:
    case MtArea::kZoomOutButton:
    case MtArea::kPitchUpButton:
    case MtArea::kPitchDownButton:
    case MtArea::kHomeButton: return true;
    case MtArea::kNone:
    case MtArea::kPanel:
    case MtArea::kHeaderOther:
    case MtArea::kStripHeaderOther:
    case MtArea::kStrip:
    case MtArea::kNoteArea: return false;
  }
  return false;
}

// Decides a press on a header box. `makeCurrent` is written only when the row should become
// current (Ctrl on the number box, or the name box), so the caller must set it to "no row"
// beforehand.
MtDecision HeaderBoxPress(const MtHit& hit, PressModifiers mods, const MultitrackModes& m, bool rowIsClickTrack,
                          int32_t& makeCurrent) {
  switch (hit.area) {
    case MtArea::kNumberBox:
      if (mods.shift) return Do(MtAction::kStartRowReorder);
      // Ctrl with Alt must be tested before Ctrl alone, or the combination would reset the row
      // order. Shift comes before both.
      if (mods.ctrl && mods.alt) return Do(MtAction::kPanelAltCtrl);
      if (mods.ctrl) {
        makeCurrent = hit.row;
        return Do(MtAction::kResetRowOrder);
      }
      return Do(MtAction::kTrackSelectDrag);
    case MtArea::kNameBox:
      // Set before the click track test, so pressing that row's name still makes it current
      // although no label prompt follows.
      makeCurrent = hit.row;
      if (rowIsClickTrack) return kNothing;
      return Do(MtAction::kLabelPrompt, mods.ctrl ? 1 : 0);
    case MtArea::kLocateBox:
    case MtArea::kHomeButton: return StoppedOrLive(m) ? Do(MtAction::kLocateHome) : kNothing;
    case MtArea::kRecordArm:
    case MtArea::kMute:
    // The three buttons share one action; the area goes along as the value to tell them apart.
    case MtArea::kSolo: return Do(MtAction::kRowButton, static_cast<int32_t>(hit.area));
    case MtArea::kZoomInButton: return Do(MtAction::kZoomIn);
    case MtArea::kZoomOutButton: return Do(MtAction::kZoomOut);
    case MtArea::kPitchUpButton:
      // Ctrl on either pitch button fits the window to the notes. Without Ctrl, the value 1 passes
      // on that Shift was held.
      return mods.ctrl ? Do(MtAction::kFitPitchWindow) : Do(MtAction::kPitchUp, mods.shift ? 1 : 0);
    case MtArea::kPitchDownButton:
      return mods.ctrl ? Do(MtAction::kFitPitchWindow) : Do(MtAction::kPitchDown, mods.shift ? 1 : 0);
    case MtArea::kNone:
    case MtArea::kPanel:
    case MtArea::kHeaderOther:
    case MtArea::kStripHeaderOther:
    case MtArea::kStrip:
    case MtArea::kNoteArea: return kNothing;
  }
  return kNothing;
}

// Pixels at each end of the strip where a press scrolls instead of acting on the strip.
inline constexpr int32_t kStripEdgeZonePx = 20;
// Pixels at the top and bottom of the rows where a press during playback scrolls by one row.
inline constexpr int32_t kRowsEdgeZonePx = 8;

}  // namespace

// Decides a left press in stages: panel, activation of the window, header boxes, playback, strip,
// note area. An early return leaves the rest of the decision at its defaults, so a press on the
// plain part of a row header while the transport does not play starts nothing.
LeftPressDecision DecideLeftPress(const MtHit& hit, PressModifiers mods, const MultitrackModes& m,
                                  bool windowWasActive, bool rowIsClickTrack, Point pt,
                                  const MultitrackLayout& l, uint32_t viewStart) {
  LeftPressDecision d;
  // A running scrub swallows left presses, except in step mode.
  if (m.scrubbing && !m.stepMode) return d;
  if (hit.area == MtArea::kNone) return d;
  if (hit.area == MtArea::kPanel) {
    d.then = Do(MtAction::kPanel);
    return d;
  }
  if (!windowWasActive) {
    // The first press on an inactive window only activates it and picks the row, so a click meant
    // to bring it forward does not edit notes. Header boxes, and any area in controller view, go
    // on to act in the same press.
    d.activate = true;
    d.makeCurrent = hit.row;
    if (!m.controllerView && !IsHeaderBox(hit.area)) return d;
  }
  if (IsHeaderBox(hit.area)) {
    // -1 means that HeaderBoxPress chose no row, in which case a row set by the activation above
    // is kept.
    int32_t current = -1;
    d.then = HeaderBoxPress(hit, mods, m, rowIsClickTrack, current);
    if (current >= 0) d.makeCurrent = current;
    return d;
  }
  if (TransportPlays(m)) {
    if (hit.area == MtArea::kNoteArea || hit.area == MtArea::kHeaderOther) {
      d.makeCurrent = hit.row;
      // With panelBottom 100 and rowsBottom 500, y from 100 to 107 scrolls up, 492 to 499 scrolls
      // down, and a press in between follows the row.
      if (pt.y < l.panelBottom + kRowsEdgeZonePx) {
        d.then = Do(MtAction::kScrollRowsUp);
      } else if (pt.y >= l.rowsBottom - kRowsEdgeZonePx) {
        d.then = Do(MtAction::kScrollRowsDown);
      } else {
        d.then = Do(MtAction::kFollowRowWhilePlaying);
      }
    }
    return d;  // presses in the time strip do nothing while playing
  }
  if (hit.area == MtArea::kStrip) {
    const int32_t right = l.clientWidthPx - 1;
    // With a client width of 800, `right` is 799 and x from 780 to 799 scrolls. The left zone
    // counts only when viewStart is not 0, as there is nothing earlier to show at 0; the press
    // then falls through to the cases below.
    if (pt.x > right - kStripEdgeZonePx || (pt.x < l.trackAreaLeft + kStripEdgeZonePx && viewStart != 0)) {
      d.then = Do(MtAction::kStripEdgeScroll);
    } else if (m.measureMapMode) {
      // In measure map mode the strip is split in the middle: the left half steps to the previous
      // measure, the right half to the next.
      d.then = Do(pt.x - l.trackAreaLeft < NoteAreaWidth(l) / 2 ? MtAction::kPreviousMeasureStart
                                                                  : MtAction::kNextMeasureStart);
    } else {
      d.then = Do(MtAction::kStripPress);
    }
    return d;
  }
  if (hit.area == MtArea::kNoteArea) d.then = Do(MtAction::kNoteEditor);
  return d;
}

MtDecision DecideRightPress(const MtHit& hit, const MultitrackModes& m, bool onPlayButton, bool dragging) {
  if (m.popupOpen) return kNothing;
  // A right press during a drag or scrub belongs to the note editor wherever the pointer is, so it
  // comes before the areas.
  if (dragging || m.scrubbing) return Do(MtAction::kNoteEditor);
  switch (hit.area) {
    case MtArea::kPanel: return onPlayButton ? Do(MtAction::kToggleLiveMode) : Do(MtAction::kPanelRight);
    case MtArea::kZoomInButton:
    case MtArea::kZoomOutButton: return Do(MtAction::kZoomMenu);
    case MtArea::kPitchUpButton:
    case MtArea::kPitchDownButton:
    case MtArea::kHomeButton:
    case MtArea::kStripHeaderOther:
    case MtArea::kNone: return kNothing;
    case MtArea::kStrip: return m.selectMode ? Do(MtAction::kTogglePlay) : Do(MtAction::kClearRange);
    case MtArea::kNumberBox:
    case MtArea::kNameBox:
    case MtArea::kLocateBox:
    case MtArea::kRecordArm:
    case MtArea::kMute:
    case MtArea::kSolo:
    case MtArea::kHeaderOther:
    // In the rows nothing is decided on the press itself. DecideRightQuickClick holds the answers
    // for a click that is released quickly.
    case MtArea::kNoteArea: return Do(MtAction::kWaitForRightRelease);
  }
  return kNothing;
}

RightClickDecision DecideRightQuickClick(const MtHit& hit, const MultitrackModes& m) {
  RightClickDecision d;
  // The answer for the note area, shared with the plain part of the row header, which uses it only
  // while the transport is not in mode 0.
  const MtDecision noteArea = m.selectMode ? Do(MtAction::kNoteEditor) : Do(MtAction::kTogglePlay);
  switch (hit.area) {
    case MtArea::kNumberBox: d.then = Do(MtAction::kClearTrackSelection); break;
    case MtArea::kNameBox:
      d.makeCurrent = hit.row;
      d.then = Do(MtAction::kTrackPopupMenu);
      break;
    case MtArea::kRecordArm:
      // The arm menu is offered only in transport mode 0; in other modes the click does nothing.
      if (m.transportMode == 0) d.then = Do(MtAction::kRecordArmMenu);
      break;
    case MtArea::kHeaderOther:
      if (m.transportMode != 0) d.then = noteArea;
      break;
    case MtArea::kNoteArea: d.then = noteArea; break;
    case MtArea::kLocateBox:
    case MtArea::kMute:
    case MtArea::kSolo:
    case MtArea::kNone:
    case MtArea::kPanel:
    case MtArea::kZoomInButton:
    case MtArea::kZoomOutButton:
    case MtArea::kPitchUpButton:
    case MtArea::kPitchDownButton:
    case MtArea::kHomeButton:
    case MtArea::kStripHeaderOther:
    case MtArea::kStrip: break;
  }
  return d;
}

MtDecision DecideDoubleClick(const MtHit& hit, const MultitrackModes& m, bool firstStartedGesture,
                             bool firstOnlyActivated) {
  // If the first click already started a gesture, the second counts as a fresh press, even while
  // playing, so two quick clicks are not lost.
  if (firstStartedGesture) return Do(MtAction::kNewPress);
  if (m.transportMode != 0 || hit.area == MtArea::kPanel || hit.area == MtArea::kNone) return kNothing;
  if (InStrip(hit)) return Do(MtAction::kCenterOnNow);
  if (m.measureMapMode) return Do(MtAction::kTap);
  // The first click went into activating the window, so the second locates to the mouse. When the
  // window was already active, this case gives nothing.
  if (!m.selectMode && firstOnlyActivated) return Do(MtAction::kLocateToMouse);
  return kNothing;
}

// Tries the pitch buttons, then the modified turns over the rows, then zoom. Shift goes before
// Alt. Over the strip the modifiers are ignored, so Shift with the wheel zooms there as well.
MtDecision DecideWheel(const MtHit& hit, int32_t delta, PressModifiers mods, bool dragging) {
  if (dragging) return kNothing;
  const bool away = delta > 0;
  if (hit.area == MtArea::kPitchUpButton || hit.area == MtArea::kPitchDownButton) {
    return Do(away ? MtAction::kPitchUp : MtAction::kPitchDown, mods.shift ? 1 : 0);
  }
  if (InRows(hit)) {
    if (mods.shift) return Do(away ? MtAction::kPageUp : MtAction::kPageDown);
    if (mods.alt) return Do(away ? MtAction::kMoveCurrentRowUp : MtAction::kMoveCurrentRowDown);
  }
  if (InRows(hit) || InStrip(hit)) return Do(away ? MtAction::kZoomIn : MtAction::kZoomOut);
  return kNothing;
}

// ---------------------------------------------------------------------------
// Menus

MenuList TrackListMenu(const TrackStore& store) {
  MenuList menu;
  menu.reserve(kTrackCount);
  for (int32_t row = 0; row < kTrackCount; ++row) {
    const int32_t track = store.rowOrder[row];
    char text[96];
    std::snprintf(text, sizeof text, "[Track %.02u]", static_cast<unsigned>(track + 1));
    std::string item = text;
    if (IsValidTrack(track) && store.settings.name[track][0] != '\0') {
      item += " - ";
      // strnlen stops after 63 characters, so a name field filled to its end without a terminator
      // is not read past.
      item.append(store.settings.name[track], strnlen(store.settings.name[track], 63));
    }
    uint32_t flags = 0;
    // Rows 32, 64 and so on start a new column, which keeps a long list on the screen. Row 0 is
    // left out because it opens the first column anyway.
    if (row > 0 && row % 32 == 0) flags |= kMenuNewColumn;
    if (row == store.currentRow) flags |= kMenuChecked;
    menu.push_back(MenuCommand(item, row + 1, flags));
  }
  return menu;
}

// Builds a track's popup from plain facts, so it needs no access to the plug-in. A negative port,
// channel, bank or program stands for "not set" and shows as dashes.
MenuList TrackPopupMenu(const TrackPopupFacts& f) {
  MenuList menu;
  char text[256];
  if (f.port >= 0) {
    // Ports and channels count from 0 inside and from 1 on screen, so port 0 shows as "01". Bank
    // and program are printed as given. snprintf cuts a long port label to fit the buffer.
    std::snprintf(text, sizeof text, "Select Port\t%02u: %s", static_cast<unsigned>(f.port + 1), f.portLabel.c_str());
  } else {
    std::snprintf(text, sizeof text, "Select Port\t- - -");
  }
  menu.push_back(MenuCommand(text, kPopupPort));
  if (f.channel >= 0) {
    std::snprintf(text, sizeof text, "Select Chan\t%02u", static_cast<unsigned>(f.channel + 1));
  } else {
    std::snprintf(text, sizeof text, "Select Chan\t- - -");
  }
  menu.push_back(MenuCommand(text, kPopupChannel));
  menu.push_back(MenuSeparator());
  if (f.bank >= 0) {
    // Both formats take exactly one unsigned number, so the single argument fits either. Bank 5
    // shows as "005", or "005 (0)" with zeroBankFormat.
    std::snprintf(text, sizeof text, f.zeroBankFormat ? "Select Bank\t%03u (0)" : "Select Bank\t%03u",
                  static_cast<unsigned>(f.bank));
  } else {
    std::snprintf(text, sizeof text, "Select Bank\t- - -");
  }
  menu.push_back(MenuCommand(text, kPopupBank));
  if (f.programShown >= 0) {
    std::snprintf(text, sizeof text, "Select Prg\t%03u: %s", static_cast<unsigned>(f.programShown),
                  f.instrument.c_str());
  } else {
    std::snprintf(text, sizeof text, "Select Prg\t- - -");
  }
  menu.push_back(MenuCommand(text, kPopupProgram));
  menu.push_back(MenuSeparator());
  // Greyed unless stopped, matching ToggleDisableTrack, which refuses to act in any transport mode
  // but 0.
  menu.push_back(MenuCommand("Disable Track", kPopupDisableTrack,
                             (f.disabled ? kMenuChecked : 0u) | (f.stopped ? 0u : kMenuGrayed)));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("Copy Settings To Selected Tracks", kPopupCopySettings));
  menu.push_back(MenuCommand("Copy Settings To Selected Tracks [No Label]", kPopupCopySettingsNoLabel));
  menu.push_back(MenuSeparator());
  // Extending, clearing and saving apply to the click track itself, so they are greyed on other
  // tracks. Creating depends instead on whether one already exists.
  const uint32_t clickOnly = f.isClickTrack ? 0u : kMenuGrayed;
  menu.push_back(MenuCommand("Create Click/Conductor Track To Cursor Position", kPopupClickCreate,
                             f.clickTrackExists ? kMenuGrayed : 0u));
  menu.push_back(MenuCommand("Extend/Shrink Click/Conductor Track To Cursor Position", kPopupClickExtend, clickOnly));
  menu.push_back(MenuCommand("Clear Click/Conductor Track", kPopupClickClear, clickOnly));
  menu.push_back(MenuCommand("Save Click/Conductor Track Settings", kPopupClickSave, clickOnly));
  menu.push_back(MenuSeparator());
  menu.push_back(
      MenuCommand("Open Connected VST Synth Module", kPopupOpenSynth, f.portIsVirtual ? 0u : kMenuGrayed));
  return menu;
}

// ---------------------------------------------------------------------------
// Label prompt

Rect LabelPromptRect(int32_t headerRightScreenX, int32_t rowTopScreenY, const Rect& screen) {
  Rect r = RectAt(headerRightScreenX + 10, rowTopScreenY + 40, Size{kLabelPromptWidthPx, kLabelPromptHeightPx});
  // The bottom edge is corrected first and the top edge last, so on a screen too short for the
  // prompt the top stays visible. With a screen bottom of 1000 and a prompt bottom of 1030, the
  // prompt moves up by 30.
  if (r.bottom > screen.bottom) r = ShiftRect(r, 0, screen.bottom - r.bottom);
  if (r.top < screen.top) r = ShiftRect(r, 0, screen.top - r.top);
  return r;
}

std::string LabelPromptCaption(int32_t track) {
  char text[48];
  std::snprintf(text, sizeof text, "Enter Track %u Label...", static_cast<unsigned>(track + 1));
  return text;
}

bool PromptTrackLabel(Plugin& p, int32_t track, const Rect& screenRect) {
  if (!IsValidTrack(track)) return false;
  // One character longer than the longest label and zero-filled, so the copy below always leaves a
  // terminator at the end.
  char text[kTrackLabelMaxChars + 1] = {};
  std::memcpy(text, p.store.settings.name[track], kTrackLabelMaxChars);
  const std::string caption = LabelPromptCaption(track);
  PromptRequest request;
  // The host takes left, top, right, bottom with the right and bottom edges
  // outside the rectangle.
  request.rect[0] = screenRect.left;
  request.rect[1] = screenRect.top;
  request.rect[2] = screenRect.right + 1;
  request.rect[3] = screenRect.bottom + 1;
  // The request holds pointers into `caption` and `text`, so both must stay alive until PromptHost
  // returns.
  request.caption = caption.c_str();
  request.hint = "";
  // Serves both ways: it hands over the old label, and the new one is read from it when the prompt
  // succeeds.
  request.text = text;
  request.maxLength = kTrackLabelMaxChars;
  request.digitsOnly = false;
  if (p.host.record != nullptr) request.owner = p.host.record->hostWindow;
  // Leaves before the undo point is taken, so a prompt that does not succeed adds no undo step and
  // changes nothing.
  if (!PromptHost(p, request)) return false;
  TakeUndoPoint(p, "_QVX-Track-Label");
  // The whole field is cleared first. Otherwise a short label written over a longer one would
  // leave the old tail behind, because the copy below brings no terminator.
  std::memset(p.store.settings.name[track], 0, sizeof p.store.settings.name[track]);
  std::memcpy(p.store.settings.name[track], text, strnlen(text, kTrackLabelMaxChars));
  NotifySessionChanged(p);
  return true;
}

// ---------------------------------------------------------------------------
// Locating

namespace {

// Stores the position and then tells the host, without clamping or snapping. Used where the target
// is an exact place, such as a note or a range edge.
void PlainLocate(Plugin& p, uint32_t position) {
  p.host.nowPosition = position;
  SendHostService(p, kSvcLocate, static_cast<int32_t>(position));
}

// Gives -1 when the current row is out of range or holds no valid track. Callers must test for
// that before they use the result as an index.
int32_t CurrentTrack(const Plugin& p) {
  const int32_t row = p.store.currentRow;
  if (row < 0 || row >= kTrackCount) return -1;
  const int32_t t = p.store.rowOrder[row];
  return IsValidTrack(t) ? t : -1;
}

}  // namespace

// The position is held to kLastShownPosition first. The snapped service is used only with the grid
// link on and a host record present, since the threshold travels in that record and has to be in
// place before the service is sent.
void Locate(Plugin& p, uint32_t position, int32_t threshold) {
  const uint32_t at = std::min(position, kLastShownPosition);
  p.host.nowPosition = at;
  if (p.edit.gridLink && p.host.record != nullptr) {
    p.host.record->svcValue1 = threshold;
    SendHostService(p, kSvcLocateSnapped, static_cast<int32_t>(at));
  } else {
    SendHostService(p, kSvcLocate, static_cast<int32_t>(at));
  }
}

bool LocateHome(Plugin& p, uint32_t homeLocateMode) {
  // Mode 1 means position 0; any other mode means the start offset of the sequence. A false result
  // says that the position was already there, so no redraw is needed.
  const uint32_t home = homeLocateMode == 1 ? 0u : p.host.sequenceStartOffset;
  if (p.host.nowPosition == home) return false;
  PlainLocate(p, home);
  return true;
}

bool LocateToEnd(Plugin& p) {
  PlainLocate(p, LastSampleOfAllTracks(p.store));
  return true;
}

bool LocateRangeStart(Plugin& p) {
  const MarkedRange& r = p.view.range;
  // False both when nothing is marked and when the position is already at the edge; in either case
  // the host is not called.
  if (!IsMarked(r) || p.host.nowPosition == r.start) return false;
  PlainLocate(p, r.start);
  return true;
}

bool LocateRangeEnd(Plugin& p) {
  const MarkedRange& r = p.view.range;
  if (!IsMarked(r) || p.host.nowPosition == r.end) return false;
  PlainLocate(p, r.end);
  return true;
}

bool LocateNextNote(Plugin& p) {
  const int32_t t = CurrentTrack(p);
  if (t < 0) return false;
  const EventArray& a = p.store.tracks[t];
  // Takes the first match from the front, which is the nearest note only while the events are in
  // time order. The strict comparison skips notes at the current position, so repeated calls move
  // on.
  for (uint32_t i = 0; i < a.count && a.events != nullptr; ++i) {
    const SeqEvent& e = a.events[i];
    if (IsNoteOn(e) && e.sample > p.host.nowPosition) {
      PlainLocate(p, e.sample);
      return true;
    }
  }
  return false;
}

bool LocatePreviousNote(Plugin& p) {
  const int32_t t = CurrentTrack(p);
  if (t < 0) return false;
  const EventArray& a = p.store.tracks[t];
  // Walks backwards so that the first match is the nearest earlier note. The index runs from count
  // down to 1 and is used as i - 1, because an unsigned counter cannot go below 0 to end the loop.
  for (uint32_t i = a.count; i > 0 && a.events != nullptr; --i) {
    const SeqEvent& e = a.events[i - 1];
    if (IsNoteOn(e) && e.sample < p.host.nowPosition) {
      PlainLocate(p, e.sample);
      return true;
    }
  }
  return false;
}

void NudgeNow(Plugin& p, bool right) {
  // A step is one pixel at the current zoom, and at least one sample even if the zoom is 0.
  const uint32_t spp = std::max<uint32_t>(p.view.zoomSamplesPerPixel, 1);
  uint32_t now = p.host.nowPosition;
  if (right) {
    // The sum is made in 64 bits because a 32-bit one could wrap: 4294967290 + 16 would come out
    // as 10 and throw the position back to the start.
    now = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{now} + spp, kLastShownPosition));
    Locate(p, now, 0);
  } else {
    if (now >= spp) now -= spp;
    Locate(p, now, 100);
  }
}

// ---------------------------------------------------------------------------
// Track operations

int32_t ToggleDisableTrack(Plugin& p, int32_t track, bool ctrl) {
  if (!IsValidTrack(track) || p.host.transportMode != 0) return 0;
  TrackSettings& s = p.store.settings;
  // The new state comes from the chosen track and is applied to all affected ones; they are not
  // flipped one by one. If track 3 is enabled and marked track 5 is already disabled, 3 becomes
  // disabled, 5 is skipped and the result is 1.
  const int32_t target = s.disabled[track] != 0 ? 0 : 1;
  const bool marked = s.trackMarked[track] != 0;
  int32_t changed = 0;
  TakeUndoPoint(p, "_QVX-Disable-Track");
  for (int32_t t = 0; t < kTrackCount; ++t) {
    // Marked tracks follow only if the chosen track is marked too. With Ctrl, all tracks are set.
    const bool applies = t == track || ctrl || (marked && s.trackMarked[t] != 0);
    if (!applies || s.disabled[t] == target) continue;
    s.disabled[t] = target;
    ++changed;
  }
  if (changed > 0) NotifySessionChanged(p);
  return changed;
}

int32_t CopySettingsToMarked(Plugin& p, int32_t track, bool withLabel) {
  if (!IsValidTrack(track)) return 0;
  TrackSettings& s = p.store.settings;
  int32_t count = 0;
  // Counted ahead so that nothing is done, not even an undo point, when no other track is marked.
  for (int32_t t = 0; t < kTrackCount; ++t) count += (t != track && s.trackMarked[t] != 0) ? 1 : 0;
  if (count == 0) return 0;
  TakeUndoPoint(p, "_QVX-Copy-Track-Settings");
  for (int32_t t = 0; t < kTrackCount; ++t) {
    if (t == track || s.trackMarked[t] == 0) continue;
    s.channel[t] = s.channel[track];
    s.outputPort[t] = s.outputPort[track];
    // Port and channel are copied, but bank and program are set to "none" on the targets rather
    // than taken from the source.
    s.bank[t] = kNoBank;
    s.program[t] = kNoProgram;
    if (withLabel) std::memcpy(s.name[t], s.name[track], sizeof s.name[t]);
  }
  NotifySessionChanged(p);
  return count;
}

bool ReorderRow(Plugin& p, int32_t from, int32_t to) {
  // A refused move returns before the current row, range or selection is touched.
  if (!MoveRowEntry(p.store.rowOrder, from, to)) return false;
  p.store.currentRow = to;
  ClearRange(p.view.range);
  p.view.range.start = p.view.range.end = 0;
  // The selection is tied to a row number, which may stand for another track after the move, so it
  // is dropped together with the range.
  p.edit.selectionRow = -1;
  NotifySessionChanged(p);
  return true;
}

// ---------------------------------------------------------------------------
// Carrying out an action

namespace {

int32_t CurrentTrackOf(const Plugin& p) { return CurrentTrack(p); }

// Applies a computed row move to the state. Scrolling and the change of current row are separate,
// since a move can do either alone; a negative current row leaves the present one as it is.
ViewRedraw ApplyRowMove(Plugin& p, const RowMove& m, const MultitrackActionContext& c) {
  ViewRedraw r;
  if (!m.changed) return r;
  if (m.firstRow != p.view.firstVisibleRow) {
    p.view.firstVisibleRow = m.firstRow;
    r.rows = true;
  }
  if (m.currentRow != p.store.currentRow && m.currentRow >= 0) {
    SetCurrentRow(p, m.currentRow, c.shift, c.steps);
    r.rows = true;
  }
  return r;
}

bool PitchAction(Plugin& p, MtAction a, int32_t value) {
  const int32_t t = CurrentTrackOf(p);
  if (t < 0) return false;
  TrackSettings& s = p.store.settings;
  // Works on a copy of the two pitch fields and writes both back afterwards, so the helper
  // functions need not know how the settings are stored.
  PitchWindow w{s.lowNote[t], s.noteSpan[t]};
  bool changed = false;
  if (a == MtAction::kPitchUp) changed = PitchWindowUp(w, value != 0);
  if (a == MtAction::kPitchDown) changed = PitchWindowDown(w, value != 0);
  if (a == MtAction::kFitPitchWindow) changed = FitPitchWindow(p.store.tracks[t].events, p.store.tracks[t].count, w);
  s.lowNote[t] = w.lowNote;
  s.noteSpan[t] = w.noteSpan;
  return changed;
}

}  // namespace

// Carries out one decision. `handled` starts as true and is cleared only by the group at the end,
// whose actions need the caller. `redraw` says what must be painted again; it keeps its defaults
// when nothing moved.
ActionResult RunMultitrackAction(Plugin& p, MultitrackState& state, const MtDecision& d,
                                 const MultitrackActionContext& c) {
  ActionResult r;
  r.handled = true;
  // Read once, so the tests below see the mode from before any service call.
  const uint32_t mode = p.host.transportMode;
  const MultitrackLayout& l = c.layout;
  // At least one row, so that paging and clamping never work with a page of zero rows.
  const int32_t visible = std::max(l.visibleRows, 1);
  // Has to be called after the position was stored, because the line is redrawn from the plug-in
  // state.
  auto nowMoved = [&] { r.redraw = MoveNowLine(p, state, l); };
  switch (d.action) {
    case MtAction::kTogglePlay: SendHostService(p, mode == 1 ? kSvcStop : kSvcStart, 0); break;
    case MtAction::kToggleLiveMode:
      // Since `mode` is fixed, leaving mode 6 does not also meet the test for mode 0: one call
      // either stops or enters live mode. Other modes do nothing.
      if (mode == 6) SendHostService(p, kSvcStop, 0);
      if (mode == 0) SendHostService(p, kSvcEnterLiveMode, 0);
      break;
    case MtAction::kStop:
      if (mode != 0) SendHostService(p, kSvcStop, 0);
      break;
    case MtAction::kAltDown: SendHostService(p, kSvcAltDown, 0); break;
    case MtAction::kLocateHome:
      if (LocateHome(p, p.view.homeLocateMode)) nowMoved();
      break;
    case MtAction::kLocateToEnd:
      LocateToEnd(p);
      nowMoved();
      break;
    case MtAction::kLocateRangeStart:
      if (LocateRangeStart(p)) nowMoved();
      break;
    case MtAction::kLocateRangeEnd:
      if (LocateRangeEnd(p)) nowMoved();
      break;
    case MtAction::kLocateNextNote:
      if (LocateNextNote(p)) nowMoved();
      break;
    case MtAction::kLocatePreviousNote:
      if (LocatePreviousNote(p)) nowMoved();
      break;
    case MtAction::kNudgeNowLeft:
    case MtAction::kNudgeNowRight:
      NudgeNow(p, d.action == MtAction::kNudgeNowRight);
      nowMoved();
      break;
    case MtAction::kPreviousTempoEntry:
      GoToPreviousTempoEntry(p);
      nowMoved();
      break;
    case MtAction::kNextTempoEntry:
      GoToNextTempoEntry(p);
      nowMoved();
      break;
    case MtAction::kPreviousMeasureStart:
    case MtAction::kNextMeasureStart: {
      // The step works on a local copy. The result is stored before CenterOnNow, so the view is
      // centred on the new place, and the host is told last.
      uint32_t at = p.host.nowPosition;
      if (d.action == MtAction::kNextMeasureStart) {
        NextMeasureStart(p, at);
      } else {
        PreviousMeasureStart(p, at);
      }
      p.host.nowPosition = at;
      r.redraw = CenterOnNow(p, state, l);
      SendHostService(p, kSvcLocate, static_cast<int32_t>(at));
      break;
    }
    case MtAction::kLocateToMouse: {
      if (mode != 0 && mode != 6 && mode != 10) break;
      // Left of the track area there is no time axis, so a point there counts as position 0.
      const uint32_t at = c.mouse.x < l.trackAreaLeft
                              ? 0u
                              : XToPosition(c.mouse.x, p.view.scrollSample, p.view.zoomSamplesPerPixel,
                                            l.trackAreaLeft);
      // A point at or past the last shown position is ignored here, whereas Locate itself would
      // pull it back to that limit.
      if (at >= kLastShownPosition) break;
      Locate(p, at, 50);
      nowMoved();
      break;
    }
    case MtAction::kCenterOnNow: r.redraw = CenterOnNow(p, state, l); break;
    case MtAction::kMarkStartAtNow: r.redraw.rows = MarkStart(p, c.pencilMode); break;
    case MtAction::kMarkEndAtNow: r.redraw.rows = MarkEnd(p, c.pencilMode); break;
    case MtAction::kMarkToTrackEndFromNow: r.redraw.rows = MarkToEnd(p, false, c.pencilMode); break;
    case MtAction::kMarkToTrackEndFromZero: r.redraw.rows = MarkToEnd(p, true, c.pencilMode); break;
    case MtAction::kClearRange:
      ClearRange(p.view.range);
      r.redraw.rows = true;
      break;
    case MtAction::kCopyRange:
      // A copy needs both a marked range and a current row; without either one the key is used up
      // with no effect.
      if (IsMarked(p.view.range) && p.store.currentRow >= 0)
        CopyRange(p, p.store.currentRow, p.view.range.start, p.view.range.end);
      break;
    case MtAction::kPreviousRow:
    case MtAction::kMoveCurrentRowUp:
      r.redraw = ApplyRowMove(p, PreviousRow(p.view.firstVisibleRow, p.store.currentRow, visible), c);
      break;
    case MtAction::kNextRow:
    case MtAction::kMoveCurrentRowDown:
      r.redraw = ApplyRowMove(p, NextRow(p.view.firstVisibleRow, p.store.currentRow, visible), c);
      break;
    case MtAction::kPageUp:
      r.redraw = ApplyRowMove(p, PageUp(p.view.firstVisibleRow, p.store.currentRow, visible), c);
      break;
    case MtAction::kPageDown:
      r.redraw = ApplyRowMove(p, PageDown(p.view.firstVisibleRow, p.store.currentRow, visible), c);
      break;
    case MtAction::kFirstRow:
      r.redraw = ApplyRowMove(p, JumpToFirstRow(p.view.firstVisibleRow, p.store.currentRow, visible), c);
      break;
    case MtAction::kLastRow:
      r.redraw = ApplyRowMove(p, JumpToLastRow(p.view.firstVisibleRow, p.store.currentRow, visible), c);
      break;
    case MtAction::kScrollRowsUp:
    case MtAction::kScrollRowsDown: {
      // Clamping leaves the first row unchanged at either end of the list, and then no redraw is
      // asked for.
      const int32_t first =
          ClampFirstRow(p.view.firstVisibleRow + (d.action == MtAction::kScrollRowsUp ? -1 : 1), visible);
      r.redraw.rows = first != p.view.firstVisibleRow;
      p.view.firstVisibleRow = first;
      break;
    }
    case MtAction::kRowTaller:
    case MtAction::kRowShorter:
    case MtAction::kRowTallest:
    case MtAction::kRowShortest: {
      const int32_t h = p.view.trackRowHeightPx;
      int32_t next = h;
      if (d.action == MtAction::kRowTaller) next = RowHeightTaller(h, c.largestRowPx);
      if (d.action == MtAction::kRowShorter) next = RowHeightShorter(h, c.smallestRowPx);
      if (d.action == MtAction::kRowTallest) next = c.largestRowPx;
      if (d.action == MtAction::kRowShortest) next = c.smallestRowPx;
      // std::clamp requires its lower limit not to exceed the upper one. If the window leaves room
      // for a largest row of 15 while the smallest is 20, the upper limit is raised to 20 and the
      // height becomes 20.
      next = std::clamp(next, c.smallestRowPx, std::max(c.smallestRowPx, c.largestRowPx));
      // Reported apart from the row redraw, and only for a real change, so a key press at the
      // limit triggers nothing.
      r.rowHeightChanged = next != h;
      p.view.trackRowHeightPx = next;
      break;
    }
    case MtAction::kZoomIn: r.redraw = ApplyZoom(p, state, l, ZoomIn(p.view.zoomSamplesPerPixel)); break;
    case MtAction::kZoomOut: r.redraw = ApplyZoom(p, state, l, ZoomOut(p.view.zoomSamplesPerPixel)); break;
    case MtAction::kZoomAllIn: r.redraw = ApplyZoom(p, state, l, ZoomAllIn(p.view.zoomSamplesPerPixel)); break;
    case MtAction::kZoomAllOut: r.redraw = ApplyZoom(p, state, l, ZoomAllOut(p.view.zoomSamplesPerPixel)); break;
    case MtAction::kZoomTo:
      r.redraw = ApplyZoom(p, state, l, ZoomTo(p.view.zoomSamplesPerPixel, static_cast<uint32_t>(d.value)));
      break;
    case MtAction::kPitchUp:
    case MtAction::kPitchDown:
    case MtAction::kFitPitchWindow: r.redraw.rows = PitchAction(p, d.action, d.value); break;
    case MtAction::kResetRowOrder:
      // Rows may now hold other tracks, so the marked range and the selection are dropped along
      // with the old order.
      ResetRowOrder(p.store.rowOrder);
      ClearRange(p.view.range);
      p.edit.selectionRow = -1;
      NotifySessionChanged(p);
      r.redraw.rows = true;
      break;
    // Runs with a default place and default windows, as a command from the keyboard has no click
    // position to pass on.
    case MtAction::kMenuCommand: RunCommand(p, d.value, CommandPlace{}, CommandWindows{}); break;
    case MtAction::kNone: break;
    // These need things this function does not do, such as gestures, popups or mode switches, so
    // they go back to the caller with `handled` false. Listing them instead of using a default
    // case lets a compiler warn when a new action is forgotten.
    case MtAction::kArmPunch:
    case MtAction::kClearTrackSelection:
    case MtAction::kControllerView:
    case MtAction::kFollowRowWhilePlaying:
    case MtAction::kLabelPrompt:
    case MtAction::kLeaveMeasureMap:
    case MtAction::kLeavePencilMode:
    case MtAction::kNewPress:
    case MtAction::kNoteEditor:
    case MtAction::kPanel:
    case MtAction::kPanelAltCtrl:
    case MtAction::kPanelRight:
    case MtAction::kRangeMoveKey:
    case MtAction::kRecordArmMenu:
    case MtAction::kRowButton:
    case MtAction::kStartRowReorder:
    case MtAction::kStripEdgeScroll:
    case MtAction::kStripPress:
    case MtAction::kTap:
    case MtAction::kToggleGridLink:
    case MtAction::kToggleSelectMode:
    case MtAction::kToggleStepDrawing:
    case MtAction::kTrackPopupMenu:
    case MtAction::kTrackSelectDrag:
    case MtAction::kWaitForRightRelease:
    case MtAction::kZoomMenu:
      r.handled = false;
      break;
  }
  return r;
}
