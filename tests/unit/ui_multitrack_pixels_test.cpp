// Note bars written straight into a 24-bit bottom-up image: the rows land
// upside down in memory, the bytes in blue, green, red order, the rectangle
// clipped to the image and to the note area.
#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
