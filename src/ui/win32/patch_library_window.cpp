/*
 * Keeps a patch list window and a group assignment window on one shared Library, found through a
 * window property. MakePatchLibraryWindows creates both, swaps in their procedures, fills the
 * lists and registers the callbacks that refill them later. Filter, bin and session changes go
 * through FillPatchList, which rebuilds the row map that selection, assignment and bin edits then
 * use to turn a list row into a patch. The current-track line is refreshed by a timer, a posted
 * message or a direct call, and FillLine drops refreshes that change nothing. Whichever window is
 * destroyed last deletes the state.
 */
#include "ui/win32/patch_library_window.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/plugin.h"
#include "ui/commands.h"
#include "ui/multitrack_input.h"
#include "ui/patch_library_model.h"
#include "ui/win32/gdi.h"
#include "ui/win32/main_window.h"
#include "ui/win32/menu_builder.h"
#include "ui/win32/skin.h"
#include "ui/win32/step_view.h"

namespace {

constexpr const char* kLibraryCaption = "Patch Library";
constexpr const char* kGroupCaption = "Patch Library Group";
constexpr const char* kStateProperty = "SmtPatchLibraryState";
constexpr const char* kListProcProperty = "SmtPatchListProc";
constexpr UINT kMsgShowTrackPatch = WM_APP + 17;
constexpr UINT_PTR kLineTimer = 17;
constexpr UINT kLineTimerMs = 250;
constexpr int kLineListId = 1701;
constexpr int kMainListId = 1702;
constexpr int kGroupListId = 1703;
constexpr int32_t kLineHeightPx = 38;
constexpr int32_t kLineGapPx = 2;
// Measured from the bottom of the button bar: 2 px gap, the 38 px line, then 2 px more, so 2 + 38
// + 2 = 42. Change it together with the two line constants, or the patch rows overlap the line.
constexpr int32_t kMainListGapPx = 42;
constexpr int32_t kListMarginPx = 2;
constexpr int32_t kScrollWidthPx = 800;
constexpr int32_t kLibraryMinWidthPx = 260;
constexpr int32_t kLibraryMinHeightPx = 200;
constexpr int32_t kGroupWidthPx = 300;
constexpr int32_t kGroupHeightPx = 400;
constexpr int32_t kGroupMinWidthPx = 200;
constexpr int32_t kGroupMinHeightPx = 170;
constexpr int32_t kGroupGapPx = 4;
constexpr COLORREF kColumnHeaderRgb = ToColorRef(200, 200, 200);
constexpr COLORREF kHeaderLineRgb = ToColorRef(255, 255, 0);
constexpr COLORREF kListTextRgb = ToColorRef(0, 0, 0);
// Relative to the top of the button bar; PaintLibrary shifts it down by the title height before
// drawing.
constexpr Rect kHeaderLineBox{198, 2, 356, 23};

// What the library keeps: the filters, the row map, the lists and the line.
struct Library {
  // Not owned. The window procedures and helpers reach the plug-in, skin and window handles
  // through it, so the window set has to outlive both windows.
  WindowSet* set = nullptr;
  // The procedure the window had before LibraryProc took over. Messages LibraryProc leaves alone
  // go on to it, and it is put back at WM_NCDESTROY.
  WNDPROC classProc = nullptr;
  HWND window = nullptr;
  HWND line = nullptr;   // the current-track line
  HWND list = nullptr;   // the patch rows
  HWND group = nullptr;  // the group window
  HWND groupList = nullptr;
  WNDPROC groupClassProc = nullptr;
  int32_t deviceFilter = kFilterAll;
  int32_t groupFilter = kFilterAll;
  // Indexed by list row; each value is an index into the items of LibraryPatchList. With rows {4,
  // 9, 12}, list row 1 is patch 9. It must be refilled together with the list box, otherwise a
  // selected row names the wrong patch.
  std::vector<uint32_t> rows;
  // The text last put in the line, compared by FillLine to skip needless refills.
  std::string lineText;
  std::vector<uint32_t> binShown;  // the bin the list was filled from, while it shows the bin
};

// One library per window set: both windows point at it.
Library* LibraryOf(HWND window) { return static_cast<Library*>(GetPropA(window, kStateProperty)); }
// Null before the windows are made, and also once the library window has dropped its property, so
// callers that arrive late find no library and do nothing.
Library* LibraryOfSet(const WindowSet& w) {
  return w.windows.patchLibrary != nullptr ? LibraryOf(w.windows.patchLibrary) : nullptr;
}

Plugin& P(Library& l) { return *l.set->plugin; }

// The visibility the core reads, and the View menu's check.
void NoteVisibilityOf(Library& l);

int32_t TitleHeight(const Library& l) { return l.set->skin.layout.titleBarHeight; }
int32_t BarHeight(const Library& l) { return l.set->skin.layout.patchLibraryBarHeight; }

// Goes from the selected row to the track shown there: currentRow 2 with rowOrder[2] = 7 gives
// track 7. A row out of range or an invalid track in the order gives -1.
int32_t CurrentTrack(const Plugin& p) {
  const int32_t row = p.store.currentRow;
  if (row < 0 || row >= kTrackCount) return -1;
  const int32_t track = p.store.rowOrder[row];
  return IsValidTrack(track) ? track : -1;
}

int32_t SelectedRow(const Library& l) {
  const LRESULT sel = SendMessageA(l.list, LB_GETCURSEL, 0, 0);
  return sel == LB_ERR ? -1 : static_cast<int32_t>(sel);
}

// Gives -1 without a selection, and also when the list box row lies beyond the row map, so the map
// is never read out of bounds.
int32_t SelectedPatch(const Library& l) {
  const int32_t row = SelectedRow(l);
  return row >= 0 && static_cast<size_t>(row) < l.rows.size() ? static_cast<int32_t>(l.rows[static_cast<size_t>(row)])
                                                               : -1;
}

POINT MouseScreen() {
  POINT pt{};
  GetCursorPos(&pt);
  return pt;
}

PromptPlace PromptAtMouse(const WindowSet& w) {
  const POINT pt = MouseScreen();
  PromptPlace place;
  place.mouseX = pt.x;
  place.mouseY = pt.y;
  place.screenWidth = w.screen.widthPx;
  place.screenHeight = w.screen.heightPx;
  return place;
}

// A popup of the plug-in at the mouse + 4; the chosen item's id, or -1.
int32_t PopupIdAtMouse(WindowSet& w, HWND owner, const MenuList& items) {
  POINT pt = MouseScreen();
  pt.x += 4;
  pt.y += 4;
  // The flag is up only while the menu is open. Mouse input is discarded afterwards so that clicks
  // made around the menu don't act on the windows beneath it.
  w.inPopup = true;
  const int32_t index = TrackMenuList(owner, items, pt);
  w.inPopup = false;
  DiscardMouseInput(w.skin);
  // The menu returns a position, which is turned into that item's id here. Since -1 stands for no
  // choice, item ids in these menus must not be negative.
  return index == kNoMenuChoice ? -1 : items[static_cast<size_t>(index)].id;
}

// Space and the right button: step mode or step drawing ends first, then
// the transport stops or starts.
void ToggleTransport(WindowSet& w) {
  Plugin& p = *w.plugin;
  EndStepModes(w);
  SendHostService(p, p.host.transportMode == kModePlaying ? kSvcStop : kSvcStart, 0);
}

// --- the lists -------------------------------------------------------------

void FillLine(Library& l) {
  Plugin& p = P(l);
  const std::string text = TrackPatchLine(p.patches, p.store.settings, CurrentTrack(p));
  // The timer comes here four times a second, so an unchanged text leaves at once and the list box
  // doesn't flicker. The count check still forces a fill when the text matches but the box doesn't
  // hold its single item.
  if (text == l.lineText && SendMessageA(l.line, LB_GETCOUNT, 0, 0) == 1) return;
  l.lineText = text;
  SendMessageA(l.line, LB_RESETCONTENT, 0, 0);
  SendMessageA(l.line, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void RedrawTitleAndBar(Library& l) {
  // The width is just larger than any window; Windows clips it to the client area. Only the title
  // and bar strip is redrawn, since the lists are child windows that repaint themselves.
  RECT r{0, 0, 32767, TitleHeight(l) + BarHeight(l)};
  InvalidateRect(l.window, &r, FALSE);
}

// Rebuilds the row map first, then the list box from it, so both have the same order and length.
// The store's own map gets as many entries as its capacity allows. The selection goes to the first
// row, or to none when the filters leave nothing, and the title is rewritten because it carries
// the row count.
void FillPatchList(Library& l) {
  Plugin& p = P(l);
  const PatchList list = LibraryPatchList(p);
  FillPatchRows(list, p.view.bin, l.deviceFilter, l.groupFilter, l.rows);
  // A full copy, not a reference: the timer compares it by value with the current bin to notice a
  // bin that was replaced without going through this window's menu.
  l.binShown = p.view.bin;
  // The row map of the store follows the list.
  for (size_t i = 0; i < l.rows.size() && i < p.store.patchRowMapCapacity && p.store.patchRowMap != nullptr; ++i)
    p.store.patchRowMap[i] = l.rows[i];
  // Emptying the list box loses the horizontal position, so it is read before and sent back as a
  // thumb move after the refill. Redraw is off in between, which hides the intermediate states;
  // the InvalidateRect further down then repaints everything once.
  const int scroll = GetScrollPos(l.list, SB_HORZ);
  SendMessageA(l.list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(l.list, LB_RESETCONTENT, 0, 0);
  for (uint32_t patch : l.rows)
    SendMessageA(l.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PatchRowText(p.patches, list.items[patch]).c_str()));
  SendMessageA(l.list, LB_SETCURSEL, l.rows.empty() ? static_cast<WPARAM>(-1) : 0, 0);
  SendMessageA(l.list, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, scroll), 0);
  SendMessageA(l.list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(l.list, nullptr, TRUE);
  SetWindowTextA(l.window, PatchLibraryTitle(static_cast<uint32_t>(l.rows.size())).c_str());
  RedrawTitleAndBar(l);
}

void FillGroupList(Library& l) {
  Plugin& p = P(l);
  SendMessageA(l.groupList, LB_RESETCONTENT, 0, 0);
  // The group's position in this list is also its group number, which ShowPatchGroups and
  // RunAssignGroups rely on; the list must therefore stay unsorted and complete.
  for (uint32_t g = 0; g < p.patches.groupCount && g < kMaxPatchGroups; ++g) {
    // A name may fill its whole fixed-size field without a terminator, so its length is bounded
    // before it is copied into a string that has one.
    const std::string name(p.patches.groups[g], strnlen(p.patches.groups[g], kPatchTextSize));
    SendMessageA(l.groupList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  if (p.patches.groupCount > 0) SendMessageA(l.groupList, LB_SETSEL, TRUE, 0);
}

void ShowPatchGroups(Library& l) {
  // An index of -1 addresses every item, so this clears the list before the selected patch's
  // groups are marked one by one.
  SendMessageA(l.groupList, LB_SETSEL, FALSE, -1);
  for (int32_t g : PatchGroups(P(l), SelectedPatch(l))) SendMessageA(l.groupList, LB_SETSEL, TRUE, g);
}

// Selects the current track's patch in the list. The search may reset the filters passed to it, so
// their old values are kept for comparison. If they changed, the list is refilled first, because a
// refill moves the selection to row 0 and would undo the selection made on the last line.
void FindTrackPatch(Library& l) {
  Plugin& p = P(l);
  const int32_t device = l.deviceFilter;
  const int32_t group = l.groupFilter;
  const int32_t row = FindTrackPatchRow(p, CurrentTrack(p), l.deviceFilter, l.groupFilter, l.rows);
  if (device != l.deviceFilter || group != l.groupFilter) FillPatchList(l);  // the filters went back to all
  if (row >= 0) SendMessageA(l.list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void AssignSelected(Library& l) {
  Plugin& p = P(l);
  // Shift is read at the moment of the assignment, so it counts for Enter and double-click alike.
  // The line is refilled directly afterwards instead of waiting for the next timer tick.
  AssignPatchToTrack(p, CurrentTrack(p), SelectedPatch(l), KeyDown(VK_SHIFT));
  FillLine(l);
}

// --- menus -----------------------------------------------------------------

void ShowGroupWindow(Library& l) {
  RECT lib{};
  GetWindowRect(l.window, &lib);
  // Places the group window left of the library if it fits. With the library's left edge at 500 it
  // goes to 500 - (300 + 4) = 196. With the edge at 200 and a virtual screen starting at 0, the
  // result is -104, so it goes 4 px past the library's right edge instead.
  int32_t left = lib.left - (kGroupWidthPx + kGroupGapPx);
  if (left < l.set->screen.virtualScreen.left) left = lib.right + kGroupGapPx;
  SetWindowPos(l.group, HWND_TOP, left, lib.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  P(l).view.patchGroupVisible = true;
  ShowPatchGroups(l);
}

// A changed bin alters the rows only while the list shows the bin; under another filter a refill
// would just lose the selection.
void AfterBinChange(Library& l) {
  if (l.groupFilter == kGroupFilterBin) FillPatchList(l);
}

void RunBinItem(Library& l, int32_t id) {
  Plugin& p = P(l);
  std::vector<uint32_t>& bin = p.view.bin;
  switch (id) {
    case kBinMenuLock: p.view.binLocked = !p.view.binLocked; break;
    case kBinMenuAdd:
      switch (AddRowToBin(bin, l.rows, SelectedRow(l))) {
        case BinResult::kNoSelection: ShowWarning(p, kNoSelectionText); break;
        case BinResult::kFull: ShowWarning(p, kBinFullText); break;
        case BinResult::kDone: AfterBinChange(l); break;
        case BinResult::kNothing: break;
      }
      break;
    case kBinMenuRemove:
      // Removal works only while the list shows the bin, since only then does a selected row stand
      // for a bin entry. The device filter can leave bin entries out of the list, so the row is
      // converted to a position in the bin before anything is erased.
      if (l.groupFilter != kGroupFilterBin || bin.empty()) break;
      if (SelectedRow(l) < 0) {
        ShowWarning(p, kNoSelectionText);
      } else if (RemoveRowFromBin(bin, BinIndexOfRow(LibraryPatchList(p), bin, l.deviceFilter, SelectedRow(l))) ==
                 BinResult::kDone) {
        AfterBinChange(l);
      }
      break;
    case kBinMenuClear:
      bin.clear();
      AfterBinChange(l);
      break;
    case kBinMenuDisplay:
      // A toggle between the bin and all patches. A group filter that was active before is not
      // remembered, so leaving the bin shows all groups.
      l.groupFilter = l.groupFilter == kGroupFilterBin ? kFilterAll : kGroupFilterBin;
      FillPatchList(l);
      break;
    default: break;
  }
}

void RunBarMenu(Library& l, PatchBarHit hit) {
  Plugin& p = P(l);
  MenuList menu;
  switch (hit) {
    case PatchBarHit::kDeviceMenu: menu = DeviceFilterMenu(p.patches, l.deviceFilter); break;
    case PatchBarHit::kGroupMenu: menu = GroupFilterMenu(p.patches, l.groupFilter); break;
    case PatchBarHit::kBinMenu: menu = BinMenu(p.view.binLocked, l.groupFilter); break;
    case PatchBarHit::kNone: return;
  }
  // The two service calls enclose the popup and are always paired: the second is sent before the
  // result is looked at, so a cancelled menu ends the update as well.
  SendHostService(p, kSvcBeforeUpdate, 0);
  const int32_t id = PopupIdAtMouse(*l.set, l.window, menu);
  SendHostService(p, kSvcAfterUpdate, 0);
  if (id < 0) return;
  if (hit == PatchBarHit::kDeviceMenu) {
    // Each filter item's id is the menu's base plus the filter value, so subtracting the base
    // gives the filter back. Choosing the filter already in force skips the refill and so keeps
    // the selection and scroll position.
    if (id - kDeviceMenuBase != l.deviceFilter) {
      l.deviceFilter = id - kDeviceMenuBase;
      FillPatchList(l);
    }
  } else if (hit == PatchBarHit::kGroupMenu) {
    if (id == kGroupMenuAssign) {
      ShowGroupWindow(l);
    } else if (id - kGroupMenuBase != l.groupFilter) {
      l.groupFilter = id - kGroupMenuBase;
      FillPatchList(l);
    }
  } else {
    RunBinItem(l, id);
  }
}

// --- drawing ----------------------------------------------------------------

void TextAt(HDC dc, const std::string& text, const Rect& box, COLORREF colour, UINT format) {
  SetTextColor(dc, colour);
  // The project's Rect includes its right and bottom edges, while a Windows RECT stops just before
  // them, hence the + 1. The header line box 198 to 356 becomes 198 to 357, which is 159 px wide.
  RECT r{box.left, box.top, box.right + 1, box.bottom + 1};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
}

void PaintLibrary(Library& l, HDC dc) {
  Skin& skin = l.set->skin;
  Plugin& p = P(l);
  RECT client{};
  GetClientRect(l.window, &client);
  DrawTitleBar(skin, l.window, dc, true, false);
  DrawTitleText(skin, dc, PatchLibraryTitle(static_cast<uint32_t>(l.rows.size())).c_str(),
                l.set->active == l.window ? kTitleTextRgb : ToColorRef(120, 120, 120), TitleHeight(l));
  const int32_t barTop = TitleHeight(l);
  const int32_t barWidth = UsableSkinSize(skin.sizes, kSkinPatchLibBtnBar).widthPx;
  DrawWholeSkinBitmap(skin, dc, 0, barTop, kSkinPatchLibBtnBar);
  const int32_t tile = UsableSkinSize(skin.sizes, kSkinPatchLibClient).heightPx;
  // Tiles starting beside the button bar begin at its right edge so that they don't cover it;
  // lower ones begin at 0. With a title of 20, a bar of 40 and tiles of 40, the tile at y = 20
  // starts beside the bar and the one at y = 60 starts at the left edge. The tile height must be
  // positive for the loop to end.
  for (int32_t y = barTop; y < client.bottom; y += tile)
    TileSkinBitmap(skin, dc, y < barTop + BarHeight(l) ? barWidth : 0, client.right, y, kSkinPatchLibClient);
  SavedDc saved(dc);
  SelectObject(dc, skin.hostFont ? static_cast<HGDIOBJ>(skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  const Rect header = ShiftRect(kPatchLibColumnHeader, 0, barTop);
  TextAt(dc, kPatchColumnHeaderText, Rect{header.left + 6, header.top, header.right, header.bottom}, kColumnHeaderRgb,
         DT_LEFT);
  TextAt(dc, PatchLibraryHeader(p.patches, l.deviceFilter, l.groupFilter), ShiftRect(kHeaderLineBox, 0, barTop),
         kHeaderLineRgb, DT_LEFT | DT_END_ELLIPSIS);
}

void LayOutLibrary(Library& l) {
  RECT client{};
  GetClientRect(l.window, &client);
  const int32_t barBottom = TitleHeight(l) + BarHeight(l);
  // The lower bound of 1 here and for the height keeps a very small client area from giving the
  // child windows a negative size.
  const int32_t width = std::max<int32_t>(client.right - 2 * kListMarginPx, 1);
  MoveWindow(l.line, kListMarginPx, barBottom + kLineGapPx, width, kLineHeightPx, TRUE);
  const int32_t top = barBottom + kMainListGapPx;
  MoveWindow(l.list, kListMarginPx, top, width, std::max<int32_t>(client.bottom - kListMarginPx - top, 1), TRUE);
}

void LayOutGroup(Library& l) {
  RECT client{};
  GetClientRect(l.group, &client);
  const int32_t top = TitleHeight(l) + l.set->skin.layout.patchGroupBarHeight + kListMarginPx;
  MoveWindow(l.groupList, kListMarginPx, top, std::max<int32_t>(client.right - 2 * kListMarginPx, 1),
             std::max<int32_t>(client.bottom - kListMarginPx - top, 1), TRUE);
}

void PaintGroup(Library& l, HDC dc) {
  Skin& skin = l.set->skin;
  RECT client{};
  GetClientRect(l.group, &client);
  DrawTitleBar(skin, l.group, dc, true, false);
  DrawTitleText(skin, dc, kGroupCaption, kMessageTextRgb, TitleHeight(l));
  const int32_t barTop = TitleHeight(l);
  const int32_t barWidth = UsableSkinSize(skin.sizes, kSkinPatchLibGrpBtnBar).widthPx;
  DrawWholeSkinBitmap(skin, dc, 0, barTop, kSkinPatchLibGrpBtnBar);
  const int32_t tile = UsableSkinSize(skin.sizes, kSkinPatchLibGrpClient).heightPx;
  const int32_t barBottom = barTop + skin.layout.patchGroupBarHeight;
  for (int32_t y = barTop; y < client.bottom; y += tile)
    TileSkinBitmap(skin, dc, y < barBottom ? barWidth : 0, client.right, y, kSkinPatchLibGrpClient);
}

// --- the group window's assignment --------------------------------------------

void RunAssignGroups(Library& l) {
  // The count is asked first because the buffer for the selected indexes must be big enough. With
  // nothing selected the vector stays empty and is still handed to AssignGroups.
  const LRESULT n = SendMessageA(l.groupList, LB_GETSELCOUNT, 0, 0);
  std::vector<int32_t> selected;
  if (n > 0) {
    std::vector<int> items(static_cast<size_t>(n));
    const LRESULT got = SendMessageA(l.groupList, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(items.data()));
    for (LRESULT i = 0; i < got; ++i) selected.push_back(items[static_cast<size_t>(i)]);
  }
  if (AssignGroups(P(l), SelectedPatch(l), selected) == GroupAssignResult::kDone && l.groupFilter > 0) FillPatchList(l);
}

// A ninth selection is taken back at once.
void LimitGroupSelection(Library& l) {
  if (SendMessageA(l.groupList, LB_GETSELCOUNT, 0, 0) <= static_cast<LRESULT>(kGroupSelectionMax)) return;
  // The caret sits on the item just clicked, which is the one over the limit. It is read before
  // the warning is shown, and deselecting by message sends no new LBN_SELCHANGE, so this doesn't
  // call itself again.
  const LRESULT caret = SendMessageA(l.groupList, LB_GETCARETINDEX, 0, 0);
  ShowWarning(P(l), kEightSelectionsText);
  if (caret != LB_ERR) SendMessageA(l.groupList, LB_SETSEL, FALSE, caret);
}

// --- window procedures ----------------------------------------------------------

bool InTitle(const Library& l, Point pt) { return pt.y < TitleHeight(l); }

// The title bar of either window: close hides, the rest drags.
void PressTitle(Library& l, HWND window) {
  // No point is passed: the test uses the mouse position kept in the skin, so callers must run
  // RecordMousePosition first.
  if (PointInRect(l.set->skin, TitleBarCloseRect(l.set->skin, window), 0, 0)) {
    ShowWindow(window, SW_HIDE);
    // Has to follow the hide, because it reads the windows' actual visibility to set the view
    // flags and menu checks.
    NoteVisibilityOf(l);
    return;
  }
  StartWindowDrag(l.set->skin, l.set->windows, window);
}

// Sits in front of the list box procedure for all three lists and tells them apart by control id.
// The right button, Space and Enter are taken here and never reach the list box. The shared state
// is looked up on the parent window.
LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto old = reinterpret_cast<WNDPROC>(GetPropA(list, kListProcProperty));
  Library* l = LibraryOf(GetParent(list));
  if (l != nullptr) {
    const int id = GetDlgCtrlID(list);
    if (message == WM_RBUTTONDOWN) {
      if (id == kGroupListId) SendMessageA(list, LB_SETSEL, FALSE, -1);
      else ToggleTransport(*l->set);
      return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_SPACE) {
      ToggleTransport(*l->set);
      return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
      if (id == kMainListId) AssignSelected(*l);
      if (id == kGroupListId) RunAssignGroups(*l);
      return 0;
    }
    // Asks for every key, so that dialog-style key handling doesn't take Enter before the list
    // sees it.
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcA(old, list, message, wParam, lParam);
    // Child windows are gone before the parent gets its own WM_NCDESTROY, so the state is still on
    // the parent at this point. The original procedure was read at the top, so it can be restored
    // and called after the property is removed.
    if (message == WM_NCDESTROY) {
      RemovePropA(list, kListProcProperty);
      SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
  }
  return CallWindowProcA(old, list, message, wParam, lParam);
}

HWND MakeList(Library& l, HWND parent, int id, DWORD style) {
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                                                    LBS_NOINTEGRALHEIGHT | style,
                              0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), l.set->instance,
                              nullptr);
  if (list == nullptr) return nullptr;
  if (l.set->skin.hostFont != nullptr) SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(l.set->skin.hostFont), FALSE);
  SendMessageA(list, LB_SETHORIZONTALEXTENT, kScrollWidthPx, 0);
  // The original procedure must be stored before the swap on the next line, since ListProc calls
  // through this property from its first message on.
  SetPropA(list, kListProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrA(list, GWLP_WNDPROC)));
  SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc));
  return list;
}

void MinTrack(LPARAM lParam, int32_t width, int32_t height) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  info->ptMinTrackSize.x = width;
  info->ptMinTrackSize.y = height;
}

LRESULT ListColours(Library& l, WPARAM wParam, bool group) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetTextColor(dc, kListTextRgb);
  // This colour goes behind the row text, while the returned brush fills the rest of the list; a
  // change of one needs the matching change of the other. The brush belongs to the skin and isn't
  // deleted here.
  SetBkColor(dc, group ? ToColorRef(212, 240, 255) : ToColorRef(255, 240, 212));
  return reinterpret_cast<LRESULT>(l.set->skin.brushes[group ? kBrushPatchGroup : kBrushPatchLibrary]);
}

LRESULT CALLBACK LibraryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK GroupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK LibraryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Library* l = LibraryOf(window);
  if (l == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PaintDc paint(window);
      PaintLibrary(*l, paint.get());
      return 0;
    }
    // Reports the background as erased, because PaintLibrary covers the client area itself and a
    // separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      LayOutLibrary(*l);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETMINMAXINFO: MinTrack(lParam, kLibraryMinWidthPx, kLibraryMinHeightPx); return 0;
    case WM_SHOWWINDOW:
      // The timer runs only while the window is shown. The line is filled at once as well, so a
      // reopened window doesn't show an old track until the first tick.
      if (wParam != FALSE) {
        FillLine(*l);
        SetTimer(window, kLineTimer, kLineTimerMs, nullptr);
      } else {
        KillTimer(window, kLineTimer);
      }
      break;
    case WM_TIMER:
      if (wParam != kLineTimer) return 0;
      FillLine(*l);
      // A session load brings its bin: the list shown follows.
      if (l->groupFilter == kGroupFilterBin && l->binShown != P(*l).view.bin) FillPatchList(*l);
      return 0;
    case kMsgShowTrackPatch: FillLine(*l); return 0;
    case WM_SETFOCUS:
      // The keys go to the patch rows.
      SetFocus(l->list);
      return 0;
    case WM_CTLCOLORLISTBOX: return ListColours(*l, wParam, false);
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == kMainListId && code == LBN_DBLCLK) AssignSelected(*l);
      // The group marks follow the selected patch only while the group window is visible;
      // ShowGroupWindow sets them when it opens.
      if (id == kMainListId && code == LBN_SELCHANGE && IsWindowVisible(l->group)) ShowPatchGroups(*l);
      if (id == kLineListId && code == LBN_DBLCLK) FindTrackPatch(*l);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      RecordMousePosition(l->set->skin, window, lParam);
      const Point pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      FocusWindow(*l->set, window);
      if (message == WM_RBUTTONDOWN) {
        ToggleTransport(*l->set);
      } else if (InTitle(*l, pt)) {
        PressTitle(*l, window);
      } else {
        // The hit test expects coordinates that start at the bar: with a title of 20, a press at y
        // = 35 is passed as 15.
        RunBarMenu(*l, HitPatchBar(Point{pt.x, pt.y - TitleHeight(*l)}));
      }
      return 0;
    }
    case WM_MOUSEMOVE: RecordMousePosition(l->set->skin, window, lParam); return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) ToggleTransport(*l->set);
      return 0;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      NoteVisibilityOf(*l);
      return 0;
    case WM_NCDESTROY: {
      // Copied out first, since the state may be deleted two lines below and the procedure is
      // still needed after that.
      const WNDPROC proc = l->classProc;
      RemovePropA(window, kStateProperty);
      // The windows can have different owners, so either may be destroyed first. If the group
      // window has already cleared its handle in the set, nobody else uses the state and it is
      // deleted; otherwise the null window tells GroupProc to delete it.
      if (l->set->windows.patchGroup == nullptr) delete l;  // the group window went first
      else l->window = nullptr;
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
      return CallWindowProcA(proc, window, message, wParam, lParam);
    }
    default: break;
  }
  return CallWindowProcA(l->classProc, window, message, wParam, lParam);
}

