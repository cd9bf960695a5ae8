// The multitrack window's model: layout and snapping, the time axis at its
// extremes, headers, note bars, pitch geometry, title, marked range, now
// line, zoom, scrolling, pitch windows and row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_plugin.h"
#include "ui/multitrack_model.h"

namespace {

// The fallback skin's measures: title 20 + panel 165, header 236 wide plus a
// 4-pixel separator, a 32-pixel time strip.
SkinLayout Skin() {
  SkinLayout s;
  s.multitrackHeaderHeight = 185;
  s.headerRight = 236;
  s.trackAreaLeft = 240;
  s.rulerHeight = 32;
  // The layouts in these tests use rows 40 pixels high, under this 60, and still get 410 / 40 = 10
  // rows. The layout takes the height it is handed and does not raise it to this measure.
  s.smallestRowHeight = 60;
  return s;
}

// The height is built from the panel (185), the wanted rows area and the strip (32), so a test
// picks the rows area directly. With the defaults the window is 617 high, the rows run from y 185
// up to 585, ten of them fit, and the note area is 1240 - 240 = 1000 pixels wide. Many expected
// values below rest on these defaults.
MultitrackLayout Layout(int32_t width = 1240, int32_t rowsArea = 400, int32_t rowHeight = 40) {
  return LayOutMultitrack(Skin(), Size{width, 185 + rowsArea + 32}, rowHeight);
}

// The status bytes are those of MIDI: 0x90 is a note-on and 0x80 a note-off, both on the first
// channel. The note-on carries velocity 100 because, by MIDI convention, a note-on with velocity 0
// counts as a note-off.
SeqEvent On(uint32_t sample, uint8_t note, uint8_t flags = 0) { return SeqEvent{kEventKind, sample, 0, 0x90, note, 100, flags}; }
SeqEvent Off(uint32_t sample, uint8_t note) { return SeqEvent{kEventKind, sample, 0, 0x80, note, 0, 0}; }

TEST(MultitrackLayout, RowsFromTheAreaAndRowHeight) {
  const MultitrackLayout l = Layout(1240, 410, 40);
  EXPECT_EQ(l.panelBottom, 185);
  EXPECT_EQ(l.rowsBottom, 595);  // 627 - 32
  EXPECT_EQ(l.visibleRows, 10);  // 410 / 40
  // Rows stack downwards from the panel: 185 + 3 x 40 = 305.
  EXPECT_EQ(RowTopY(l, 3), 305);
  EXPECT_EQ(ScreenRowAtY(l, 185), 0);
  // Ten rows of 40 end at 185 + 400 = 585, exclusive, so 584 is the last pixel of row 9.
  EXPECT_EQ(ScreenRowAtY(l, 584), 9);
  EXPECT_EQ(ScreenRowAtY(l, 585), -1);  // the 10 pixels below the last whole row
  EXPECT_EQ(ScreenRowAtY(l, 184), -1);
  EXPECT_EQ(NoteAreaWidth(l), 1000);

  // 9000 / 40 would be 225 rows; the count is capped at the 128 tracks.
  EXPECT_EQ(LayOutMultitrack(Skin(), Size{1240, 185 + 9000 + 32}, 40).visibleRows, 128);
  EXPECT_EQ(LayOutMultitrack(Skin(), Size{1240, 100}, 40).visibleRows, 0);  // shorter than panel and strip
  // A window 200 wide ends before the note area begins at 240. The difference of -40 becomes 0, so
  // callers do not get a negative width.
  EXPECT_EQ(NoteAreaWidth(Layout(200)), 0);
}

TEST(MultitrackLayout, SnapsTheRowsAreaToWholeRows) {
  struct Case {
    const char* name;
    int32_t area, rowHeight, maxArea, expected;
  };
  // The area is rounded to the nearer whole row: 430 is ten rows and 30 pixels, past the half, so
  // eleven rows; 420 is exactly half way and goes down. The limits come on top: 128 rows are 128 x
  // 40 = 5120, and a maximum of 300 holds seven whole rows, 280. The one-row minimum wins over the
  // maximum, as the last case shows with 40 for a maximum of 30.
  const Case cases[] = {
      {"410 down to 10 rows", 410, 40, 10000, 400},
      {"430 up to 11 rows", 430, 40, 10000, 440},
      {"a tie goes to the smaller", 420, 40, 10000, 400},
      {"never below one row", 5, 40, 10000, 40},
      {"never above 128 rows", 6000, 40, 100000, 5120},
      {"never below the screen", 430, 40, 300, 280},
      {"a screen too small for one row keeps one", 430, 40, 30, 40},
  };
  for (const Case& c : cases) EXPECT_EQ(SnapRowsAreaHeight(c.area, c.rowHeight, c.maxArea), c.expected) << c.name;
}

TEST(MultitrackLayout, FirstRowAndRowHeightLimits) {
  // The last allowed first row is 128 - 10 = 118, which puts track 127 on the bottom row. With 200
  // rows that limit would be -72, so the lower bound of 0 has to win.
  EXPECT_EQ(ClampFirstRow(200, 10), 118);
  EXPECT_EQ(ClampFirstRow(-3, 10), 0);
  EXPECT_EQ(ClampFirstRow(5, 200), 0);  // more rows than tracks
  // A step is 20 pixels, and the second argument is the limit in the direction of the step: 560 +
  // 20 = 580 is cut to 570, and in the shorter direction 70 - 20 = 50 is raised to 60.
  EXPECT_EQ(RowHeightTaller(560, 570), 570);
  EXPECT_EQ(RowHeightTaller(60, 570), 80);
  EXPECT_EQ(RowHeightShorter(70, 60), 60);
  EXPECT_EQ(RowHeightShorter(100, 60), 80);
}

TEST(MultitrackTimeAxis, PositionsAndPixelsAtTheExtremes) {
  struct Case {
    const char* name;
    uint32_t position, viewStart, spp;
    int64_t x;
  };
  // The pixel is 240 + (position - viewStart) / spp, rounded down and computed in 64 bits.
  // Rounding matters just before the view: -1 / 4096 must give -1 and so 239, because rounding
  // towards zero would put the sample on the view's first pixel. The width matters at the finest
  // zoom, where 4026531840 pixels do not fit in a signed 32-bit value.
  const Case cases[] = {
      {"view start at the left edge", 1000, 1000, 4096, 240},
      {"integer division", 1000 + 4095, 1000, 4096, 240},
      {"one pixel on", 1000 + 4096, 1000, 4096, 241},
      {"one sample before the view", 999, 1000, 4096, 239},
      {"far before the view never wraps", 0, 0xF0000000u, 1, 240 - 4026531840LL},
      {"widest zoom at the last position", 0xF0000000u, 0, 2097152, 240 + 1920},
      {"finest zoom at the last position", 0xF0000000u, 0, 1, 240 + 4026531840LL},
  };
  for (const Case& c : cases) EXPECT_EQ(PositionToX(c.position, c.viewStart, c.spp, 240), c.x) << c.name;

  // The inverse rule gives the first sample of a pixel: 5000 + 10 x 64 = 5640. Pixel 0 would be
  // 5000 - 240 x 64 = -10360 and is held at 0. At the widest zoom 3000 x 2097152 = 6291456000
  // exceeds 32 bits, so the product has to be formed in a wider type before it is limited.
  EXPECT_EQ(XToPosition(240, 5000, 64, 240), 5000u);
  EXPECT_EQ(XToPosition(250, 5000, 64, 240), 5640u);
  EXPECT_EQ(XToPosition(0, 5000, 64, 240), 0u);  // would be negative
  // 3000 pixels at 2097152 samples per pixel is far beyond the last position.
  EXPECT_EQ(XToPosition(3240, 0, 2097152, 240), kLastShownPosition);
  EXPECT_EQ(ViewEndPosition(Layout(1240), 0, 4096), 1000u * 4096u);
}

TEST(MultitrackView, ResetViewRestoresTheDefaults) {
  TestPlugin tp;
  Plugin& p = tp.p;
  // Each value set from here on differs from its default, so a field that the reset left alone
  // would show up in the checks below.
  p.view.zoomSamplesPerPixel = 64;
  p.view.scrollSample = 12345;
  p.host.nowPosition = 777;
  p.edit.gridNote = 9;
  p.edit.gridLink = true;
  // Entries 0 and 5 are swapped, so the order is still a permutation of the tracks but no longer
  // the identity that the reset must restore.
  p.store.rowOrder[0] = 5;
  p.store.rowOrder[5] = 0;
  p.edit.activeNote.note = 60;
  MultitrackState state;
  state.nowX = 500;
  state.pageTurn = true;
  ResetView(p, state, Layout());
  EXPECT_EQ(p.view.zoomSamplesPerPixel, 4096u);
  EXPECT_EQ(p.view.scrollSample, 0u);
  EXPECT_EQ(p.host.nowPosition, 0u);
  // 240 is the left edge of the note area, where position 0 falls when the view starts at 0. The
  // line's pixel must agree with the position and scroll reset above.
  EXPECT_EQ(state.nowX, 240);
  EXPECT_FALSE(state.pageTurn);
  EXPECT_EQ(p.edit.gridNote, 3);
  EXPECT_FALSE(p.edit.gridLink);
  for (int32_t i = 0; i < kTrackCount; ++i) EXPECT_EQ(p.store.rowOrder[i], i);
  EXPECT_EQ(p.edit.activeNote.note, kNoNote);
}

TEST(MultitrackHeaders, NumberNameAndRouting) {
  EXPECT_EQ(TrackNumberText(0), "1");
  EXPECT_EQ(TrackNumberText(127), "128");
  EXPECT_TRUE(CentreTrackName("1234567890123456789012345"));    // 25 characters
  EXPECT_FALSE(CentreTrackName("12345678901234567890123456"));  // 26
  EXPECT_TRUE(CentreTrackName(""));
  // Both arguments count from 0 and are shown from 1, as the track numbers are. Without a channel
  // the whole text is empty, whatever the first number is.
  EXPECT_EQ(RoutingText(0, 9), "Prt-1, Chn-10");
  EXPECT_EQ(RoutingText(11, 0), "Prt-12, Chn-1");
  EXPECT_EQ(RoutingText(3, kNoChannel), "");
}

// viewStart 800, viewEnd 8000:
//   500/600   note 62, over before the view: not listed
//   700/900   note 64, overlaps the view's start
//   1000 on, 2000 on, 3000 off, 4000 off   note 60: two bars, the second
//             ending at the off that closes the last open note-on
//   4500 off  note 65 without an on: ignored
//   5000 on   note 67, still open at the view's end: runs to the edge
//   9000..    beyond the view: not walked
const std::vector<SeqEvent> kRow = {
    On(500, 62),  Off(600, 62),  On(700, 64),  Off(900, 64),  On(1000, 60, kFlagSelected), On(2000, 60),
    Off(3000, 60), Off(4000, 60), Off(4500, 65), On(5000, 67), On(9000, 69), Off(9100, 69), Off(9200, 67),
    kEndMarker,
};

TEST(MultitrackNoteBars, SameNoteCountingAndOpenNotes) {
  std::vector<NoteBar> bars;
  // The count leaves out the end marker, which is the last element of kRow; the walk must stop
  // before it.
  BuildNoteBars(kRow.data(), static_cast<uint32_t>(kRow.size() - 1), 800, 8000, false, bars);
  ASSERT_EQ(bars.size(), 4u);
  struct Want {
    uint32_t start, end;
    uint8_t note, flags;
    bool open;
    uint32_t onIndex;
  };
  // A bar keeps its true start even before the view (700 for a view from 800); clipping is left to
  // the pixel step. A second note-on of the same note ends the bar before it, so note 60 gives
  // 1000..2000 and 2000..4000. The off at 3000 only lowers the count of open notes from two to
  // one. The open bar gets the view's end, 8000, as its end, and onIndex is the note-on's index in
  // the whole event array.
  const Want want[] = {
      {700, 900, 64, 0, false, 2},
      {1000, 2000, 60, kFlagSelected, false, 4},
      {2000, 4000, 60, 0, false, 5},
      {5000, 8000, 67, 0, true, 9},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bars[i].startSample, want[i].start) << i;
    EXPECT_EQ(bars[i].endSample, want[i].end) << i;
    EXPECT_EQ(bars[i].note, want[i].note) << i;
    EXPECT_EQ(bars[i].flags, want[i].flags) << i;
    EXPECT_EQ(bars[i].openToEdge, want[i].open) << i;
    EXPECT_EQ(bars[i].onIndex, want[i].onIndex) << i;
  }
  // In step mode open notes are not drawn to the edge.
  BuildNoteBars(kRow.data(), static_cast<uint32_t>(kRow.size() - 1), 800, 8000, true, bars);
  EXPECT_EQ(bars.size(), 3u);
  // The vector still holds three bars from the call above, so this also checks that the output is
  // cleared when there are no events.
  BuildNoteBars(nullptr, 0, 0, 100, false, bars);
  EXPECT_TRUE(bars.empty());
}

