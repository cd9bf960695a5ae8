// One item of a menu or popup menu, as data. Every menu of the plug-in (the
// main menu bar, the port and channel popups, the editing and tempo popups)
// is a flat list of these, built by a pure function; the window layer turns
// a list into a system menu and hands the chosen item's id back.
//
// A submenu is the items between an item flagged kMenuSubmenu (its title)
// and the matching kMenuSubmenuEnd marker; submenus nest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum MenuItemFlag : uint32_t {
  kMenuChecked = 1u << 0,
  kMenuGrayed = 1u << 1,
  kMenuSeparator = 1u << 2,
  kMenuDefault = 1u << 3,
  kMenuNewColumn = 1u << 4,  // the item starts a new menu column
  kMenuSubmenu = 1u << 5,    // a submenu title; its items follow
  kMenuSubmenuEnd = 1u << 6, // ends the innermost open submenu (no item)
};

// What a popup returns when it is dismissed.
inline constexpr int32_t kNoMenuChoice = -1;

struct MenuItem {
  std::string text;  // empty for a separator; "\t" puts the rest flush right
  int32_t id = 0;    // what choosing the item gives (meaning per menu)
  uint32_t flags = 0;
};
using MenuList = std::vector<MenuItem>;

inline bool HasFlag(const MenuItem& item, uint32_t flag) { return (item.flags & flag) != 0; }

inline MenuItem MenuCommand(std::string text, int32_t id, uint32_t flags = 0) {
  return MenuItem{static_cast<std::string&&>(text), id, flags};
}
inline MenuItem MenuSeparator() { return MenuItem{std::string(), 0, kMenuSeparator}; }
inline MenuItem MenuSubmenu(std::string text) { return MenuItem{static_cast<std::string&&>(text), 0, kMenuSubmenu}; }
inline MenuItem MenuSubmenuEnd() { return MenuItem{std::string(), 0, kMenuSubmenuEnd}; }

// The item with `id` (the first, outside separators and markers), or null.
inline const MenuItem* FindMenuItem(const MenuList& menu, int32_t id) {
  for (const MenuItem& item : menu)
    if (item.id == id && (item.flags & (kMenuSeparator | kMenuSubmenu | kMenuSubmenuEnd)) == 0) return &item;
  return nullptr;
}