LRESULT CALLBACK GroupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Library* l = LibraryOf(window);
  if (l == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PaintDc paint(window);
      PaintGroup(*l, paint.get());
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      LayOutGroup(*l);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETMINMAXINFO: MinTrack(lParam, kGroupMinWidthPx, kGroupMinHeightPx); return 0;
    case WM_CTLCOLORLISTBOX: return ListColours(*l, wParam, true);
    case WM_COMMAND:
      if (LOWORD(wParam) == kGroupListId && HIWORD(wParam) == LBN_SELCHANGE) LimitGroupSelection(*l);
      return 0;
    case WM_LBUTTONDOWN: {
      RecordMousePosition(l->set->skin, window, lParam);
      const Point pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (InTitle(*l, pt)) {
        PressTitle(*l, window);
      } else if (HitPatchGroupBar(Point{pt.x, pt.y - TitleHeight(*l)})) {
        WindowDc dc(window);
        PressAnimation(l->set->skin, kPatchGroupAssignButton, kSkinPatchLibGrpBtnBar, dc.get(), 0, TitleHeight(*l));
        RunAssignGroups(*l);
      }
      return 0;
    }
    case WM_MOUSEMOVE: RecordMousePosition(l->set->skin, window, lParam); return 0;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      NoteVisibilityOf(*l);
      return 0;
    case WM_NCDESTROY: {
      const WNDPROC proc = l->groupClassProc;
      RemovePropA(window, kStateProperty);
      // Must be cleared here, as LibraryProc reads this handle to decide whether it is the last
      // user of the state.
      l->set->windows.patchGroup = nullptr;
      if (l->window == nullptr) delete l;  // the library went first
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
      return CallWindowProcA(proc, window, message, wParam, lParam);
    }
    default: break;
  }
  return CallWindowProcA(l->groupClassProc, window, message, wParam, lParam);
}

