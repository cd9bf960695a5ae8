/*
 * Computes pixel positions for windows, button faces and the two note-area axes, and copies pixel
 * blocks between in-memory images. Rectangles include both edges, which is why widths carry a + 1
 * and last columns a - 1. The functions keep no state and return new values; CopyDibRect alone
 * writes to memory it is given. The axis conversions widen to 64 bits before they subtract or
 * multiply and clamp the input or the result, so extreme samples and coordinates do not wrap.
 */
#include "ui/geometry.h"

#include <algorithm>
#include <cstring>
#include <limits>

bool RectContains(const Rect& r, Point pt, int32_t dx, int32_t dy) {
  return pt.x >= r.left + dx && pt.x <= r.right + dx && pt.y >= r.top + dy && pt.y <= r.bottom + dy;
}

Rect IntersectRects(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet all give the same default value, so such results compare equal
  // with ==.
  return RectEmpty(r) ? Rect{} : r;
}

BlitSpan RestoreSpan(const Rect& r, int32_t dx, int32_t dy) {
  if (RectEmpty(r)) return BlitSpan{};
  return BlitSpan{r.left + dx, r.top + dy, RectWidth(r), RectHeight(r), r.left, r.top};
}

BlitSpan SunkenFaceSpan(const Rect& r) {
  // For (0, 0)-(19, 19) this copies 17 x 17 pixels to columns 2 to 18, so column 19 and row 19
  // keep their pixels.
  return BlitSpan{r.left + 2, r.top + 2, std::max(0, r.right - r.left - 2), std::max(0, r.bottom - r.top - 2),
                  r.left, r.top + 2};
}

BlitSpan PressedSpan(const Rect& r) {
  // For (0, 0)-(19, 19) the 18 x 18 pixels at 1 to 18 land on 2 to 19, so the far edges are
  // overwritten.
  return BlitSpan{r.left + 2, r.top + 2, std::max(0, r.right - r.left - 1), std::max(0, r.bottom - r.top - 1),
                  r.left + 1, r.top + 1};
}

namespace {

// Moves [low, high] the least distance to lie inside [minLow, maxHigh]; when
// it is longer than that range its low end is kept at minLow.
int32_t ShiftIntoRange(int32_t low, int32_t high, int32_t minLow, int32_t maxHigh) {
  int32_t shift = 0;
  if (high > maxHigh) shift = maxHigh - high;
  // This test comes second so that the low end wins. In the range 0 to 99, 50 to 119 shifts by -20
  // to 30 to 99, but 50 to 169 would start at -20, so its shift becomes -50 and it covers 0 to
  // 119.
  if (low + shift < minLow) shift = minLow - low;
  return shift;
}

}  // namespace

Rect KeepInside(const Rect& r, const Rect& bounds, int32_t marginPx) {
  const int32_t dx = ShiftIntoRange(r.left, r.right, bounds.left + marginPx, bounds.right - marginPx);
  const int32_t dy = ShiftIntoRange(r.top, r.bottom, bounds.top + marginPx, bounds.bottom - marginPx);
  return ShiftRect(r, dx, dy);
}

Rect PlaceBesideMouse(Point mouse, Size s, int32_t offsetPx, const Rect& screen) {
  Rect r = RectAt(mouse.x + offsetPx, mouse.y + offsetPx, s);
  // Taking off the offset as well puts the right edge one pixel left of the mouse: with the mouse
  // at 100, offset 4 and width 50, 104 to 153 becomes 50 to 99.
  if (r.right > screen.right) r = ShiftRect(r, -(s.widthPx + offsetPx), 0);
  if (r.bottom > screen.bottom) r = ShiftRect(r, 0, -(s.heightPx + offsetPx));
  return KeepInside(r, screen, 0);
}

Rect KeepTitleOnScreen(const Rect& r, const Rect& screen, int32_t stripPx, int32_t minVisiblePx) {
  // The strip and the visible width are limited to the rectangle's own size and are at least 1, so
  // a small window is not asked to show more than it has.
  const int32_t strip = std::max(1, std::min(stripPx, RectHeight(r)));
  const int32_t visible = std::max(1, std::min(minVisiblePx, RectWidth(r)));
  int32_t dx = 0;
  // With a screen of 0 to 1023 and 40 pixels visible, a right edge below 39 moves to 39 and a left
  // edge above 984 moves to 984.
  if (r.right < screen.left + visible - 1) dx = screen.left + visible - 1 - r.right;
  if (r.left > screen.right - visible + 1) dx = screen.right - visible + 1 - r.left;
  const int32_t dy = ShiftIntoRange(r.top, r.top + strip - 1, screen.top, screen.bottom);
  return ShiftRect(r, dx, dy);
}

