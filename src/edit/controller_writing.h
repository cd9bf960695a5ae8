// Writing the controller view's data type: setting, offsetting or scaling
// the values of the shown event or of every event of that type in a span,
// and the pencil, which draws a stream of new controller events or paints
// the velocities of existing notes.
//
// The view's type, its 14-bit flag and the shown event come in as a
// DataTarget; the windows fill it from the controller view. The commands
// take one undo point before the first change.
//
// Window thread only; no lock (editing runs only while the transport is
// stopped or in live mode).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit_prompts.h"
#include "model/seq_event.h"

struct EditContext;

enum ControllerWriteMode : int32_t { kWriteSet = 0, kWriteOffset = 1, kWriteScale = 2 };

inline constexpr int32_t kNoDataType = -1;
inline constexpr int32_t kMax7BitValue = 127;
inline constexpr int32_t kMax14BitValue = 16383;
// The value that means "no change" in an offset: v + (value - bias).
inline constexpr int32_t k7BitOffsetBias = 128;
inline constexpr int32_t k14BitOffsetBias = 8192;

// The data type a write applies to: a status (0x80 … 0xE0, or kNoDataType),
// for 0xB0 a controller number (-1 for all), whether values are 14 bits,
// and the shown event of the current row (an index, or -1, with the sample
// and data1 it had when it was shown, so a stale index writes nothing).
struct DataTarget {
  int32_t status = kNoDataType;
  int32_t controller = -1;
  bool wide = false;
  int32_t shownIndex = -1;
  uint32_t shownSample = 0;
  uint8_t shownData1 = 0;
};

// Note-on and note-off velocities, which never become 0.
inline bool IsVelocityStatus(int32_t status) { return status == 0x90 || status == 0x80; }
// The statuses whose values can be written.
bool IsWritableStatus(int32_t status);
// Whether an event carries the target's type (status; for 0xB0 also the
// controller number unless that is -1).
bool MatchesDataType(const SeqEvent& e, int32_t status, int32_t controller);

// An event's value by its status: data2 for velocities, key pressure and
// controllers, data1 for program change and channel pressure, data1 + 128 ×
// data2 for pitch bend; -1 for any other status.
int32_t ReadDataValue(const SeqEvent& e);
// Stores a value the same way (pitch bend split into low and high 7 bits;
// velocities of 0 become 1). Other statuses are left alone.
void StoreDataValue(SeqEvent& e, int32_t value);

// The new value from the old one: set gives `value`; offset v + (value -
// bias) limited to 0 … max; scale value × v / 100 limited to max; for note
// velocities 0 becomes 1. `max` and the bias follow `wide`.
int32_t ControllerFormula(int32_t old, int32_t value, int32_t mode, bool wide, bool velocity);

// Sets, offsets or scales the data of one track. With start == end only the
// shown event is written (when it still carries the target's type);
// otherwise every matching event with start <= sample <= end. Takes the undo
// point "_QVX-Write-Controller" and asks for a redraw; sends no service 23.
// Returns true when anything was written.
bool WriteControllerValues(EditContext& c, int32_t track, const DataTarget& target, uint32_t start, uint32_t end,
                           int32_t value, int32_t mode);

// The controller view's write: row -1 is the current row, start and end -1
// are the marked range. Nothing without a writable type, or with neither a
// shown event nor a marked span.
bool WriteController(EditContext& c, const DataTarget& target, int32_t row, int64_t start, int64_t end,
                     int32_t value, int32_t mode);
// One step up or down: an offset of +1 or -1 on the current row and range.
bool NudgeController(EditContext& c, const DataTarget& target, bool up);

// ---- Entry of a value (menu or typed) ------------------------------------

// What the entry remembers for the life of the plug-in.
struct ControllerEntryMemory {
  int32_t lastOffset = 0;   // typed, -8192 … 8192
  int32_t lastPercent = 0;  // typed, -100 … 100
  int32_t lastOffsetItem = 64;
  int32_t lastPercentItem = 50;
};

// The typed prompts: set (initial the current value, -1 shown as 0), offset
// (the last typed offset), scale (the last typed percent).
PromptText ControllerEntryPrompt(int32_t mode, bool wide, int32_t currentValue, const ControllerEntryMemory& m);
// The value a typed answer passes to the write: set limited to the maximum;
// offset limited to ±127 (±8192) plus the bias; percent + 100 within 0 … 200.
int32_t ControllerValueFromAnswer(int32_t mode, bool wide, int32_t typed);
// The menus: set item k gives k (k × 128 wide); offset item j (from 1) gives
// 2 j (128 j wide), that is an offset of 2 j - 128 (128 j - 8192); scale
// item k gives 2 k (percent 0 … 200, as the note edits' percent menu).
int32_t ControllerMenuValue(int32_t mode, bool wide, int32_t item);
// "%u" for set items, "%d" up to 0 and "+%d" above for offset items.
std::string ControllerMenuLabel(int32_t mode, bool wide, int32_t item);

