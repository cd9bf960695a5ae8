/*
 * Builds the popup menus of the editing commands as plain item lists, and the setting labels that
 * show current values. Each value menu is filled in a fixed order, broken into columns, and then
 * gets its check mark by position. An item's position and its id are different numbers in several
 * menus, so code that reads a choice must know which of the two it receives.
 */
#include "edit/edit_menus.h"

#include <cstdio>

#include "edit/edit_common.h"
#include "host/fx_record.h"

namespace {

// `format` must take exactly one integer. Longer text is cut at 47 characters; the longest label
// here needs 45 with a value such as -127.
std::string Format(const char* format, int32_t value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

MenuItem Item(std::string text, int32_t value) { return MenuCommand(std::move(text), value); }

MenuItem Separator() { return MenuSeparator(); }

// A column holds at most `perColumn` items; the items whose values are in
// `breaks` always start a column.
void BreakIntoColumns(EditMenu& menu, int32_t perColumn, std::initializer_list<int32_t> breaks) {
  int32_t inColumn = 0;
  for (size_t i = 0; i < menu.size(); ++i) {
    bool forced = false;
    for (int32_t b : breaks) forced = forced || menu[i].id == b;
    if (i > 0 && (inColumn == perColumn || forced)) {
      menu[i].flags |= kMenuNewColumn;
      inColumn = 0;
    }
    ++inColumn;
  }
}

// `index` is a position in the list, not an item id. Out of range, nothing is checked.
void Check(EditMenu& menu, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= menu.size()) return;
  menu[static_cast<size_t>(index)].flags |= kMenuChecked | kMenuDefault;
}

}  // namespace

// Stricter than EditingAllowedNow, which also accepts live mode.
bool NoteMenusAllowed(uint32_t transportMode, const EditState& edit) {
  return transportMode == kModeStopped && edit.activeNote.note != kNoNote;
}

EditMenu VelocityMenu(bool noteOff) {
  const std::string which = noteOff ? "Note-Off Velocity" : "Note-On Velocity";
  EditMenu m;
  m.push_back(Item(which + " [Menu] - Set", 0));
  m.push_back(Item(which + " [Menu] - Offset", 1));
  m.push_back(Item(which + " [Menu] - Scale %", 2));
  m.push_back(Separator());
  m.push_back(Item(which + " [Keyboard] - Set", kVelocityFromKeyboard + 0));
  m.push_back(Item(which + " [Keyboard] - Offset", kVelocityFromKeyboard + 1));
  m.push_back(Item(which + " [Keyboard] - Scale %", kVelocityFromKeyboard + 2));
  return m;
}

EditMenu QuantizeMenu() {
  EditMenu m;
  m.push_back(Item("Quantize To Grid [Entire Note]\t{Q}", 0));
  m.push_back(Item("Quantize To Grid - Lean Earlier [Entire Note]\t{Shift-Q}", 1));
  m.push_back(Item("Quantize To Grid - Lean Later [Entire Note]\t{Ctrl-Q}", 2));
  m.push_back(Separator());
  m.push_back(Item("Quantize To Grid [Start Time Only]", 3));
  m.push_back(Item("Quantize To Grid - Lean Earlier [Start Time Only]", 4));
  m.push_back(Item("Quantize To Grid - Lean Later [Start Time Only]", 5));
  return m;
}

// The remainder picks the lean and the half picks the extent: value 4 gives lean 70 with only the
// start moved. This relies on both halves of QuantizeMenu listing the leans in the same order.
// Unknown values act as 0.
QuantizeChoice QuantizeMenuChoice(int32_t value) {
  static constexpr int32_t kLeans[3] = {50, 70, 30};
  if (value < 0 || value > 5) value = 0;
  return {kLeans[value % 3], value < 3};
}

EditMenu DurationMenu() {
  EditMenu m;
  m.push_back(Item("Set Duration To Grid", 0));
  m.push_back(Item("Scale Duration By Percentage [Menu]", 1));
  m.push_back(Separator());
  m.push_back(Item("Scale Duration By Percentage [Keyboard]", 2));
  return m;
}

EditMenu PercentMenu(int32_t lastItem) {
  EditMenu m;
  for (int32_t k = 0; k <= 100; ++k) {
    const int32_t shown = 2 * k - 100;
    m.push_back(Item(Format(shown <= 0 ? "%d%%" : "+%d%%", shown), 2 * k));
  }
  // The 0 % and +2 % items start columns (percent values 100 and 102).
  BreakIntoColumns(m, 10, {100, 102});
  Check(m, lastItem);
  return m;
}

EditMenu VelocitySetMenu(int32_t current) {
  EditMenu m;
  for (int32_t v = 1; v <= 127; ++v) m.push_back(Item(Format("%u", v), v));
  BreakIntoColumns(m, 10, {});
  // Velocity v sits at position v - 1, so a current value of 0 checks nothing.
  Check(m, current - 1);
  return m;
}

EditMenu VelocityOffsetMenu(int32_t lastItem) {
  EditMenu m;
  for (int32_t k = 1; k <= 127; ++k) {
    const int32_t offset = 2 * k - 128;
    m.push_back(Item(Format(offset <= 0 ? "%d" : "+%d", offset), offset));
  }
  // The 63 negative offsets make seven full columns of nine, 0 gets its own, and the 63 positive
  // ones make seven more.
  BreakIntoColumns(m, 9, {0, 2});
  Check(m, lastItem - 1);
  return m;
}

EditMenu TransposeMenu(int32_t lastItem) {
  EditMenu m;
  for (int32_t s = -48; s <= 48; ++s)
    m.push_back(Item(Format(s < 0 ? "%d" : (s == 0 ? "%d  SemiTones" : "+%d"), s), s));
  // Four columns of twelve on each side, an octave per column, with 0 alone between them.
  BreakIntoColumns(m, 12, {0, 1});
  Check(m, lastItem);
  return m;
}

std::string RandomizeMinLabel(const EditState& s) {
  return Format("Note Velocity - Randomize Min Deviation \t%d", s.randomizeMin);
}
std::string RandomizeMaxLabel(const EditState& s) {
  return Format("Note Velocity - Randomize Max Deviation \t%d", s.randomizeMax);
}
std::string HumanizeMinLabel(const EditState& s) { return Format("Humanize Min Deviation \t%d Ticks", s.humanizeMin); }
std::string HumanizeMaxLabel(const EditState& s) { return Format("Humanize Max Deviation \t%d Ticks", s.humanizeMax); }