void NoteVisibilityOf(Library& l) {
  Plugin& p = P(l);
  p.view.patchLibraryVisible = l.window != nullptr && IsWindowVisible(l.window) != FALSE;
  p.view.patchGroupVisible = l.group != nullptr && IsWindowVisible(l.group) != FALSE;
  SyncMenuChecks(*l.set);
}

void PostTrackPatch(WindowSet& w) {
  HWND lib = w.windows.patchLibrary;
  // Posted rather than sent: the caller doesn't wait, and the line is filled when the window's own
  // message loop gets to it.
  if (lib != nullptr) PostMessageA(lib, kMsgShowTrackPatch, 0, 0);
}

}  // namespace


void MakePatchLibraryWindows(WindowSet& w) {
  if (w.plugin == nullptr || w.windows.patchLibrary != nullptr) return;
  // The state is owned here until both windows exist, so each early return frees it. After
  // release() it belongs to the windows and is deleted in their WM_NCDESTROY handling.
  auto owned = std::make_unique<Library>();
  Library& l = *owned;
  l.set = &w;
  // Until both windows exist the View item stays greyed.
  w.plugin->view.patchLibraryUnavailable = true;
  l.window = CreateWindowExA(0, kWindowClassNames[kClassPatchLibrary], kLibraryCaption, WS_POPUP | WS_THICKFRAME, 0, 0,
                             360, 400, w.windows.main, nullptr, w.instance, nullptr);
  if (l.window == nullptr) return;
  l.group = CreateWindowExA(0, kWindowClassNames[kClassPatchGroup], kGroupCaption, WS_POPUP | WS_THICKFRAME, 0, 0,
                            kGroupWidthPx, kGroupHeightPx, w.windows.multitrack != nullptr ? w.windows.multitrack : w.windows.main,
                            nullptr, w.instance, nullptr);
  if (l.group == nullptr) {
    DestroyWindow(l.window);
    return;
  }
  // The properties, the saved procedures and the lists must be in place before the new procedures
  // are set below, because those look up the state and lay out the lists as soon as messages
  // arrive.
  SetPropA(l.window, kStateProperty, &l);
  SetPropA(l.group, kStateProperty, &l);
  l.classProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(l.window, GWLP_WNDPROC));
  l.groupClassProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(l.group, GWLP_WNDPROC));
  l.line = MakeList(l, l.window, kLineListId, LBS_NOSEL);
  l.list = MakeList(l, l.window, kMainListId, 0);
  l.groupList = MakeList(l, l.group, kGroupListId, LBS_MULTIPLESEL);
  SetWindowLongPtrA(l.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LibraryProc));
  SetWindowLongPtrA(l.group, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GroupProc));
  w.windows.patchLibrary = l.window;
  w.windows.patchGroup = l.group;
  w.plugin->view.patchLibraryUnavailable = false;
  owned.release();
  // Creation and its size messages came before the new procedures were set, so both layouts are
  // done by hand once.
  LayOutLibrary(l);
  LayOutGroup(l);
  FillPatchList(l);
  FillGroupList(l);
  FillLine(l);

  Plugin& p = *w.plugin;
  // The callbacks receive the window set and look the library up on each call instead of capturing
  // it, so a call after the library window is destroyed finds nothing to refill.
  p.ui.notices.rebuildLibrary = [](void* x, Plugin&) {
    WindowSet& s = *static_cast<WindowSet*>(x);
    if (Library* lib = LibraryOfSet(s)) {
      FillPatchList(*lib);
      FillGroupList(*lib);
      FillLine(*lib);
    }
  };
  p.ui.draws.showTrackPatch = [](void* x, Plugin&, int32_t) { PostTrackPatch(*static_cast<WindowSet*>(x)); };
}