// The sounding spans of kRow: note 60 sounds 1000..4000 (its two note-ons,
// the last open one closed at 4000) = 3000; note 67 sounds from 5000 to its
// off at 9200 = 4200. Up to event 10 note 67 (index 9) never ends.
TEST(MultitrackNoteBars, SoundingSpansAndTheWalksStart) {
  const uint32_t n = static_cast<uint32_t>(kRow.size() - 1);
  SoundingSpans s = MeasureSoundingSpans(kRow.data(), n);
  EXPECT_EQ(s.longestClosed, 4200u);
  EXPECT_EQ(s.firstOpenOn, kNoOpenNote);
  // Ten events stop right after the note-on of 67 at index 9. That note now counts as open and no
  // longer adds its 4200 to the longest closed span, which falls back to note 60's 3000.
  s = MeasureSoundingSpans(kRow.data(), 10);
  EXPECT_EQ(s.longestClosed, 3000u);
  EXPECT_EQ(s.firstOpenOn, 9u);
  // The first four events hold two closed notes, 500..600 and 700..900, so the longest lasts 200.
  EXPECT_EQ(MeasureSoundingSpans(kRow.data(), 4).longestClosed, 200u);
  EXPECT_EQ(MeasureSoundingSpans(nullptr, 0).longestClosed, 0u);
  EXPECT_EQ(FirstEventAtOrAfter(kRow.data(), n, 0), 0u);
  // The search includes an exact match: 700 finds the event at 700, index 2, while 701 moves on to
  // the next one at 900. Past the last event the result is the count itself, which callers must
  // not use as an index.
  EXPECT_EQ(FirstEventAtOrAfter(kRow.data(), n, 700), 2u);
  EXPECT_EQ(FirstEventAtOrAfter(kRow.data(), n, 701), 3u);
  EXPECT_EQ(FirstEventAtOrAfter(kRow.data(), n, 9300), n);
  // From 9150: 9150 - 4200 = 4950, the first event there is note 67's on
  // (index 9), which the walk finds still sounding into the view.
  const SoundingSpans whole = MeasureSoundingSpans(kRow.data(), n);
  EXPECT_EQ(NoteBarWalkStart(kRow.data(), n, 9150, whole), 9u);
  // 3000 - 4200 is below 0, so the bound is held at the first event instead of wrapping round to a
  // huge position.
  EXPECT_EQ(NoteBarWalkStart(kRow.data(), n, 3000, whole), 0u);
  // The ten first events from 8000: 8000 - 3000 = 5000 is index 9 as well;
  // from 9500 the bound would give 10 (none), the open note-on keeps 9.
  const SoundingSpans ten = MeasureSoundingSpans(kRow.data(), 10);
  EXPECT_EQ(NoteBarWalkStart(kRow.data(), 10, 9500, ten), 9u);
  std::vector<NoteBar> bars;
  // The walk begins at index 9 and also passes note 69 (9000..9100), which has ended before 9150
  // and gives no bar.
  BuildNoteBars(kRow.data(), n, 9150, 20000, false, bars, &whole);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].note, 67);
  EXPECT_EQ(bars[0].startSample, 5000u);
  EXPECT_EQ(bars[0].endSample, 9200u);
  BuildNoteBars(kRow.data(), 10, 9500, 20000, false, bars, &ten);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_TRUE(bars[0].openToEdge);
  EXPECT_EQ(bars[0].startSample, 5000u);
}

