// The skin and the drawing helpers: loading the skin library as data, the
// permanent memory DC of every bitmap, the fixed pens, brushes, fonts and
// cursors, and the small drawing and input helpers every window uses.
//
// Threads: loading, releasing and the input helpers run on the host's window
// thread; the drawing helpers also on the redraw worker, each block transfer
// under the blit lock and each drawing handed a multitrack DC under that DC's
// lock.
#include "ui/win32/skin.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifndef LOAD_LIBRARY_AS_IMAGE_RESOURCE
// For SDK headers that do not define the flag; the value is the Windows SDK's own.
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#endif

namespace {

constexpr DWORD kSkinLoadFlags = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

// A mutex bound through BindSkinLocks wins; a null slot falls back to the skin's own mutex, so
// locking works before or without binding.
std::recursive_mutex& LockOf(Skin& skin, SkinLockId id) {
  const auto i = static_cast<size_t>(id);
  return skin.locks[i] ? *skin.locks[i] : skin.ownLocks[i];
}

COLORREF RgbRef(Rgb c) { return ToColorRef(c.r, c.g, c.b); }

// A drive path (C:\...), a share (\\host\...) or a path from the root
// of the current drive: none of them depends on the current folder.
bool IsAbsolutePath(const std::string& path) {
  // One leading slash settles both the share and the root path, so only the drive form needs the
  // longer test.
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// The library at path, loaded for its resources only; its code never runs.
// Systems without the image-resource flag refuse it as a bad parameter: the
// data-file flag alone then does the same.
HMODULE LoadResourceLibrary(const std::string& path) {
  if (path.empty()) return nullptr;
  HMODULE library = LoadLibraryExA(path.c_str(), nullptr, kSkinLoadFlags);
  if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
    library = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  return library;
}

// Adds a separator only when the folder lacks one: "C:\Plug" and "C:\Plug\" both give "C:\Plug\"
// followed by the file name. A null or empty folder gives the bare file name.
std::string DefaultLibraryPath(const char* moduleFolder) {
  std::string folder = moduleFolder ? moduleFolder : "";
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + kSkinLibraryFileName;
}

HBITMAP LoadSkinBitmapFrom(HMODULE library, const SkinBitmapEntry& entry) {
  if (!library) return nullptr;
  // DIB sections keep their pixel memory reachable, which DibImageOf needs. The zero width and
  // height in the call below, without LR_DEFAULTSIZE, keep the resource's own size.
  const UINT flags = entry.asDibSection ? LR_CREATEDIBSECTION : LR_DEFAULTCOLOR;
  return static_cast<HBITMAP>(LoadImageA(library, entry.name, IMAGE_BITMAP, 0, 0, flags));
}

void ReleaseBitmap(SkinBitmap& b) {
  if (b.dc) {
    // GDI does not delete a bitmap that is still selected into a DC, so the DC's original bitmap
    // goes back first. The reset at the end clears the handles, which makes a second call do
    // nothing.
    if (b.previous) SelectObject(b.dc, b.previous);
    DeleteDC(b.dc);
  }
  if (b.bitmap) DeleteObject(b.bitmap);
  b = SkinBitmap{};
}

// The solid colour a missing bitmap is drawn with: close to its art, so a
// window without its skin still shows its parts apart.
COLORREF FallbackColour(SkinBitmapId id) {
  // With no default label, a compiler that warns about unhandled enum values can point out an id
  // added without a colour. At run time such an id gets the class background colour below.
  switch (id) {
    case kSkinMainBackGround: return RgbRef(kClassBackgroundColour);
    case kSkinBackGround01: return ToColorRef(27, 30, 36);
    case kSkinBackPlate01:
    case kSkinBackPlate02: return ToColorRef(34, 37, 42);
    case kSkinTitleBarMainBeg:
    case kSkinTitleBarMainTile:
    case kSkinTitleBarMainSys:
    case kSkinTitleBarBeg:
    case kSkinTitleBarTile: return ToColorRef(44, 48, 54);
    case kSkinTitleBarClose: return ToColorRef(110, 48, 56);
    case kSkinTitleBarOk: return ToColorRef(47, 74, 58);
    case kSkinMtBtnBar:
    case kSkinMtClient: return ToColorRef(36, 39, 45);
    case kSkinMtTrack: return ToColorRef(40, 43, 49);
    case kSkinMtMstrTrack: return ToColorRef(31, 33, 38);
    case kSkinMtLiteGreen: return ToColorRef(61, 220, 132);
    case kSkinMtLiteYellow: return ToColorRef(255, 210, 62);
    case kSkinMtLiteBlue: return ToColorRef(62, 166, 255);
    case kSkinMtLiteRed: return ToColorRef(255, 77, 77);
    case kSkinMtNotes: return ToColorRef(54, 58, 65);
    case kSkinMtBtnStopOn: return ToColorRef(62, 166, 255);
    case kSkinMtBtnPlayOn: return ToColorRef(61, 220, 132);
    case kSkinMtBtnRecOn: return ToColorRef(255, 77, 77);
    case kSkinKnobYellow: return ToColorRef(255, 210, 62);
    case kSkinKnobGreen: return ToColorRef(61, 220, 132);
    case kSkinKnobPurple: return ToColorRef(212, 92, 255);
    case kSkinMeter: return ToColorRef(61, 220, 132);
    case kSkinMtMetronomeFlip: return ToColorRef(255, 147, 0);
    case kSkinMsBtnBar:
    case kSkinMpsBtnBar:
    case kSkinPatchLibBtnBar:
    case kSkinPatchLibGrpBtnBar: return ToColorRef(42, 46, 52);
    case kSkinPianoKeyCFTop:
    case kSkinPianoKeyCFBot:
    case kSkinPianoKeyDTop:
    case kSkinPianoKeyDBot:
    case kSkinPianoKeyEBTop:
    case kSkinPianoKeyEBBot:
    case kSkinPianoKeyGATop:
    case kSkinPianoKeyGABot:
    case kSkinPianoKeySharp:
    case kSkinPianoKeyLastTop:
    case kSkinPianoKeyLastBot: return ToColorRef(62, 166, 255);
    case kSkinPatchLibClient:
    case kSkinPatchLibGrpClient: return ToColorRef(25, 27, 31);
    case kSkinBitmapCount: break;
  }
  return RgbRef(kClassBackgroundColour);
}

// Takes no lock itself: its callers already hold the one for dc. Width and height turn into the
// exclusive edges FillRect wants, so x 10 with width 2 paints columns 10 and 11.
void FillSolid(HDC dc, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx, COLORREF colour) {
  if (widthPx <= 0 || heightPx <= 0) return;
  // SetDCBrushColor keeps this free of per-call brush creation.
  const COLORREF previous = SetDCBrushColor(dc, colour);
  const RECT r{x, y, x + widthPx, y + heightPx};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  SetDCBrushColor(dc, previous);
}

// A null or destroyed window counts as 0 wide, which leaves TileSkinBitmap an empty span and so
// nothing to draw.
int32_t ClientWidth(HWND window) {
  RECT r{};
  if (!window || !GetClientRect(window, &r)) return 0;
  return r.right - r.left;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading and releasing.

void BindSkinLocks(Skin& skin, std::recursive_mutex* blit, std::recursive_mutex* multitrackDc,
                   std::recursive_mutex* multitrackImage) {
  // The pointers are kept, not owned, so the mutexes must outlive their last use here. Bind before
  // drawing starts: a change while a lock is held would let another thread take a different mutex
  // for the same id.
  skin.locks[kSkinLockBlit] = blit;
  skin.locks[kSkinLockMultitrackDc] = multitrackDc;
  skin.locks[kSkinLockMultitrackImage] = multitrackImage;
}

// Returns 0 for a complete skin and 1 when a library or a bitmap was missing. Sizes and layout are
// filled in either way, so the windows can still be laid out and drawn after a 1.
int32_t LoadSkin(Skin& skin, const char* configuredPath, const char* moduleFolder) {
  UnloadSkin(skin);
  const std::string defaultPath = DefaultLibraryPath(moduleFolder);
  bool failed = false;

  std::string configured = configuredPath ? configuredPath : "";
  if (!configured.empty()) {
    // A relative configured path is taken from the plug-in's folder, never
    // from whatever the current folder happens to be.
    if (!IsAbsolutePath(configured)) {
      const std::string folder = DefaultLibraryPath(moduleFolder);
      // Cutting the file name off the default path leaves the folder with its separator:
      // "C:\Plug\" and "art\blue.dll" give "C:\Plug\art\blue.dll".
      configured = folder.substr(0, folder.size() - std::strlen(kSkinLibraryFileName)) + configured;
    }
    skin.library = LoadResourceLibrary(configured);
    if (skin.library) {
      skin.defaultLibrary = LoadResourceLibrary(defaultPath);
      // Counts as a failure even if the configured library turns out to hold all the bitmaps.
      if (!skin.defaultLibrary) failed = true;
    }
  }
  // Reached with no configured path or with one that did not load. defaultLibrary then stays null,
  // since the default is already the main library and a second lookup would find nothing new.
  if (!skin.library) skin.library = LoadResourceLibrary(defaultPath);
  if (!skin.library) failed = true;

  // Every bitmap, in the table's order. A missing one is looked up in the
  // default library; one missing from both fails the load, but the rest are
  // still loaded so that as much of the art as exists is drawn.
  for (size_t i = 0; i < kSkinBitmaps.size(); ++i) {
    const SkinBitmapEntry& entry = kSkinBitmaps[i];
    SkinBitmap& b = skin.bitmaps[i];
    b.bitmap = LoadSkinBitmapFrom(skin.library, entry);
    if (!b.bitmap && skin.defaultLibrary) {
      b.bitmap = LoadSkinBitmapFrom(skin.defaultLibrary, entry);
      b.fromDefaultLibrary = b.bitmap != nullptr;
    }
    if (!b.bitmap) {
      // Laid out at its built-in size and drawn as a solid fill.
      failed = true;
      skin.sizes.bitmaps[i] = Size{entry.widthPx, entry.heightPx};
      // b.dc stays null for this entry; DrawSkinBitmap and TileSkinBitmap test exactly that to
      // choose the solid fill.
      continue;
    }
    BITMAP info{};
    GetObject(b.bitmap, sizeof info, &info);
    b.size = Size{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
    skin.sizes.bitmaps[i] = b.size;
    if (entry.asDibSection) b.dib = DibImageOf(b.bitmap);
    b.dc = CreateCompatibleDC(nullptr);
    // The bitmap stays selected until ReleaseBitmap, so drawing can copy straight from b.dc. The
    // object it replaced is kept because it has to go back before the DC is deleted.
    if (b.dc) b.previous = SelectObject(b.dc, b.bitmap);
  }
  // Has to follow the loop: the layout is derived from the sizes of the whole table, loaded or
  // built-in.
  skin.layout = DeriveSkinLayout(skin.sizes);
  skin.complete = !failed;
  return failed ? 1 : 0;
}

void UnloadSkin(Skin& skin) {
  {
    // A transfer already running under this lock finishes before the bitmaps' DCs are deleted.
    SkinLock blit(skin, kSkinLockBlit);
    for (SkinBitmap& b : skin.bitmaps) ReleaseBitmap(b);
  }
  if (skin.library) FreeLibrary(skin.library);
  if (skin.defaultLibrary) FreeLibrary(skin.defaultLibrary);
  skin.library = nullptr;
  skin.defaultLibrary = nullptr;
  skin.complete = false;
}

void CreateDrawingResources(Skin& skin) {
  // Run this after LoadSkin, because the two pattern brushes are made from its bitmaps. A repeated
  // call, as after a change of skin, deletes the earlier pens and brushes, so handles copied from
  // the arrays before it are no longer valid.
  DestroyDrawingResources(skin);
  const COLORREF black = ToColorRef(0, 0, 0);
  const COLORREF white = ToColorRef(255, 255, 255);
  auto& pens = skin.pens;
  pens[kPenBlack] = CreatePen(PS_SOLID, 1, black);
  pens[kPenBlackDotted] = CreatePen(PS_DOT, 1, black);
  pens[kPenBlackWide] = CreatePen(PS_SOLID, 2, black);
  // White has all colour bits set: drawn in an XOR mode it inverts what lies under it, and drawing
  // the same line again restores it.
  pens[kPenXorOutline] = CreatePen(PS_SOLID, 1, white);
  pens[kPenNowLine] = CreatePen(PS_SOLID, 1, white);
  pens[kPenNoteEdge] = CreatePen(PS_SOLID, 1, black);
  for (size_t i = 0; i < kControllerLineColours.size(); ++i) {
    // The pen ids must keep as many consecutive slots from kPenController0 as the colour table has
    // entries; a longer table would run into the pens that follow.
    pens[kPenController0 + i] = CreatePen(PS_SOLID, 1, RgbRef(kControllerLineColours[i]));
  }
  pens[kPenMarker] = CreatePen(PS_SOLID, 1, ToColorRef(255, 0, 0));
  pens[kPenMarkerDotted] = CreatePen(PS_DOT, 1, ToColorRef(255, 0, 0));
  pens[kPenRulerYellow] = CreatePen(PS_SOLID, 1, ToColorRef(255, 255, 0));
  pens[kPenPencil] = CreatePen(PS_SOLID, 1, white);

  auto& brushes = skin.brushes;
  brushes[kBrushClassBackground] = CreateSolidBrush(RgbRef(kClassBackgroundColour));
  brushes[kBrushHighlightNote] = CreateSolidBrush(white);
  brushes[kBrushYellow] = CreateSolidBrush(ToColorRef(240, 240, 0));
  brushes[kBrushRowLight] = CreateSolidBrush(ToColorRef(80, 80, 80));
  brushes[kBrushRowDark] = CreateSolidBrush(ToColorRef(60, 60, 60));
  brushes[kBrushWhite] = CreateSolidBrush(white);
  brushes[kBrushRuler] = CreateSolidBrush(ToColorRef(180, 180, 140));
  brushes[kBrushPatchLibrary] = CreateSolidBrush(ToColorRef(255, 240, 212));
  brushes[kBrushPatchGroup] = CreateSolidBrush(ToColorRef(212, 240, 255));
  brushes[kBrushNoteDimmed] = CreateSolidBrush(ToColorRef(160, 160, 160));
  // Pattern brushes copy the bitmap: they outlive the skin's bitmaps.
  auto pattern = [&](SkinBitmapId id) {
    HBITMAP b = skin.bitmaps[static_cast<size_t>(id)].bitmap;
    HBRUSH brush = b ? CreatePatternBrush(b) : nullptr;
    // A missing bitmap and a failed pattern brush end the same way, with a solid brush in the
    // colour DrawSkinBitmap would use for that bitmap.
    return brush ? brush : CreateSolidBrush(FallbackColour(id));
  };
  brushes[kBrushSkinPattern] = pattern(kSkinMainBackGround);
  brushes[kBrushMessagePattern] = pattern(kSkinBackGround01);
}

void DestroyDrawingResources(Skin& skin) {
  for (HPEN& pen : skin.pens) {
    // A pen or brush still selected into a DC is not deleted by DeleteObject, so drawing with them
    // must have ended. Clearing each slot makes a repeated call harmless.
    if (pen) DeleteObject(pen);
    pen = nullptr;
  }
  for (HBRUSH& brush : skin.brushes) {
    if (brush) DeleteObject(brush);
    brush = nullptr;
  }
}

void LoadPluginCursors(Skin& skin, HINSTANCE pluginModule) {
  DestroyPluginCursors(skin);
  // Kept for more than the cursors: IsPluginWindow recognises windows by this module. While it is
  // null, only the class name test there can match.
  skin.pluginModule = pluginModule;
  for (size_t i = 0; i < kPluginCursors.size(); ++i) {
    // Loaded unshared, so that teardown may destroy them.
    HCURSOR c = pluginModule ? static_cast<HCURSOR>(
                                   LoadImageA(pluginModule, kPluginCursors[i].name, IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR))
                             : nullptr;
    // Ownership is noted slot by slot, because the arrow used in place of a missing cursor is a
    // shared system cursor and must not be destroyed.
    skin.ownsCursor[i] = c != nullptr;
    skin.cursors[i] = c ? c : LoadCursor(nullptr, IDC_ARROW);
  }
}

// Leaves pluginModule set, so IsPluginWindow still recognises windows by module after the cursors
// are gone.
void DestroyPluginCursors(Skin& skin) {
  for (size_t i = 0; i < skin.cursors.size(); ++i) {
    if (skin.cursors[i] && skin.ownsCursor[i]) DestroyCursor(skin.cursors[i]);
    skin.cursors[i] = nullptr;
    skin.ownsCursor[i] = false;
  }
}

void CreateSkinFonts(Skin& skin, HFONT hostFont) {
  DestroySkinFonts(skin);
  // Borrowed from the caller: DestroySkinFonts forgets it without deleting it, and DrawTitleText
  // uses the stock GUI font while it is null.
  skin.hostFont = hostFont;
  // A positive height asks for a cell 12 units high, internal leading included, not for 12-unit
  // characters. Without a face name the font mapper picks one that fits the bold weight and the
  // swiss family.
  skin.trackRowFont = CreateFontA(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, nullptr);
}

void DestroySkinFonts(Skin& skin) {
  if (skin.trackRowFont) DeleteObject(skin.trackRowFont);
  skin.trackRowFont = nullptr;
  skin.hostFont = nullptr;
}

void SetMultitrackDcs(Skin& skin, HDC onScreen, HDC image) {
  // DcLock and Blit compare against these two handles to find out which lock a DC needs. When
  // either DC is replaced, set both here again, or drawing on the new one goes on without its
  // lock.
  skin.multitrackDc = onScreen;
  skin.multitrackImageDc = image;
}

// ---------------------------------------------------------------------------
// Locks.

SkinLock::SkinLock(Skin& skin, SkinLockId id) : mutex_(&LockOf(skin, id)) { mutex_->lock(); }
SkinLock::~SkinLock() { mutex_->unlock(); }

// Locks only for the two registered multitrack DCs; for another DC nothing is held and the
// destructor has nothing to undo. The mutexes are recursive, so nested helpers may lock the same
// DC again, as when DrawTitleBar calls TileSkinBitmap and that calls DrawSkinBitmap.
DcLock::DcLock(Skin& skin, HDC dc) {
  if (!dc) return;
  if (dc == skin.multitrackDc) {
    mutex_ = &LockOf(skin, kSkinLockMultitrackDc);
  } else if (dc == skin.multitrackImageDc) {
    mutex_ = &LockOf(skin, kSkinLockMultitrackImage);
  }
  if (mutex_) mutex_->lock();
}
DcLock::~DcLock() {
  if (mutex_) mutex_->unlock();
}

// ---------------------------------------------------------------------------
// Drawing.

bool Blit(Skin& skin, HDC dest, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx, HDC source,
          int32_t sourceX, int32_t sourceY, DWORD rop) {
  if (!dest || !source || widthPx <= 0 || heightPx <= 0) return false;
  // The multitrack locks in their fixed order, whichever side each DC is on.
  const bool onScreen = dest == skin.multitrackDc || source == skin.multitrackDc;
  const bool image = dest == skin.multitrackImageDc || source == skin.multitrackImageDc;
  // Both start empty and are filled only when needed. Destruction runs in reverse order: the blit
  // lock goes first, then the image lock, then the screen lock.
  std::unique_lock<std::recursive_mutex> screenLock;
  std::unique_lock<std::recursive_mutex> imageLock;
  if (onScreen) screenLock = std::unique_lock(LockOf(skin, kSkinLockMultitrackDc));
  // A copy from the image DC to the on-screen DC takes all three: screen, image, blit. Two threads
  // taking them in different orders could each wait for the other for good.
  if (image) imageLock = std::unique_lock(LockOf(skin, kSkinLockMultitrackImage));
  SkinLock blit(skin, kSkinLockBlit);
  return BitBlt(dest, x, y, widthPx, heightPx, source, sourceX, sourceY, rop) != FALSE;
}

void DrawSkinBitmap(Skin& skin, HDC dest, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx,
                    SkinBitmapId id, int32_t sourceX, int32_t sourceY) {
  if (!dest || id < 0 || id >= kSkinBitmapCount || widthPx <= 0 || heightPx <= 0) return;
  // The destination's lock comes before the blit lock, the same order as in Blit. The blit lock is
  // held only around the transfer itself.
  DcLock destLock(skin, dest);
  const SkinBitmap& b = skin.bitmaps[static_cast<size_t>(id)];
  if (!b.dc) {
    // Fills the whole requested area and ignores the source position, as there is no bitmap size
    // to clip against.
    FillSolid(dest, x, y, widthPx, heightPx, FallbackColour(id));
    return;
  }
  // Only what the bitmap holds is copied.
  if (sourceX < 0 || sourceY < 0 || sourceX >= b.size.widthPx || sourceY >= b.size.heightPx) return;
  // For a bitmap 100 pixels wide read from column 90, at most 10 columns are copied whatever width
  // was asked for; the rest of the destination keeps its pixels.
  const int32_t w = std::min(widthPx, b.size.widthPx - sourceX);
  const int32_t h = std::min(heightPx, b.size.heightPx - sourceY);
  SkinLock blit(skin, kSkinLockBlit);
  BitBlt(dest, x, y, w, h, b.dc, sourceX, sourceY, SRCCOPY);
}

void DrawWholeSkinBitmap(Skin& skin, HDC dest, int32_t x, int32_t y, SkinBitmapId id) {
  if (id < 0 || id >= kSkinBitmapCount) return;
  // skin.sizes holds the built-in size for a bitmap that did not load, so the solid fill covers
  // the area the art was meant to take.
  const Size s = UsableSkinSize(skin.sizes, id);
  DrawSkinBitmap(skin, dest, x, y, s.widthPx, s.heightPx, id, 0, 0);
}

void TileSkinBitmap(Skin& skin, HDC dest, int32_t left, int32_t right, int32_t y, SkinBitmapId id) {
  if (!dest || id < 0 || id >= kSkinBitmapCount || right <= left) return;
  const Size s = UsableSkinSize(skin.sizes, id);
  // Without art the span is one fill instead of one per tile. The lock is needed here because
  // FillSolid takes none, while the loop below gets it inside DrawSkinBitmap.
  if (!skin.bitmaps[static_cast<size_t>(id)].dc) {
    DcLock destLock(skin, dest);
    FillSolid(dest, left, y, right - left, s.heightPx, FallbackColour(id));
    return;
  }
  // The last tile is cut at right: with tiles 64 wide, a span from 10 to 150 is drawn at 10, 74
  // and 138, the last only 12 wide. The loop relies on a tile width above zero to come to an end.
  for (int32_t x = left; x < right; x += s.widthPx) {
    DrawSkinBitmap(skin, dest, x, y, std::min(s.widthPx, right - x), s.heightPx, id, 0, 0);
  }
}

// Takes back what DrawLit and PressAnimation drew by drawing the background bitmap over the
// rectangle again. Pass the same offset that was used for lighting it.
void RestoreRegion(Skin& skin, const Rect& r, SkinBitmapId id, HDC dc, int32_t dx, int32_t dy) {
  const BlitSpan s = RestoreSpan(r, dx, dy);
  DrawSkinBitmap(skin, dc, s.destX, s.destY, s.widthPx, s.heightPx, id, s.sourceX, s.sourceY);
}

// Equal ids ask for the sunken look, made from the background art itself; different ids lay the
// lit bitmap over the rectangle. With keep set the button just stays drawn; otherwise it is
// remembered in skin.lit and the mouse captured, so that ReleaseLit can put the background back.
void DrawLit(Skin& skin, const Rect& r, SkinBitmapId background, SkinBitmapId lit, HDC dc, HWND window,
             bool keep, int32_t dx, int32_t dy) {
  if (!dc || RectEmpty(r)) return;
  {
    DcLock lock(skin, dc);
    if (lit == background) {
      // Sunken: two black lines along the left and top, one white along the
      // bottom and right, and the face moved in.
      const Rect at = ShiftRect(r, dx, dy);
      const COLORREF black = ToColorRef(0, 0, 0);
      const COLORREF white = ToColorRef(255, 255, 255);
      FillSolid(dc, at.left, at.top, 2, RectHeight(at), black);
      FillSolid(dc, at.left, at.top, RectWidth(at), 2, black);
      FillSolid(dc, at.left, at.bottom, RectWidth(at), 1, white);
      FillSolid(dc, at.right, at.top, 1, RectHeight(at), white);
      // Worked out from the unshifted rectangle, because the source position refers to the
      // background bitmap; dx and dy move only the destination.
      const BlitSpan face = SunkenFaceSpan(r);
      DrawSkinBitmap(skin, dc, face.destX + dx, face.destY + dy, face.widthPx, face.heightPx, background,
                     face.sourceX, face.sourceY);
    } else {
      const Size litSize = UsableSkinSize(skin.sizes, lit);
      // The smaller of bitmap and button is drawn, so a larger lit bitmap does not spill over the
      // button's neighbours.
      DrawSkinBitmap(skin, dc, r.left + dx, r.top + dy, std::min(litSize.widthPx, RectWidth(r)),
                     std::min(litSize.heightPx, RectHeight(r)), lit, 0, 0);
    }
  }
  if (!keep) {
    // There is one record for the whole skin: lighting a second button this way replaces it, and
    // ReleaseLit then restores only the newer one.
    skin.lit = LitButton{true, window, r, background, dx, dy};
    if (window) SetCapture(window);
  }
}

void ReleaseLit(Skin& skin, HDC dc) {
  if (!skin.lit.active) return;
  const LitButton lit = skin.lit;
  // Cleared before the drawing and the release of the capture. ReleaseCapture sends
  // WM_CAPTURECHANGED to the window, and a handler that calls ReleaseLit again then returns at
  // once.
  skin.lit.active = false;
  if (dc) {
    RestoreRegion(skin, lit.rect, lit.background, dc, lit.dx, lit.dy);
  } else if (lit.window && IsWindow(lit.window)) {
    // Used when the caller has no DC at hand. The window may have been destroyed while the button
    // was lit, hence the IsWindow test before it.
    WindowDc windowDc(lit.window);
    RestoreRegion(skin, lit.rect, lit.background, windowDc.get(), lit.dx, lit.dy);
  }
  // Another window may have taken the capture since the press; that one is left alone.
  if (lit.window && GetCapture() == lit.window) ReleaseCapture();
}

// Blocks the calling thread for pressPauseMs between drawing the pressed face and restoring the
// background.
void PressAnimation(Skin& skin, const Rect& r, SkinBitmapId id, HDC dc, int32_t dx, int32_t dy) {
  if (!dc || RectEmpty(r)) return;
  {
    DcLock lock(skin, dc);
    const BlitSpan s = PressedSpan(r);
    DrawSkinBitmap(skin, dc, s.destX + dx, s.destY + dy, s.widthPx, s.heightPx, id, s.sourceX, s.sourceY);
    // GDI batches drawing calls; without the flush the pressed face might not show until the pause
    // is over.
    GdiFlush();
  }
  // Held with no lock of ours taken, so the redraw worker is not kept waiting.
  Sleep(skin.pressPauseMs);
  RestoreRegion(skin, r, id, dc, dx, dy);
}

void DrawTitleBar(Skin& skin, HWND window, HDC dc, bool withClose, bool withOk) {
  if (!window || !dc) return;
  DcLock lock(skin, dc);
  const int32_t width = ClientWidth(window);
  const int32_t begWidth = UsableSkinSize(skin.sizes, kSkinTitleBarBeg).widthPx;
  DrawWholeSkinBitmap(skin, dc, 0, 0, kSkinTitleBarBeg);
  // Runs the full client width, beneath the controls too, so the close and OK bitmaps have to be
  // drawn after it.
  TileSkinBitmap(skin, dc, begWidth, width, 0, kSkinTitleBarTile);
  if (withClose) {
    const Rect close = TitleBarCloseRect(skin, window);
    DrawWholeSkinBitmap(skin, dc, close.left, close.top, kSkinTitleBarClose);
  }
  if (withOk) {
    const Rect ok = TitleBarOkRect(skin, window);
    DrawWholeSkinBitmap(skin, dc, ok.left, ok.top, kSkinTitleBarOk);
  }
}

void DrawMainTitleBar(Skin& skin, HWND window, HDC dc) {
  if (!window || !dc) return;
  DcLock lock(skin, dc);
  const int32_t width = ClientWidth(window);
  const int32_t begWidth = UsableSkinSize(skin.sizes, kSkinTitleBarMainBeg).widthPx;
  const int32_t sysLeft = width - UsableSkinSize(skin.sizes, kSkinTitleBarMainSys).widthPx;
  DrawWholeSkinBitmap(skin, dc, 0, 0, kSkinTitleBarMainBeg);
  // Unlike in DrawTitleBar, the tiles stop where the right-hand bitmap begins: in a window 800
  // wide with a bitmap of 60, they end at 740.
  TileSkinBitmap(skin, dc, begWidth, sysLeft, 0, kSkinTitleBarMainTile);
  DrawWholeSkinBitmap(skin, dc, sysLeft, 0, kSkinTitleBarMainSys);
}

Rect TitleBarCloseRect(const Skin& skin, HWND window) {
  const int32_t width = ClientWidth(window);
  const Size close = UsableSkinSize(skin.sizes, kSkinTitleBarClose);
  // DrawTitleBar places the control by this same rectangle, so a hit test against it follows the
  // drawing at each window width. A control 20 wide in a window 400 wide starts at 380.
  return RectAt(width - close.widthPx, 0, close);
}

Rect TitleBarOkRect(const Skin& skin, HWND window) {
  const Rect close = TitleBarCloseRect(skin, window);
  const Size ok = UsableSkinSize(skin.sizes, kSkinTitleBarOk);
  // Leaves room for the close control even when DrawTitleBar is asked to draw only OK. With both
  // 20 wide in a window 400 wide, OK starts at 360.
  return RectAt(close.left - ok.widthPx, 0, ok);
}

Rect MainTitleCloseRect(const Skin& skin, HWND window) {
  const int32_t sysLeft = ClientWidth(window) - UsableSkinSize(skin.sizes, kSkinTitleBarMainSys).widthPx;
  // The constant is relative to the right-hand title bitmap; shifting it by that bitmap's left
  // edge gives client coordinates.
  return ShiftRect(kMainTitleCloseRect, sysLeft, 0);
}

Rect MainTitleDragRect(const Skin& skin, HWND window) {
  const int32_t sysLeft = ClientWidth(window) - UsableSkinSize(skin.sizes, kSkinTitleBarMainSys).widthPx;
  // Ends one column short of the right-hand bitmap and so leaves its controls out: with sysLeft at
  // 740 the right edge is 739.
  return Rect{0, 0, sysLeft - 1, skin.layout.mainTitleHeight - 1};
}

void DrawTitleText(Skin& skin, HDC dc, const char* text, COLORREF colour, int32_t titleHeightPx) {
  if (!dc || !text) return;
  DcLock lock(skin, dc);
  SavedDc saved(dc);
  SelectObject(dc, skin.hostFont ? static_cast<HGDIOBJ>(skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  // The far right edge leaves it to the DC to cut off long text. DT_VCENTER works only together
  // with DT_SINGLELINE and centres within the title height, and DT_NOPREFIX shows an ampersand in
  // the caption as it is.
  RECT r{10, 0, 32767, titleHeightPx};
  DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

int32_t CopyDibRect(Skin& skin, DibImage& dest, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx,
                    const DibImage& source, int32_t sourceX, int32_t sourceY) {
  SkinLock blit(skin, kSkinLockBlit);
  GdiFlush();  // drawing still queued for either section lands first
  // Not a recursion: without the Skin argument this picks the overload that does the copying. The
  // blit lock is held until it returns.
  return CopyDibRect(dest, x, y, widthPx, heightPx, source, sourceX, sourceY);
}

DibImage DibImageOf(HBITMAP bitmap) {
  DIBSECTION ds{};
  // GetObject fills a whole DIBSECTION only for a DIB section; for an ordinary bitmap it returns
  // the smaller size of a BITMAP, so comparing the size turns those away. The caller gets an empty
  // image.
  if (!bitmap || GetObject(bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return DibImage{};
  // Only bottom-up sections: rows are addressed from the last one stored.
  if (ds.dsBmih.biHeight < 0) return DibImage{};
  // The pixel pointer still belongs to the bitmap, so this view must not be used once the bitmap
  // is deleted.
  return DibImage{ds.dsBm.bmWidth, ds.dsBm.bmHeight, ds.dsBm.bmWidthBytes, ds.dsBm.bmBitsPixel,
                  static_cast<uint8_t*>(ds.dsBm.bmBits)};
}

bool EnsureOffscreenImage(OffscreenImage& image, int32_t widthPx, int32_t heightPx) {
  return EnsureOffscreenImage(image, widthPx, heightPx, 24);
}

// Reuses the image when it is large enough both ways and has the right depth. An image of 800 by
// 600 serves a request for 640 by 480 unchanged, while 900 by 500 replaces it with exactly 900 by
// 500. Replacing loses the contents and changes the DC, so fetch image.dc again after each call.
bool EnsureOffscreenImage(OffscreenImage& image, int32_t widthPx, int32_t heightPx, int32_t bitsPerPixel) {
  // CreateDIBSection fails on a zero size, which is what the client area of a minimised window
  // has.
  widthPx = std::max(widthPx, 1);
  heightPx = std::max(heightPx, 1);
  if (image.dc && image.dib.widthPx >= widthPx && image.dib.heightPx >= heightPx &&
      image.dib.bitsPerPixel == (bitsPerPixel == 32 ? 32 : 24))
    return true;
  ReleaseOffscreenImage(image);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = widthPx;
  info.bmiHeader.biHeight = heightPx;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  // A depth other than 32 counts as 24. The reuse test above maps it the same way; if the two
  // differed, such a request would rebuild the image on each call.
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel == 32 ? 32 : 24);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  image.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The former image is already released, so a failure leaves an empty one and the next call
  // starts afresh.
  if (!image.bitmap) return false;
  image.dc = CreateCompatibleDC(nullptr);
  if (!image.dc) {
    ReleaseOffscreenImage(image);
    return false;
  }
  image.previous = SelectObject(image.dc, image.bitmap);
  image.dib = DibImageOf(image.bitmap);
  return true;
}

void ReleaseOffscreenImage(OffscreenImage& image) {
  // Also copes with a half-built image, a bitmap without a DC, as EnsureOffscreenImage passes it
  // when CreateCompatibleDC fails.
  if (image.dc) {
    if (image.previous) SelectObject(image.dc, image.previous);
    DeleteDC(image.dc);
  }
  if (image.bitmap) DeleteObject(image.bitmap);
  image = OffscreenImage{};
}

// ---------------------------------------------------------------------------
// Mouse and keyboard.

void RecordMousePosition(Skin& skin, HWND window, LPARAM lParam) {
  skin.mouseWindow = window;
  // These macros keep the sign. While the mouse is captured, a position left of the client area is
  // negative, and a plain LOWORD would turn -5 into 65531.
  skin.mouse = Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Tests the position last stored by RecordMousePosition, not the live cursor, so a mouse handler
// has to record first.
bool PointInRect(const Skin& skin, const Rect& r, int32_t dx, int32_t dy) {
  return RectContains(r, skin.mouse, dx, dy);
}

void StartWindowDrag(Skin& skin, const PluginWindows& windows, HWND window) {
  if (!window) return;
  UpdatePluginWindows(windows);
  POINT pt{skin.mouse.x, skin.mouse.y};
  // The stored position is relative to the window that got the mouse message, which need not be
  // the one being moved.
  ClientToScreen(skin.mouseWindow ? skin.mouseWindow : window, &pt);
  // The move loop takes the capture for itself, and a cursor clip left in place would limit how
  // far the window can go.
  ReleaseMouseConfinement();
  // The system's move loop, as for a press on a caption; returns when the
  // move ends.
  SendMessage(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
}

void ClipCursorTo(const Rect* screenRect) {
  if (!screenRect) {
    ClipCursor(nullptr);
    return;
  }
  Sleep(20);
  const RECT r = ToRECT(*screenRect);
  ClipCursor(&r);
}

void ClipCursorToClient(HWND window, const Rect& r, int32_t dx, int32_t dy) {
  if (!window) return;
  // The offset is applied in client coordinates, before the corners are converted to the screen
  // coordinates ClipCursor expects.
  const Rect shifted = ShiftRect(r, dx, dy);
  POINT topLeft{shifted.left, shifted.top};
  POINT bottomRight{shifted.right, shifted.bottom};
  ClientToScreen(window, &topLeft);
  ClientToScreen(window, &bottomRight);
  const Rect screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  ClipCursorTo(&screen);
}

void ReleaseMouseConfinement() {
  ClipCursor(nullptr);
  // GetCapture sees only captures held by the calling thread's windows. The cursor clip is shared
  // by the whole desktop and is lifted whoever set it.
  if (GetCapture()) ReleaseCapture();
}

// The high bit is the key's present state; the low bit, pressed since an earlier call, is masked
// out because other callers can use it up.
bool KeyDown(int32_t virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

bool IsPluginWindow(const Skin& skin, HWND window) {
  // The window itself, or for a child window (a list inside a setup window)
  // the top-level window it sits in. Owners are not followed: a message box
  // owned by a plug-in window is the system's.
  for (int32_t depth = 0; window && depth < 16; ++depth) {
    if (skin.pluginModule &&
        reinterpret_cast<HINSTANCE>(GetWindowLongPtr(window, GWLP_HINSTANCE)) == skin.pluginModule) {
      return true;
    }
    // Finds windows whose module does not match. A longer class name is cut to fit the buffer,
    // which does not matter as only its first 13 characters are compared.
    char className[32] = {};
    if (GetClassNameA(window, className, sizeof className) > 0 &&
        std::strncmp(className, "MIDI_TESSARIN", 13) == 0) {
      return true;
    }
    if ((GetWindowLongPtr(window, GWL_STYLE) & WS_CHILD) == 0) break;
    // GA_PARENT gives the parent and not the owner, whereas GetParent would return the owner of an
    // owned window. The depth limit keeps the walk finite.
    window = GetAncestor(window, GA_PARENT);
  }
  return false;
}

namespace {

bool IsMouseOrKeyMessage(UINT message) {
  // Whole ranges of message numbers: client mouse, keyboard with its character messages, and the
  // mouse over captions and frames.
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// Carries the skin into the enumeration callback and the matching windows back out, through the
// single LPARAM it is given.
struct ThreadWindows {
  const Skin* skin;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectPluginWindow(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<ThreadWindows*>(context);
  if (IsPluginWindow(*found->skin, window)) found->windows.push_back(window);
  return TRUE;
}

}  // namespace

void DiscardMouseInput(const Skin& skin) {
  ThreadWindows found{&skin, {}};
  // Lists top-level windows of this thread only, which suits PeekMessage: it reads no other
  // thread's messages.
  EnumThreadWindows(GetCurrentThreadId(), CollectPluginWindow, reinterpret_cast<LPARAM>(&found));
  // A window filter takes the window's and its children's messages only:
  // nothing of the host's windows and no thread message (WM_QUIT) is touched.
  MSG msg;
  for (HWND window : found.windows) {
    // The empty body is intended: removing a message without dispatching it is what discards it.
    // Keyboard and non-client mouse messages stay in the queue.
    while (PeekMessage(&msg, window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_NOYIELD)) {
    }
  }
}

// Returns 1 when a message of this kind arrives for the window or one of its children, and 0 on
// timeout or quit. The matching message is consumed, not dispatched. Other messages are still
// handled, so window procedures run during the wait and the caller's state may change. With a null
// window nothing matches, and the call is a pause that keeps messages moving.
int32_t WaitForMessage(const Skin& skin, HWND window, uint32_t ms, UINT kind) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Posted again because it has just been taken from the queue; the host's own message loop
        // still has to see it.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return 0;
      }
      // Has to stand before the discard below, or waiting for a mouse or key message of a plug-in
      // window would never succeed.
      if (msg.message == kind && window && (msg.hwnd == window || IsChild(window, msg.hwnd))) return 1;
      if (IsMouseOrKeyMessage(msg.message) && IsPluginWindow(skin, msg.hwnd)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return 0;
    // Sleeps until something arrives or the remaining time is up. The test above ensures ms -
    // elapsed does not wrap to a huge value.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
  }
}

// ---------------------------------------------------------------------------
// The plug-in windows together.

void EnablePluginWindows(const PluginWindows& windows) {
  // The main window is not in this list or in the one below; EnterSetupModal and LeaveSetupModal
  // switch it themselves.
  for (HWND w : {windows.multitrack, windows.patchLibrary, windows.patchGroup}) {
    if (w) EnableWindow(w, TRUE);
  }
}

void DisablePluginWindows(const PluginWindows& windows) {
  for (HWND w : {windows.multitrack, windows.patchLibrary, windows.patchGroup}) {
    if (w) EnableWindow(w, FALSE);
  }
}

void UpdatePluginWindows(const PluginWindows& windows) {
  for (HWND w : {windows.main, windows.multitrack, windows.patchLibrary, windows.patchGroup}) {
    // RDW_UPDATENOW has the windows and their children painted before the call returns, so their
    // paint handlers run inside it.
    if (w) RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
}

void HidePluginWindows(const PluginWindows& windows) {
  for (HWND w : {windows.multitrack, windows.patchLibrary, windows.patchGroup, windows.main}) {
    if (w) ShowWindow(w, SW_HIDE);
  }
}

HCURSOR PluginCursor(const Skin& skin, PluginCursorId id) {
  // A bad id, or an empty slot before loading or after DestroyPluginCursors, gives the system
  // arrow, so callers need not check for null cursors.
  if (id < 0 || id >= kPluginCursorCount) return LoadCursor(nullptr, IDC_ARROW);
  HCURSOR c = skin.cursors[static_cast<size_t>(id)];
  return c ? c : LoadCursor(nullptr, IDC_ARROW);
}
