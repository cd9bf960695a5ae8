// The tempo and time-signature map: the table that turns ticks into samples
// and back, and the state that holds it (TimeState). Bar positions and their
// texts are in bar_positions.h, the refreshes of the whole store after a
// change of the table in tempo_refresh.h.
//
// Units used throughout:
//   sample      a position in samples. Two scales exist: the host timeline
//               (event and marker `sample`, the now position) and the map
//               scale (`startSample` of the rows), which counts from the
//               sequence start. MapSampleFromHost / HostSampleFromMap
//               below are the only conversion between them.
//   tick        a position in ticks from the sequence start.
//   measure, beat, tickInBeat
//               a bar position, all 0-based; tickInBeat may hold a fraction
//               in a BarPosition.
//   ...Offset   a distance counted from the start of the loaded segment.
//
// Every conversion is anchored at a segment start and turns doubles into
// integers only through FloorTol or RoundHalfUp, with the formulas evaluated
// in their written order (no contraction, no reciprocal multiplication), so
// the native build and the 32-bit DLL give bit-identical results.
//
// The table, the time base and the shared cursor are used on the window
// thread; they have no lock of their own.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "model/seq_event.h"
#include "timebase/rounding.h"
struct TimeState;

// ---------------------------------------------------------------------------
// Data model

inline constexpr uint32_t kTempoMapRows = 500;
// A table holds at most this many entries; the row after them is the end row.
inline constexpr uint32_t kMaxTempoEntries = kTempoMapRows - 1;
inline constexpr uint32_t kEndRowValue = 0xFFFFFFFFu;
inline constexpr double kEndRowTempo = 4294967295.0;
inline constexpr uint32_t kNoMeasureAnchor = 0xFFFFFFFFu;
inline constexpr uint32_t kMaxMeasure = 99998;
// The sample search looks at most this many samples beyond its estimate.
inline constexpr uint32_t kSampleSearchSteps = 10;
// Tempos the commands allow, in BPM, kept at 0.001 resolution.
inline constexpr double kMinTempo = 20.0;
inline constexpr double kMaxTempo = 350.0;

// The global time base.
struct TimeBase {
  uint32_t sampleRate = 44100;
  uint32_t ticksPerQuarter = 480;
  double defaultTempo = 120.0;  // given to entry 0 on reset
  uint32_t defaultNumerator = 4;
  uint32_t defaultDenominator = 4;
  double hostTempo = 120.0;     // the host's displayed tempo; base of the nudge
  uint32_t hostNumerator = 4;
  uint32_t hostDenominator = 4;
};

// One row of the map. Rows are ordered by startTick and by startSample; the
// row after the last entry is the end row (startTick and startSample
// kEndRowValue). A default-constructed row is an end row.
struct TempoEntry {
  double tempo = kEndRowTempo;  // quarter notes per minute, 0.001 resolution
  uint32_t numerator = kEndRowValue;
  uint32_t denominator = kEndRowValue;
  uint32_t startTick = kEndRowValue;    // from the sequence start
  uint32_t startSample = kEndRowValue;  // map scale: from the sequence start
  uint32_t measure = kEndRowValue;      // 0-based, never above kMaxMeasure
  uint32_t beat = kEndRowValue;
  uint32_t tickInBeat = kEndRowValue;
  uint32_t measureOffset = kEndRowValue;  // subtracted for display from here on
  uint32_t measureAnchor = kEndRowValue;  // kNoMeasureAnchor, or the display
                                          // number this entry's measure carries
};

// Rows after the end row are end rows too (every writer keeps it so; use
// TerminateTempoMap), which lets the seeks search the rows by bisection.
struct TempoMap {
  TempoEntry rows[kTempoMapRows];
};

// Makes row `entries` (at most kMaxTempoEntries) and every row after it an
// end row.
void TerminateTempoMap(TempoMap& map, uint32_t entries);

inline bool IsEndRow(const TempoEntry& e) { return e.startTick == kEndRowValue; }