// Starting the walk near the view gives the same bars as walking from the
// first event, over tracks with overlapping same-note notes, stray
// note-offs and notes left open, at many views.
TEST(MultitrackNoteBars, BoundedStartMatchesTheWholeWalk) {
  // A fixed seed makes each run build the same tracks and views. The low bits of such a generator
  // repeat after a short period, which is why the helper below shifts them away before taking the
  // remainder. Its result lies in 0..below - 1.
  uint32_t seed = 12345;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  NoteSpanCache cache;
  for (int track = 0; track < 60; ++track) {
    std::vector<SeqEvent> events;
    uint32_t sample = next(50);
    const uint32_t length = 20 + next(400);
    for (uint32_t i = 0; i < length; ++i) {
      // The step can be 0, so several events may share one position. Every third track takes steps
      // of at most 4 samples and is packed much more densely.
      sample += next(track % 3 == 0 ? 5 : 60);
      // Even tracks use just three pitches, which makes notes of the same pitch overlap often; odd
      // tracks spread over twelve, 60 to 71.
      const uint8_t note = static_cast<uint8_t>(60 + next(track % 2 == 0 ? 3 : 12));
      events.push_back(next(2) == 0 ? On(sample, note) : Off(sample, note));
    }
    // The closing offs lie 1000 samples after the last event. The latest view starts at sample +
    // 199 and ends at most 299 later, so no view reaches them: such notes are drawn open to the
    // edge although they count as closed in the measured spans. Tracks outside this group may keep
    // open notes, where the first open note-on bounds the walk instead.
    if (track % 4 == 1) {
      // Closed at the end: every note gets as many offs as it might need.
      for (uint8_t note = 60; note < 72; ++note)
        for (int k = 0; k < 40; ++k) events.push_back(Off(sample + 1000, note));
    }
    // The count is taken before the end marker is added, so it covers the real events alone.
    const uint32_t count = static_cast<uint32_t>(events.size());
    events.push_back(kEndMarker);
    const SoundingSpans spans = cache.Spans(track % 128, events.data(), count, 1);
    EXPECT_EQ(spans.longestClosed, MeasureSoundingSpans(events.data(), count).longestClosed);
    for (int v = 0; v < 40; ++v) {
      // Views may start after the track's last random event, and a view may have length 0; both
      // walks must agree there as well.
      const uint32_t viewStart = next(sample + 200);
      const uint32_t viewEnd = viewStart + next(300);
      std::vector<NoteBar> whole, bounded;
      BuildNoteBars(events.data(), count, viewStart, viewEnd, false, whole);
      BuildNoteBars(events.data(), count, viewStart, viewEnd, false, bounded, &spans);
      // This has to be an assertion that ends the test, because the loop below indexes both
      // vectors by the size of the first.
      ASSERT_EQ(whole.size(), bounded.size()) << track << " " << viewStart;
      for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].startSample, bounded[i].startSample);
        EXPECT_EQ(whole[i].endSample, bounded[i].endSample);
        EXPECT_EQ(whole[i].note, bounded[i].note);
        // The index must count from the track's first event even when the walk began later, or it
        // would name a different note-on.
        EXPECT_EQ(whole[i].onIndex, bounded[i].onIndex);
        EXPECT_EQ(whole[i].openToEdge, bounded[i].openToEdge);
      }
    }
  }
}

