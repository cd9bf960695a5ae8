/*
 * Does the arithmetic and state changes behind the multitrack window: it turns sample positions
 * into pixels and back, event lists into note bars, and input into new views, row positions, zooms
 * and marked ranges. The first part is mostly pure functions on a MultitrackLayout and a few
 * values, which return a decision or a span and change nothing else. The functions near the end
 * take the Plugin, call those pure functions and write the result into its view, host, edit and
 * store fields. They hand back a ViewRedraw that tells the caller what to paint. MultitrackState
 * carries the now line's last column and the page-turn flag between calls, so playback following
 * and row painting have to keep both up to date.
 */
#include "ui/multitrack_model.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "host/host_services.h"
#include "host/plugin.h"

namespace {

// The lower limit is applied first, so hi wins when the limits are crossed; std::clamp would be
// undefined in that case.
int64_t ClampTo(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// ---------------------------------------------------------------------------
// Layout

MultitrackLayout LayOutMultitrack(const SkinLayout& skin, Size client, int32_t rowHeightPx) {
  MultitrackLayout l;
  l.clientWidthPx = std::max(client.widthPx, 0);
  l.clientHeightPx = std::max(client.heightPx, 0);
  l.panelBottom = skin.multitrackHeaderHeight;
  l.headerRight = skin.headerRight;
  l.trackAreaLeft = skin.trackAreaLeft;
  l.rulerHeight = skin.rulerHeight;
  l.rowsBottom = l.clientHeightPx - l.rulerHeight;
  l.rowHeightPx = std::max(rowHeightPx, 1);
  // Negative when the client is shorter than panel and ruler together; no row is visible then.
  // Only whole rows count: an area of 250 with rows of 60 gives 4.
  const int32_t area = l.rowsBottom - l.panelBottom;
  l.visibleRows = area > 0 ? std::min(area / l.rowHeightPx, kMultitrackRowCount) : 0;
  return l;
}

int32_t RowTopY(const MultitrackLayout& layout, int32_t screenRow) {
  return layout.panelBottom + screenRow * layout.rowHeightPx;
}

// Returns -1 for a y outside the rows and also for the strip left over below the last whole row.
// With 4 visible rows of 60 in an area of 250, an offset of 245 computes row 4 and is refused.
int32_t ScreenRowAtY(const MultitrackLayout& layout, int32_t y) {
  if (y < layout.panelBottom || y >= layout.rowsBottom || layout.rowHeightPx <= 0) return -1;
  const int32_t row = (y - layout.panelBottom) / layout.rowHeightPx;
  return row < layout.visibleRows ? row : -1;
}

int32_t NoteAreaWidth(const MultitrackLayout& layout) {
  return std::max(layout.clientWidthPx - layout.trackAreaLeft, 0);
}

// The largest first row is the one that still fills the window; when every row fits, the only
// answer is 0.
int32_t ClampFirstRow(int32_t firstRow, int32_t visibleRows) {
  const int32_t visible = std::clamp(visibleRows, 0, kMultitrackRowCount);
  return std::clamp(firstRow, 0, std::max(0, kMultitrackRowCount - visible));
}

int32_t SnapRowsAreaHeight(int32_t rowsAreaPx, int32_t rowHeightPx, int32_t maxRowsAreaPx) {
  const int32_t h = std::max(rowHeightPx, 1);
  // With a row height of 60, an area of 90 gives 119 / 60 = 1 row and an area of 91 gives 120 / 60
  // = 2.
  int32_t rows = (std::max(rowsAreaPx, 0) + (h - 1) / 2) / h;  // nearest, ties to the smaller
  rows = std::clamp(rows, 1, kMultitrackRowCount);
  // The maximum rounds down so the rows stay inside it, but one row is kept even where the maximum
  // is smaller than that.
  rows = std::min(rows, std::max(maxRowsAreaPx / h, 1));
  return rows * h;
}

int32_t RowHeightTaller(int32_t rowHeightPx, int32_t largestPx) {
  return std::min(rowHeightPx + kRowHeightStepPx, largestPx);
}

int32_t RowHeightShorter(int32_t rowHeightPx, int32_t smallestPx) {
  return std::max(rowHeightPx - kRowHeightStepPx, smallestPx);
}

// ---------------------------------------------------------------------------
// Time axis

int64_t PositionToX(uint32_t position, uint32_t viewStart, uint32_t samplesPerPixel, int32_t trackAreaLeft) {
  const int64_t spp = std::max<uint32_t>(samplesPerPixel, 1);
  // Both positions are unsigned, so the difference is taken in 64 bits to stay correct for
  // positions before the view. At 100 samples per pixel, differences of -1 and -100 both give
  // column -1, and -101 gives -2.
  const int64_t d = static_cast<int64_t>(position) - static_cast<int64_t>(viewStart);
  // Division towards zero would put positions just before the view on the
  // area's left edge; round towards minus infinity instead.
  const int64_t q = d >= 0 ? d / spp : -((-d + spp - 1) / spp);
  return trackAreaLeft + q;
}

// Inverse of PositionToX: gives the first sample of column x. Columns left of the area give
// earlier positions, and the result is held between 0 and kLastShownPosition.
uint32_t XToPosition(int64_t x, uint32_t viewStart, uint32_t samplesPerPixel, int32_t trackAreaLeft) {
  const int64_t spp = std::max<uint32_t>(samplesPerPixel, 1);
  // Bounds the product below: at 65536 samples per pixel it reaches at most 2^48, far inside 64
  // bits, however far out x lies.
  const int64_t dx = ClampTo(x - trackAreaLeft, -(int64_t{1} << 32), int64_t{1} << 32);
  const int64_t p = static_cast<int64_t>(viewStart) + dx * spp;
  return static_cast<uint32_t>(ClampTo(p, 0, kLastShownPosition));
}

// Measured at the column just past the last one of the client area.
uint32_t ViewEndPosition(const MultitrackLayout& layout, uint32_t viewStart, uint32_t samplesPerPixel) {
  return XToPosition(layout.clientWidthPx, viewStart, samplesPerPixel, layout.trackAreaLeft);
}

// ---------------------------------------------------------------------------
// Reset

void ResetRowOrder(int32_t (&rowOrder)[kTrackCount]) {
  for (int32_t i = 0; i < kTrackCount; ++i) rowOrder[i] = i;
}

// Sets position, scroll and now line together, because position 0 in a view starting at 0 lies
// exactly on trackAreaLeft. The marked range and the current row are left alone, and no redraw or
// host service is issued, so the caller has to see to those.
void ResetView(Plugin& p, MultitrackState& state, const MultitrackLayout& layout) {
  p.view.zoomSamplesPerPixel = kDefaultZoomSamplesPerPixel;
  p.view.scrollSample = 0;
  p.host.nowPosition = 0;
  state.nowX = layout.trackAreaLeft;
  state.pageTurn = false;
  state.paintCounter = 0;
  p.edit.gridNote = kDefaultGridNote;
  p.edit.gridLink = false;
  ResetRowOrder(p.store.rowOrder);
  p.edit.activeNote = ActiveNote{};
}

// ---------------------------------------------------------------------------
// Headers

std::string TrackNumberText(int32_t track) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(track + 1));
  return text;
}

