// The skin's size table and the layout measures derived from it; the table's
// rectangles against the bitmaps they are painted on.
#include "ui/skin_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Reads the compiled table directly, never a loaded SkinSizes, so the checks below compare
// constants with constants. The id is not range-checked: it must be below kSkinBitmapCount.
Size TableSize(SkinBitmapId id) {
  return Size{kSkinBitmaps[static_cast<size_t>(id)].widthPx, kSkinBitmaps[static_cast<size_t>(id)].heightPx};
}

// Puts the bitmap at the origin, because the control rectangles tested against it are given in
// that bitmap's own pixels.
Rect BitmapRect(SkinBitmapId id) { return RectAt(0, 0, TableSize(id)); }

// Edges that coincide count as inside. Right and bottom are inclusive in these rectangles, so a
// control may use the last pixel of its bitmap but not one more.
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const Rect& a, const Rect& b) { return !RectEmpty(IntersectRects(a, b)); }

// Pins the literal results for the built-in sizes, so a change to either the table or the
// derivation shows up here.
TEST(SkinLayout, DerivedSizesOfTheBuiltInSkin) {
  const SkinLayout layout = DeriveSkinLayout(FallbackSkinSizes());
  EXPECT_EQ(layout.titleBarHeight, 20);
  EXPECT_EQ(layout.mainTitleHeight, 20);
  EXPECT_EQ(layout.mainTitleSysWidth, 170);
  EXPECT_EQ(layout.panelHeight, 165);
  EXPECT_EQ(layout.multitrackHeaderHeight, 185);  // 20 + 165
  EXPECT_EQ(layout.smallestRowHeight, 60);
  // The track image is 236 pixels wide, and its width is where the row header ends.
  EXPECT_EQ(layout.headerRight, 236);
  EXPECT_EQ(layout.trackAreaLeft, 240);  // 236 + the 4-pixel separator
  EXPECT_EQ(layout.rulerHeight, 32);
  EXPECT_EQ(layout.patchLibraryBarHeight, 40);
  EXPECT_EQ(layout.patchGroupBarHeight, 30);
  EXPECT_EQ(layout.panelImageWidth, 930);
}

// Replaces three sizes and leaves the rest at their fallback values, which shows that the measures
// come from the sizes passed in and not from the table.
TEST(SkinLayout, MeasuresFollowTheLoadedBitmaps) {
  SkinSizes sizes = FallbackSkinSizes();
  sizes.bitmaps[kSkinTitleBarBeg] = Size{100, 24};
  // Only the height matters to the sum: 24 for the new title bar plus 170 gives the 194 expected
  // for the multitrack header.
  sizes.bitmaps[kSkinMtClient] = Size{64, 170};
  // One bitmap drives three results: the row height 48, the header's right edge 250, and the track
  // area at 250 + 4 = 254.
  sizes.bitmaps[kSkinMtTrack] = Size{250, 48};
  const SkinLayout layout = DeriveSkinLayout(sizes);
  EXPECT_EQ(layout.titleBarHeight, 24);
  EXPECT_EQ(layout.multitrackHeaderHeight, 194);
  EXPECT_EQ(layout.smallestRowHeight, 48);
  EXPECT_EQ(layout.headerRight, 250);
  EXPECT_EQ(layout.trackAreaLeft, 254);
}

TEST(SkinLayout, MissingBitmapsFallBackToTheTable) {
  // A failed load leaves zero sizes: nothing may divide or copy by them.
  SkinSizes none;
  for (Size& s : none.bitmaps) s = Size{0, 0};
  // The width is usable and only the height is negative, so a test for zero alone would let this
  // size through. The smallest row height must still equal the built-in one.
  none.bitmaps[kSkinMtTrack] = Size{236, -1};
  const SkinLayout fromNothing = DeriveSkinLayout(none);
  // Compared with a second derivation instead of literals, so this test holds when the table's
  // sizes change.
  const SkinLayout builtIn = DeriveSkinLayout(FallbackSkinSizes());
  EXPECT_EQ(fromNothing.titleBarHeight, builtIn.titleBarHeight);
  EXPECT_EQ(fromNothing.multitrackHeaderHeight, builtIn.multitrackHeaderHeight);
  EXPECT_EQ(fromNothing.smallestRowHeight, builtIn.smallestRowHeight);
  EXPECT_EQ(fromNothing.trackAreaLeft, builtIn.trackAreaLeft);
  EXPECT_EQ(fromNothing.rulerHeight, builtIn.rulerHeight);
  // Goes through the whole table, since DeriveSkinLayout may not touch each bitmap and painting
  // needs a positive size for those too.
  for (int32_t i = 0; i < kSkinBitmapCount; ++i) {
    const Size s = UsableSkinSize(none, static_cast<SkinBitmapId>(i));
    EXPECT_GT(s.widthPx, 0) << kSkinBitmaps[static_cast<size_t>(i)].name;
    EXPECT_GT(s.heightPx, 0) << kSkinBitmaps[static_cast<size_t>(i)].name;
  }
}

