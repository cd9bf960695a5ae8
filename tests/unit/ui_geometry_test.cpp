// Rectangles with both edges inside, window placement, the time and value
// axes, and direct copies between bottom-up device-independent images.
#include "ui/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(GeometryRect, BothEdgesBelongToTheRectangle) {
  const Rect r{10, 10, 19, 19};
  EXPECT_EQ(RectWidth(r), 10);
  EXPECT_EQ(RectHeight(r), 10);
  struct Case {
    const char* name;
    Point pt;
    int32_t dx, dy;
    bool inside;
  };
  const Case cases[] = {
      {"top-left corner", {10, 10}, 0, 0, true},
      {"bottom-right corner", {19, 19}, 0, 0, true},
      {"right of the right edge", {20, 15}, 0, 0, false},
      {"below the bottom edge", {15, 20}, 0, 0, false},
      {"left of the left edge", {9, 15}, 0, 0, false},
      {"above the top edge", {15, 9}, 0, 0, false},
      {"shifted: new right edge", {24, 16}, 5, -3, true},
      {"shifted: past the new right edge", {25, 16}, 5, -3, false},
      {"shifted: new top edge", {15, 7}, 5, -3, true},
      {"shifted: old top-left no longer inside", {10, 10}, 5, -3, false},
  };
  for (const Case& c : cases) EXPECT_EQ(RectContains(r, c.pt, c.dx, c.dy), c.inside) << c.name;
}

TEST(GeometryRect, IntersectionAndEmptiness) {
  EXPECT_EQ(IntersectRects(Rect{0, 0, 9, 9}, Rect{5, 5, 14, 14}), (Rect{5, 5, 9, 9}));
  EXPECT_EQ(IntersectRects(Rect{0, 0, 9, 9}, Rect{9, 9, 20, 20}), (Rect{9, 9, 9, 9}));  // one shared pixel
  EXPECT_TRUE(RectEmpty(IntersectRects(Rect{0, 0, 9, 9}, Rect{10, 0, 20, 9})));
  EXPECT_TRUE(RectEmpty(Rect{}));
}

TEST(GeometrySpans, RestoreCopiesTheInclusiveRectangleToItsShiftedPlace) {
  const BlitSpan s = RestoreSpan(Rect{10, 10, 19, 19}, 3, 4);
  EXPECT_EQ(s.widthPx, 10);
  EXPECT_EQ(s.heightPx, 10);
  EXPECT_EQ(s.destX, 13);
  EXPECT_EQ(s.destY, 14);
  EXPECT_EQ(s.sourceX, 10);
  EXPECT_EQ(s.sourceY, 10);

  const BlitSpan single = RestoreSpan(Rect{5, 6, 5, 6}, 0, 0);
  EXPECT_EQ(single.widthPx, 1);
  EXPECT_EQ(single.heightPx, 1);
  const BlitSpan none = RestoreSpan(Rect{5, 6, 4, 6}, 0, 0);
  EXPECT_EQ(none.widthPx, 0);
  EXPECT_EQ(none.heightPx, 0);
}

TEST(GeometrySpans, SunkenFaceAndPressStayInsideTheButton) {
  // The select-mode button (189, 82)-(212, 99), 24 x 18.
  const BlitSpan sunken = SunkenFaceSpan(Rect{189, 82, 212, 99});
  EXPECT_EQ(sunken.sourceX, 189);
  EXPECT_EQ(sunken.sourceY, 84);
  EXPECT_EQ(sunken.destX, 191);
  EXPECT_EQ(sunken.destY, 84);
  EXPECT_EQ(sunken.widthPx, 21);   // 191..211
  EXPECT_EQ(sunken.heightPx, 15);  // 84..98

  // Inset by one: (11, 11)-(18, 18), 8 x 8, moved to (12, 12): its last
  // pixel lands on (19, 19), the button's own corner.
  const BlitSpan pressed = PressedSpan(Rect{10, 10, 19, 19});
  EXPECT_EQ(pressed.sourceX, 11);
  EXPECT_EQ(pressed.sourceY, 11);
  EXPECT_EQ(pressed.widthPx, 8);
  EXPECT_EQ(pressed.heightPx, 8);
  EXPECT_EQ(pressed.destX + pressed.widthPx - 1, 19);
  EXPECT_EQ(pressed.destY + pressed.heightPx - 1, 19);

  // Buttons too small for a face copy nothing rather than a negative size.
  EXPECT_EQ(SunkenFaceSpan(Rect{0, 0, 1, 1}).widthPx, 0);
  EXPECT_EQ(PressedSpan(Rect{0, 0, 0, 0}).heightPx, 0);
}

