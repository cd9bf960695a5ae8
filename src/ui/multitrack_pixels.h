// Pixels the multitrack window writes straight into its off-screen image:
// the note bars, thousands of small rectangles a drawing, which would cost a
// system call each. Portable: works on the image's bits (ui/geometry.h).
//
// Window thread, or the redraw worker under the display lock; the caller
// has flushed the system's pending drawing into the image first.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/geometry.h"
#include "ui/multitrack_model.h"

// Fills left..right x top..bottom (both edges inside, rows counted from the
// picture's top) of a bottom-up 24- or 32-bit image with `colour` (blue,
// green, red in memory; the fourth byte of a 32-bit pixel 0), clipped to the
// image and to clipLeft..clipRight. Returns the number of pixels written (0
// for an image of another depth or without pixels).
int64_t FillDibRect(DibImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, Rgb colour,
                    int32_t clipLeft, int32_t clipRight);

// What the bars of one row need, worked out once a row: the pixel rows of
// each note number (top > bottom when it lies outside the pitch window) and
// the colour of an unmarked and of a marked (active or selected) bar.
struct RowBarPaint {
  std::array<int32_t, 128> top{};
  std::array<int32_t, 128> bottom{};
  std::array<Rgb, 128> plain{};
  Rgb marked{255, 255, 255};
};
// The row's pitch geometry and colours (NoteBarRows, NoteBarColour).
RowBarPaint RowBarPaintFor(int32_t lowNote, int32_t noteSpan, int32_t rowTop, int32_t rowHeightPx,
                           bool controllerViewOn, bool trackDisabled, const std::array<Rgb, 128>& brushes);
// Fills every bar of the row (NoteBarPixels, clipped to clipLeft..clipRight)
// into the image. Returns the pixels written.
int64_t PaintNoteBars(DibImage& image, const std::vector<NoteBar>& bars, const RowBarPaint& paint,
                      const MultitrackLayout& layout, uint32_t viewStart, uint32_t samplesPerPixel,
                      int32_t clipLeft, int32_t clipRight);