// A missing name counts as short; 25 characters is the longest name that is centred.
bool CentreTrackName(const char* name) { return name == nullptr || std::strlen(name) < 26; }

std::string RoutingText(int32_t outputPort, int32_t channel) {
  // Without a channel the text is empty whatever the port is. A port of -1 with a valid channel
  // reads "Prt-0".
  if (channel < 0) return std::string();
  char text[40];
  std::snprintf(text, sizeof text, "Prt-%u, Chn-%u", static_cast<unsigned>(outputPort + 1),
                static_cast<unsigned>(channel + 1));
  return text;
}

// ---------------------------------------------------------------------------
// Note bars

uint32_t FirstEventAtOrAfter(const SeqEvent* events, uint32_t count, uint32_t position) {
  // Count means "none found", so a null list looks like a list with nothing after the position.
  // The binary search needs the events sorted by sample and lands on the first of several equal
  // ones.
  if (events == nullptr) return count;
  const SeqEvent* at =
      std::lower_bound(events, events + count, position, [](const SeqEvent& e, uint32_t p) { return e.sample < p; });
  return static_cast<uint32_t>(at - events);
}

// Measures how far back a bar walk has to look. Overlapping note-ons of one number form a single
// span, from the first on to the off that brings the count back to zero: on 100, on 150, off 200,
// off 300 is one span of 200. Events have to be in ascending order, since the length is an
// unsigned difference.
SoundingSpans MeasureSoundingSpans(const SeqEvent* events, uint32_t count) {
  std::array<uint32_t, 128> open{};
  std::array<uint32_t, 128> since{};
  std::array<uint32_t, 128> sinceIndex{};
  SoundingSpans s;
  for (uint32_t i = 0; i < count && events != nullptr; ++i) {
    const SeqEvent& e = events[i];
    // Anything stored behind the end marker does not count as sounding; BuildNoteBars stops at the
    // same place.
    if (IsEndMarker(e)) break;
    const uint8_t note = static_cast<uint8_t>(e.data1 & 0x7F);
    if (IsNoteOn(e)) {
      if (open[note]++ == 0) {
        since[note] = e.sample;
        sinceIndex[note] = i;
      }
    } else if (IsNoteOff(e) && open[note] > 0) {
      if (--open[note] == 0) s.longestClosed = std::max(s.longestClosed, e.sample - since[note]);
    }
  }
  // A note that is never closed can reach into any later view, so the earliest such note-on limits
  // how late a walk may begin.
  for (size_t n = 0; n < open.size(); ++n)
    if (open[n] > 0) s.firstOpenOn = std::min(s.firstOpenOn, sinceIndex[n]);
  return s;
}

// A closed note that sounds at the view's start began at most longestClosed before it. With a view
// start of 10000 and a longest span of 3000 the walk begins at the first event at or after 7000,
// or earlier if an unclosed note-on has a lower index.
uint32_t NoteBarWalkStart(const SeqEvent* events, uint32_t count, uint32_t viewStart, const SoundingSpans& spans) {
  const uint32_t closed =
      viewStart <= spans.longestClosed ? 0u : FirstEventAtOrAfter(events, count, viewStart - spans.longestClosed);
  return std::min(closed, spans.firstOpenOn);
}

// Keeps one measurement per track and repeats it when the pointer, count, generation, or first or
// last event differs. An edit in the middle that leaves those alone is noticed only through the
// generation, so the caller has to change it. The reference points into the cache, and a later
// call for the same track can overwrite what it refers to.
const SoundingSpans& NoteSpanCache::Spans(int32_t track, const SeqEvent* events, uint32_t count,
                                          uint64_t generation) {
  if (track < 0 || track >= kTrackCount) return none_;
  Entry& e = entries_[static_cast<size_t>(track)];
  // An empty list is compared through default events, so nothing is read from it.
  const SeqEvent first = events != nullptr && count > 0 ? events[0] : SeqEvent{};
  const SeqEvent last = events != nullptr && count > 0 ? events[count - 1] : SeqEvent{};
  auto same = [](const SeqEvent& a, const SeqEvent& b) {
    return a.sample == b.sample && a.status == b.status && a.data1 == b.data1;
  };
  if (e.events != events || e.count != count || e.generation != generation || !same(e.first, first) ||
      !same(e.last, last)) {
    e.events = events;
    e.count = count;
    e.generation = generation;
    e.first = first;
    e.last = last;
    e.spans = MeasureSoundingSpans(events, count);
  }
  return e.spans;
}

