/*
 * Computes the panel's hit tests, slider values, read-out texts, grid cells and meter steps, and
 * holds the rules for the mute and solo flags. The functions touch nothing but their arguments and
 * constant layout tables, so they send no requests; a caller that changes a MuteSoloState must
 * pass the difference on itself. Geometry works in both directions: KeyAtMouse and
 * KeyPointerPosition map between points and notes, PickGridIndex and GridCellOfIndex between cells
 * and indexes, and each pair has to be changed together.
 */
#include "ui/panel_model.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t kBlackKeyWidthPx = 7;
constexpr int32_t kBlackKeyTopPx = 24;
// Semitones within an octave starting at C. Together the two tables hold each of the 12 pitch
// classes exactly once, so a class not found among the white keys is found among the black ones.
constexpr int32_t kWhitePitch[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int32_t kBlackPitch[5] = {1, 3, 6, 8, 10};
constexpr int32_t kMaxNote = 127;

bool ValidTrack(int32_t track) { return track >= 0 && track < kTrackCount; }
size_t Index(int32_t track) { return static_cast<size_t>(track); }

int32_t WhiteIndexOf(int32_t pitchClass) {
  for (int32_t i = 0; i < 7; ++i)
    if (kWhitePitch[i] == pitchClass) return i;
  return -1;
}

int32_t BlackIndexOf(int32_t pitchClass) {
  for (int32_t i = 0; i < 5; ++i)
    if (kBlackPitch[i] == pitchClass) return i;
  return -1;
}

void ClearAllSolos(MuteSoloState& s) {
  for (bool& soloed : s.soloed) soloed = false;
  // The followed track is forgotten too, so that a later exclusive solo does not release a track
  // it never soloed.
  s.followedTrack = -1;
}

}  // namespace

int32_t PanelControlAt(Point pt) {
  // The position in kPanelRects is the control's number, so the table order and the control
  // constants must agree.
  for (size_t i = 0; i < kPanelRects.size(); ++i)
    if (RectContains(kPanelRects[i], pt)) return static_cast<int32_t>(i);
  return kNoPanelControl;
}

PanelRightAction PanelRightClick(int32_t control) {
  switch (control) {
    case kPanelPlay: return PanelRightAction::kLiveMode;
    case kPanelStepMode: return PanelRightAction::kAutoAdvance;
    case kPanelTempo: return PanelRightAction::kTempoHalf;
    case kPanelInputMonitor: return PanelRightAction::kMonitorPortMenu;
    case kPanelNoteName: return PanelRightAction::kClearNoteReadouts;
    case kPanelControllerView: return PanelRightAction::kPencilMenu;
    case kPanelTypeFilter: return PanelRightAction::kTypeMenu;
    case kPanelValue: return PanelRightAction::kLeaveTempoOffset;
    case kPanelVolumeSlider:
    case kPanelVelocitySlider: return PanelRightAction::kSliderRight;
    case kPanelControllerSlider: return PanelRightAction::kRepeatLastWrite;
    default: return PanelRightAction::kNone;
  }
}

int32_t KeyAtMouse(Point pt) {
  if (!RectContains(kPanelRects[kPanelKeyboard], pt)) return kNoKey;
  const int32_t x = pt.x - kKeyboardLeftPx;
  const int32_t octave = x / kKeyboardOctaveWidthPx;
  const int32_t inOctave = x % kKeyboardOctaveWidthPx;
  // Black keys are tried first because they lie over the white ones; a point in this band that
  // hits none falls through to the white key under x.
  if (pt.y >= kBlackKeyTopPx && pt.y < kKeyboardLowerTopPx) {
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t pitchClass = kBlackPitch[i];
      // The image positions are those of the first octave in panel coordinates, so the keyboard's
      // left edge is taken off to compare with inOctave.
      const int32_t left = kKeyUpperImages[static_cast<size_t>(pitchClass)].left - kKeyboardLeftPx;
      if (inOctave >= left && inOctave < left + kBlackKeyWidthPx) {
        const int32_t note = pitchClass + 12 * octave;
        if (note <= kMaxNote) return note;  // a black key past 127 is not drawn
      }
    }
  }
  // The table index stays below 7 only while an octave is no wider than seven white keys. In
  // octave 10 the fifth white key is 7 + 120 = 127, the last note; the next would be 129 and gives
  // kNoKey.
  const int32_t note = kWhitePitch[inOctave / kKeyboardWhiteKeyWidthPx] + 12 * octave;
  return note <= kMaxNote ? note : kNoKey;
}

