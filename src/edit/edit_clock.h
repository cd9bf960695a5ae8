// The edit clock's conversions, inline because every command that moves
// events runs them per event. Window thread only.
#pragma once

#include <cstdint>

#include "edit/edit_context.h"
#include "timebase/tempo_map.h"

// The conversions on an active clock's own cursors, host samples in and out
// (offset: the sequence start offset).
inline uint32_t ClockTickFromSample(EditClock& clock, const TimeState& t, uint32_t offset, uint32_t sample) {
  return SampleToTickOn(t, clock.bySample, MapSampleFromHost(sample, offset));
}

inline uint32_t ClockSampleFromTick(EditClock& clock, const TimeState& t, uint32_t offset, uint32_t tick) {
  return HostSampleFromMap(TickToSampleOn(t, clock.byTick, tick), offset);
}

// The tick of an event sample and back by one conversion on the map's
// shared cursor (which it leaves there).
inline uint32_t EventTickFromSample(TimeState& t, uint32_t offset, uint32_t hostSample) {
  return SampleToTick(t, MapSampleFromHost(hostSample, offset));
}

inline uint32_t EventSampleFromTick(TimeState& t, uint32_t offset, uint32_t tick) {
  return HostSampleFromMap(TickToSample(t, tick), offset);
}

inline uint32_t EventTickFromSample(EditContext& c, uint32_t hostSample) {
  return EventTickFromSample(c.time, c.sequenceStartOffset, hostSample);
}

inline uint32_t EventSampleFromTick(EditContext& c, uint32_t tick) {
  return EventSampleFromTick(c.time, c.sequenceStartOffset, tick);
}

// The same, faster inside an EditClockScope.
inline uint32_t EditTickFromSample(EditClock& clock, TimeState& t, uint32_t offset, uint32_t sample) {
  if (!clock.active) return EventTickFromSample(t, offset, sample);
  return ClockTickFromSample(clock, t, offset, sample);
}

inline uint32_t EditSampleFromTick(EditClock& clock, TimeState& t, uint32_t offset, uint32_t tick) {
  if (!clock.active) return EventSampleFromTick(t, offset, tick);
  return ClockSampleFromTick(clock, t, offset, tick);
}

inline uint32_t EditTickFromSample(EditContext& c, uint32_t sample) {
  return EditTickFromSample(c.edit.clock, c.time, c.sequenceStartOffset, sample);
}

inline uint32_t EditSampleFromTick(EditContext& c, uint32_t tick) {
  return EditSampleFromTick(c.edit.clock, c.time, c.sequenceStartOffset, tick);
}

// Positions always change together: a new sample takes its tick from the
// tempo map, a new tick its sample (capped at kMaxEditSample).
inline void SetEventSample(EditClock& clock, TimeState& t, uint32_t offset, SeqEvent& e, uint32_t sample) {
  if (sample > kMaxEditSample) sample = kMaxEditSample;
  e.sample = sample;
  e.tick = EditTickFromSample(clock, t, offset, sample);
}

inline void SetEventTick(EditClock& clock, TimeState& t, uint32_t offset, SeqEvent& e, uint32_t tick) {
  uint32_t sample = EditSampleFromTick(clock, t, offset, tick);
  if (sample > kMaxEditSample) {
    sample = kMaxEditSample;
    tick = EditTickFromSample(clock, t, offset, sample);
  }
  e.tick = tick;
  e.sample = sample;
}

inline void SetEventSample(EditContext& c, SeqEvent& e, uint32_t sample) {
  SetEventSample(c.edit.clock, c.time, c.sequenceStartOffset, e, sample);
}

inline void SetEventTick(EditContext& c, SeqEvent& e, uint32_t tick) {
  SetEventTick(c.edit.clock, c.time, c.sequenceStartOffset, e, tick);
}

// floor(n / d) for every 32-bit n by a multiplication, for a divisor d > 0
// used many times (the grid length). The method of Granlund and Montgomery for
// unsigned 32-bit words: with l = ceil(log2 d) and
// m = floor(2^32 (2^l - d) / d) + 1, t = (m n) >> 32 gives
// floor(n / d) = (t + ((n - t) >> min(l, 1))) >> max(l - 1, 0), exactly.
class GridDivider {
 public:
  explicit GridDivider(uint32_t d) : d_(d) {
    uint32_t l = 0;
    while (l < 32 && (uint64_t{1} << l) < d) ++l;
    m_ = static_cast<uint32_t>(((uint64_t{1} << 32) * ((uint64_t{1} << l) - d)) / d + 1);
    shift1_ = l < 1 ? l : 1;
    shift2_ = l > 0 ? l - 1 : 0;
  }
  uint32_t Quotient(uint32_t n) const {
    const uint32_t t = static_cast<uint32_t>((static_cast<uint64_t>(m_) * n) >> 32);
    return (t + ((n - t) >> shift1_)) >> shift2_;
  }
  uint32_t divisor() const { return d_; }

 private:
  uint32_t d_;
  uint32_t m_;
  uint32_t shift1_;
  uint32_t shift2_;
};

// A position moved onto a grid line: its sample and tick, as SetEventSample
// would set them for that sample.
struct GridPoint {
  uint32_t sample;
  uint32_t tick;
};

// Grid lines every divider.divisor() ticks from tick 0. The lean is the
// percent of the grid interval beyond which a position goes to the later
// line: 50 plain, 70 earlier, 30 later. The line's sample usually gives back the
// line's tick (SampleGivesBackTick), which then needs no conversion.
inline GridPoint SnapOnClock(EditClock& clock, const TimeState& t, uint32_t offset, const GridDivider& divider,
                             uint32_t sample, int32_t lean) {
  const uint32_t tick = ClockTickFromSample(clock, t, offset, sample);
  const uint32_t grid = divider.divisor();
  const uint32_t lower = divider.Quotient(tick) * grid;
  const uint64_t into = tick - lower;
  const bool later = into * 100u >= static_cast<uint64_t>(lean) * grid && into != 0;
  const uint32_t line = later ? lower + grid : lower;
  const uint32_t mapSample = TickToSampleOn(t, clock.byTick, line);
  GridPoint point{HostSampleFromMap(mapSample, offset), line};
  // The host sample maps back to mapSample unless the offset saturated it.
  if (SampleGivesBackTick(clock.byTick, mapSample) && static_cast<uint64_t>(mapSample) + offset < kMaxEditSample) {
    TempoCursor& c = clock.bySample;
    if (!(c.segStartSample <= mapSample && mapSample < c.segEndSample)) SeekBySample(t, mapSample, c);
    if (c.index == clock.byTick.index) return point;
  }
  point.tick = ClockTickFromSample(clock, t, offset, point.sample);
  return point;
}