// Refills the caller's vector: bars closed within the walk come first, in the order they end, then
// the notes still open, by note number. Without spans the walk starts at the first event. A
// repeated note-on cuts the bar: on 100, on 200, off 300, off 400 gives the bars 100 to 200 and
// 200 to 400.
void BuildNoteBars(const SeqEvent* events, uint32_t count, uint32_t viewStart, uint32_t viewEnd, bool stepMode,
                   std::vector<NoteBar>& bars, const SoundingSpans* spans) {
  bars.clear();
  if (events == nullptr) return;
  // Per note number: the open note-ons, and where the bar of the last one began.
  struct Open {
    uint32_t count;
    uint32_t start;
    uint32_t onIndex;
    uint8_t flags;
  };
  std::array<Open, 128> open{};
  auto close = [&](uint8_t note, uint32_t end) {
    const Open& o = open[note];
    // Since the walk starts before the view, it also closes notes that ended there; those are
    // dropped here.
    if (end < viewStart || o.start > viewEnd) return;
    bars.push_back(NoteBar{o.start, end, false, note, o.flags, o.onIndex});
  };
  // The walk may enter a note halfway, but such a note has ended before the view. Its leftover
  // note-offs meet a count of zero and are ignored.
  const uint32_t first = spans != nullptr ? NoteBarWalkStart(events, count, viewStart, *spans) : 0u;
  for (uint32_t i = first; i < count; ++i) {
    const SeqEvent& e = events[i];
    // An event exactly at viewEnd is still taken. Notes open when the walk stops here are left to
    // the loop at the end.
    if (e.sample > viewEnd || IsEndMarker(e)) break;
    const uint8_t note = static_cast<uint8_t>(e.data1 & 0x7F);
    Open& o = open[note];
    if (IsNoteOn(e)) {
      // The closing bar is built from the stored start, index and flags, so it has to be added
      // before the new note-on overwrites them.
      if (o.count > 0) close(note, e.sample);
      o.start = e.sample;
      o.onIndex = i;
      o.flags = e.flags;
      ++o.count;
    } else if (IsNoteOff(e) && o.count > 0) {
      if (--o.count == 0) close(note, e.sample);
    }
  }
  // In step mode a note that is still open when the walk stops gets no bar.
  if (stepMode) return;
  for (size_t n = 0; n < open.size(); ++n) {
    const Open& o = open[n];
    if (o.count == 0) continue;
    // The openToEdge mark makes NoteBarPixels run the bar to the last column instead of working
    // out a column from viewEnd.
    bars.push_back(NoteBar{o.start, viewEnd, true, static_cast<uint8_t>(n), o.flags, o.onIndex});
  }
}

PixelSpan NoteBarPixels(const NoteBar& bar, const MultitrackLayout& layout, uint32_t viewStart,
                        uint32_t samplesPerPixel) {
  // A bar that began before the view is cut at its left edge, which also keeps the unsigned
  // subtraction below from wrapping.
  const uint32_t from = std::max(bar.startSample, viewStart);
  // The zoom is a power of two and a listed bar ends in the view: shifts of
  // 32-bit differences give the same pixels without 64-bit divisions.
  if (samplesPerPixel != 0 && (samplesPerPixel & (samplesPerPixel - 1)) == 0 && bar.endSample >= from) {
    // At 1024 samples per pixel the shift is 10, so a note 5000 samples into the view lies 4
    // pixels from the area's left edge, the same as 5000 / 1024.
    const int shift = std::countr_zero(samplesPerPixel);
    const int64_t left = layout.trackAreaLeft + static_cast<int64_t>((from - viewStart) >> shift);
    int64_t right = bar.openToEdge ? layout.clientWidthPx - 1
                                   : layout.trackAreaLeft + static_cast<int64_t>((bar.endSample - viewStart) >> shift);
    right = std::max(right, left);
    const int64_t limit = layout.clientWidthPx;
    // Columns outside the client collapse to -1 or the client width, so the narrowing to 32 bits
    // cannot cut off significant bits.
    return PixelSpan{static_cast<int32_t>(ClampTo(left, -1, limit)), static_cast<int32_t>(ClampTo(right, -1, limit))};
  }
  // General path for a zoom that is zero or no power of two, and for a bar that ends before the
  // view, where the division has to round downwards.
  const int64_t left = PositionToX(from, viewStart, samplesPerPixel, layout.trackAreaLeft);
  int64_t right = bar.openToEdge ? layout.clientWidthPx - 1
                                 : PositionToX(bar.endSample, viewStart, samplesPerPixel, layout.trackAreaLeft);
  right = std::max(right, left);  // at least one pixel
  const int64_t limit = layout.clientWidthPx;
  return PixelSpan{static_cast<int32_t>(ClampTo(left, -1, limit)), static_cast<int32_t>(ClampTo(right, -1, limit))};
}

// Gives a bar's vertical place, with lowNote at the bottom of the row. Returns false and leaves
// top and bottom untouched when the note is outside the pitch window.
bool NoteBarRows(int32_t note, int32_t lowNote, int32_t noteSpan, int32_t rowTop, int32_t rowHeightPx, int32_t& top,
                 int32_t& bottom) {
  const int32_t d = note - lowNote;
  if (noteSpan <= 0 || d < 0 || d >= noteSpan) return false;
  // With a row of 60 and 24 notes, the step is 51 / 24 = 2.125. The note 10 above lowNote then has
  // its bottom at rowTop + 60 - 4 - 21 = rowTop + 35.
  const double step = static_cast<double>(rowHeightPx - 9) / static_cast<double>(noteSpan);
  // One pixel less than the step leaves a gap between neighbouring notes, as long as the step is
  // at least 2; below that, bars stay 1 pixel thick.
  const int32_t thickness = std::max(static_cast<int32_t>(step) - 1, 1);
  bottom = rowTop + rowHeightPx - 4 - static_cast<int32_t>(step * d);
  top = bottom - thickness;
  return true;
}

Rgb NoteBarColour(uint8_t flags, bool controllerViewOn, bool trackDisabled, const std::array<Rgb, 128>& brushes,
                  uint8_t note) {
  // The whole flag byte is compared, so a note with further bits set does not turn white. This
  // test comes first so that active and selected notes stay white on disabled tracks and in the
  // controller view.
  if (flags == kFlagActiveNote || flags == kFlagSelected) return kWhiteBar;
  if (controllerViewOn || trackDisabled) return kGreyBar;
  return brushes[note & 0x7F];
}

