/*
 * Turns typed answers and menu picks into velocities, offsets, percentages and deviations, and
 * hands them to the edits. A typed value goes from a prompt text through the host's box to
 * ReadPromptNumber, and is then limited and, except for a set velocity, stored. An empty optional
 * means cancelled or unusable, and the edit is skipped. Last entries live in the edit state's
 * remembered values, kept apart for keyboard and menu so that each reopens on its own last choice.
 */
#include "edit/edit_prompts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit/edit_menus.h"
#include "edit/note_edits.h"

namespace {

std::string Number(const char* format, int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

PromptText VelocitySetPrompt(int32_t current) {
  return {"Enter 7 Bit Data Value...", "(1 -<64>- 127)", Number("%d", current), 3, true};
}

PromptText VelocityOffsetPrompt(int32_t lastTyped) {
  return {"Enter 7 Bit Data Offset Value...", "(-127 -<0>- +127)", Number("%d", lastTyped), 4, false};
}

// The percentage is stored as 0..200 but shown as a change: a stored 150 appears as 50.
PromptText PercentPrompt(int32_t lastTypedPercent) {
  return {"Enter Percent Scale Value...", "(-100% -<0>- +100%)", Number("%d", lastTypedPercent - 100), 4, false};
}

PromptText DeviationPrompt(DeviationSetting which, int32_t current) {
  static constexpr const char* kTitles[4] = {"Set Randomize Min Deviation...", "Set Randomize Max Deviation...",
                                             "Set Humanize Min Deviation Ticks...",
                                             "Set Humanize Max Deviation Ticks..."};
  // The enum value indexes the titles, so their order must match the enumerators.
  return {kTitles[static_cast<int>(which)], "(-127 To +127)", Number("%d", current), 5, false};
}

// Blank text gives no value, while other text that is no number gives 0. Fractions are cut toward
// zero and trailing text is ignored: "12.9" gives 12 and "50%" gives 50.
std::optional<int32_t> ReadPromptNumber(const std::string& answer) {
  const char* text = answer.c_str();
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '\0') return std::nullopt;
  const double value = std::strtod(text, nullptr);  // 0 when it is no number
  // strtod accepts "nan", which the clamp would let through, and converting that to an integer is
  // undefined.
  if (!(value == value)) return 0;                   // NaN
  // Limiting before the cast keeps huge input such as 1e12 within int32_t.
  const double limited = std::clamp(std::trunc(value), -1.0e9, 1.0e9);
  return static_cast<int32_t>(limited);
}

int32_t VelocitySetFromAnswer(int32_t typed) { return LimitVelocity(typed); }
int32_t VelocityOffsetFromAnswer(int32_t typed) { return std::clamp(typed, -127, 127); }
// Limits first, then shifts to the stored form: +50 becomes 150, and -300 becomes 0.
int32_t PercentFromAnswer(int32_t typed) { return std::clamp(typed, -100, 100) + 100; }

int32_t PercentFromMenuItem(int32_t item) { return 2 * std::clamp(item, 0, 100); }
// `item` counts from 0 here, while the menu's own numbering starts at 1, hence the + 1. Item 63
// gives 2 * 64 - 128 = 0.
int32_t VelocityOffsetFromMenuItem(int32_t item) { return 2 * (std::clamp(item, 0, 126) + 1) - 128; }

namespace {

// The c_str() pointers hold only while `prompt` lives unchanged, so use the result within the same
// call.
PromptTexts TextsOf(const PromptText& prompt) {
  return PromptTexts{.title = prompt.title.c_str(),
                     .hint = prompt.hint.c_str(),
                     .initial = prompt.initial.c_str(),
                     .maxLength = prompt.maxLength,
                     .digitsOnly = prompt.digitsOnly};
}

}  // namespace

std::optional<std::string> AskHostPrompt(EditContext& c, const PromptText& prompt, const PromptPlace* place) {
  if (place == nullptr) {
    // An all-zero box leaves the placing to the host.
    const int32_t hostPlaced[4] = {0, 0, 0, 0};
    return AskHostPrompt(c, prompt, hostPlaced);
  }
  std::vector<char> text(static_cast<size_t>(prompt.maxLength) + 1, '\0');
  const PromptBox box{.width = kSettingPromptWidth, .height = kSettingPromptHeight, .mouseGap = kSettingPromptMouseGap};
  int32_t rect[4];
  PlacePromptBox(*place, box, rect);
  if (!AskHostText(c.host, rect, TextsOf(prompt), text.data())) return std::nullopt;
  return std::string(text.data());
}

std::optional<std::string> AskHostPrompt(EditContext& c, const PromptText& prompt, const int32_t (&rect)[4]) {
  // One byte beyond maxLength leaves room for the terminator, and the zero fill makes the text
  // empty if the host confirms without writing.
  std::vector<char> text(static_cast<size_t>(prompt.maxLength) + 1, '\0');
  if (!AskHostText(c.host, rect, TextsOf(prompt), text.data())) return std::nullopt;
  return std::string(text.data());
}

int32_t VelocityEntryCurrent(const EditState& edit, bool noteOff, bool range) {
  // A range has no single current velocity, so the entry starts from a fixed value.
  if (range) return noteOff ? 64 : 100;
  return noteOff ? edit.activeNote.offVelocity : edit.activeNote.onVelocity;
}

// The remembered value changes only after a number was read, so a cancelled or blank prompt keeps
// the last one. Set mode stores nothing because its prompt starts from the current velocity. Any
// mode other than set or offset is treated as scale.
std::optional<int32_t> AskVelocityValue(EditContext& c, bool noteOff, int32_t mode, bool range) {
  RememberedValues& r = c.edit.remembered;
  if (mode == kVelocitySet) {
    const std::optional<std::string> answer = AskHostPrompt(c, VelocitySetPrompt(VelocityEntryCurrent(c.edit, noteOff, range)));
    if (!answer) return std::nullopt;
    const std::optional<int32_t> typed = ReadPromptNumber(*answer);
    if (!typed) return std::nullopt;
    return VelocitySetFromAnswer(*typed);
  }
  if (mode == kVelocityOffset) {
    const std::optional<std::string> answer = AskHostPrompt(c, VelocityOffsetPrompt(r.velocityOffsetTyped));
    if (!answer) return std::nullopt;
    const std::optional<int32_t> typed = ReadPromptNumber(*answer);
    if (!typed) return std::nullopt;
    r.velocityOffsetTyped = VelocityOffsetFromAnswer(*typed);
    return r.velocityOffsetTyped;
  }
  const std::optional<std::string> answer = AskHostPrompt(c, PercentPrompt(r.velocityScaleTyped));
  if (!answer) return std::nullopt;
  const std::optional<int32_t> typed = ReadPromptNumber(*answer);
  if (!typed) return std::nullopt;
  // Typing 50 stores and returns 150, and the next prompt shows 50 again.
  r.velocityScaleTyped = PercentFromAnswer(*typed);
  return r.velocityScaleTyped;
}

// `item` is the position in the menu, not the item's id. Positions outside the menu are refused
// before anything is remembered.
std::optional<int32_t> VelocityValueFromMenu(EditContext& c, int32_t mode, int32_t item) {
  RememberedValues& r = c.edit.remembered;
  if (mode == kVelocitySet) {
    if (item < 0 || item > 126) return std::nullopt;
    return item + 1;
  }
  if (mode == kVelocityOffset) {
    if (item < 0 || item > 126) return std::nullopt;
    // Stored counting from 1, as VelocityOffsetMenu expects; the scale item below is stored
    // counting from 0, as PercentMenu expects. Mixing them up would move the check mark by one.
    r.velocityOffsetMenuItem = item + 1;
    return VelocityOffsetFromMenuItem(item);
  }
  if (item < 0 || item > 100) return std::nullopt;
  r.velocityScaleMenuItem = item;
  return PercentFromMenuItem(item);
}

// Must choose the menu by the same modes as VelocityValueFromMenu, or a picked position would be
// read against the wrong list.
EditMenu VelocityValueMenu(const EditState& edit, bool noteOff, int32_t mode, bool range) {
  if (mode == kVelocitySet) return VelocitySetMenu(VelocityEntryCurrent(edit, noteOff, range));
  if (mode == kVelocityOffset) return VelocityOffsetMenu(edit.remembered.velocityOffsetMenuItem);
  return PercentMenu(edit.remembered.velocityScaleMenuItem);
}

void VelocityEntryFromKeyboard(EditContext& c, bool noteOff, int32_t mode) {
  // Tested before the prompt opens, so the user is not asked for a value that could not be
  // applied.
  if (!EditingAllowedNow(c) || c.edit.activeNote.note == kNoNote) return;
  if (const std::optional<int32_t> v = AskVelocityValue(c, noteOff, mode, false)) ChangeVelocity(c, noteOff, *v, mode);
}

void VelocityEntryFromMenu(EditContext& c, bool noteOff, int32_t mode, int32_t item) {
  if (const std::optional<int32_t> v = VelocityValueFromMenu(c, mode, item)) ChangeVelocity(c, noteOff, *v, mode);
}

void VelocityRangeFromKeyboard(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode) {
  // Runs before the prompt, and a refusal means no question is asked. ChangeMarkedVelocity
  // receives no row or range itself, so this call has to come first.
  if (!BeginRangeCommand(c, row, start, end)) return;
  if (const std::optional<int32_t> v = AskVelocityValue(c, noteOff, mode, true))
    ChangeMarkedVelocity(c, noteOff, *v, mode);
}

void VelocityRangeFromMenu(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode,
                           int32_t item) {
  if (!BeginRangeCommand(c, row, start, end)) return;
  if (const std::optional<int32_t> v = VelocityValueFromMenu(c, mode, item)) ChangeMarkedVelocity(c, noteOff, *v, mode);
}

// Uses its own remembered value, so scaling durations does not alter what the velocity prompt
// shows.
std::optional<int32_t> AskDurationPercent(EditContext& c) {
  RememberedValues& r = c.edit.remembered;
  const std::optional<std::string> answer = AskHostPrompt(c, PercentPrompt(r.durationScaleTyped));
  if (!answer) return std::nullopt;
  const std::optional<int32_t> typed = ReadPromptNumber(*answer);
  if (!typed) return std::nullopt;
  r.durationScaleTyped = PercentFromAnswer(*typed);
  return r.durationScaleTyped;
}

// Item 75 is remembered as 75 and returned as 150, which the menu shows as +50%.
std::optional<int32_t> DurationPercentFromMenu(EditContext& c, int32_t item) {
  if (item < 0 || item > 100) return std::nullopt;
  c.edit.remembered.durationScaleMenuItem = item;
  return PercentFromMenuItem(item);
}

void ScaleDurationsFromPrompt(EditContext& c) {
  if (!EditingAllowedNow(c) || c.edit.activeNote.note == kNoNote) return;
  if (const std::optional<int32_t> percent = AskDurationPercent(c)) ScaleDurations(c, *percent);
}

void ScaleDurationsFromMenu(EditContext& c, int32_t item) {
  if (const std::optional<int32_t> percent = DurationPercentFromMenu(c, item)) ScaleDurations(c, *percent);
}

void DurationRangeFromPrompt(EditContext& c, int32_t row, uint32_t start, uint32_t end) {
  // ScaleMarkedDurations is not given the row or range either, so the same order applies here.
  if (!BeginRangeCommand(c, row, start, end)) return;
  if (const std::optional<int32_t> percent = AskDurationPercent(c)) ScaleMarkedDurations(c, *percent);
}

void DurationRangeFromMenu(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t item) {
  if (!BeginRangeCommand(c, row, start, end)) return;
  if (const std::optional<int32_t> percent = DurationPercentFromMenu(c, item)) ScaleMarkedDurations(c, *percent);
}

namespace {

int32_t CurrentDeviation(const EditState& s, DeviationSetting which) {
  switch (which) {
    case DeviationSetting::kRandomizeMin: return s.randomizeMin;
    case DeviationSetting::kRandomizeMax: return s.randomizeMax;
    case DeviationSetting::kHumanizeMin: return s.humanizeMin;
    case DeviationSetting::kHumanizeMax: return s.humanizeMax;
  }
  return 0;
}

}  // namespace

std::string DeviationLabel(const EditState& s, DeviationSetting which) {
  switch (which) {
    case DeviationSetting::kRandomizeMin: return RandomizeMinLabel(s);
    case DeviationSetting::kRandomizeMax: return RandomizeMaxLabel(s);
    case DeviationSetting::kHumanizeMin: return HumanizeMinLabel(s);
    case DeviationSetting::kHumanizeMax: return HumanizeMaxLabel(s);
  }
  return {};
}

// Returns the new label for the caller to show, or nothing when the prompt was cancelled and the
// setting is unchanged.
std::optional<std::string> AskDeviation(EditContext& c, DeviationSetting which, const PromptPlace& place) {
  const std::optional<std::string> answer = AskHostPrompt(c, DeviationPrompt(which, CurrentDeviation(c.edit, which)), &place);
  if (!answer) return std::nullopt;
  // Unlike the velocity and duration prompts, where a blank answer cancels, here it resets the
  // setting. The label is built afterwards from the state, so it shows what was stored, not what
  // was typed.
  SetDeviation(c, which, ReadPromptNumber(*answer).value_or(0));  // an empty answer is 0
  return DeviationLabel(c.edit, which);
}
