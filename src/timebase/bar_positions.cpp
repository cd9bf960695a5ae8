/*
 * Turns host samples into measures, beats and ticks, and finds measure starts and beat lines from
 * them. Each host position is first mapped to the tempo map with the sequence start offset; a
 * cursor is then moved to the segment holding it, and the offset within that segment is converted
 * and added to the segment's own start position. Results that are positions go back the same way.
 * The conversions read the segment the cursor stands on, so every seek must come before them.
 */
#include "timebase/bar_positions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


using tempo_segment::CapSample;
using tempo_segment::TickOffset;

// ---------------------------------------------------------------------------
// Navigation and readouts

void PositionSpan(const Timeline& timeline, uint32_t hostSampleA, uint32_t hostSampleB, TempoCursor& c) {
  const TimeState& t = timeline.time;
  const uint32_t a = MapSampleFromHost(hostSampleA, timeline.sequenceStartOffset);
  const uint32_t b = MapSampleFromHost(hostSampleB, timeline.sequenceStartOffset);
  SeekBySample(t, a, c);
  SampleToPosition(c, a - c.segStartSample);
  AddSegmentStart(c);
  // The first position is saved because the same cursor is moved to the second sample next.
  const uint32_t m1 = c.pos.measure, b1 = c.pos.beat;
  // Both ends are cut to whole ticks before the subtraction, so the span is the difference of the
  // positions as displayed, not a rounded exact distance.
  const double t1 = static_cast<double>(FloorTol(c.pos.tick));
  SeekBySample(t, b, c);
  SampleToPosition(c, b - c.segStartSample);
  AddSegmentStart(c);
  c.pos.tick = static_cast<double>(FloorTol(c.pos.tick));
  SubtractPosition(c, m1, b1, t1);
}

namespace {

enum class MeasureStep { kNext, kPrevious, kCurrent };

// Finds the measure that holds the sample, drops its beat and tick, steps by one measure if asked,
// and converts that position back to a sample. It moves the timeline's shared cursor.
void MeasureStart(const Timeline& timeline, uint32_t& hostSample, MeasureStep step) {
  TimeState& t = timeline.time;
  TempoCursor& c = t.cursor;
  const uint32_t s = MapSampleFromHost(hostSample, timeline.sequenceStartOffset);
  LoadSegment(t, 0, c);
  SeekBySample(t, s, c);
  SampleToPosition(c, s - c.segStartSample);
  AddPosition(c, c.segMeasure, c.segBeat, 0);
  c.pos.beat = 0;
  c.pos.tick = 0;
  if (step == MeasureStep::kNext) AddPosition(c, 1, 0, 0);
  if (step == MeasureStep::kPrevious) SubtractPosition(c, 1, 0, 0);
  // The measure start may lie in another segment than the sample, so the cursor has to move before
  // its beat and tick lengths are used again.
  SeekByPosition(t, c);
  // A measure that starts before its segment (see SignedTicksFromSegmentStart)
  // lies that many beats and ticks of the segment before its start; as for
  // a later measure, the answer is the first sample at or after it.
  const double before = SignedTicksFromSegmentStart(c);
  if (before < 0) {
    // The floor makes beats negative and leaves ticks at zero or more: 30 ticks before the start
    // at 24 ticks per beat gives -2 beats and 18 ticks.
    const double beats = static_cast<double>(FloorTolWide(before / c.ticksPerBeat));
    const double ticks = before - beats * c.ticksPerBeat;
    // Negating around the floor rounds up: -600.5 samples becomes -600, the first whole sample not
    // before the measure.
    const int64_t offset = -FloorTolWide(-(beats * c.samplesPerBeat + ticks * c.samplesPerTick));
    const int64_t mapSample = static_cast<int64_t>(c.segStartSample) + offset;
    hostSample = HostSampleFromMap(mapSample < 0 ? 0u : static_cast<uint32_t>(mapSample), timeline.sequenceStartOffset);
    return;
  }
  SubtractSegmentStart(c);
  // The sum is made in 64 bits so that it cannot wrap before CapSample limits it.
  const uint64_t mapSample = static_cast<uint64_t>(PositionToSampleOffset(c)) + c.segStartSample;
  hostSample = HostSampleFromMap(CapSample(mapSample), timeline.sequenceStartOffset);
}

}  // namespace

void NextMeasureStart(const Timeline& timeline, uint32_t& hostSample) {
  MeasureStart(timeline, hostSample, MeasureStep::kNext);
}
void PreviousMeasureStart(const Timeline& timeline, uint32_t& hostSample) {
  MeasureStart(timeline, hostSample, MeasureStep::kPrevious);
}
void CurrentMeasureStart(const Timeline& timeline, uint32_t& hostSample) {
  MeasureStart(timeline, hostSample, MeasureStep::kCurrent);
}

