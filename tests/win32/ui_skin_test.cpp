// The skin under Wine: loading the skin library as data from the module
// folder or a configured path (with bitmaps missing from an alternative skin
// taken from the default one), running on the built-in sizes when there is
// no skin, the drawing helpers on real bitmaps, the plug-in's cursors, and
// the message waits.
#include "ui/win32/skin.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The last separator is kept, so callers append a file name directly. A path without a separator
// gives an empty string, because npos + 1 wraps to 0.
std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1);
}

// Reads through the device context the skin keeps for the bitmap, so the skin must be loaded. The
// point must lie inside the bitmap: outside it GetPixel gives CLR_INVALID, and two such readings
// would compare equal.
COLORREF BitmapPixel(const Skin& skin, SkinBitmapId id, int32_t x, int32_t y) {
  return GetPixel(skin.bitmaps[static_cast<size_t>(id)].dc, x, y);
}

// Nearly black, yet different from the RGB(0, 0, 0) of a sunken button's edge, so a pixel that
// still holds it was not drawn on.
constexpr COLORREF kCanary = RGB(1, 2, 3);

// An off-screen image filled with the canary colour, released at the end.
struct CanaryImage {
  OffscreenImage image;
  CanaryImage(int32_t widthPx, int32_t heightPx) {
    // A constructor has no result to return, so each test checks dc() before it draws.
    if (!EnsureOffscreenImage(image, widthPx, heightPx)) return;
    // The stock DC_BRUSH takes its colour from the device context, so there is no brush to create
    // or delete.
    SetDCBrushColor(image.dc, kCanary);
    // FillRect leaves out the right and bottom edges, so the full width and height are given here.
    // The skin's own Rect includes both edges: 10 to 19 is ten pixels.
    const RECT all{0, 0, widthPx, heightPx};
    FillRect(image.dc, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  ~CanaryImage() { ReleaseOffscreenImage(image); }
  HDC dc() const { return image.dc; }
};

// The skin of the test program's folder, loaded for each test.
class SkinDraw : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a loaded
  // skin. TearDown still runs after it.
  void SetUp() override { ASSERT_EQ(LoadSkin(skin, "", ExeFolder().c_str()), 0); }
  void TearDown() override { UnloadSkin(skin); }
  Skin skin;
};

TEST(SkinLoad, EveryBitmapFromTheModuleFolderAtItsSize) {
  Skin skin;
  ASSERT_EQ(LoadSkin(skin, "", ExeFolder().c_str()), 0);
  EXPECT_TRUE(skin.complete);
  EXPECT_NE(skin.library, nullptr);
  EXPECT_EQ(skin.defaultLibrary, nullptr) << "no second handle without a configured skin";
  for (size_t i = 0; i < kSkinBitmaps.size(); ++i) {
    const SkinBitmap& b = skin.bitmaps[i];
    EXPECT_NE(b.bitmap, nullptr) << kSkinBitmaps[i].name;
    EXPECT_NE(b.dc, nullptr) << kSkinBitmaps[i].name;
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(b.size, (Size{kSkinBitmaps[i].widthPx, kSkinBitmaps[i].heightPx})) << kSkinBitmaps[i].name;
  }
  // The two track images are bottom-up 24-bit sections.
  for (SkinBitmapId id : {kSkinMtTrack, kSkinMtMstrTrack}) {
    const DibImage& dib = skin.bitmaps[static_cast<size_t>(id)].dib;
    EXPECT_NE(dib.pixels, nullptr);
    EXPECT_EQ(dib.bitsPerPixel, 24);
    EXPECT_EQ(dib.widthPx, kSkinBitmaps[static_cast<size_t>(id)].widthPx);
  }
  EXPECT_EQ(skin.layout.multitrackHeaderHeight, 185);
  EXPECT_EQ(skin.layout.trackAreaLeft, 240);
  UnloadSkin(skin);
  // Unloading resets the handles, which lets the same Skin be loaded again, as the partial-skin
  // test does.
  EXPECT_EQ(skin.library, nullptr);
  EXPECT_EQ(skin.bitmaps[0].bitmap, nullptr);
}

TEST(SkinLoad, ConfiguredPaths) {
  const std::string folder = ExeFolder();
  {
    // A configured library that does not exist: the default one is drawn
    // from, and there is no second handle.
    Skin skin;
    // A missing configured library still counts as success as long as the default one loads; the
    // result 1 is for having no library at all.
    EXPECT_EQ(LoadSkin(skin, "C:\\no\\such\\skin.dll", folder.c_str()), 0);
    EXPECT_NE(skin.library, nullptr);
    EXPECT_EQ(skin.defaultLibrary, nullptr);
    UnloadSkin(skin);
  }
  {
    // The default library named by full path: both handles.
    Skin skin;
    const std::string full = folder + kSkinLibraryFileName;
    EXPECT_EQ(LoadSkin(skin, full.c_str(), folder.c_str()), 0);
    EXPECT_NE(skin.library, nullptr);
    // Naming the default library explicitly still makes it a configured skin, so the second handle
    // is opened even though both come from the same file.
    EXPECT_NE(skin.defaultLibrary, nullptr);
    UnloadSkin(skin);
  }
}

TEST(SkinLoad, AlternativeSkinFallsBackToTheDefaultPerBitmap) {
  // The partial skin holds one bitmap only: "TitleBar_Beg", 20 x 20.
  const std::string folder = ExeFolder();
  const std::string partial = folder + "test_skins\\smt_partial_skin.dll";
  // Skipped before anything is loaded, so there is nothing to release on this way out.
  if (GetFileAttributesA(partial.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no partial skin built";
  Skin skin;
  EXPECT_EQ(LoadSkin(skin, partial.c_str(), folder.c_str()), 0);
  const SkinBitmap& beg = skin.bitmaps[kSkinTitleBarBeg];
  EXPECT_FALSE(beg.fromDefaultLibrary);
  EXPECT_EQ(beg.size, (Size{20, 20}));
  EXPECT_TRUE(skin.bitmaps[kSkinMtBtnBar].fromDefaultLibrary);
  EXPECT_EQ(skin.bitmaps[kSkinMtBtnBar].size, (Size{930, 165}));
  UnloadSkin(skin);

  // A relative configured path is taken from the module folder, whatever the
  // current folder is.
  char previous[MAX_PATH] = {};
  // The current folder belongs to the whole process, so it is saved here and put back right after
  // the load, before any check, to keep later tests unaffected.
  GetCurrentDirectoryA(MAX_PATH, previous);
  SetCurrentDirectoryA("C:\\");
  EXPECT_EQ(LoadSkin(skin, "test_skins\\smt_partial_skin.dll", folder.c_str()), 0);
  SetCurrentDirectoryA(previous);
  // This handle shows that the configured file was found: with a configured library that does not
  // exist it stays null, as ConfiguredPaths checks.
  EXPECT_NE(skin.defaultLibrary, nullptr);
  EXPECT_EQ(skin.bitmaps[kSkinTitleBarBeg].size, (Size{20, 20})) << "drawn from the partial skin";
  UnloadSkin(skin);
}

TEST(SkinLoad, WithoutTheLibraryTheBuiltInSizesAndSolidDrawingStand) {
  Skin skin;
  // The result 1 reports the missing library, but the skin stays usable: its layout must equal the
  // one derived from the fallback sizes.
  EXPECT_EQ(LoadSkin(skin, "", "C:\\no\\such\\folder\\"), 1);
  EXPECT_FALSE(skin.complete);
  EXPECT_EQ(skin.library, nullptr);
  const SkinLayout builtIn = DeriveSkinLayout(FallbackSkinSizes());
  EXPECT_EQ(skin.layout.titleBarHeight, builtIn.titleBarHeight);
  EXPECT_EQ(skin.layout.smallestRowHeight, builtIn.smallestRowHeight);
  EXPECT_EQ(skin.layout.trackAreaLeft, builtIn.trackAreaLeft);
  for (size_t i = 0; i < kSkinBitmaps.size(); ++i) {
    // The two size tables differ on purpose: the bitmap entries are empty because nothing was
    // loaded, while skin.sizes keeps the built-in sizes that the layout needs.
    EXPECT_EQ(skin.bitmaps[i].size, (Size{0, 0})) << kSkinBitmaps[i].name;
    EXPECT_EQ(skin.sizes.bitmaps[i], (Size{kSkinBitmaps[i].widthPx, kSkinBitmaps[i].heightPx})) << kSkinBitmaps[i].name;
  }

  CreateDrawingResources(skin);
  for (HBRUSH b : skin.brushes) EXPECT_NE(b, nullptr);
  for (HPEN p : skin.pens) EXPECT_NE(p, nullptr);

  // Every helper draws something sensible and nothing crashes.
  CanaryImage canvas(300, 200);
  ASSERT_NE(canvas.dc(), nullptr);
  OffscreenImage& image = canvas.image;
  const COLORREF canary = kCanary;
  RestoreRegion(skin, Rect{10, 10, 19, 19}, kSkinMtBtnBar, image.dc, 0, 0);
  EXPECT_NE(GetPixel(image.dc, 10, 10), canary);
  EXPECT_NE(GetPixel(image.dc, 19, 19), canary);
  // The right edge 19 is still drawn, so column 20 is the first one that must be untouched.
  EXPECT_EQ(GetPixel(image.dc, 20, 19), canary);
  DrawLit(skin, Rect{30, 30, 53, 47}, kSkinMtBtnBar, kSkinMtLiteGreen, image.dc, nullptr, true, 0, 0);
  // Without a bitmap the lit button is a solid colour. The rectangle is 24 x 18 pixels, and (40,
  // 40) lies well inside it.
  EXPECT_EQ(GetPixel(image.dc, 40, 40), RGB(61, 220, 132));
  PressAnimation(skin, Rect{60, 60, 80, 80}, kSkinMtBtnBar, image.dc, 0, 0);
  TileSkinBitmap(skin, image.dc, 0, 300, 100, kSkinTitleBarTile);
  EXPECT_NE(GetPixel(image.dc, 299, 100), canary);
  DibImage empty{};
  // CopyDibRect returns the number of rows copied. Here the source has no pixels, and in the next
  // call the destination has none; both must give 0.
  EXPECT_EQ(CopyDibRect(skin, image.dib, 0, 0, 10, 10, skin.bitmaps[kSkinMtTrack].dib, 0, 0), 0);
  EXPECT_EQ(CopyDibRect(skin, empty, 0, 0, 10, 10, image.dib, 0, 0), 0);
  // The brushes and pens come from CreateDrawingResources and not from LoadSkin, so they have
  // their own release call.
  DestroyDrawingResources(skin);
  UnloadSkin(skin);
}

TEST_F(SkinDraw, RestoreRegionCopiesBothEdges) {
  CanaryImage canvas(64, 64);
  ASSERT_NE(canvas.dc(), nullptr);
  const OffscreenImage& image = canvas.image;
  const COLORREF canary = kCanary;

  // (10, 10)-(19, 19) of the panel to (13, 14): 10 x 10 pixels.
  RestoreRegion(skin, Rect{10, 10, 19, 19}, kSkinMtBtnBar, image.dc, 3, 4);
  for (int32_t y = 10; y <= 19; ++y) {
    for (int32_t x = 10; x <= 19; ++x) {
      // The assertion is fatal, so a wrong copy stops at its first bad pixel instead of reporting
      // up to 100 of them.
      ASSERT_EQ(GetPixel(image.dc, x + 3, y + 4), BitmapPixel(skin, kSkinMtBtnBar, x, y)) << x << "," << y;
    }
  }
  // With the offset (3, 4) the copy covers x 13 to 22 and y 14 to 23, so 23, 24 and 12 are the
  // first coordinates outside it.
  EXPECT_EQ(GetPixel(image.dc, 23, 14), canary) << "right of the right edge";
  EXPECT_EQ(GetPixel(image.dc, 13, 24), canary) << "below the bottom edge";
  EXPECT_EQ(GetPixel(image.dc, 12, 14), canary) << "left of the left edge";
}

TEST_F(SkinDraw, LitAndSunkenButtons) {
  // As large as the whole button panel, so the panel's rectangles can be used with a zero offset.
  CanaryImage canvas(930, 165);
  ASSERT_NE(canvas.dc(), nullptr);
  const OffscreenImage& image = canvas.image;
  const Rect select = kPanelRects[kPanelSelectMode];
  // A lit bitmap replaces the button pixel for pixel.
  DrawLit(skin, select, kSkinMtBtnBar, kSkinMtLiteGreen, image.dc, nullptr, true, 0, 0);
  EXPECT_EQ(GetPixel(image.dc, select.left + 12, select.top + 9), BitmapPixel(skin, kSkinMtLiteGreen, 12, 9));
  // Column 23 and row 17 are the last of a 24 x 18 button, so this checks that the right and
  // bottom edges are included.
  EXPECT_EQ(GetPixel(image.dc, select.right, select.bottom), BitmapPixel(skin, kSkinMtLiteGreen, 23, 17));

  // Sunken: black left and top (two pixels), white right and bottom, the
  // face from (left, top + 2) moved to (left + 2, top + 2).
  DrawLit(skin, select, kSkinMtBtnBar, kSkinMtBtnBar, image.dc, nullptr, true, 0, 0);
  EXPECT_EQ(GetPixel(image.dc, select.left, select.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(image.dc, select.left + 1, select.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(image.dc, select.left + 5, select.top + 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(image.dc, select.right, select.top + 5), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(image.dc, select.left + 5, select.bottom), RGB(255, 255, 255));
  // The pixel at (left + 9, top + 8) must come from (left + 7, top + 8): the face moves two pixels
  // right and none down.
  EXPECT_EQ(GetPixel(image.dc, select.left + 2 + 7, select.top + 2 + 6),
            BitmapPixel(skin, kSkinMtBtnBar, select.left + 7, select.top + 2 + 6));
}

TEST_F(SkinDraw, CopyDibRectBetweenSections) {
  CanaryImage canvas(400, 100);
  ASSERT_NE(canvas.dc(), nullptr);
  OffscreenImage& image = canvas.image;
  const DibImage& track = skin.bitmaps[kSkinMtTrack].dib;
  // The whole row header to (5, 7), then a request past the image's right
  // edge that is clipped rather than written beyond it.
  EXPECT_EQ(CopyDibRect(skin, image.dib, 5, 7, 236, 60, track, 0, 0), 60);
  // The first, middle and last rows and columns are sampled. The track section is stored bottom-up
  // while GetPixel counts from the top, so rows copied in the wrong order can show here.
  for (int32_t y : {0, 29, 59}) {
    for (int32_t x : {0, 100, 235}) {
      EXPECT_EQ(GetPixel(image.dc, x + 5, y + 7), BitmapPixel(skin, kSkinMtTrack, x, y)) << x << "," << y;
    }
  }
  // Of 60 rows from y = 50 only 50 fit into a height of 100, and of 236 columns from x = 300 only
  // 100 fit into 400. The last pixel, (399, 99), is therefore source pixel (99, 49).
  EXPECT_EQ(CopyDibRect(skin, image.dib, 300, 50, 236, 60, track, 0, 0), 50);
  EXPECT_EQ(GetPixel(image.dc, 399, 99), BitmapPixel(skin, kSkinMtTrack, 99, 49));
  // Growing recreates the image; a smaller request keeps it.
  const HBITMAP before = image.bitmap;
  EXPECT_TRUE(EnsureOffscreenImage(image, 200, 50));
  // The same handle proves that the image was kept, along with what is drawn on it.
  EXPECT_EQ(image.bitmap, before);
  EXPECT_TRUE(EnsureOffscreenImage(image, 401, 100));
  // At least the requested width is enough here; the image may be made larger than asked for. The
  // canvas releases whichever bitmap the image holds at the end.
  EXPECT_GE(image.dib.widthPx, 401);
}

TEST(PluginResources, CursorsWithTheirHotSpotsAndTheFacePlate) {
  const std::string dll = ExeFolder() + "Studio_Midi_Tessarin.dll";
  // Mapped as data, the library runs none of its code, but its resources can still be read through
  // the handle.
  HMODULE module = LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  Skin skin;
  LoadPluginCursors(skin, module);
  for (size_t i = 0; i < kPluginCursors.size(); ++i) {
    ASSERT_TRUE(skin.ownsCursor[i]) << kPluginCursors[i].name;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(skin.cursors[i], &info)) << kPluginCursors[i].name;
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, static_cast<DWORD>(kPluginCursors[i].hotX)) << kPluginCursors[i].name;
    EXPECT_EQ(info.yHotspot, static_cast<DWORD>(kPluginCursors[i].hotY)) << kPluginCursors[i].name;
    // GetIconInfo creates both bitmaps for the caller, who must delete them. The colour one is
    // null for a black-and-white cursor.
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
  DestroyPluginCursors(skin);
  for (const auto& [name, size] : {std::pair{kPluginFacePlateName, kPluginFacePlateSize},
                                   std::pair{kPluginLatchName, kPluginLatchSize}}) {
    // LR_CREATEDIBSECTION keeps the resource's own colour depth instead of converting it to the
    // display's; the 24-bit check below depends on that. The zero sizes ask for the bitmap's real
    // size.
    HBITMAP b = static_cast<HBITMAP>(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(b, nullptr) << name;
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a section; for an ordinary bitmap it returns the
    // smaller size of BITMAP.
    ASSERT_EQ(GetObject(b, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, size.widthPx) << name;
    EXPECT_EQ(ds.dsBm.bmHeight, size.heightPx) << name;
    EXPECT_EQ(ds.dsBmih.biBitCount, 24) << name;
    DeleteObject(b);
  }
  FreeLibrary(module);
}

TEST(SkinMouse, PointInRectUsesTheLastRecordedPosition) {
  Skin skin;
  RecordMousePosition(skin, nullptr, MAKELPARAM(19, 19));
  EXPECT_TRUE(PointInRect(skin, Rect{10, 10, 19, 19}, 0, 0)) << "bottom-right corner";
  // The position x = 19 is one past the right edge 18, while in the check above it lies on the
  // edge and counts as inside.
  EXPECT_FALSE(PointInRect(skin, Rect{10, 10, 18, 19}, 0, 0));
  // The offset moves the rectangle, not the mouse: 0 to 9 shifted by 10 is 10 to 19, which
  // contains (19, 19).
  EXPECT_TRUE(PointInRect(skin, Rect{0, 0, 9, 9}, 10, 10)) << "shifted";
  // Coordinates left of or above the window arrive as negative 16-bit values.
  RecordMousePosition(skin, nullptr, MAKELPARAM(static_cast<WORD>(-3), static_cast<WORD>(-1)));
  EXPECT_EQ(skin.mouse, (Point{-3, -1}));
  EXPECT_TRUE(PointInRect(skin, Rect{-3, -1, 0, 0}, 0, 0));
}

// ---------------------------------------------------------------------------
// Message waits. These need windows: skipped where none can be created.

struct TestWindows {
  HWND plugin = nullptr;  // class prefixed like the plug-in's own
  HWND other = nullptr;   // a window of the host
  // Static because the window procedure has no object to reach. The constructor sets both counters
  // to zero, so each test starts afresh.
  static inline int dispatchedApp = 0;
  static inline int dispatchedKeys = 0;

  // Serves both windows, so the counters do not tell which one got a message. A posted message
  // that is dropped before dispatch never arrives here and is not counted.
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_APP) ++dispatchedApp;
    if (m == WM_KEYDOWN) ++dispatchedKeys;
    return DefWindowProcA(w, m, wp, lp);
  }

  TestWindows() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MIDI_TESSARIN_SKIN_TEST";
    // The result is not checked: classes stay registered until the process ends, so from the
    // second test on this call fails and the existing class is used.
    RegisterClassA(&wc);
    wc.lpszClassName = "HOST_SKIN_TEST";
    RegisterClassA(&wc);
    plugin = CreateWindowA("MIDI_TESSARIN_SKIN_TEST", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    other = CreateWindowA("HOST_SKIN_TEST", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
    dispatchedApp = 0;
    dispatchedKeys = 0;
  }
  ~TestWindows() {
    if (plugin) DestroyWindow(plugin);
    if (other) DestroyWindow(other);
    MSG msg;
    // Empties the thread's queue, a pending WM_QUIT included, so that nothing left over reaches
    // the next test.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  bool ok() const { return plugin && other; }
};

TEST_F(SkinDraw, TitleBarsAcrossTheClientWidth) {
  TestWindows w;
  if (!w.ok()) GTEST_SKIP() << "no windows without a display";
  SetWindowPos(w.plugin, nullptr, 0, 0, 400, 100, SWP_NOZORDER | SWP_NOMOVE);
  RECT client{};
  GetClientRect(w.plugin, &client);
  // The width is read back rather than assumed, and all positions below are counted from it.
  const int32_t width = client.right;
  CanaryImage canvas(width, 40);
  ASSERT_NE(canvas.dc(), nullptr);
  const OffscreenImage& image = canvas.image;

  DrawTitleBar(skin, w.plugin, image.dc, true, true);
  EXPECT_EQ(GetPixel(image.dc, 5, 10), BitmapPixel(skin, kSkinTitleBarBeg, 5, 10));
  EXPECT_EQ(GetPixel(image.dc, 100 + 8 + 3, 10), BitmapPixel(skin, kSkinTitleBarTile, 3, 10)) << "tiled";
  EXPECT_EQ(GetPixel(image.dc, width - 1, 19), BitmapPixel(skin, kSkinTitleBarClose, 19, 19)) << "close flush right";
  EXPECT_EQ(GetPixel(image.dc, width - 20 - 28, 5), BitmapPixel(skin, kSkinTitleBarOk, 0, 5)) << "OK left of it";
  EXPECT_EQ(TitleBarCloseRect(skin, w.plugin), (Rect{width - 20, 0, width - 1, 19}));
  // Both edges are inside the rectangle. For a client width of 400, close covers 380 to 399 and OK
  // covers 352 to 379, so they touch without overlapping.
  EXPECT_EQ(TitleBarOkRect(skin, w.plugin), (Rect{width - 48, 0, width - 21, 19}));

  // Drawn over the same canvas, so the pixels of the first title bar have to be checked before
  // this call.
  DrawMainTitleBar(skin, w.plugin, image.dc);
  const int32_t sysLeft = width - 170;
  EXPECT_EQ(GetPixel(image.dc, sysLeft + 150, 10), BitmapPixel(skin, kSkinTitleBarMainSys, 150, 10));
  EXPECT_EQ(GetPixel(image.dc, 30, 10), BitmapPixel(skin, kSkinTitleBarMainBeg, 30, 10));
  EXPECT_EQ(MainTitleCloseRect(skin, w.plugin), (Rect{sysLeft + 136, 1, sysLeft + 167, 18}));
  // The drag area ends one pixel before the system buttons, so a click on them cannot start a
  // drag. At width 400 they begin at 230 and the area ends at 229.
  EXPECT_EQ(MainTitleDragRect(skin, w.plugin), (Rect{0, 0, sysLeft - 1, 19}));
}

TEST(SkinWait, ButtonUpWithinTheTimeAndTimeout) {
  TestWindows w;
  if (!w.ok()) GTEST_SKIP() << "no windows without a display";
  Skin skin;
  // Posted from a second thread because the wait keeps this one busy. The window belongs to the
  // test's thread, so the message arrives in the queue being waited on.
  std::thread poster([&] {
    Sleep(150);
    PostMessage(w.plugin, WM_LBUTTONUP, 0, 0);
  });
  const DWORD start = GetTickCount();
  EXPECT_EQ(WaitForMessage(skin, w.plugin, 200, WM_LBUTTONUP), 1);
  // Taken before the join, so that only the wait is measured.
  const DWORD elapsed = GetTickCount() - start;
  poster.join();
  // The lower bound is below the 150 ms of the sleep because GetTickCount advances in coarse
  // steps. Staying under 200 shows that the message, not the timeout, ended the wait.
  EXPECT_GE(elapsed, 120u);
  EXPECT_LT(elapsed, 200u);

  const DWORD start2 = GetTickCount();
  // The full timeout also shows that the first wait took its button-up message out of the queue.
  EXPECT_EQ(WaitForMessage(skin, w.plugin, 200, WM_LBUTTONUP), 0) << "the button is still held";
  EXPECT_GE(GetTickCount() - start2, 190u);
}

TEST(SkinWait, OnlyPluginInputIsDroppedAndQuitIsKept) {
  TestWindows w;
  if (!w.ok()) GTEST_SKIP() << "no windows without a display";
  Skin skin;
  PostMessage(w.plugin, WM_KEYDOWN, VK_SPACE, 0);  // dropped
  PostMessage(w.plugin, WM_APP, 0, 0);             // dispatched
  PostMessage(w.other, WM_KEYDOWN, VK_SPACE, 0);   // the host's: dispatched
  EXPECT_EQ(WaitForMessage(skin, w.plugin, 50, WM_LBUTTONUP), 0);
  EXPECT_EQ(TestWindows::dispatchedApp, 1);
  // Two would mean that the plug-in's key got through, and zero that the host's key was dropped as
  // well.
  EXPECT_EQ(TestWindows::dispatchedKeys, 1);

  PostQuitMessage(7);
  // A quit message ends the wait with the same 0 as a timeout. It must stay available with its
  // exit code, 7, or the host's own message loop would never see it.
  EXPECT_EQ(WaitForMessage(skin, w.plugin, 1000, WM_LBUTTONUP), 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT is posted again";
  EXPECT_EQ(msg.wParam, 7u);
}

TEST(SkinWait, DiscardMouseInputLeavesOtherMessages) {
  TestWindows w;
  if (!w.ok()) GTEST_SKIP() << "no windows without a display";
  Skin skin;
  PostMessage(w.plugin, WM_LBUTTONDOWN, 0, 0);
  PostMessage(w.plugin, WM_MOUSEMOVE, 0, 0);
  PostMessage(w.plugin, WM_APP, 0, 0);
  PostMessage(w.other, WM_MOUSEMOVE, 0, 0);
  // No window is passed, so the function itself has to tell the plug-in's windows from the host's.
  DiscardMouseInput(skin);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, w.plugin, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_TRUE(PeekMessage(&msg, w.plugin, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_TRUE(PeekMessage(&msg, w.other, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
}

}  // namespace
