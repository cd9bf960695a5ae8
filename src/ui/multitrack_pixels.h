// Pixels the multitrack window writes straight into its off-screen image:
// the note bars, thousands of small rectangles a drawing, which would cost a
// system call each. Portable: works on the image's bits (ui/geometry.h).
//
// Window thread, or the redraw worker under the display lock; the caller
// has flushed the system's pending drawing into the image first.
#pragma once

#include <cstdint>

#include "ui/geometry.h"

struct Rgb;

// Fills left..right x top..bottom (both edges inside, rows counted from the
// picture's top) of a bottom-up 24- or 32-bit image with `colour` (blue,
// green, red in memory; the fourth byte of a 32-bit pixel 0), clipped to the
// image and to clipLeft..clipRight. Returns the number of pixels written (0
// for an image of another depth or without pixels).
int64_t FillDibRect(DibImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, Rgb colour,
                    int32_t clipLeft, int32_t clipRight);
