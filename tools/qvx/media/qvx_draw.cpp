// The piano-roll picture. Positions map to x linearly in host samples, as in
// the plug-in's multitrack window, so a faster tempo gives narrower bars.
// Note bars are gathered per lane into one run per note number (bars that
// touch or overlap on a row merge) and filled per colour, so a dense track
// costs one walk over its events and a few rectangles per pixel column.
#include "qvx_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/file_io.h"
#include "host/plugin.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_map.h"

namespace {

// The plug-in's note colours (red, green, blue).
constexpr NoteColor kSingleColor{200, 200, 0};
constexpr NoteColor kOutOfScaleColor{255, 255, 0};
constexpr NoteColor kPitchClassColors[12] = {
    {215, 0, 0},   {255, 145, 145}, {225, 157, 0},   {255, 216, 125}, {0, 221, 0},     {0, 183, 221},
    {151, 237, 255}, {0, 0, 255},   {157, 159, 255}, {180, 40, 255},  {231, 185, 255}, {232, 0, 215},
};
constexpr uint8_t kScaleDegrees[2][12] = {{1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1}, {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0}};
constexpr NoteColor kSelectedNoteColor{255, 255, 255};
constexpr NoteColor kDisabledNoteColor{160, 160, 160};

// The studio look.
constexpr NoteColor kBackground{20, 20, 20};
constexpr NoteColor kTitleBackground{36, 36, 40};
constexpr NoteColor kTitleText{200, 200, 200};
constexpr NoteColor kDimText{140, 140, 150};
constexpr NoteColor kRulerBackground{28, 28, 32};
constexpr NoteColor kBarBandBackground{40, 40, 46};
constexpr NoteColor kRulerLine{0, 160, 255};
constexpr NoteColor kRulerText{220, 220, 225};
constexpr NoteColor kTempoColor{240, 220, 90};
constexpr NoteColor kMarkerColor{230, 60, 60};
constexpr NoteColor kMarkerText{255, 170, 170};
constexpr NoteColor kLaneBackground[2] = {{38, 38, 43}, {32, 32, 36}};
constexpr NoteColor kHeaderBackground[2] = {{52, 52, 58}, {46, 46, 52}};
constexpr NoteColor kNumberBox{30, 30, 34};
constexpr NoteColor kNameText{235, 235, 235};
constexpr NoteColor kLaneSeparator{14, 14, 16};
constexpr NoteColor kBarEdge{0, 0, 0};

// Controller-mark colours by kind, as the controller view draws them.
constexpr NoteColor kVolumeMark{240, 240, 0};       // controller 7
constexpr NoteColor kPanMark{220, 180, 180};        // controller 10
constexpr NoteColor kSustainMark{0, 255, 255};      // controller 64
constexpr NoteColor kControllerMark{255, 128, 192};  // other controllers
constexpr NoteColor kProgramMark{255, 0, 0};
constexpr NoteColor kChannelPressureMark{255, 0, 140};
constexpr NoteColor kPolyPressureMark{140, 0, 140};
constexpr NoteColor kPitchBendMark{202, 102, 255};
constexpr NoteColor kMarkColors[] = {kVolumeMark,  kPanMark,           kSustainMark,      kControllerMark,
                                     kProgramMark, kChannelPressureMark, kPolyPressureMark, kPitchBendMark};
constexpr int kMarkColorCount = sizeof kMarkColors / sizeof kMarkColors[0];

constexpr const char* kFontFace = "DejaVu Sans";
constexpr int32_t kMarkerBandHeight = 18;
constexpr int32_t kTempoBandHeight = 18;
constexpr int32_t kBarBandHeight = kDrawRulerHeight - kMarkerBandHeight - kTempoBandHeight;
// Measure labels keep at least this far apart.
constexpr int32_t kLabelSpacing = 48;

void SetColor(cairo_t* cr, NoteColor c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, NoteColor c, double alpha = 1.0) {
  SetColor(cr, c, alpha);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// A 1-pixel vertical line covering pixel column x from y0 to y1.
void VLine(cairo_t* cr, int32_t x, double y0, double y1, NoteColor c, double alpha = 1.0) {
  FillRect(cr, x, y0, 1, y1 - y0, c, alpha);
}

void Font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFontFace, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

void Text(cairo_t* cr, double x, double baseline, const char* text, NoteColor c) {
  SetColor(cr, c);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text);
}

double TextWidth(cairo_t* cr, const char* text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  return e.x_advance;
}

// Host samples and pixel columns of the note area: column c holds the
// samples s with floor((s - viewStart) * columns / span) = c, computed
// exactly in integers.
struct TimeAxis {
  uint32_t viewStart = 0, viewEnd = 0;
  int32_t left = 0, right = 0;  // right: one past the last column
  int64_t Columns() const { return right - left; }
  int64_t Span() const { return static_cast<int64_t>(viewEnd) - viewStart; }
  int32_t X(uint32_t sample) const {
    const int64_t scaled = (static_cast<int64_t>(sample) - viewStart) * Columns();
    const int64_t column = scaled >= 0 ? scaled / Span() : -((-scaled + Span() - 1) / Span());
    return left + static_cast<int32_t>(column);
  }
  // The first sample of column c (0 <= c <= Columns()).
  uint64_t ColumnStart(int64_t c) const {
    return viewStart + static_cast<uint64_t>((c * Span() + Columns() - 1) / Columns());
  }
  bool Shows(uint32_t sample) const { return sample >= viewStart && sample < viewEnd; }
};

// The column of samples met in time order, found by stepping from the last
// one instead of dividing: 0 before the view, Columns() at its end.
class ColumnWalk {
 public:
  explicit ColumnWalk(const TimeAxis& axis) : axis_(axis), next_(axis.ColumnStart(1)) {}
  int32_t At(uint32_t sample) {
    if (sample >= start_ && sample < next_) return static_cast<int32_t>(column_);  // the common case
    if (sample <= axis_.viewStart) return 0;
    if (sample >= axis_.viewEnd) return static_cast<int32_t>(axis_.Columns());
    if (sample < start_) {  // earlier than the last one: find it afresh
      column_ = axis_.X(sample) - axis_.left;
      start_ = axis_.ColumnStart(column_);
      next_ = axis_.ColumnStart(column_ + 1);
    }
    while (sample >= next_) {
      ++column_;
      start_ = next_;
      next_ = axis_.ColumnStart(column_ + 1);
    }
    return static_cast<int32_t>(column_);
  }

