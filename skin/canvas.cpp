/*
 * Draws shapes, lights and text through cairo and writes the results as BMP and cursor files. A
 * Canvas owns an image surface and its context; the shape functions take only the context, so they
 * work on other surfaces too. Composite shapes are built in layers, a dark base, a gradient or
 * fill, then edge lines, so the order of calls decides what stays visible. Colour, line width and
 * font stay set on the context after a call, so painting helpers set their own source first. The
 * two writers flush the surface, assemble the complete file in memory and hand it over in one
 * piece.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

// Linear per channel: t = 0 gives a, t = 1 gives b, and 0.2 to 0.6 at t = 0.25 gives 0.3. t is not
// clamped, so callers keep it within 0..1.
Colour Mix(Colour a, Colour b, double t) {
  return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Moves each channel by a fraction of its remaining distance to white: 0.4 with amount 0.5 becomes
// 0.7.
Colour Lighter(Colour c, double amount) { return Mix(c, Colour{1, 1, 1}, amount); }
Colour Darker(Colour c, double amount) { return Mix(c, Colour{0, 0, 0}, amount); }

// Members are initialised in the order the class declares them, so surface_ must stay declared
// before cr_, which is created from it.
Canvas::Canvas(int32_t widthPx, int32_t heightPx)
    : width_(widthPx),
      height_(heightPx),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, widthPx, heightPx)),
      cr_(cairo_create(surface_)) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Grey anti-aliasing, not subpixel, keeps coloured fringes out of the saved bitmap.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr_, options);
  // The context keeps its own copy of the options, so this one can go at once.
  cairo_font_options_destroy(options);
  // A new RGB24 surface is black; painting it gives untouched areas the panel background.
  SetColour(cr_, palette::kBase);
  cairo_paint(cr_);
}

Canvas::~Canvas() {
  // The context holds a reference to the surface, so both calls are needed to release the pixels.
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

namespace {

// Little-endian whatever the host order, and only the low 16 bits are kept: 0x1234 is stored as 34
// 12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// BITMAPINFOHEADER.
void PutInfoHeader(std::vector<uint8_t>& out, int32_t width, int32_t height, uint16_t bitCount, uint32_t imageBytes,
                   uint32_t coloursUsed) {
  // The header's own size: nine 4-byte fields and two 2-byte ones make 40 bytes, which both
  // writers count in their offsets and sizes.
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  // A positive height means that rows are stored bottom-up, which is how both callers supply them.
  Put32(out, static_cast<uint32_t>(height));
  // Colour planes; the format requires 1.
  Put16(out, 1);
  Put16(out, bitCount);
  Put32(out, 0);  // BI_RGB
  Put32(out, imageBytes);
  // Pixels per metre: 72 / 0.0254 = 2834.6, rounded up.
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, coloursUsed);
  Put32(out, 0);
}

bool WriteFile(const std::vector<uint8_t>& bytes, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is evaluated first so the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool WriteBmp24(const Canvas& canvas, const std::string& path) {
  // Completes pending drawing before the pixel memory is read directly.
  cairo_surface_flush(canvas.surface());
  const int32_t w = canvas.width();
  const int32_t h = canvas.height();
  // BMP rows are padded to a multiple of four bytes: 55 pixels take 165 bytes, stored as 168; 404
  // pixels take 1212 and need no padding.
  const uint32_t stride = static_cast<uint32_t>((w * 3 + 3) & ~3);
  const uint32_t imageBytes = stride * static_cast<uint32_t>(h);
  std::vector<uint8_t> out;
  out.reserve(54 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + imageBytes);
  Put32(out, 0);
  // Pixels start after the 14-byte file header and the 40-byte info header; 24-bit images have no
  // colour table in between.
  Put32(out, 54);
  PutInfoHeader(out, w, h, 24, imageBytes, 0);
  const uint8_t* data = cairo_image_surface_get_data(canvas.surface());
  // Cairo's row length, at four bytes per pixel, is independent of the file's stride.
  const int srcStride = cairo_image_surface_get_stride(canvas.surface());
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * srcStride;
    for (int32_t x = 0; x < w; ++x) {
      // RGB24 is one native-endian 32-bit word 0x00RRGGBB: on this little-endian
      // machine the bytes are B, G, R, unused -- the order a BMP stores.
      const uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
      out.push_back(static_cast<uint8_t>(px));
      out.push_back(static_cast<uint8_t>(px >> 8));
      out.push_back(static_cast<uint8_t>(px >> 16));
    }
    // Fills the row up to the stride: three zero bytes for a width of 55, none for 404.
    for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad) out.push_back(0);
  }
  return WriteFile(out, path);
}

// The surface must be an ARGB32 image of at least 32 x 32 pixels, because that fixed area is read
// whatever its real size. Each pixel sets at most one mask bit: AND for transparent, XOR for
// white, neither for black.
bool WriteCursor(cairo_surface_t* argb32, int32_t hotX, int32_t hotY, const std::string& path) {
  cairo_surface_flush(argb32);
  const int32_t size = 32;
  const uint8_t* data = cairo_image_surface_get_data(argb32);
  const int stride = cairo_image_surface_get_stride(argb32);
  // Masks of 32 one-bit pixels per row (4 bytes, already a multiple of four),
  // bottom-up: the colour (XOR) mask, then the transparency (AND) mask.
  std::vector<uint8_t> colourMask(static_cast<size_t>(size) * 4, 0);
  std::vector<uint8_t> andMask(static_cast<size_t>(size) * 4, 0);
  for (int32_t y = 0; y < size; ++y) {
    const int32_t stored = size - 1 - y;
    for (int32_t x = 0; x < size; ++x) {
      const uint32_t px = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
      const uint32_t alpha = px >> 24;
      // The leftmost pixel is the highest bit. For x = 10, y = 0 the stored row is 31, so the byte
      // is 31 * 4 + 1 = 125 and the bit 0x20.
      const size_t byte = static_cast<size_t>(stored) * 4 + static_cast<size_t>(x / 8);
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      // Skipping the colour bit matters: with both mask bits set the pixel would invert the screen
      // instead of leaving it alone.
      if (alpha < 128) {
        andMask[byte] |= bit;  // transparent
        continue;
      }
      // Premultiplied: compare the colour against half the alpha.
      const uint32_t luminance = ((px >> 16 & 0xFF) * 3 + (px >> 8 & 0xFF) * 6 + (px & 0xFF)) / 10;
      // Example: grey stored as 100 at alpha 180 has luminance 100, and 200 >= 180 makes it white.
      if (luminance * 2 >= alpha) colourMask[byte] |= bit;  // white
    }
  }
  // Info header, two 4-byte palette entries and two masks of 128 bytes: 40 + 8 + 256 = 304.
  const uint32_t imageBytes = 40 + 8 + static_cast<uint32_t>(colourMask.size() + andMask.size());
  std::vector<uint8_t> out;
  Put16(out, 0);  // reserved
  Put16(out, 2);  // cursor
  Put16(out, 1);  // one image
  out.push_back(static_cast<uint8_t>(size));
  out.push_back(static_cast<uint8_t>(size));
  out.push_back(2);  // colours
  out.push_back(0);
  // In a cursor entry these two fields hold the hot spot, counted from the top left.
  Put16(out, static_cast<uint32_t>(hotX));
  Put16(out, static_cast<uint32_t>(hotY));
  Put32(out, imageBytes);
  Put32(out, 22);  // offset of the image: after this 6 + 16 byte header
  // The height is doubled to 64 because the header covers both masks stacked.
  PutInfoHeader(out, size, size * 2, 1, static_cast<uint32_t>(colourMask.size() + andMask.size()), 2);
  // The palette order gives the colour mask its meaning: a clear bit picks entry 0, a set bit
  // entry 1.
  Put32(out, 0x00000000);  // black
  Put32(out, 0x00FFFFFF);  // white
  out.insert(out.end(), colourMask.begin(), colourMask.end());
  out.insert(out.end(), andMask.begin(), andMask.end());
  return WriteFile(out, path);
}

void SetColour(cairo_t* cr, Colour c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void FillRect(cairo_t* cr, const Rect& r, Colour c) {
  cairo_rectangle(cr, r.left, r.top, RectWidth(r), RectHeight(r));
  SetColour(cr, c);
  cairo_fill(cr);
}

void VerticalGradient(cairo_t* cr, const Rect& r, Colour top, Colour bottom) {
  // Ends at the lower edge of the last row, since r.bottom is itself part of the rectangle.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, r.top, 0, r.bottom + 1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_rectangle(cr, r.left, r.top, RectWidth(r), RectHeight(r));
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void RoundedPath(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // Limits the radius to half the shorter side so that opposite corners cannot overlap; a 4 x 4
  // box with radius 10 gets radius 2.
  const double r = std::min({radius, w / 2, h / 2});
  // Without this, cairo would draw a line from any current point to the first arc. The arcs then
  // join each other by straight sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void Frame(cairo_t* cr, const Rect& r, Colour c) {
  // A 1-pixel stroke straddles its path, so the half-pixel inset lands it exactly on the outermost
  // pixels of r.
  cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, RectWidth(r) - 1, RectHeight(r) - 1);
  SetColour(cr, c);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void RaisedButton(cairo_t* cr, const Rect& r, Colour tint, double glow, Colour glowColour) {
  FillRect(cr, r, palette::kEdgeDark);
  const Rect face{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  Colour top = tint;
  // The lower colour goes 85% of the way to the standard face bottom, so a tint shows mainly at
  // the top.
  Colour bottom = Mix(tint, palette::kFaceBottom, 0.85);
  if (glow > 0) {
    top = Mix(top, glowColour, glow * 0.55);
    bottom = Mix(bottom, glowColour, glow * 0.35);
  }
  VerticalGradient(cr, face, top, bottom);
  // Light top edge and a softer left edge; darker bottom.
  cairo_set_line_width(cr, 1);
  // Edge colours derive from the face colours after the glow is mixed in, so they follow it.
  SetColour(cr, Lighter(top, 0.18));
  cairo_move_to(cr, face.left, face.top + 0.5);
  cairo_line_to(cr, face.right + 1, face.top + 0.5);
  cairo_stroke(cr);
  SetColour(cr, Lighter(top, 0.08), 0.7);
  cairo_move_to(cr, face.left + 0.5, face.top + 1);
  cairo_line_to(cr, face.left + 0.5, face.bottom + 1);
  cairo_stroke(cr);
  SetColour(cr, Darker(bottom, 0.35));
  cairo_move_to(cr, face.left, face.bottom + 0.5);
  cairo_line_to(cr, face.right + 1, face.bottom + 0.5);
  cairo_stroke(cr);
}

void Well(cairo_t* cr, const Rect& r, Colour fill) {
  FillRect(cr, r, palette::kEdgeDark);
  const Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  // Darker at the top, the reverse of a raised button, which makes the area look sunken.
  VerticalGradient(cr, inner, Darker(fill, 0.3), fill);
  // Inner shadow along the top, a faint light line along the bottom outside.
  cairo_set_line_width(cr, 1);
  SetColour(cr, Colour{0, 0, 0}, 0.5);
  cairo_move_to(cr, inner.left, inner.top + 0.5);
  cairo_line_to(cr, inner.right + 1, inner.top + 0.5);
  cairo_stroke(cr);
  SetColour(cr, palette::kEdgeLight, 0.35);
  // This line falls on row r.bottom itself, over the dark outline, so nothing is painted beyond r.
  cairo_move_to(cr, r.left, r.bottom + 0.5);
  cairo_line_to(cr, r.right + 1, r.bottom + 0.5);
  cairo_stroke(cr);
}

void LightBar(cairo_t* cr, const Rect& r, Colour colour, bool lit) {
  const double w = std::max(4.0, RectWidth(r) * 0.5);
  const double h = 4;
  const double x = r.left + (RectWidth(r) - w) / 2;
  const double y = r.top + (RectHeight(r) - h) / 2;
  if (lit) {
    // Glow first, kept inside the button.
    cairo_save(cr);
    // The clip lasts until the restore below; without that pair it would cut off later drawing.
    cairo_rectangle(cr, r.left + 1, r.top + 1, RectWidth(r) - 2, RectHeight(r) - 2);
    cairo_clip(cr);
    const double cx = x + w / 2;
    const double cy = y + h / 2;
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 1, cx, cy, w * 0.9);
    cairo_pattern_add_color_stop_rgba(g, 0, colour.r, colour.g, colour.b, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 1, colour.r, colour.g, colour.b, 0.0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
  }
  // Half a pixel larger on each side, this leaves a dark rim around the bar.
  RoundedPath(cr, x - 0.5, y - 0.5, w + 1, h + 1, 2);
  SetColour(cr, palette::kEdgeDark);
  cairo_fill(cr);
  RoundedPath(cr, x, y, w, h, 1.5);
  if (lit) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    const Colour hi = Lighter(colour, 0.55);
    cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(p, 1, colour.r, colour.g, colour.b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  } else {
    // An unlit bar keeps 18% of its colour, so its hue can still be told.
    SetColour(cr, Mix(palette::kWell, colour, 0.18));
    cairo_fill(cr);
  }
}

namespace {

// Shared by measuring and drawing, so a width from TextWidth matches what Text draws at the same
// size and weight.
void SelectFont(cairo_t* cr, double sizePx, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, sizePx);
}

}  // namespace

double TextWidth(cairo_t* cr, const std::string& text, double sizePx, bool bold) {
  SelectFont(cr, sizePx, bold);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // The advance, unlike the ink width, includes side bearings and trailing spaces.
  return e.x_advance;
}

void Text(cairo_t* cr, const std::string& text, double x, double cy, double sizePx, Colour c, bool bold,
          Align align) {
  SelectFont(cr, sizePx, bold);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  double left = x;
  if (align == Align::kCentre) left = x - e.x_advance / 2;
  if (align == Align::kRight) left = x - e.x_advance;
  // Centre the capital height on cy.
  const double capHeight = sizePx * 0.73;
  // For cy = 26 and size 22 the capitals are 16.06 high, so the baseline is 34.03, rounded to 34.
  // Whole pixels keep the stems sharp.
  const double baseline = std::round(cy + capHeight / 2);
  cairo_move_to(cr, std::round(left), baseline);
  SetColour(cr, c);
  cairo_show_text(cr, text.c_str());
}

void TextUp(cairo_t* cr, const std::string& text, double cx, double cy, double sizePx, Colour c) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // With y pointing down, a negative angle turns counter-clockwise. Text then draws centred on the
  // moved origin, in bold by default.
  cairo_rotate(cr, -M_PI / 2);
  Text(cr, text, 0, 0, sizePx, c);
  cairo_restore(cr);
}

namespace {

void Triangle(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2, Colour c) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_close_path(cr);
  SetColour(cr, c);
  cairo_fill(cr);
}

}  // namespace

// The tip lies farther from cx than the base does: half = 8 reaches 8 to the right but 6.4 to the
// left.
void TriangleRight(cairo_t* cr, double cx, double cy, double half, Colour c) {
  Triangle(cr, cx - half * 0.8, cy - half, cx + half, cy, cx - half * 0.8, cy + half, c);
}
void TriangleLeft(cairo_t* cr, double cx, double cy, double half, Colour c) {
  Triangle(cr, cx + half * 0.8, cy - half, cx - half, cy, cx + half * 0.8, cy + half, c);
}
// Flatter than the sideways icons: half = 10 gives a base of 20 and a height of 14.
void TriangleUp(cairo_t* cr, double cx, double cy, double half, Colour c) {
  Triangle(cr, cx - half, cy + half * 0.7, cx + half, cy + half * 0.7, cx, cy - half * 0.7, c);
}
void TriangleDown(cairo_t* cr, double cx, double cy, double half, Colour c) {
  Triangle(cr, cx - half, cy - half * 0.7, cx + half, cy - half * 0.7, cx, cy + half * 0.7, c);
}
