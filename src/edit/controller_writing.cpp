/*
 * Changes the data values of a track's events, either in bulk over a time range or by freehand
 * pencil strokes. Typed and nudged values go through WriteController, which settles track and
 * range, to WriteControllerValues, which rewrites the matching events with ControllerFormula.
 * Offsets travel with a bias added and scales as a percentage of the old value, so prompt, menu
 * and formula must agree on that form. A pencil stroke lives in PencilState from the first
 * PencilMove to PencilRelease. Velocity strokes change notes as the pointer passes, while other
 * types collect points that replace the old events on release.
 */
#include "edit/controller_writing.h"

#include <algorithm>
#include <cstdio>

#include "edit/edit_clock.h"
#include "edit/edit_common.h"
#include "model/event_list.h"
#include "model/track_store.h"
#include "timebase/tempo_map.h"

bool IsWritableStatus(int32_t status) {
  switch (status) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xC0:
    case 0xD0:
    case 0xE0:
      return true;
    default:
      return false;
  }
}

// The controller number counts only for status 0xB0, and a negative one accepts any controller.
// The status is compared whole, so it must be stored without a channel in its low bits.
bool MatchesDataType(const SeqEvent& e, int32_t status, int32_t controller) {
  if (e.kind != kEventKind || static_cast<int32_t>(e.status) != status) return false;
  return status != 0xB0 || controller < 0 || static_cast<int32_t>(e.data1) == controller;
}

// The value lies in the second data byte for notes, key pressure and controllers, and in the first
// for 0xC0 and 0xD0. Pitch bend joins both, low part first: bytes 0 and 64 give 8192. Other
// statuses return -1.
int32_t ReadDataValue(const SeqEvent& e) {
  switch (e.status) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
      return e.data2;
    case 0xC0:
    case 0xD0:
      return e.data1;
    case 0xE0:
      return e.data1 + 128 * e.data2;
    default:
      return -1;
  }
}

// The counterpart of ReadDataValue; it clamps before narrowing to a byte, so an excessive value
// cannot wrap. Velocities stop at 1 because a MIDI note-on with velocity 0 acts as a note-off. A
// pitch bend of 8192 is stored as 0 and 64.
void StoreDataValue(SeqEvent& e, int32_t value) {
  switch (e.status) {
    case 0x80:
    case 0x90:
      e.data2 = static_cast<uint8_t>(std::clamp(value, 1, kMax7BitValue));
      break;
    case 0xA0:
    case 0xB0:
      e.data2 = static_cast<uint8_t>(std::clamp(value, 0, kMax7BitValue));
      break;
    case 0xC0:
    case 0xD0:
      e.data1 = static_cast<uint8_t>(std::clamp(value, 0, kMax7BitValue));
      break;
    case 0xE0: {
      const int32_t v = std::clamp(value, 0, kMax14BitValue);
      e.data1 = static_cast<uint8_t>(v % 128);
      e.data2 = static_cast<uint8_t>(v / 128);
      break;
    }
    default:
      break;
  }
}

// Computes the new value from the old. An offset arrives with the bias added, so bias + 10 turns
// 100 into 110. A scale is a percentage of the old value, truncated: 50 turns 101 into 50. Any
// other mode takes `value` as it is. The result is clamped to the type's range, and a velocity is
// at least 1.
int32_t ControllerFormula(int32_t old, int32_t value, int32_t mode, bool wide, bool velocity) {
  const int32_t max = wide ? kMax14BitValue : kMax7BitValue;
  int32_t v = value;
  if (mode == kWriteOffset) {
    v = old + (value - (wide ? k14BitOffsetBias : k7BitOffsetBias));
  } else if (mode == kWriteScale) {
    // Both factors are at most 16383 and 200 here; the product fits in 64 bits
    // whatever a caller passes.
    const int64_t scaled = static_cast<int64_t>(value) * old / 100;
    v = static_cast<int32_t>(std::clamp<int64_t>(scaled, 0, max));
  }
  v = std::clamp(v, 0, max);
  if (velocity && v == 0) v = 1;
  return v;
}

