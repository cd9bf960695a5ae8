/*
 * Works out note colours, window layouts, F-key actions and hit results from plain values, without
 * calling the window system. Colour choices are validated into the preferences, and the 128-entry
 * table in the view is rebuilt from them when it depends on the change. Layouts are written to a
 * view-key slot as they are and fitted to the current screen when the slot is recalled, so a slot
 * saved on a larger screen still gives reachable windows.
 */
#include "ui/main_model.h"

#include <algorithm>
#include <cstring>

#include "host/plugin.h"

namespace {

// Scale membership by degree above the root.
constexpr std::array<std::array<bool, 12>, 2> kScaleDegrees = {{
    {true, false, true, false, true, true, false, true, false, true, false, true},   // Major
    {true, false, true, true, false, true, false, true, true, false, true, false},   // Minor
}};

// xField names the first of four consecutive fields: x, y, width and height. PutBox writes the
// same order, so the four must stay adjacent in the table.
WindowBox SlotBox(const ViewKeyTable& t, int32_t slot, int32_t xField) {
  return WindowBox{t.values[xField][slot], t.values[xField + 1][slot], t.values[xField + 2][slot],
                   t.values[xField + 3][slot]};
}

void PutBox(ViewKeyTable& t, int32_t slot, int32_t xField, const WindowBox& b) {
  t.values[xField][slot] = b.x;
  t.values[xField + 1][slot] = b.y;
  t.values[xField + 2][slot] = b.widthPx;
  t.values[xField + 3][slot] = b.heightPx;
}

// A size larger than the screen becomes the screen less 20; then the
// window's top strip is kept on the virtual screen.
WindowBox FitOnScreen(WindowBox b, const ScreenMetrics& s, int32_t stripPx) {
  if (s.widthPx > 0 && b.widthPx > s.widthPx) b.widthPx = s.widthPx - 20;
  if (s.heightPx > 0 && b.heightPx > s.heightPx) b.heightPx = s.heightPx - 20;
  // An empty or negative stored size becomes 1, so the rectangle below always has at least one
  // pixel to keep on the screen.
  b.widthPx = std::max(b.widthPx, 1);
  b.heightPx = std::max(b.heightPx, 1);
  const Rect r{b.x, b.y, b.x + b.widthPx - 1, b.y + b.heightPx - 1};
  constexpr int32_t kGripPx = 40;  // enough of the strip to take hold of
  const Rect kept = KeepTitleOnScreen(r, s.virtualScreen, stripPx, kGripPx);
  b.x = kept.left;
  b.y = kept.top;
  return b;
}

}  // namespace

int32_t ValidNoteColorMode(int32_t mode) { return mode >= 0 && mode < kNoteColorModeCount ? mode : kNoteColorSingle; }
int32_t ValidScaleType(int32_t type) { return type == kScaleMinor ? kScaleMinor : kScaleMajor; }

NoteBrushTable BuildNoteBrushTable(int32_t mode, int32_t scaleType) {
  mode = ValidNoteColorMode(mode);
  scaleType = ValidScaleType(scaleType);
  NoteBrushTable table{};
  for (int32_t n = 0; n < 128; ++n) {
    if (mode == kNoteColorSingle) {
      table[static_cast<size_t>(n)] = kSingleNoteColour;
    } else if (mode == kNoteColorSpectrum) {
      table[static_cast<size_t>(n)] = kPitchClassColours[static_cast<size_t>(n % 12)];
    } else {
      const int32_t root = mode - kNoteColorFirstScale;
      // The second modulo handles notes below the root. For note 0 and root 11, -11 % 12 is -11 in
      // C++, and adding 12 gives degree 1, which is outside the major scale.
      const int32_t degree = ((n - root) % 12 + 12) % 12;
      const bool inScale = kScaleDegrees[static_cast<size_t>(scaleType)][static_cast<size_t>(degree)];
      // Notes in the scale all take the root's colour, not the colour of their own pitch class.
      table[static_cast<size_t>(n)] = inScale ? kPitchClassColours[static_cast<size_t>(root)] : kOutOfScaleColour;
    }
  }
  return table;
}

void SetNoteColorMode(Plugin& p, int32_t mode) {
  p.prefs.noteColorMode = ValidNoteColorMode(mode);
  p.view.noteBrushes = BuildNoteBrushTable(p.prefs.noteColorMode, p.prefs.scaleType);
}