// ---------------------------------------------------------------------------
// Title

namespace {

// Gives "MultiTrack  [ path - 480 Ticks ]", or "MultiTrack  [ 480 Ticks ]" without a path.
std::string TitleWith(const std::string& path, uint32_t ticksPerQuarter) {
  std::string title = "MultiTrack  [ ";
  if (!path.empty()) title += path + " - ";
  char ticks[32];
  std::snprintf(ticks, sizeof ticks, "%d Ticks", static_cast<int>(ticksPerQuarter));
  title += ticks;
  title += " ]";
  return title;
}

}  // namespace

std::string MultitrackTitle(const std::string& sessionPath, uint32_t ticksPerQuarter) {
  return TitleWith(sessionPath, ticksPerQuarter);
}

// keepChars counts only the kept text, not the three dots, and the front gets the odd character:
// "abcdefgh" with 5 becomes "abc...gh". The result can therefore be longer than the input when
// only one or two characters are dropped.
std::string MiddleEllipsis(std::string_view text, size_t keepChars) {
  if (text.size() <= keepChars) return std::string(text);
  const size_t front = (keepChars + 1) / 2;
  const size_t back = keepChars - front;
  std::string out(text.substr(0, front));
  out += "...";
  out += text.substr(text.size() - back);
  return out;
}

std::string FitMultitrackTitle(const std::string& sessionPath, uint32_t ticksPerQuarter,
                               const std::function<bool(const std::string&)>& fits) {
  std::string title = TitleWith(sessionPath, ticksPerQuarter);
  if (sessionPath.empty() || !fits || fits(title)) return title;
  // Drops one character at a time, so the first title that fits keeps the most of the path. Ending
  // at 2 also keeps the unsigned counter from wrapping; a path of one character skips the loop and
  // comes back whole below.
  for (size_t keep = sessionPath.size() - 1; keep >= 2; --keep) {
    title = TitleWith(MiddleEllipsis(sessionPath, keep), ticksPerQuarter);
    if (fits(title)) return title;
  }
  // Last resort, returned even though it may not fit.
  return TitleWith(MiddleEllipsis(sessionPath, 2), ticksPerQuarter);
}

// ---------------------------------------------------------------------------
// Marked range

void MarkStartAtNow(MarkedRange& range, uint32_t now, int32_t currentRow) {
  range.start = now;
  // A start moved past the end takes the end along, which leaves an empty range and never a
  // reversed one.
  if (range.end < now) range.end = now;
  range.row = currentRow;
}

// Mirror of MarkStartAtNow, except that the range keeps the row it had.
void MarkEndAtNow(MarkedRange& range, uint32_t now) {
  range.end = now;
  if (range.start > now) range.start = now;
}

// MarkToEnd passes the last sample of all tracks as lastSample, not that of the current one.
void MarkToTrackEnd(MarkedRange& range, bool fromZero, uint32_t now, uint32_t lastSample, int32_t currentRow) {
  range.start = fromZero ? 0 : now;
  range.end = lastSample;
  if (range.end < range.start) range.end = range.start;  // nothing after the now position: empty
  range.row = currentRow;
}

void ClearRange(MarkedRange& range) {
  // The end stays where it was, so a later start mark before it spans from there to the old end.
  range.start = range.end;
  range.row = -1;
}

uint32_t LastSampleOfAllTracks(const TrackStore& store) {
  uint32_t last = 0;
  for (int32_t t = 0; t < kTrackCount; ++t)
    if (store.tracks[t].count > 0 && store.tracks[t].events != nullptr) last = std::max(last, LastEventSample(store, t));
  return last;
}

PixelSpan RangeHighlightPixels(const MarkedRange& range, const MultitrackLayout& layout, uint32_t viewStart,
                               uint32_t samplesPerPixel) {
  if (!IsMarked(range)) return PixelSpan{};
  // The span is cut to the note area with both ends inclusive. A range wholly to one side ends up
  // with r < l and gives no highlight.
  const int64_t l = std::max<int64_t>(PositionToX(range.start, viewStart, samplesPerPixel, layout.trackAreaLeft),
                                      layout.trackAreaLeft);
  const int64_t r = std::min<int64_t>(PositionToX(range.end, viewStart, samplesPerPixel, layout.trackAreaLeft),
                                      layout.clientWidthPx - 1);
  if (r < l) return PixelSpan{};
  return PixelSpan{static_cast<int32_t>(l), static_cast<int32_t>(r)};
}

// Lists only the columns whose highlight changes, so an unchanged range gives an empty list. Both
// ends of a span are inclusive, and right < left means an empty span.
std::vector<PixelSpan> ChangedHighlight(PixelSpan before, PixelSpan after) {
  // The symmetric difference of two intervals.
  std::vector<PixelSpan> out;
  const bool a = before.right >= before.left;
  const bool b = after.right >= after.left;
  if (!a && !b) return out;
  if (!a || !b || before.right < after.left || after.right < before.left) {
    if (a) out.push_back(before);
    if (b) out.push_back(after);
    return out;
  }
  // The overlap runs from l1 to r0 and stays as it is. For 10..20 becoming 15..30 the changed
  // parts are 10..14 and 21..30.
  const int32_t l0 = std::min(before.left, after.left), l1 = std::max(before.left, after.left);
  const int32_t r0 = std::min(before.right, after.right), r1 = std::max(before.right, after.right);
  if (l0 < l1) out.push_back(PixelSpan{l0, l1 - 1});
  if (r0 < r1) out.push_back(PixelSpan{r0 + 1, r1});
  return out;
}

// ---------------------------------------------------------------------------
// Now line

