// The skin and the drawing helpers every plug-in window uses.
//
// The skin is a resource-only library of named bitmaps ("Studio_Midi_Tessarin_
// Graphics.dll"), loaded as data, never run. Each bitmap is loaded once and
// kept selected into its own permanent memory DC; a bitmap can be selected
// into one DC at a time, so every use of those DCs happens under the blit
// lock. The fixed pens, brushes, fonts and cursors are created once at
// start-up and destroyed at teardown, never per paint.
//
// When the skin cannot be loaded (or a bitmap is missing) the windows still
// open, paint and take input: the sizes are the built-in ones of
// ui/skin_layout.h, and a missing bitmap is drawn as a solid fill of a colour
// close to its art.
//
// Threads: the skin is loaded and released on the host's window thread; the
// drawing helpers run on the window thread and on the redraw worker. Locks:
// the blit lock makes each block transfer atomic; the multitrack DC lock and
// the multitrack image lock are taken by a helper handed the multitrack
// window's on-screen DC or its off-screen image DC. Order: display before
// the skin locks; the three skin locks in the order multitrack DC, image,
// blit.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "ui/geometry.h"
#include "ui/skin_layout.h"
#include "ui/win32/gdi.h"

struct SkinBitmap {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;               // permanent memory DC with the bitmap selected
  HGDIOBJ previous = nullptr;     // what the DC held before
  Size size{};                    // as loaded (0 x 0 when missing; Skin::sizes has the size in use)
  DibImage dib{};                 // pixels of a device-independent section, else empty
  bool fromDefaultLibrary = false;
};

enum SkinPenId : int32_t {
  kPenBlack = 0,        // controller-view base, ruler
  kPenBlackDotted,      // ruler
  kPenBlackWide,        // 2 px: track list
  kPenXorOutline,       // white: exclusive-or drag outlines
  kPenNowLine,          // white
  kPenNoteEdge,         // black: note bar edges
  kPenController0,      // eleven controller-view line colours (kControllerLineColours)
  kPenControllerLast = kPenController0 + 10,
  kPenMarker,           // red: ruler markers, measure-map mode
  kPenMarkerDotted,     // red dotted
  kPenRulerYellow,
  kPenPencil,           // white: pencil drawing
  kSkinPenCount
};

enum SkinBrushId : int32_t {
  kBrushClassBackground = 0,  // (20, 20, 20): main and multitrack window classes
  kBrushHighlightNote,        // white: highlighted note bars
  kBrushYellow,               // (240, 240, 0)
  kBrushRowLight,             // (80, 80, 80)
  kBrushRowDark,              // (60, 60, 60)
  kBrushWhite,
  kBrushRuler,                // (180, 180, 140)
  kBrushPatchLibrary,         // (255, 240, 212)
  kBrushPatchGroup,           // (212, 240, 255)
  kBrushNoteDimmed,           // (160, 160, 160): note bars while the controller view is on
  kBrushSkinPattern,          // pattern of "Main_BackGround" (solid fallback): the skin brush of the classes
  kBrushMessagePattern,       // pattern of "BackGround_01" (solid fallback): message windows
  kSkinBrushCount
};

enum SkinLockId : int32_t {
  kSkinLockBlit = 0,
  kSkinLockMultitrackDc,
  kSkinLockMultitrackImage,
  kSkinLockCount
};

// Fixed text colours.
inline constexpr COLORREF kTitleTextRgb = ToColorRef(200, 200, 200);
inline constexpr COLORREF kMessageTextRgb = ToColorRef(255, 255, 0);
inline constexpr COLORREF kVolumeTextRgb = ToColorRef(255, 255, 0);
inline constexpr COLORREF kVelocityScaleTextRgb = ToColorRef(0, 255, 0);
inline constexpr COLORREF kControllerSliderTextRgb = ToColorRef(255, 0, 255);
inline constexpr COLORREF kControllerTextRgb = ToColorRef(255, 147, 0);
inline constexpr COLORREF kNoteFieldTextRgb = ToColorRef(255, 255, 255);

