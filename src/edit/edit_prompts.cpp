#include "edit/edit_prompts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit/edit_menus.h"
#include "edit/note_edits.h"
#include "host/host_services.h"
#include "host/plugin.h"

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

PromptText PercentPrompt(int32_t lastTypedPercent) {
  return {"Enter Percent Scale Value...", "(-100% -<0>- +100%)", Number("%d", lastTypedPercent - 100), 4, false};
}

PromptText DeviationPrompt(DeviationSetting which, int32_t current) {
  static constexpr const char* kTitles[4] = {"Set Randomize Min Deviation...", "Set Randomize Max Deviation...",
                                             "Set Humanize Min Deviation Ticks...",
                                             "Set Humanize Max Deviation Ticks..."};
  return {kTitles[static_cast<int>(which)], "(-127 To +127)", Number("%d", current), 5, false};
}

std::optional<int32_t> ReadPromptNumber(const std::string& answer) {
  const char* text = answer.c_str();
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '\0') return std::nullopt;
  const double value = std::strtod(text, nullptr);  // 0 when it is no number
  if (!(value == value)) return 0;                   // NaN
  const double limited = std::clamp(std::trunc(value), -1.0e9, 1.0e9);
  return static_cast<int32_t>(limited);
}

int32_t VelocitySetFromAnswer(int32_t typed) { return LimitVelocity(typed); }
int32_t VelocityOffsetFromAnswer(int32_t typed) { return std::clamp(typed, -127, 127); }
int32_t PercentFromAnswer(int32_t typed) { return std::clamp(typed, -100, 100) + 100; }

int32_t PercentFromMenuItem(int32_t item) { return 2 * std::clamp(item, 0, 100); }
int32_t VelocityOffsetFromMenuItem(int32_t item) { return 2 * (std::clamp(item, 0, 126) + 1) - 128; }

namespace {

PromptTexts TextsOf(const PromptText& prompt) {
  return PromptTexts{.title = prompt.title.c_str(),
                     .hint = prompt.hint.c_str(),
                     .initial = prompt.initial.c_str(),
                     .maxLength = prompt.maxLength,
                     .digitsOnly = prompt.digitsOnly};
}

}  // namespace

std::optional<std::string> AskHostPrompt(Plugin& p, const PromptText& prompt, const PromptPlace* place) {
  if (place == nullptr) {
    const int32_t hostPlaced[4] = {0, 0, 0, 0};
    return AskHostPrompt(p, prompt, hostPlaced);
  }
  std::vector<char> text(static_cast<size_t>(prompt.maxLength) + 1, '\0');
  const PromptBox box{.width = kSettingPromptWidth, .height = kSettingPromptHeight, .mouseGap = kSettingPromptMouseGap};
  if (!AskHostText(p, *place, box, TextsOf(prompt), text.data())) return std::nullopt;
  return std::string(text.data());
}

std::optional<std::string> AskHostPrompt(Plugin& p, const PromptText& prompt, const int32_t (&rect)[4]) {
  std::vector<char> text(static_cast<size_t>(prompt.maxLength) + 1, '\0');
  if (!AskHostTextIn(p, rect, TextsOf(prompt), text.data())) return std::nullopt;
  return std::string(text.data());
}

int32_t VelocityEntryCurrent(const Plugin& p, bool noteOff, bool range) {
  if (range) return noteOff ? 64 : 100;
  return noteOff ? p.edit.activeNote.offVelocity : p.edit.activeNote.onVelocity;
}

std::optional<int32_t> AskVelocityValue(Plugin& p, bool noteOff, int32_t mode, bool range) {
  RememberedValues& r = p.edit.remembered;
  if (mode == kVelocitySet) {
    const std::optional<std::string> answer = AskHostPrompt(p, VelocitySetPrompt(VelocityEntryCurrent(p, noteOff, range)));
    if (!answer) return std::nullopt;
    const std::optional<int32_t> typed = ReadPromptNumber(*answer);
    if (!typed) return std::nullopt;
    return VelocitySetFromAnswer(*typed);
  }
  if (mode == kVelocityOffset) {
    const std::optional<std::string> answer = AskHostPrompt(p, VelocityOffsetPrompt(r.velocityOffsetTyped));
    if (!answer) return std::nullopt;
    const std::optional<int32_t> typed = ReadPromptNumber(*answer);
    if (!typed) return std::nullopt;
    r.velocityOffsetTyped = VelocityOffsetFromAnswer(*typed);
    return r.velocityOffsetTyped;
  }
  const std::optional<std::string> answer = AskHostPrompt(p, PercentPrompt(r.velocityScaleTyped));
  if (!answer) return std::nullopt;
  const std::optional<int32_t> typed = ReadPromptNumber(*answer);
  if (!typed) return std::nullopt;
  r.velocityScaleTyped = PercentFromAnswer(*typed);
  return r.velocityScaleTyped;
}

