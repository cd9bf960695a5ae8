// The time ruler of the multitrack window: which measure, beat and sub-beat
// lines lie in view, which of them carry a measure or beat number, and the
// two lists of line positions the grid lines and the measure map read.
// Portable: the window draws the lines the walk returns.
//
// Window thread (works on its own copy of the shared tempo cursor).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TimeState;

inline constexpr size_t kRulerListEntries = 300;  // the end marker included
inline constexpr uint32_t kRulerListEnd = 0xFFFFFFFFu;
// A measure line this close to the last labelled one stays unlabelled while
// the labelling interval is not known yet.
inline constexpr int32_t kRulerLabelSpacingPx = 48;

enum class RulerLineKind : int32_t {
  kMeasure = 0,  // a labelled measure line
  kBeat,         // a beat line, or a measure line left unlabelled
  kSubBeat,
};

struct RulerLine {
  int32_t x = 0;
  uint32_t hostSample = 0;
  RulerLineKind kind = RulerLineKind::kSubBeat;
  uint32_t number = 0;  // measure number (labelled measure line) or beat number (beat line), 1-based
  bool atMeasureStart = false;
};

// Where a line starts, counted from the strip's top edge; where its number goes.
inline constexpr int32_t kRulerMeasureLineTop = 1;
inline constexpr int32_t kRulerBeatLineTop = 17;
inline constexpr int32_t kRulerSubBeatLineTop = 25;
inline constexpr int32_t kRulerMeasureNumberY = 1;
inline constexpr int32_t kRulerBeatNumberY = 11;
inline constexpr int32_t kRulerNumberDx = 2;

int32_t RulerLineTop(RulerLineKind kind);

// How the walk steps: whole measures, one beat, or a number of ticks.
enum class RulerStepKind : int32_t { kMeasures = 0, kBeat, kTicks };
struct RulerStep {
  RulerStepKind kind = RulerStepKind::kMeasures;
  uint32_t measures = 0;
  double ticks = 0.0;
};

// The step for a segment with these measures at this zoom. A step of zero
// measures takes enough measures for one pixel (at least one).
RulerStep RulerStepFor(double samplesPerMeasure, double samplesPerBeat, double ticksPerBeat,
                       uint32_t samplesPerPixel);

struct RulerWalk {
  std::vector<RulerLine> lines;  // in order, x < 0 left out
  bool beatNumbers = false;
  int32_t labelInterval = -1;    // measure lines left unlabelled between two labelled ones, -1 not known
  std::array<uint32_t, kRulerListEntries> measureLines{};  // host samples, ended by kRulerListEnd
  std::array<uint32_t, kRulerListEntries> beatLines{};
};

// Walks the bar positions from the start of the measure holding the view's
// start to the strip's right edge (x <= lastX) or kLastShownPosition.
// Positions are host samples: map samples + sequenceStartOffset.
void WalkRuler(const TimeState& t, uint32_t sequenceStartOffset, uint32_t viewStart, uint32_t samplesPerPixel,
               int32_t trackAreaLeft, int32_t lastX, RulerWalk& walk);