// The cache measures again when the array, its count, its first or last
// event or the generation changed, and not otherwise.
TEST(MultitrackNoteBars, SpanCacheFollowsTheTrack) {
  std::vector<SeqEvent> a = {On(0, 60), Off(100, 60), On(200, 61), Off(250, 61), kEndMarker};
  NoteSpanCache cache;
  EXPECT_EQ(cache.Spans(3, a.data(), 4, 1).longestClosed, 100u);
  // This event is neither the first nor the last, so the array, the count and both end events look
  // unchanged to the cache. Whoever edits inside a track must pass a new generation, or the old
  // spans stay in use.
  a[1].sample = 150;  // an edit in place inside the track, the same count
  EXPECT_EQ(cache.Spans(3, a.data(), 4, 1).longestClosed, 100u) << "same generation: kept";
  EXPECT_EQ(cache.Spans(3, a.data(), 4, 2).longestClosed, 150u);
  // The last event is compared directly, so the change is noticed at the same generation: 400 -
  // 200 = 200.
  a[3].sample = 400;  // the last event moved
  EXPECT_EQ(cache.Spans(3, a.data(), 4, 2).longestClosed, 200u);
  // With three events the note-off of 61 falls outside the count, which leaves its note-on at
  // index 2 open.
  EXPECT_EQ(cache.Spans(3, a.data(), 3, 2).firstOpenOn, 2u);
  // Track indexes outside 0..127 have no slot. An open note-on at index 0 makes the walk begin at
  // the first event, which is slower but misses no bar.
  EXPECT_EQ(cache.Spans(-1, a.data(), 4, 2).firstOpenOn, 0u) << "no entry: walk from the start";
  EXPECT_EQ(cache.Spans(128, a.data(), 4, 2).firstOpenOn, 0u);
}

// The pixels of a bar at a power-of-two zoom (shifts) are those of the
// position-to-pixel rule (division rounding down), over many bars and views.
TEST(MultitrackNoteBars, PixelsAtPowerOfTwoZoomsFollowTheRule) {
  SkinLayout skin;
  skin.multitrackHeaderHeight = 185;
  skin.headerRight = 236;
  skin.trackAreaLeft = 240;
  skin.rulerHeight = 32;
  const MultitrackLayout l = LayOutMultitrack(skin, Size{1240, 617}, 40);
  uint32_t seed = 99;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 4) % below;
  };
  for (int i = 0; i < 2000; ++i) {
    // The exponent runs from 0 to 21, which covers the zoom steps from 1 to 2097152 samples per
    // pixel.
    const uint32_t spp = 1u << next(22);
    const uint32_t view = next(1u << 30);
    NoteBar bar;
    // The test for more than 1000 keeps the subtraction of up to 999 from going below 0. About
    // half of the other bars start before the view and the rest at or after it. The sums stay
    // below 2^30 + 2^28 + 2^28, well inside 32 bits.
    bar.startSample = view > 1000 && next(2) == 0 ? view - next(1000) : view + next(1u << 28);
    bar.endSample = std::max(bar.startSample, view) + next(1u << 28);
    bar.openToEdge = next(5) == 0;
    const PixelSpan got = NoteBarPixels(bar, l, view, spp);
    // The start is raised to the view's start first, so a bar that began earlier is drawn from the
    // left edge of the note area.
    const int64_t left = PositionToX(std::max(bar.startSample, view), view, spp, 240);
    int64_t right = bar.openToEdge ? 1239 : PositionToX(bar.endSample, view, spp, 240);
    right = std::max(right, left);
    // Pixels are held to -1..1240, one beyond the window's 0..1239 on either side. That still
    // tells that a bar lies outside and keeps the 64-bit result within 32 bits.
    EXPECT_EQ(got.left, static_cast<int32_t>(std::clamp<int64_t>(left, -1, 1240))) << spp << " " << view;
    EXPECT_EQ(got.right, static_cast<int32_t>(std::clamp<int64_t>(right, -1, 1240))) << spp << " " << view;
  }
}