 private:
  const TimeAxis& axis_;
  int64_t column_ = 0;
  uint64_t start_ = 0, next_;
};

uint32_t CapToEditRange(uint64_t sample) { return sample > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(sample); }

// The host sample where a bar position (absolute, 0-based) starts; the
// cursor is left on its segment.
uint32_t PositionSample(const Plugin& p, TempoCursor& c, uint32_t measure, uint32_t beat) {
  c.pos = BarPosition{measure, beat, 0.0};
  SeekByPosition(p.time, c);
  SubtractSegmentStart(c);
  const uint64_t mapSample = static_cast<uint64_t>(PositionToSampleOffset(c)) + c.segStartSample;
  return HostSampleFromMap(CapToEditRange(mapSample), p.host.sequenceStartOffset);
}

// The measure (0-based) that holds a host sample.
uint32_t MeasureAt(const Plugin& p, TempoCursor& c, uint32_t hostSample) {
  const uint32_t mapSample = MapSampleFromHost(hostSample, p.host.sequenceStartOffset);
  SeekBySample(p.time, mapSample, c);
  SampleToPosition(c, mapSample - c.segStartSample);
  AddSegmentStart(c);
  return c.pos.measure;
}

// The pitch window of a lane: the track's own, or, when some of its notes
// (lowest lo, highest hi; lo > hi for none) fall outside it, the window the
// plug-in fits to the notes.
void PitchWindow(const Plugin& p, int track, int32_t lo, int32_t hi, int32_t& lowNote, int32_t& noteSpan) {
  const TrackSettings& s = p.store.settings;
  lowNote = std::clamp(s.lowNote[track], 0, 127);
  noteSpan = std::clamp(s.noteSpan[track], 1, 128);
  if (lo > hi || (lo >= lowNote && hi < lowNote + noteSpan)) return;
  noteSpan = hi - lo < 8 ? 24 : 8 * ((hi - lo) / 8) + 16;
  lowNote = lo / 4 * 4;
  const int32_t lowered = (noteSpan + lo - hi) / 2;
  if (lowered < lowNote) lowNote -= lowered;
}

// The note bars of one lane as pixel coverage: per note number one bit per
// column for its bars, one for its selected (white) bars and one for the
// left edges of bars wider than 2 pixels. Once the lane's pitch window is
// known the notes that share a pixel row are joined and each row is filled
// as runs of columns, so a dense track costs a few rectangles per row.
class LaneBars {
 public:
  enum Plane { kBars = 0, kSelected = 1, kEdges = 2, kPlanes = 3 };

  void Begin(int32_t columns) {
    columns_ = columns;
    words_ = (static_cast<size_t>(columns) + 63) / 64;
    bits_.assign(128 * kPlanes * words_, 0);
    for (bool& u : used_) u = false;
  }

