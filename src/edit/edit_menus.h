// The small popup menus of the editing commands, as data. The windows show
// them at the mouse position (moved 8 pixels right and down) and hand the
// chosen item's index back to the command that asked; nothing here draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/menu_item.h"

struct EditContext;
struct EditState;

// Item ids are what choosing the item gives (meaning per menu).
using EditMenu = MenuList;

// The menus open only while the transport is stopped and there is an
// active note.
bool NoteMenusAllowed(uint32_t transportMode, const EditState& edit);

// Velocity menu of the note-on (or note-off) velocity. Item values:
// mode (0 set, 1 offset, 2 scale %) + kVelocityFromKeyboard for the
// [Keyboard] items.
inline constexpr int32_t kVelocityFromKeyboard = 10;
EditMenu VelocityMenu(bool noteOff);

// Quantize menu; QuantizeMenuChoice turns an item value into its lean and
// entire-note flag.
struct QuantizeChoice {
  int32_t lean;
  bool entire;
};
EditMenu QuantizeMenu();
QuantizeChoice QuantizeMenuChoice(int32_t value);

// Duration menu. Item values are the DurationRange modes: 0 to grid,
// 1 scale by the percent menu, 2 scale by the percent prompt.
EditMenu DurationMenu();

// Percent menu: 101 items for -100 % .. +100 % in steps of 2; item k gives
// the percent 2k (0..200). `lastItem` carries the check mark.
EditMenu PercentMenu(int32_t lastItem);
// Velocity values 1..127, `current` checked.
EditMenu VelocitySetMenu(int32_t current);
// Velocity offsets -126..+126 in steps of 2. Items are counted from 1
// there: item k gives 2k - 128, so `lastItem` 64 is offset 0; the item at
// vector index i is item i + 1.
EditMenu VelocityOffsetMenu(int32_t lastItem);
// Transpose by -48..+48 semitones; item i gives i - 48, `lastItem` checked.
EditMenu TransposeMenu(int32_t lastItem);

// Labels of the humanize and randomize settings in the main menu.
std::string RandomizeMinLabel(const EditState& s);
std::string RandomizeMaxLabel(const EditState& s);
std::string HumanizeMinLabel(const EditState& s);
std::string HumanizeMaxLabel(const EditState& s);