// Rewrites each event of the target's type from start to end, both included. Equal ends mean
// something else: only the event currently shown is changed. Returns false, with no undo point
// taken, when there is nothing to write.
bool WriteControllerValues(EditContext& c, int32_t track, const DataTarget& target, uint32_t start, uint32_t end,
                           int32_t value, int32_t mode) {
  if (!IsWritableStatus(target.status) || !IsValidTrack(track)) return false;
  if (start > end) std::swap(start, end);
  EventArray& arr = c.store.tracks[track];
  const bool velocity = IsVelocityStatus(target.status);
  if (start == end) {
    // The shown event alone, and only while its slot still holds it.
    const int32_t i = target.shownIndex;
    if (i < 0 || static_cast<uint32_t>(i) >= arr.count) return false;
    SeqEvent& e = arr.events[i];
    // The index may point at another event after an edit, so type, position and first data byte
    // are compared as well. For 0xC0, 0xD0 and 0xE0 that byte is part of the value, so the caller
    // has to refresh the target after a successful write before the next one can match.
    if (!MatchesDataType(e, target.status, target.controller) || e.sample != target.shownSample ||
        e.data1 != target.shownData1)
      return false;
    TakeUndoPoint(c.host, "_QVX-Write-Controller");
    StoreDataValue(e, ControllerFormula(ReadDataValue(e), value, mode, target.wide, velocity));
    RequestEditRedraw(c);
    return true;
  }
  // A first pass only looks for a match. This keeps an empty undo step out of the host's history
  // when the range holds nothing suitable.
  bool any = false;
  for (uint32_t i = 0; i < arr.count; ++i) {
    const SeqEvent& e = arr.events[i];
    if (e.sample >= start && e.sample <= end && MatchesDataType(e, target.status, target.controller)) {
      any = true;
      break;
    }
  }
  if (!any) return false;
  TakeUndoPoint(c.host, "_QVX-Write-Controller");
  // Only data bytes change, never positions, so the track stays in order and needs no sorting.
  for (uint32_t i = 0; i < arr.count; ++i) {
    SeqEvent& e = arr.events[i];
    if (e.sample < start || e.sample > end || !MatchesDataType(e, target.status, target.controller)) continue;
    StoreDataValue(e, ControllerFormula(ReadDataValue(e), value, mode, target.wide, velocity));
  }
  RequestEditRedraw(c);
  return true;
}

// Resolves the caller's shorthand before writing: a negative row means the current row, and a
// negative start or end means the selected range for both.
bool WriteController(EditContext& c, const DataTarget& target, int32_t row, int64_t start, int64_t end,
                     int32_t value, int32_t mode) {
  if (!EditingAllowedNow(c) || !IsWritableStatus(target.status)) return false;
  const int32_t track = TrackOfRow(c, row < 0 ? c.store.currentRow : row);
  if (track < 0) return false;
  uint32_t s = 0, e = 0;
  if (start < 0 || end < 0) {
    s = std::min(c.range.start, c.range.end);
    e = std::max(c.range.start, c.range.end);
  } else {
    // The limits are 64-bit so that -1 can mean "not given". Values beyond 32 bits are cut to the
    // largest position instead of wrapping round to an early one.
    s = static_cast<uint32_t>(std::min<int64_t>(start, UINT32_MAX));
    e = static_cast<uint32_t>(std::min<int64_t>(end, UINT32_MAX));
  }
  // Equal ends address the shown event, so without one there is nothing to write.
  if (s == e && target.shownIndex < 0) return false;
  return WriteControllerValues(c, track, target, s, e, value, mode);
}

