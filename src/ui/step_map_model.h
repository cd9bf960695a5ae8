// The multitrack window's measure-map mode, step mode and step drawing as
// the window runs them: their state, the click-track items of the track
// popup, the tap during playback, the hand-over of step input from the input
// thread, the step timer's one-tick-at-a-time rule, and the cursors and
// read-outs the modes show. The operations themselves are in
// timebase/measure_map.h, timebase/click_track.h and edit/step_entry.h.
//
// Window thread, except where a function says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "edit/step_entry.h"
#include "model/track_store.h"
#include "timebase/click_track.h"
#include "timebase/measure_map.h"

struct Plugin;
struct StepChase;  // ui/step_chase.h

// The step chase's memory belongs to the window's state; made and freed
// where its type is known.
StepChase* NewStepChase();
void DeleteStepChase(StepChase* chase);

// Step input handed from the input thread to the window thread. The input
// thread only queues; EnterStepEvent runs on the window thread, so no event
// array grows while the window draws or hit-tests it.
inline constexpr uint32_t kStepInputSlots = 512;

struct StepInput {
  int32_t track = -1;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

struct StepInputQueue {
  std::mutex lock;
  StepInput slots[kStepInputSlots];
  uint32_t head = 0;   // next to take
  uint32_t count = 0;  // waiting
  uint64_t dropped = 0;
};

// Any thread: queues one message. True when the queue was empty, so the
// caller wakes the window thread (one wake message per batch). A full queue
// drops the message (counted).
bool PostStepInput(StepInputQueue& q, const StepInput& in);
// Window thread: takes the waiting messages in order (at most `max`).
uint32_t TakeStepInputs(StepInputQueue& q, StepInput* out, uint32_t max);

// The window's state of the three modes.
struct StepMapState {
  MeasureMapState map;
  StepModeState step;
  bool drawOn = false;
  int32_t hoverNote = -1;
  bool lengthDragOn = false;
  uint32_t drawnStart = 0;
  uint32_t drawnEnd = 0;
  int32_t drawnOffIndex = -1;
  int32_t drawnTrack = -1;
  bool mapDragOn = false;    // an Alt-drag of a ruler line is running
  int32_t mapDragX = -1;     // where its line is drawn
  std::atomic<bool> metronomeLit{false};  // flips with each click note played
  // The step timer posts its next tick only after the window handled the
  // last one (ClaimTimerTick / TimerTickHandled), so a modal loop on the
  // window thread never fills its queue with ticks.
  std::atomic<bool> tickPending{false};
  // Read by the input thread and the timer: step mode is on.
  std::atomic<bool> acceptsStepInput{false};
  StepInputQueue input;
  // What step mode's chase of the other tracks last sent (ui/step_chase.h).
  std::unique_ptr<StepChase, void (*)(StepChase*)> chase{NewStepChase(), &DeleteStepChase};
};

// Step mode on: the other tracks chased at the now position (the step
// cursor moved), sent to their outputs. See ui/step_chase.h.
void ChaseAtStepCursorFromWindow(Plugin& p, StepMapState& s);

// The metronome light at a play position: it flips with every note-on of
// the click track, so it is lit when an odd number of them lie at or before
// `position`. Reads only (playback does not change the array). Any thread.
bool MetronomeLitAt(const EventArray& clicks, uint32_t position);

// Timer thread: true when a tick may be posted now (none is waiting).
bool ClaimTimerTick(StepMapState& s);
// Window thread, when the posted tick was handled.
void TimerTickHandled(StepMapState& s);

// The click-track items of the track popup (kPopupClick... ids). Creating
// sends the new track's bank and program. Returns kClickNoTrack for any
// other id.
ClickResult RunClickTrackItem(Plugin& p, int32_t item);

// The down arrow in measure-map mode while the transport plays: the map and
// every event's tick change with playback suspended around them, so the
// position thread never reads a half-rewritten map.
MeasureMapResult TapWhilePlaying(Plugin& p, MeasureMapState& s, uint32_t position);

// Step mode's button, toggled (only stopped or live, step drawing off).
// Turning on starts the 30 ms timer, turning off stops it and ends the
// chase (the chased notes silenced). Returns the new state.
bool ToggleStepModeFromWindow(Plugin& p, StepMapState& s, int32_t currentTrack);
// Step drawing's button or the D key (only stopped or live, step mode off).
// Turning off silences the hover note. Returns the new state.
bool ToggleStepDrawingFromWindow(Plugin& p, StepMapState& s, int32_t currentTrack);

// The hover note while step drawing: the pitch under the mouse in the current
// track's row (-1: none). A change sounds the new pitch (velocity 100) on the
// track and ends the old one (note-off velocity 64).
void SetHoverNote(Plugin& p, StepMapState& s, int32_t track, int32_t note);

// The length read-out of a drawn note: "%04u>%02u>%04u" (measures, beats,
// ticks of the span), "%04u<%02u>%04u" from 10000 measures on (the count
// modulo 10000), "- - -" when the end is not after the start.
void DrawnLengthText(Plugin& p, uint32_t start, uint32_t end, char* text, uint32_t size);

// The end of a length drag at `end`: the note-off moves there when it lies
// after the start; the track's order and pairs are repaired. True when the
// note changed.
bool EndLengthDrag(Plugin& p, StepMapState& s, uint32_t end);
