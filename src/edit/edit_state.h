// State of the editing operations: the active note, select mode, the range
// clipboard (the marked range itself is the view's), the grid note, the humanize and randomize
// settings, and the values the menus and prompts remember. Everything here
// lives as long as the plug-in and is not saved with the session.
#pragma once

#include <cstdint>

#include "timebase/tempo_map.h"

struct Plugin;

inline constexpr int32_t kNoNote = -1;
inline constexpr int32_t kNoIndex = -1;
inline constexpr int32_t kNoGrid = -1;
inline constexpr int32_t kRowCount = 128;
// The controller view shows every status or every controller.
inline constexpr int32_t kAnyStatus = -1;
inline constexpr int32_t kAnyController = -1;

// The note the editor works on. `note` is kNoNote when there is none.
struct ActiveNote {
  int32_t onIndex = kNoIndex;
  int32_t onSample = 0;
  int32_t onVelocity = 0;
  int32_t offIndex = kNoIndex;
  int32_t offSample = 0;
  int32_t offVelocity = 0;
  int32_t note = kNoNote;
  int32_t track = 0;
};

// What the controller view shows: the data type that the controller-range
// delete and the data marking filter by, and whether it shows velocities.
struct ControllerViewFilter {
  bool on = false;
  int32_t status = kAnyStatus;
  int32_t controller = kAnyController;
  bool showsNoteOnVelocity = false;
  bool showsNoteOffVelocity = false;
};

// Results of the last marking pass; the events carrying kFlagInRange are the
// range clipboard.
struct RangeClipboard {
  bool rowMarked[kRowCount] = {};
  int32_t firstMarkedRow = 0;
  uint32_t operatedStart = 0;
  uint32_t operatedEnd = 0;
};

// Values typed or chosen last, offered again by the next prompt or menu.
struct RememberedValues {
  int32_t velocityOffsetTyped = 0;
  int32_t velocityScaleTyped = 100;     // percent 0..200, shown as -100..+100
  int32_t velocityOffsetMenuItem = 64;  // offset 0
  int32_t velocityScaleMenuItem = 50;   // 0 %
  int32_t durationScaleMenuItem = 50;   // 0 %
  int32_t durationScaleTyped = 100;
  int32_t transposeMenuItem = 48;       // 0 semitones
};

inline constexpr int32_t kDefaultGridNote = 3;  // quarter note

// Tick/sample conversions for the length of one command, on cursors of its
// own that stay on their segment between calls (the map does not change
// while a command edits events). Inactive outside EditClockScope.
struct EditClock {
  bool active = false;
  TempoCursor bySample;
  TempoCursor byTick;
  int32_t gridTicks = -1;  // GridTicks when the scope began
};

struct EditState {
  ActiveNote activeNote;
  // Raised by every session clear and load: what named events of the old
  // session (a gesture under way) can tell that it is gone.
  uint32_t sessionGeneration = 0;
  bool selectMode = false;
  int32_t selectionRow = -1;  // the row the select-mode selection belongs to

  RangeClipboard clipboard;
  ControllerViewFilter controllerView;

  int32_t gridNote = kDefaultGridNote;  // 1..21; anything else means no grid
  bool gridLink = false;  // the host's grid snap follows the grid note already

  int8_t humanizeMin = -12;  // ticks
  int8_t humanizeMax = 12;
  int8_t randomizeMin = -10;  // velocity
  int8_t randomizeMax = 10;

  RememberedValues remembered;
  EditClock clock;

  // Sounds a note on a track's output for audition after a pitch nudge; set
  // by the playback side, null when there is nothing to sound it on.
  void (*auditionNote)(Plugin& p, int32_t track, uint8_t note, uint8_t velocity) = nullptr;
};