std::optional<int32_t> VelocityValueFromMenu(Plugin& p, int32_t mode, int32_t item) {
  RememberedValues& r = p.edit.remembered;
  if (mode == kVelocitySet) {
    if (item < 0 || item > 126) return std::nullopt;
    return item + 1;
  }
  if (mode == kVelocityOffset) {
    if (item < 0 || item > 126) return std::nullopt;
    r.velocityOffsetMenuItem = item + 1;
    return VelocityOffsetFromMenuItem(item);
  }
  if (item < 0 || item > 100) return std::nullopt;
  r.velocityScaleMenuItem = item;
  return PercentFromMenuItem(item);
}

EditMenu VelocityValueMenu(const Plugin& p, bool noteOff, int32_t mode, bool range) {
  if (mode == kVelocitySet) return VelocitySetMenu(VelocityEntryCurrent(p, noteOff, range));
  if (mode == kVelocityOffset) return VelocityOffsetMenu(p.edit.remembered.velocityOffsetMenuItem);
  return PercentMenu(p.edit.remembered.velocityScaleMenuItem);
}

void VelocityEntryFromKeyboard(Plugin& p, bool noteOff, int32_t mode) {
  if (!EditingAllowedNow(p) || p.edit.activeNote.note == kNoNote) return;
  if (const std::optional<int32_t> v = AskVelocityValue(p, noteOff, mode, false)) ChangeVelocity(p, noteOff, *v, mode);
}

void VelocityEntryFromMenu(Plugin& p, bool noteOff, int32_t mode, int32_t item) {
  if (const std::optional<int32_t> v = VelocityValueFromMenu(p, mode, item)) ChangeVelocity(p, noteOff, *v, mode);
}

void VelocityRangeFromKeyboard(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode) {
  if (!BeginRangeCommand(p, row, start, end)) return;
  if (const std::optional<int32_t> v = AskVelocityValue(p, noteOff, mode, true))
    ChangeMarkedVelocity(p, noteOff, *v, mode);
}

void VelocityRangeFromMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode,
                           int32_t item) {
  if (!BeginRangeCommand(p, row, start, end)) return;
  if (const std::optional<int32_t> v = VelocityValueFromMenu(p, mode, item)) ChangeMarkedVelocity(p, noteOff, *v, mode);
}

std::optional<int32_t> AskDurationPercent(Plugin& p) {
  RememberedValues& r = p.edit.remembered;
  const std::optional<std::string> answer = AskHostPrompt(p, PercentPrompt(r.durationScaleTyped));
  if (!answer) return std::nullopt;
  const std::optional<int32_t> typed = ReadPromptNumber(*answer);
  if (!typed) return std::nullopt;
  r.durationScaleTyped = PercentFromAnswer(*typed);
  return r.durationScaleTyped;
}

std::optional<int32_t> DurationPercentFromMenu(Plugin& p, int32_t item) {
  if (item < 0 || item > 100) return std::nullopt;
  p.edit.remembered.durationScaleMenuItem = item;
  return PercentFromMenuItem(item);
}

void ScaleDurationsFromPrompt(Plugin& p) {
  if (!EditingAllowedNow(p) || p.edit.activeNote.note == kNoNote) return;
  if (const std::optional<int32_t> percent = AskDurationPercent(p)) ScaleDurations(p, *percent);
}

void ScaleDurationsFromMenu(Plugin& p, int32_t item) {
  if (const std::optional<int32_t> percent = DurationPercentFromMenu(p, item)) ScaleDurations(p, *percent);
}

void DurationRangeFromPrompt(Plugin& p, int32_t row, uint32_t start, uint32_t end) {
  if (!BeginRangeCommand(p, row, start, end)) return;
  if (const std::optional<int32_t> percent = AskDurationPercent(p)) ScaleMarkedDurations(p, *percent);
}

void DurationRangeFromMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t item) {
  if (!BeginRangeCommand(p, row, start, end)) return;
  if (const std::optional<int32_t> percent = DurationPercentFromMenu(p, item)) ScaleMarkedDurations(p, *percent);
}

namespace {

int32_t CurrentDeviation(const Plugin& p, DeviationSetting which) {
  switch (which) {
    case DeviationSetting::kRandomizeMin: return p.edit.randomizeMin;
    case DeviationSetting::kRandomizeMax: return p.edit.randomizeMax;
    case DeviationSetting::kHumanizeMin: return p.edit.humanizeMin;
    case DeviationSetting::kHumanizeMax: return p.edit.humanizeMax;
  }
  return 0;
}

}  // namespace

std::string DeviationLabel(const Plugin& p, DeviationSetting which) {
  switch (which) {
    case DeviationSetting::kRandomizeMin: return RandomizeMinLabel(p);
    case DeviationSetting::kRandomizeMax: return RandomizeMaxLabel(p);
    case DeviationSetting::kHumanizeMin: return HumanizeMinLabel(p);
    case DeviationSetting::kHumanizeMax: return HumanizeMaxLabel(p);
  }
  return {};
}

std::optional<std::string> AskDeviation(Plugin& p, DeviationSetting which, const PromptPlace& place) {
  const std::optional<std::string> answer = AskHostPrompt(p, DeviationPrompt(which, CurrentDeviation(p, which)), &place);
  if (!answer) return std::nullopt;
  SetDeviation(p, which, ReadPromptNumber(*answer).value_or(0));  // an empty answer is 0
  return DeviationLabel(p, which);
}