void SetScaleType(Plugin& p, int32_t type) {
  p.prefs.scaleType = ValidScaleType(type);
  // The single and spectrum colours do not use the scale type, so their table stays valid. The
  // type is stored all the same and counts once a scale mode is chosen.
  if (p.prefs.noteColorMode >= kNoteColorFirstScale)
    p.view.noteBrushes = BuildNoteBrushTable(p.prefs.noteColorMode, p.prefs.scaleType);
}

void ToggleFKeyLink(Plugin& p, bool alt) {
  int32_t& chosen = alt ? p.prefs.linkAltFKeys : p.prefs.linkFKeys;
  int32_t& other = alt ? p.prefs.linkFKeys : p.prefs.linkAltFKeys;
  if (chosen != 0) {
    chosen = 0;
  } else {
    chosen = 1;
    other = 0;
  }
}

void ValidateDisplayPreferences(Plugin& p) {
  p.prefs.noteColorMode = ValidNoteColorMode(p.prefs.noteColorMode);
  p.prefs.scaleType = ValidScaleType(p.prefs.scaleType);
  p.prefs.linkFKeys = p.prefs.linkFKeys != 0 ? 1 : 0;
  // The plain link is settled first because it decides whether the Alt link may stay on. This
  // function corrects preferences only and does not rebuild the note colours.
  p.prefs.linkAltFKeys = p.prefs.linkAltFKeys != 0 && p.prefs.linkFKeys == 0 ? 1 : 0;
  p.prefs.autoSolo = p.prefs.autoSolo != 0 ? 1 : 0;
}

void StoreViewKeySlot(ViewKeyTable& table, int32_t slot, const WindowLayout& layout, const ScreenMetrics& screen,
                      bool allowStartup) {
  // The lowest slot accepted is 1, or 0 when allowStartup is set.
  if (slot < (allowStartup ? 0 : 1) || slot >= kViewKeySlotCount) return;
  if (layout.mainMaximized) {
    table.values[kVkMainMaximized][slot] = kViewKeyMaximized;
    PutBox(table, slot, kVkMainX,
           WindowBox{0, 0, screen.widthPx - screen.dialogFrameWidthPx, screen.heightPx - screen.dialogFrameHeightPx});
  } else {
    table.values[kVkMainMaximized][slot] = 0;
    PutBox(table, slot, kVkMainX, layout.main);
  }
  PutBox(table, slot, kVkMultiTrackX, layout.multiTrack);
  table.values[kVkTrackRowHeight][slot] = layout.trackRowHeight;
  table.values[kVkMultiTrackShown][slot] = layout.multiTrackShown ? kViewKeyShown : 0;
  PutBox(table, slot, kVkPatchLibraryX, layout.patchLibrary);
  table.values[kVkPatchLibraryShown][slot] = layout.patchLibraryShown ? kViewKeyShown : 0;
  const int32_t focus = layout.focusWindow;
  // A focus code other than the two child windows is stored as the main window; recall applies the
  // same rule to what it reads.
  table.values[kVkFocusWindow][slot] = focus == kWindowMultiTrack || focus == kWindowPatchLibrary ? focus : kWindowMain;
}

RecallPlan PlanViewKeyRecall(const ViewKeyTable& table, int32_t slot, const ScreenMetrics& screen,
                             int32_t titleStripPx) {
  if (slot < 0 || slot >= kViewKeySlotCount) slot = kWorkingViewKeySlot;
  RecallPlan plan;
  WindowLayout& l = plan.layout;
  l.mainMaximized = table.values[kVkMainMaximized][slot] == kViewKeyMaximized;
  l.main = FitOnScreen(SlotBox(table, slot, kVkMainX), screen, titleStripPx);
  l.multiTrackShown = table.values[kVkMultiTrackShown][slot] == kViewKeyShown;
  l.multiTrack = FitOnScreen(SlotBox(table, slot, kVkMultiTrackX), screen, titleStripPx);
  l.trackRowHeight = table.values[kVkTrackRowHeight][slot];
  l.patchLibraryShown = table.values[kVkPatchLibraryShown][slot] == kViewKeyShown;
  l.patchLibrary = FitOnScreen(SlotBox(table, slot, kVkPatchLibraryX), screen, titleStripPx);
  const int32_t focus = table.values[kVkFocusWindow][slot];
  l.focusWindow = focus == kWindowMultiTrack || focus == kWindowPatchLibrary ? focus : kWindowMain;
  plan.focusWindow = l.focusWindow;
  // The working slot is exempt, so recalling it with both windows hidden does not ask for a hide.
  plan.hideAll = !l.multiTrackShown && !l.patchLibraryShown && slot != kWorkingViewKeySlot;
  return plan;
}

