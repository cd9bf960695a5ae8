// The main window's decisions, without the system: the display preferences
// and the note colours they give, the view-key slots stored from and
// recalled into the window layout, the host's F-key command, the title
// strip's hit areas and the placement of message windows. The window layer
// (ui/win32/main_window.cpp) gathers what the system knows into these
// structures and carries out what comes back.
//
// Window thread only.
#pragma once

#include <array>
#include <cstdint>

#include "files/view_keys.h"
#include "ui/geometry.h"
#include "ui/skin_layout.h"

struct Plugin;

// ---------------------------------------------------------------------------
// Display preferences and note colours.

inline constexpr int32_t kNoteColorModeCount = 14;  // 0 single, 1 full spectrum, 2-13 scales of C..B
inline constexpr int32_t kNoteColorSingle = 0;
inline constexpr int32_t kNoteColorSpectrum = 1;
inline constexpr int32_t kNoteColorFirstScale = 2;
inline constexpr int32_t kScaleMajor = 0;
inline constexpr int32_t kScaleMinor = 1;

inline constexpr Rgb kSingleNoteColour{200, 200, 0};
inline constexpr Rgb kOutOfScaleColour{255, 255, 0};
// By pitch class, C first.
inline constexpr std::array<Rgb, 12> kPitchClassColours = {{
    {215, 0, 0}, {255, 145, 145}, {225, 157, 0}, {255, 216, 125}, {0, 221, 0}, {0, 183, 221},
    {151, 237, 255}, {0, 0, 255}, {157, 159, 255}, {180, 40, 255}, {231, 185, 255}, {232, 0, 215},
}};

using NoteBrushTable = std::array<Rgb, 128>;

// A colour mode outside 0-13 reads as 0, a scale type outside 0-1 as 0.
int32_t ValidNoteColorMode(int32_t mode);
int32_t ValidScaleType(int32_t type);

// The 128 note colours of a mode and a scale type (validated first).
NoteBrushTable BuildNoteBrushTable(int32_t mode, int32_t scaleType);

// Store the mode (or type) in the preferences and rebuild the table kept in
// the view; the menu's check marks follow from the preferences.
void SetNoteColorMode(Plugin& p, int32_t mode);
void SetScaleType(Plugin& p, int32_t type);

// The two F-key links are exclusive: choosing one turns it on and the other
// off, choosing a checked one turns it off. Both on (a hand-edited
// preferences file) keeps the plain link.
void ToggleFKeyLink(Plugin& p, bool alt);
void ValidateDisplayPreferences(Plugin& p);

// ---------------------------------------------------------------------------
// View keys.

enum WindowCode : int32_t { kWindowMain = 0, kWindowMultiTrack = 1, kWindowPatchLibrary = 2 };

// A window rectangle as a view-key slot keeps it.
struct WindowBox {
  int32_t x = 0;
  int32_t y = 0;
  int32_t widthPx = 0;
  int32_t heightPx = 0;
};

// What the system knows of the windows and the screen.
struct ScreenMetrics {
  int32_t widthPx = 1024;           // primary screen
  int32_t heightPx = 768;
  Rect virtualScreen{0, 0, 1023, 767};
  int32_t dialogFrameWidthPx = 0;   // one frame
  int32_t dialogFrameHeightPx = 0;
};

struct WindowLayout {
  bool mainMaximized = false;
  WindowBox main;
  bool multiTrackShown = false;
  WindowBox multiTrack;
  int32_t trackRowHeight = 60;
  bool patchLibraryShown = false;
  WindowBox patchLibrary;
  int32_t focusWindow = kWindowMain;  // the active plug-in window
};

// StoreViewKey: slots 1-13 (slot 0 only through StoreStartupViewKey, which
// passes allowStartup). A maximised main window is kept as 16777216 with
// origin 0, 0 and the screen less one dialog frame as its size. Slots
// outside the table are ignored.
void StoreViewKeySlot(ViewKeyTable& table, int32_t slot, const WindowLayout& layout,
                      const ScreenMetrics& screen, bool allowStartup = false);

// What RecallViewKey does with a slot: the values brought into what the
// windows can use, and the choices the slot makes.
struct RecallPlan {
  WindowLayout layout;  // sizes clamped to the screen; title bars kept on the virtual screen
  bool hideAll = false; // neither window shown and the slot is not 13: hide without storing
  int32_t focusWindow = kWindowMain;
};
// Only 5 and 16777216 read as on. A size larger than the screen becomes the
// screen less 20; every window's title strip (titleStripPx high) is kept on
// the virtual screen. A slot outside 0-13 gives the plan of slot 13.
RecallPlan PlanViewKeyRecall(const ViewKeyTable& table, int32_t slot, const ScreenMetrics& screen,
                             int32_t titleStripPx);

// The host's F-key command (405).
enum class FKeyAction : int32_t { kIgnore, kStoreStartup, kStore, kRecall, kHide };
struct FKeyRequest {
  uint32_t key = 0;  // 0 or 1-12
  bool alt = false;
  bool store = false;
  bool force = false;
};
// linkFKeys / linkAltFKeys as in the preferences (both on reads as the plain
// link); modalOpen while the device setup, the instrument setup or a file
// dialog is open. A key outside 0-12 is ignored.
FKeyAction DecideHostFKey(const FKeyRequest& request, bool linkFKeys, bool linkAltFKeys, bool modalOpen);

// The first visible row after the row count changed (RecallViewKey step 4).
int32_t FirstRowAfterRowCountChange(int32_t firstRow, int32_t oldCount, int32_t newCount, int32_t currentTrack);

// After the main window was dragged: whether a window whose stored top-left
// corner is `corner` moves with it (the corner lay inside the main window's
// old rectangle, edges included).
bool MovesWithMainWindow(Point corner, const WindowBox& oldMain);

// ---------------------------------------------------------------------------
// Title strip and message windows.

enum class MainTitleHit : int32_t { kNone, kClose, kDrag };
// A point of the main window's client area: the close face of
// "TitleBar_Main_Sys" flush right, the drag area left of that part, both
// as high as the strip.
MainTitleHit HitMainTitle(Point pt, int32_t clientWidthPx, const SkinLayout& layout);

// ShowMessage's rectangle: x = -1 puts it 4 pixels right of and below the
// mouse, shifted left or up by its size plus 4 where it would cross the
// screen's right or bottom edge; otherwise at x, y.
Rect PlaceMessageWindow(int32_t x, int32_t y, Size size, Point mouse, const ScreenMetrics& screen);

// The About window's background: band k of 64 starts at k * (h / 64 + 1)
// and is (240, 240, 240) less 3 per band in every component.
inline constexpr int32_t kAboutBandCount = 64;
int32_t AboutBandHeight(int32_t clientHeightPx);
Rgb AboutBandColour(int32_t band);

// Text copied from files and callers into fixed buffers: at most size - 1
// bytes, always NUL-terminated.
void CopyBounded(char* out, uint32_t size, const char* text);