// The lit button DrawLit remembers until ReleaseLit.
struct LitButton {
  bool active = false;
  HWND window = nullptr;
  Rect rect{};
  SkinBitmapId background = kSkinMtBtnBar;
  int32_t dx = 0;
  int32_t dy = 0;
};

// The four windows enabled, disabled, repainted and hidden together.
struct PluginWindows {
  HWND main = nullptr;
  HWND multitrack = nullptr;
  HWND patchLibrary = nullptr;
  HWND patchGroup = nullptr;
};

struct Skin {
  HMODULE library = nullptr;         // the library drawn from
  HMODULE defaultLibrary = nullptr;  // the default library, when an alternative skin is configured
  HINSTANCE pluginModule = nullptr;  // the plug-in's own module: cursors, and what counts as its window
  std::array<SkinBitmap, kSkinBitmapCount> bitmaps{};
  bool complete = false;             // every bitmap loaded
  SkinSizes sizes = FallbackSkinSizes();  // in use: as loaded, or built in for a missing bitmap (never 0)
  SkinLayout layout = DeriveSkinLayout(FallbackSkinSizes());

  std::array<HPEN, kSkinPenCount> pens{};
  std::array<HBRUSH, kSkinBrushCount> brushes{};
  HFONT hostFont = nullptr;          // the host's interface font (not owned)
  HFONT trackRowFont = nullptr;      // 12 px bold sans-serif (owned)
  std::array<HCURSOR, kPluginCursorCount> cursors{};
  std::array<bool, kPluginCursorCount> ownsCursor{};  // false: the system's arrow stands in

  std::array<std::recursive_mutex*, kSkinLockCount> locks{};  // the plug-in's skin locks
  std::array<std::recursive_mutex, kSkinLockCount> ownLocks;   // used until bound
  HDC multitrackDc = nullptr;        // the multitrack window's on-screen DC
  HDC multitrackImageDc = nullptr;   // and its off-screen image

  LitButton lit{};
  HWND mouseWindow = nullptr;        // window of the last recorded mouse position
  Point mouse{};                     // its client coordinates
  uint32_t pressPauseMs = 60;        // PressAnimation's hold
};

// ---------------------------------------------------------------------------
// Loading and releasing.

// Points the helpers at the plug-in's three skin locks (blit, multitrack DC,
// multitrack image); until then the skin's own are used.
void BindSkinLocks(Skin& skin, std::recursive_mutex* blit, std::recursive_mutex* multitrackDc,
                   std::recursive_mutex* multitrackImage);

// Loads the skin library as data only, by full path: configuredPath when not
// empty (a relative one is taken from moduleFolder) with the default library
// (moduleFolder + the library's name) as the second handle, falling back to
// the default one alone when the configured one cannot be loaded. Then every
// bitmap, each into its own memory DC; one missing from a configured library
// comes from the default one. Returns 0 when both libraries (where asked
// for) and every bitmap are there, 1 otherwise; the loading goes on past a
// missing bitmap, and the sizes and layout are usable either way (a missing
// bitmap keeps its built-in size and is drawn as a solid colour). Window
// thread, at start-up.
int32_t LoadSkin(Skin& skin, const char* configuredPath, const char* moduleFolder);

// Deletes every bitmap and its DC, then frees both library handles.
void UnloadSkin(Skin& skin);

// Pens and brushes (the two pattern brushes from the skin, or solid).
void CreateDrawingResources(Skin& skin);
void DestroyDrawingResources(Skin& skin);

// The eleven cursors of the plug-in module, by name (the arrow where one is
// missing); destroyed at teardown.
void LoadPluginCursors(Skin& skin, HINSTANCE pluginModule);
void DestroyPluginCursors(Skin& skin);

// The host's font (kept, not owned) and the track-row font.
void CreateSkinFonts(Skin& skin, HFONT hostFont);
void DestroySkinFonts(Skin& skin);