// A bar position; tick may hold a fraction of a tick.
struct BarPosition {
  uint32_t measure = 0;
  uint32_t beat = 0;
  double tick = 0.0;
};

// One segment loaded for reading, with a scratch position for the position
// helpers. The plug-in keeps one shared cursor (TimeState::cursor); an
// operation that needs its own works on a copy.
struct TempoCursor {
  double tempo = 120.0;
  uint32_t numerator = 4;
  uint32_t denominator = 4;
  uint32_t ticksPerQuarter = 480;
  double ticksPerBeat = 480.0;
  double samplesPerMeasure = 88200.0;
  double samplesPerBeat = 22050.0;
  double samplesPerTick = 45.9375;
  uint32_t index = 0;
  uint32_t segStartTick = 0;
  uint32_t segEndTick = kEndRowValue;
  uint32_t segStartSample = 0;
  uint32_t segEndSample = kEndRowValue;
  uint32_t segMeasureOffset = 0;
  uint32_t segMeasure = 0;
  uint32_t segBeat = 0;
  double segTickInBeat = 0.0;
  BarPosition pos;
  double posTicks = 0.0;        // written by PositionToTicks
  uint32_t measureScratch = 0;  // noted by CurrentMeasureStartTick
  // Kept by the sample-to-tick conversions: 1 / samplesPerTick as it was for
  // the samplesPerTick in estimateFor. Only an estimate, used where it
  // decides the rounded result exactly; the division decides the rest.
  double tickEstimate = 0.0;
  double estimateFor = std::numeric_limits<double>::quiet_NaN();
};

// The row format exchanged with the host (commands 19 and service 54).
struct TempoRow {
  uint32_t startSample;
  uint32_t measure;
  uint32_t beat;
  uint32_t tickInBeat;
  uint32_t tempoMilli;  // FloorTol(tempo * 1000), kEndRowValue in the end row
  uint32_t numerator;
  uint32_t denominator;
  uint32_t measureOffset;
  uint32_t measureAnchor;
};
static_assert(sizeof(TempoRow) == 36);
static_assert(offsetof(TempoRow, startSample) == 0);
static_assert(offsetof(TempoRow, measure) == 4);
static_assert(offsetof(TempoRow, beat) == 8);
static_assert(offsetof(TempoRow, tickInBeat) == 12);
static_assert(offsetof(TempoRow, tempoMilli) == 16);
static_assert(offsetof(TempoRow, numerator) == 20);
static_assert(offsetof(TempoRow, denominator) == 24);
static_assert(offsetof(TempoRow, measureOffset) == 28);
static_assert(offsetof(TempoRow, measureAnchor) == 32);

// The text written by PositionText and LengthText, NUL included, fits here.
inline constexpr size_t kPositionTextSize = 32;
inline constexpr const char* kNoPositionText = "- - -";

// A tempo cut to 0.001 BPM: FloorTol(bpm * 1000) * 0.001. Every writer of a
// tempo stores its value through this (then clamps where a command says so).
double CutTempo(double bpm);
// CutTempo, then limited to kMinTempo..kMaxTempo.
double CutAndClampTempo(double bpm);

// Number of entries before the end row (at most kMaxTempoEntries).
uint32_t TempoEntryCount(const TempoMap& map);

// ---------------------------------------------------------------------------
// Reading the table. `t` supplies the rows and the sample rate; `cursor` may
// be t.cursor or a copy.

// Copies row `index` into the cursor and computes the derived values from the
// cursor's own ticksPerQuarter. Row kMaxTempoEntries ends at kEndRowValue.
void LoadSegment(const TimeState& t, uint32_t index, TempoCursor& cursor);
// Makes the cursor hold the segment containing `tick`; segmentChanged: true
// if another segment was loaded, false if it already held it. A tick after
// the last entry lands in the last segment.
bool SeekByTick(const TimeState& t, uint32_t tick, TempoCursor& cursor);
// The same by map sample.
bool SeekBySample(const TimeState& t, uint32_t sample, TempoCursor& cursor);
// The same for the bar position in cursor.pos (always searches).
bool SeekByPosition(const TimeState& t, TempoCursor& cursor);