uint32_t CenteredViewStart(uint32_t now, int32_t noteAreaWidthPx, uint32_t samplesPerPixel) {
  // For an area of 800 pixels at 1024 samples per pixel, half is 409600. A now position of 100000
  // would start the view below zero, so it starts at 0 and the line stands left of the middle.
  const int64_t half = static_cast<int64_t>(std::max(noteAreaWidthPx, 0) / 2) * std::max<uint32_t>(samplesPerPixel, 1);
  const int64_t start = static_cast<int64_t>(now) - half;
  return static_cast<uint32_t>(ClampTo(start, 0, kLastShownPosition));
}

namespace {

bool InView(int64_t x, const MultitrackLayout& layout) {
  return x >= layout.trackAreaLeft && x < layout.clientWidthPx;
}

}  // namespace

// Keeps the view while the line falls inside the note area and otherwise asks for centring.
// Nothing is changed here; MoveNowLine applies the result.
NowLineDecision DecideMoveNowLine(uint32_t now, const MultitrackLayout& layout, uint32_t viewStart,
                                  uint32_t samplesPerPixel, int32_t nowX) {
  NowLineDecision d;
  d.nowPosition = now;
  d.viewStart = viewStart;
  const int64_t x = PositionToX(now, viewStart, samplesPerPixel, layout.trackAreaLeft);
  if (now >= viewStart && InView(x, layout)) {
    d.x = static_cast<int32_t>(x);
    d.action = d.x == nowX ? NowLineAction::kRedrawInPlace : NowLineAction::kMoveLine;
    return d;
  }
  d.action = NowLineAction::kCenter;
  d.viewStart = CenteredViewStart(now, NoteAreaWidth(layout), samplesPerPixel);
  d.x = static_cast<int32_t>(PositionToX(now, d.viewStart, samplesPerPixel, layout.trackAreaLeft));
  return d;
}

// Chooses one step of following the playback. The view stays put until the line leaves it and then
// turns a whole page, instead of scrolling along.
NowLineDecision DecideFollowPlayback(uint32_t position, int32_t playbackTempoOffset, bool pageTurn,
                                     const MultitrackLayout& layout, uint32_t viewStart, uint32_t samplesPerPixel,
                                     int32_t nowX) {
  NowLineDecision d;
  d.viewStart = viewStart;
  d.x = nowX;
  // In these close zooms the position is not worked out at all, and FollowPlayback leaves the
  // stored now position alone.
  if (samplesPerPixel <= 127) {
    d.action = NowLineAction::kRedrawInPlace;
    return d;
  }
  if (pageTurn) return d;  // kNothing: a full redraw is pending
  // The offset is signed; adding it in 64 bits lets a negative one stop at 0 instead of wrapping
  // to a huge position.
  const int64_t now = ClampTo(static_cast<int64_t>(position) + playbackTempoOffset, 0, kLastShownPosition);
  d.nowPosition = static_cast<uint32_t>(now);
  const int64_t x = PositionToX(d.nowPosition, viewStart, samplesPerPixel, layout.trackAreaLeft);
  // Also taken when playback jumps back before the view. The new page begins at the position
  // itself, so the line starts at the area's left edge.
  if (d.nowPosition < viewStart || x >= layout.clientWidthPx) {
    d.action = NowLineAction::kPage;
    d.viewStart = d.nowPosition;
    d.x = layout.trackAreaLeft;
    return d;
  }
  // While the position stays within the same column nothing is reported, so the host's now
  // position advances only when the line moves by a pixel.
  if (x != nowX) {
    d.action = NowLineAction::kMoveLine;
    d.x = static_cast<int32_t>(x);
  }
  return d;
}

// ---------------------------------------------------------------------------
// Zoom

namespace {

bool IsZoomStep(uint32_t v) { return v >= kSmallestZoom && v <= kLargestZoom && (v & (v - 1)) == 0; }

// The bracket flag follows the change flag, so a zoom already at its limit sends no update
// services.
ZoomChange Bracketed(uint32_t before, uint32_t after) {
  return ZoomChange{after, after != before, after != before};
}

}  // namespace

ZoomChange ZoomIn(uint32_t spp) { return Bracketed(spp, std::max<uint32_t>(spp / 2, kSmallestZoom)); }
ZoomChange ZoomOut(uint32_t spp) {
  // Comparing with half the limit before doubling keeps spp * 2 from overflowing.
  return Bracketed(spp, spp >= kLargestZoom / 2 ? kLargestZoom : std::max<uint32_t>(spp * 2, kSmallestZoom));
}
ZoomChange ZoomAllIn(uint32_t spp) { return Bracketed(spp, kSmallestZoom); }
ZoomChange ZoomAllOut(uint32_t spp) { return Bracketed(spp, kLargestZoom); }

// Refuses a target that is no power of two within the limits. Unlike the other zoom changes it is
// never bracketed, so ApplyZoom sends no host services for it.
ZoomChange ZoomTo(uint32_t spp, uint32_t target) {
  if (!IsZoomStep(target)) return ZoomChange{spp, false, false};
  return ZoomChange{target, target != spp, false};
}

// Each digit is a factor of 4: 1 gives 1, 2 gives 4, 5 gives 256 and 9 gives 65536. Other digits
// give 0.
uint32_t ZoomForPadDigit(int32_t digit) {
  if (digit < 1 || digit > 9) return 0;
  return 1u << (2 * (digit - 1));
}

MenuList ZoomMenu(uint32_t spp) {
  MenuList menu;
  for (int32_t i = 0; i < kZoomStepCount; ++i) {
    const uint32_t z = 1u << i;
    char text[48];
    std::snprintf(text, sizeof text, "Zoom: %u\tSamples/Pixel", static_cast<unsigned>(z));
    // The command id is the zoom itself, so item 10 has the id 1024 and a chosen id needs no table
    // to become a zoom.
    menu.push_back(MenuCommand(text, static_cast<int32_t>(z), z == spp ? kMenuChecked : 0u));
  }
  return menu;
}

// ---------------------------------------------------------------------------
// Scrolling