TEST(MultitrackNoteBars, PixelsAndPitchGeometry) {
  const MultitrackLayout l = Layout(1240);
  struct Case {
    const char* name;
    NoteBar bar;
    int32_t left, right;
  };
  // The view starts at 800 with 10 samples per pixel, so 2000 falls on 240 + 120 = 360. The right
  // pixel belongs to the bar: a note of one sample has left equal to right and still covers one
  // pixel. An open bar ignores its end value, which would give 960, and runs to the last pixel,
  // 1239.
  const Case cases[] = {
      {"starts before the view", NoteBar{700, 900, false}, 240, 250},
      {"inside", NoteBar{1000, 2000, false}, 260, 360},
      {"one sample is one pixel", NoteBar{1000, 1001, false}, 260, 260},
      {"open to the right edge", NoteBar{5000, 8000, true}, 660, 1239},
  };
  for (const Case& c : cases) {
    const PixelSpan s = NoteBarPixels(c.bar, l, 800, 10);
    EXPECT_EQ(s.left, c.left) << c.name;
    EXPECT_EQ(s.right, c.right) << c.name;
  }

  int32_t top = 0, bottom = 0;
  // Row 60 high, span 40: step 51 / 40 = 1.275, thickness 0 -> 1.
  ASSERT_TRUE(NoteBarRows(32, 32, 40, 100, 60, top, bottom));
  // The lowest note sits 4 pixels above the row's lower edge: 100 + 60 - 4 = 156. The bar reaches
  // upwards from there by its thickness, to 155.
  EXPECT_EQ(bottom, 156);
  EXPECT_EQ(top, 155);
  ASSERT_TRUE(NoteBarRows(71, 32, 40, 100, 60, top, bottom));  // 1.275 x 39 = 49.7
  EXPECT_EQ(bottom, 107);
  // The window holds notes 32 to 71, that is low + span - 1. A note outside it returns false, and
  // the caller has nothing to draw.
  EXPECT_FALSE(NoteBarRows(72, 32, 40, 100, 60, top, bottom));
  EXPECT_FALSE(NoteBarRows(31, 32, 40, 100, 60, top, bottom));
  // Row 120 high, span 24: step 111 / 24 = 4.625, thickness 3; note 10 up at 46.
  ASSERT_TRUE(NoteBarRows(42, 32, 24, 0, 120, top, bottom));
  // 10 x 4.625 = 46.25 is rounded down to 46, and 0 + 120 - 4 - 46 = 70; three pixels of thickness
  // give the top, 67.
  EXPECT_EQ(bottom, 70);
  EXPECT_EQ(top, 67);
}

TEST(MultitrackNoteBars, Colours) {
  std::array<Rgb, 128> brushes{};
  brushes[60] = Rgb{215, 0, 0};
  auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  // The order of the rules matters: white for the active or selected note is decided before grey,
  // so it wins even with both switches on. The note's own colour is used when nothing else
  // applies.
  EXPECT_TRUE(same(NoteBarColour(kFlagActiveNote, true, true, brushes, 60), kWhiteBar));
  EXPECT_TRUE(same(NoteBarColour(kFlagSelected, false, false, brushes, 60), kWhiteBar));
  EXPECT_TRUE(same(NoteBarColour(kFlagInRange, false, true, brushes, 60), kGreyBar));
  EXPECT_TRUE(same(NoteBarColour(0, true, false, brushes, 60), kGreyBar));
  EXPECT_TRUE(same(NoteBarColour(0, false, false, brushes, 60), Rgb{215, 0, 0}));
}

TEST(MultitrackTitle, WithAndWithoutAPath) {
  EXPECT_EQ(MultitrackTitle("", 480), "MultiTrack  [ 480 Ticks ]");
  EXPECT_EQ(MultitrackTitle("C:\\Songs\\a.mtx", 960), "MultiTrack  [ C:\\Songs\\a.mtx - 960 Ticks ]");
  // The number is how many characters of the text survive, not the length of the result: three in
  // front and two behind plus the dots make eight. Text that is already short enough stays whole.
  EXPECT_EQ(MiddleEllipsis("abcdefghij", 5), "abc...ij");
  EXPECT_EQ(MiddleEllipsis("abc", 5), "abc");
  const std::string path = "C:\\Projects\\song.mtx";  // 20 characters
  // "MultiTrack  [ " 14 + path' + " - " 3 + "480 Ticks" 9 + " ]" 2 = 28 + path';
  // in 36 characters the path keeps 5 of its own (3 in front, 2 behind) and "...".
  auto fits36 = [](const std::string& s) { return s.size() <= 36; };
  // The predicate judges the complete title, not the path alone. Keeping six characters of the
  // path would make 37, one too many, so five is the most that fits.
  EXPECT_EQ(FitMultitrackTitle(path, 480, fits36), "MultiTrack  [ C:\\...tx - 480 Ticks ]");
  auto fitsAll = [](const std::string&) { return true; };
  EXPECT_EQ(FitMultitrackTitle(path, 480, fitsAll), "MultiTrack  [ C:\\Projects\\song.mtx - 480 Ticks ]");
  auto fitsNothing = [](const std::string&) { return false; };
  // The shortening stops at two kept characters, one on each side, even if the title still does
  // not fit, so the search ends for any width.
  EXPECT_EQ(FitMultitrackTitle(path, 480, fitsNothing), "MultiTrack  [ C...x - 480 Ticks ]");
}

TEST(MultitrackRange, MarkingAndClearing) {
  MarkedRange r;
  // Setting the start past the end pulls the end along, which keeps start <= end. The range is
  // then empty and does not count as marked until the end moves on.
  MarkStartAtNow(r, 1000, 4);
  EXPECT_EQ(r.start, 1000u);
  EXPECT_EQ(r.end, 1000u);  // was smaller
  EXPECT_EQ(r.row, 4);
  MarkEndAtNow(r, 5000);
  EXPECT_EQ(r.start, 1000u);
  EXPECT_EQ(r.end, 5000u);
  EXPECT_TRUE(IsMarked(r));
  MarkStartAtNow(r, 2000, 6);  // end stays
  EXPECT_EQ(r.end, 5000u);
  EXPECT_EQ(r.row, 6);
  MarkEndAtNow(r, 1500);  // before the start: both move
  EXPECT_EQ(r.start, 1500u);
  EXPECT_EQ(r.end, 1500u);
  EXPECT_FALSE(IsMarked(r));
  // The flag chooses where the range begins: true takes position 0, false takes the given now
  // position, 3000. The end is the track's end in both cases.
  MarkToTrackEnd(r, true, 3000, 90000, 2);
  EXPECT_EQ(r.start, 0u);
  EXPECT_EQ(r.end, 90000u);
  EXPECT_EQ(r.row, 2);
  MarkToTrackEnd(r, false, 3000, 90000, 2);
  EXPECT_EQ(r.start, 3000u);
  ClearRange(r);
  EXPECT_FALSE(IsMarked(r));
  EXPECT_EQ(r.row, -1);
}