// Moves the values by one step, expressed as an offset of bias + 1 or bias - 1. A real range moves
// every matching event, and an empty one only the shown event.
bool NudgeController(EditContext& c, const DataTarget& target, bool up) {
  const int32_t bias = target.wide ? k14BitOffsetBias : k7BitOffsetBias;
  return WriteController(c, target, -1, -1, -1, up ? bias + 1 : bias - 1, kWriteOffset);
}

// ---- Entry of a value -------------------------------------------------------

PromptText ControllerEntryPrompt(int32_t mode, bool wide, int32_t currentValue, const ControllerEntryMemory& m) {
  char initial[16];
  if (mode == kWriteOffset) {
    std::snprintf(initial, sizeof initial, "%d", m.lastOffset);
    if (wide) return {"Enter 14 Bit Data Offset Value...", "(-8192 -<0>- +8192)", initial, 5, false};
    return {"Enter 7 Bit Data Offset Value...", "(-127 -<0>- +127)", initial, 5, false};
  }
  if (mode == kWriteScale) {
    std::snprintf(initial, sizeof initial, "%d", m.lastPercent);
    return {"Enter Percent Scale Value...", "(-100% -<0>- +100%)", initial, 5, false};
  }
  // A negative current value, such as ReadDataValue's -1, is offered as 0.
  std::snprintf(initial, sizeof initial, "%d", std::max(currentValue, 0));
  if (wide) return {"Enter 14 Bit Data Value...", "(0 -<8192>- 16383)", initial, 5, true};
  return {"Enter 7 Bit Data Value...", "(0 -<64>- 127)", initial, 5, true};
}

// Turns the typed number into the form ControllerFormula expects. An offset gets its bias; a scale
// is typed as a change, so -25 becomes 75 percent and 100 becomes 200, which doubles the values.
// The clamping comes before the bias, so the limits apply to what the user typed.
int32_t ControllerValueFromAnswer(int32_t mode, bool wide, int32_t typed) {
  if (mode == kWriteOffset) {
    const int32_t limit = wide ? 8192 : 127;
    return std::clamp(typed, -limit, limit) + (wide ? k14BitOffsetBias : k7BitOffsetBias);
  }
  if (mode == kWriteScale) return std::clamp(typed + 100, 0, 200);
  return std::clamp(typed, 0, wide ? kMax14BitValue : kMax7BitValue);
}

// Maps a menu position to the same form as a typed answer. Scale item 50 gives 100, which leaves
// values unchanged; wide item 64 gives 8192.
int32_t ControllerMenuValue(int32_t mode, bool wide, int32_t item) {
  if (mode == kWriteOffset) return wide ? 128 * item : 2 * item;
  if (mode == kWriteScale) return 2 * item;
  return wide ? item * 128 : item;
}

// Offsets are shown without their bias and with a plus sign when positive. Scales show the
// percentage of the old value, so item 50 reads 100, whereas the prompt asks for the change from
// 100.
std::string ControllerMenuLabel(int32_t mode, bool wide, int32_t item) {
  char text[16];
  if (mode == kWriteOffset) {
    const int32_t offset = ControllerMenuValue(mode, wide, item) - (wide ? k14BitOffsetBias : k7BitOffsetBias);
    std::snprintf(text, sizeof text, offset > 0 ? "+%d" : "%d", offset);
  } else {
    std::snprintf(text, sizeof text, "%d", ControllerMenuValue(mode, wide, item));
  }
  return text;
}

