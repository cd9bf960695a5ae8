// Drawing and file helpers of the skin generator: a cairo image per bitmap,
// the shapes the art is built from (bevelled buttons, recessed read-outs,
// lights, text in DejaVu Sans), and the writers for 24-bit BMP files and
// two-colour cursor files. Runs on the build machine only.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "ui/geometry.h"

struct Colour {
  double r, g, b;
};

// 0xRRGGBB.
constexpr Colour Hex(uint32_t rgb) {
  return Colour{static_cast<double>((rgb >> 16) & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
                static_cast<double>(rgb & 0xFF) / 255.0};
}
Colour Mix(Colour a, Colour b, double t);
Colour Lighter(Colour c, double amount);
Colour Darker(Colour c, double amount);

// The palette of the art.
namespace palette {
inline constexpr Colour kBase = Hex(0x1E2126);        // panel background
inline constexpr Colour kBaseLight = Hex(0x2A2E35);
inline constexpr Colour kBaseDeep = Hex(0x16181C);
inline constexpr Colour kEdgeDark = Hex(0x0A0B0D);
inline constexpr Colour kEdgeLight = Hex(0x4A515B);
inline constexpr Colour kFaceTop = Hex(0x41464F);     // raised button face
inline constexpr Colour kFaceBottom = Hex(0x2C3036);
inline constexpr Colour kWell = Hex(0x0D1013);        // read-out wells
inline constexpr Colour kText = Hex(0xD2D6DC);
inline constexpr Colour kTextDim = Hex(0x8C939E);
inline constexpr Colour kAccent = Hex(0x3EA6FF);
inline constexpr Colour kGreen = Hex(0x3DDC84);
inline constexpr Colour kYellow = Hex(0xFFD23E);
inline constexpr Colour kRed = Hex(0xFF4D4D);
inline constexpr Colour kOrange = Hex(0xFF9300);
inline constexpr Colour kPurple = Hex(0xB07CFF);
}  // namespace palette

// An RGB image being drawn.
class Canvas {
 public:
  Canvas(int32_t widthPx, int32_t heightPx);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  int32_t width_;
  int32_t height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Writes the canvas as a 24-bit bottom-up BMP; false on an I/O failure.
bool WriteBmp24(const Canvas& canvas, const std::string& path);

// Writes a 32 x 32 two-colour cursor from an ARGB image: pixels at least half
// opaque are drawn, light ones white and dark ones black; the rest is
// transparent.
bool WriteCursor(cairo_surface_t* argb32, int32_t hotX, int32_t hotY, const std::string& path);

// Shapes. Rectangles include both edges, as in the layout table.
void SetColour(cairo_t* cr, Colour c, double alpha = 1.0);
void FillRect(cairo_t* cr, const Rect& r, Colour c);
void VerticalGradient(cairo_t* cr, const Rect& r, Colour top, Colour bottom);
void RoundedPath(cairo_t* cr, double x, double y, double w, double h, double radius);
// A 1-pixel line along the inside of r.
void Frame(cairo_t* cr, const Rect& r, Colour c);

// A raised button filling r: dark outline, gradient face, a light top edge.
void RaisedButton(cairo_t* cr, const Rect& r, Colour tint = palette::kFaceTop, double glow = 0.0,
                  Colour glowColour = palette::kAccent);
// A recessed well (read-outs, boxes).
void Well(cairo_t* cr, const Rect& r, Colour fill = palette::kWell);
// A horizontal light bar centred in r, off or lit in its colour.
void LightBar(cairo_t* cr, const Rect& r, Colour colour, bool lit);

enum class Align { kLeft, kCentre, kRight };

// Text in DejaVu Sans with its box centred vertically on cy.
void Text(cairo_t* cr, const std::string& text, double x, double cy, double sizePx, Colour c, bool bold = true,
          Align align = Align::kCentre);
// The same, rotated a quarter turn counter-clockwise, centred on (cx, cy).
void TextUp(cairo_t* cr, const std::string& text, double cx, double cy, double sizePx, Colour c);
double TextWidth(cairo_t* cr, const std::string& text, double sizePx, bool bold = true);

// Icons centred on (cx, cy) with the given half-size.
void TriangleRight(cairo_t* cr, double cx, double cy, double half, Colour c);
void TriangleUp(cairo_t* cr, double cx, double cy, double half, Colour c);
void TriangleDown(cairo_t* cr, double cx, double cy, double half, Colour c);
void TriangleLeft(cairo_t* cr, double cx, double cy, double half, Colour c);