inline constexpr int32_t kEdgeScrollZonePx = 20;
// One less than the scroll zone, so a pointer placed at this inset is still inside the zone and
// the next call scrolls on.
inline constexpr int32_t kEdgeNowInsetPx = 19;
inline constexpr int32_t kRowEdgeZonePx = 8;

EdgeScroll HorizontalEdgeScroll(int32_t mouseX, const MultitrackLayout& layout, uint32_t viewStart,
                                uint32_t samplesPerPixel, bool draggingRangeEdge) {
  EdgeScroll s;
  s.viewStart = viewStart;
  const int64_t spp = std::max<uint32_t>(samplesPerPixel, 1);
  const int64_t width = NoteAreaWidth(layout);
  // An area of 800 pixels moves by 100 pixels' worth of samples, or by 25 while a range edge is
  // dragged.
  const int64_t shift = (draggingRangeEdge ? width / 32 : width / 8) * spp;
  const int32_t right = layout.clientWidthPx - 1;
  if (mouseX > right - kEdgeScrollZonePx) {
    const int64_t next = static_cast<int64_t>(viewStart) + shift;
    const int64_t endOfView = next + width * spp;
    // No scrolling when the new view would reach past the last shown position, or when the area is
    // too narrow to give a step.
    if (endOfView > kLastShownPosition || shift == 0) return s;
    s.scrolls = true;
    s.viewStart = static_cast<uint32_t>(next);
    s.pointerX = right - kEdgeNowInsetPx;
  } else if (mouseX < layout.trackAreaLeft + kEdgeScrollZonePx && viewStart != 0) {
    s.scrolls = true;
    s.viewStart = static_cast<uint32_t>(std::max<int64_t>(static_cast<int64_t>(viewStart) - shift, 0));
    s.pointerX = layout.trackAreaLeft + kEdgeNowInsetPx;
  } else {
    return s;
  }
  // Read off in the scrolled view, so the new view start has to be set before this.
  s.nowPosition = XToPosition(s.pointerX, s.viewStart, samplesPerPixel, layout.trackAreaLeft);
  return s;
}

// Returns the direction to scroll the rows. Positions above the rows count as up and those below
// them, ruler included, as down.
int32_t VerticalEdgeScroll(int32_t mouseY, const MultitrackLayout& layout) {
  if (mouseY < layout.panelBottom + kRowEdgeZonePx) return -1;
  if (mouseY >= layout.rowsBottom - kRowEdgeZonePx) return 1;
  return 0;
}

namespace {

// Row moves count at least one visible row, so paging still advances in a window too low to show
// one.
int32_t VisibleClamp(int32_t visible) { return std::clamp(visible, 1, kMultitrackRowCount); }

// Compares with the caller's unclamped values, so a first row that merely had to be brought into
// range is reported as a change too.
RowMove Result(int32_t firstBefore, int32_t currentBefore, int32_t first, int32_t current) {
  return RowMove{first, current, first != firstBefore || current != currentBefore};
}

}  // namespace

// Moves the current row down and scrolls only as far as needed to show it: with 5 rows visible
// from row 0, going from row 4 to 5 makes row 1 the first. Without a current row the first visible
// one is taken.
RowMove NextRow(int32_t firstRow, int32_t currentRow, int32_t visibleRows) {
  const int32_t visible = VisibleClamp(visibleRows);
  int32_t first = ClampFirstRow(firstRow, visible);
  if (currentRow < 0) return Result(firstRow, currentRow, first, first);
  if (currentRow >= kMultitrackRowCount - 1) return Result(firstRow, currentRow, first, currentRow);
  const int32_t next = currentRow + 1;
  if (next >= first + visible) first = ClampFirstRow(next - visible + 1, visible);
  // Reached when the rows were scrolled away below the current one; the view jumps back up to it.
  if (next < first) first = ClampFirstRow(next, visible);
  return Result(firstRow, currentRow, first, next);
}

RowMove PreviousRow(int32_t firstRow, int32_t currentRow, int32_t visibleRows) {
  const int32_t visible = VisibleClamp(visibleRows);
  int32_t first = ClampFirstRow(firstRow, visible);
  if (currentRow < 0) return Result(firstRow, currentRow, first, first);
  if (currentRow == 0) return Result(firstRow, currentRow, first, 0);
  // A current row beyond the end is first brought back, so the step lands on the last row.
  const int32_t prev = std::min(currentRow, kMultitrackRowCount) - 1;
  if (prev < first) first = ClampFirstRow(prev, visible);
  if (prev >= first + visible) first = ClampFirstRow(prev - visible + 1, visible);
  return Result(firstRow, currentRow, first, prev);
}

RowMove PageDown(int32_t firstRow, int32_t currentRow, int32_t visibleRows) {
  const int32_t visible = VisibleClamp(visibleRows);
  const int32_t first = ClampFirstRow(firstRow, visible);
  // The last row is already in view, so both values go back exactly as they came.
  if (first + visible >= kMultitrackRowCount) return Result(firstRow, currentRow, firstRow, currentRow);
  const int32_t next = std::min(first + visible, kMultitrackRowCount - visible);
  // The current row moves by as much as the view and keeps its place on the screen: with 10
  // visible rows, first 0 and current 3 become 10 and 13. A missing current row stays missing.
  const int32_t current = currentRow < 0 ? currentRow : std::clamp(currentRow + next - first, 0, 127);
  return Result(firstRow, currentRow, next, current);
}

RowMove PageUp(int32_t firstRow, int32_t currentRow, int32_t visibleRows) {
  const int32_t visible = VisibleClamp(visibleRows);
  const int32_t first = ClampFirstRow(firstRow, visible);
  // Near the top the page is shorter and the current row moves by the same smaller step: with 10
  // visible rows, first 4 and current 6 become 0 and 2.
  const int32_t next = std::max(first - visible, 0);
  const int32_t current = currentRow < 0 ? currentRow : std::clamp(currentRow + next - first, 0, 127);
  return Result(firstRow, currentRow, next, current);
}

RowMove JumpToFirstRow(int32_t firstRow, int32_t currentRow, int32_t) { return Result(firstRow, currentRow, 0, 0); }

