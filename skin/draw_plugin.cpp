// The plug-in module's own pictures: eleven two-colour cursors and the face
// plate the host shows for the plug-in.
#include <cmath>
#include <functional>
#include <vector>

#include "art.h"

namespace {

using namespace palette;

// Cursors: shapes are collected as paths, outlined in black two pixels wide
// and filled white, without anti-aliasing (a two-colour cursor has no
// grey).
struct CursorPen {
  // Borrowed from the caller. The stored callbacks capture the same pointer, so it must stay valid
  // until Draw has run.
  cairo_t* cr;
  // A callback only adds a path and neither paints nor sets colours, because Draw runs it twice
  // with different settings.
  std::vector<std::function<void()>> shapes;   // filled white
  std::vector<std::function<void()>> strokes;  // lines: black core, white halo

  // Works in four passes over all the collected items: shape outlines, line halos, shape fills,
  // line cores. Finishing one pass before the next keeps the outline of one shape from cutting
  // across the fill of another, and puts the black lines on top of everything.
  void Draw() {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    // Halo of the lines and outline of the shapes.
    for (auto& s : shapes) {
      s();
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 2);
      // Stroking consumes the path, so the fill pass has to call the shape again. That fill covers
      // the inner half of this 2-pixel line and leaves about one black pixel outside.
      cairo_stroke(cr);
    }
    for (auto& s : strokes) {
      s();
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, 3);
      cairo_stroke(cr);
    }
    for (auto& s : shapes) {
      s();
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
    }
    for (auto& s : strokes) {
      s();
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  }
};

// Adds one closed polygon without painting it. The first point moves rather than draws, so the
// polygon is not joined to an earlier one in the same path.
void Poly(cairo_t* cr, std::initializer_list<std::pair<double, double>> pts) {
  bool first = true;
  for (auto [x, y] : pts) {
    if (first) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
    first = false;
  }
  cairo_close_path(cr);
}

// The system-style arrow with its tip at (x, y).
void ArrowShape(cairo_t* cr, double x, double y) {
  // The half-pixel offsets put the corners on pixel centres; with x = y = 0 the tip falls in the
  // top left pixel.
  Poly(cr, {{x + 0.5, y + 0.5}, {x + 0.5, y + 15.5}, {x + 4.5, y + 11.5}, {x + 7.5, y + 17.5},
            {x + 9.5, y + 16.5}, {x + 6.5, y + 10.5}, {x + 11.5, y + 10.5}});
}

// A double-headed arrow from (x0, y0) to (x1, y1), 3 wide with heads.
void DoubleArrow(cairo_t* cr, double cx, double cy, double half, bool vertical) {
  // Points are transformed as they are added, so the path stays in place after the restore, and
  // the later stroke width is unaffected by the rotation.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  if (!vertical) cairo_rotate(cr, M_PI / 2);
  // Drawn vertically around the origin: each head is 5 long and 10 wide, the shaft 3 wide. half
  // must exceed 5 to leave a shaft; 12 gives one from -7 to 7.
  Poly(cr, {{0, -half}, {5, -half + 5}, {1.5, -half + 5}, {1.5, half - 5}, {5, half - 5}, {0, half},
            {-5, half - 5}, {-1.5, half - 5}, {-1.5, -half + 5}, {-5, -half + 5}});
  cairo_restore(cr);
}

// (dirX, dirY) must be a unit vector pointing towards the tip, as size is measured along it. Tip
// (1.5, 16.5), direction (-1, 0) and size 5 put the base at x = 6.5, from y = 12.5 to 20.5.
void ArrowHead(cairo_t* cr, double tipX, double tipY, double dirX, double dirY, double size) {
  // The direction turned by a quarter, used to spread the base to both sides.
  const double px = -dirY;
  const double py = dirX;
  Poly(cr, {{tipX, tipY},
            {tipX - dirX * size + px * size * 0.8, tipY - dirY * size + py * size * 0.8},
            {tipX - dirX * size - px * size * 0.8, tipY - dirY * size - py * size * 0.8}});
}