TEST(MultitrackRange, HighlightAndItsIncrementalChange) {
  const MultitrackLayout l = Layout(1240);
  MarkedRange r{1000, 3000, 0};
  PixelSpan s = RangeHighlightPixels(r, l, 0, 10);
  EXPECT_EQ(s.left, 340);
  EXPECT_EQ(s.right, 540);
  r = MarkedRange{0, 100000, 0};  // beyond both edges
  s = RangeHighlightPixels(r, l, 5000, 10);
  // Unclipped, the edges would be 240 - 500 = -260 and 240 + 9500 = 9740; they are held to the
  // note area's first and last pixels.
  EXPECT_EQ(s.left, 240);
  EXPECT_EQ(s.right, 1239);
  EXPECT_TRUE(RectEmpty(Rect{RangeHighlightPixels(MarkedRange{10, 10, 0}, l, 0, 10).left, 0,
                             RangeHighlightPixels(MarkedRange{10, 10, 0}, l, 0, 10).right, 0}));

  // Only the moved edge is inverted again.
  auto spans = ChangedHighlight(PixelSpan{340, 540}, PixelSpan{340, 600});
  ASSERT_EQ(spans.size(), 1u);
  // Both ends of a span are inclusive, so pixel 540 is already highlighted and the new part starts
  // at 541. Inverting a pixel twice restores it, so including 540 would wipe the highlight there.
  EXPECT_EQ(spans[0].left, 541);
  EXPECT_EQ(spans[0].right, 600);
  spans = ChangedHighlight(PixelSpan{340, 540}, PixelSpan{400, 540});
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].left, 340);
  // The range now starts at 400, so 340..399 is inverted back and 400 must be left alone.
  EXPECT_EQ(spans[0].right, 399);
  spans = ChangedHighlight(PixelSpan{340, 540}, PixelSpan{700, 800});  // apart: both whole
  EXPECT_EQ(spans.size(), 2u);
  // A default span is empty and adds nothing, so a first highlight is inverted whole.
  spans = ChangedHighlight(PixelSpan{}, PixelSpan{700, 800});
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].left, 700);
  EXPECT_TRUE(ChangedHighlight(PixelSpan{340, 540}, PixelSpan{340, 540}).empty());
}

TEST(MultitrackNowLine, MoveWhileStopped) {
  const MultitrackLayout l = Layout(1240);  // note area 240..1239, 1000 wide
  NowLineDecision d = DecideMoveNowLine(4096 * 10, l, 0, 4096, 240);
  EXPECT_EQ(d.action, NowLineAction::kMoveLine);
  EXPECT_EQ(d.x, 250);
  d = DecideMoveNowLine(4096 * 10, l, 0, 4096, 250);
  EXPECT_EQ(d.action, NowLineAction::kRedrawInPlace);
  // Beyond the right edge: centred, half the area (500 px) before it.
  d = DecideMoveNowLine(4096 * 2000, l, 0, 4096, 250);
  EXPECT_EQ(d.action, NowLineAction::kCenter);
  // The position lies 2000 pixels in; 500 pixels before it is pixel 1500, and the line lands at
  // 240 + 500 = 740.
  EXPECT_EQ(d.viewStart, 4096u * 1500u);
  EXPECT_EQ(d.x, 740);
  // Before the view, near 0: the view starts at 0.
  d = DecideMoveNowLine(100, l, 4096 * 100, 4096, 250);
  EXPECT_EQ(d.action, NowLineAction::kCenter);
  // 500 pixels of 4096 samples are far more than 100, so the subtraction must stop at 0 rather
  // than wrap.
  EXPECT_EQ(d.viewStart, 0u);
  EXPECT_EQ(CenteredViewStart(1000000, 1000, 64), 1000000u - 32000u);
}

TEST(MultitrackNowLine, FollowPlaybackAndPaging) {
  const MultitrackLayout l = Layout(1240);
  struct Case {
    const char* name;
    uint32_t position;
    int32_t tempoOffset;
    bool pageTurn;
    uint32_t viewStart, spp;
    int32_t nowX;
    NowLineAction action;
    int32_t x;
    uint32_t viewAfter;
  };
  // Below 128 samples per pixel the line keeps its place, even for a position 5000 pixels in. From
  // 128 on it follows: 12800 / 128 = 100 gives 340, and an offset of 1280 adds 10 pixels. Position
  // 128000 falls on 1240, one past the last pixel, so the view turns to start at that position
  // with the line at 240. A pending page turn holds back further decisions, so the same page is
  // not asked for twice.
  const Case cases[] = {
      {"100 samples per pixel: line stays", 500000, 0, false, 0, 100, 300, NowLineAction::kRedrawInPlace, 300, 0},
      {"127 still stays", 500000, 0, false, 0, 127, 300, NowLineAction::kRedrawInPlace, 300, 0},
      {"128 follows", 12800, 0, false, 0, 128, 300, NowLineAction::kMoveLine, 340, 0},
      {"same x: nothing", 12800, 0, false, 0, 128, 340, NowLineAction::kNothing, 340, 0},
      {"tempo offset added", 12800, 1280, false, 0, 128, 300, NowLineAction::kMoveLine, 350, 0},
      {"page at the right edge", 128000, 0, false, 0, 128, 1239, NowLineAction::kPage, 240, 128000},
      {"last pixel does not page", 127999, 0, false, 0, 128, 300, NowLineAction::kMoveLine, 1239, 0},
      {"before the view pages", 1000, 0, false, 5000, 128, 300, NowLineAction::kPage, 240, 1000},
      {"page-turn pending: nothing", 128000, 0, true, 0, 128, 300, NowLineAction::kNothing, 300, 0},
  };
  for (const Case& c : cases) {
    const NowLineDecision d = DecideFollowPlayback(c.position, c.tempoOffset, c.pageTurn, l, c.viewStart, c.spp, c.nowX);
    EXPECT_EQ(d.action, c.action) << c.name;
    EXPECT_EQ(d.x, c.x) << c.name;
    EXPECT_EQ(d.viewStart, c.viewAfter) << c.name;
  }
}

