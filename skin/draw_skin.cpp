// The skin bitmaps. Every control is drawn filling its rectangle of the
// layout table, so a lit or pressed image copied over it replaces it pixel
// for pixel whatever lies around it.
#include <cmath>
#include <string>

#include "art.h"

namespace {

using namespace palette;

// The panel's background: one vertical ramp over its 165 rows, shared by
// "MT_Btn_Bar_Y" and the tile to its right, so the two meet without a seam.
void PanelBackground(cairo_t* cr, int32_t width, int32_t height) {
  // Rect edges are inclusive throughout, so the last column and row are width - 1 and height - 1.
  VerticalGradient(cr, Rect{0, 0, width - 1, height - 1}, kBaseLight, kBase);
  // A fine horizontal grain.
  for (int32_t y = 1; y < height; y += 2) {
    // cairo_rectangle takes a width and a height, unlike the inclusive Rect, so a height of 1 is
    // one pixel row. With 165 rows the grain falls on rows 1, 3 and so on up to 163.
    cairo_rectangle(cr, 0, y, width, 1);
    SetColour(cr, Colour{0, 0, 0}, 0.045);
    cairo_fill(cr);
  }
  // The edge lines come last and are opaque, so neither the ramp nor the grain shows through them.
  // With an even height the grain also touches the last row, and the dark line then covers it.
  FillRect(cr, Rect{0, 0, width - 1, 0}, kEdgeLight);
  FillRect(cr, Rect{0, height - 1, width - 1, height - 1}, kEdgeDark);
}

// ControlPanel and RowHeader draw the dark state through this function, and Lite draws the lit
// one. A change to the face or the bar therefore reaches both pictures together, which keeps them
// matching. The dark bar takes kTextDim whatever `light` is.
void Toggle(cairo_t* cr, const Rect& r, Colour light, bool lit) {
  RaisedButton(cr, r, kFaceTop, lit ? 0.18 : 0.0, light);
  LightBar(cr, r, lit ? light : kTextDim, lit);
}

// The kind selects both the light colour and the icon in Transport.
enum class TransportKind { kStop, kPlay, kRecord };

// Draws a whole transport button in either state. The panel holds the dark version and the
// kSkinMtBtn...On bitmaps the lit one, so sizes and offsets must not depend on `lit`; only colours
// and the glow may.
void Transport(cairo_t* cr, const Rect& r, TransportKind kind, bool lit) {
  const Colour light = kind == TransportKind::kStop ? kAccent : kind == TransportKind::kPlay ? kGreen : kRed;
  RaisedButton(cr, r, kFaceTop, lit ? 0.45 : 0.0, light);
  // Dividing by 2.0 keeps the half pixel of an odd width: a left of 10 and a width of 21 give a
  // centre of 20.5.
  const double cx = r.left + RectWidth(r) / 2.0;
  const double cy = r.top + RectHeight(r) / 2.0;
  const Colour icon = lit ? Lighter(light, 0.35) : kText;
  if (lit) {
    // The glow fades from 0.6 opacity near the centre to nothing at radius 12. A cairo gradient
    // continues its last stop beyond the outer circle, so the rest of the painted area stays
    // unchanged.
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 1, cx, cy, 12);
    cairo_pattern_add_color_stop_rgba(g, 0, light.r, light.g, light.b, 0.6);
    cairo_pattern_add_color_stop_rgba(g, 1, light.r, light.g, light.b, 0);
    cairo_save(cr);
    // The clip leaves a one-pixel frame on each side, so the glow cannot tint the button's border.
    // The save and restore around it matter: a clip can only shrink, and without the restore the
    // icon and later drawing would be cut to this rectangle.
    cairo_rectangle(cr, r.left + 1, r.top + 1, RectWidth(r) - 2, RectHeight(r) - 2);
    cairo_clip(cr);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_restore(cr);
    // cairo_set_source took its own reference, so the one from creation has to be released here or
    // the pattern leaks.
    cairo_pattern_destroy(g);
  }
  switch (kind) {
    case TransportKind::kStop:
      RoundedPath(cr, cx - 4.5, cy - 4.5, 9, 9, 1.2);
      SetColour(cr, icon);
      cairo_fill(cr);
      break;
    case TransportKind::kPlay:
      TriangleRight(cr, cx + 0.5, cy, 5.5, icon);
      break;
    case TransportKind::kRecord:
      cairo_arc(cr, cx, cy, 5, 0, 2 * M_PI);
      // The dark record dot is a blend of red and the text colour, while the dark stop and play
      // icons use the plain text colour.
      SetColour(cr, lit ? icon : Mix(kRed, kText, 0.35));
      cairo_fill(cr);
      break;
  }
}

// Passes the rectangle's centre to Text and leaves the alignment to its default. The face is the
// default one as well, which is why the green OK buttons are drawn separately by their callers.
void LabelledButton(cairo_t* cr, const Rect& r, const std::string& label, double size = 8.0,
                    Colour c = kText) {
  RaisedButton(cr, r);
  Text(cr, label, r.left + RectWidth(r) / 2.0, r.top + RectHeight(r) / 2.0, size, c);
}

// A minus or plus sign, drawn so both are the same weight.
void StepButton(cairo_t* cr, const Rect& r, bool plus) {
  RaisedButton(cr, r);
  // Rounding down puts the ends of the long bars on whole pixels. A centre of 20.5 becomes 20, and
  // the minus then runs from 17 to 24 with sharp ends.
  const double cx = std::floor(r.left + RectWidth(r) / 2.0);
  const double cy = std::floor(r.top + RectHeight(r) / 2.0);
  SetColour(cr, kText);
  cairo_rectangle(cr, cx - 3, cy - 0.5 + 0.5, 7, 1.6);
  cairo_fill(cr);
  if (plus) {
    cairo_rectangle(cr, cx - 0.3, cy - 3, 1.6, 7);
    cairo_fill(cr);
  }
}