  // A bar of note n over columns [x0, x1), at least one column wide.
  void Add(uint8_t n, int32_t x0, int32_t x1, bool selected, bool edge) {
    if (x0 >= columns_) return;
    uint64_t* row = Row(n, selected ? kSelected : kBars);
    used_[n] = true;
    if (x1 <= x0 + 1) {  // the common case in a dense view: one column
      row[static_cast<uint32_t>(x0) / 64] |= uint64_t{1} << (static_cast<uint32_t>(x0) % 64);
      return;
    }
    x1 = std::min(x1, columns_);
    SetRun(row, x0, x1);
    if (edge && x1 - x0 > 2) SetRun(Row(n, kEdges), x0, x0 + 1);
  }

  // Fills the bars: note n's ordinary bars in palette[colorOf[n]], selected
  // ones in palette[selectedColor], edges black; on a disabled track every
  // bar in palette[disabledColor].
  void Fill(cairo_t* cr, int32_t left, int32_t top, int32_t height, int32_t lowNote, int32_t noteSpan,
            const uint32_t (&colorOf)[128], uint32_t selectedColor, uint32_t disabledColor, bool disabled,
            const std::vector<NoteColor>& palette) {
    // The plug-in's row geometry: 4 pixels kept free above and below (1 on
    // small lanes), the rest shared by the notes of the window. Bars are as
    // thick as a row allows, less a 1-pixel gap once rows are 4 pixels or
    // more apart.
    const int32_t margin = height >= 24 ? 4 : 1;
    const double step = static_cast<double>(std::max(height - 2 * margin - 1, 1)) / noteSpan;
    const int32_t thickness = std::max(static_cast<int32_t>(step) - (step >= 4 ? 1 : 0), 1);
    const int32_t bottom = top + height - margin;
    groups_.clear();
    for (int32_t n = std::max(lowNote, 0); n < std::min(lowNote + noteSpan, 128); ++n) {
      if (!used_[n]) continue;
      const int32_t y = bottom - static_cast<int32_t>(step * (n - lowNote)) - thickness;
      const uint32_t colors[kPlanes] = {disabled ? disabledColor : colorOf[n], disabled ? disabledColor : selectedColor,
                                        kEdgeColor};
      for (int plane = 0; plane < kPlanes; ++plane) Join(plane, y, colors[plane], Row(static_cast<uint8_t>(n), plane));
    }
    // Ordinary bars, then selected ones over them, then the edges.
    rects_.resize(palette.size() + 1);
    for (int plane = 0; plane < kPlanes; ++plane) {
      for (auto& r : rects_) r.clear();
      for (const Group& g : groups_)
        if (g.plane == plane) Runs(g, left, thickness);
      for (size_t c = 0; c < rects_.size(); ++c) {
        if (rects_[c].empty()) continue;
        for (const Rect& r : rects_[c]) cairo_rectangle(cr, r.x, r.y, r.w, thickness);
        SetColor(cr, c < palette.size() ? palette[c] : kBarEdge);
        cairo_fill(cr);
      }
    }
  }

 private:
  static constexpr uint32_t kEdgeColor = 0xFFFFFFFFu;  // stands for black
  struct Rect {
    int32_t x, y, w;
  };
  struct Group {
    int plane;
    int32_t y;
    uint32_t color;
    std::vector<uint64_t> bits;
  };

  // Plane by plane, so that the ordinary bars of all notes share few cache lines.
  uint64_t* Row(uint8_t n, int plane) { return &bits_[(static_cast<size_t>(plane) * 128 + n) * words_]; }

  static void SetRun(uint64_t* row, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1;) {
      const auto word = static_cast<size_t>(x / 64);
      const int bit = x % 64;
      const int n = std::min(64 - bit, x1 - x);
      row[word] |= (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << bit;
      x += n;
    }
  }

  // ORs a note's row into the group of its plane, pixel row and colour.
  void Join(int plane, int32_t y, uint32_t color, const uint64_t* row) {
    bool any = false;
    for (size_t w = 0; w < words_ && !any; ++w) any = row[w] != 0;
    if (!any) return;
    Group* g = nullptr;
    for (Group& candidate : groups_)
      if (candidate.plane == plane && candidate.y == y && candidate.color == color) g = &candidate;
    if (g == nullptr) {
      groups_.push_back(Group{plane, y, color, std::vector<uint64_t>(words_, 0)});
      g = &groups_.back();
    }
    for (size_t w = 0; w < words_; ++w) g->bits[w] |= row[w];
  }

  // The first column from x on whose bit is `set`, or columns_.
  int32_t Next(const std::vector<uint64_t>& bits, int32_t x, bool set) const {
    while (x < columns_) {
      const auto word = static_cast<size_t>(x / 64);
      uint64_t w = set ? bits[word] : ~bits[word];
      w &= ~uint64_t{0} << (x % 64);
      if (w != 0) return std::min(static_cast<int32_t>(word * 64) + std::countr_zero(w), columns_);
      x = static_cast<int32_t>(word * 64 + 64);
    }
    return columns_;
  }

