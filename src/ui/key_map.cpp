/*
 * Finds a key's command by scanning a small table; the key and all three modifiers must match
 * exactly, so Q with both Shift and Ctrl gives 0.
 */
#include "ui/key_map.h"

#include "ui/commands.h"

namespace {

struct KeyBinding {
  KeyChord chord;
  int32_t command;
};

constexpr KeyBinding kBindings[] = {
    {{'Q', false, false, false}, kCommandQuantize},
    {{'Q', true, false, false}, kCommandQuantizeEarlier},
    {{'Q', false, true, false}, kCommandQuantizeLater},
};

bool SameChord(const KeyChord& a, const KeyChord& b) {
  return a.key == b.key && a.shift == b.shift && a.ctrl == b.ctrl && a.alt == b.alt;
}

}  // namespace

int32_t CommandForKey(const KeyChord& chord) {
  for (const KeyBinding& b : kBindings)
    if (SameChord(b.chord, chord)) return b.command;
  return 0;
}