// Asks for a number and writes it over the selected range or to the shown event. No answer, or one
// that is not a number, changes nothing, including the remembered values.
bool ControllerEntryTyped(EditContext& c, const DataTarget& target, int32_t mode, int32_t currentValue,
                          ControllerEntryMemory& m, const int32_t rect[4]) {
  if (!IsWritableStatus(target.status)) return false;
  int32_t box[4] = {0, 0, 0, 0};  // all 0: the host places the box
  if (rect != nullptr) std::copy(rect, rect + 4, box);
  const std::optional<std::string> answer = AskHostPrompt(c, ControllerEntryPrompt(mode, target.wide, currentValue, m), box);
  if (!answer) return false;
  const std::optional<int32_t> typed = ReadPromptNumber(*answer);
  if (!typed) return false;
  int32_t value = ControllerValueFromAnswer(mode, target.wide, *typed);
  // The clamped entry is remembered before the write, so the next prompt offers it even when no
  // event matched.
  if (mode == kWriteOffset) m.lastOffset = value - (target.wide ? k14BitOffsetBias : k7BitOffsetBias);
  if (mode == kWriteScale) m.lastPercent = value - 100;
  if (IsVelocityStatus(target.status) && value == 0) value = 1;
  return WriteController(c, target, -1, -1, -1, value, mode);
}

// ---- Pencil ----------------------------------------------------------------

int32_t PencilValueAtY(const PencilGeometry& g, int32_t y, bool shift, bool wide) {
  // The row's top 8 pixels give the maximum and its bottom 16 give zero, both tested before shift,
  // so shift sets the middle value only between them. With rowTop 0 and a height of 124, bottom is
  // 108 and usable 100; y 58 gives 128 * 50 / 100 = 64.
  const int32_t bottom = g.rowTop + g.rowHeight - 16;
  if (y <= g.rowTop + 8) return wide ? kMax14BitValue : kMax7BitValue;
  if (y >= bottom) return 0;
  if (shift) return wide ? k14BitOffsetBias : 64;
  // (K / (H - 24)) × (bottom - y) / 100, left to right. Rows of 24 pixels or
  // less have no data area; y lies between top + 8 and bottom only when the
  // row is taller than that, so the divisor is positive.
  const int64_t usable = std::max(g.rowHeight - 24, 1);
  // These are 16384 and 128 times 100. The extra factor keeps two decimal places through the first
  // integer division.
  const int64_t k = wide ? 1638400 : 12800;
  const int64_t v = (k / usable) * (bottom - y) / 100;
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, wide ? kMax14BitValue : kMax7BitValue));
}

PromptText PencilDensityPrompt(uint32_t densityTicks) {
  char initial[16];
  std::snprintf(initial, sizeof initial, "%u", densityTicks);
  return {"Enter Pencil Draw Tick Density...", "(1 - 5000 Ticks)", initial, 4, true};
}

uint32_t LimitPencilDensity(uint32_t ticks) {
  return ticks == 0 ? 1 : std::min(ticks, kMaxPencilDensityTicks);
}

// Gives the event type a pencil mode draws; volume and pan are MIDI controllers 7 and 10. The
// current-type mode falls to the default and returns no type, so its caller has to supply the
// shown one.
void PencilModeType(int32_t mode, int32_t& status, int32_t& controller) {
  status = kNoDataType;
  controller = -1;
  switch (mode) {
    case kPencilVolume:
      status = 0xB0;
      controller = 7;
      break;
    case kPencilPan:
      status = 0xB0;
      controller = 10;
      break;
    case kPencilPitchBend:
      status = 0xE0;
      break;
    case kPencilProgram:
      status = 0xC0;
      break;
    case kPencilNoteOnVelocity:
      status = 0x90;
      break;
    case kPencilNoteOffVelocity:
      status = 0x80;
      break;
    default:
      break;
  }
}

