// The control panel: hit table, piano key under the mouse, sliders, grid
// picker, mute/solo state and meter fall.
#include <gtest/gtest.h>

#include "ui/panel_model.h"

namespace {

// Rectangles include their edge pixels: the track menu ends at x 59 and x 60 is already a gap.
// Where two controls share a column the left one wins, at 312 as at 335, so changing the search
// order could move a click to the neighbour.
TEST(PanelHit, PointToControlAndRightClick) {
  struct Case {
    const char* name;
    Point pt;
    // Control numbers also index kPanelRects, as the slider test does, so numbers and rectangles
    // must stay in step.
    int32_t control;
  };
  const Case cases[] = {
      {"track menu top-left", {27, 81}, kPanelTrackMenu},
      {"track menu bottom-right", {59, 110}, kPanelTrackMenu},
      {"between track menu and stop", {60, 100}, kNoPanelControl},
      {"stop/play gap", {100, 90}, kNoPanelControl},
      {"play", {104, 84}, kPanelPlay},
      {"shared edge x 312 goes to step slower", {312, 90}, kPanelStepSlower},
      {"step mode", {313, 90}, kPanelStepMode},
      {"shared edge x 335 goes to step mode", {335, 90}, kPanelStepMode},
      {"step faster", {336, 90}, kPanelStepFaster},
      {"nothing after step faster", {360, 90}, kNoPanelControl},
      {"keyboard top-left", {25, 23}, kPanelKeyboard},
      {"keyboard bottom-right", {776, 77}, kPanelKeyboard},
      {"right of the keyboard", {777, 50}, kNoPanelControl},
      {"volume slider top", {821, 5}, kPanelVolumeSlider},
      {"volume slider bottom", {839, 155}, kPanelVolumeSlider},
      {"volume up corner", {816, 62}, kPanelVolumeUp},
      {"between volume up and down", {810, 70}, kNoPanelControl},
      {"volume down bottom", {804, 157}, kPanelVolumeDown},
      {"velocity slider", {870, 80}, kPanelVelocitySlider},
      {"value down", {531, 158}, kPanelValueDown},
      {"value up", {532, 145}, kPanelValueUp},
      {"note minus", {7, 146}, kPanelNoteDown},
      {"note plus", {57, 158}, kPanelNoteUp},
  };
  for (const Case& c : cases) EXPECT_EQ(PanelControlAt(c.pt), c.control) << c.name;

  // The right button has its own table from control to action. Volume and velocity sliders share
  // one action, while the controller slider has another.
  EXPECT_EQ(PanelRightClick(kPanelPlay), PanelRightAction::kLiveMode);
  EXPECT_EQ(PanelRightClick(kPanelStepMode), PanelRightAction::kAutoAdvance);
  EXPECT_EQ(PanelRightClick(kPanelInputMonitor), PanelRightAction::kMonitorPortMenu);
  EXPECT_EQ(PanelRightClick(kPanelNoteName), PanelRightAction::kClearNoteReadouts);
  EXPECT_EQ(PanelRightClick(kPanelVolumeSlider), PanelRightAction::kSliderRight);
  EXPECT_EQ(PanelRightClick(kPanelVelocitySlider), PanelRightAction::kSliderRight);
  EXPECT_EQ(PanelRightClick(kPanelControllerSlider), PanelRightAction::kRepeatLastWrite);
  EXPECT_EQ(PanelRightClick(kPanelValue), PanelRightAction::kLeaveTempoOffset);
  EXPECT_EQ(PanelRightClick(kPanelStop), PanelRightAction::kNone);
  EXPECT_EQ(PanelRightClick(kPanelKeyboard), PanelRightAction::kNone);
  // A miss is accepted too, so the result of PanelControlAt can be passed on without a check.
  EXPECT_EQ(PanelRightClick(kNoPanelControl), PanelRightAction::kNone);
}

// The octave is (x - 25) / 70. Inside y 24 … 54 a black key wins over the white key beneath it,
// and elsewhere only the white keys count. For x 761 the offset is 736, so octave 10 and rest 36,
// the first column of F#: 126. At x 772 the rest is 47, where G# would be 128; that is above 127,
// so the white key answers instead: 47 / 10 = 4, G, 127.
TEST(PanelKeyboard, KeyAtMouseOverAnOctaveAndTheLastKey) {
  // Octave 0 spans x 25..94; white keys 10 wide from 25 (C 25-34, D 35-44,
  // E 45-54, F 55-64, G 65-74, A 75-84, B 85-94). Black keys are drawn 7
  // wide from their image's left: C# 31-37, D# 43-49, F# 61-67, G# 72-78,
  // A# 83-89, at y 24..54. Octave 10 starts at 25 + 700 = 725; its G (127)
  // is 765-774, so x 775 and 776 would be A (129): nothing.
  struct Case {
    const char* name;
    Point pt;
    // Expected note 0 … 127, or kNoKey outside the keyboard and above 127.
    int32_t note;
  };
  const Case cases[] = {
      {"C lower left edge", {25, 60}, 0},
      {"C lower right edge", {34, 60}, 0},
      {"D lower", {35, 60}, 2},
      {"E lower", {54, 60}, 4},
      {"F lower", {55, 60}, 5},
      {"G lower", {74, 60}, 7},
      {"A lower", {75, 60}, 9},
      {"B lower", {94, 60}, 11},
      {"next C", {95, 60}, 12},
      {"upper band left of C#: C", {30, 30}, 0},
      {"C# left edge", {31, 30}, 1},
      {"C# right edge", {37, 30}, 1},
      {"just right of C#: D", {38, 30}, 2},
      {"D# left edge", {43, 30}, 3},
      {"D# right edge", {49, 30}, 3},
      {"between D# and F#: E", {50, 30}, 4},
      {"between E and F upper: F", {60, 30}, 5},
      {"F#", {61, 30}, 6},
      {"F# right edge", {67, 30}, 6},
      {"between F# and G#: G", {68, 30}, 7},
      {"G#", {72, 30}, 8},
      {"G# right edge", {78, 30}, 8},
      {"just right of G#: A", {79, 30}, 9},
      {"A#", {83, 30}, 10},
      {"A# right edge", {89, 30}, 10},
      {"right of A#: B", {90, 30}, 11},
      {"C# at the band's bottom row", {33, 54}, 1},
      {"first lower row under C#: C", {33, 55}, 0},
      {"row above the black keys: C", {33, 23}, 0},
      {"F# of octave 10 is 126", {761, 30}, 126},
      {"last G lower", {774, 60}, 127},
      {"where G# 128 would be drawn: G", {772, 30}, 127},
      {"past G: nothing (lower)", {775, 60}, kNoKey},
      {"last column: nothing", {776, 30}, kNoKey},
      {"off the right edge", {777, 60}, kNoKey},
      {"below the keyboard", {40, 78}, kNoKey},
      {"left of the keyboard", {24, 60}, kNoKey},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyAtMouse(c.pt), c.note) << c.name;
}

// A pitch drag puts the pointer on a key, and reading the key back from that point must give the
// same note, or the drag would change pitch by itself.
TEST(PanelKeyboard, PitchDragPointerLandsOnItsKey) {
  // White keys: 25 + 70 octave + 10 index + 5, y 23 + 40; black keys:
  // 25 + 70 octave + 12 index + 12, y 23 + 8.
  EXPECT_EQ(KeyPointerPosition(0).x, 30);
  // Row 63 is below the black keys, which end at 54, so a neighbouring black key cannot catch the
  // pointer.
  EXPECT_EQ(KeyPointerPosition(0).y, 63);
  // The index counts only the black keys, C# 0 to A# 4, at an even 12 pixels, although the drawn
  // keys are not evenly spaced. The pointer therefore lands on the last column of C# (37) and D#
  // (49) and the first of F# (61); shifting either table by a pixel can lose a key.
  EXPECT_EQ(KeyPointerPosition(1).x, 37);
  EXPECT_EQ(KeyPointerPosition(1).y, 31);
  EXPECT_EQ(KeyPointerPosition(70).x, 25 + 350 + 12 * 4 + 12);  // A#5
  // Covers the top end too: 127 lands at 25 + 700 + 40 + 5 = 770, within the last G.
  for (int32_t note = 0; note <= 127; ++note) EXPECT_EQ(KeyAtMouse(KeyPointerPosition(note)), note) << note;
}

// A drag is measured from the value and y at the press, one unit per pixel, with up being smaller
// y: 100 + (50 - 40) = 110. Results are clamped to 0 … 127, and so are the single steps.
TEST(PanelSliders, ArithmeticKnobAndReadouts) {
  EXPECT_EQ(DragSliderValue(100, 50, 40), 110);  // 10 up
  EXPECT_EQ(DragSliderValue(120, 50, 30), 127);  // 140 clamps
  EXPECT_EQ(DragSliderValue(5, 40, 50), 0);      // -5 stays 0
  EXPECT_EQ(DragSliderValue(64, 40, 40), 64);
  EXPECT_EQ(StepSliderValue(127, true), 127);
  EXPECT_EQ(StepSliderValue(126, true), 127);
  EXPECT_EQ(StepSliderValue(1, false), 0);
  EXPECT_EQ(StepSliderValue(0, false), 0);
  // Taken from the hit table, so the knob follows the slider if its rectangle moves. The knob
  // rises one pixel per unit from the bottom at 155: value 127 gives 28.
  const Rect volume = kPanelRects[kPanelVolumeSlider];
  EXPECT_EQ(SliderKnobBottom(volume, 100), 55);  // 155 - 100
  EXPECT_EQ(SliderKnobBottom(volume, 0), 155);
  EXPECT_EQ(SliderKnobBottom(volume, 127), 28);
  EXPECT_EQ(VolumeReadout(0), "0");
  EXPECT_EQ(VolumeReadout(127), "127");
  // The argument is a percentage, not the slider's 0 … 127 value, and the text is its distance
  // from 100. No change is written with a plus sign.
  EXPECT_EQ(VelocityScaleReadout(100), "+0%");
  EXPECT_EQ(VelocityScaleReadout(150), "+50%");
  EXPECT_EQ(VelocityScaleReadout(25), "-75%");
  EXPECT_EQ(VelocityScaleReadout(0), "-100%");
}

// The index is row x 7 + column, where rows 1 and 2 start at column 1 because column 0 holds their
// label. That gives 8 + 7 + 7 = 22 cells. The label must be refused before the formula: row 1
// column 0 would give 7, the same as row 0 column 7. Points left of or above the cells need a
// check before the division, since -1 / 34 truncates to column 0.
TEST(PanelGridPicker, CellMappingAndHostValues) {
  // Cells 34 x 31 below an 18-pixel title bar.
  const int32_t title = 18;
  struct Case {
    const char* name;
    Point pt;
    int32_t index;
  };
  const Case cases[] = {
      {"title bar", {0, 17}, -1},
      {"row 0 column 0", {0, 18}, 0},
      {"row 0 column 0 far corner", {33, 48}, 0},
      {"row 1 column 1", {34, 49}, 8},
      {"row 1 label column", {0, 49}, -1},
      {"row 2 label column", {20, 18 + 62}, -1},
      {"row 2 column 7", {271, 18 + 92}, 21},
      {"past the last column", {272, 20}, -1},
      {"below the last row", {10, 18 + 93}, -1},
      {"left of the cells", {-1, 20}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(PickGridIndex(c.pt, title), c.index) << c.name;

  // Parallel arrays holding the first and last index of each row, where a wrong row break would
  // show.
  const int32_t cellRow[] = {0, 0, 1, 1, 2, 2};
  const int32_t cellColumn[] = {0, 7, 1, 7, 1, 7};
  const int32_t indices[] = {0, 7, 8, 14, 15, 21};
  for (size_t i = 0; i < 6; ++i) {
    const GridCell cell = GridCellOfIndex(indices[i]);
    EXPECT_EQ(cell.row, cellRow[i]) << indices[i];
    EXPECT_EQ(cell.column, cellColumn[i]) << indices[i];
  }
  // Going from index to cell to cell centre and back must return the same index, which ties the
  // two functions to one layout. 17 and 15 are half a cell.
  for (int32_t index = 0; index < kGridNoteCount; ++index) {
    const GridCell cell = GridCellOfIndex(index);
    const Point centre{cell.column * 34 + 17, title + cell.row * 31 + 15};
    EXPECT_EQ(PickGridIndex(centre, title), index);
  }

  // A usable grid needs both the link on and a non-zero grid note; otherwise field and index are
  // -1 and the service value is 0.
  const HostGrid linked = HostGridFor(true, 3);
  EXPECT_EQ(linked.field, 2);
  EXPECT_EQ(linked.index, 3);
  EXPECT_EQ(linked.service, 1);
  const HostGrid zero = HostGridFor(true, 0);  // grid note 0 with the link on: "off"
  EXPECT_EQ(zero.field, -1);
  EXPECT_EQ(zero.index, -1);
  EXPECT_EQ(zero.service, 0);
  EXPECT_EQ(HostGridFor(false, 3).service, 0);
}

// A track is muted if at least one of three separate sources says so: its own button, the global
// switch or the punch mute. Keeping them apart lets one be lifted without disturbing the others.
TEST(PanelMute, OwnGlobalAndPunchAreSeparate) {
  bool hasEvents[kTrackCount] = {};
  hasEvents[1] = true;
  hasEvents[2] = true;
  MuteSoloState s;
  ToggleGlobalMute(s, hasEvents);
  EXPECT_TRUE(IsTrackMuted(s, 1));
  EXPECT_TRUE(IsTrackMuted(s, 2));
  EXPECT_FALSE(IsTrackMuted(s, 3));  // no events: not muted
  ToggleTrackMute(s, 2);             // own mute on while globally muted
  hasEvents[3] = true;               // gains events while the global mute is on
  // Track 3 now has events but had none when the switch went on. Flipping tracks by their present
  // events would mute it here, at the moment the global mute is lifted.
  ToggleGlobalMute(s, hasEvents);
  EXPECT_FALSE(s.globalMute);
  EXPECT_FALSE(IsTrackMuted(s, 1));
  EXPECT_TRUE(IsTrackMuted(s, 2));   // its own mute holds
  EXPECT_FALSE(IsTrackMuted(s, 3));
  ToggleTrackMute(s, 2);
  EXPECT_FALSE(IsTrackMuted(s, 2));
  ToggleTrackMute(s, 2);
  ToggleTrackMute(s, 2);             // twice more: never below "off"
  EXPECT_FALSE(IsTrackMuted(s, 2));

  // Set directly, since the track button does not own this source: two presses return the own mute
  // to off and leave the punch mute alone.
  s.punchMute[4] = true;
  EXPECT_TRUE(IsTrackMuted(s, 4));
  ToggleTrackMute(s, 4);
  ToggleTrackMute(s, 4);
  EXPECT_TRUE(IsTrackMuted(s, 4));   // the punch mute stays
  EXPECT_FALSE(IsTrackMuted(s, 128));
}

// ApplyAutoAudioMute derives the audio mute from whether a solo is on and returns true only when
// that changed the state. The solo functions do not touch audioMute themselves, so it has to be
// called after them.
TEST(PanelSolo, ExclusiveSoloAndAutoAudioMute) {
  MuteSoloState s;
  ToggleTrackSolo(s, 1, false);
  ToggleTrackSolo(s, 2, false);
  EXPECT_EQ(SoloCount(s), 2);
  EXPECT_TRUE(ApplyAutoAudioMute(s, true));
  EXPECT_TRUE(s.audioMute);
  EXPECT_FALSE(ApplyAutoAudioMute(s, true));  // unchanged: nothing sent

  ToggleExclusiveSolo(s, 5);  // with solos: clears them and stays off
  EXPECT_FALSE(s.exclusiveSolo);
  EXPECT_EQ(SoloCount(s), 0);
  EXPECT_TRUE(ApplyAutoAudioMute(s, true));
  EXPECT_FALSE(s.audioMute);

  // The same call has two outcomes: it cleared existing solos above, and with none left it enters
  // exclusive mode on the track passed in.
  ToggleExclusiveSolo(s, 5);  // again: soloes the current track
  EXPECT_TRUE(s.exclusiveSolo);
  EXPECT_TRUE(s.soloed[5]);
  ToggleTrackSolo(s, 6, false);  // ignored while exclusive
  EXPECT_FALSE(s.soloed[6]);
  // The solo moves from 5 to 7 in one call, so the count stays 1.
  SoloFollowsTrack(s, 7);
  EXPECT_FALSE(s.soloed[5]);
  EXPECT_TRUE(s.soloed[7]);
  EXPECT_EQ(SoloCount(s), 1);
  ToggleExclusiveSolo(s, 7);
  EXPECT_FALSE(s.exclusiveSolo);
  EXPECT_EQ(SoloCount(s), 0);
  SoloFollowsTrack(s, 9);  // off: nothing follows
  EXPECT_EQ(SoloCount(s), 0);

  ToggleTrackSolo(s, 3, false);
  ToggleTrackSolo(s, 4, false);
  ToggleTrackSolo(s, 3, true);  // Ctrl on a soloed track clears every solo
  EXPECT_EQ(SoloCount(s), 0);
  ToggleTrackSolo(s, 3, false);
  // One track is soloed here, so with auto on this call would have switched the audio mute on.
  EXPECT_FALSE(ApplyAutoAudioMute(s, false));  // auto off: untouched
  EXPECT_FALSE(s.audioMute);
}

// The next drawn level is the larger of the new level and the drawn one less 1. A rise shows at
// once, while a drop from 100 to 40 takes 60 calls; at 99 and 99 the meter holds and does not dip
// to 98.
TEST(PanelMeters, JumpUpFallOnePixel) {
  struct Case {
    int32_t drawn, level, next;
  };
  const Case cases[] = {{0, 100, 100}, {100, 40, 99}, {99, 99, 99}, {1, 0, 0}, {0, 0, 0}, {50, 51, 51}};
  for (const Case& c : cases) EXPECT_EQ(NextMeterLevel(c.drawn, c.level), c.next) << c.drawn << "->" << c.level;
}

}  // namespace
