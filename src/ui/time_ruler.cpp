/*
 * Produces the lines of the time ruler for one view. RulerStepFor picks a spacing from the zoom
 * and the meter, and WalkRuler steps through the tempo map at that spacing, turning each position
 * into a sample and then a pixel column until the right edge is passed. The step is chosen anew
 * whenever the walk enters another tempo segment.
 */
#include "ui/time_ruler.h"

#include <algorithm>
#include <cmath>

#include "timebase/tempo_map.h"
#include "ui/multitrack_model.h"

namespace {

// A tick of the position that counts as "exactly on" a beat start.
bool OnWholeTick0(double tick) { return tick <= kFloorTolerance; }

uint32_t Truncated(double samples) {
  // Written as a negated test so that NaN also gives 0; converting it to an integer would be
  // undefined.
  if (!(samples > 0.0)) return 0;
  if (samples >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(samples);
}

// Keeps the walk bounded whatever the map holds.
constexpr uint32_t kMaxRulerSteps = 1u << 20;

void Append(std::array<uint32_t, kRulerListEntries>& list, size_t& used, uint32_t sample) {
  // Leaves the last slot unused, so a list filled with kRulerListEnd beforehand keeps its end
  // mark.
  if (used + 1 < kRulerListEntries) list[used++] = sample;
}

}  // namespace

int32_t RulerLineTop(RulerLineKind kind) {
  switch (kind) {
    case RulerLineKind::kMeasure: return kRulerMeasureLineTop;
    case RulerLineKind::kBeat: return kRulerBeatLineTop;
    case RulerLineKind::kSubBeat: return kRulerSubBeatLineTop;
  }
  return kRulerSubBeatLineTop;
}

RulerStep RulerStepFor(double samplesPerMeasure, double samplesPerBeat, double ticksPerBeat,
                       uint32_t samplesPerPixel) {
  const uint32_t spp = std::max<uint32_t>(samplesPerPixel, 1);
  const uint32_t measurePx = Truncated(samplesPerMeasure) / spp;
  RulerStep step;
  if (measurePx == 0) {
    step.kind = RulerStepKind::kMeasures;
    step.measures = spp / 4096;
    if (step.measures == 0) {
      // Enough whole measures for one pixel.
      const uint32_t spm = std::max<uint32_t>(Truncated(samplesPerMeasure), 1);
      // Rounded up: 1000 samples per measure at 3000 per pixel give (3000 + 999) / 1000 = 3
      // measures.
      step.measures = std::max<uint32_t>((spp + spm - 1) / spm, 1);
    }
    return step;
  }
  if (measurePx <= 24) {
    step.kind = RulerStepKind::kMeasures;
    // As many whole measures as fit in 24 pixels: a 7-pixel measure gives 3, so lines lie about 21
    // pixels apart.
    step.measures = 24 / measurePx;
    return step;
  }
  if (Truncated(samplesPerBeat) / spp < 80) {
    step.kind = RulerStepKind::kBeat;
    return step;
  }
  step.kind = RulerStepKind::kTicks;
  // Zooming in divides the beat more finely: 64 samples per pixel give 512 / 64 = 8 parts, so a
  // beat of 480 ticks is stepped by 60. Above 512 the divisor stays 1.
  const double divisor = static_cast<double>(std::max<uint32_t>(512 / spp, 1));
  step.ticks = std::max(ticksPerBeat / divisor, 1.0);
  return step;
}

void WalkRuler(const TimeState& t, uint32_t sequenceStartOffset, uint32_t viewStart, uint32_t samplesPerPixel,
               int32_t trackAreaLeft, int32_t lastX, RulerWalk& walk) {
  walk.lines.clear();
  walk.beatNumbers = false;
  walk.labelInterval = -1;
  walk.measureLines.fill(kRulerListEnd);
  walk.beatLines.fill(kRulerListEnd);
  size_t measuresUsed = 0;
  size_t beatsUsed = 0;
  const uint32_t spp = std::max<uint32_t>(samplesPerPixel, 1);

  // The start of the measure holding the view's start.
  const uint32_t s0 = viewStart > sequenceStartOffset ? viewStart - sequenceStartOffset : 0;
  TempoCursor c = t.cursor;
  LoadSegment(t, 0, c);
  SeekBySample(t, s0, c);
  SampleToPosition(c, s0 - c.segStartSample);
  AddSegmentStart(c);
  // Starting at the measure's beginning keeps the steps aligned with it; positions left of x 0 are
  // walked but not stored.
  BarPosition at{c.pos.measure, 0, 0.0};

  RulerStep step = RulerStepFor(c.samplesPerMeasure, c.samplesPerBeat, c.ticksPerBeat, spp);
  if (step.kind == RulerStepKind::kTicks) {
    walk.beatNumbers = true;
  } else if (step.kind == RulerStepKind::kBeat) {
    // Decided once, from the segment at the view's start, and kept for the whole walk.
    walk.beatNumbers = Truncated(c.samplesPerBeat) / spp >= 34;
  }
  uint32_t stepSegment = c.index;

  bool labelledOne = false;
  int64_t lastLabelledX = 0;
  int32_t unlabelled = 0;
  for (uint32_t n = 0; n < kMaxRulerSteps; ++n) {
    // The cursor's position is made relative to its segment further down, so each round restores
    // it from `at`.
    c.pos = at;
    SeekByPosition(t, c);
    if (c.index != stepSegment) {
      step = RulerStepFor(c.samplesPerMeasure, c.samplesPerBeat, c.ticksPerBeat, spp);
      stepSegment = c.index;
    }
    const uint32_t measureOffset = c.segMeasureOffset;
    SubtractSegmentStart(c);
    const uint64_t mapSample = static_cast<uint64_t>(PositionToSampleOffset(c)) + c.segStartSample;
    // Added in 64 bits, so a late position plus the offset cannot wrap round and pass the check as
    // an early one.
    const uint64_t hostSample = mapSample + sequenceStartOffset;
    if (hostSample > kLastShownPosition) break;
    const int64_t x = PositionToX(static_cast<uint32_t>(hostSample), viewStart, spp, trackAreaLeft);
    if (x > lastX) break;

    if (x >= 0) {
      RulerLine line;
      line.x = static_cast<int32_t>(x);
      line.hostSample = static_cast<uint32_t>(hostSample);
      const bool tickZero = OnWholeTick0(at.tick);
      line.atMeasureStart = at.beat == 0 && tickZero;
      if (line.atMeasureStart) {
        bool label;
        if (!labelledOne) {
          label = true;
        } else if (walk.labelInterval < 0) {
          label = x - lastLabelledX >= kRulerLabelSpacingPx;
          // The first wide enough gap fixes the rhythm: if two measure starts were skipped between
          // the first two labels, every third one is labelled from then on.
          if (label) walk.labelInterval = unlabelled;
        } else {
          label = unlabelled >= walk.labelInterval;
        }
        if (label) {
          labelledOne = true;
          lastLabelledX = x;
          unlabelled = 0;
          line.kind = RulerLineKind::kMeasure;
          // Numbers restart at 1 in each segment: measure 12 in a segment with offset 8 shows as
          // 5.
          line.number = at.measure - measureOffset + 1;
          Append(walk.measureLines, measuresUsed, line.hostSample);
        } else {
          ++unlabelled;
          line.kind = RulerLineKind::kBeat;
          line.number = 1;
          Append(walk.beatLines, beatsUsed, line.hostSample);
        }
      } else if (tickZero) {
        line.kind = RulerLineKind::kBeat;
        line.number = at.beat + 1;
        Append(walk.beatLines, beatsUsed, line.hostSample);
      } else {
        line.kind = RulerLineKind::kSubBeat;
      }
      walk.lines.push_back(line);
    }

    // Advance with the meter of the segment holding the position.
    c.pos = at;
    switch (step.kind) {
      case RulerStepKind::kMeasures: AddPosition(c, step.measures, 0, 0.0); break;
      case RulerStepKind::kBeat: AddPosition(c, 0, 1, 0.0); break;
      case RulerStepKind::kTicks: AddPosition(c, 0, 0, step.ticks); break;
    }
    const BarPosition next = c.pos;
    // A position held at the last measure ends the walk.
    const bool advanced = next.measure > at.measure || (next.measure == at.measure && next.beat > at.beat) ||
                          (next.measure == at.measure && next.beat == at.beat && next.tick > at.tick);
    if (!advanced) break;
    at = next;
  }
}