// A pointing hand with the fingertip at (tipX, tipY), about 14 x 20.
void HandShape(cairo_t* cr, double tipX, double tipY) {
  const double x = tipX;
  const double y = tipY;
  // Index finger up, three folded fingers, thumb on the left.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, x - 1.5, y + 1);
  // cairo raises the end angle to 2 pi, so the arc runs over the top and rounds the fingertip.
  cairo_arc(cr, x + 0.5, y + 1.5, 2, M_PI, 0);
  cairo_line_to(cr, x + 2.5, y + 8);
  // Each folded finger steps two pixels right and one down; HandCreases starts its lines at these
  // same steps.
  cairo_line_to(cr, x + 4.5, y + 8);
  cairo_line_to(cr, x + 4.5, y + 9);
  cairo_line_to(cr, x + 6.5, y + 9);
  cairo_line_to(cr, x + 6.5, y + 10);
  cairo_line_to(cr, x + 8.5, y + 10);
  cairo_line_to(cr, x + 8.5, y + 17);
  cairo_line_to(cr, x + 6.5, y + 21);
  cairo_line_to(cr, x - 2.5, y + 21);
  cairo_line_to(cr, x - 5.5, y + 15);
  cairo_line_to(cr, x - 6.5, y + 11);
  cairo_line_to(cr, x - 5.5, y + 10);
  cairo_line_to(cr, x - 3.5, y + 11);
  cairo_line_to(cr, x - 1.5, y + 13);
  // Closing draws the left side of the index finger, from the base of the thumb back up to the
  // start.
  cairo_close_path(cr);
}

// Open lines between the fingers, so they belong in strokes; a fill would find no area in them.
// Pass the same tip as for HandShape, or the lines miss the outline.
void HandCreases(cairo_t* cr, double tipX, double tipY) {
  cairo_move_to(cr, tipX + 2.5, tipY + 8);
  cairo_line_to(cr, tipX + 2.5, tipY + 12);
  cairo_move_to(cr, tipX + 4.5, tipY + 9);
  cairo_line_to(cr, tipX + 4.5, tipY + 12);
  cairo_move_to(cr, tipX + 6.5, tipY + 10);
  cairo_line_to(cr, tipX + 6.5, tipY + 12);
}

void CrossHair(CursorPen& pen, double cx, double cy, double arm) {
  cairo_t* cr = pen.cr;
  // Captures by value, since the callback runs after this function has returned.
  pen.strokes.push_back([=] {
    // The four arms leave the centre open so the target stays visible. With cy = 15 and arm = 7
    // the upper one runs from 8.5 to 13.5 and the lower from 17.5 to 22.5. arm must be greater
    // than 2.
    cairo_move_to(cr, cx + 0.5, cy - arm + 0.5);
    cairo_line_to(cr, cx + 0.5, cy - 1.5);
    cairo_move_to(cr, cx + 0.5, cy + 2.5);
    cairo_line_to(cr, cx + 0.5, cy + arm + 0.5);
    cairo_move_to(cr, cx - arm + 0.5, cy + 0.5);
    cairo_line_to(cr, cx - 1.5, cy + 0.5);
    cairo_move_to(cr, cx + 2.5, cy + 0.5);
    cairo_line_to(cr, cx + arm + 0.5, cy + 0.5);
  });
}

}  // namespace

