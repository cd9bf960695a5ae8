/*
 * Decides which events the controller view admits and turns their bytes into names, values, line
 * heights, slider texts and menu ids. Every function works from its arguments alone and keeps no
 * state, so they can be called in any order. EventMatchesView is the common test behind
 * LastMatchingAtOrBefore and JumpTargetPosition, and both of these need the events in ascending
 * sample order. TypeForMenuId and MenuIdForType are inverses that each hold their own copy of the
 * same type order.
 */
#include "ui/controller_view_model.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "ui/note_editor_model.h"

// Statuses are compared whole, so they must come without a channel in the low bits: 0xB3 would not
// match a filter of 0xB0.
bool EventMatchesView(const ControllerViewState& s, const SeqEvent& e) {
  if (e.kind != kEventKind) return false;
  const int32_t status = e.status;
  if (s.filterOn && s.filterType != -1) {
    if (status != s.filterType) return false;
    // The controller number counts for 0xB0 alone. A filter of 0xB0 with number 7 admits volume
    // and rejects pan (10); with 0xE0 the number is ignored.
    return status != 0xB0 || s.filterController == -1 || s.filterController == e.data1;
  }
  // Also reached when the filter is on but has no type (-1), which therefore acts like a filter
  // switched off.
  return status != 0x90 && status != 0x80;
}

bool TempoEntriesTakePart(const ControllerViewState& s) {
  return !s.filterOn || s.filterType == -1 || s.filterType == kTempoEntryType;
}

namespace {

// Null means the number has no name of its own here; ControllerName then builds one from its
// range.
const char* NamedController(int32_t n) {
  switch (n) {
    case 0: return "Bank Select MSB";
    case 1: return "Modulation";
    case 2: return "Breath";
    case 4: return "Foot";
    case 5: return "Portamento Time";
    case 6: return "Data Entry MSB";
    case 7: return "Main Volume";
    case 8: return "Balance";
    case 10: return "Pan";
    case 11: return "Expression";
    case 12: return "Effect 1";
    case 13: return "Effect 2";
    case 64: return "Sustain";
    case 65: return "Portamento On/Off";
    case 66: return "Sostenuto On/Off";
    case 67: return "Soft Pedal";
    case 68: return "Legato FootSw";
    case 69: return "Hold 2 On/Off";
    case 70: return "Sound Variation";
    case 71: return "Harmonic Content";
    case 72: return "Release Time";
    case 73: return "Attack Time";
    case 74: return "Brightness";
    case 91: return "Ext Effects Depth";
    case 92: return "Tremelo Depth";
    case 93: return "Chorus Depth";
    case 94: return "Celeste Detune Depth";
    case 95: return "Phaser Depth";
    case 96: return "Data Increment";
    case 97: return "Data Decrement";
    case 98: return "NRPN LSB";
    case 99: return "NRPN MSB";
    case 100: return "RPN LSB";
    case 101: return "RPN MSB";
    case 121: return "Reset All Controllers";
    case 122: return "Local On/Off";
    case 123: return "All Notes Off";
    case 124: return "Omni Mode Off";
    case 125: return "Omni Mode On";
    case 126: return "Poly Mode Off";
    case 127: return "Poly Mode On";
    default: return nullptr;
  }
}

}  // namespace

std::string ControllerName(int32_t number) {
  if (number < 0 || number > 127) return {};
  // The longest text, "Ctrl-121: Reset All Controllers", has 31 characters and fits. A longer name
  // would be cut off by snprintf, not overrun the buffer.
  char text[40];
  if (const char* name = NamedController(number)) {
    std::snprintf(text, sizeof text, "Ctrl-%d: %s", number, name);
  } else if (number >= 16 && number <= 19) {
    // 16 to 19 become General Purpose 1 to 4; the branch below continues with 80 to 83 as 5 to 8.
    std::snprintf(text, sizeof text, "Ctrl-%d: General Purpose %d", number, number - 15);
  } else if (number >= 80 && number <= 83) {
    std::snprintf(text, sizeof text, "Ctrl-%d: General Purpose %d", number, number - 75);
  } else if (number >= 32 && number <= 63) {
    // In MIDI, controllers 32 to 63 carry the low bytes of 0 to 31, so 39 reads "Controller 7
    // LSB".
    std::snprintf(text, sizeof text, "Ctrl-%d: Controller %d LSB", number, number - 32);
  } else {
    std::snprintf(text, sizeof text, "Ctrl-%d: Controller %d", number, number);
  }
  return text;
}