// The bounded sample search: the first sample offset whose floored tick
// reaches `tickDelta` within one segment, looked for at most ten samples
// beyond the estimate FloorTol(tickDelta * samplesPerTick). 64 bits wide:
// callers cap the sum with the segment start.
uint64_t SampleSearch(uint32_t tickDelta, double samplesPerTick);

// ---------------------------------------------------------------------------
// Conversions on the shared cursor, in map samples. Both load row 0 first.

uint32_t SampleToTick(TimeState& t, uint32_t mapSample);
// Capped at kMaxEditSample.
uint32_t TickToSample(TimeState& t, uint32_t tick);

// The estimates that decide most conversions without a division. Each
// answers only where its answer is certain to be the one the division gives
// and returns false otherwise; the conversions below use them first.
namespace tempo_estimates {

inline constexpr double kTwo52 = 4503599627370496.0;
inline constexpr double kTwo51 = 2251799813685248.0;
inline constexpr double kTwo32 = 4294967296.0;

// The whole number w (0 <= w < 2^52) that the double 2^52 + w holds, read
// from its significand: the same value as converting w, without the
// conversion's latency.
inline uint64_t WholeBits(double shifted) { return std::bit_cast<uint64_t>(shifted) & ((uint64_t{1} << 52) - 1); }

// True when d * spt has no rounding error: the significands' bit counts add
// up to at most 53 (spt a positive normal double, d > 0, the product finite).
inline bool ProductIsExact(uint32_t d, double spt) {
  const uint64_t bits = std::bit_cast<uint64_t>(spt);
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return false;
  const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int sptBits = 53 - std::countr_zero(significand);
  const int dBits = 32 - std::countl_zero(d);
  return sptBits + dBits <= 53;
}

// RoundHalfUp(offset / spt), the tick distance of a sample offset, given
// inverse = 1 / spt for an spt in [1e-300, 1e300]. RoundHalfUp gives r for
// every quotient in (r - 0.5, r + 0.5) (r >= 0), so an estimate of the
// quotient decides the result whenever it keeps clear of the half-way points
// by more than its error. The estimate e = offset * inverse is within
// 3.02 u e of the rounded quotient (u = 2^-53: one rounding for the inverse,
// one for the product, one for the quotient); r, the whole number nearest to
// e, and the distance e - r are exact (e below 2^52), and the margin
// e * 1e-14 is more than twenty times the error. Below 2^32 that margin is
// under 5e-5, so a distance below 0.49995 always keeps clear of it (a
// stricter test that needs no product; the rest takes the division).
inline bool TickOffset(uint32_t offset, double inverse, uint32_t& ticks) {
  const double e = static_cast<double>(offset) * inverse;
  if (!(e < kTwo32)) return false;
  const double shifted = e + kTwo52;
  const double r = shifted - kTwo52;  // nearest whole number, e >= 0
  if (!(std::fabs(e - r) < 0.49995)) return false;
  ticks = static_cast<uint32_t>(WholeBits(shifted));
  return true;
}

// The bounded sample search (SampleSearch) steps from k0 = FloorTol(d * spt)
// on, each testing FloorTol((k0 + i) / spt) >= d. In the ordinary case the
// product's fraction f = p - k0 (p the rounded product, f exact) keeps clear
// of both ends of [0, 1): then the step at k0 fails and the step at k0 + 1
// passes, so the answer is k0 + 1 without either division. Proof, with
// u = 2^-53 and P = d * spt exactly (|p - P| <= u P):
//  - k0 fails: f >= spt (1e-9 + 8u) + 9u p gives k0 / spt <= d - 1e-9 - 8u (d + 1),
//    so the rounded quotient plus the rounded 1e-9 stays below d, and
//    FloorTol of the quotient is below d.
//  - k0 + 1 passes: 1 - f >= 3u p gives (k0 + 1) / spt >= d (1 + 2u), so the
//    rounded quotient is at least d, and FloorTol of a value at least d
//    (below 2^52) is at least d.
// The margin below covers both bounds more than twice over. Only for
// d > 0, spt > 0 and p below 2^52, where k0 is taken without a conversion
// limit: the nearest whole number, less one when it lies above p + 1e-9
// (below 2^51 here, so that reading it from the significand is exact).
//
// A whole product without rounding error (a tick on a grid whose length fits
// the tempo) answers k0 itself: k0 / spt is d exactly, so the step at k0
// passes.
inline bool SampleSearch(uint32_t tickDelta, double spt, uint64_t& samples) {
  const double product = static_cast<double>(tickDelta) * spt;
  if (!(spt > 0) || tickDelta == 0 || !(product < kTwo51)) return false;
  const double shifted = product + kTwo52;
  const double nearest = shifted - kTwo52;
  const bool above = nearest > product + 1e-9;
  const double k0 = above ? nearest - 1.0 : nearest;
  const uint64_t k0Whole = WholeBits(shifted) - (above ? 1 : 0);
  const double f = product - k0;
  // Below 2^32 and at fewer than 10^4 samples per tick the margin
  // spt * 2e-9 + p * 1e-14 stays under 1e-4: the constant is the stricter
  // test; beyond, the margin itself.
  const double margin = product < kTwo32 && spt < 1e4 ? 1e-4 : spt * 2e-9 + product * 1e-14;
  if (f > margin && 1.0 - f > margin) {
    samples = k0Whole + 1;
    return true;
  }
  if (f == 0 && ProductIsExact(tickDelta, spt)) {
    samples = k0Whole;
    return true;
  }
  return false;
}

}  // namespace tempo_estimates

