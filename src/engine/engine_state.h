// State of the MIDI ports, device handles and the playback scheduler.
//
// Threads and locks, in one place:
// - The port tables (devices, labels, flags) change on the window thread while
//   the transport is stopped (start-up, device setup, preferences).
// - Batch buffers, device handles in use, heldNotes and the pending changes are
//   guarded by the output lock.
// - The queue side of playback (queue play positions, the queue's held notes,
//   the per-port window bookkeeping, the routed-track lists) is guarded by the
//   queue lock.
// - Input rings are single-producer (the driver's callback thread, lock-free)
//   and single-consumer (the input thread, under the input lock).
#pragma once

#include <atomic>
#include <cstdint>

#include "host/fx_record.h"
#include "model/track_store.h"
#include "platform/midi_devices.h"

inline constexpr int kPortCount = 24;
inline constexpr int32_t kNoDevice = -1;
inline constexpr int32_t kFirstVirtualDevice = 100;  // 100-115: host virtual port n - 100
inline constexpr int32_t kLastVirtualDevice = 115;
inline constexpr int32_t kLastWindowsDevice = 99;

inline bool IsVirtualDevice(int32_t device) { return device >= kFirstVirtualDevice && device <= kLastVirtualDevice; }
inline bool IsWindowsDevice(int32_t device) { return device >= 0 && device <= kLastWindowsDevice; }
inline bool IsValidPort(int32_t port) { return port >= 0 && port < kPortCount; }
inline bool IsValidChannel(int32_t channel) { return channel >= 0 && channel <= 15; }

inline constexpr uint32_t kBatchBytes = 4096;
// An input ring holds 1024 slots; one stays free so that a full ring is told
// apart from an empty one, so at most 1023 entries wait.
inline constexpr uint32_t kInputRingSlots = 1024;

struct OutputPort {
  int32_t outDevice = kNoDevice;  // -1, Windows device 0-99, or host virtual port 100-115
  char outLabel[64] = {};
  int32_t shortMsgMode = 0;
  MidiHandle handle = 0;
  uint8_t* batch = nullptr;  // kBatchBytes, only for ports on a Windows device
  uint32_t batchCount = 0;   // bytes waiting in the batch
};

struct InputPort {
  int32_t inDevice = kNoDevice;  // -1 or a Windows MIDI input device index
  char inLabel[64] = {};
  MidiHandle handle = 0;
};

struct InputRingEntry {
  uint32_t message;   // as delivered: status in the low byte, then data1, data2
  uint32_t position;  // lastPosition at arrival
};
static_assert(sizeof(InputRingEntry) == 8);

struct Plugin;

// One input port's ring. The callback writes at `writeIndex` and publishes it
// with release order; the input thread reads at `readIndex`.
struct InputRing {
  Plugin* plugin = nullptr;  // set when the port opens; the callback's context
  int32_t port = 0;
  InputRingEntry* slots = nullptr;  // kInputRingSlots entries, or null
  std::atomic<uint32_t> writeIndex{0};
  std::atomic<uint32_t> readIndex{0};
  std::atomic<uint32_t> dropped{0};  // messages lost because the ring was full
};

inline constexpr uint32_t kNoPlayIndex = 0xFFFFFFFFu;
inline constexpr uint32_t kMaxPendingPatches = 16;

struct PendingPatch {
  int32_t track, port, channel, bank, program;
};

// Changes the user makes while the transport plays, applied by the next
// device step under the output lock (immediately when not playing).
struct PendingChanges {
  PendingPatch patches[kMaxPendingPatches] = {};
  uint32_t patchCount = 0;
  // Mute and solo requests carry the count the track is to have after the
  // step (set: a request is waiting), so requests toggled several times
  // before the step net to the state last asked for.
  bool muteSet[kTrackCount] = {};
  int32_t muteTarget[kTrackCount] = {};
  uint8_t punchMute[kTrackCount] = {};
  bool soloSet[kTrackCount] = {};
  int32_t soloTarget[kTrackCount] = {};
  bool any = false;
};