namespace {

std::string TypeName(int32_t type, int32_t data1, bool readout) {
  switch (type) {
    case 128: return "Note OFF Velocity";
    case 144: return "Note ON Velocity";
    case 160: return readout ? "Poly Key Pressure " + NoteName(data1) : "Poly Key Pressure";
    case 176: {
      // Empty for a number outside 0 to 127, such as the -1 that stands for all controllers;
      // dashes are shown in its place.
      std::string name = ControllerName(data1);
      return name.empty() ? "- - - -" : name;
    }
    case 192: return "Program Change";
    case 208: return "Channel Pressure";
    case 224: return "Pitch Bend";
    case kTempoEntryType: return readout ? "Tempo Entry" : "Tempo / TimeSig";
    default: return "- - - -";
  }
}

}  // namespace

std::string DataTypeReadoutName(int32_t type, int32_t data1) { return TypeName(type, data1, true); }
std::string DataTypeMenuName(int32_t type, int32_t data1) { return TypeName(type, data1, false); }

ShownValue ShownValueOf(int32_t type, int32_t data1, int32_t data2) {
  ShownValue v;
  switch (type) {
    case 128:
    case 144:
    case 160:
    case 176:
      v.value = data2;
      break;
    case 192:
    case 208:
      v.value = data1;
      break;
    case 224:
      v.wide = true;
      // Pitch bend has 14 bits, the low seven in data1: bytes 0 and 64 give 8192. The sign test
      // keeps an unknown byte from producing a plausible number.
      v.value = (data1 < 0 || data2 < 0) ? -1 : data1 + 128 * data2;
      break;
    default:
      break;
  }
  // 8192 / 128 puts the slider at 64, the middle. An unknown value skips this line and keeps the
  // default position, which is also 64.
  if (v.value >= 0) v.sliderPosition = std::clamp(v.wide ? v.value / 128 : v.value, 0, 127);
  return v;
}

int32_t PercentageAt(int32_t position) {
  static constexpr std::array<uint8_t, 128> kPercent = {
      0,   2,   2,   4,   6,   6,   8,   10,  12,  14,  14,  16,  18,  20,  20,  22,  24,  26,  28,  28,  30,  32,
      34,  34,  36,  38,  40,  42,  42,  44,  46,  48,  50,  50,  52,  54,  56,  56,  58,  60,  62,  64,  64,  66,
      68,  70,  70,  72,  74,  76,  78,  78,  80,  82,  84,  84,  86,  88,  90,  92,  92,  94,  96,  98,  100, 100,
      102, 104, 106, 106, 108, 110, 112, 114, 114, 116, 118, 120, 120, 122, 124, 126, 128, 128, 130, 132, 134, 134,
      136, 138, 140, 142, 142, 144, 146, 148, 150, 150, 152, 154, 156, 156, 158, 160, 162, 164, 164, 166, 168, 170,
      170, 172, 174, 176, 178, 178, 180, 182, 184, 184, 186, 188, 190, 192, 194, 196, 198, 200};
  // Clamped before the lookup, so any position is accepted. Neighbours can share a percentage (1
  // and 2 both give 2), so a position cannot be recovered from the result.
  return kPercent[static_cast<size_t>(std::clamp(position, 0, 127))];
}

// With rowTop 100 and rowHeight 88 the reference is 172 and h is 64. The divisor is 12800 / 64 =
// 200, so value 127 rises 12700 / 200 = 63 pixels to y 109. A full pitch bend of 16383 uses 25600
// and reaches 109 too.
int32_t ControllerLineTop(int32_t rowTop, int32_t rowHeight, int32_t value, bool wide) {
  const int32_t topReference = rowTop + rowHeight - 16;
  const int32_t h = rowHeight - 24;
  if (h <= 0) return topReference;
  // The lower bound of 1 prevents a division by zero when h exceeds the constant. On the next line
  // a negative, unknown value counts as 0 and gives no height.
  const int32_t divisor = std::max((wide ? 1638400 : 12800) / h, 1);
  return topReference - std::max(value, 0) * 100 / divisor;
}

LineColour ControllerLineColour(int32_t status, int32_t data1) {
  switch (status) {
    case 0xB0:
      if (data1 == 7) return {240, 240, 0};
      if (data1 == 10) return {220, 180, 180};
      if (data1 == 64) return {0, 255, 255};
      return {255, 128, 192};
    case 0xC0: return {255, 0, 0};
    case 0xD0: return {255, 0, 140};
    case 0xA0: return {140, 0, 140};
    case 0xE0: return {202, 102, 255};
    case kTempoEntryType: return {0, 160, 255};
    default: return {0, 255, 0};
  }
}

// Offset outranks scale: shift and ctrl held together give 1.
int32_t SliderModeFor(bool tempoOffsetMode, bool shift, bool ctrl) {
  if (tempoOffsetMode || shift) return 1;
  return ctrl ? 2 : 0;
}

