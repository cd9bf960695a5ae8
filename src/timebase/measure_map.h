// Measure-map mode: the tempo map is fitted to material played without a
// click. A bar or beat line of the time ruler is dropped where the beat
// really is (or the beats are tapped during playback) and the tempo entries
// around it are rewritten so that the line lands there; every event keeps
// its sample and gets the tick of the new map.
//
// The windows own the ruler lines and the gestures and hold the mode state;
// these functions take both. Positions are host-timeline samples. Window
// thread.
#pragma once

#include <cstdint>

#include "timebase/timeline.h"

struct Plugin;
struct TrackStore;

inline constexpr uint32_t kMaxRulerLines = 300;
inline constexpr uint32_t kRulerLinesEnd = 0xFFFFFFFFu;
// A missing line after a position counts as lying here, one before it at 0.
inline constexpr uint32_t kNoLineAfter = 0xF0000000u;

inline constexpr const char* kMeasureMapUndoLabel = "_QVX-Measure-Map-Adj";
inline constexpr const char* kMeasureMapTitle = "Measure Map Mode";
inline constexpr const char* kMeasureMapHelpText =
    "{Alt-Left-Drag} To Adjust Measure\n{Double-Click} To Set Nearest Anchor\n"
    "{Left / Right Arrow} Or {Left-Click In TimeLine}\nTo Jump To Prev / Next Measure\n"
    "{Dwn Arrow} During Playback To Tap Time\n\nPress {Esc} To Exit";
inline constexpr int32_t kMeasureMapHelpWidthPx = 340;
inline constexpr int32_t kMeasureMapHelpHeightPx = 150;
inline constexpr const char* kMeasureMapRefusedText = "The Measure Map Cannot Be Adjusted That Far!";

struct MeasureMapState {
  bool on = false;
  uint32_t anchor = 0;       // stays fixed while the map is adjusted
  uint32_t grabbedLine = 0;  // where the adjustment drag started
  bool grabbedBeat = false;  // the grabbed line is a beat line (not a measure line)
};

// The ruler's visible lines, each list ended by kRulerLinesEnd (at most
// kMaxRulerLines read).
struct RulerLines {
  const uint32_t* measureLines = nullptr;
  const uint32_t* beatLines = nullptr;
};

struct NearestLine {
  uint32_t position = 0;
  bool beat = false;
};

// The line nearest `position`: of the measure lines the later one when it is
// strictly nearer, of the beat lines the earlier one when it is as near; the
// beat line only when strictly nearer than the measure line.
NearestLine ChooseNearestLine(const RulerLines& lines, uint32_t position);

// Flips the mode; turning on sets the anchor to 0. Returns the new flag.
bool ToggleMeasureMap(MeasureMapState& s);

// The anchor and the now position become the line nearest `position`; the
// host is told (locate). Only in the mode.
void SnapToNearestLine(Plugin& p, MeasureMapState& s, const RulerLines& lines, uint32_t position);
// An adjustment begins at the line nearest the now position, which moves
// there (locate). Only in the mode.
void GrabNearestLine(Plugin& p, MeasureMapState& s, const RulerLines& lines);

enum MeasureMapResult : int32_t {
  kMapAdjusted = 0,
  kMapNotInMode = 1,
  kMapDropNotAfterAnchor = 2,  // nothing happens
  kMapRefused = 3,             // past a neighbour, no beat to stretch, or a full table
};

// Drops the grabbed line at host position `a`, with an undo point. Refusals
// warn and change nothing.
MeasureMapResult AdjustMeasureMap(Plugin& p, MeasureMapState& s, uint32_t a);
// The down arrow during playback at host position `a`: the nearer of the
// current and the next measure start (the current on a tie) is pulled to
// `a`, without an undo point or a message.
MeasureMapResult TapMeasure(Plugin& p, MeasureMapState& s, uint32_t a);

// ---------------------------------------------------------------------------
// The rewrite on the tempo state and the store. The plug-in forms above
// (host/timebase_forms.cpp) take the undo point between the plan and the
// rewrite, then publish the map, redraw, move the now position to the new
// anchor and tell the host the session changed.

// What a drop at `drop` rewrites: the beats from the anchor to the grabbed
// line and from it to the next entry (when there is one).
struct MeasureMapRewrite {
  uint32_t drop = 0;
  bool hasNext = false;
  uint32_t next = 0;  // the next entry's start, host sample
  uint32_t beatsBefore = 0;
  uint32_t beatsAfter = 0;
  uint32_t dropDenominator = 0;  // of the segment at the drop
};

// Checks a drop at `a` (the anchor may move back to the entry before the
// grabbed line): kMapAdjusted with `plan` filled, or why nothing happens.
[[nodiscard]] MeasureMapResult PlanMeasureMapRewrite(const Timeline& timeline, MeasureMapState& s, uint32_t a,
                                                     MeasureMapRewrite& plan);
// Writes the two tempos of `plan`, then the events' ticks follow their
// samples and the defaults follow row 0.
void RewriteMeasureMap(TrackStore& store, const Timeline& timeline, const MeasureMapState& s,
                       const MeasureMapRewrite& plan);
// The host sample of the beat line nearest `hostSample` in the map as it is.
uint32_t BeatLineNearest(const Timeline& timeline, uint32_t hostSample);