std::vector<PencilMenuItem> PencilMenuItems(const PencilState& pencil, bool viewOn, int32_t shownType) {
  char density[48];
  std::snprintf(density, sizeof density, "Pencil Drawing Density\t%u Ticks", pencil.densityTicks);
  // These types have no drawable value. EnterPencilMode refuses them as well, so the two lists
  // should change together.
  const bool currentDrawable = shownType != -1 && shownType != 0xA0 && shownType != 130;
  std::vector<PencilMenuItem> items;
  items.push_back({density, kPencilMenuDensity, viewOn, false});
  items.push_back({});
  const auto mode = [&](const char* text, int32_t m, bool enabled) {
    // With the view off, every mode is disabled. The last field marks the mode in use.
    items.push_back({text, m, viewOn && enabled, pencil.mode == m});
  };
  mode("Pencil Drawing Mode - Current Controller Type", kPencilCurrentType, currentDrawable);
  items.push_back({});
  mode("Pencil Drawing Mode - Volume", kPencilVolume, true);
  mode("Pencil Drawing Mode - Pan", kPencilPan, true);
  mode("Pencil Drawing Mode - Pitch Bend", kPencilPitchBend, true);
  mode("Pencil Drawing Mode - Prg Change", kPencilProgram, true);
  items.push_back({});
  mode("Pencil Drawing Mode - Note ON Velocity", kPencilNoteOnVelocity, true);
  mode("Pencil Drawing Mode - Note OFF Velocity", kPencilNoteOffVelocity, true);
  return items;
}

// Choosing the active mode again switches the pencil off. The range test relies on the modes from
// kPencilCurrentType to kPencilNoteOffVelocity being numbered without gaps.
PencilMenuAction PencilMenuChoice(const PencilState& pencil, int32_t itemMode) {
  if (itemMode == kPencilMenuDensity) return PencilMenuAction::kSetDensity;
  if (itemMode < kPencilCurrentType || itemMode > kPencilNoteOffVelocity) return PencilMenuAction::kNothing;
  return itemMode == pencil.mode ? PencilMenuAction::kLeave : PencilMenuAction::kEnter;
}

// Drops an unfinished stroke without writing its points. Velocities already painted stay changed,
// since they went straight into the track.
void LeavePencilMode(PencilState& pencil) {
  pencil.mode = kPencilOff;
  pencil.status = kNoDataType;
  pencil.controller = -1;
  pencil.drawing = false;
  pencil.target = -1;
  pencil.points.clear();
}

// Switches the pencil to the given type. It leaves the old mode first, so a refused type ends with
// the pencil off rather than in the previous mode. Status 0xB0 needs a controller from 0 to 127.
bool EnterPencilMode(PencilState& pencil, int32_t mode, int32_t shownStatus, int32_t shownController) {
  LeavePencilMode(pencil);
  if (mode == kPencilOff) return false;
  bool wide = false, two = true;
  int32_t controller = -1;
  switch (shownStatus) {
    case 0x80:
    case 0x90:
      break;
    case 0xB0:
      if (shownController < 0 || shownController > 127) return false;
      controller = shownController;
      break;
    case 0xC0:
    case 0xD0:
      two = false;
      break;
    case 0xE0:
      wide = true;
      break;
    default:
      return false;
  }
  pencil.mode = mode;
  pencil.status = shownStatus;
  pencil.controller = controller;
  pencil.wide = wide;
  pencil.twoDataBytes = two;
  return true;
}