Point KeyPointerPosition(int32_t note) {
  const int32_t clamped = std::clamp(note, 0, kMaxNote);
  const int32_t octave = clamped / 12;
  const int32_t pitchClass = clamped % 12;
  const int32_t top = kPanelRects[kPanelKeyboard].top;
  const int32_t octaveLeft = kKeyboardLeftPx + kKeyboardOctaveWidthPx * octave;
  const int32_t white = WhiteIndexOf(pitchClass);
  if (white >= 0) return Point{octaveLeft + kKeyboardWhiteKeyWidthPx * white + 5, top + 40};
  // Note 61 is octave 5, pitch class 1, black index 0, which puts the pointer 12 pixels into its
  // octave.
  return Point{octaveLeft + 12 * BlackIndexOf(pitchClass) + 12, top + 8};
}

int32_t DragSliderValue(int32_t value, int32_t lastY, int32_t y) {
  // Summed in 64 bits so that extreme coordinates cannot overflow before the clamp. From 100, a
  // move from y 50 to y 40 gives 110, and one to y 10 would give 140 and stops at 127.
  const int64_t next = static_cast<int64_t>(value) + static_cast<int64_t>(lastY) - static_cast<int64_t>(y);
  return static_cast<int32_t>(std::clamp<int64_t>(next, 0, kSliderMaxValue));
}

int32_t StepSliderValue(int32_t value, bool up) {
  return std::clamp(up ? value + 1 : value - 1, 0, kSliderMaxValue);
}

int32_t SliderKnobBottom(const Rect& slider, int32_t value) { return slider.bottom - value; }

std::string VolumeReadout(int32_t volume) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<uint32_t>(std::clamp(volume, 0, kSliderMaxValue)));
  return text;
}

std::string VelocityScaleReadout(int32_t percentage) {
  char text[24];
  const int32_t change = percentage - 100;
  // The minus sign comes from the number itself, the plus has to be written: 80 gives -20%, 100
  // gives +0% and 150 gives +50%.
  std::snprintf(text, sizeof text, change >= 0 ? "+%d%%" : "%d%%", change);
  return text;
}

GridCell GridCellOfIndex(int32_t index) {
  const int32_t i = std::clamp(index, 0, kGridNoteCount - 1);
  // Row 0 holds indexes 0 to 7 from column 0. The other rows start at column 1, because their
  // column 0 is a label: 8 is row 1, column 1, and 21 is row 2, column 7.
  if (i <= 7) return GridCell{0, i};
  if (i <= 14) return GridCell{1, i - 7};
  return GridCell{2, i - 14};
}

int32_t PickGridIndex(Point pt, int32_t titleHeight) {
  const int32_t y = pt.y - titleHeight;
  // Tested before dividing, since integer division rounds towards zero and a point just above or
  // left of the cells would count as row or column 0.
  if (pt.x < 0 || y < 0) return -1;
  const int32_t row = y / kGridNoteCellHeightPx;
  const int32_t column = pt.x / kGridNoteCellWidthPx;
  if (row >= kGridNoteRows || column >= kGridNoteColumns) return -1;
  if (row == 0) return column;
  if (column == 0) return -1;  // the label of rows 1 and 2
  return row == 1 ? column + 7 : column + 14;
}