TEST(MultitrackZoom, StepsAndTheirBrackets) {
  struct Case {
    const char* name;
    ZoomChange change;
    uint32_t spp;
    bool changed, bracket;
  };
  // A step that hits its limit reports neither a change nor a bracket, so the caller has nothing
  // to do. A direct zoom accepts the powers of two used as steps; 100 is not one of them and
  // leaves the old value.
  const Case cases[] = {
      {"out at 64 gives 128", ZoomOut(64), 128, true, true},
      {"in at 64 gives 32", ZoomIn(64), 32, true, true},
      {"in at 1 changes nothing", ZoomIn(1), 1, false, false},
      {"out at 2097152 changes nothing", ZoomOut(2097152), 2097152, false, false},
      {"all the way in", ZoomAllIn(4096), 1, true, true},
      {"all the way out", ZoomAllOut(4096), 2097152, true, true},
      {"all the way in at 1", ZoomAllIn(1), 1, false, false},
      {"direct zoom is not bracketed", ZoomTo(4096, 16), 16, true, false},
      {"direct zoom to a non-step", ZoomTo(4096, 100), 4096, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.change.samplesPerPixel, c.spp) << c.name;
    EXPECT_EQ(c.change.changed, c.changed) << c.name;
    EXPECT_EQ(c.change.bracket, c.bracket) << c.name;
  }
  // Digits 1 to 9 give 4^(d - 1), for example 4^3 = 64 for digit 4. Zero means the digit has no
  // zoom.
  const uint32_t pad[] = {0, 1, 4, 16, 64, 256, 1024, 4096, 16384, 65536, 0};
  for (int32_t d = 0; d <= 10; ++d) EXPECT_EQ(ZoomForPadDigit(d), pad[d]) << d;
}

TEST(MultitrackZoom, MenuOfTwentyTwoSteps) {
  const MenuList menu = ZoomMenu(4096);
  ASSERT_EQ(menu.size(), 22u);
  EXPECT_EQ(menu[0].text, "Zoom: 1\tSamples/Pixel");
  EXPECT_EQ(menu[21].text, "Zoom: 2097152\tSamples/Pixel");
  // The command id is the zoom value itself, so a chosen entry needs no lookup table.
  EXPECT_EQ(menu[21].id, 2097152);
  int checked = 0;
  for (const MenuItem& item : menu) checked += HasFlag(item, kMenuChecked) ? 1 : 0;
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(HasFlag(menu[12], kMenuChecked));  // 4096 = 2^12
}

TEST(MultitrackScroll, HorizontalEdges) {
  const MultitrackLayout l = Layout(1240);  // note area 1000 wide
  // Right zone: view + 1000/8 = 125 pixels; now 19 pixels left of the edge.
  EdgeScroll s = HorizontalEdgeScroll(1225, l, 0, 100, false);
  EXPECT_TRUE(s.scrolls);
  // 125 pixels x 100 samples = 12500. The now position is then read back from the new pointer
  // place, 1220 - 240 = 980 pixels into the scrolled view.
  EXPECT_EQ(s.viewStart, 12500u);
  EXPECT_EQ(s.pointerX, 1220);
  EXPECT_EQ(s.nowPosition, 12500u + 980u * 100u);
  // A dragged range edge moves by one thirty-second (31 pixels).
  s = HorizontalEdgeScroll(1225, l, 0, 100, true);
  EXPECT_EQ(s.viewStart, 3100u);
  // Not beyond the last position.
  s = HorizontalEdgeScroll(1225, l, 0xF0000000u - 1000u * 2097152u, 2097152, false);
  EXPECT_FALSE(s.scrolls);
  // Left zone only when the view does not start at 0; never below 0.
  EXPECT_FALSE(HorizontalEdgeScroll(250, l, 0, 100, false).scrolls);
  s = HorizontalEdgeScroll(250, l, 5000, 100, false);
  EXPECT_TRUE(s.scrolls);
  // A full step would be 5000 - 12500, below 0, so the view stops at 0. The pointer goes 19 pixels
  // inside the left edge, to 259, and 19 x 100 = 1900 is the now position.
  EXPECT_EQ(s.viewStart, 0u);
  EXPECT_EQ(s.pointerX, 259);
  EXPECT_EQ(s.nowPosition, 1900u);
  EXPECT_FALSE(HorizontalEdgeScroll(700, l, 5000, 100, false).scrolls);

  EXPECT_EQ(VerticalEdgeScroll(190, l), -1);
  EXPECT_EQ(VerticalEdgeScroll(400, l), 0);
  EXPECT_EQ(VerticalEdgeScroll(580, l), 1);  // rowsBottom 585
}