// The multitrack window's two DCs, whose drawing takes the matching lock
// (null to forget them).
void SetMultitrackDcs(Skin& skin, HDC onScreen, HDC image);

// ---------------------------------------------------------------------------
// Locks.

// Holds one skin lock for a scope.
class SkinLock {
 public:
  SkinLock(Skin& skin, SkinLockId id);
  ~SkinLock();
  SkinLock(const SkinLock&) = delete;
  SkinLock& operator=(const SkinLock&) = delete;

 private:
  std::recursive_mutex* mutex_;
};

// Holds the multitrack lock that matches dc (none for other DCs).
class DcLock {
 public:
  DcLock(Skin& skin, HDC dc);
  ~DcLock();
  DcLock(const DcLock&) = delete;
  DcLock& operator=(const DcLock&) = delete;

 private:
  std::recursive_mutex* mutex_ = nullptr;
};

// ---------------------------------------------------------------------------
// Drawing. Every helper does nothing when handed no DC.

// One block transfer under the blit lock.
bool Blit(Skin& skin, HDC dest, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx, HDC source,
          int32_t sourceX, int32_t sourceY, DWORD rop);

// widthPx x heightPx of a skin bitmap from (sourceX, sourceY) to (x, y); a
// missing bitmap is drawn as its solid fallback colour.
void DrawSkinBitmap(Skin& skin, HDC dest, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx,
                    SkinBitmapId id, int32_t sourceX, int32_t sourceY);

// The whole bitmap at (x, y).
void DrawWholeSkinBitmap(Skin& skin, HDC dest, int32_t x, int32_t y, SkinBitmapId id);

// The bitmap repeated from left to right (exclusive) at y.
void TileSkinBitmap(Skin& skin, HDC dest, int32_t left, int32_t right, int32_t y, SkinBitmapId id);

// The bitmap's pixels inside r (both edges) to r shifted by dx, dy.
void RestoreRegion(Skin& skin, const Rect& r, SkinBitmapId id, HDC dc, int32_t dx, int32_t dy);

// Lights a button: the lit bitmap into r (shifted by dx, dy), or a sunken
// face when lit == background. Without keep, the button is remembered and
// the mouse captured for window until ReleaseLit.
void DrawLit(Skin& skin, const Rect& r, SkinBitmapId background, SkinBitmapId lit, HDC dc, HWND window,
             bool keep, int32_t dx, int32_t dy);

// Restores the remembered button from its background (into dc, or a DC of
// its window when dc is null) and releases the capture.
void ReleaseLit(Skin& skin, HDC dc = nullptr);

// The rectangle's image pressed one pixel down and right, held for
// skin.pressPauseMs with the multitrack locks released, then put back.
// Callers do not hold the multitrack locks around it (the pause would keep
// the redraw worker waiting).
void PressAnimation(Skin& skin, const Rect& r, SkinBitmapId id, HDC dc, int32_t dx, int32_t dy);

// A secondary window's title bar across the client width: "TitleBar_Beg",
// "TitleBar_Tile" repeated, "TitleBar_Close" flush right and "TitleBar_Ok"
// left of it when asked.
void DrawTitleBar(Skin& skin, HWND window, HDC dc, bool withClose, bool withOk);

// The main window's title strip: "TitleBar_Main_Beg", "TitleBar_Main_Tile"
// repeated, "TitleBar_Main_Sys" flush right.
void DrawMainTitleBar(Skin& skin, HWND window, HDC dc);

// Title-bar hit areas in client coordinates (empty when not drawn there).
Rect TitleBarCloseRect(const Skin& skin, HWND window);
Rect TitleBarOkRect(const Skin& skin, HWND window);
Rect MainTitleCloseRect(const Skin& skin, HWND window);
Rect MainTitleDragRect(const Skin& skin, HWND window);

// A caption in the host's font, 10 px from the left, centred in the title
// bar, transparent background.
void DrawTitleText(Skin& skin, HDC dc, const char* text, COLORREF colour, int32_t titleHeightPx);

