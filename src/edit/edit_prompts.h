// The values the editing commands ask for: the host's input prompt
// (service 40) and the choices of the small popup menus. The prompt texts,
// their parsing and limits are plain functions; the Ask... and ...From...
// functions are the thin layer that asks the host or takes a menu choice and
// then runs the command. A cancelled prompt or an empty answer changes
// nothing; an answer out of range goes to the nearer limit.
//
// Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "edit/edit_menus.h"
#include "edit/range_ops.h"
#include "host/prompt_box.h"

struct PromptText {
  std::string title;
  std::string hint;
  std::string initial;
  int32_t maxLength = 0;
  bool digitsOnly = false;
};

// The prompts.
PromptText VelocitySetPrompt(int32_t current);
PromptText VelocityOffsetPrompt(int32_t lastTyped);
PromptText PercentPrompt(int32_t lastTypedPercent);  // percent 0..200, shown -100..+100
PromptText DeviationPrompt(DeviationSetting which, int32_t current);

// An answer read as a number truncated toward zero; nullopt for an empty
// answer (blanks only). Text that is no number reads as 0.
std::optional<int32_t> ReadPromptNumber(const std::string& answer);

// Answers brought into range.
int32_t VelocitySetFromAnswer(int32_t typed);     // 1..127
int32_t VelocityOffsetFromAnswer(int32_t typed);  // -127..127
int32_t PercentFromAnswer(int32_t typed);         // typed -100..100 -> 0..200

// Menu choices (the item's index in the menu as built) to values.
int32_t PercentFromMenuItem(int32_t item);         // 2 * item
int32_t VelocityOffsetFromMenuItem(int32_t item);  // 2 * (item + 1) - 128

// Service 40 with the prompt; the answer when confirmed. `rect` is the box
// (left, top, right, bottom), zeros when the host may place it.
// The settings prompts that open at the mouse: 360 x 80, 10 pixels off it.
inline constexpr int32_t kSettingPromptWidth = 360;
inline constexpr int32_t kSettingPromptHeight = 80;
inline constexpr int32_t kSettingPromptMouseGap = 10;
// Service 40 through the host prompt helper; at `place` (kept on the screen)
// or, without one, where the host puts it.
std::optional<std::string> AskHostPrompt(EditContext& c, const PromptText& prompt, const PromptPlace* place = nullptr);
// The same in a box the caller placed (left, top, right, bottom).
std::optional<std::string> AskHostPrompt(EditContext& c, const PromptText& prompt, const int32_t (&rect)[4]);

// The velocity value of VelocityEntry: from the keyboard or a menu choice
// (kMenuCancelled when none). The current value is the active note's
// velocity, or for the range form 100 (note-on) and 64 (note-off).
int32_t VelocityEntryCurrent(const EditState& edit, bool noteOff, bool range);
std::optional<int32_t> AskVelocityValue(EditContext& c, bool noteOff, int32_t mode, bool range);
std::optional<int32_t> VelocityValueFromMenu(EditContext& c, int32_t mode, int32_t item);
// The menu VelocityEntry shows for a mode.
EditMenu VelocityValueMenu(const EditState& edit, bool noteOff, int32_t mode, bool range);

// VelocityEntry for the active note or selection.
void VelocityEntryFromKeyboard(EditContext& c, bool noteOff, int32_t mode);
void VelocityEntryFromMenu(EditContext& c, bool noteOff, int32_t mode, int32_t item);
// VelocityEntry with the range flag: the marked-range velocity operation.
void VelocityRangeFromKeyboard(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode);
void VelocityRangeFromMenu(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode,
                           int32_t item);

// The duration percent, sharing the remembered item and typed value.
std::optional<int32_t> AskDurationPercent(EditContext& c);
std::optional<int32_t> DurationPercentFromMenu(EditContext& c, int32_t item);
void ScaleDurationsFromPrompt(EditContext& c);
void ScaleDurationsFromMenu(EditContext& c, int32_t item);
void DurationRangeFromPrompt(EditContext& c, int32_t row, uint32_t start, uint32_t end);
void DurationRangeFromMenu(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t item);

// The settings prompts, in a 360 x 80 box 10 pixels right of and below the
// mouse, kept on the screen. Returns the new main-menu label, or nullopt
// when cancelled.
std::optional<std::string> AskDeviation(EditContext& c, DeviationSetting which, const PromptPlace& place);
std::string DeviationLabel(const EditState& s, DeviationSetting which);