// The same conversions on a private cursor that the caller loaded from this
// table (LoadSegment) and keeps while the table does not change: only the
// seek runs, so callers walking in time order pay one search per segment.
// The results equal SampleToTick's and TickToSample's; the shared cursor is
// not touched. The seeking forms do the whole work; the inline forms answer
// the common case (a position in the loaded segment that an estimate
// decides) without a call.
uint32_t SampleToTickSeeking(const TimeState& t, TempoCursor& cursor, uint32_t mapSample);
uint32_t TickToSampleSeeking(const TimeState& t, TempoCursor& cursor, uint32_t tick);

inline uint32_t SampleToTickOn(const TimeState& t, TempoCursor& c, uint32_t mapSample) {
  // estimateFor equals samplesPerTick only once the inverse was taken for it
  // (never for a step outside the ordinary range).
  if (c.segStartSample <= mapSample && mapSample < c.segEndSample && c.estimateFor == c.samplesPerTick) {
    uint32_t ticks;
    if (tempo_estimates::TickOffset(mapSample - c.segStartSample, c.tickEstimate, ticks)) return c.segStartTick + ticks;
  }
  return SampleToTickSeeking(t, c, mapSample);
}

inline uint32_t TickToSampleOn(const TimeState& t, TempoCursor& c, uint32_t tick) {
  if (c.segStartTick <= tick && tick < c.segEndTick) {
    uint64_t samples;
    if (tempo_estimates::SampleSearch(tick - c.segStartTick, c.samplesPerTick, samples)) {
      const uint64_t sample = c.segStartSample + samples;
      return sample > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(sample);
    }
  }
  return TickToSampleSeeking(t, c, tick);
}