  void Runs(const Group& g, int32_t left, int32_t thickness) {
    (void)thickness;
    std::vector<Rect>& out = rects_[g.color == kEdgeColor ? rects_.size() - 1 : g.color];
    for (int32_t x = Next(g.bits, 0, true); x < columns_;) {
      const int32_t end = Next(g.bits, x, false);
      out.push_back(Rect{left + x, g.y, end - x});
      x = Next(g.bits, end, true);
    }
  }

  int32_t columns_ = 0;
  size_t words_ = 0;
  std::vector<uint64_t> bits_;
  bool used_[128] = {};
  std::vector<Group> groups_;
  std::vector<std::vector<Rect>> rects_;
};

// The last controller mark of every column of a lane.
struct LaneMarks {
  std::vector<float> value;  // 0-1, negative: none
  std::vector<uint8_t> color;
};

int MarkColor(const SeqEvent& e) {
  switch (e.status) {
    case 0xB0:
      return e.data1 == 7 ? 0 : e.data1 == 10 ? 1 : e.data1 == 64 ? 2 : 3;
    case 0xC0:
      return 4;
    case 0xD0:
      return 5;
    case 0xA0:
      return 6;
    case 0xE0:
      return 7;
    default:
      return -1;
  }
}

float MarkValue(const SeqEvent& e) {
  switch (e.status) {
    case 0xE0:
      return static_cast<float>(e.data1 | (e.data2 << 7)) / 16383.0f;
    case 0xC0:
    case 0xD0:
      return e.data1 / 127.0f;
    default:
      return e.data2 / 127.0f;
  }
}

struct Drawing {
  const Plugin& p;
  const DrawOptions& o;
  cairo_t* cr;
  TimeAxis axis{};
  int32_t width = 0, height = 0, headerWidth = 0;
  std::vector<int> lanes{};  // store tracks, in row order
  int32_t laneHeight = 0;
  uint32_t fromMeasure = 0, toMeasure = 0;  // 0-based, toMeasure exclusive
  NoteColor table[128]{};
  std::vector<NoteColor> palette{};
  uint32_t noteColorIndex[128]{};
  std::vector<int32_t> measureLines{}, labelledLines{}, beatLines{};
  uint64_t events = 0;

  void Title();
  void Ruler();
  void TempoAndMarkers();
  void Grid();
  void Lane(int row, LaneBars& bars, LaneMarks& marks);
  void Header(int row, int track);
};

void Drawing::Title() {
  FillRect(cr, 0, 0, width, kDrawTitleHeight, kTitleBackground);
  char info[160];
  std::snprintf(info, sizeof info, "bars %u-%u   %zu track%s   %llu events   %u Hz", fromMeasure + 1, toMeasure,
                lanes.size(), lanes.size() == 1 ? "" : "s", static_cast<unsigned long long>(events),
                p.time.base.sampleRate);
  Font(cr, 12, false);
  const double infoWidth = TextWidth(cr, info);
  Text(cr, width - infoWidth - 10, 19, info, kDimText);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, std::max(width - infoWidth - 20, 0.0), kDrawTitleHeight);
  cairo_clip(cr);
  Font(cr, 14, true);
  Text(cr, 10, 19, o.title.empty() ? "session" : o.title.c_str(), kTitleText);
  cairo_restore(cr);
}