std::string SliderReadout(int32_t mode, int32_t position, bool wide, bool tempoOffsetMode) {
  char text[32];
  if (mode == 1) {
    // Limited to -63 so both ends reach equally far; positions 0 and 1 read the same. Position 80
    // gives d = 16, shown as +4 for tempo, +2048 when wide and +32 otherwise.
    const int32_t d = std::max(position - 64, -63);
    const int32_t shown = tempoOffsetMode ? d / 4 : (wide ? d * 128 : d * 2);
    std::snprintf(text, sizeof text, shown > 0 ? "+%d" : "%d", shown);
  } else if (mode == 2) {
    const int32_t shown = PercentageAt(position) - 100;
    std::snprintf(text, sizeof text, shown > 0 ? "+%d%%" : "%d%%", shown);
  } else {
    std::snprintf(text, sizeof text, "%d", wide ? position * 128 : position);
  }
  return text;
}

// In mode 1 the value is not signed but sits around a centre of 128, or 8192 when wide. Position
// 80 writes 160, which is 128 plus the +32 of the read-out.
int32_t SliderWriteValue(int32_t mode, int32_t position, bool wide) {
  if (mode == 2) return PercentageAt(position);
  if (mode == 1) return wide ? position * 128 : position * 2;
  return wide ? position * 128 : position;
}

int32_t StepPosition(int32_t position, bool up) { return std::clamp(position + (up ? 1 : -1), 0, 127); }

// The controller is reset to -1 even when the id is rejected, while type is then left untouched.
// Id 4007 gives type 176 and controller 7.
bool TypeForMenuId(int32_t id, int32_t& type, int32_t& controller) {
  controller = -1;
  if (id >= kTypeMenuFirstId && id < kTypeMenuFirstId + 128) {
    type = 176;
    controller = id - kTypeMenuFirstId;
    return true;
  }
  static constexpr int32_t kOthers[] = {160, 192, 208, 224, 144, 128, kTempoEntryType, -1};
  // Must come before the subscript: it leaves offsets 0 to 7, exactly the entries of kOthers.
  if (id < kTypeMenuFirstId + 128 || id > kTypeMenuLastId) return false;
  type = kOthers[id - kTypeMenuFirstId - 128];
  return true;
}

// The order of kOthers must stay equal to the one in TypeForMenuId, or the check mark lands on the
// wrong item. Type -1 matches its item just when the controller is -1 as well.
int32_t MenuIdForType(int32_t type, int32_t controller) {
  if (type == 176 && controller >= 0 && controller <= 127) return kTypeMenuFirstId + controller;
  static constexpr int32_t kOthers[] = {160, 192, 208, 224, 144, 128, kTempoEntryType, -1};
  for (int32_t i = 0; i < 8; ++i)
    if (kOthers[i] == type && (type != -1 || controller == -1)) return kTypeMenuFirstId + 128 + i;
  return -1;
}

// The scan stops at the first event past the position, so an unsorted list would hide later
// matches. Among matches on the same sample the last one wins: samples 100, 200, 200 and 300 at
// position 200 give index 2.
int32_t LastMatchingAtOrBefore(const ControllerViewState& s, const SeqEvent* events, uint32_t count,
                               uint32_t position) {
  int32_t found = -1;
  for (uint32_t i = 0; i < count && events[i].sample <= position; ++i)
    if (EventMatchesView(s, events[i])) found = static_cast<int32_t>(i);
  return found;
}

bool ShowsTempoEntry(int32_t eventIndex, uint32_t eventSample, int32_t tempoIndex, uint32_t tempoStart) {
  // Tested first because tempoStart has no meaning without an entry; likewise the next line does
  // not look at eventSample when there is no event.
  if (tempoIndex < 0) return false;
  return eventIndex < 0 || tempoStart > eventSample;
}

int64_t JumpTargetPosition(const ControllerViewState& s, const SeqEvent* events, uint32_t count,
                           const uint32_t* tempoStarts, uint32_t tempoCount, uint32_t now, bool backwards) {
  // 64 bits wide so that -1 for "none" stays distinct from every 32-bit sample.
  int64_t event = -1, tempo = -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (!EventMatchesView(s, events[i])) continue;
    // Backwards keeps overwriting until the list ends, which leaves the last match before now.
    // Both directions compare strictly, so an event exactly at now is passed over and repeated
    // jumps move on.
    if (backwards && events[i].sample < now) event = events[i].sample;
    if (!backwards && events[i].sample > now) {
      event = events[i].sample;
      break;
    }
  }
  if (TempoEntriesTakePart(s) && tempoStarts != nullptr) {
    for (uint32_t i = 0; i < tempoCount; ++i) {
      if (backwards && tempoStarts[i] < now) tempo = tempoStarts[i];
      if (!backwards && tempoStarts[i] > now) {
        tempo = tempoStarts[i];
        break;
      }
    }
  }
  // If neither was found, tempo is -1 as well and becomes the answer.
  if (event < 0) return tempo;
  if (tempo < 0) return event;
  // With now at 500, events at 300 and 900 and tempo entries at 400 and 700, backwards gives 400
  // and forwards 700.
  return backwards ? std::max(event, tempo) : std::min(event, tempo);
}