// The largest row is the screen height less 300, capped at 570 and never below the smallest row.
// At 340 the difference is 40, which is raised to 60; at 0 it is negative and also ends at 60.
TEST(SkinLayout, LargestRowHeightAndRowClamps) {
  const SkinLayout layout = DeriveSkinLayout(FallbackSkinSizes());
  struct Case {
    const char* name;
    int32_t screenHeight;
    int32_t largest;
  };
  const Case cases[] = {
      {"1080 high: capped at 570", 1080, 570},
      {"870 high: exactly 570", 870, 570},
      {"768 high: 768 - 300", 768, 468},
      {"340 high: 40 is below the smallest row", 340, 60},
      {"unknown screen (0)", 0, 60},
  };
  for (const Case& c : cases) EXPECT_EQ(LargestRowHeight(layout, c.screenHeight), c.largest) << c.name;

  EXPECT_EQ(ClampRowHeight(layout, 40, 1080), 60) << "a stored 40 is raised to the smallest row";
  // Clamping uses the limit of the given screen: 600 drops to 570 on a 1080 screen, 500 drops to
  // 468 on a 768 one, and 80 lies between the limits and is kept.
  EXPECT_EQ(ClampRowHeight(layout, 600, 1080), 570);
  EXPECT_EQ(ClampRowHeight(layout, 500, 768), 468);
  EXPECT_EQ(ClampRowHeight(layout, 80, 768), 80);
}

TEST(SkinLayout, MainMinimumTrackingSize) {
  const SkinLayout layout = DeriveSkinLayout(FallbackSkinSizes());
  // Dialog frames 3 x 3, menu 19: 2 x 3 + 170 wide, 19 + 2 x 3 + 20 high.
  EXPECT_EQ(MainMinTrackSize(layout, FrameMetrics{3, 3, 19}), (Size{176, 45}));
}

TEST(SkinTable, NamesAreUniqueAndSizesDrawable) {
  std::set<std::string> names;
  for (const SkinBitmapEntry& entry : kSkinBitmaps) {
    // insert reports false in its second member when the name is already in the set, so a
    // duplicate fails at the later of the two entries.
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    EXPECT_GT(entry.widthPx, 0) << entry.name;
    EXPECT_GT(entry.heightPx, 0) << entry.name;
  }
  // The enumerators are used as indexes into the table. These spot checks near different places
  // catch an entry inserted or moved in one but not in the other.
  EXPECT_STREQ(kSkinBitmaps[kSkinMainBackGround].name, "Main_BackGround");
  EXPECT_STREQ(kSkinBitmaps[kSkinPatchLibGrpClient].name, "Patch_Lib_Grp_Client_Y");
  EXPECT_STREQ(kSkinBitmaps[kPianoKeyImageFirst].name, "Piano_Key_C_F_Top");
  // The piano images must stay consecutive from kPianoKeyImageFirst, because KeyImageRects finds
  // them by adding an offset of up to 10 to it.
  EXPECT_STREQ(kSkinBitmaps[kPianoKeyImageFirst + 10].name, "Piano_Key_Last_Bot");
  // Only the two track images are sections.
  for (int32_t i = 0; i < kSkinBitmapCount; ++i) {
    // Compares the flag with the condition itself, so both a missing flag on the two track images
    // and an extra one elsewhere fail.
    EXPECT_EQ(kSkinBitmaps[static_cast<size_t>(i)].asDibSection, i == kSkinMtTrack || i == kSkinMtMstrTrack)
        << kSkinBitmaps[static_cast<size_t>(i)].name;
  }
}