void RefreshTrackPatchLine(WindowSet& w) {
  if (Library* l = LibraryOfSet(w); l != nullptr && IsWindowVisible(l->window)) FillLine(*l);
}

// Returns true when the id is one of the four patch items, even if the user dismissed the menu or
// prompt; false means the caller still has to handle the id, or the track is invalid.
bool RunTrackPatchPopupItem(WindowSet& w, int32_t track, int32_t id) {
  Plugin& p = *w.plugin;
  if (!IsValidTrack(track)) return false;
  HWND owner = w.windows.multitrack != nullptr ? w.windows.multitrack : w.windows.main;
  const bool ctrl = KeyDown(VK_CONTROL);
  switch (id) {
    case kPopupPort: {
      const int32_t chosen = PopupIdAtMouse(w, owner, OutputPortMenu(p, p.store.settings.outputPort[track]));
      // Ctrl counts if it was down when the item was picked or is down now, after the second menu
      // closed. A dismissed menu gives -1 and changes nothing.
      if (chosen > 0) ChooseTrackPort(p, track, chosen, ctrl || KeyDown(VK_CONTROL));
      break;
    }
    case kPopupChannel: {
      const int32_t chosen = PopupIdAtMouse(w, owner, TrackChannelMenu(p, track));
      if (chosen > 0) ChooseTrackChannel(p, track, chosen, ctrl || KeyDown(VK_CONTROL));
      break;
    }
    case kPopupBank: EnterBank(p, track, PromptAtMouse(w), ctrl); break;
    case kPopupProgram: EnterProgram(p, track, PromptAtMouse(w), ctrl); break;
    default: return false;
  }
  RefreshTrackPatchLine(w);
  return true;
}
