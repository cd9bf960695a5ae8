// Screen geometry shared by the windows: rectangles with both edges inside
// (the convention of every layout table of the plug-in), placing windows on
// the screen, the time axis (host sample <-> x) and value axes (value <-> y),
// and the direct pixel copy between device-independent images. Portable: the
// window layer converts to and from the system's own rectangle at its edge.
#pragma once

#include <cstdint>

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

struct Size {
  int32_t widthPx = 0;
  int32_t heightPx = 0;
};

// Both edges belong to the rectangle: (10, 10)-(19, 19) is 10 x 10 pixels.
// An empty rectangle has right < left or bottom < top.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;
};

constexpr int32_t RectWidth(const Rect& r) { return r.right - r.left + 1; }
constexpr int32_t RectHeight(const Rect& r) { return r.bottom - r.top + 1; }
constexpr bool RectEmpty(const Rect& r) { return r.right < r.left || r.bottom < r.top; }
constexpr Rect ShiftRect(const Rect& r, int32_t dx, int32_t dy) {
  return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
constexpr Rect RectAt(int32_t left, int32_t top, Size s) {
  return Rect{left, top, left + s.widthPx - 1, top + s.heightPx - 1};
}
constexpr bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
constexpr bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator==(const Size& a, const Size& b) {
  return a.widthPx == b.widthPx && a.heightPx == b.heightPx;
}

// Whether pt lies in r shifted by dx, dy; the right and bottom edges count
// as inside.
bool RectContains(const Rect& r, Point pt, int32_t dx = 0, int32_t dy = 0);

// The intersection (empty when they do not meet).
Rect IntersectRects(const Rect& a, const Rect& b);

// One block transfer: copy widthPx x heightPx pixels from (sourceX, sourceY)
// to (destX, destY).
struct BlitSpan {
  int32_t destX = 0;
  int32_t destY = 0;
  int32_t widthPx = 0;
  int32_t heightPx = 0;
  int32_t sourceX = 0;
  int32_t sourceY = 0;
};

// Restoring a region: the source's pixels inside r (both edges) go to the
// same rectangle shifted by dx, dy. An empty r gives a 0 x 0 span.
BlitSpan RestoreSpan(const Rect& r, int32_t dx, int32_t dy);

// The pushed-in face of a button whose lit image is its own background:
// the background from (left, top + 2) copied to (left + 2, top + 2),
// (right - left - 2) x (bottom - top - 2) pixels.
BlitSpan SunkenFaceSpan(const Rect& r);

// The press animation: the rectangle inset by one pixel, moved one pixel
// right and down.
BlitSpan PressedSpan(const Rect& r);

// Moves the rectangle (keeping its size) so that it lies inside bounds with
// margin pixels to spare, preferring to keep its left and top edges visible
// when it is larger than bounds.
Rect KeepInside(const Rect& r, const Rect& bounds, int32_t marginPx);

// A window of size s placed offset pixels right of and below the mouse; where
// it would cross the right or bottom edge of screen it is put on the other
// side of the mouse instead (shifted left or up by its size plus offset), and
// then kept inside the screen.
Rect PlaceBesideMouse(Point mouse, Size s, int32_t offsetPx, const Rect& screen);

// Keeps at least the top stripPx pixels (a title bar) of r on the screen:
// r is moved the least distance so that its strip meets screen, at least
// minVisiblePx wide.
Rect KeepTitleOnScreen(const Rect& r, const Rect& screen, int32_t stripPx, int32_t minVisiblePx);

// The time axis of the note area: a host sample position lies at
// x = areaLeft + (sample - viewStart) / samplesPerPixel (integer division,
// positions left of viewStart give x left of areaLeft, never wrapping);
// an x gives viewStart + (x - areaLeft) * samplesPerPixel, 0 for x left of
// the area when that would go below 0, saturated at 0xFFFFFFFF.
int32_t SampleToX(uint32_t sample, uint32_t viewStart, uint32_t samplesPerPixel, int32_t areaLeft);
uint32_t XToSample(int32_t x, uint32_t viewStart, uint32_t samplesPerPixel, int32_t areaLeft);

// A value axis: value 0 at the bottom row of a band of heightPx pixels whose
// top is topY, maxValue at its top row; linear with rounding half up. YToValue
// is the inverse, clamped to 0..maxValue.
int32_t ValueToY(int32_t value, int32_t maxValue, int32_t topY, int32_t heightPx);
int32_t YToValue(int32_t y, int32_t maxValue, int32_t topY, int32_t heightPx);

// A device-independent image in memory: rows stored bottom-up (the last row
// of the picture first), each bytesPerRow bytes rounded up to a multiple of
// four, bitsPerPixel a whole number of bytes (8, 16, 24 or 32).
struct DibImage {
  int32_t widthPx = 0;
  int32_t heightPx = 0;
  int32_t bytesPerRow = 0;
  int32_t bitsPerPixel = 24;
  uint8_t* pixels = nullptr;
};

// The row stride used for bytesPerRow: rounded up to a multiple of four.
constexpr int32_t DibStride(int32_t bytesPerRow) { return (bytesPerRow + 3) & ~3; }

// Copies widthPx x heightPx pixels from (sourceX, sourceY) of source to
// (x, y) of dest, rows counted from the top of the picture. Nothing is copied
// when either origin lies outside its image; otherwise the width and height
// are clipped to what both images hold. Images of different pixel depths, or
// without pixels, or whose bytesPerRow cannot hold a row, copy nothing. The
// two may be the same image (overlapping rows are safe). Returns the
// number of rows copied. Callers hold the blit lock when either image is
// shared with another thread.
int32_t CopyDibRect(DibImage& dest, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx,
                    const DibImage& source, int32_t sourceX, int32_t sourceY);