HostGrid HostGridFor(bool linkOn, int32_t index) {
  if (!linkOn || index <= 0 || index >= kGridNoteCount) return HostGrid{};
  return HostGrid{2, index, 1};
}

bool IsTrackMuted(const MuteSoloState& s, int32_t track) {
  if (!ValidTrack(track)) return false;
  const size_t k = Index(track);
  // Here the punch mute counts as well, so a track can be muted without either of its other two
  // flags being set.
  return s.ownMute[k] || s.globalMuted[k] || s.punchMute[k];
}

int32_t SoloCount(const MuteSoloState& s) {
  int32_t n = 0;
  for (bool soloed : s.soloed) n += soloed ? 1 : 0;
  return n;
}

void ToggleTrackMute(MuteSoloState& s, int32_t track) {
  // The row button is the track's own mute; the global and punch mutes keep
  // their own flags, so lifting one never lifts another.
  if (ValidTrack(track)) s.ownMute[Index(track)] = !s.ownMute[Index(track)];
}

void ToggleGlobalMute(MuteSoloState& s, const bool hasEvents[kTrackCount]) {
  s.globalMute = !s.globalMute;
  // Switching off clears every flag whatever hasEvents says, so a track emptied in the meantime
  // does not stay muted.
  for (size_t k = 0; k < static_cast<size_t>(kTrackCount); ++k)
    s.globalMuted[k] = s.globalMute && hasEvents[k];
}

void ToggleTrackSolo(MuteSoloState& s, int32_t track, bool ctrl) {
  if (s.exclusiveSolo || !ValidTrack(track)) return;
  const size_t k = Index(track);
  if (s.soloed[k]) {
    if (ctrl)
      ClearAllSolos(s);
    else
      s.soloed[k] = false;
  } else {
    s.soloed[k] = true;
  }
}

// Has three outcomes: an active mode ends and releases its followed track; with the mode off but
// tracks soloed, the solos are cleared and the mode stays off; with no solo at all the mode starts
// on the current track. Starting from ordinary solos therefore takes two calls.
void ToggleExclusiveSolo(MuteSoloState& s, int32_t currentTrack) {
  if (s.exclusiveSolo) {
    s.exclusiveSolo = false;
    if (ValidTrack(s.followedTrack)) s.soloed[Index(s.followedTrack)] = false;
    s.followedTrack = -1;
    return;
  }
  if (SoloCount(s) > 0) {
    ClearAllSolos(s);
    return;
  }
  s.exclusiveSolo = true;
  // Without a valid track the mode is on with nothing soloed, until SoloFollowsTrack supplies one.
  if (ValidTrack(currentTrack)) {
    s.soloed[Index(currentTrack)] = true;
    s.followedTrack = currentTrack;
  }
}

void SoloFollowsTrack(MuteSoloState& s, int32_t currentTrack) {
  if (!s.exclusiveSolo || currentTrack == s.followedTrack) return;
  if (ValidTrack(s.followedTrack)) s.soloed[Index(s.followedTrack)] = false;
  // Cleared before the new track is checked, so moving to an invalid one leaves no solo and no
  // stale followed track.
  s.followedTrack = -1;
  if (ValidTrack(currentTrack)) {
    s.soloed[Index(currentTrack)] = true;
    s.followedTrack = currentTrack;
  }
}

bool ApplyAutoAudioMute(MuteSoloState& s, bool autoOn) {
  if (!autoOn) return false;
  const bool want = SoloCount(s) > 0;
  // An unchanged state returns false, which keeps the caller from sending the same host message
  // again.
  if (want == s.audioMute) return false;
  s.audioMute = want;
  return true;
}

int32_t NextMeterLevel(int32_t drawn, int32_t level) {
  if (level > drawn) return level;
  // Falls by 1 per call however large the gap: drawn 10 with level 4 gives 9 and reaches 4 after
  // six calls, without passing below it.
  if (level < drawn) return drawn - 1;
  return drawn;
}