namespace {

// With a view start of 1000, a left edge of 50 and 10 samples per pixel, x 53 gives 1030. The
// 64-bit sum lets positions left of the start go below zero before they are clamped.
uint32_t SampleAtX(const PencilGeometry& g, int32_t x) {
  const int64_t s = static_cast<int64_t>(g.viewStartSample) +
                    static_cast<int64_t>(x - g.trackAreaLeft) * static_cast<int64_t>(g.samplesPerPixel);
  return static_cast<uint32_t>(std::clamp<int64_t>(s, 0, kPencilNoTargetSample));
}

// The first x whose sample is at or after `sample`: a point is never closer
// to the previous one than the density.
int64_t FirstXAtOrAfter(const PencilGeometry& g, uint32_t sample) {
  const int64_t spp = std::max<int64_t>(g.samplesPerPixel, 1);
  const int64_t d = static_cast<int64_t>(sample) - static_cast<int64_t>(g.viewStartSample);
  // Rounds up: 25 samples at 10 per pixel give 3 pixels, and -25 give -2. The negative case has
  // its own formula because integer division truncates toward zero.
  const int64_t px = d >= 0 ? (d + spp - 1) / spp : -((-d) / spp);
  return g.trackAreaLeft + px;
}

// The x at which a position is drawn.
int64_t XOfSample(const PencilGeometry& g, uint32_t sample) {
  const int64_t spp = std::max<int64_t>(g.samplesPerPixel, 1);
  const int64_t d = static_cast<int64_t>(sample) - static_cast<int64_t>(g.viewStartSample);
  // Rounds down, the opposite of FirstXAtOrAfter: 25 samples at 10 per pixel give 2 pixels, and
  // -25 give -3.
  const int64_t px = d >= 0 ? d / spp : -((-d + spp - 1) / spp);
  return g.trackAreaLeft + px;
}

// Splits the value into data bytes the way ReadDataValue joins them. Velocity strokes store no
// points, so the last branch serves the types with a single data byte.
PencilPoint PointFor(const PencilState& pencil, uint32_t sample, int32_t value) {
  PencilPoint pt{sample, static_cast<uint32_t>(pencil.status), 0, 0};
  if (pencil.wide) {
    pt.data1 = static_cast<uint32_t>(value % 128);
    pt.data2 = static_cast<uint32_t>(value / 128);
  } else if (pencil.status == 0xB0) {
    pt.data1 = static_cast<uint32_t>(pencil.controller);
    pt.data2 = static_cast<uint32_t>(value);
  } else {
    pt.data1 = static_cast<uint32_t>(value);
  }
  return pt;
}

int32_t NextOfStatus(const EventArray& arr, int32_t from, int32_t status) {
  for (uint32_t i = static_cast<uint32_t>(std::max(from, 0)); i < arr.count; ++i)
    if (arr.events[i].kind == kEventKind && arr.events[i].status == status) return static_cast<int32_t>(i);
  return -1;
}

// Gives the value to each note the pointer has reached or passed since the last move. The loop is
// needed because a fast pointer skips pixels, and notes of a chord share one x. The target only
// moves forward, so going back to the left repaints nothing.
void PaintVelocities(EditContext& c, PencilState& pencil, const PencilGeometry& g, int32_t x, int32_t value) {
  EventArray& arr = c.store.tracks[pencil.track];
  while (pencil.target >= 0 && x >= pencil.nextX) {
    arr.events[pencil.target].data2 = static_cast<uint8_t>(std::clamp(value, 1, kMax7BitValue));
    pencil.target = NextOfStatus(arr, pencil.target + 1, pencil.status);
    pencil.nextX = XOfSample(g, pencil.target < 0 ? kPencilNoTargetSample : arr.events[pencil.target].sample);
  }
}

}  // namespace

