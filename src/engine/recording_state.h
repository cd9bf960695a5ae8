// State of recording, punch and MIDI input modes.
//
// Threads and locks:
// - The per-input bookkeeping (`inputs`), the armed marks and count, and the
//   take handed over at the stop are changed under the input lock; the input
//   thread reads them under it while it drains.
// - Punch transitions (phase 0 -> 1 -> 2 -> 0) happen under the input lock
//   too, so a stop never races a punch-in; the values are atomics so the
//   position thread and the windows can read them without the lock.
// - Lock order: input before output before queue. Nothing takes the input
//   lock while it holds the output or queue lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine_state.h"
#include "model/track_store.h"

struct Plugin;

inline constexpr uint32_t kNoPunchOut = 0xFFFFFFFFu;
inline constexpr int32_t kMinLatencyAdjust = -8192;
inline constexpr int32_t kMaxLatencyAdjust = 8192;
inline constexpr int32_t kNoInput = -1;
// Multi mode spreads one input over the armed track and the 15 after it.
inline constexpr int32_t kMultiTrackSpan = 16;
// Events reserved in each recording input's buffer when a run is prepared,
// so the input thread seldom has to grow a buffer while it records.
inline constexpr uint32_t kRecordReserveEvents = 16384;

// Armed marks shown in the multitrack window.
enum ArmedMark : uint8_t {
  kMarkNotArmed = 0,
  kMarkArmed = 1,
  kMarkMultiFollower = 2,  // receives multi-mode data from the armed track before it
};

enum PunchPhase : int32_t {
  kPhaseBeforePunchIn = 0,
  kPhasePunchedIn = 1,  // recording
  kPhaseAfterPunchOut = 2,
};

// The switches of one input port.
enum RecordSwitch : int32_t { kSwitchThru = 0, kSwitchMerge = 1, kSwitchMulti = 2 };

// Input lock.
struct RecordInput {
  bool active = false;        // an armed track records from this input
  int32_t target = -1;        // the store track armed on it
  bool thru = false;          // "Midi Thru"
  bool merge = false;         // "Midi Merge"
  bool multi = false;         // "Midi Multi"
};

// What the stop hands to the merge: which inputs recorded into which tracks
// and the punched range, taken when the transport stops. Input lock.
struct TakeInput {
  bool active = false;
  int32_t target = -1;
  bool merge = false;
  bool multi = false;
};

struct PendingTake {
  TakeInput inputs[kPortCount];
  uint32_t punchIn = 0;
  uint32_t punchOut = 0;
};

struct RecordingState {
  RecordInput inputs[kPortCount];
  uint8_t armedMark[kTrackCount] = {};
  int32_t armedCount = 0;

  std::atomic<bool> punchArmed{false};
  std::atomic<int32_t> phase{kPhaseBeforePunchIn};
  std::atomic<uint32_t> punchIn{0};
  std::atomic<uint32_t> punchOut{kNoPunchOut};

  // The latency adjustment, the monitoring switch and input, and the
  // global channel filter live in the preferences (p.prefs); read there
  // lock-free. The track monitoring plays on: the current row's track when
  // monitoring was switched on.
  std::atomic<int32_t> monitoringTrack{-1};

  // The take of the last stop, until the window thread merges it.
  PendingTake take;
  std::atomic<bool> takePending{false};

  // Accounting: entries taken from the rings, entries appended to record
  // buffers, and entries lost: a record buffer or a multi-mode track that
  // could not grow, or a multi-mode channel past the last track.
  std::atomic<uint64_t> entriesDrained{0};
  std::atomic<uint64_t> entriesRecorded{0};
  std::atomic<uint64_t> growthDrops{0};
};