// Bar and beat lines, walked with the map's own conversions; measure lines
// are labelled at least kLabelSpacing apart (after the first label, every
// k-th line, k fixed by the first gap that is wide enough).
void Drawing::Ruler() {
  const int32_t top = kDrawTitleHeight;
  FillRect(cr, 0, top, width, kDrawRulerHeight, kRulerBackground);
  const int32_t barTop = top + kMarkerBandHeight + kTempoBandHeight;
  FillRect(cr, axis.left, barTop, axis.right - axis.left, kBarBandHeight, kBarBandBackground);
  Font(cr, 10, false);
  Text(cr, 10, top + 13, "Markers", kDimText);
  Text(cr, 10, top + kMarkerBandHeight + 13, "Tempo", kDimText);
  Text(cr, 10, barTop + 18, "Bar", kDimText);

  TempoCursor c = p.time.cursor;
  LoadSegment(p.time, 0, c);
  int32_t lastLabelX = 0, skipped = 0, interval = -1, sinceLabel = 0;
  bool first = true;
  cairo_save(cr);
  cairo_rectangle(cr, axis.left, top, axis.right - axis.left, kDrawRulerHeight);
  cairo_clip(cr);
  Font(cr, 11, true);
  for (uint32_t m = fromMeasure; m < toMeasure; ++m) {
    const uint32_t start = PositionSample(p, c, m, 0);
    const uint32_t numerator = c.numerator;
    const uint32_t display = m - std::min(m, c.segMeasureOffset) + 1;
    const int32_t x = axis.X(start);
    bool label = false;
    if (first) {
      label = true;
      first = false;
    } else if (interval < 0) {
      if (x - lastLabelX >= kLabelSpacing) {
        label = true;
        interval = skipped;
      } else {
        ++skipped;
      }
    } else if (sinceLabel >= interval) {
      label = true;
    } else {
      ++sinceLabel;
    }
    if (label) {
      lastLabelX = x;
      sinceLabel = 0;
      labelledLines.push_back(x);
      VLine(cr, x, barTop, top + kDrawRulerHeight, kRulerLine);
      char text[16];
      std::snprintf(text, sizeof text, "%u", display);
      Text(cr, x + 4, barTop + 13, text, kRulerText);
    } else {
      VLine(cr, x, barTop + 16, top + kDrawRulerHeight, kRulerLine, 0.7);
    }
    measureLines.push_back(x);
    // Beats, when they keep apart.
    const uint32_t next = PositionSample(p, c, m + 1, 0);
    const double beatPixels = (axis.X(next) - x) / static_cast<double>(std::max(numerator, 1u));
    if (beatPixels < 4 || numerator > 64) continue;
    for (uint32_t b = 1; b < numerator; ++b) {
      const int32_t bx = axis.X(PositionSample(p, c, m, b));
      VLine(cr, bx, top + kDrawRulerHeight - 6, top + kDrawRulerHeight, kRulerText, 0.6);
      if (beatPixels >= 8) beatLines.push_back(bx);
    }
  }
  cairo_restore(cr);
}

// Tempo and meter changes and markers: labels in their ruler bands and
// dashed lines down through the lanes.
void Drawing::TempoAndMarkers() {
  const int32_t top = kDrawTitleHeight;
  const int32_t tempoTop = top + kMarkerBandHeight;
  const double dashes[] = {3.0, 3.0};
  cairo_save(cr);
  cairo_rectangle(cr, axis.left, top, axis.right - axis.left, height - top);
  cairo_clip(cr);
  Font(cr, 11, false);
  const uint32_t entries = TempoEntryCount(p.time.map);
  const TempoEntry* shownAtStart = nullptr;
  int32_t lastTextEnd = axis.left - 100;
  for (uint32_t i = 0; i < entries; ++i) {
    const TempoEntry& e = p.time.map.rows[i];
    const uint32_t host = HostSampleFromMap(e.startSample, p.host.sequenceStartOffset);
    if (host <= axis.viewStart || i == 0) {
      if (host <= axis.viewStart) shownAtStart = &e;
      continue;
    }
    if (host >= axis.viewEnd) break;
    const TempoEntry& before = p.time.map.rows[i - 1];
    const bool meterChanged = e.numerator != before.numerator || e.denominator != before.denominator;
    if (!meterChanged && e.tempo == before.tempo) continue;
    const int32_t x = axis.X(host);
    cairo_set_dash(cr, dashes, 2, 0);
    SetColor(cr, kTempoColor, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x + 0.5, tempoTop);
    cairo_line_to(cr, x + 0.5, height);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    char text[48];
    if (meterChanged)
      std::snprintf(text, sizeof text, "\u2669 %.3g  %u/%u", e.tempo, e.numerator, e.denominator);
    else
      std::snprintf(text, sizeof text, "\u2669 %.3g", e.tempo);
    const int32_t tx = std::max(x + 4, lastTextEnd + 6);
    Text(cr, tx, tempoTop + 13, text, kTempoColor);
    lastTextEnd = tx + static_cast<int32_t>(TextWidth(cr, text));
  }
  if (shownAtStart != nullptr) {
    char text[48];
    std::snprintf(text, sizeof text, "\u2669 %.3g  %u/%u", shownAtStart->tempo, shownAtStart->numerator,
                  shownAtStart->denominator);
    // Drawn last over a dark plate, so a change right at the start stays legible.
    const double w = TextWidth(cr, text);
    FillRect(cr, axis.left, tempoTop + 1, w + 8, kTempoBandHeight - 2, kRulerBackground);
    Text(cr, axis.left + 4, tempoTop + 13, text, kTempoColor);
  }
  for (uint32_t i = 0; i < p.store.markers.count; ++i) {
    const Marker& m = p.store.markers.items[i];
    if (!axis.Shows(m.sample)) continue;
    const int32_t x = axis.X(m.sample);
    cairo_set_dash(cr, dashes, 2, 0);
    SetColor(cr, kMarkerColor, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x + 0.5, top + 2);
    cairo_line_to(cr, x + 0.5, height);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // A flag at the top of the band and the marker's text beside it.
    SetColor(cr, kMarkerColor);
    cairo_move_to(cr, x, top + 2);
    cairo_line_to(cr, x + 7, top + 6);
    cairo_line_to(cr, x, top + 10);
    cairo_close_path(cr);
    cairo_fill(cr);
    char text[sizeof m.text + 1] = {};
    std::memcpy(text, m.text, sizeof m.text);
    Text(cr, x + 10, top + 13, text, kMarkerText);
  }
  cairo_restore(cr);
}

