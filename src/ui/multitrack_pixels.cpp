#include "ui/multitrack_pixels.h"

#include <algorithm>
#include <cstring>

#include "ui/skin_layout.h"

int64_t FillDibRect(DibImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, Rgb colour,
                    int32_t clipLeft, int32_t clipRight) {
  if (image.pixels == nullptr || (image.bitsPerPixel != 24 && image.bitsPerPixel != 32) || image.widthPx <= 0 ||
      image.heightPx <= 0)
    return 0;
  const int32_t bytes = image.bitsPerPixel / 8;
  const int64_t stride = DibStride(image.bytesPerRow);
  if (stride < static_cast<int64_t>(image.widthPx) * bytes) return 0;
  const int32_t x0 = std::max({left, clipLeft, 0});
  const int32_t x1 = std::min({right, clipRight, image.widthPx - 1});
  const int32_t y0 = std::max(top, 0);
  const int32_t y1 = std::min(bottom, image.heightPx - 1);
  if (x1 < x0 || y1 < y0) return 0;
  for (int32_t y = y0; y <= y1; ++y) {
    uint8_t* p = image.pixels + static_cast<int64_t>(image.heightPx - 1 - y) * stride + static_cast<int64_t>(x0) * bytes;
    if (bytes == 4) {
      const uint32_t value = uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
      for (int32_t x = x0; x <= x1; ++x, p += 4) std::memcpy(p, &value, 4);
      continue;
    }
    for (int32_t x = x0; x <= x1; ++x, p += 3) {
      p[0] = colour.b;
      p[1] = colour.g;
      p[2] = colour.r;
    }
  }
  return static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
}