void CurrentMeasureStartTick(const Timeline& timeline, uint32_t nowPosition, uint32_t& tick, TempoCursor& c) {
  const TimeState& t = timeline.time;
  const uint32_t s = MapSampleFromHost(nowPosition, timeline.sequenceStartOffset);
  LoadSegment(t, 0, c);
  SeekBySample(t, s, c);
  SampleToPosition(c, s - c.segStartSample);
  AddPosition(c, c.segMeasure, c.segBeat, 0);
  // The measure number is kept on the cursor, where it outlasts the position changes below.
  c.measureScratch = c.pos.measure;
  c.pos.beat = 0;
  c.pos.tick = 0;
  SeekByPosition(t, c);
  const double before = SignedTicksFromSegmentStart(c);
  if (before < 0) {  // the measure starts before its segment
    // Signed arithmetic lets a start before tick 0 show as negative and be held at 0; a segment at
    // tick 1000 with the measure 40 ticks earlier gives 960.
    const int64_t start = static_cast<int64_t>(c.segStartTick) + FloorTolWide(before);
    tick = start < 0 ? 0u : static_cast<uint32_t>(start);
    return;
  }
  SubtractSegmentStart(c);
  PositionToTicks(c);
  tick = FloorTol(c.posTicks) + c.segStartTick;
}

uint32_t NearestBeatTick(const Timeline& timeline, uint32_t hostSample, TempoCursor& c) {
  const TimeState& t = timeline.time;
  const uint32_t s = MapSampleFromHost(hostSample, timeline.sequenceStartOffset);
  SeekBySample(t, s, c);
  const uint32_t d = TickOffset(c, s - c.segStartSample);
  const uint32_t tick = c.segStartTick + d;
  // On an entry's exact start the beat length of the segment before counts.
  if (d == 0 && c.index != 0) LoadSegment(t, c.index - 1, c);
  const double tickD = static_cast<double>(tick);
  // Beat lines are counted from tick 0 with this one beat length. At 960 ticks per beat, tick 1500
  // lies between 960 and 1920 and is nearer to 1920; tick 1440 is halfway and stays at 960.
  const int64_t lower = RoundHalfUpWide(static_cast<double>(FloorTolWide(tickD / c.ticksPerBeat)) * c.ticksPerBeat);
  const int64_t upper = lower + RoundHalfUpWide(c.ticksPerBeat);
  const int64_t ti = tick;
  const int64_t result = (ti - lower > upper - ti) ? upper : lower;
  const uint32_t r = static_cast<uint32_t>(result);
  // Leaves the cursor on the segment of the returned tick, which can differ from the one the
  // sample was in.
  SeekByTick(t, r, c);
  return r;
}

void PositionText(const Timeline& timeline, uint32_t hostPosition, char (&text)[kPositionTextSize]) {
  const TimeState& t = timeline.time;
  if (hostPosition < timeline.sequenceStartOffset) {
    std::snprintf(text, kPositionTextSize, "%s", kNoPositionText);
    return;
  }
  TempoCursor c = t.cursor;
  LoadSegment(t, 0, c);
  const uint32_t s = MapSampleFromHost(hostPosition, timeline.sequenceStartOffset);
  SeekBySample(t, s, c);
  SampleToPosition(c, s - c.segStartSample);
  AddSegmentStart(c);
  // The segment's measure offset shifts the displayed count: measure 11 with an offset of 2 shows
  // as 10.
  uint32_t n = c.pos.measure - c.segMeasureOffset + 1;
  const uint32_t beat = c.pos.beat + 1;
  const uint32_t tick = FloorTol(c.pos.tick);
  if (n <= 9999) {
    std::snprintf(text, kPositionTextSize, "%04u>%02u>%04u", n, beat, tick);
  } else {
    // The < sign tells that ten thousands were dropped: 12345 is shown as 2345 and 10000 as 0000,
    // so the measure keeps four digits.
    n %= 10000;
    std::snprintf(text, kPositionTextSize, "%04u<%02u>%04u", n, beat, tick);
  }
}

void LengthText(const BarPosition& length, char (&text)[kPositionTextSize]) {
  const uint32_t tick = FloorTol(length.tick);
  if (length.measure <= 9999) {
    std::snprintf(text, kPositionTextSize, "%04u>%02u>%04u", length.measure, length.beat, tick);
  } else {
    std::snprintf(text, kPositionTextSize, "%04u<%02u>%04u", length.measure % 10000, length.beat, tick);
  }
}