// The size is fixed here so that the captions around the panel's controls stay alike. Callers pass
// a constant height rather than one taken from the control, which keeps a row of captions on one
// line.
void Label(cairo_t* cr, const std::string& text, double cx, double cy, Colour c = kTextDim) {
  Text(cr, text, cx, cy, 7.0, c);
}

// The result stays a double and may end in a half. Code that needs whole pixels casts or floors it
// itself.
double CentreX(const Rect& r) { return r.left + RectWidth(r) / 2.0; }
double CentreY(const Rect& r) { return r.top + RectHeight(r) / 2.0; }

// ---------------------------------------------------------------------------
// Piano keyboard.

Colour kWhiteTop = Hex(0xF3F4F6);
Colour kWhiteBottom = Hex(0xCDD1D7);

// A white key's face from x to x + 8 over the keyboard's rows 24..76.
void WhiteKey(cairo_t* cr, int32_t x, bool pressed) {
  // Both ends count, so the face is nine columns wide. Keyboard steps by kKeyboardWhiteKeyWidthPx,
  // and the columns that step leaves beyond nine keep the gap colour painted beforehand.
  const Rect face{x, 24, x + 8, 76};
  if (pressed) {
    // A pressed key has no front lip; its gradient runs down to row 76.
    VerticalGradient(cr, face, Hex(0x9AD2FF), Hex(0x2F8FE6));
  } else {
    VerticalGradient(cr, face, kWhiteTop, kWhiteBottom);
    // The key's front lip.
    FillRect(cr, Rect{x, 73, x + 8, 76}, Hex(0xB4B9C1));
  }
  FillRect(cr, Rect{x, 24, x + 8, 25}, pressed ? Hex(0x1F6FB8) : Hex(0x8A9099));  // shade under the rail
}

// A black key over x..x+6, rows 24..54.
void BlackKey(cairo_t* cr, int32_t x, bool pressed) {
  // The body is seven columns by 31 rows. The lighter top is inset by one column on each side and
  // stops at row 51, so the body shows as a dark outline, and again in row 54 below the bevel.
  const Rect body{x, 24, x + 6, 54};
  FillRect(cr, body, Hex(0x050607));
  const Rect top{x + 1, 24, x + 5, 51};
  if (pressed) {
    VerticalGradient(cr, top, Hex(0x1D5A96), Hex(0x3EA6FF));
  } else {
    VerticalGradient(cr, top, Hex(0x2E3238), Hex(0x17191C));
  }
  FillRect(cr, Rect{x + 1, 52, x + 5, 53}, pressed ? Hex(0x7CC4FF) : Hex(0x454A52));  // front bevel
}

// The mask has bits 1, 3, 6, 8 and 10 set, one for each black key counted from C. For 6, the shift
// gives 21, which is odd, so the key is black; for 4 it gives 84, which is even, so it is white.
// The argument must lie in 0 to 11.
bool IsBlack(int32_t pitchClass) { return (0x54A >> pitchClass) & 1; }

// Paints the keyboard at rest, from back to front: frame, gaps, white keys, black keys, then the
// rail and the right edge. The 128 notes make 75 white and 53 black keys.
void Keyboard(cairo_t* cr) {
  const Rect kb = kPanelRects[kPanelKeyboard];
  FillRect(cr, kb, kEdgeDark);
  // The gaps between white keys.
  FillRect(cr, Rect{kb.left + 1, 24, kb.right - 1, 76}, Hex(0x6C727B));
  // White keys are placed by counting them, not by note number: notes 0, 2, 4 and 5 take indexes
  // 0, 1, 2 and 3, and note 12 takes index 7.
  int32_t whiteIndex = 0;
  for (int32_t note = 0; note < 128; ++note) {
    if (IsBlack(note % 12)) continue;
    WhiteKey(cr, kKeyboardLeftPx + 1 + kKeyboardWhiteKeyWidthPx * whiteIndex, false);
    ++whiteIndex;
  }
  // Black keys need a second pass because they overlap their white neighbours. In a single pass
  // the next white key would paint over the right part of the black one before it.
  for (int32_t note = 0; note < 128; ++note) {
    const int32_t pc = note % 12;
    if (!IsBlack(pc)) continue;
    // The left edge comes from the table that also places the pressed images, shifted by whole
    // octaves. Note 13 is octave 1, pitch class 1, so it lies one octave width right of the
    // table's entry for 1. Dark and pressed keys thus cannot drift apart.
    BlackKey(cr, kKeyboardOctaveWidthPx * (note / 12) + kKeyUpperImages[static_cast<size_t>(pc)].left, false);
  }
  // The rail above the keys.
  FillRect(cr, Rect{kb.left, kb.top, kb.right, kb.top}, kEdgeDark);
  // The two columns past the last key.
  FillRect(cr, Rect{kb.right - 1, kb.top, kb.right, kb.bottom}, kEdgeDark);
}

