// Note bars written straight into a 24-bit bottom-up image: the rows land
// upside down in memory, the bytes in blue, green, red order, the rectangle
// clipped to the image and to the note area.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "model/seq_event.h"
#include "ui/multitrack_model.h"

#include "ui/multitrack_pixels.h"
#include "ui/skin_layout.h"

namespace {

TEST(MultitrackPixels, FillsClipsAndKeepsTheRest) {
  // 5 x 4 pixels: 15 bytes a row, stored 16 apart.
  std::vector<uint8_t> bits(16 * 4, 0);
  DibImage image{5, 4, 15, 24, bits.data()};
  const Rgb colour{10, 20, 30};
  // x 1..3, y 1..2 inside the clip 2..4: x 2..3 of rows 1 and 2.
  EXPECT_EQ(FillDibRect(image, 1, 1, 3, 2, colour, 2, 4), 4);
  auto at = [&](int x, int y) {
    const uint8_t* p = &bits[static_cast<size_t>((3 - y) * 16 + x * 3)];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> set{30, 20, 10}, clear{0, 0, 0};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(at(x, y), (x >= 2 && x <= 3 && y >= 1 && y <= 2) ? set : clear) << x << "," << y;
  // The padding byte of each stored row stays.
  bits[15] = 0xAB;
  EXPECT_EQ(FillDibRect(image, -5, -5, 100, 100, colour, -100, 100), 20);
  EXPECT_EQ(bits[15], 0xAB);
  // Outside, inverted, another depth or no pixels: nothing.
  EXPECT_EQ(FillDibRect(image, 6, 0, 9, 3, colour, 0, 9), 0);
  EXPECT_EQ(FillDibRect(image, 3, 0, 1, 3, colour, 0, 9), 0);
  DibImage other = image;
  other.bitsPerPixel = 16;
  EXPECT_EQ(FillDibRect(other, 0, 0, 1, 1, colour, 0, 9), 0);
  DibImage none{5, 4, 15, 24, nullptr};
  EXPECT_EQ(FillDibRect(none, 0, 0, 1, 1, colour, 0, 9), 0);
}

// 32 bits a pixel: blue, green, red and a zero byte; 3 x 2 pixels, 12
// bytes a row.
TEST(MultitrackPixels, ThirtyTwoBitPixels) {
  std::vector<uint8_t> bits(12 * 2, 0xEE);
  DibImage image{3, 2, 12, 32, bits.data()};
  EXPECT_EQ(FillDibRect(image, 1, 0, 2, 0, Rgb{1, 2, 3}, 0, 9), 2);
  // Row 0 from the top is stored last.
  const std::vector<uint8_t> row0(bits.begin() + 12, bits.end());
  EXPECT_EQ(row0, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 3, 2, 1, 0, 3, 2, 1, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.begin() + 12), std::vector<uint8_t>(12, 0xEE));
}

// A row of bars painted into a 32-bit image is what filling each bar in
// turn (its pixels, pitch rows and colour) leaves, whatever the zoom: bars
// starting before the view, ending before it, open to the edge, marked,
// outside the row's pitches, overlapping; an image wider than the window.
TEST(MultitrackPixels, RowOfBarsIsEachBarFilledInTurn) {
  MultitrackLayout layout;
  layout.trackAreaLeft = 10;
  layout.clientWidthPx = 60;
  std::array<Rgb, 128> brushes{};
  for (size_t n = 0; n < 128; ++n)
    brushes[n] = Rgb{static_cast<uint8_t>(n * 2), static_cast<uint8_t>(255 - n), static_cast<uint8_t>(n * 7)};
  const RowBarPaint paint = RowBarPaintFor(40, 12, 2, 30, false, false, brushes);
  std::mt19937 random(15);
  for (uint32_t spp : {1u, 64u, 4096u, 100u, 3000u}) {
    for (uint32_t viewStart : {0u, 123456u}) {
      std::vector<NoteBar> bars;
      const uint32_t viewEnd = viewStart + 50 * spp;
      for (int i = 0; i < 400; ++i) {
        NoteBar b;
        const int64_t start = int64_t{viewStart} - 20 * int64_t{spp} + random() % (80 * spp);
        b.startSample = static_cast<uint32_t>(std::max<int64_t>(start, 0));
        b.endSample = b.startSample + random() % (10 * spp);
        b.openToEdge = random() % 8 == 0;
        if (b.openToEdge) b.endSample = viewEnd;
        b.note = static_cast<uint8_t>(30 + random() % 30);
        const uint8_t flags[] = {0, kFlagActiveNote, kFlagSelected, 0x40};
        b.flags = flags[random() % 4];
        bars.push_back(b);
      }
      for (std::array<int32_t, 2> clip : {std::array<int32_t, 2>{10, 59}, std::array<int32_t, 2>{25, 40}}) {
        std::vector<uint8_t> bits(64 * 4 * 40, 0xEE), expected = bits;
        DibImage image{64, 40, 64 * 4, 32, bits.data()};
        DibImage reference{64, 40, 64 * 4, 32, expected.data()};
        int64_t filled = 0;
        for (const NoteBar& b : bars) {
          const size_t n = b.note & 0x7F;
          const Rgb c = b.flags == kFlagActiveNote || b.flags == kFlagSelected ? paint.marked : paint.plain[n];
          const PixelSpan span = NoteBarPixels(b, layout, viewStart, spp);
          filled += FillDibRect(reference, span.left, paint.top[n], span.right, paint.bottom[n], c, clip[0], clip[1]);
        }
        EXPECT_GT(filled, 0);
        EXPECT_EQ(PaintNoteBars(image, bars, paint, layout, viewStart, spp, clip[0], clip[1]), filled)
            << spp << " " << viewStart << " " << clip[0];
        EXPECT_EQ(bits, expected) << spp << " " << viewStart << " " << clip[0];
      }
    }
  }
}

}  // namespace
