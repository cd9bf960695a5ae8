// The controller view of the multitrack window, as data: its view and
// filter state, which events it admits, the names of the data types, the
// height of an event's line in a row, the purple slider's read-outs and the
// values it writes, and the type menu's ids. No drawing here; the window
// draws from these.
//
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "model/seq_event.h"

// The type code of tempo entries (they are not events of a track).
inline constexpr int32_t kTempoEntryType = 130;

struct ControllerViewState {
  bool viewOn = false;
  bool filterOn = false;
  int32_t filterType = -1;        // a status, kTempoEntryType, or -1
  int32_t filterController = -1;  // for 0xB0: a controller number or -1 for all
  int32_t menuType = -1;          // -1 and -1: "Last Active Entry"
  int32_t menuController = -1;
  int32_t shownType = -1;
  int32_t shownData1 = -1;
  int32_t shownData2 = -1;
  int32_t shownValue = -1;
  int32_t shownIndex = -1;
  bool wide = false;
  bool tempoOffsetMode = false;
  int32_t sliderMode = 0;  // 0 set, 1 offset, 2 scale
};

// The matching rule: with the filter on (and a type), the status equals the
// filter type (controllers: any or the same number); note events only when
// filtered for. With the filter off, every event except notes.
bool EventMatchesView(const ControllerViewState& s, const SeqEvent& e);
// Tempo entries take part with the filter off or filtered for them.
bool TempoEntriesTakePart(const ControllerViewState& s);

// "Ctrl-7: Main Volume"; an empty string for a number outside 0 … 127.
std::string ControllerName(int32_t number);
// The read-out's name of a type ("Poly Key Pressure C-5", "Tempo Entry",
// "- - - -" for anything unknown).
std::string DataTypeReadoutName(int32_t type, int32_t data1);
// The type menu's name ("Poly Key Pressure", "Tempo / TimeSig").
std::string DataTypeMenuName(int32_t type, int32_t data1);

// The value shown for an event: data2 for notes, key pressure and
// controllers, data1 for program and channel pressure, data1 + 128 × data2
// for pitch bend (wide; unknown when either byte is -1); -1 otherwise.
struct ShownValue {
  int32_t value = -1;
  bool wide = false;
  int32_t sliderPosition = 64;  // 64 when unknown; the upper 7 bits when wide
};
ShownValue ShownValueOf(int32_t type, int32_t data1, int32_t data2);

// Slider position 0 … 127 to percent (64 is 100).
int32_t PercentageAt(int32_t position);

// The y of the top of an event's line in a row: the top reference (16
// above the row's bottom) minus value × 100 / (K / h), with h = rowHeight −
// 24 and K 12800, or 1638400 for pitch bend. Rows without a usable height
// give the top reference.
int32_t ControllerLineTop(int32_t rowTop, int32_t rowHeight, int32_t value, bool wide);
// The line's bottom: 6 pixels above the row's bottom edge.
inline int32_t ControllerLineBaseline(int32_t rowTop, int32_t rowHeight) { return rowTop + rowHeight - 6; }

struct LineColour {
  uint8_t r, g, b;
  bool operator==(const LineColour&) const = default;
};
LineColour ControllerLineColour(int32_t status, int32_t data1);

// The purple slider: the mode from the modifiers, the read-out text while it
// is dragged and the value its release writes.
int32_t SliderModeFor(bool tempoOffsetMode, bool shift, bool ctrl);
std::string SliderReadout(int32_t mode, int32_t position, bool wide, bool tempoOffsetMode);
int32_t SliderWriteValue(int32_t mode, int32_t position, bool wide);
// One step of the small buttons: position ± 1 within 0 … 127.
int32_t StepPosition(int32_t position, bool up);

// The type menu: ids 4000 … 4127 controllers, 4128 key pressure, 4129
// program, 4130 channel pressure, 4131 pitch bend, 4132 note-on, 4133
// note-off, 4134 tempo, 4135 "Last Active Entry".
inline constexpr int32_t kTypeMenuFirstId = 4000;
inline constexpr int32_t kTypeMenuLastId = 4135;
// The (type, controller) of an id; false for an id outside the menu.
bool TypeForMenuId(int32_t id, int32_t& type, int32_t& controller);
// The id that carries the check mark for a choice; -1 when no item fits
// (all controllers).
int32_t MenuIdForType(int32_t type, int32_t controller);

// The event in effect at a position: the last matching event of the track
// at or before it (-1 for none).
int32_t LastMatchingAtOrBefore(const ControllerViewState& s, const SeqEvent* events, uint32_t count,
                               uint32_t position);
// Whether the read-out shows the tempo entry rather than the event: when
// the entry starts later than the event, or there is no event. Ties go to
// the event.
bool ShowsTempoEntry(int32_t eventIndex, uint32_t eventSample, int32_t tempoIndex, uint32_t tempoStart);

// The position a jump goes to from `now`: forwards the earlier of the next
// matching event and (when they take part) the next tempo entry after now;
// backwards the later of the last ones before now. -1 when there is none.
// `tempoStarts` are the tempo entries' start positions in order.
int64_t JumpTargetPosition(const ControllerViewState& s, const SeqEvent* events, uint32_t count,
                           const uint32_t* tempoStarts, uint32_t tempoCount, uint32_t now, bool backwards);
