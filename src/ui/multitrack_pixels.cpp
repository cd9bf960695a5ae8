/*
 * Writes solid rectangles directly into the memory of a bottom-up image, for one note bar or for a
 * whole row of them. RowBarPaintFor first turns a row's pitch window and colours into tables
 * indexed by note number, and PaintNoteBars reads these tables for each bar. A 32-bit image takes
 * an inline path, which uses shifts when the zoom is a power of two; other images go through
 * FillDibRect, which checks depth and bounds itself. Both painters return the count of pixels
 * written.
 */
#include "ui/multitrack_pixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "model/seq_event.h"
#include "ui/skin_layout.h"

int64_t FillDibRect(DibImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, Rgb colour,
                    int32_t clipLeft, int32_t clipRight) {
  if (image.pixels == nullptr || (image.bitsPerPixel != 24 && image.bitsPerPixel != 32) || image.widthPx <= 0 ||
      image.heightPx <= 0)
    return 0;
  const int32_t bytes = image.bitsPerPixel / 8;
  const int64_t stride = DibStride(image.bytesPerRow);
  // A row shorter than its own pixels is refused, since the writes below would run into the next
  // row or past the buffer.
  if (stride < static_cast<int64_t>(image.widthPx) * bytes) return 0;
  const int32_t x0 = std::max({left, clipLeft, 0});
  const int32_t x1 = std::min({right, clipRight, image.widthPx - 1});
  const int32_t y0 = std::max(top, 0);
  const int32_t y1 = std::min(bottom, image.heightPx - 1);
  if (x1 < x0 || y1 < y0) return 0;
  for (int32_t y = y0; y <= y1; ++y) {
    // The picture's last row is stored first: with 100 rows, y = 0 starts 99 strides into the
    // buffer and y = 99 at its beginning.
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
  // Both edges count: x 3..5 and y 2..3 give 3 * 2 = 6 pixels.
  return static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
}

RowBarPaint RowBarPaintFor(int32_t lowNote, int32_t noteSpan, int32_t rowTop, int32_t rowHeightPx,
                           bool controllerViewOn, bool trackDisabled, const std::array<Rgb, 128>& brushes) {
  RowBarPaint r;
  for (size_t n = 0; n < 128; ++n) {
    if (!NoteBarRows(static_cast<int32_t>(n), lowNote, noteSpan, rowTop, rowHeightPx, r.top[n], r.bottom[n])) {
      // Top 1 with bottom 0 stands for "no rows". The clamps in PaintNoteBars keep that pair
      // empty, so its bottom < top test skips the bar.
      r.top[n] = 1;
      r.bottom[n] = 0;
    }
    r.plain[n] = NoteBarColour(0, controllerViewOn, trackDisabled, brushes, static_cast<uint8_t>(n));
  }
  // The marked colour is looked up once, with note 0, and then used for marked bars of every
  // pitch.
  r.marked = NoteBarColour(kFlagActiveNote, controllerViewOn, trackDisabled, brushes, 0);
  return r;
}

int64_t PaintNoteBars(DibImage& image, const std::vector<NoteBar>& bars, const RowBarPaint& paint,
                      const MultitrackLayout& layout, uint32_t viewStart, uint32_t samplesPerPixel,
                      int32_t clipLeft, int32_t clipRight) {
  int64_t written = 0;
  // The inline writes below do no checks of their own, so this repeats FillDibRect's conditions
  // for a 32-bit image.
  const bool fast = image.pixels != nullptr && image.bitsPerPixel == 32 && image.widthPx > 0 &&
                    image.heightPx > 0 && DibStride(image.bytesPerRow) >= int64_t{image.widthPx} * 4;
  const int32_t left = std::max({clipLeft, 0});
  const int32_t right = std::min(clipRight, image.widthPx - 1);
  const int64_t stride = DibStride(image.bytesPerRow);
  if (fast && samplesPerPixel != 0 && (samplesPerPixel & (samplesPerPixel - 1)) == 0) {
    // The common case: NoteBarPixels' shifts at a power-of-two zoom worked
    // out in the loop, the row's pitch rows and colours looked up once.
    const int shift = std::countr_zero(samplesPerPixel);
    std::array<int32_t, 128> tops{}, bottoms{};
    std::array<uint32_t, 128> values{};
    for (size_t n = 0; n < 128; ++n) {
      tops[n] = std::max(paint.top[n], 0);
      bottoms[n] = std::min(paint.bottom[n], image.heightPx - 1);
      const Rgb c = paint.plain[n];
      values[n] = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    }
    const uint32_t markedValue = uint32_t{paint.marked.r} << 16 | uint32_t{paint.marked.g} << 8 | paint.marked.b;
    const int64_t areaLeft = layout.trackAreaLeft;
    const int64_t limit = layout.clientWidthPx;
    for (const NoteBar& bar : bars) {
      const size_t note = bar.note & 0x7Fu;
      const int32_t top = tops[note];
      const int32_t bottom = bottoms[note];
      if (bottom < top) continue;
      // Starting no earlier than the view keeps the unsigned subtractions below from wrapping. A
      // bar that ends before this point is left to NoteBarPixels.
      const uint32_t from = std::max(bar.startSample, viewStart);
      PixelSpan span;
      if (bar.endSample >= from) {
        // With viewStart 1000 and 256 samples per pixel, a start at 1512 gives 512 >> 8 = 2 pixels
        // right of the track area's left edge.
        const int64_t l0 = areaLeft + static_cast<int64_t>((from - viewStart) >> shift);
        int64_t r0 = bar.openToEdge ? limit - 1 : areaLeft + static_cast<int64_t>((bar.endSample - viewStart) >> shift);
        // A bar shorter than one pixel still gets one column.
        r0 = std::max(r0, l0);
        // Clamped in 64 bits to -1..limit before narrowing, so a far-off position cannot overflow
        // int32_t.
        span = PixelSpan{static_cast<int32_t>(std::min(std::max(l0, int64_t{-1}), limit)),
                         static_cast<int32_t>(std::min(std::max(r0, int64_t{-1}), limit))};
      } else {
        span = NoteBarPixels(bar, layout, viewStart, samplesPerPixel);
      }
      const int32_t x0 = std::max(span.left, left);
      const int32_t x1 = std::min(span.right, right);
      if (x1 < x0) continue;
      // The flags are compared whole, so a bar with another flag value keeps its note's plain
      // colour.
      const uint32_t value = bar.flags == kFlagActiveNote || bar.flags == kFlagSelected ? markedValue : values[note];
      uint8_t* row = image.pixels + static_cast<int64_t>(image.heightPx - 1 - top) * stride + int64_t{x0} * 4;
      // One picture row down is one stride back in memory.
      for (int32_t y = top; y <= bottom; ++y, row -= stride) {
        uint8_t* p = row;
        for (int32_t x = x0; x <= x1; ++x, p += 4) std::memcpy(p, &value, 4);
      }
      written += int64_t{x1 - x0 + 1} * (bottom - top + 1);
    }
    return written;
  }
  for (const NoteBar& bar : bars) {
    const size_t note = bar.note & 0x7Fu;
    const int32_t top = std::max(paint.top[note], 0);
    const int32_t bottom = std::min(paint.bottom[note], image.heightPx - 1);
    if (bottom < top) continue;
    const PixelSpan span = NoteBarPixels(bar, layout, viewStart, samplesPerPixel);
    const Rgb c = bar.flags == kFlagActiveNote || bar.flags == kFlagSelected ? paint.marked : paint.plain[note];
    // FillDibRect clips and counts for itself, and returns 0 when the image cannot be written.
    if (!fast) {
      written += FillDibRect(image, span.left, top, span.right, bottom, c, clipLeft, clipRight);
      continue;
    }
    const int32_t x0 = std::max(span.left, left);
    const int32_t x1 = std::min(span.right, right);
    if (x1 < x0) continue;
    const uint32_t value = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    uint8_t* row = image.pixels + static_cast<int64_t>(image.heightPx - 1 - top) * stride + int64_t{x0} * 4;
    for (int32_t y = top; y <= bottom; ++y, row -= stride) {
      uint8_t* p = row;
      for (int32_t x = x0; x <= x1; ++x, p += 4) std::memcpy(p, &value, 4);
    }
    written += int64_t{x1 - x0 + 1} * (bottom - top + 1);
  }
  return written;
}