// True when the sample that TickToSampleOn just gave on `cursor` converts
// back to the same tick: SampleToTickOn of mapSample, on any cursor holding
// the same row, returns the tick without being computed. Holds for every
// uncapped result in a segment of at least 2.5 samples per tick.
//
// With d the tick offset in the row and k = mapSample - segStartSample the
// search's answer, SampleToTickOn reads the same row and returns
// segStartTick + RoundHalfUp(q), q the rounded quotient k / spt. The search
// accepted k, so FloorTol(q) >= d. Either k is the first step k0 =
// FloorTol(d * spt), and then q <= d + 2^-20 + 1e-9 / spt (d below 2^32), or
// the step before k failed, so (k - 1) / spt < d and q < d + 1 / spt + 2^-19.
// With spt >= 2.5 that is below d + 0.5 in both cases, so FloorTol(q) = d and
// RoundHalfUp(q) = d. The search finds k within two steps of k0 at such a
// spt, and a sample below kMaxEditSample was not capped, so it is S + k.
inline bool SampleGivesBackTick(const TempoCursor& c, uint32_t mapSample) {
  return c.samplesPerTick >= 2.5 && c.samplesPerTick <= 1e300 && mapSample < kMaxEditSample &&
         mapSample >= c.segStartSample;
}

// ---------------------------------------------------------------------------
// Bar-position helpers on a given cursor (none of them loads row 0).
// "Relative" means counted from the loaded segment's start.

// Relative sample offset -> relative pos (beyond kMaxMeasure: (99998, 0, 0)).
void SampleToPosition(TempoCursor& c, uint32_t sampleOffset);
// Relative tick offset -> relative pos.
void TicksToPosition(TempoCursor& c, uint32_t tickOffset);
// Relative pos -> posTicks.
void PositionToTicks(TempoCursor& c);
// Relative pos -> relative sample offset (first sample reaching pos.tick).
uint32_t PositionToSampleOffset(TempoCursor& c);
// Relative pos <-> absolute pos (measures limited to 0..kMaxMeasure).
void AddSegmentStart(TempoCursor& c);
// The distance in ticks from the loaded segment's start to the absolute
// position pos, in the segment's own meter, with its sign: negative where
// the segment's start is written with more beats than lie between the
// measure start and it (a meter change inside a measure, as a host's map may
// hold), so that the measure starts before the segment does.
double SignedTicksFromSegmentStart(const TempoCursor& c);
void SubtractSegmentStart(TempoCursor& c);
// Moves pos by a musical distance with one carry per unit, using the loaded
// segment's ticksPerBeat and numerator.
void AddPosition(TempoCursor& c, uint32_t measures, uint32_t beats, double ticks);
void SubtractPosition(TempoCursor& c, uint32_t measures, uint32_t beats, double ticks);

// ---------------------------------------------------------------------------
// Maintaining the table. All leave the derived positions consistent.

// One entry from t.base's defaults followed by the end row; the shared cursor
// gets row 0 with t.base.ticksPerQuarter.
void ResetTempoMapFromDefaults(TimeState& t);
// startSample and bar position of every entry from the startTick values.
void RebuildFromTicks(TimeState& t, uint32_t ticksPerQuarter);
// startTick and bar position of every entry from the startSample values.
void RebuildFromSamples(TimeState& t, uint32_t ticksPerQuarter);
// Adds deltaTicks (32-bit wrap-around, so it may move earlier) to every entry
// at or after fromTick and recomputes those entries.
void ShiftEntries(TimeState& t, uint32_t ticksPerQuarter, uint32_t fromTick, uint32_t deltaTicks);
// Inserts an entry at `tick`, or replaces the one starting there, with the
// cursor's tempo and meter; with propagateMeter the following rows that had
// the old meter take the new one. A replaced entry keeps its measureOffset
// and measureAnchor. Returns the target row, or -1 when a full table
// (kMaxTempoEntries entries) refuses the insertion and nothing changed.
// The cursor's index becomes the target row (its other fields stay).
int32_t SetTempoEntry(TimeState& t, uint32_t tick, bool propagateMeter, TempoCursor& cursor);
// Rounds tempos to 0.001, moves entries onto beat lines (same meter) or bar
// lines (meter change), drops entries they land on. Returns true when any
// entry moved (the caller then refreshes event samples).
bool NormalizeTempoRows(TimeState& t);
// Makes every meter change that falls inside a measure (at a beat, or a
// tick into a beat) start on a bar line by a run of one-beat measures from
// that measure's start: of the beat before the change, or of the longest
// shorter beat (up to a sixteenth) that the partial measure is a whole
// number of; a change that no such beat fits stays. Returns true when it
// repaired one.
bool RepairMeterRows(TimeState& t);