FKeyAction DecideHostFKey(const FKeyRequest& r, bool linkFKeys, bool linkAltFKeys, bool modalOpen) {
  if (r.key > 12) return FKeyAction::kIgnore;
  // Key 0 is settled before the links and the open dialog are looked at, so neither holds back
  // storing the startup slot.
  if (r.key == 0) return r.store ? FKeyAction::kStoreStartup : FKeyAction::kIgnore;
  if (linkFKeys) linkAltFKeys = false;
  if (!r.force) {
    if (!linkFKeys && !linkAltFKeys) return FKeyAction::kIgnore;
    const bool handledKeyIsAlt = linkAltFKeys;
    // With only the Alt link on, F3 gives kHide, while Alt-F3 goes on to store or recall. This
    // comes before the dialog check, so kHide is returned even with a dialog open; force skips the
    // link tests but not that check.
    if (r.alt != handledKeyIsAlt) return FKeyAction::kHide;
  }
  if (modalOpen) return FKeyAction::kIgnore;
  return r.store ? FKeyAction::kStore : FKeyAction::kRecall;
}

int32_t FirstRowAfterRowCountChange(int32_t firstRow, int32_t oldCount, int32_t newCount, int32_t currentTrack) {
  if (newCount == oldCount) return firstRow;
  if (newCount < oldCount) return currentTrack;
  // When more rows fit, the list starts at 0 if that already shows the current track. Otherwise
  // the current track becomes the last row: for track 12 and 8 rows the first is 5, showing 5 to
  // 12.
  if (newCount > currentTrack) return 0;
  return currentTrack - newCount + 1;
}

bool MovesWithMainWindow(Point corner, const WindowBox& m) {
  // The far limits are one pixel past the box, so a window docked flush against it counts too: a
  // main window at x 0 and 800 wide ends at 799, and a corner at 800 still moves along.
  return corner.x >= m.x && corner.x <= m.x + m.widthPx && corner.y >= m.y && corner.y <= m.y + m.heightPx;
}

MainTitleHit HitMainTitle(Point pt, int32_t clientWidthPx, const SkinLayout& layout) {
  if (pt.y < 0 || pt.y >= layout.mainTitleHeight || pt.x < 0 || pt.x >= clientWidthPx) return MainTitleHit::kNone;
  const int32_t sysLeft = clientWidthPx - layout.mainTitleSysWidth;
  if (pt.x < sysLeft) return MainTitleHit::kDrag;
  // The close rectangle is relative to the system part, so it is shifted by that part's left edge.
  // Points in the part but off the close face neither close nor drag.
  if (RectContains(kMainTitleCloseRect, pt, sysLeft, 0)) return MainTitleHit::kClose;
  return MainTitleHit::kNone;
}

Rect PlaceMessageWindow(int32_t x, int32_t y, Size size, Point mouse, const ScreenMetrics& screen) {
  // Only x selects the placement; with x = -1, y is not used.
  if (x != -1) return RectAt(x, y, size);
  const Rect primary{0, 0, screen.widthPx - 1, screen.heightPx - 1};
  return PlaceBesideMouse(mouse, size, 4, primary);
}

// The division rounds down, so the added 1 makes 64 bands cover the whole height: 600 gives 10
// pixels each, 640 in total. It also keeps the height above 0.
int32_t AboutBandHeight(int32_t clientHeightPx) { return std::max(clientHeightPx, 0) / kAboutBandCount + 1; }

Rgb AboutBandColour(int32_t band) {
  // The last of the 64 bands, 63, gives 240 - 189 = 51; the clamp takes effect only for band
  // numbers outside that range.
  const int32_t v = std::clamp(240 - 3 * band, 0, 255);
  const auto c = static_cast<uint8_t>(v);
  return Rgb{c, c, c};
}

void CopyBounded(char* out, uint32_t size, const char* text) {
  if (out == nullptr || size == 0) return;
  if (text == nullptr) text = "";
  // The search stops after size - 1 bytes, leaving room for the terminator; size 0 has returned
  // above, as the subtraction would wrap. With size 8, a text of 10 characters is cut to 7.
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}
