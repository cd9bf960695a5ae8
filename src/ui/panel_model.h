// The multitrack control panel's portable logic: which control a point
// reaches, the piano key under the mouse, the slider arithmetic and read-out
// texts, the grid-note picker's cells and host grid values, the mute and
// solo state (own, global and punch mute as flags; exclusive solo; auto
// audio mute) and the level meter's fall.
//
// Points are in panel coordinates: x from the window's left edge, y from the
// bottom of the title bar. Runs on the window thread; the mute and solo
// state is the window side's view, handed to playback as requests.
#pragma once

#include <cstdint>
#include <string>

#include "model/track_defaults.h"
#include "model/track_store.h"
#include "ui/geometry.h"
#include "ui/skin_layout.h"

inline constexpr int32_t kNoPanelControl = -1;
inline constexpr int32_t kNoKey = -1;
inline constexpr int32_t kSliderMaxValue = 127;
inline constexpr int32_t kDefaultVolume = 100;
inline constexpr int32_t kGridNoteCount = 22;

// The control under a point (the first in panel order where two rectangles
// share an edge), or kNoPanelControl.
int32_t PanelControlAt(Point pt);

// What a right click on a control does; kNone for controls without one.
enum class PanelRightAction : int32_t {
  kNone = 0,
  kLiveMode,          // play
  kAutoAdvance,       // step mode
  kTempoHalf,         // tempo: left or right half
  kMonitorPortMenu,   // input monitor
  kClearNoteReadouts, // note name read-out
  kPencilMenu,        // controller view
  kTypeMenu,          // type filter
  kLeaveTempoOffset,  // value read-out
  kSliderRight,       // volume / velocity slider: resend or apply, reset during a drag
  kRepeatLastWrite,   // controller-value slider
};
PanelRightAction PanelRightClick(int32_t control);

// The note under the mouse on the keyboard, or kNoKey. Below y 55 the drawn
// black keys (7 pixels wide from their image's left edge, y 24 to 54) play
// the black key, everything else the white key under x; notes past 127 and
// points off the keyboard play nothing.
int32_t KeyAtMouse(Point pt);

// Where the pointer goes for a note's key (the pitch drag): white keys at
// their middle 40 below the keyboard top, black keys 8 below it.
Point KeyPointerPosition(int32_t note);

// --- sliders ----------------------------------------------------------------

// Value after a drag move from lastY to y (up increases), within 0..127.
int32_t DragSliderValue(int32_t value, int32_t lastY, int32_t y);
// Value after the small up (+1) or down (-1) button.
int32_t StepSliderValue(int32_t value, bool up);
// The y of the knob's bottom edge: the slider's bottom minus the value.
int32_t SliderKnobBottom(const Rect& slider, int32_t value);
// "%u" of the volume.
std::string VolumeReadout(int32_t volume);
// "%d%%" below 100 %, "+%d%%" from 100 % up, of percentage - 100.
std::string VelocityScaleReadout(int32_t percentage);

// --- grid-note picker -------------------------------------------------------

struct GridCell {
  int32_t row = 0;
  int32_t column = 0;
};
// The "MT_Notes" cell of a grid index 0..21.
GridCell GridCellOfIndex(int32_t index);
// The grid index of a click in the picker (x from its left, y from its top,
// title bar included), or -1 when the click picks nothing (title bar, a row's
// label column, outside the cells).
int32_t PickGridIndex(Point pt, int32_t titleHeight);

// What the host is told about the grid (record fields and HostService 33's
// value): linked with a grid note 2, index, 1; otherwise -1, -1, 0.
struct HostGrid {
  int32_t field = -1;
  int32_t index = -1;
  int32_t service = 0;
};
HostGrid HostGridFor(bool linkOn, int32_t index);

// --- mute and solo ----------------------------------------------------------

struct MuteSoloState {
  bool ownMute[kTrackCount] = {};
  bool globalMuted[kTrackCount] = {};  // muted by the global mute
  bool punchMute[kTrackCount] = {};
  bool soloed[kTrackCount] = {};
  bool globalMute = false;
  bool exclusiveSolo = false;
  int32_t followedTrack = -1;  // soloed by the exclusive solo
  bool audioMute = false;
};

bool IsTrackMuted(const MuteSoloState& s, int32_t track);
int32_t SoloCount(const MuteSoloState& s);
// The row button: toggles the track's own mute.
void ToggleTrackMute(MuteSoloState& s, int32_t track);
// On: every track with events is muted by the global mute (and remembered);
// off: exactly those lose the global mute.
void ToggleGlobalMute(MuteSoloState& s, const bool hasEvents[kTrackCount]);
// Ignored while exclusive solo is on; Ctrl on a soloed track clears every solo.
void ToggleTrackSolo(MuteSoloState& s, int32_t track, bool ctrl);
void ToggleExclusiveSolo(MuteSoloState& s, int32_t currentTrack);
void SoloFollowsTrack(MuteSoloState& s, int32_t currentTrack);
// With auto audio mute on, the audio mute becomes (solo count > 0). Returns
// true when it changed (HostService 402 is then sent).
bool ApplyAutoAudioMute(MuteSoloState& s, bool autoOn);

// --- meters -----------------------------------------------------------------

// The level to draw: jump up to a higher level, fall one pixel towards a
// lower one, stay on an equal one.
int32_t NextMeterLevel(int32_t drawn, int32_t level);