// The pressed-key image index: the part of a pressed key that its place in
// the table covers, drawn at the place of the first octave.
void PianoKeyImage(Canvas& canvas, int32_t index) {
  // The complete pressed key is drawn at its panel position and shifted so that the wanted part
  // falls on the canvas. WhiteKey and BlackKey therefore need no special versions for upper and
  // lower parts.
  cairo_t* cr = canvas.cr();
  // Which key and which part: the first place in the table using the index.
  KeyImagePlace place{};
  // The value -1 means that no key has been found yet. It also ends the outer loop, since the
  // break below leaves only the inner one.
  int32_t pitchClass = -1;
  for (int32_t pc = 0; pc < 12 && pitchClass < 0; ++pc) {
    for (const KeyImagePlace& p : {kKeyUpperImages[static_cast<size_t>(pc)], kKeyLowerImages[static_cast<size_t>(pc)]}) {
      if (p.index == index) {
        place = p;
        pitchClass = pc;
        break;
      }
    }
  }
  // The top note's two images are kept outside the per-octave tables, so they are tested
  // separately. That note is 127, and 127 % 12 is 7, a white key.
  if (index == kLastKeyUpperImage.index || index == kLastKeyLowerImage.index) {
    place = index == kLastKeyUpperImage.index ? kLastKeyUpperImage : kLastKeyLowerImage;
    pitchClass = 7;
  }
  cairo_save(cr);
  // Moves the place's corner to the canvas origin. For a place whose top is 55, panel row 55 lands
  // on canvas row 0, and whatever falls outside the canvas is cut off.
  cairo_translate(cr, -place.left, -place.top);
  if (IsBlack(pitchClass)) {
    // For a black key the place's left edge is the key's own, as Keyboard also assumes.
    BlackKey(cr, place.left, true);
  } else {
    // White keys of octave 0 start at 26 + 10 x their white index.
    static const int32_t kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    // A white key's upper part may begin to the right of the key itself, where a black key covers
    // it, so place.left cannot serve as the key's position. It is computed as in Keyboard instead:
    // pitch class 2 has white index 1 and lies one key width to the right of C.
    WhiteKey(cr, kKeyboardLeftPx + 1 + kKeyboardWhiteKeyWidthPx * kWhiteIndex[pitchClass], true);
  }
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// Grid-note cells.

const char* const kGridNoteLabels[3][8] = {
    {"OFF", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"},
    {"DOT", "1/1.", "1/2.", "1/4.", "1/8.", "1/16.", "1/32.", "1/64."},
    {"TRIP", "1/1T", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T", "1/64T"},
};

// Draws one cell of the note sheet, whose rows are the straight, dotted and triplet values. The
// first column of rows 1 and 2 is a plain heading, while "OFF" in row 0 is a real button.
// ControlPanel reuses the function for cell (0, 3), "1/4".
void GridCell(cairo_t* cr, int32_t x, int32_t y, int32_t row, int32_t column) {
  const Rect r{x, y, x + kGridNoteCellWidthPx - 1, y + kGridNoteCellHeightPx - 1};
  const bool heading = column == 0 && row > 0;
  if (heading) {
    FillRect(cr, r, kBaseDeep);
    Text(cr, kGridNoteLabels[row][column], CentreX(r), CentreY(r), 7.5, kTextDim);
    return;
  }
  RaisedButton(cr, r);
  // A small note head and stem above the value.
  const double cx = CentreX(r);
  if (column > 0) {
    SetColour(cr, row == 0 ? kAccent : row == 1 ? kYellow : kGreen);
    cairo_save(cr);
    cairo_translate(cr, cx - 2, y + 10.5);
    // The scale flattens the circle to an oval 6 wide and about 4.3 high. It is undone before
    // painting: cairo's path survives the restore, so the outline below is stroked with an even
    // line rather than a squashed one.
    cairo_scale(cr, 1.0, 0.72);
    cairo_arc(cr, 0, 0, 3, 0, 2 * M_PI);
    cairo_restore(cr);
    // Column 1 is the whole note, so its head is an open outline and has no stem. The shorter
    // values share one filled head with a stem, and only the text tells them apart.
    if (column == 1) {
      cairo_set_line_width(cr, 1.3);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
      cairo_rectangle(cr, cx + 0.2, y + 3, 1.2, 7.5);
      cairo_fill(cr);
    }
  }
  // With a note above it the value sits low in the cell. "OFF" has no note and moves up to 15.5.
  Text(cr, kGridNoteLabels[row][column], cx, y + (column > 0 ? 22.0 : 15.5), 8.0, kText);
}

// ---------------------------------------------------------------------------
// Sliders and meters.

void SliderSlot(cairo_t* cr, const Rect& slot) {
  // Only the empty track is painted here; the knob is a bitmap of its own.
  Well(cr, slot, Hex(0x101317));
  const double cx = CentreX(slot);
  FillRect(cr, Rect{static_cast<int32_t>(cx) - 1, slot.top + 5, static_cast<int32_t>(cx) + 1, slot.bottom - 5},
           Hex(0x050607));
  // Tick marks stand every 12 rows on both sides and stop 6 rows short of the ends. A slot from 10
  // to 100 gets them at 16, 28 and so on up to 88.
  for (int32_t y = slot.top + 6; y <= slot.bottom - 6; y += 12) {
    FillRect(cr, Rect{slot.left + 3, y, slot.left + 5, y}, kEdgeLight);
    FillRect(cr, Rect{slot.right - 5, y, slot.right - 3, y}, kEdgeLight);
  }
}

// Draws a slot with its two step buttons. The label is centred between the bottom of `up` and the
// top of `down`, so the layout table must put `up` above `down` with room between them: with edges
// at 40 and 100 the text is centred at 70.5.
void Slider(cairo_t* cr, PanelControl slot, PanelControl up, PanelControl down, const std::string& label,
            Colour colour) {
  SliderSlot(cr, kPanelRects[slot]);
  const Rect u = kPanelRects[up];
  const Rect d = kPanelRects[down];
  RaisedButton(cr, u);
  TriangleUp(cr, CentreX(u), CentreY(u), 3.5, kText);
  RaisedButton(cr, d);
  TriangleDown(cr, CentreX(d), CentreY(d), 3.5, kText);
  TextUp(cr, label, CentreX(u) + 0.5, (u.bottom + d.top) / 2.0 + 0.5, 7.0, colour);
}

// The colour depends on the place along the strip, not on the level. On a strip 100 wide, x 64 is
// green, 72 yellow and 88 red. The cast is needed, as integer division would give 0 at each
// position inside the strip.
Colour MeterColour(int32_t x, int32_t width) {
  const double t = static_cast<double>(x) / width;
  if (t < 0.68) return kGreen;
  if (t < 0.86) return kYellow;
  return kRed;
}

// Segments of 3 pixels with 1-pixel gaps across a strip of the meter's size.
void MeterStrip(cairo_t* cr, int32_t left, int32_t top, bool lit) {
  // The size is read from the meter bitmap's entry even when the strip is drawn into the row
  // header. The dark strip and the lit bitmap laid over it therefore keep the same segments.
  const Size s{kSkinBitmaps[kSkinMeter].widthPx, kSkinBitmaps[kSkinMeter].heightPx};
  FillRect(cr, RectAt(left, top, s), Hex(0x07080A));
  for (int32_t x = 0; x + 3 <= s.widthPx; x += 4) {
    const Colour c = MeterColour(x, s.widthPx);
    // For x 0 the segment covers columns 1 to 3 and for x 4 columns 5 to 7, so column 4 stays dark
    // between them. One dark row remains above and one below.
    const Rect seg{left + x + 1, top + 1, left + x + 3, top + s.heightPx - 2};
    if (lit) {
      VerticalGradient(cr, seg, Lighter(c, 0.35), c);
    } else {
      FillRect(cr, seg, Mix(Hex(0x07080A), c, 0.16));
    }
  }
}

void Knob(Canvas& canvas, Colour colour) {
  cairo_t* cr = canvas.cr();
  const double w = canvas.width();
  const double h = canvas.height();
  // This is the colour SliderSlot gives its well, so the corners outside the rounded knob blend
  // into the slot.
  FillRect(cr, Rect{0, 0, canvas.width() - 1, canvas.height() - 1}, Hex(0x101317));
  RoundedPath(cr, 0.5, 0.5, w - 1, h - 1, 2.5);
  SetColour(cr, kEdgeDark);
  cairo_fill_preserve(cr);
  // Both ends have the same x, which makes the ramp vertical: lighter at the top, the plain colour
  // halfway, darker at the bottom.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 1, 0, h - 1);
  const Colour hi = Lighter(colour, 0.45);
  const Colour lo = Darker(colour, 0.35);
  cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(p, 0.5, colour.r, colour.g, colour.b);
  cairo_pattern_add_color_stop_rgb(p, 1, lo.r, lo.g, lo.b);
  RoundedPath(cr, 1.5, 1.5, w - 3, h - 3, 2);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // The index line across the middle.
  FillRect(cr, Rect{2, 5, canvas.width() - 3, 6}, Darker(colour, 0.6));
}

// ---------------------------------------------------------------------------
// The control panel.

void ControlPanel(Canvas& canvas) {
  // Paints the whole panel in its resting state, with every toggle and transport button dark. The
  // background has to come first because everything else is laid over it.
  cairo_t* cr = canvas.cr();
  PanelBackground(cr, canvas.width(), canvas.height());

  // Heading strip above the keyboard.
  Text(cr, "MIDI TESSARIN", 27, 11.5, 9.0, kText, true, Align::kLeft);
  // The measured width of the name places the rest of the heading. With a width of 80 the result
  // is 115: the accent bar covers columns 115 to 117 and the subtitle starts at 124. The size
  // passed here must match the one used to draw the name.
  const double afterName = 27 + TextWidth(cr, "MIDI TESSARIN", 9.0) + 8;
  FillRect(cr, Rect{static_cast<int32_t>(afterName), 9, static_cast<int32_t>(afterName) + 2, 13}, kAccent);
  Text(cr, "MULTITRACK SEQUENCER", afterName + 9, 11.5, 7.5, kTextDim, true, Align::kLeft);
  // Right-aligned, so a longer text grows to the left, away from the slider bay. The bytes C2 B7
  // are the UTF-8 middle dot.
  Text(cr, "128 TRACKS  \xC2\xB7  24 PORTS", 776, 11.5, 7.0, kTextDim, true, Align::kRight);

  Keyboard(cr);

  // Sliders in their own recessed bay.
  Well(cr, Rect{802, 2, 926, 161}, Hex(0x171A1E));
  Slider(cr, kPanelVolumeSlider, kPanelVolumeUp, kPanelVolumeDown, "VOL", kYellow);
  Slider(cr, kPanelVelocitySlider, kPanelVelocityUp, kPanelVelocityDown, "VEL", kGreen);
  Slider(cr, kPanelControllerSlider, kPanelControllerUp, kPanelControllerDown, "CTRL", Hex(0xFF5CFF));

  // Transport and modes.
  const Rect trackMenu = kPanelRects[kPanelTrackMenu];
  RaisedButton(cr, trackMenu);
  // The text is raised by 4 and the arrow lowered by 6 to fit both in one face. The tempo and time
  // signature menus below use the same offsets.
  Text(cr, "TRK", CentreX(trackMenu), CentreY(trackMenu) - 4, 8.0, kText);
  TriangleDown(cr, CentreX(trackMenu), CentreY(trackMenu) + 6, 3, kTextDim);
  Transport(cr, kPanelRects[kPanelStop], TransportKind::kStop, false);
  Transport(cr, kPanelRects[kPanelPlay], TransportKind::kPlay, false);
  Transport(cr, kPanelRects[kPanelRecord], TransportKind::kRecord, false);

  // Pairs a control with its caption, so adding one means adding a table row. The readouts and the
  // controller toggles further down reuse the type.
  struct Labelled {
    PanelControl control;
    const char* label;
  };
  const Labelled toggles[] = {
      {kPanelSelectMode, "SELECT"}, {kPanelGridLink, "LINK"},   {kPanelStepDraw, "DRAW"},
      {kPanelInputMonitor, "MONITOR"}, {kPanelAudioMute, "AUDIO"}, {kPanelGlobalMute, "MUTE"},
      {kPanelExclusiveSolo, "SOLO"},  {kPanelMetronome, "CLICK"},
  };
  for (const Labelled& t : toggles) {
    const Rect r = kPanelRects[t.control];
    Toggle(cr, r, kGreen, false);
    Label(cr, t.label, CentreX(r), 105.5);
  }

  // Step entry: slower, mode, faster side by side (the rectangles share
  // their edge columns; the faces are drawn without the overlap).
  const Rect slower = kPanelRects[kPanelStepSlower];
  const Rect mode = kPanelRects[kPanelStepMode];
  const Rect faster = kPanelRects[kPanelStepFaster];
  RaisedButton(cr, Rect{slower.left, slower.top, slower.right - 1, slower.bottom});
  // The arrow is centred on the full rectangle and then moved by half a pixel, because the face
  // has lost its right column. The faster button loses its left column, so its arrow moves the
  // other way.
  TriangleLeft(cr, CentreX(slower) - 0.5, CentreY(slower), 3.5, kText);
  RaisedButton(cr, Rect{faster.left + 1, faster.top, faster.right, faster.bottom});
  TriangleRight(cr, CentreX(faster) + 0.5, CentreY(faster), 3.5, kText);
  Toggle(cr, mode, kGreen, false);
  Label(cr, "STEP", CentreX(mode), 105.5);

  // Grid note: the quarter note's cell, the button's last column and row dark.
  const Rect grid = kPanelRects[kPanelGridNote];
  // The cell is smaller than the button, so the button is filled dark first; what the cell leaves
  // uncovered is the dark column and row.
  FillRect(cr, grid, kEdgeDark);
  GridCell(cr, grid.left, grid.top, 0, 3);

  // Tempo.
  const Rect tempo = kPanelRects[kPanelTempo];
  Label(cr, "TEMPO", CentreX(tempo), 84.5);
  Well(cr, tempo);
  // The arrows are drawn after the well, which would otherwise cover them. They sit at its two
  // ends and leave the middle free.
  TriangleLeft(cr, tempo.left + 5, CentreY(tempo), 2.5, Mix(kWell, kText, 0.35));
  TriangleRight(cr, tempo.right - 4, CentreY(tempo), 2.5, Mix(kWell, kText, 0.35));
  const Rect tempoMenu = kPanelRects[kPanelTempoMenu];
  RaisedButton(cr, tempoMenu);
  Text(cr, "BPM", CentreX(tempoMenu), CentreY(tempoMenu) - 4, 8.0, kText);
  TriangleDown(cr, CentreX(tempoMenu), CentreY(tempoMenu) + 6, 3, kTextDim);
  const Rect meter = kPanelRects[kPanelTimeSignature];
  RaisedButton(cr, meter);
  Text(cr, "SIG", CentreX(meter), CentreY(meter) - 4, 8.0, kText);
  TriangleDown(cr, CentreX(meter), CentreY(meter) + 6, 3, kTextDim);

  // Note fields.
  const Labelled readouts[] = {
      {kPanelNoteName, "NOTE"}, {kPanelOnVelocity, "VEL ON"}, {kPanelOffVelocity, "VEL OFF"},
      {kPanelStart, "START"},   {kPanelLength, "LENGTH"},     {kPanelValue, "VALUE"},
      {kPanelTypeReadout, "CONTROLLER"},
  };
  // The wells are left empty in the bitmap; only captions and frames are part of it.
  for (const Labelled& t : readouts) {
    const Rect r = kPanelRects[t.control];
    Label(cr, t.label, CentreX(r), 117.5);
    Well(cr, r);
  }
  // Each readout except "CONTROLLER" has a minus and a plus button, hence six entries in each list
  // against seven readouts.
  const PanelControl minus[] = {kPanelNoteDown, kPanelOnVelocityDown, kPanelOffVelocityDown, kPanelStartDown,
                                kPanelLengthDown, kPanelValueDown};
  const PanelControl plus[] = {kPanelNoteUp, kPanelOnVelocityUp, kPanelOffVelocityUp, kPanelStartUp,
                               kPanelLengthUp, kPanelValueUp};
  for (PanelControl c : minus) StepButton(cr, kPanelRects[c], false);
  for (PanelControl c : plus) StepButton(cr, kPanelRects[c], true);

  // Controller view and type filter.
  const Labelled ctrl[] = {{kPanelControllerView, "CTRL"}, {kPanelTypeFilter, "TYPE"}};
  for (const Labelled& t : ctrl) {
    const Rect r = kPanelRects[t.control];
    Toggle(cr, r, kOrange, false);
    Label(cr, t.label, CentreX(r), 117.5);
  }
}

// ---------------------------------------------------------------------------
// Rows and the time strip.

void RowHeader(Canvas& canvas) {
  // Paints the header of one track row at rest: boxes empty, toggles dark, meter unlit. The same
  // bitmap serves whichever track the row shows, so nothing specific to a track belongs here.
  cairo_t* cr = canvas.cr();
  const int32_t w = canvas.width();
  const int32_t h = canvas.height();
  VerticalGradient(cr, Rect{0, 0, w - 1, h - 1}, Hex(0x2C3037), Hex(0x22252A));
  FillRect(cr, Rect{0, 0, w - 1, 0}, Hex(0x3B4049));
  FillRect(cr, Rect{0, h - 1, w - 1, h - 1}, kEdgeDark);
  FillRect(cr, Rect{w - 1, 0, w - 1, h - 1}, kEdgeDark);
  Well(cr, kRowNumberBox);
  Well(cr, kRowNameBox, Hex(0x131820));
  Toggle(cr, kRowRecordArm, kRed, false);
  // A small lamp 6.5 pixels left of the record-arm toggle. It follows the toggle if the layout
  // table moves it.
  cairo_arc(cr, kRowRecordArm.left - 6.5, CentreY(kRowRecordArm), 2.5, 0, 2 * M_PI);
  SetColour(cr, Mix(kRed, kTextDim, 0.3));
  cairo_fill(cr);
  Toggle(cr, kRowMute, kYellow, false);
  Toggle(cr, kRowSolo, kGreen, false);
  Text(cr, "MUTE", CentreX(kRowMute), 55.5, 6.5, kTextDim);
  Text(cr, "SOLO", CentreX(kRowSolo), 55.5, 6.5, kTextDim);
  // Locate: a bar and a triangle pointing at it.
  RaisedButton(cr, kRowLocateBox);
  const double cx = CentreX(kRowLocateBox);
  const double cy = CentreY(kRowLocateBox);
  // The bar is two columns by nine rows. With cy at 20 it covers rows 16 to 24, whose middle is
  // 20.5 in cairo's coordinates; that is why the triangle is drawn at cy + 0.5.
  FillRect(cr, Rect{static_cast<int32_t>(cx) - 5, static_cast<int32_t>(cy) - 4, static_cast<int32_t>(cx) - 4,
                    static_cast<int32_t>(cy) + 4},
           kText);
  TriangleLeft(cr, cx + 1.5, cy + 0.5, 4, kText);
  // The dark strip only. The lit one is the kSkinMeter bitmap, drawn by the same function at the
  // origin.
  MeterStrip(cr, kRowMeterLeftPx, kRowMeterTopPx, false);
}

void TimeStripHeader(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  const int32_t w = canvas.width();
  const int32_t h = canvas.height();
  VerticalGradient(cr, Rect{0, 0, w - 1, h - 1}, Hex(0x24272D), Hex(0x1A1C20));
  FillRect(cr, Rect{0, 0, w - 1, 0}, kEdgeDark);
  FillRect(cr, Rect{w - 1, 0, w - 1, h - 1}, kEdgeDark);
  // Centres the text and its arrow as one group. The sign of `arrow` picks up or down, and 0 means
  // none. With a text 30 wide and a centre of 50, the group is 39 wide, the text starts at 30.5
  // and the arrow is centred at 65.5.
  auto button = [&](const Rect& r, const std::string& text, int32_t arrow) {
    RaisedButton(cr, r);
    const double tw = TextWidth(cr, text, 7.5);
    const double total = tw + (arrow != 0 ? 9 : 0);
    const double left = CentreX(r) - total / 2;
    Text(cr, text, left, CentreY(r), 7.5, kText, true, Align::kLeft);
    if (arrow > 0) TriangleUp(cr, left + tw + 5, CentreY(r), 3, kAccent);
    if (arrow < 0) TriangleDown(cr, left + tw + 5, CentreY(r), 3, kAccent);
  };
  button(kStripZoomIn, "ZOOM +", 0);
  // The bytes E2 88 92 are the UTF-8 minus sign, which is wider than a hyphen and suits the plus
  // of the button above.
  button(kStripZoomOut, "ZOOM \xE2\x88\x92", 0);
  button(kStripPitchUp, "PITCH", 1);
  button(kStripPitchDown, "PITCH", -1);
  RaisedButton(cr, kStripHome);
  const double cx = CentreX(kStripHome);
  const double cy = CentreY(kStripHome);
  FillRect(cr, Rect{static_cast<int32_t>(cx) - 6, static_cast<int32_t>(cy) - 5, static_cast<int32_t>(cx) - 5,
                    static_cast<int32_t>(cy) + 5},
           kText);
  TriangleLeft(cr, cx + 0.5, cy + 0.5, 5, kText);
}

// ---------------------------------------------------------------------------
// Title bars.

void TitleGradient(cairo_t* cr, int32_t w, int32_t h, bool main) {
  // The title parts share this ramp and its edge lines, so pieces of equal height join without a
  // step. `main` changes only the upper colour.
  VerticalGradient(cr, Rect{0, 0, w - 1, h - 1}, main ? Hex(0x343941) : Hex(0x30343B), Hex(0x1F2227));
  FillRect(cr, Rect{0, 0, w - 1, 0}, Hex(0x4B515B));
  FillRect(cr, Rect{0, h - 1, w - 1, h - 1}, kEdgeDark);
}

void CloseFace(cairo_t* cr, const Rect& r) {
  RaisedButton(cr, r, Hex(0x4A3036), 0.0);
  const double cx = CentreX(r);
  const double cy = CentreY(r);
  // Line width and cap stay set on the context afterwards. Both callers draw this face last, so
  // nothing inherits them; a stroke added after it should set its own.
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  SetColour(cr, Hex(0xF0D8DC));
  cairo_move_to(cr, cx - 3.5, cy - 3.5);
  cairo_line_to(cr, cx + 3.5, cy + 3.5);
  // The second move_to starts a separate line in the same path, so one stroke paints both arms.
  cairo_move_to(cr, cx + 3.5, cy - 3.5);
  cairo_line_to(cr, cx - 3.5, cy + 3.5);
  cairo_stroke(cr);
}

void MainTitleBegin(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  TitleGradient(cr, canvas.width(), canvas.height(), true);
  // A small mark and the caption.
  RoundedPath(cr, 6, 5, 10, 10, 2);
  // The ramp covers rows 5 to 15, exactly the height of the mark.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 5, 0, 15);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.55, 0.80, 1.0);
  cairo_pattern_add_color_stop_rgb(p, 1, kAccent.r * 0.8, kAccent.g * 0.8, kAccent.b * 0.8);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  FillRect(cr, Rect{9, 8, 10, 12}, Hex(0x10304D));
  FillRect(cr, Rect{12, 8, 13, 12}, Hex(0x10304D));
  Text(cr, "Midi Tessarin", 21, 10, 10.0, Hex(0xC8C8C8), true, Align::kLeft);
}

void MainTitleSys(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  TitleGradient(cr, canvas.width(), canvas.height(), true);
  // Three status dots as ornament, then the close face.
  for (int32_t i = 0; i < 3; ++i) {
    // The dots are centred at 104.5, 112.5 and 120.5. Each fill empties the path; otherwise
    // cairo_arc would join the next dot to this one with a line.
    cairo_arc(cr, 104.5 + 8 * i, 10, 2, 0, 2 * M_PI);
    SetColour(cr, i == 0 ? kGreen : Mix(kTextDim, kBase, 0.4));
    cairo_fill(cr);
  }
  CloseFace(cr, kMainTitleCloseRect);
}

void SecondaryTitleBegin(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  TitleGradient(cr, canvas.width(), canvas.height(), false);
  // The accent strip leaves out the first and last rows, so the title bar's edge lines run through
  // unbroken.
  FillRect(cr, Rect{0, 1, 2, canvas.height() - 2}, kAccent);
}

void TitleClose(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  TitleGradient(cr, canvas.width(), canvas.height(), false);
  // Two pixels of title bar stay visible on each side of the face.
  CloseFace(cr, Rect{2, 2, canvas.width() - 3, canvas.height() - 3});
}

void TitleOk(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  TitleGradient(cr, canvas.width(), canvas.height(), false);
  const Rect face{2, 2, canvas.width() - 2, canvas.height() - 3};
  RaisedButton(cr, face, Hex(0x2F4A3A));
  Text(cr, "OK", CentreX(face), CentreY(face), 8.0, Hex(0xD8F5E4));
}

// ---------------------------------------------------------------------------
// Backgrounds and button bars of the other windows.

void DotTile(Canvas& canvas, Colour base, Colour dot) {
  // Rows of dots lie 8 apart, and every second row is shifted by 4: row 0 has dots at x 0 and 8,
  // row 8 at x 4 and 12. The pattern tiles without a break when the width is a multiple of 8 and
  // the height a multiple of 16.
  cairo_t* cr = canvas.cr();
  FillRect(cr, Rect{0, 0, canvas.width() - 1, canvas.height() - 1}, base);
  for (int32_t y = 0; y < canvas.height(); y += 8) {
    for (int32_t x = (y / 8) % 2 ? 4 : 0; x < canvas.width(); x += 8) {
      FillRect(cr, Rect{x, y, x, y}, dot);
    }
  }
}

void DiagonalTile(Canvas& canvas, Colour base, Colour line) {
  cairo_t* cr = canvas.cr();
  FillRect(cr, Rect{0, 0, canvas.width() - 1, canvas.height() - 1}, base);
  // Lines at 45 degrees every 8 pixels: x + y = 8k repeats on a 64-pixel tile.
  for (int32_t y = 0; y < canvas.height(); ++y) {
    for (int32_t x = 0; x < canvas.width(); ++x) {
      // Each row's dots lie one column left of those above: row 0 marks x 0 and 8, row 1 marks x 7
      // and 15.
      if ((x + y) % 8 == 0) FillRect(cr, Rect{x, y, x, y}, line);
    }
  }
}

// A light button face: the instrument setup writes its texts on it in black.
void LightFace(cairo_t* cr, const Rect& r) {
  // The dark fill goes under the inset face and remains as a one-pixel frame.
  FillRect(cr, r, kEdgeDark);
  const Rect face{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  VerticalGradient(cr, face, Hex(0xE2E6EC), Hex(0xB3BAC5));
  FillRect(cr, Rect{face.left, face.top, face.right, face.top}, Hex(0xF4F6F9));
  FillRect(cr, Rect{face.left, face.bottom, face.right, face.bottom}, Hex(0x8E95A0));
}

// Draws a window background with evenly spaced bands for its rows. A negative firstBandTop means
// no separate heading band. Each band is pitch - 5 high, which leaves 5 rows free before the next:
// with a pitch of 32, the band at 88 ends at row 114 and the next starts at 120.
void BackPlate(Canvas& canvas, int32_t firstBandTop, int32_t bandsFrom, int32_t bandCount, int32_t pitch,
               bool lightButtons = false) {
  cairo_t* cr = canvas.cr();
  const int32_t w = canvas.width();
  const int32_t h = canvas.height();
  VerticalGradient(cr, Rect{0, 0, w - 1, h - 1}, kBaseLight, kBaseDeep);
  auto band = [&](int32_t top) {
    if (lightButtons) {
      LightFace(cr, Rect{4, top, w - 5, top + pitch - 6});
      return;
    }
    // The half-pixel offset lets the one-pixel outline below fill whole pixels instead of blurring
    // over two. The fill keeps the path so that the stroke can follow the same shape.
    RoundedPath(cr, 4.5, top + 0.5, w - 9, pitch - 5, 3);
    SetColour(cr, Colour{1, 1, 1}, 0.035);
    cairo_fill_preserve(cr);
    SetColour(cr, Colour{0, 0, 0}, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  };
  if (firstBandTop >= 0) band(firstBandTop);
  for (int32_t i = 0; i < bandCount; ++i) band(bandsFrom + pitch * i);
}

void ButtonBar(cairo_t* cr, int32_t w, int32_t h) {
  VerticalGradient(cr, Rect{0, 0, w - 1, h - 1}, Hex(0x2E3238), Hex(0x202327));
  FillRect(cr, Rect{0, 0, w - 1, 0}, Hex(0x444A53));
  FillRect(cr, Rect{0, h - 1, w - 1, h - 1}, kEdgeDark);
}

// The button rectangles come from shared constants rather than from the canvas size, so moving a
// button means changing its constant, not this function.
void DeviceSetupBar(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  ButtonBar(cr, canvas.width(), canvas.height());
  LabelledButton(cr, kMsPageButton, "PAGE");
  LabelledButton(cr, kMsKindButton, "IN / OUT");
  LabelledButton(cr, kMsClearButton, "CLEAR");
  LabelledButton(cr, kMsCancelButton, "CANCEL");
  RaisedButton(cr, kMsOkButton, Hex(0x2F4A3A));
  Text(cr, "OK", CentreX(kMsOkButton), CentreY(kMsOkButton), 8.0, Hex(0xD8F5E4));
}

void InstrumentSetupBar(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  ButtonBar(cr, canvas.width(), canvas.height());
  Text(cr, "PORT  \xC2\xB7  CHANNEL  \xC2\xB7  DEVICE", 10, canvas.height() / 2.0, 7.0, kTextDim, true, Align::kLeft);
  LabelledButton(cr, kMpsClearButton, "CLEAR");
  LabelledButton(cr, kMpsCancelButton, "CANCEL");
  RaisedButton(cr, kMpsOkButton, Hex(0x2F4A3A));
  Text(cr, "OK", CentreX(kMpsOkButton), CentreY(kMpsOkButton), 8.0, Hex(0xD8F5E4));
}

// Centres label and arrow together, as the time strip's buttons do: 9 pixels are reserved for the
// arrow, whose centre lies 5 past the text.
void MenuButton(cairo_t* cr, const Rect& r, const std::string& label) {
  RaisedButton(cr, r);
  const double tw = TextWidth(cr, label, 7.5);
  const double left = CentreX(r) - (tw + 9) / 2;
  Text(cr, label, left, CentreY(r), 7.5, kText, true, Align::kLeft);
  TriangleDown(cr, left + tw + 5, CentreY(r) + 0.5, 3, kAccent);
}

void PatchLibraryBar(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  ButtonBar(cr, canvas.width(), canvas.height());
  MenuButton(cr, kPatchLibDeviceButton, "DEVICE");
  MenuButton(cr, kPatchLibGroupButton, "GROUP");
  MenuButton(cr, kPatchLibBinButton, "BIN");
  Well(cr, kPatchLibColumnHeader, Hex(0x151A21));
}

void PatchGroupBar(Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  ButtonBar(cr, canvas.width(), canvas.height());
  LabelledButton(cr, kPatchGroupAssignButton, "ASSIGN");
}

// The lit toggle fills its canvas completely. It matches the dark one beneath only if the bitmap
// has the size of that toggle's rectangle.
void Lite(Canvas& canvas, Colour colour) {
  Toggle(canvas.cr(), Rect{0, 0, canvas.width() - 1, canvas.height() - 1}, colour, true);
}

}  // namespace

// Paints the bitmap for one id. The canvas must already have that bitmap's size, since most pieces
// take their extent from it. The switch has no default, so compilers that check enum switches can
// report an id added without a drawing.
void DrawSkinArt(SkinBitmapId id, Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  const Rect whole{0, 0, canvas.width() - 1, canvas.height() - 1};
  switch (id) {
    case kSkinMainBackGround: DotTile(canvas, Hex(0x141414), Hex(0x1E2024)); break;
    case kSkinBackGround01: DiagonalTile(canvas, Hex(0x1B1E24), Hex(0x20242B)); break;
    case kSkinBackPlate01:
      // The -1 leaves out the heading band; the rows come from the device setup's own layout
      // constants.
      BackPlate(canvas, -1, kDeviceSetupRowTopPx, kDeviceSetupRowCount, kDeviceSetupRowPitchPx);
      break;
    // One band at 40, then 16 bands from 88 in steps of 32, the last at 568, all with light faces.
    case kSkinBackPlate02: BackPlate(canvas, 40, 88, 16, 32, true); break;
    case kSkinTitleBarMainBeg: MainTitleBegin(canvas); break;
    case kSkinTitleBarMainTile: TitleGradient(cr, canvas.width(), canvas.height(), true); break;
    case kSkinTitleBarMainSys: MainTitleSys(canvas); break;
    case kSkinTitleBarBeg: SecondaryTitleBegin(canvas); break;
    case kSkinTitleBarTile: TitleGradient(cr, canvas.width(), canvas.height(), false); break;
    case kSkinTitleBarClose: TitleClose(canvas); break;
    case kSkinTitleBarOk: TitleOk(canvas); break;
    case kSkinMtBtnBar: ControlPanel(canvas); break;
    case kSkinMtClient: PanelBackground(cr, canvas.width(), canvas.height()); break;
    case kSkinMtTrack: RowHeader(canvas); break;
    case kSkinMtMstrTrack: TimeStripHeader(canvas); break;
    case kSkinMtLiteGreen: Lite(canvas, kGreen); break;
    case kSkinMtLiteYellow: Lite(canvas, kYellow); break;
    case kSkinMtLiteBlue: Lite(canvas, kAccent); break;
    case kSkinMtLiteRed: Lite(canvas, kRed); break;
    case kSkinMtNotes:
      // Cell (row, column) starts at column times the cell width and row times the cell height, so
      // code that copies a single cell has to use the same arithmetic. The row and column counts
      // must not exceed the 3 by 8 label table.
      for (int32_t row = 0; row < kGridNoteRows; ++row) {
        for (int32_t column = 0; column < kGridNoteColumns; ++column) {
          GridCell(cr, column * kGridNoteCellWidthPx, row * kGridNoteCellHeightPx, row, column);
        }
      }
      break;
    case kSkinMtBtnStopOn: Transport(cr, whole, TransportKind::kStop, true); break;
    case kSkinMtBtnPlayOn: Transport(cr, whole, TransportKind::kPlay, true); break;
    case kSkinMtBtnRecOn: Transport(cr, whole, TransportKind::kRecord, true); break;
    case kSkinKnobYellow: Knob(canvas, kYellow); break;
    case kSkinKnobGreen: Knob(canvas, kGreen); break;
    case kSkinKnobPurple: Knob(canvas, Hex(0xD45CFF)); break;
    case kSkinMeter: MeterStrip(cr, 0, 0, true); break;
    case kSkinMtMetronomeFlip: Toggle(cr, whole, kOrange, true); break;
    case kSkinMsBtnBar: DeviceSetupBar(canvas); break;
    case kSkinMpsBtnBar: InstrumentSetupBar(canvas); break;
    case kSkinPianoKeyCFTop:
    case kSkinPianoKeyCFBot:
    case kSkinPianoKeyDTop:
    case kSkinPianoKeyDBot:
    case kSkinPianoKeyEBTop:
    case kSkinPianoKeyEBBot:
    case kSkinPianoKeyGATop:
    case kSkinPianoKeyGABot:
    case kSkinPianoKeySharp:
    case kSkinPianoKeyLastTop:
    // The key image ids must stay consecutive and in the order of the table indexes, because the
    // index is simply the distance from the first id.
    case kSkinPianoKeyLastBot: PianoKeyImage(canvas, id - kPianoKeyImageFirst); break;
    case kSkinPatchLibBtnBar: PatchLibraryBar(canvas); break;
    case kSkinPatchLibClient: DotTile(canvas, Hex(0x191B1F), Hex(0x23262B)); break;
    case kSkinPatchLibGrpBtnBar: PatchGroupBar(canvas); break;
    case kSkinPatchLibGrpClient: DotTile(canvas, Hex(0x191B1F), Hex(0x23262B)); break;
    case kSkinBitmapCount: break;
  }
}