// Each lit image is meant to cover its control exactly. The red one serves both global mute and
// the row's record arm, so those two rectangles must keep the same size as each other.
TEST(SkinTable, ImagesMatchTheControlsTheyLight) {
  struct Case {
    const char* name;
    SkinBitmapId image;
    Rect control;
  };
  const Case cases[] = {
      {"green lite on select mode", kSkinMtLiteGreen, kPanelRects[kPanelSelectMode]},
      {"red lite on global mute", kSkinMtLiteRed, kPanelRects[kPanelGlobalMute]},
      {"stop", kSkinMtBtnStopOn, kPanelRects[kPanelStop]},
      {"play", kSkinMtBtnPlayOn, kPanelRects[kPanelPlay]},
      {"record", kSkinMtBtnRecOn, kPanelRects[kPanelRecord]},
      {"click indicator", kSkinMtMetronomeFlip, kPanelRects[kPanelMetronome]},
      {"row mute", kSkinMtLiteYellow, kRowMute},
      {"row record arm", kSkinMtLiteRed, kRowRecordArm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TableSize(c.image), (Size{RectWidth(c.control), RectHeight(c.control)})) << c.name;
  }
  // The meter's right edge is its last pixel, not one past it, hence the + 1.
  EXPECT_EQ(TableSize(kSkinMeter).widthPx, kRowMeterRightPx - kRowMeterLeftPx + 1);
  EXPECT_EQ(TableSize(kSkinKnobYellow).widthPx, RectWidth(kPanelRects[kPanelVolumeSlider]));
  // The bitmap is a sheet of equal cells, so its size must be the exact product of the cell counts
  // and the cell size; otherwise the cell offsets would run off it or leave a rest.
  EXPECT_EQ(TableSize(kSkinMtNotes), (Size{kGridNoteColumns * kGridNoteCellWidthPx, kGridNoteRows * kGridNoteCellHeightPx}));
  // A grid-note cell fits its button.
  EXPECT_LE(kGridNoteCellWidthPx, RectWidth(kPanelRects[kPanelGridNote]));
  EXPECT_LE(kGridNoteCellHeightPx, RectHeight(kPanelRects[kPanelGridNote]));
}

TEST(SkinTable, RectanglesLieOnTheirBitmaps) {
  for (int32_t i = 0; i < kPanelControlCount; ++i) {
    // Panel controls are measured from the corner of the button bar image, so one table serves
    // both drawing and position checks.
    EXPECT_TRUE(Inside(kPanelRects[static_cast<size_t>(i)], BitmapRect(kSkinMtBtnBar))) << "panel control " << i;
  }
  const Rect row = BitmapRect(kSkinMtTrack);
  for (const Rect& r : {kRowNumberBox, kRowNameBox, kRowLocateBox, kRowRecordArm, kRowMute, kRowSolo}) {
    EXPECT_TRUE(Inside(r, row)) << r.left << "," << r.top;
  }
  // The bottom edge is built from the meter bitmap's height, less 1 because it is inclusive. A
  // taller meter image would therefore fail here if it ran below the row.
  EXPECT_TRUE(Inside(Rect{kRowMeterLeftPx, kRowMeterTopPx, kRowMeterRightPx,
                          kRowMeterTopPx + TableSize(kSkinMeter).heightPx - 1},
                     row));
  const Rect strip = BitmapRect(kSkinMtMstrTrack);
  for (const Rect& r : {kStripZoomIn, kStripZoomOut, kStripPitchUp, kStripPitchDown, kStripHome}) {
    EXPECT_TRUE(Inside(r, strip)) << r.left;
  }
  // The close rectangle is relative to the right-hand piece of the main title strip, not to the
  // window, whose width varies.
  EXPECT_TRUE(Inside(kMainTitleCloseRect, BitmapRect(kSkinTitleBarMainSys)));
  for (const Rect& r : {kMsPageButton, kMsKindButton, kMsClearButton, kMsCancelButton, kMsOkButton}) {
    EXPECT_TRUE(Inside(r, BitmapRect(kSkinMsBtnBar))) << r.left;
  }
  for (const Rect& r : {kMpsClearButton, kMpsCancelButton, kMpsOkButton}) {
    EXPECT_TRUE(Inside(r, BitmapRect(kSkinMpsBtnBar))) << r.left;
  }
  for (const Rect& r : {kPatchLibDeviceButton, kPatchLibGroupButton, kPatchLibBinButton, kPatchLibColumnHeader}) {
    EXPECT_TRUE(Inside(r, BitmapRect(kSkinPatchLibBtnBar))) << r.left;
  }
  EXPECT_TRUE(Inside(kPatchGroupAssignButton, BitmapRect(kSkinPatchLibGrpBtnBar)));
  // The two secondary title-bar buttons fit the bar's height.
  EXPECT_EQ(TableSize(kSkinTitleBarClose).heightPx, TableSize(kSkinTitleBarBeg).heightPx);
  EXPECT_EQ(TableSize(kSkinTitleBarOk).heightPx, TableSize(kSkinTitleBarBeg).heightPx);
}