RowMove JumpToLastRow(int32_t firstRow, int32_t currentRow, int32_t visibleRows) {
  // The row count is past every valid first row, so the clamp turns it into the start of the last
  // full page.
  return Result(firstRow, currentRow, ClampFirstRow(kMultitrackRowCount, VisibleClamp(visibleRows)),
                kMultitrackRowCount - 1);
}

// Rows near the end cannot reach the top, because the last page stays full. The move is always
// reported as a change, since the old position is not known here.
RowMove ScrollRowToTop(int32_t row, int32_t visibleRows) {
  const int32_t r = std::clamp(row, 0, kMultitrackRowCount - 1);
  return RowMove{ClampFirstRow(r, VisibleClamp(visibleRows)), r, true};
}

// ---------------------------------------------------------------------------
// Pitch window

bool PitchWindowUp(PitchWindow& w, bool shift) {
  const PitchWindow before = w;
  // With Shift the span shrinks by 8 and the step below raises the low note by 4, so the window
  // narrows around its middle: notes 40 to 71 become 44 to 67. At the smallest span nothing moves.
  if (shift) {
    if (w.noteSpan == 8) return false;
    w.noteSpan = w.noteSpan > 8 ? w.noteSpan - 8 : 8;
  }
  // With a span of 24 the low note can go from 96 to 100, but not on to 104.
  if (w.lowNote + 4 < 128 - w.noteSpan) w.lowNote += 4;
  return w.lowNote != before.lowNote || w.noteSpan != before.noteSpan;
}

// Counterpart of PitchWindowUp: Shift widens by 8 and lowers the low note by 4, so 44 to 67
// becomes 40 to 71. At low note 0 only the top grows.
bool PitchWindowDown(PitchWindow& w, bool shift) {
  const PitchWindow before = w;
  if (shift) {
    if (w.noteSpan == 128) return false;
    w.noteSpan = w.noteSpan > 120 ? 128 : w.noteSpan + 8;
  }
  if (w.lowNote > 0) w.lowNote = w.lowNote < 4 ? 0 : w.lowNote - 4;
  return w.lowNote != before.lowNote || w.noteSpan != before.noteSpan;
}

bool FitPitchWindow(const SeqEvent* events, uint32_t count, PitchWindow& w) {
  if (events == nullptr || count == 0) return false;
  int32_t lo = 127, hi = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const SeqEvent& e = events[i];
    if (IsEndMarker(e)) break;
    if (!IsNoteOn(e)) continue;
    lo = std::min<int32_t>(lo, e.data1 & 0x7F);
    hi = std::max<int32_t>(hi, e.data1 & 0x7F);
  }
  const int32_t spread = hi - lo;
  // Notes 50 to 74 have a spread of 24, which gives a span of 40. The low note is rounded down
  // from 50 to 48 and lowered by (40 - 24) / 2 = 8, so the window shows 40 to 79.
  w.noteSpan = spread < 8 ? 24 : 8 * (spread / 8) + 16;
  int32_t low = lo - lo % 4;
  const int32_t lower = (w.noteSpan + lo - hi) / 2;
  if (lower > 0) low -= lower;
  w.lowNote = std::max(low, 0);  // a window below note 0 shows nothing more
  return true;
}

// ---------------------------------------------------------------------------
// Row order

bool MoveRowEntry(int32_t (&rowOrder)[kTrackCount], int32_t from, int32_t to) {
  // Shifts the entries in between by one place, so the order keeps each track exactly once: moving
  // row 1 to 3 turns 0 1 2 3 4 into 0 2 3 1 4. Equal rows change nothing but still return true.
  if (from < 0 || from >= kTrackCount || to < 0 || to >= kTrackCount) return false;
  const int32_t moved = rowOrder[from];
  if (from < to) {
    for (int32_t r = from; r < to; ++r) rowOrder[r] = rowOrder[r + 1];
  } else {
    for (int32_t r = from; r > to; --r) rowOrder[r] = rowOrder[r - 1];
  }
  rowOrder[to] = moved;
  return true;
}

// ---------------------------------------------------------------------------
// View operations

ViewRedraw CenterOnNow(Plugin& p, MultitrackState& state, const MultitrackLayout& layout) {
  ViewRedraw r;
  const uint32_t spp = p.view.zoomSamplesPerPixel;
  const uint32_t start = CenteredViewStart(p.host.nowPosition, NoteAreaWidth(layout), spp);
  // The rows need repainting only when the view start really changes; the now line is redrawn in
  // either case.
  if (start != p.view.scrollSample) {
    p.view.scrollSample = start;
    r.rows = true;
  }
  state.nowX = static_cast<int32_t>(
      ClampTo(PositionToX(p.host.nowPosition, start, spp, layout.trackAreaLeft), -1, layout.clientWidthPx));
  r.nowLine = true;
  return r;
}

// Shows the host's now position, which has to be set before the call.
ViewRedraw MoveNowLine(Plugin& p, MultitrackState& state, const MultitrackLayout& layout) {
  const NowLineDecision d =
      DecideMoveNowLine(p.host.nowPosition, layout, p.view.scrollSample, p.view.zoomSamplesPerPixel, state.nowX);
  if (d.action == NowLineAction::kCenter) return CenterOnNow(p, state, layout);
  ViewRedraw r;
  state.nowX = d.x;
  r.nowLine = true;
  return r;
}

ViewRedraw FollowPlayback(Plugin& p, MultitrackState& state, const MultitrackLayout& layout, uint32_t position) {
  ViewRedraw r;
  const NowLineDecision d = DecideFollowPlayback(position, p.host.playbackTempoOffset, state.pageTurn, layout,
                                                 p.view.scrollSample, p.view.zoomSamplesPerPixel, state.nowX);
  // Only a moved line or a new page stores the position; the other outcomes leave the host's value
  // as it was.
  switch (d.action) {
    case NowLineAction::kNothing: return r;
    case NowLineAction::kRedrawInPlace:
      r.nowLine = true;
      return r;
    case NowLineAction::kMoveLine:
      p.host.nowPosition = d.nowPosition;
      state.nowX = d.x;
      r.nowLine = true;
      return r;
    case NowLineAction::kPage:
      p.host.nowPosition = d.nowPosition;
      p.view.scrollSample = d.viewStart;
      state.nowX = d.x;
      // Stops further line moves until the new page is painted; EndRowsRedraw or ClearPageTurn
      // lifts it. Without it the line would move over the old page's picture.
      state.pageTurn = true;
      r.page = true;
      return r;
    case NowLineAction::kCenter: return CenterOnNow(p, state, layout);
  }
  return r;
}

