/*
 * Runs the measure-map, step and step-drawing modes for the window on one shared StepMapState.
 * Step input crosses from the input thread through a locked ring, and timer ticks through a single
 * atomic flag. Step mode and step drawing exclude each other: neither turns on while the other is
 * on, but turning off is not refused.
 */
#include "ui/step_map_model.h"

#include <cstdio>

#include "edit/edit_common.h"
#include "engine/playback.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "host/edit_commands.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "host/worker_threads.h"
#include "timebase/bar_positions.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"
#include "ui/multitrack_input.h"
#include "ui/step_chase.h"

bool PostStepInput(StepInputQueue& q, const StepInput& in) {
  std::lock_guard<std::mutex> guard(q.lock);
  if (q.count == kStepInputSlots) {
    ++q.dropped;
    return false;
  }
  // The free slot follows the waiting ones and wraps: with head 510 and 3 waiting, the message
  // goes to slot 513 % 512 = 1.
  q.slots[(q.head + q.count) % kStepInputSlots] = in;
  ++q.count;
  return q.count == 1;
}

uint32_t TakeStepInputs(StepInputQueue& q, StepInput* out, uint32_t max) {
  std::lock_guard<std::mutex> guard(q.lock);
  uint32_t n = 0;
  while (n < max && q.count > 0) {
    out[n++] = q.slots[q.head];
    q.head = (q.head + 1) % kStepInputSlots;
    --q.count;
  }
  return n;
}

bool MetronomeLitAt(const EventArray& clicks, uint32_t position) {
  if (clicks.events == nullptr || clicks.count == 0) return false;
  // The events after the last one at or before the position (sample order).
  uint32_t lo = 0, hi = clicks.count;
  // Events before lo are at or before the position and those from hi on are after it, so lo ends
  // as the number of events to look at. This needs the array sorted by sample.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (clicks.events[mid].sample <= position) lo = mid + 1;
    else hi = mid;
  }
  // The note-ons among them (a few thousand compares on a long click track).
  uint32_t ons = 0;
  for (uint32_t i = 0; i < lo; ++i) ons += IsNoteOn(clicks.events[i]) && clicks.events[i].data2 != 0 ? 1u : 0u;
  return (ons & 1u) != 0;
}

bool ClaimTimerTick(StepMapState& s) {
  bool expected = false;
  // Tests and sets in one atomic step, so two callers cannot both claim the tick.
  return s.tickPending.compare_exchange_strong(expected, true);
}

void TimerTickHandled(StepMapState& s) { s.tickPending.store(false); }

ClickResult RunClickTrackItem(Plugin& p, int32_t item) {
  switch (item) {
    case kPopupClickCreate: {
      const ClickResult r = BuildClickTrack(p, kClickCreate);
      if (r == kClickDone || r == kClickAllocation) SendTrackPatch(p, p.view.clickTrack);
      return r;
    }
    case kPopupClickExtend: return BuildClickTrack(p, kClickToNow);
    case kPopupClickClear: return ClearClickTrack(p);
    case kPopupClickSave: return SaveClickSettings(p);
    default: return kClickNoTrack;
  }
}

MeasureMapResult TapWhilePlaying(Plugin& p, MeasureMapState& s, uint32_t position) {
  // Lives until the function returns, so playback stays suspended for the whole tap.
  PlaybackSuspension suspended(p);
  return TapMeasure(p, s, position);
}

namespace {

bool StoppedOrLive(const Plugin& p) {
  return p.host.transportMode == kModeStopped || p.host.transportMode == kModeLive;
}

}  // namespace

bool ToggleStepModeFromWindow(Plugin& p, StepMapState& s, int32_t currentTrack) {
  if (!s.step.stepOn && (!StoppedOrLive(p) || s.drawOn)) return false;
  ToggleStepMode(s.step, currentTrack);
  s.acceptsStepInput.store(s.step.stepOn);
  if (s.step.stepOn) {
    // A tick still marked as waiting from an earlier run would make new claims fail, so the mark
    // is cleared before the timer starts.
    TimerTickHandled(s);
    StartViewTimer(p);
  } else {
    StopViewTimer(p);
  }
  EndStepChaseFromWindow(p, s);  // on: nothing sounds yet; off: the chase ends
  return s.step.stepOn;
}

bool ToggleStepDrawingFromWindow(Plugin& p, StepMapState& s, int32_t currentTrack) {
  if (!s.drawOn && (!StoppedOrLive(p) || s.step.stepOn)) return false;
  s.drawOn = !s.drawOn;
  // Must come before hoverNote is reset, because SetHoverNote reads the old pitch from it for the
  // note-off.
  if (!s.drawOn) SetHoverNote(p, s, currentTrack, -1);
  s.hoverNote = -1;
  s.lengthDragOn = false;
  return s.drawOn;
}

void SetHoverNote(Plugin& p, StepMapState& s, int32_t track, int32_t note) {
  // Mouse moves within one pitch end here, so the note is not struck again.
  if (note == s.hoverNote) return;
  if (s.hoverNote >= 0 && IsValidTrack(track))
    PlayOnTrack(p, track, kNoteOff, static_cast<uint8_t>(s.hoverNote), kStepDrawOffVelocity, true);
  s.hoverNote = note;
  if (note >= 0 && note <= 127 && IsValidTrack(track))
    PlayOnTrack(p, track, kNoteOn, static_cast<uint8_t>(note), kStepDrawVelocity, true);
}

void DrawnLengthText(Plugin& p, uint32_t start, uint32_t end, char* text, uint32_t size) {
  char buffer[kPositionTextSize] = {};
  if (end <= start) {
    std::snprintf(buffer, sizeof buffer, "%s", kNoPositionText);
  } else {
    // A local cursor, so measuring the span does not move the one kept in p.time.
    TempoCursor c = p.time.cursor;
    c.ticksPerQuarter = p.time.base.ticksPerQuarter;
    LoadSegment(p.time, 0, c);
    PositionSpan(p, start, end, c);
    LengthText(c.pos, buffer);
  }
  std::snprintf(text, size, "%s", buffer);
}

bool EndLengthDrag(Plugin& p, StepMapState& s, uint32_t end) {
  s.lengthDragOn = false;
  const int32_t track = s.drawnTrack;
  if (!IsValidTrack(track) || end <= s.drawnStart) return false;
  EventArray& a = p.store.tracks[track];
  if (s.drawnOffIndex < 0 || static_cast<uint32_t>(s.drawnOffIndex) >= a.count) return false;
  SeqEvent& off = a.events[s.drawnOffIndex];
  if (!IsNoteOff(off)) return false;
  off.sample = end > kMaxEditSample ? kMaxEditSample : end;
  off.tick = EventTickFromSample(p, off.sample);
  // Taken before the repair below, which may reorder the events and leave `off` referring to
  // another one.
  s.drawnEnd = off.sample;
  RestoreTrackInvariants(p, track);
  RequestEditRedraw(p);
  return true;
}
