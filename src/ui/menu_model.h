// The main menu bar as data, with its current check marks, greyed items and
// relabelled items (the popups of its commands are built beside their
// operations: ShortMsgMenu, ChannelFilterMenu, the editing menus). Pure functions of the plug-in state; the window
// layer turns a list into a system menu (ui/win32/menu_builder.cpp) and
// re-applies the marks after a command changed a setting.
#pragma once

#include "ui/menu_item.h"

struct Plugin;

// The whole main menu: "&File", "&Modify", "&View", "&Display", "&Options"
// and "&Info" as top-level submenus. Checked: the F-key link items, the
// colour mode, the scale type, "&MultiTrack" and "&Patch Library" while
// their windows are visible, "Midi Short Msg Compatibility Mode" while any
// port has the flag, "Auto Solo/Audio Mute" while on. Relabelled with their
// values: 40084, 40091, 40092, 40096, 40097, 40103. The "Advanced" items
// and the "- - -" labels are greyed.
MenuList BuildMainMenu(const Plugin& p);