ViewRedraw ApplyZoom(Plugin& p, MultitrackState& state, const MultitrackLayout& layout, const ZoomChange& change) {
  // Leaving before the first service keeps the two services paired.
  if (!change.changed) return ViewRedraw{};
  if (change.bracket) SendHostService(p, kSvcBeforeUpdate, 0);
  p.view.zoomSamplesPerPixel = change.samplesPerPixel;
  // Centring reads the zoom from the view, so the new one has to be stored first.
  ViewRedraw r = CenterOnNow(p, state, layout);
  r.rows = true;  // the scale changed even where the start did not
  if (change.bracket) SendHostService(p, kSvcAfterUpdate, 0);
  return r;
}

// Counts row redraws while the transport runs, so that overlapping ones keep the now line held
// until the last has ended.
void BeginRowsRedraw(MultitrackState& state, bool transportRuns) {
  if (!transportRuns) return;
  ++state.paintCounter;
  state.pageTurn = true;
}

void EndRowsRedraw(MultitrackState& state) {
  // A redraw begun while stopped was never counted, and ClearPageTurn may have reset the count in
  // between, so the end must not take it below zero.
  if (state.paintCounter > 0) --state.paintCounter;
  if (state.paintCounter == 0) state.pageTurn = false;
}

void ClearPageTurn(MultitrackState& state) {
  state.paintCounter = 0;
  state.pageTurn = false;
}

// Only the rows area is rounded to whole rows. With a panel of 100, a ruler of 20, an area of 250
// and rows of 60, the client becomes 120 + 240 = 360, if the maximum allows it.
int32_t RefitClientHeight(const MultitrackLayout& layout, int32_t rowHeightPx, int32_t maxClientHeightPx) {
  const int32_t fixed = layout.panelBottom + layout.rulerHeight;
  const int32_t area = layout.rowsBottom - layout.panelBottom;
  return fixed + SnapRowsAreaHeight(area, rowHeightPx, maxClientHeightPx - fixed);
}

namespace {

bool MarkingAllowed(const Plugin& p, bool pencilMode) { return !p.edit.selectMode && !pencilMode; }

// Marking a real range drops the active note; an empty range leaves it in place.
void AfterMark(Plugin& p) {
  if (IsMarked(p.view.range)) p.edit.activeNote = ActiveNote{};
}

}  // namespace

// Like the other marking operations, returns false with nothing changed in select or pencil mode.
bool MarkStart(Plugin& p, bool pencilMode) {
  if (!MarkingAllowed(p, pencilMode)) return false;
  MarkStartAtNow(p.view.range, p.host.nowPosition, p.store.currentRow);
  AfterMark(p);
  return true;
}

bool MarkEnd(Plugin& p, bool pencilMode) {
  if (!MarkingAllowed(p, pencilMode)) return false;
  MarkEndAtNow(p.view.range, p.host.nowPosition);
  AfterMark(p);
  return true;
}

// The range takes the current row, but its end is the last event of all tracks.
bool MarkToEnd(Plugin& p, bool fromZero, bool pencilMode) {
  if (!MarkingAllowed(p, pencilMode)) return false;
  MarkToTrackEnd(p.view.range, fromZero, p.host.nowPosition, LastSampleOfAllTracks(p.store), p.store.currentRow);
  AfterMark(p);
  return true;
}

bool DragRangeEdge(Plugin& p, uint32_t anchor, bool pencilMode) {
  if (!MarkingAllowed(p, pencilMode)) return false;
  const uint32_t now = p.host.nowPosition;
  // The drag may cross its anchor: an anchor of 500 with the now position at 200 marks 200 to 500.
  p.view.range.start = std::min(anchor, now);
  p.view.range.end = std::max(anchor, now);
  p.view.range.row = p.store.currentRow;
  AfterMark(p);
  return true;
}

// Makes a row current and runs the optional steps that belong to it. An invalid row, or the one
// already current, returns false without running a single step.
bool SetCurrentRow(Plugin& p, int32_t row, bool shift, const CurrentRowSteps& s) {
  if (row < 0 || row >= kTrackCount || row == p.store.currentRow) return false;
  const int32_t oldRow = p.store.currentRow;
  // Rows and tracks differ once the rows are reordered, so both are looked up through rowOrder.
  // The old track is -1 when no valid row was current.
  const int32_t oldTrack = oldRow >= 0 && oldRow < kTrackCount ? p.store.rowOrder[oldRow] : -1;
  const int32_t track = p.store.rowOrder[row];
  // Has to come before the assignment, so that the step still finds the old row current. The steps
  // after it already see the new one.
  if (s.releaseAuditionedNote != nullptr) s.releaseAuditionedNote(s.context, p);
  p.store.currentRow = row;
  if (s.redrawMarkers != nullptr) s.redrawMarkers(s.context, p, oldRow, row);
  if (s.followScrub != nullptr) s.followScrub(s.context, p, shift);
  if (s.clearKeyLights != nullptr) s.clearKeyLights(s.context, p);
  if (s.followExclusiveSolo != nullptr) s.followExclusiveSolo(s.context, p, track);
  if (s.showTrackPatch != nullptr) s.showTrackPatch(s.context, p, track);
  if (s.followMonitoring != nullptr) s.followMonitoring(s.context, p, oldTrack, track);
  if (s.refreshReadouts != nullptr) s.refreshReadouts(s.context, p);
  return true;
}