TEST(GeometryPlacement, BesideTheMouseAndBackOntoTheScreen) {
  const Rect screen{0, 0, 1023, 767};
  struct Case {
    const char* name;
    Point mouse;
    Rect expected;
  };
  const Case cases[] = {
      {"room to the right and below", {100, 100}, {104, 104, 303, 167}},
      // 904 + 199 passes 1023: moved left by 204; 744 + 63 passes 767: up by 68.
      {"near the bottom-right corner", {900, 740}, {700, 676, 899, 739}},
      {"right edge only", {900, 100}, {700, 104, 899, 167}},
      {"bottom edge only", {4, 740}, {8, 676, 207, 739}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceBesideMouse(c.mouse, Size{200, 64}, 4, screen), c.expected) << c.name;

  // On a 300-wide screen, moved left it would start at -50: kept inside.
  EXPECT_EQ(PlaceBesideMouse(Point{150, 100}, Size{200, 64}, 4, Rect{0, 0, 299, 767}), (Rect{0, 104, 199, 167}));

  const Rect narrow{0, 0, 99, 99};
  EXPECT_EQ(PlaceBesideMouse(Point{50, 50}, Size{200, 64}, 4, narrow).left, 0) << "wider than the screen";
}

TEST(GeometryPlacement, KeepInsideAndKeepTheTitleOnScreen) {
  const Rect screen{0, 0, 1023, 767};
  EXPECT_EQ(KeepInside(Rect{1000, 700, 1099, 799}, screen, 4), (Rect{920, 664, 1019, 763}));
  EXPECT_EQ(KeepInside(Rect{-50, -5, 49, 94}, screen, 0), (Rect{0, 0, 99, 99}));

  // A window far up and left: 40 pixels of its title strip come back onto
  // the screen, and the strip's top at the screen's top.
  EXPECT_EQ(KeepTitleOnScreen(Rect{-500, -30, -101, 269}, screen, 20, 40), (Rect{-360, 0, 39, 299}));
  // Off the right and the bottom.
  EXPECT_EQ(KeepTitleOnScreen(Rect{1100, 800, 1499, 1099}, screen, 20, 40), (Rect{984, 748, 1383, 1047}));
  // Already visible: unchanged, even with most of it off screen.
  EXPECT_EQ(KeepTitleOnScreen(Rect{900, 700, 1899, 1699}, screen, 20, 40), (Rect{900, 700, 1899, 1699}));
}

TEST(GeometryAxes, SampleAndX) {
  const uint32_t viewStart = 40960;  // ten pixels of 4096 samples
  EXPECT_EQ(SampleToX(40960, viewStart, 4096, 240), 240);
  EXPECT_EQ(SampleToX(40960 + 4095, viewStart, 4096, 240), 240);
  EXPECT_EQ(SampleToX(40960 + 4096, viewStart, 4096, 240), 241);
  EXPECT_EQ(SampleToX(40959, viewStart, 4096, 240), 239) << "left of the view rounds down, not toward the area";
  EXPECT_EQ(SampleToX(0, viewStart, 4096, 240), 230);
  EXPECT_EQ(SampleToX(0xFFFFFFFFu, 0, 1, 240), INT32_MAX) << "saturates";

  EXPECT_EQ(XToSample(241, viewStart, 4096, 240), 45056u);
  EXPECT_EQ(XToSample(240, viewStart, 4096, 240), 40960u);
  EXPECT_EQ(XToSample(0, 0, 4096, 240), 0u) << "left of the area at view start 0";
  EXPECT_EQ(XToSample(2000, 0xFFFFF000u, 2097152, 240), 0xFFFFFFFFu) << "saturates";
}

TEST(GeometryAxes, ValueAndY) {
  // 128 rows for 0..127: one row per value.
  EXPECT_EQ(ValueToY(127, 127, 100, 128), 100);
  EXPECT_EQ(ValueToY(0, 127, 100, 128), 227);
  EXPECT_EQ(ValueToY(64, 127, 100, 128), 163);
  EXPECT_EQ(YToValue(163, 127, 100, 128), 64);
  EXPECT_EQ(YToValue(50, 127, 100, 128), 127) << "above the band";
  EXPECT_EQ(YToValue(400, 127, 100, 128), 0) << "below the band";
  // 64 rows: 64 x 63 / 127 = 31.75 rounds to 32 rows up from the bottom (163).
  EXPECT_EQ(ValueToY(64, 127, 100, 64), 131);
  EXPECT_EQ(ValueToY(200, 127, 100, 64), 100) << "clamped to the maximum";
}

// ---------------------------------------------------------------------------
// CopyDibRect.

struct TestImage {
  std::vector<uint8_t> bytes;
  DibImage dib;
};

// An image of the given stored layout, every byte 0xEE (the canary).
TestImage MakeImage(int32_t width, int32_t height, int32_t bytesPerRow, int32_t bitsPerPixel) {
  TestImage image;
  image.bytes.assign(static_cast<size_t>(DibStride(bytesPerRow) * height), 0xEE);
  image.dib = DibImage{width, height, bytesPerRow, bitsPerPixel, image.bytes.data()};
  return image;
}

TEST(CopyDibRect, StrideIsRoundedUpToFourBytes) {
  EXPECT_EQ(DibStride(9), 12);
  EXPECT_EQ(DibStride(10), 12);
  EXPECT_EQ(DibStride(12), 12);
  EXPECT_EQ(DibStride(1), 4);
  EXPECT_EQ(DibStride(0), 0);
}

// Source: 3 x 2 pixels, 24-bit, given as 10 bytes per row (a 2-byte-rounded
// value) so the stride used is 12. Stored bottom-up:
//   offset  0: bottom row  D D D  E E E  F F F  pad pad pad
//   offset 12: top row     A A A  B B B  C C C  pad pad pad
TestImage MakeSource() {
  TestImage s = MakeImage(3, 2, 10, 24);
  const uint8_t bottom[9] = {0xD0, 0xD1, 0xD2, 0xE0, 0xE1, 0xE2, 0xF0, 0xF1, 0xF2};
  const uint8_t top[9] = {0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2, 0xC0, 0xC1, 0xC2};
  std::copy(bottom, bottom + 9, s.bytes.begin());
  std::copy(top, top + 9, s.bytes.begin() + 12);
  return s;
}

TEST(CopyDibRect, RowsAreCountedFromTheTopOfBottomUpImages) {
  TestImage src = MakeSource();
  // Destination: 4 x 3, 24-bit, 12 bytes per row; stored rows 0 (bottom),
  // 1 (middle), 2 (top).
  TestImage dst = MakeImage(4, 3, 12, 24);
  EXPECT_EQ(CopyDibRect(dst.dib, 1, 1, 3, 2, src.dib, 0, 0), 2);

  std::vector<uint8_t> expected(36, 0xEE);
  // Picture row 1 (the middle, stored row 1, offset 12) from x 1 (3 bytes in):
  // the source's top row.
  const uint8_t top[9] = {0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2, 0xC0, 0xC1, 0xC2};
  const uint8_t bottom[9] = {0xD0, 0xD1, 0xD2, 0xE0, 0xE1, 0xE2, 0xF0, 0xF1, 0xF2};
  std::copy(top, top + 9, expected.begin() + 15);
  // Picture row 2 (the bottom, stored row 0, offset 0) from x 1.
  std::copy(bottom, bottom + 9, expected.begin() + 3);
  EXPECT_EQ(dst.bytes, expected);
}

TEST(CopyDibRect, SourceOffsetPicksTheRightPixels) {
  TestImage src = MakeSource();
  TestImage dst = MakeImage(1, 1, 3, 24);
  // Picture (2, 1) of the source is F (stored row 0, offset 6).
  EXPECT_EQ(CopyDibRect(dst.dib, 0, 0, 1, 1, src.dib, 2, 1), 1);
  EXPECT_EQ(dst.bytes[0], 0xF0);
  EXPECT_EQ(dst.bytes[1], 0xF1);
  EXPECT_EQ(dst.bytes[2], 0xF2);
  EXPECT_EQ(dst.bytes[3], 0xEE) << "the row's padding is left alone";
}

TEST(CopyDibRect, ClipsToBothImages) {
  TestImage src = MakeSource();
  TestImage dst = MakeImage(4, 3, 12, 24);
  // At (2, 2) only 2 columns and 1 row of the destination remain.
  EXPECT_EQ(CopyDibRect(dst.dib, 2, 2, 3, 2, src.dib, 0, 0), 1);
  std::vector<uint8_t> expected(36, 0xEE);
  const uint8_t ab[6] = {0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2};
  std::copy(ab, ab + 6, expected.begin() + 6);  // picture row 2 = stored row 0, x 2
  EXPECT_EQ(dst.bytes, expected);

  // Asking for more than the source holds: clipped to its 2 x 1 from (1, 1).
  TestImage big = MakeImage(4, 3, 12, 24);
  EXPECT_EQ(CopyDibRect(big.dib, 0, 0, 4, 3, src.dib, 1, 1), 1);
  std::vector<uint8_t> expected2(36, 0xEE);
  const uint8_t ef[6] = {0xE0, 0xE1, 0xE2, 0xF0, 0xF1, 0xF2};
  std::copy(ef, ef + 6, expected2.begin() + 24);  // picture row 0 = stored row 2
  EXPECT_EQ(big.bytes, expected2);
}

TEST(CopyDibRect, OriginOutsideEitherImageCopiesNothing) {
  TestImage src = MakeSource();
  struct Case {
    const char* name;
    int32_t x, y, sourceX, sourceY;
  };
  const Case cases[] = {
      {"destination x at the width", 4, 0, 0, 0},
      {"destination y at the height", 0, 3, 0, 0},
      {"destination x negative", -1, 0, 0, 0},
      {"destination y negative", 0, -1, 0, 0},
      {"source x at the width", 0, 0, 3, 0},
      {"source y negative", 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    TestImage dst = MakeImage(4, 3, 12, 24);
    EXPECT_EQ(CopyDibRect(dst.dib, c.x, c.y, 2, 2, src.dib, c.sourceX, c.sourceY), 0) << c.name;
    EXPECT_EQ(dst.bytes, std::vector<uint8_t>(36, 0xEE)) << c.name;
  }
}

TEST(CopyDibRect, RefusesImagesItCannotCopyBetween) {
  TestImage src = MakeSource();
  TestImage deep = MakeImage(4, 3, 16, 32);
  EXPECT_EQ(CopyDibRect(deep.dib, 0, 0, 1, 1, src.dib, 0, 0), 0) << "different depths";
  TestImage shortRows = MakeImage(4, 3, 8, 24);  // 8 bytes cannot hold 4 pixels of 3
  EXPECT_EQ(CopyDibRect(shortRows.dib, 0, 0, 1, 1, src.dib, 0, 0), 0) << "rows too short";
  DibImage none{4, 3, 12, 24, nullptr};
  EXPECT_EQ(CopyDibRect(none, 0, 0, 1, 1, src.dib, 0, 0), 0) << "no pixels";
  TestImage dst = MakeImage(4, 3, 12, 24);
  EXPECT_EQ(CopyDibRect(dst.dib, 0, 0, 0, 2, src.dib, 0, 0), 0) << "zero width";
}

TEST(CopyDibRect, WholeWordsAndTheBytesAfterThem) {
  // 32-bit: each pixel is one word; 8-bit: 5 bytes = one word and one byte.
  TestImage src32 = MakeImage(2, 1, 8, 32);
  for (int i = 0; i < 8; ++i) src32.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  TestImage dst32 = MakeImage(2, 1, 8, 32);
  EXPECT_EQ(CopyDibRect(dst32.dib, 1, 0, 1, 1, src32.dib, 0, 0), 1);
  EXPECT_EQ(dst32.bytes, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 4}));

  TestImage src8 = MakeImage(5, 1, 5, 8);
  for (int i = 0; i < 5; ++i) src8.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0x10 + i);
  TestImage dst8 = MakeImage(6, 1, 6, 8);
  EXPECT_EQ(CopyDibRect(dst8.dib, 1, 0, 5, 1, src8.dib, 0, 0), 1);
  EXPECT_EQ(dst8.bytes, (std::vector<uint8_t>{0xEE, 0x10, 0x11, 0x12, 0x13, 0x14, 0xEE, 0xEE}));
}