// Asks the host for a typed value and writes it on the current row and
// range; velocities of 0 become 1. A cancelled or empty answer does nothing.
// `rect` is the prompt's box (left, top, right, bottom), or null.
bool ControllerEntryTyped(EditContext& c, const DataTarget& target, int32_t mode, int32_t currentValue,
                          ControllerEntryMemory& m, const int32_t rect[4] = nullptr);

// ---- Pencil ----------------------------------------------------------------

// The pencil menu's modes, in the menu's order.
enum PencilMode : int32_t {
  kPencilOff = 0,
  kPencilCurrentType = 1,
  kPencilVolume = 2,
  kPencilPan = 3,
  kPencilPitchBend = 4,
  kPencilProgram = 5,
  kPencilNoteOnVelocity = 6,
  kPencilNoteOffVelocity = 7,
};

inline constexpr uint32_t kDefaultPencilDensityTicks = 120;
inline constexpr uint32_t kMaxPencilDensityTicks = 5000;
// The shared work buffer holds 16-byte points and a stroke stops taking
// points when fewer than 64 bytes would remain.
inline constexpr uint32_t kPencilBufferBytes = 131072;
inline constexpr uint32_t kPencilPointBytes = 16;
inline constexpr uint32_t kPencilReserveBytes = 64;
inline constexpr uint32_t kPencilPointCapacity = (kPencilBufferBytes - kPencilReserveBytes) / kPencilPointBytes;
// A position no event reaches: "no target" for the velocity pencil.
inline constexpr uint32_t kPencilNoTargetSample = 0xF0000000u;

struct PencilPoint {
  uint32_t sample;
  uint32_t status;
  uint32_t data1;
  uint32_t data2;
  bool operator==(const PencilPoint&) const = default;
};

struct PencilState {
  int32_t mode = kPencilOff;
  int32_t status = kNoDataType;
  int32_t controller = -1;
  bool wide = false;
  bool twoDataBytes = false;
  uint32_t densityTicks = kDefaultPencilDensityTicks;
  bool drawing = false;
  int32_t track = -1;
  int32_t strokeStartX = 0;
  int64_t nextX = 0;  // points may be added at or right of it
  int32_t lastX = 0;
  int32_t target = -1;  // velocity painting: the next event to paint
  std::vector<PencilPoint> points;
};

// Where the row lies and how time maps onto x (the multitrack window's
// geometry at the moment of the move).
struct PencilGeometry {
  int32_t rowTop = 0;
  int32_t rowHeight = 0;
  int32_t trackAreaLeft = 0;
  uint32_t viewStartSample = 0;
  uint32_t samplesPerPixel = 1;
};

// The pencil menu as built: the density item, separators and the seven mode
// items; all disabled while the view is off, "Current Controller Type" also
// when the view shows no type, key pressure or tempo entries.
inline constexpr int32_t kPencilMenuDensity = -1;
inline constexpr int32_t kPencilMenuSeparator = -2;
struct PencilMenuItem {
  std::string text;
  int32_t mode = kPencilMenuSeparator;  // a PencilMode, or one of the two above
  bool enabled = false;
  bool checked = false;
};
std::vector<PencilMenuItem> PencilMenuItems(const PencilState& pencil, bool viewOn, int32_t shownType);
// What choosing an item does: set the density, leave (the current mode), or
// enter the mode.
enum class PencilMenuAction { kNothing, kSetDensity, kLeave, kEnter };
PencilMenuAction PencilMenuChoice(const PencilState& pencil, int32_t itemMode);

// The value under the mouse: the maximum at or above rowTop + 8, 0 at or
// below rowTop + rowHeight - 16, the centre with Shift, otherwise a linear
// scale in integer arithmetic.
int32_t PencilValueAtY(const PencilGeometry& g, int32_t y, bool shift, bool wide);

PromptText PencilDensityPrompt(uint32_t densityTicks);
// The density typed in: 0 becomes 1, above 5000 becomes 5000.
uint32_t LimitPencilDensity(uint32_t ticks);

// Takes a mode for a shown data type (after the view has switched to the
// mode's type). 0x90/0x80 as they are, 0xB0 only with a controller number,
// 0xC0/0xD0 one data byte, 0xE0 14-bit; anything else leaves the pencil off.
// Returns whether the pencil is on.
bool EnterPencilMode(PencilState& pencil, int32_t mode, int32_t shownStatus, int32_t shownController);
// The type a menu item asks for: (status, controller); (-1, -1) for the
// current type.
void PencilModeType(int32_t mode, int32_t& status, int32_t& controller);
void LeavePencilMode(PencilState& pencil);

// A mouse move over the current row with the button down. The first move of
// a stroke takes the undo point "_QVX-Pencil-Draw". Controller types buffer
// points; velocity types paint the notes the mouse passes. Returns the value
// under the mouse (for the pencil read-out).
int32_t PencilMove(EditContext& c, PencilState& pencil, int32_t track, const PencilGeometry& g, int32_t x, int32_t y,
                   bool shift);
// The button is released: the buffered points replace the events of the
// pencil's type between the first and the last point, the track is
// re-sorted and service 23 is sent.
void PencilRelease(EditContext& c, PencilState& pencil);
