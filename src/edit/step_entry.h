// Step drawing (a note of one grid length inserted at the now position with
// the mouse, deleted with a right click) and step mode (notes played on an
// input written at the now position of one track, which then moves on by one
// grid step or creeps forward by itself).
//
// The windows own the modes' buttons, cursors and gestures and hold the
// state below; these functions take it. Window thread only: input events
// for step mode are posted to the window thread before EnterStepEvent runs,
// so no event array changes while the windows walk it.
#pragma once

#include <cstdint>

struct EditContext;

inline constexpr uint8_t kStepDrawVelocity = 100;
inline constexpr uint8_t kStepDrawOffVelocity = 64;
inline constexpr uint32_t kCreepStep = 100;  // samples per timer tick per button press
inline constexpr uint32_t kStepTimerMs = 30;
inline constexpr const char* kNoPortChannelText = "This Track Has No Port/Chan Assignment!";
inline constexpr const char* kAddStepDrawUndoLabel = "_QVX-Add-Step-Draw-Note";
inline constexpr const char* kDeleteStepDrawUndoLabel = "_QVX-Delete-Step-Draw-Note";

// ---------------------------------------------------------------------------
// Step drawing

enum StepDrawResult : int32_t {
  kStepDrawDone = 0,
  kStepDrawNothing = 1,     // drawing off, no hover note, or no note to delete
  kStepDrawNoChannel = 2,   // the track has no port and channel: warned
  kStepDrawAllocation = 3,  // the track could not grow: warned, no undo point
  kStepDrawNoGrid = 4,      // no grid length: a note-off cannot follow the note-on
};

// The inserted note, for the length drag that may follow.
struct StepDrawnNote {
  uint32_t startSample = 0;
  uint32_t endSample = 0;
  int32_t offIndex = -1;
};

// A note of one grid length at the now position (moved onto a whole tick) at
// `hoverNote` (-1: none) on `track`, velocities 100 and 64.
StepDrawResult AddStepDrawNote(EditContext& c, bool drawOn, int32_t track, int32_t hoverNote, StepDrawnNote& out);
// Removes the note whose note-on is at `onIndex` on `track` (the hit test's
// answer, -1: none) and its note-off; the active note becomes empty.
StepDrawResult DeleteStepDrawNote(EditContext& c, bool drawOn, int32_t track, int32_t onIndex);

// ---------------------------------------------------------------------------
// Step mode

struct StepModeState {
  bool stepOn = false;
  bool autoAdvance = false;
  int32_t stepTrack = -1;
  uint32_t creepSpeed = 0;  // samples per timer tick, 0: no creep
  uint32_t lastSpeed = 0;   // the speed at the previous tick
  uint32_t creepCountdown = 0;
  uint32_t heldCount = 0;
  int64_t noteOnTime[128];  // per note, where its note-on was entered, or -1

  StepModeState() {
    for (int64_t& t : noteOnTime) t = -1;
  }
};

// Turning on takes `currentTrack` as the step track and forgets held notes.
void ToggleStepMode(StepModeState& s, int32_t currentTrack);
void ToggleAutoAdvance(StepModeState& s);
void CreepFaster(StepModeState& s);
void CreepSlower(StepModeState& s, bool ctrlHeld);

// One step timer tick: the creep moves the now position (snapped to the
// host's grid steps when gridLink is on) and the host is told. True when the
// now position moved (the windows then move the now line and chase).
bool StepTimerTick(EditContext& c, StepModeState& s, bool gridLink);

enum StepEventResult : int32_t {
  kStepStored = 0,      // written; notes are still held or it was no note
  kStepChordDone = 1,   // the last held note was released: the track is tidy
  kStepAdvanced = 2,    // ... and the now position moved on one grid step
  kStepIgnored = 3,     // step mode off, or a bad track
  kStepAllocation = 4,  // the track could not grow: warned, dropped
};

// An event played in step mode: written at the now position of `track`. A
// note released where it was entered lasts one grid length (one tick with
// no grid). A note-on with velocity 0 counts as a note-off.
StepEventResult EnterStepEvent(EditContext& c, StepModeState& s, int32_t track, uint8_t status, uint8_t data1,
                               uint8_t data2);