// Direct pixel copy between two device-independent images under the blit
// lock, clipped to both (ui/geometry.h).
int32_t CopyDibRect(Skin& skin, DibImage& dest, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx,
                    const DibImage& source, int32_t sourceX, int32_t sourceY);

// A section's pixels as a DibImage (empty for a device-dependent bitmap).
DibImage DibImageOf(HBITMAP bitmap);

// An off-screen 24-bit image (a bottom-up section) with its own memory DC.
struct OffscreenImage {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
  DibImage dib{};
};

// Makes image at least widthPx x heightPx, recreating it (contents lost)
// when it is smaller or was never made; false when it cannot be created
// (the image is then empty). Callers hold the lock that guards the image.
bool EnsureOffscreenImage(OffscreenImage& image, int32_t widthPx, int32_t heightPx);
// The same with 24 or 32 bits a pixel (a 32-bit image copies to a 32-bit
// screen without a conversion); an image of the other depth is made again.
bool EnsureOffscreenImage(OffscreenImage& image, int32_t widthPx, int32_t heightPx, int32_t bitsPerPixel);
void ReleaseOffscreenImage(OffscreenImage& image);

// ---------------------------------------------------------------------------
// Mouse and keyboard.

// Every mouse move and button message of a window records the position.
void RecordMousePosition(Skin& skin, HWND window, LPARAM lParam);

// Whether the last recorded mouse position lies in r shifted by dx, dy,
// edges included.
bool PointInRect(const Skin& skin, const Rect& r, int32_t dx, int32_t dy);

// Repaints every plug-in window, then runs the system's move loop for window
// as if its caption had been pressed at the last recorded mouse position.
// Returns when the move ends.
void StartWindowDrag(Skin& skin, const PluginWindows& windows, HWND window);

// nullptr releases the clip at once; a screen rectangle (both edges inside)
// is applied after a 20 ms pause.
void ClipCursorTo(const Rect* screenRect);
// A client rectangle of window, shifted by dx, dy, converted to the screen.
void ClipCursorToClient(HWND window, const Rect& r, int32_t dx, int32_t dy);

// Before any modal UI (message box, prompt, popup, file dialog) and on
// WM_CANCELMODE, WM_CAPTURECHANGED and deactivation: the cursor clip and the
// mouse capture are released.
void ReleaseMouseConfinement();

// Whether the virtual key is down now.
bool KeyDown(int32_t virtualKey);

// Whether window belongs to the plug-in (created with its module instance,
// or owned by such a window).
bool IsPluginWindow(const Skin& skin, HWND window);

// Removes pending mouse messages of plug-in windows; other messages stay
// queued, a WM_QUIT met is posted again.
void DiscardMouseInput(const Skin& skin);

// Waits up to ms for a message of kind for window: mouse and keyboard
// messages of plug-in windows are removed, everything else is dispatched
// (timers, posted requests); a WM_QUIT is posted again and ends the wait.
// Returns 1 as soon as kind arrives (it is removed), 0 on timeout.
int32_t WaitForMessage(const Skin& skin, HWND window, uint32_t ms, UINT kind);

// ---------------------------------------------------------------------------
// The plug-in windows together.

void EnablePluginWindows(const PluginWindows& windows);   // multitrack, patch library, patch group
void DisablePluginWindows(const PluginWindows& windows);
void UpdatePluginWindows(const PluginWindows& windows);   // repaint main, multitrack, library, group now
void HidePluginWindows(const PluginWindows& windows);     // multitrack, library, group, main

// The cursor shown for a plug-in cursor (the arrow when not loaded).
HCURSOR PluginCursor(const Skin& skin, PluginCursorId id);

// Conversions at the system's edge.
inline RECT ToRECT(const Rect& r) { return RECT{r.left, r.top, r.right + 1, r.bottom + 1}; }
inline Rect FromRECT(const RECT& r) { return Rect{r.left, r.top, r.right - 1, r.bottom - 1}; }
