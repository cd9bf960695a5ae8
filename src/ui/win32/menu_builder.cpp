/*
 * Walks a flat MenuItem list, in which marker entries open and close submenus, and builds nested
 * system menus from it by recursion. The menu bar and the popup share that walk but number their
 * commands differently. The bar uses the items' own ids, so a later list can update marks and
 * texts by id; the popup uses list positions, so the user's choice maps straight back to an index.
 */
#include "ui/win32/menu_builder.h"

#include "ui/win32/skin.h"

namespace {

constexpr uint32_t kMarkerFlags = kMenuSeparator | kMenuSubmenu | kMenuSubmenuEnd;

UINT ItemFlags(const MenuItem& item) {
  UINT flags = MF_STRING;
  if (HasFlag(item, kMenuChecked)) flags |= MF_CHECKED;
  if (HasFlag(item, kMenuGrayed)) flags |= MF_GRAYED;
  if (HasFlag(item, kMenuNewColumn)) flags |= MF_MENUBARBREAK;
  return flags;
}

// Appends items[at...] to menu until the end of the list or the marker that
// closes this level. Command ids are the items' ids, or idBase + index when
// idBase is not 0. Returns the index after what was used.
size_t AppendLevel(HMENU menu, const MenuList& items, size_t at, UINT idBase) {
  while (at < items.size()) {
    const MenuItem& item = items[at];
    if (HasFlag(item, kMenuSubmenuEnd)) return at + 1;
    if (HasFlag(item, kMenuSeparator)) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      ++at;
      continue;
    }
    if (HasFlag(item, kMenuSubmenu)) {
      HMENU sub = CreatePopupMenu();
      // The recursive call also consumes the closing marker. With the opener at index 2, items at
      // 3 and 4 and the closer at 5, next is 6.
      const size_t next = AppendLevel(sub, items, at + 1, idBase);
      AppendMenuA(menu, MF_POPUP | MF_STRING | (HasFlag(item, kMenuGrayed) ? MF_GRAYED : 0u),
                  reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
      at = next;
      continue;
    }
    // The index counts through the whole list, not the level, so popup ids stay unique across
    // submenus: with base 1, the item at index 4 gets id 5.
    const UINT id = idBase != 0 ? idBase + static_cast<UINT>(at) : static_cast<UINT>(item.id);
    AppendMenuA(menu, ItemFlags(item), id, item.text.c_str());
    if (HasFlag(item, kMenuDefault)) SetMenuDefaultItem(menu, id, FALSE);
    ++at;
  }
  return at;
}

// Popup ids start above 0, which TrackPopupMenu returns for a dismissal.
constexpr UINT kPopupIdBase = 1;

}  // namespace

HMENU BuildMenuBar(const MenuList& items) {
  HMENU bar = CreateMenu();
  if (bar != nullptr) AppendLevel(bar, items, 0, 0);
  return bar;
}

void ApplyMenuMarks(HMENU menu, const MenuList& items, HWND window) {
  if (menu == nullptr) return;
  for (const MenuItem& item : items) {
    // Separators and submenu markers carry no command that a lookup by id could find.
    if ((item.flags & kMarkerFlags) != 0 || item.id == 0) continue;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_STRING;
    info.fState = (HasFlag(item, kMenuChecked) ? MFS_CHECKED : MFS_UNCHECKED) |
                  (HasFlag(item, kMenuGrayed) ? MFS_GRAYED : MFS_ENABLED);
    info.dwTypeData = const_cast<char*>(item.text.c_str());
    SetMenuItemInfoA(menu, static_cast<UINT>(item.id), FALSE, &info);
  }
  if (window != nullptr) DrawMenuBar(window);
}

int32_t TrackMenuList(HWND owner, const MenuList& items, POINT at) {
  if (items.empty()) return kNoMenuChoice;
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return kNoMenuChoice;
  AppendLevel(popup, items, 0, kPopupIdBase);
  ReleaseMouseConfinement();
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x,
                     at.y, 0, owner, nullptr));
  // Destroying the popup also destroys the submenus attached to it.
  DestroyMenu(popup);
  // A dismissal gives 0, which is below the base; id 5 gives index 4.
  if (chosen < kPopupIdBase || chosen - kPopupIdBase >= items.size()) return kNoMenuChoice;
  return static_cast<int32_t>(chosen - kPopupIdBase);
}