// Measure and beat lines over the lanes.
void Drawing::Grid() {
  const int32_t lanesBottom = kDrawLanesTop + static_cast<int32_t>(lanes.size()) * laneHeight;
  const bool allMeasures =
      measureLines.size() < 2 || (measureLines.back() - measureLines.front()) >= 3 * static_cast<int32_t>(measureLines.size());
  for (const int32_t x : beatLines) VLine(cr, x, kDrawLanesTop, lanesBottom, {255, 255, 255}, 0.06);
  for (const int32_t x : allMeasures ? measureLines : labelledLines)
    VLine(cr, x, kDrawLanesTop, lanesBottom, kRulerLine, 0.28);
}

void Drawing::Header(int row, int track) {
  const TrackSettings& s = p.store.settings;
  const int32_t top = kDrawLanesTop + row * laneHeight;
  FillRect(cr, 0, top, headerWidth, laneHeight, kHeaderBackground[row % 2]);
  FillRect(cr, 0, top, 3, laneHeight, kRulerLine, 0.8);
  if (laneHeight < 9) return;
  cairo_save(cr);
  cairo_rectangle(cr, 0, top, headerWidth - 4, laneHeight);
  cairo_clip(cr);
  const double size = std::clamp(laneHeight * 0.42, 7.0, 13.0);
  char number[12];
  std::snprintf(number, sizeof number, "%d", track + 1);
  const double box = size * 2.6;
  FillRect(cr, 7, top + 3, box, laneHeight - 6, kNumberBox);
  Font(cr, size * 0.9, true);
  const double numberWidth = TextWidth(cr, number);
  char port[40] = {};
  if (s.channel[track] >= 0)
    std::snprintf(port, sizeof port, "Prt-%d, Chn-%d", s.outputPort[track] + 1, s.channel[track] + 1);
  char name[sizeof s.name[0] + 1] = {};
  std::memcpy(name, s.name[track], sizeof s.name[0]);
  if (name[0] == '\0') std::snprintf(name, sizeof name, "Track %d", track + 1);
  const double x = 7 + box + 8;
  if (laneHeight >= 30) {
    const double middle = top + laneHeight / 2.0;
    Text(cr, 7 + (box - numberWidth) / 2, middle + size * 0.35, number, kDimText);
    Font(cr, size, true);
    Text(cr, x, middle - 2, name, kNameText);
    Font(cr, size * 0.85, false);
    Text(cr, x, middle + size, port, kDimText);
  } else {
    const double baseline = top + laneHeight / 2.0 + size * 0.36;
    Text(cr, 7 + (box - numberWidth) / 2, baseline, number, kDimText);
    Font(cr, size, true);
    Text(cr, x, baseline, name, kNameText);
    if (port[0] != '\0') {
      const double nameWidth = TextWidth(cr, name);
      Font(cr, size * 0.85, false);
      Text(cr, x + nameWidth + 8, baseline, port, kDimText);
    }
  }
  cairo_restore(cr);
}

