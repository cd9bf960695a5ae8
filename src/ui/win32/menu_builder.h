// Turns a MenuItem list (ui/menu_item.h) into a system menu, applies a
// list's check marks, greyed states and texts to a menu that exists, and
// tracks a list as a popup menu.
//
// Host window thread only.
#pragma once

#include <windows.h>

#include "ui/menu_item.h"

// A menu bar whose top-level items are the list's top-level submenus; item
// ids are the list's ids.
HMENU BuildMenuBar(const MenuList& items);

// Check marks, greyed states and texts of every item with an id, looked up
// by id in `menu` and its submenus; the bar is redrawn when `window` is
// given.
void ApplyMenuMarks(HMENU menu, const MenuList& items, HWND window);

// Shows the list as a popup at a screen point and returns the index of the
// chosen item in the list, or kNoMenuChoice. The cursor clip and the mouse
// capture are released first.
int32_t TrackMenuList(HWND owner, const MenuList& items, POINT screenPoint);