// Only collects callbacks for the chosen cursor; nothing reaches the surface until the Draw call
// at the end. The surface is not cleared here, so it has to arrive transparent.
void DrawCursorArt(PluginCursorId id, cairo_t* cr) {
  CursorPen pen{cr, {}, {}};
  switch (id) {
    case kCursorPlusMinus:
      // Hot spot (15, 15): the plus centred there, the minus below.
      pen.shapes.push_back([=] {
        // Spans 9.5 to 21.5 both ways, so its middle is 15.5, the centre of pixel 15.
        Poly(cr, {{13.5, 9.5}, {17.5, 9.5}, {17.5, 13.5}, {21.5, 13.5}, {21.5, 17.5}, {17.5, 17.5},
                  {17.5, 21.5}, {13.5, 21.5}, {13.5, 17.5}, {9.5, 17.5}, {9.5, 13.5}, {13.5, 13.5}});
      });
      pen.shapes.push_back([=] { Poly(cr, {{9.5, 24.5}, {21.5, 24.5}, {21.5, 28.5}, {9.5, 28.5}}); });
      break;
    case kCursorVScroll: pen.shapes.push_back([=] { DoubleArrow(cr, 16.5, 16.5, 12, true); }); break;
    case kCursorHVScroll:
      pen.shapes.push_back([=] { DoubleArrow(cr, 16.5, 16.5, 12, true); });
      // The arrows cross at the centre, but as all outlines come before the fills, the crossing
      // ends up plain white.
      pen.shapes.push_back([=] { DoubleArrow(cr, 16.5, 16.5, 12, false); });
      break;
    case kCursorScrub:
    case kCursorStep:
      pen.shapes.push_back([=] { HandShape(cr, 16.5, 6.5); });
      pen.strokes.push_back([=] { HandCreases(cr, 16.5, 6.5); });
      // Both cursors share the hand; this one gets an arrowhead on each side, the other a vertical
      // bar on each side.
      if (id == kCursorScrub) {
        pen.shapes.push_back([=] { ArrowHead(cr, 1.5, 16.5, -1, 0, 5); });
        pen.shapes.push_back([=] { ArrowHead(cr, 31, 16.5, 1, 0, 5); });
      } else {
        pen.shapes.push_back([=] { Poly(cr, {{3.5, 6.5}, {6.5, 6.5}, {6.5, 27.5}, {3.5, 27.5}}); });
        pen.shapes.push_back([=] { Poly(cr, {{26.5, 6.5}, {29.5, 6.5}, {29.5, 27.5}, {26.5, 27.5}}); });
      }
      break;
    case kCursorExtend:
      CrossHair(pen, 15, 15, 7);
      // The tips lie 14 pixels either side of the cross centre at 15.5, and the bases stop two
      // pixels short of its arms.
      pen.shapes.push_back([=] { ArrowHead(cr, 1.5, 15.5, -1, 0, 5); });
      pen.shapes.push_back([=] { ArrowHead(cr, 29.5, 15.5, 1, 0, 5); });
      break;
    case kCursorSelect:
      pen.shapes.push_back([=] { ArrowShape(cr, 0, 0); });
      pen.strokes.push_back([=] {
        // Dashes two pixels long with gaps of two, starting at x = 12, 16, 20, 24 and 28, drawn on
        // the top and bottom sides together.
        for (int32_t x = 12; x < 30; x += 4) {
          cairo_move_to(cr, x + 0.5, 16.5);
          cairo_line_to(cr, x + 2.5, 16.5);
          cairo_move_to(cr, x + 0.5, 29.5);
          cairo_line_to(cr, x + 2.5, 29.5);
        }
        for (int32_t y = 17; y < 30; y += 4) {
          cairo_move_to(cr, 12.5, y + 0.5);
          cairo_line_to(cr, 12.5, y + 2.5);
          cairo_move_to(cr, 29.5, y + 0.5);
          cairo_line_to(cr, 29.5, y + 2.5);
        }
      });
      break;
    case kCursorHand:
      pen.shapes.push_back([=] { HandShape(cr, 15.5, 4.5); });
      pen.strokes.push_back([=] { HandCreases(cr, 15.5, 4.5); });
      break;
    case kCursorLiveMode:
      pen.shapes.push_back([=] { ArrowShape(cr, 0, 0); });
      // LIVE in 5 x 7 strokes below the arrow.
      pen.strokes.push_back([=] {
        const double y0 = 21.5, y1 = 28.5;
        cairo_move_to(cr, 1.5, y0);  // L
        cairo_line_to(cr, 1.5, y1);
        cairo_line_to(cr, 5.5, y1);
        cairo_move_to(cr, 9.5, y0);  // I
        cairo_line_to(cr, 9.5, y1);
        cairo_move_to(cr, 13.5, y0);  // V
        cairo_line_to(cr, 15.5, y1);
        cairo_line_to(cr, 17.5, y0);
        cairo_move_to(cr, 26.5, y0);  // E
        cairo_line_to(cr, 22.5, y0);
        cairo_line_to(cr, 22.5, y1);
        cairo_line_to(cr, 26.5, y1);
        // The middle bar of the E, one pixel shorter than the outer ones.
        cairo_move_to(cr, 22.5, 24.5);
        cairo_line_to(cr, 25.5, 24.5);
      });
      break;
    case kCursorPencilMode:
      CrossHair(pen, 7, 7, 6);
      pen.shapes.push_back([=] {
        // A pencil from the lower right pointing at the cross.
        Poly(cr, {{12.5, 12.5}, {16.5, 13.5}, {29.5, 26.5}, {26.5, 29.5}, {13.5, 16.5}});
      });
      pen.strokes.push_back([=] {
        // A black line along the pencil's length, visible because line cores are drawn after the
        // white fills.
        cairo_move_to(cr, 15.5, 15.5);
        cairo_line_to(cr, 27.5, 27.5);
      });
      break;
    case kCursorStepDraw:
      CrossHair(pen, 7, 7, 6);
      pen.shapes.push_back([=] {
        // An eighth note: head, stem and flag.
        cairo_save(cr);
        // Scaling turns the circle into an ellipse 8 wide and 5.6 high. The restore comes before
        // Draw strokes it, so the outline keeps an even width.
        cairo_translate(cr, 19, 26);
        cairo_scale(cr, 1.0, 0.7);
        cairo_arc(cr, 0, 0, 4, 0, 2 * M_PI);
        cairo_restore(cr);
      });
      pen.shapes.push_back([=] { Poly(cr, {{21.5, 11.5}, {23.5, 11.5}, {23.5, 25.5}, {21.5, 25.5}}); });
      pen.shapes.push_back([=] { Poly(cr, {{23.5, 11.5}, {29.5, 16.5}, {28.5, 18.5}, {23.5, 15.5}}); });
      break;
    // Not a cursor: nothing is collected, so Draw paints nothing. With no default case, compilers
    // can warn when a new id is not handled.
    case kPluginCursorCount: break;
  }
  pen.Draw();
}