void Drawing::Lane(int row, LaneBars& bars, LaneMarks& marks) {
  const int track = lanes[static_cast<size_t>(row)];
  const TrackSettings& s = p.store.settings;
  const EventArray& a = p.store.tracks[track];
  const int32_t top = kDrawLanesTop + row * laneHeight;
  const bool disabled = s.disabled[track] != 0;
  const int32_t columns = axis.right - axis.left;
  cairo_save(cr);
  cairo_rectangle(cr, axis.left, top, columns, laneHeight);
  cairo_clip(cr);

  // One walk over the events, up to the view's end. Controller marks: the
  // last one of each column. Notes: per note number the open note-ons and
  // where the open bar started; a note-on while the note is open ends the
  // open bar there, a note-off ends it when it closes the last note-on.
  marks.value.assign(static_cast<size_t>(columns), -1.0f);
  marks.color.assign(static_cast<size_t>(columns), 0);
  bool anyMark = false;
  struct Open {
    uint32_t count = 0, start = 0;
    int32_t x0 = 0;
    uint8_t flags = 0;
  };
  Open open[128];
  bool played[128] = {};  // note numbers with note-ons, for the pitch window
  bars.Begin(columns);
  ColumnWalk walk(axis);
  auto close = [&](uint8_t note, const Open& bar, uint32_t end, int32_t x1) {
    if (end < axis.viewStart || (end == axis.viewStart && bar.start < end)) return;
    bars.Add(note, bar.x0, x1, bar.flags == 1 || bar.flags == 2, bar.start >= axis.viewStart);
  };
  uint32_t i = 0;
  for (; i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    if (e.sample > axis.viewEnd) break;
    const uint8_t status = e.status;
    if (status == 0x90 || status == 0x80) {
      const auto note = static_cast<uint8_t>(e.data1 & 0x7F);
      Open& held = open[note];
      const int32_t x = walk.At(e.sample);
      if (status == 0x90) {
        played[note] = true;
        if (held.count > 0) close(note, held, e.sample, x);
        ++held.count;
        held.start = e.sample;
        held.x0 = x;
        held.flags = e.flags;
      } else if (held.count > 0 && --held.count == 0) {
        close(note, held, e.sample, x);
      }
    } else if (axis.Shows(e.sample)) {
      const int color = MarkColor(e);
      if (color < 0) continue;
      const auto column = static_cast<size_t>(walk.At(e.sample));
      if (column >= marks.value.size()) continue;
      marks.value[column] = MarkValue(e);
      marks.color[column] = static_cast<uint8_t>(color);
      anyMark = true;
    }
  }
  // Notes still open at the view's end reach its right edge.
  for (uint8_t n = 0; n < 128; ++n)
    if (open[n].count > 0) close(n, open[n], axis.viewEnd, columns);
  // Notes the walk did not reach still count for the pitch window.
  for (; i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    if (IsNoteOn(e)) played[e.data1 & 0x7F] = true;
  }
  int32_t lo = 127, hi = 0;
  for (int32_t n = 0; n < 128; ++n) {
    if (!played[n]) continue;
    lo = std::min(lo, n);
    hi = std::max(hi, n);
  }

  if (anyMark) {
    const double reach = (laneHeight - 8) * 0.35;
    for (int k = 0; k < kMarkColorCount; ++k) {
      bool any = false;
      for (size_t col = 0; col < marks.value.size(); ++col) {
        if (marks.value[col] < 0 || marks.color[col] != k) continue;
        const double h = std::max(1.0, std::round(marks.value[col] * reach));
        cairo_rectangle(cr, axis.left + static_cast<double>(col), top + laneHeight - 3 - h, 1, h);
        any = true;
      }
      if (!any) continue;
      SetColor(cr, kMarkColors[k], 0.8);
      cairo_fill(cr);
    }
  }
  int32_t lowNote, noteSpan;
  PitchWindow(p, track, lo, hi, lowNote, noteSpan);
  bars.Fill(cr, axis.left, top, laneHeight, lowNote, noteSpan, noteColorIndex,
            static_cast<uint32_t>(palette.size() - 2), static_cast<uint32_t>(palette.size() - 1), disabled, palette);
  if (disabled) {
    SetColor(cr, kDisabledNoteColor, 0.35);
    cairo_set_line_width(cr, 1);
    for (int32_t x = axis.left - laneHeight; x < axis.right; x += 20) {
      cairo_move_to(cr, x, top + laneHeight);
      cairo_line_to(cr, x + laneHeight, top);
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace

void BuildNoteBrushTable(int32_t mode, int32_t scaleType, NoteColor (&table)[128]) {
  if (mode < 0 || mode > 13) mode = 0;
  const uint8_t(&degrees)[12] = kScaleDegrees[scaleType == 1 ? 1 : 0];
  for (int n = 0; n < 128; ++n) {
    if (mode == 0) {
      table[n] = kSingleColor;
    } else if (mode == 1) {
      table[n] = kPitchClassColors[n % 12];
    } else {
      const int root = mode - 2;
      table[n] = degrees[((n - root) % 12 + 12) % 12] != 0 ? kPitchClassColors[root] : kOutOfScaleColor;
    }
  }
}

cairo_surface_t* DrawSession(Plugin& p, const DrawOptions& o, DrawLayout& layout, std::string& error) {
  std::vector<int> lanes;
  uint32_t lastSample = 0;
  uint64_t events = 0;
  for (int row = 0; row < kTrackCount; ++row) {
    int track = p.store.rowOrder[row];
    if (track < 0 || track >= kTrackCount) track = row;
    const EventArray& a = p.store.tracks[track];
    if (a.count == 0 || std::find(lanes.begin(), lanes.end(), track) != lanes.end()) continue;
    lanes.push_back(track);
    events += a.count;
    lastSample = std::max(lastSample, a.events[a.count - 1].sample);
  }

  TempoCursor c = p.time.cursor;
  LoadSegment(p.time, 0, c);
  const uint32_t fromBar = o.fromBar == 0 ? 1 : o.fromBar;
  const uint32_t toBar = o.toBar != 0 ? o.toBar : lanes.empty() ? fromBar + 3 : MeasureAt(p, c, lastSample) + 1;
  if (fromBar > kMaxMeasure || toBar > kMaxMeasure || toBar < fromBar) {
    error = "the bars to draw run from 1 to " + std::to_string(kMaxMeasure) + ", --from not after --to";
    return nullptr;
  }
  const uint32_t viewStart = PositionSample(p, c, fromBar - 1, 0);
  const uint32_t viewEnd = PositionSample(p, c, toBar, 0);
  if (viewEnd <= viewStart) {
    error = "bars " + std::to_string(fromBar) + " to " + std::to_string(toBar) + " lie beyond the song's time range";
    return nullptr;
  }

  const int32_t width = o.width;
  const auto laneCount = static_cast<int32_t>(lanes.size());
  const int32_t height =
      o.height != 0 ? o.height : kDrawLanesTop + std::max(laneCount, 1) * kDrawDefaultLaneHeight;
  const int32_t headerWidth = std::min(kDrawHeaderWidth, width / 4);
  if (width < 64 || height < kDrawLanesTop + 8 || width > kDrawMaxSide || height > kDrawMaxSide) {
    error = "the picture must be 64 to " + std::to_string(kDrawMaxSide) + " pixels wide and " +
            std::to_string(kDrawLanesTop + 8) + " to " + std::to_string(kDrawMaxSide) + " high";
    return nullptr;
  }
  const int32_t laneHeight = (height - kDrawLanesTop) / std::max(laneCount, 1);
  if (laneHeight < 3) {
    error = "the picture is too low for " + std::to_string(laneCount) + " tracks (3 pixels a track at least)";
    return nullptr;
  }

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    error = "no memory for a picture of that size";
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  FillRect(cr, 0, 0, width, height, kBackground);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

  Drawing d{p, o, cr};
  d.width = width;
  d.height = height;
  d.headerWidth = headerWidth;
  d.lanes = lanes;
  d.laneHeight = laneHeight;
  d.fromMeasure = fromBar - 1;
  d.toMeasure = toBar;
  d.events = events;
  d.axis.viewStart = viewStart;
  d.axis.viewEnd = viewEnd;
  d.axis.left = headerWidth;
  d.axis.right = width;
  BuildNoteBrushTable(o.noteColorMode, o.scaleType, d.table);
  // The palette: each distinct note colour once, then white (selected) and
  // grey (disabled tracks).
  for (int n = 0; n < 128; ++n) {
    const NoteColor& t = d.table[n];
    size_t k = 0;
    while (k < d.palette.size() && (d.palette[k].r != t.r || d.palette[k].g != t.g || d.palette[k].b != t.b)) ++k;
    if (k == d.palette.size()) d.palette.push_back(t);
    d.noteColorIndex[n] = static_cast<uint32_t>(k);
  }
  d.palette.push_back(kSelectedNoteColor);
  d.palette.push_back(kDisabledNoteColor);

  d.Title();
  d.Ruler();
  for (int row = 0; row < laneCount; ++row) {
    const int32_t top = kDrawLanesTop + row * laneHeight;
    FillRect(cr, headerWidth, top, width - headerWidth, laneHeight, kLaneBackground[row % 2]);
    if (laneHeight >= 6) FillRect(cr, 0, top + laneHeight - 1, width, 1, kLaneSeparator);
  }
  d.Grid();
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  LaneBars bars;
  LaneMarks marks;
  for (int row = 0; row < laneCount; ++row) d.Lane(row, bars, marks);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  for (int row = 0; row < laneCount; ++row) d.Header(row, lanes[static_cast<size_t>(row)]);
  d.TempoAndMarkers();
  if (laneCount == 0) {
    Font(cr, 14, false);
    Text(cr, headerWidth + 16, kDrawLanesTop + 36, "no tracks with events", kDimText);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  layout.width = width;
  layout.height = height;
  layout.areaLeft = headerWidth;
  layout.lanes = laneCount;
  layout.laneHeight = laneHeight;
  layout.fromBar = fromBar;
  layout.toBar = toBar;
  layout.viewStart = viewStart;
  layout.viewEnd = viewEnd;
  return surface;
}

bool SavePng(cairo_surface_t* surface, const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return false;
  }
  const FileResult w = WriteFileAtomically(path, bytes.data(), bytes.size());
  if (w != FileResult::kOk) {
    error = FileResultText(w);
    return false;
  }
  return true;
}