TEST(MultitrackScroll, RowsAndPages) {
  struct Case {
    const char* name;
    RowMove move;
    int32_t first, current;
    bool changed;
  };
  // Paging moves the current row by the distance the view really moved, which keeps it at the same
  // screen row: from 115 the view can go down only 3 rows to 118, so 120 becomes 123. If the view
  // cannot move, the current row stays too. A current row of -1 means none and is not shifted.
  const Case cases[] = {
      {"next inside the view", NextRow(0, 3, 10), 0, 4, true},
      {"next at the last visible row scrolls", NextRow(0, 9, 10), 1, 10, true},
      {"next at row 127 stays", NextRow(118, 127, 10), 118, 127, false},
      {"next without a current row takes the first visible", NextRow(5, -1, 10), 5, 5, true},
      {"previous at the first visible row scrolls", PreviousRow(5, 5, 10), 4, 4, true},
      {"previous at row 0 stays", PreviousRow(0, 0, 10), 0, 0, false},
      {"page down", PageDown(0, 3, 10), 10, 13, true},
      {"page down stops at 128 - visible", PageDown(115, 120, 10), 118, 123, true},
      {"page down with the last row visible", PageDown(118, 120, 10), 118, 120, false},
      {"page up", PageUp(25, 30, 10), 15, 20, true},
      {"page up stops at 0", PageUp(4, 8, 10), 0, 4, true},
      {"page up keeps no current row", PageUp(25, -1, 10), 15, -1, true},
      {"first row", JumpToFirstRow(40, 45, 10), 0, 0, true},
      {"last row", JumpToLastRow(40, 45, 10), 118, 127, true},
      {"to the top", ScrollRowToTop(50, 10), 50, 50, true},
      {"to the top as far as allowed", ScrollRowToTop(125, 10), 118, 125, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.move.firstRow, c.first) << c.name;
    EXPECT_EQ(c.move.currentRow, c.current) << c.name;
    EXPECT_EQ(c.move.changed, c.changed) << c.name;
  }
}

TEST(MultitrackPitchWindow, ScrollingUpAndDown) {
  struct Case {
    const char* name;
    PitchWindow before;
    bool up, shift;
    PitchWindow after;
    bool changed;
  };
  // Moving up requires low + 4 + span to stay under 128: 83 gives 127 and passes, 84 gives 128 and
  // is refused. With shift the low note moves by 4 while the span changes by 8, so the middle
  // stays put: 32..72 becomes 36..68 or 28..76. At the smallest or largest span the low note stays
  // as well.
  const Case cases[] = {
      {"up by 4", {32, 40}, true, false, {36, 40}, true},
      {"up stops below 128 - span", {84, 40}, true, false, {84, 40}, false},
      {"up just fits", {83, 40}, true, false, {87, 40}, true},
      {"shift up narrows by 8", {32, 40}, true, true, {36, 32}, true},
      {"shift up at span 8 ends at once", {32, 8}, true, true, {32, 8}, false},
      {"shift up below 8 becomes 8", {32, 5}, true, true, {36, 8}, true},
      {"down by 4", {32, 40}, false, false, {28, 40}, true},
      {"down below 4 becomes 0", {3, 40}, false, false, {0, 40}, true},
      {"down at 0 stays", {0, 40}, false, false, {0, 40}, false},
      {"shift down widens by 8", {32, 40}, false, true, {28, 48}, true},
      {"shift down above 120 becomes 128", {0, 124}, false, true, {0, 128}, true},
      {"shift down at 128 ends at once", {32, 128}, false, true, {32, 128}, false},
  };
  for (const Case& c : cases) {
    PitchWindow w = c.before;
    const bool changed = c.up ? PitchWindowUp(w, c.shift) : PitchWindowDown(w, c.shift);
    EXPECT_EQ(w.lowNote, c.after.lowNote) << c.name;
    EXPECT_EQ(w.noteSpan, c.after.noteSpan) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
  }
}

TEST(MultitrackPitchWindow, FitToTheNotes) {
  struct Case {
    const char* name;
    uint8_t lo, hi;
    PitchWindow after;
  };
  // The span is 8 x ((hi - lo) / 8) + 16 with a minimum of 24, and the spare notes are split
  // evenly below and above. For 0-7 the low note would be 0 - 8, so it is held at 0.
  const Case cases[] = {
      {"60-67", 60, 67, {52, 24}},  // span 24; 60 - (24 + 60 - 67) / 2 = 52
      {"60-72", 60, 72, {54, 24}},  // 8 x 1 + 16 = 24; 60 - 6
      {"40-90", 40, 90, {33, 64}},  // 8 x 6 + 16 = 64; 40 - 7
      {"0-7 never below note 0", 0, 7, {0, 24}},
  };
  for (const Case& c : cases) {
    const std::vector<SeqEvent> ev = {On(0, c.lo), Off(10, c.lo), On(20, c.hi), Off(30, c.hi), kEndMarker};
    PitchWindow w{32, 40};
    EXPECT_TRUE(FitPitchWindow(ev.data(), 4, w)) << c.name;
    EXPECT_EQ(w.noteSpan, c.after.noteSpan) << c.name;
    EXPECT_EQ(w.lowNote, c.after.lowNote) << c.name;
  }
  PitchWindow w{32, 40};
  // Without notes there is nothing to fit; the call reports false and leaves the window as it was.
  EXPECT_FALSE(FitPitchWindow(nullptr, 0, w));
  EXPECT_EQ(w.lowNote, 32);
}

TEST(MultitrackRowOrder, MovingAnEntry) {
  int32_t order[kTrackCount];
  ResetRowOrder(order);
  // The entry is taken out and put back at the target index, and those between close the gap by
  // one place. It is not a swap, so the other tracks keep their relative order.
  ASSERT_TRUE(MoveRowEntry(order, 2, 5));  // 0 1 3 4 5 2 6
  const int32_t down[] = {0, 1, 3, 4, 5, 2, 6};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(order[i], down[i]) << i;
  // This move works on the result of the first one: index 5 now holds track 2, which goes to the
  // front.
  ASSERT_TRUE(MoveRowEntry(order, 5, 0));  // 2 0 1 3 4 5 6
  const int32_t up[] = {2, 0, 1, 3, 4, 5, 6};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(order[i], up[i]) << i;
  // Both indexes must lie in 0..127; a bad source or a bad target is refused.
  EXPECT_FALSE(MoveRowEntry(order, -1, 3));
  EXPECT_FALSE(MoveRowEntry(order, 3, 128));
}

}  // namespace