struct PlaybackState {
  // Play positions: slot index of the next event to consider, kNoPlayIndex
  // when the track does not play. Indices rather than addresses, so an array
  // that moves cannot leave a dangling pointer; they are checked against the
  // current count on every use.
  uint32_t queueIndex[kTrackCount];    // queue lock
  uint32_t deviceIndex[kTrackCount];   // output lock
  uint32_t playingCount = 0;

  // Output lock: unscaled velocity of every note the device path sounds.
  uint8_t heldNotes[kTrackCount][128] = {};
  // Queue lock: the same for the notes the queue path has written (and the
  // muted ones it would have written), with their number per track. A note
  // stays held until its note-off is in a queue: a note-off that found no
  // room is owed, and goes out first at the next fill of the port.
  uint8_t queueHeld[kTrackCount][128] = {};
  uint16_t queueHeldCount[kTrackCount] = {};
  uint8_t queueOwed[kTrackCount][128] = {};
  uint16_t queueOwedCount[kTrackCount] = {};
  uint32_t queueOwedNotes = 0;  // over all tracks

  std::atomic<int32_t> volumeResend[kTrackCount] = {};
  int32_t punchMute[kTrackCount] = {};
  int32_t punchPhase = 0;           // 1 while recording is punched in (set by the recorder)
  std::atomic<int32_t> soloedTracks{0};  // tracks with soloCount > 0

  // Queue lock: per host port the tracks with a channel routed to it, in
  // track order, rebuilt at the start of a run and on routing changes.
  uint8_t routed[kHostPortCount][kTrackCount] = {};
  uint32_t routedCount[kHostPortCount] = {};
  bool routingValid = false;

  // Queue lock: the start and the furthest end of the windows filled per
  // host port (host positions, without the tempo offset), to tell a jump
  // from a window that follows on or is filled again.
  uint32_t lastWindowStart[kHostPortCount] = {};
  uint32_t lastWindowEnd[kHostPortCount] = {};
  bool windowSeen[kHostPortCount] = {};

  // Queue lock: each queue's drop count when the run started. The drops of
  // the last finished run, per host port, readable from any thread.
  uint32_t dropsAtRunStart[kHostPortCount] = {};
  std::atomic<uint32_t> runDrops[kHostPortCount] = {};

  // Output lock: the last position stepped and the last sample it sent up
  // to (the position plus the tempo offset), to tell a jump.
  uint32_t lastStepPosition = 0;
  uint32_t lastStepLimit = 0;
  bool stepSeen = false;
  uint32_t stepCounter = 0;

  // While nonzero a command is replacing or rewriting the session (event
  // arrays, their samples, the track settings): neither play path, the stop
  // processing, the controller reset nor the input thread reads any of it.
  // Changed under the input, output and queue locks, so a holder of any of
  // them sees it stable.
  std::atomic<int32_t> suspended{0};

  PendingChanges pending;

  PlaybackState() {
    for (uint32_t& i : queueIndex) i = kNoPlayIndex;
    for (uint32_t& i : deviceIndex) i = kNoPlayIndex;
  }
};

// Notifications a locked section leaves for after the lock is released (no
// host service or redraw under the output lock).
struct DeferredNotices {
  std::atomic<bool> sessionChanged{false};
  std::atomic<bool> keyLights{false};
  std::atomic<bool> queueDrops{false};  // the last run dropped queue messages
  std::atomic<uint32_t> rowsToRedraw[4] = {};  // bit per track
};

struct EngineState {
  OutputPort outputs[kPortCount];
  InputPort inputs[kPortCount];
  InputRing rings[kPortCount];

  PlaybackState playback;
  DeferredNotices deferred;

  // Pause after the start-of-play preparation, before returning to the host
  // (no lock is held during it).
  uint32_t startSettleMs = 300;

  // The tempo nudge while playing, filled by the tempo commands (null: no
  // nudge). Each device step calls `applyTempoNudgeLocked` with the output
  // and queue locks held (it may swap track arrays, which both play paths
  // read); when it returns true, `finishTempoNudge` runs once the locks are
  // released (publish, redraw, free what was swapped out). The stop
  // processing calls `discardTempoNudge` with no lock held.
  bool (*applyTempoNudgeLocked)(Plugin& p, uint32_t position) = nullptr;
  void (*finishTempoNudge)(Plugin& p) = nullptr;
  void (*discardTempoNudge)(Plugin& p) = nullptr;
};