// Where each of the 128 notes' lit images go on the panel.
std::vector<Rect> KeyImageRects(int32_t note) {
  // The upper image comes first and the lower one, if there is one, second. The tests below rely
  // on that order when they index the result.
  std::vector<Rect> rects;
  // Note 60, for example, is octave 5 and pitch class 0, so its images are the first key's moved
  // right by five octave widths.
  const int32_t octave = note / 12;
  const int32_t pitchClass = note % 12;
  // Note 127 is pitch class 7 of octave 10. As the keyboard ends there, it takes its own pair of
  // images in place of the ones used for that pitch class elsewhere.
  const KeyImagePlace upper = note == 127 ? kLastKeyUpperImage : kKeyUpperImages[static_cast<size_t>(pitchClass)];
  const KeyImagePlace lower = note == 127 ? kLastKeyLowerImage : kKeyLowerImages[static_cast<size_t>(pitchClass)];
  for (const KeyImagePlace& place : {upper, lower}) {
    // A negative index marks a key without that image. Black keys have no lower one, so they yield
    // a single rectangle.
    if (place.index < 0) continue;
    const Size s = TableSize(static_cast<SkinBitmapId>(kPianoKeyImageFirst + place.index));
    rects.push_back(RectAt(kKeyboardOctaveWidthPx * octave + place.left, place.top, s));
  }
  return rects;
}

// Gathers the rectangles of all notes first and then compares them pairwise: 53 black and 75 white
// keys give 53 + 150 = 203 rectangles, few enough for a plain double loop.
TEST(SkinTable, PianoKeyImagesTileTheKeyboardWithoutOverlap) {
  const Rect keyboard = kPanelRects[kPanelKeyboard];
  // Inside the keyboard's frame (its outer pixels are the frame).
  const Rect inner{keyboard.left + 1, keyboard.top + 1, keyboard.right - 1, keyboard.bottom - 1};
  std::vector<std::pair<int32_t, Rect>> all;
  for (int32_t note = 0; note < 128; ++note) {
    const std::vector<Rect> rects = KeyImageRects(note);
    // Bits 1, 3, 6, 8 and 10 of 0x54A are set, one for each black pitch class. Note 61 is class 1,
    // so it reads as black; note 60 is class 0 and white.
    const bool black = (0x54A >> (note % 12)) & 1;  // C# D# F# G# A#
    EXPECT_EQ(rects.size(), black ? 1u : 2u) << "note " << note;
    for (const Rect& r : rects) {
      EXPECT_TRUE(Inside(r, inner)) << "note " << note;
      all.emplace_back(note, r);
    }
  }
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      // Two images of the same key are left out here; the loop further down checks how they meet.
      if (all[i].first == all[j].first) continue;
      EXPECT_FALSE(Overlap(all[i].second, all[j].second)) << "notes " << all[i].first << " and " << all[j].first;
    }
  }
  // The upper images stop where the lower part of the keyboard begins, and a
  // white key's two images meet there.
  for (int32_t note = 0; note < 128; ++note) {
    const std::vector<Rect> rects = KeyImageRects(note);
    // The bottom is inclusive, so the upper image's last row is the one just above the lower part.
    // With the lower image starting at kKeyboardLowerTopPx there is neither a gap nor a shared
    // row.
    EXPECT_EQ(rects[0].bottom, kKeyboardLowerTopPx - 1) << "note " << note;
    if (rects.size() == 2) {
      EXPECT_EQ(rects[1].top, kKeyboardLowerTopPx) << "note " << note;
    }
  }
}

// Hot spots count from 0, so the largest allowed value is kCursorSizePx - 1.
TEST(SkinTable, CursorHotSpotsLieOnTheCursor) {
  std::set<std::string> names;
  for (const CursorEntry& c : kPluginCursors) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_GE(c.hotX, 0) << c.name;
    EXPECT_LT(c.hotX, kCursorSizePx) << c.name;
    EXPECT_GE(c.hotY, 0) << c.name;
    EXPECT_LT(c.hotY, kCursorSizePx) << c.name;
  }
  EXPECT_STREQ(kPluginCursors[kCursorHand].name, "HandCursor");
  EXPECT_EQ(kPluginCursors[kCursorHand].hotX, 15);
  EXPECT_EQ(kPluginCursors[kCursorHand].hotY, 4);
}

}  // namespace