// ---------------------------------------------------------------------------
// The face plate: brushed gold, the caption PlugIn, an indicator light, a
// volume fader slot labelled Vol, a Bypass button, a triangular open button
// and a field labelled Trk.

namespace {

const Rect kBypassButton{24, 146, 78, 178};  // 55 x 33: the latched image's place
const Rect kOpenButton{96, 146, 138, 178};
const Rect kTrackField{170, 146, 318, 178};
const Rect kFaderSlot{352, 40, 370, 168};

void BrushedGold(cairo_t* cr, int32_t w, int32_t h) {
  VerticalGradient(cr, Rect{0, 0, w - 1, h - 1}, Hex(0xE9CF86), Hex(0xB48A3A));
  // Brushing: thin horizontal streaks of varying light from a fixed sequence.
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y) {
    // Unsigned overflow wraps by definition, so with the fixed seed the streaks are the same on
    // every run. Bits 16 to 23 are used because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    const double v = static_cast<double>((seed >> 16) & 0xFF) / 255.0;
    cairo_rectangle(cr, 0, y, w, 1);
    // Strength grows with the distance from 0.5: v = 1 gives a light streak of alpha 0.11, v = 0 a
    // dark one of 0.09.
    if (v > 0.5) {
      cairo_set_source_rgba(cr, 1, 1, 0.9, (v - 0.5) * 0.22);
    } else {
      cairo_set_source_rgba(cr, 0.3, 0.2, 0, (0.5 - v) * 0.18);
    }
    cairo_fill(cr);
  }
  // Drawn after the streaks so that they do not run through the border: a dark outer ring, then a
  // light one just inside it.
  Frame(cr, Rect{0, 0, w - 1, h - 1}, Hex(0x5C4316));
  Frame(cr, Rect{1, 1, w - 2, h - 2}, Hex(0xF6E3AA));
}

void Engraved(cairo_t* cr, const std::string& text, double x, double cy, double size, Align align) {
  // The light copy, one pixel right and down, must come first; the dark text then covers all but
  // its lower right edge, which looks cut in.
  Text(cr, text, x + 1, cy + 1, size, Hex(0xF8E9BC), true, align);
  Text(cr, text, x, cy, size, Hex(0x4A3510), true, align);
}

