// Keys as data: which key, with which modifiers, gives which command. The
// main window takes no keys itself; the windows that do (the multitrack
// window first) look a key up here before their own handling, so a
// shortcut shown in a menu text runs exactly that menu's command.
#pragma once

#include <cstdint>

// A key with its modifiers. `key` is the system's virtual-key code; the
// letters are their upper-case characters ('Q').
struct KeyChord {
  int32_t key = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The main-menu command a chord gives, or 0 when it gives none. The table
// holds the shortcuts the menu texts show: {Q}, {Shift-Q}, {Ctrl-Q}.
int32_t CommandForKey(const KeyChord& chord);