TEST(CopyDibRect, OverlappingRowsOfOneImage) {
  // 1 pixel wide, 8-bit, 4 rows, stride 4; picture rows top to bottom hold
  // 1, 2, 3, 4 (stored bottom-up: 4, 3, 2, 1).
  TestImage img = MakeImage(1, 4, 1, 8);
  const uint8_t picture[4] = {1, 2, 3, 4};
  for (int row = 0; row < 4; ++row) img.bytes[static_cast<size_t>((3 - row) * 4)] = picture[row];
  auto pictureRow = [&](int row) { return img.bytes[static_cast<size_t>((3 - row) * 4)]; };

  // Rows 0..2 moved down by one: 1, 1, 2, 3.
  EXPECT_EQ(CopyDibRect(img.dib, 0, 1, 1, 3, img.dib, 0, 0), 3);
  EXPECT_EQ((std::array<int, 4>{pictureRow(0), pictureRow(1), pictureRow(2), pictureRow(3)}),
            (std::array<int, 4>{1, 1, 2, 3}));
  // Rows 1..3 moved up by one: 1, 2, 3, 3.
  EXPECT_EQ(CopyDibRect(img.dib, 0, 0, 1, 3, img.dib, 0, 1), 3);
  EXPECT_EQ((std::array<int, 4>{pictureRow(0), pictureRow(1), pictureRow(2), pictureRow(3)}),
            (std::array<int, 4>{1, 2, 3, 3}));
}

}  // namespace