// Handles one pointer move and returns the value under the pointer, even when nothing can be
// drawn. The first accepted move opens the stroke.
int32_t PencilMove(EditContext& c, PencilState& pencil, int32_t track, const PencilGeometry& g, int32_t x, int32_t y,
                   bool shift) {
  const int32_t value = PencilValueAtY(g, y, shift, pencil.wide);
  if (pencil.mode == kPencilOff) return value;
  const bool velocity = IsVelocityStatus(pencil.status);
  if (!pencil.drawing) {
    if (!EditingAllowedNow(c) || !IsValidTrack(track)) return value;
    if (velocity && c.store.tracks[track].count == 0) return value;
    // One undo point covers the whole stroke, so it is taken here, before the first change, and
    // not on later moves.
    TakeUndoPoint(c.host, "_QVX-Pencil-Draw");
    pencil.drawing = true;
    pencil.track = track;
    pencil.strokeStartX = x;
    pencil.lastX = x;
    pencil.points.clear();
    if (velocity) {
      ClearActiveNote(c);
      const EventArray& arr = c.store.tracks[track];
      // Painting starts with the first matching note after the pointer's position; a note exactly
      // on it is passed over.
      const uint32_t h = SampleAtX(g, x);
      pencil.target = -1;
      for (uint32_t i = 0; i < arr.count; ++i) {
        if (arr.events[i].status == pencil.status && arr.events[i].sample > h) {
          pencil.target = static_cast<int32_t>(i);
          break;
        }
      }
      pencil.nextX = XOfSample(g, pencil.target < 0 ? kPencilNoTargetSample : arr.events[pencil.target].sample);
    } else {
      pencil.points.reserve(kPencilPointCapacity);
      // Makes the first move place a point at once.
      pencil.nextX = x;
    }
  }
  if (velocity) {
    PaintVelocities(c, pencil, g, x, value);
    RequestEditRedraw(c);
    return value;
  }
  if (x >= pencil.nextX) {
    if (pencil.points.size() >= kPencilPointCapacity) return value;
    const uint32_t r = SampleAtX(g, x);
    // The spacing is measured in ticks: the sample becomes a tick, the density is added, and the
    // sum is turned back into a position on screen.
    const uint32_t nextTick = EventTickFromSample(c, r) + pencil.densityTicks;
    pencil.nextX = FirstXAtOrAfter(g, EventSampleFromTick(c, nextTick));
    // When zoomed far out, the next point may fall on the same pixel. Moving at least one pixel on
    // limits the stroke to one point per pixel.
    if (pencil.nextX <= x) pencil.nextX = x + 1;
    pencil.points.push_back(PointFor(pencil, r, value));
    pencil.lastX = x;
    RequestEditRedraw(c);
  } else if (x < pencil.lastX) {
    // Moving left takes back the points beyond the pointer. Setting nextX to x lets drawing resume
    // from here as soon as the pointer moves right again.
    const uint32_t under = SampleAtX(g, x);
    while (!pencil.points.empty() && pencil.points.back().sample > under) pencil.points.pop_back();
    pencil.nextX = x;
    pencil.lastX = x;
    RequestEditRedraw(c);
  }
  return value;
}

// Ends the stroke. A velocity stroke has no points and goes straight to the clean-up; the others
// replace the old events of that type between their first and last points.
void PencilRelease(EditContext& c, PencilState& pencil) {
  if (!pencil.drawing) return;
  const int32_t track = pencil.track;
  pencil.drawing = false;
  pencil.target = -1;
  if (!pencil.points.empty() && IsValidTrack(track)) {
    uint32_t first = pencil.points.front().sample, last = first;
    for (const PencilPoint& pt : pencil.points) {
      first = std::min(first, pt.sample);
      last = std::max(last, pt.sample);
    }
    // A single point would give a range with equal ends, so the end moves on by one sample.
    if (first == last) ++last;
    // The drawn points replace what was there, whether or not there was any.
    static_cast<void>(DeleteDataRange(c.store, track, first, last, pencil.status,
                                      pencil.status == 0xB0 ? pencil.controller : kAnyValue));
    for (const PencilPoint& pt : pencil.points) {
      const SeqEvent e{kEventKind,
                       pt.sample,
                       EventTickFromSample(c, pt.sample),
                       static_cast<uint8_t>(pt.status),
                       static_cast<uint8_t>(pt.data1),
                       static_cast<uint8_t>(pt.data2),
                       kFlagNone};
      // A nonzero result means the event was not added. The loop stops there, but points already
      // appended stay and are still sorted below.
      if (AppendEvent(c.store, track, e) != 0) {
        ShowWarning(c.host, kAllocationTroubleText);
        break;
      }
    }
    // New events were appended at the end of the track, so it has to be sorted before other code
    // relies on time order.
    SortTrack(c, track);
    RefreshActiveNote(c);
  }
  pencil.points.clear();
  FinishEdit(c);
}