// ---------------------------------------------------------------------------
// The state of the time base: the TimeBase, the tempo map, the shared cursor
// and the buffer the map is published to the host from; and the one rule that
// links host-timeline samples with the map's samples.

struct TimeState {
  TimeBase base;
  TempoMap map;
  TempoCursor cursor;  // the shared cursor
  // Rows handed to the host by PublishTempoMap; valid until the next publish.
  TempoRow publishedRows[kTempoMapRows] = {};
  // Set when a session arrives with the host's project; the next host tempo
  // map (command 19) is then answered with the plug-in's own map.
  bool sessionHandedOver = false;
  // True while PublishTempoMap waits for the host; a map the host hands back
  // from inside that call is taken but not published again.
  bool publishing = false;

  // A 120 BPM 4/4 map at 44100 Hz and 480 ticks per quarter note.
  TimeState() { ResetTempoMapFromDefaults(*this); }
};

// Event and marker samples and the now position are host-timeline positions;
// the map's startSample values count from the sequence start, which lies at
// sequenceStartOffset on the host timeline. These two are the only place that
// crosses between the scales; with an offset of 0 both are the identity (up
// to kMaxEditSample).
inline uint32_t MapSampleFromHost(uint32_t hostSample, uint32_t sequenceStartOffset) {
  return hostSample > sequenceStartOffset ? hostSample - sequenceStartOffset : 0u;
}
inline uint32_t HostSampleFromMap(uint32_t mapSample, uint32_t sequenceStartOffset) {
  const uint64_t host = static_cast<uint64_t>(mapSample) + sequenceStartOffset;
  return host > 0xF0000000u ? 0xF0000000u : static_cast<uint32_t>(host);
}

// ---------------------------------------------------------------------------
// Segment arithmetic shared by the conversions and the store-wide refreshes,
// inline because they run once per event.

namespace tempo_segment {

inline uint32_t CapSample(uint64_t sample) {
  return sample > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(sample);
}

inline uint64_t SampleSearchInline(uint32_t tickDelta, double samplesPerTick) {
  uint64_t found;
  if (tempo_estimates::SampleSearch(tickDelta, samplesPerTick, found)) return found;
  const int64_t d = tickDelta;
  const int64_t k0 = rounding_inline::FloorTolInline(static_cast<double>(tickDelta) * samplesPerTick);
  for (int64_t i = 0; i < static_cast<int64_t>(kSampleSearchSteps); ++i) {
    if (rounding_inline::FloorTolInline(static_cast<double>(k0 + i) / samplesPerTick) >= d) return static_cast<uint64_t>(k0 + i);
  }
  return static_cast<uint64_t>(k0 + kSampleSearchSteps);
}

// RoundHalfUp(offset / spt), the tick distance of a sample offset in the
// loaded segment: the estimate where it decides, else the division as
// written.
inline uint32_t TickOffset(TempoCursor& c, uint32_t offset) {
  const double spt = c.samplesPerTick;
  if (spt >= 1e-300 && spt <= 1e300) {
    if (c.estimateFor != spt) {
      c.tickEstimate = 1.0 / spt;
      c.estimateFor = spt;
    }
    uint32_t ticks;
    if (tempo_estimates::TickOffset(offset, c.tickEstimate, ticks)) return ticks;
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(rounding_inline::RoundHalfUpInline(static_cast<double>(offset) / spt)));
}

inline uint32_t SampleOffset(uint32_t segStartSample, double samplesPerTick, uint32_t tickOffset) {
  return CapSample(static_cast<uint64_t>(segStartSample) + SampleSearchInline(tickOffset, samplesPerTick));
}

inline uint32_t SampleOffset(const TempoCursor& c, uint32_t tickOffset) {
  return SampleOffset(c.segStartSample, c.samplesPerTick, tickOffset);
}

}  // namespace tempo_segment