void GoldButton(cairo_t* cr, const Rect& r, bool latched) {
  FillRect(cr, r, Hex(0x4A3510));
  const Rect face{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (latched) {
    // Darker at the top and without the highlight line, so the button looks pressed.
    VerticalGradient(cr, face, Hex(0x8F6A25), Hex(0xC9A250));
  } else {
    VerticalGradient(cr, face, Hex(0xF2DC9C), Hex(0xBE9442));
    // Top and bottom are the same row and both count, so this is a line one pixel high.
    FillRect(cr, Rect{face.left, face.top, face.right, face.top}, Hex(0xFFF3CF));
  }
}

}  // namespace

void DrawFacePlate(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  // Must come first, as it covers the entire canvas.
  BrushedGold(cr, canvas.width(), canvas.height());
  Engraved(cr, "PlugIn", 22, 26, 22.0, Align::kLeft);
  Engraved(cr, "Studio Midi Tessarin", 24, 52, 10.0, Align::kLeft);

  // Indicator light.
  cairo_arc(cr, 316, 26, 6, 0, 2 * M_PI);
  // A dark disc of radius 6 under the lamp of radius 5 leaves a 1-pixel rim.
  SetColour(cr, Hex(0x4A3510));
  cairo_fill(cr);
  // The inner circle sits two pixels up and left of the lamp's centre, which places the bright
  // spot there.
  cairo_pattern_t* led = cairo_pattern_create_radial(314, 24, 0.5, 316, 26, 5);
  cairo_pattern_add_color_stop_rgb(led, 0, 1.0, 0.75, 0.7);
  cairo_pattern_add_color_stop_rgb(led, 1, 0.55, 0.05, 0.05);
  cairo_arc(cr, 316, 26, 5, 0, 2 * M_PI);
  cairo_set_source(cr, led);
  cairo_fill(cr);
  cairo_pattern_destroy(led);

  // Volume fader slot.
  Well(cr, kFaderSlot, Hex(0x2A1E08));
  // A groove 3 pixels wide, centred in the slot: 8 + 3 + 8 = 19.
  FillRect(cr, Rect{kFaderSlot.left + 8, kFaderSlot.top + 6, kFaderSlot.left + 10, kFaderSlot.bottom - 6},
           Hex(0x0F0A02));
  // Ten tick marks, from y = 48 to 156 in steps of 12, to the right of the slot.
  for (int32_t y = kFaderSlot.top + 8; y <= kFaderSlot.bottom - 8; y += 12) {
    FillRect(cr, Rect{kFaderSlot.right + 4, y, kFaderSlot.right + 9, y}, Hex(0x5C4316));
  }
  Engraved(cr, "Vol", (kFaderSlot.left + kFaderSlot.right) / 2.0, 182, 10.0, Align::kCentre);

  // Bypass, open and track field.
  GoldButton(cr, kBypassButton, false);
  Engraved(cr, "Bypass", (kBypassButton.left + kBypassButton.right) / 2.0, 162, 9.0, Align::kCentre);
  GoldButton(cr, kOpenButton, false);
  TriangleRight(cr, (kOpenButton.left + kOpenButton.right) / 2.0 + 1, 162, 8, Hex(0x4A3510));
  Well(cr, kTrackField, Hex(0x2A1E08));
  Engraved(cr, "Trk", kTrackField.left, 134, 9.0, Align::kLeft);
}

void DrawFacePlateLatch(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  // Fills the canvas to its last pixel; at 55 x 33 that matches the size of kBypassButton, whose
  // place this image takes.
  GoldButton(cr, Rect{0, 0, canvas.width() - 1, canvas.height() - 1}, true);
  // On the plate the caption's centre lies at (27, 16) within the button. Here it is (28.5, 17), a
  // small shift right and down that goes with the pressed look.
  Text(cr, "Bypass", canvas.width() / 2.0 + 1, 17, 9.0, Hex(0xFFE9A8));
}