namespace {

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division truncates toward zero, which would put samples on both sides of viewStart into
  // one pixel column. At 10 samples per pixel, a distance of -1 must give -1, not 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

int32_t SampleToX(uint32_t sample, uint32_t viewStart, uint32_t samplesPerPixel, int32_t areaLeft) {
  // A zoom of 0 counts as 1, which avoids a division by zero; XToSample does the same, so the two
  // directions agree.
  const int64_t perPixel = samplesPerPixel == 0 ? 1 : samplesPerPixel;
  const int64_t delta = static_cast<int64_t>(sample) - static_cast<int64_t>(viewStart);
  return ClampToInt32(areaLeft + FloorDiv(delta, perPixel));
}

uint32_t XToSample(int32_t x, uint32_t viewStart, uint32_t samplesPerPixel, int32_t areaLeft) {
  const int64_t perPixel = samplesPerPixel == 0 ? 1 : samplesPerPixel;
  const int64_t sample = static_cast<int64_t>(viewStart) + (static_cast<int64_t>(x) - areaLeft) * perPixel;
  return static_cast<uint32_t>(std::clamp<int64_t>(sample, 0, 0xFFFFFFFFll));
}

int32_t ValueToY(int32_t value, int32_t maxValue, int32_t topY, int32_t heightPx) {
  // Without a usable range or with at most one row, every value sits on the bottom row.
  if (maxValue <= 0 || heightPx <= 1) return topY + std::max(0, heightPx - 1);
  const int64_t span = heightPx - 1;
  const int64_t v = std::clamp(value, 0, maxValue);
  // Doubling both sides rounds in integers. With maxValue 127 and 101 rows, value 64 gives 12927 /
  // 254 = 50 rows up, and YToValue turns 50 back into 12800 / 200 = 64.
  const int64_t up = (v * span * 2 + maxValue) / (2 * static_cast<int64_t>(maxValue));  // half up
  return ClampToInt32(topY + span - up);
}

int32_t YToValue(int32_t y, int32_t maxValue, int32_t topY, int32_t heightPx) {
  if (maxValue <= 0 || heightPx <= 1) return 0;
  const int64_t span = heightPx - 1;
  const int64_t up = std::clamp<int64_t>(static_cast<int64_t>(topY) + span - y, 0, span);
  return static_cast<int32_t>((up * maxValue * 2 + span) / (2 * span));
}

namespace {

bool UsableDib(const DibImage& image, int32_t bytesPerPixel) {
  if (image.pixels == nullptr || image.widthPx <= 0 || image.heightPx <= 0) return false;
  const int64_t rowBytes = static_cast<int64_t>(image.widthPx) * bytesPerPixel;
  // The padded stride is compared, so a bytesPerRow a few bytes short passes when the padding
  // makes up the difference.
  return image.bytesPerRow > 0 && DibStride(image.bytesPerRow) >= rowBytes;
}

uint8_t* RowStart(const DibImage& image, int32_t rowFromTop, int32_t x, int32_t bytesPerPixel) {
  // Row 0 of a picture 10 rows high is stored row 9. The caller must have checked the row and x,
  // since nothing is clipped here.
  const size_t stride = static_cast<size_t>(DibStride(image.bytesPerRow));
  const size_t storedRow = static_cast<size_t>(image.heightPx - 1 - rowFromTop);
  return image.pixels + storedRow * stride + static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel);
}

}  // namespace

int32_t CopyDibRect(DibImage& dest, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx,
                    const DibImage& source, int32_t sourceX, int32_t sourceY) {
  if (dest.bitsPerPixel != source.bitsPerPixel || dest.bitsPerPixel <= 0 || dest.bitsPerPixel % 8 != 0) {
    return 0;
  }
  const int32_t bytesPerPixel = dest.bitsPerPixel / 8;
  if (!UsableDib(dest, bytesPerPixel) || !UsableDib(source, bytesPerPixel)) return 0;
  // An origin outside either image copies nothing; the rest is clipped to
  // what both images hold.
  if (x < 0 || y < 0 || x >= dest.widthPx || y >= dest.heightPx) return 0;
  if (sourceX < 0 || sourceY < 0 || sourceX >= source.widthPx || sourceY >= source.heightPx) return 0;
  const int32_t width = std::min({widthPx, dest.widthPx - x, source.widthPx - sourceX});
  const int32_t height = std::min({heightPx, dest.heightPx - y, source.heightPx - sourceY});
  if (width <= 0 || height <= 0) return 0;

  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  // Within one image the rows may overlap: walk them in the order that reads
  // every source row before it is written.
  const bool backwards = dest.pixels == source.pixels &&
                         RowStart(dest, y, x, bytesPerPixel) < RowStart(source, sourceY, sourceX, bytesPerPixel);
  for (int32_t i = 0; i < height; ++i) {
    // Stored rows run bottom-up, so counting picture rows upward walks down through memory. That
    // suits a destination at the higher address; one at the lower address has to start with the
    // last picture row.
    const int32_t row = backwards ? height - 1 - i : i;
    // A sideways move within one image overlaps inside a single row, which memmove allows and
    // memcpy does not.
    std::memmove(RowStart(dest, y + row, x, bytesPerPixel), RowStart(source, sourceY + row, sourceX, bytesPerPixel),
                 rowBytes);
  }
  return height;
}
