// Playback's output: sending one message to a track's port (a Windows
// device's batch or short message, or a host port queue), the queue path's
// note table, releasing the notes a track holds, the decision what a
// silenced track still sends on each path, and the frame every per-track
// command runs in (output lock, send the batches, deliver the notices with
// no lock held). Used by the scheduler, the pending changes and the
// recorder's thru; the engine's own header, not the host's.
//
// Locks: `...Locked` functions name theirs; the output lock may be held
// while the queue lock is taken, never the reverse.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/ports.h"
#include "host/plugin.h"
#include "host/port_queue.h"
#include "model/midi.h"

// Any thread with the output lock: sends one message to a track's port (a
// Windows device's batch or short message, or the virtual port's queue at
// sample 0). Status >= 0xF0 is never sent this way.
void SendToTrackLocked(Plugin& p, int32_t track, uint8_t status, uint8_t data1, uint8_t data2);
// (FlushBatchesLocked, sending every port's pending batch, is in ports.h.)

// Any thread holding no queue lock, or holding it: rebuilds the per-host-port
// lists of routed tracks (takes the queue lock).
void RebuildRouting(Plugin& p);

// The notice for the drops of the last finished run: one line per host
// port that dropped messages ("Host Port 01 ..."), then what helps. False
// when nothing was dropped.
inline constexpr uint32_t kQueueDropNoticeBytes = 1024;
inline constexpr const char* kQueueDropLineFormat = "Midi Tessarin Host Port %02u Queue Dropped %u Messages!\n";
inline constexpr const char* kQueueDropAdvice = "Use A Larger Host Port Queue Or Smaller Audio Buffers.";
bool QueueDropNoticeText(const PlaybackState& pb, char* text, uint32_t size);
inline bool QueueDropNoticeText(const Plugin& p, char* text, uint32_t size) {
  return QueueDropNoticeText(p.engine.playback, text, size);
}

namespace engine_out {

using Lock = LockGuard;

inline constexpr uint8_t kFirstChannelModeCc = kCcFirstChannelMode;

inline bool IsOneDataByte(uint8_t kind) { return HasOneDataByte(kind); }
// Channel messages only: system messages never take a channel.
inline bool IsChannelMessage(uint8_t status) { return IsChannelStatus(status); }

inline int32_t ChannelOf(const Plugin& p, int32_t t) {
  const int32_t c = p.store.settings.channel[t];
  return IsValidChannel(c) ? c : kNoChannel;
}

inline int32_t PortOf(const Plugin& p, int32_t t) {
  const int32_t port = p.store.settings.outputPort[t];
  return IsValidPort(port) ? port : -1;
}

// The host port index a track's output port serves, or -1.
inline int32_t HostPortOfTrack(const Plugin& p, int32_t t) {
  const int32_t port = PortOf(p, t);
  if (port < 0) return -1;
  const int32_t d = p.engine.outputs[port].outDevice;
  return IsVirtualDevice(d) ? d - kFirstVirtualDevice : -1;
}

inline bool TrackOnWindowsDevice(const Plugin& p, int32_t t) {
  const int32_t port = PortOf(p, t);
  return port >= 0 && IsWindowsDevice(p.engine.outputs[port].outDevice);
}

// Mute, or a solo on another track, silences a track.
inline bool TrackSilenced(const Plugin& p, int32_t t) {
  const TrackSettings& s = p.store.settings;
  return (p.engine.playback.soloedTracks.load(std::memory_order_relaxed) > 0 && s.soloCount[t] == 0) ||
         s.muteCount[t] != 0;
}

// The two play paths.
enum class PlayPath { kQueue, kDevice };

// What a path still sends of a track that mute or solo silences. Note-ons
// are withheld on both. Note-offs go out on the queue path, so that the
// host's instrument releases what sounded before the mute and the queue's
// note table stays true; on the device path they are withheld as well (the
// mute itself released the device's notes). Every other message goes out
// on both.
inline bool SendsWhenSilenced(PlayPath path, uint8_t kind) {
  if (kind == kNoteOn) return false;
  if (kind == kNoteOff) return path == PlayPath::kQueue;
  return true;
}

inline void DeferRowRedraw(Plugin& p, int32_t t) {
  p.engine.deferred.rowsToRedraw[t / 32].fetch_or(1u << (t % 32));
}

// ---- Host port queues (queue lock) ----

// A message queued between fills at sample 0, published for a host that
// may read meanwhile. False (and counted) when it does not fit.
bool QueueNowLocked(PortQueue& q, uint8_t status, uint8_t data1, uint8_t data2);

// A message of a fill that leaves `keep` free slots behind it: the room
// kept for the note-offs of the notes the port's tracks hold. What does not
// fit is dropped and counted. The queue is registered (the fill checked).
//
// A message is written as one 8-byte word, the queue's layout on a
// little-endian machine (the host's and the native builds'): put together
// from its bytes in a struct, it would go through the stack on every write.
static_assert(std::endian::native == std::endian::little);
inline uint64_t QueueWord(uint32_t sample, uint8_t status, uint8_t data1, uint8_t data2) {
  return uint64_t{sample} | uint64_t{status} << 32 | uint64_t{data1} << 40 | uint64_t{data2} << 48;
}
inline bool QueueKeepingLocked(PortQueue& q, uint32_t keep, uint32_t sample, uint8_t status, uint8_t data1,
                               uint8_t data2) {
  ExpectHeld(LockRank::kQueue);
  if (q.capacity - QueuedMessageCount(q) <= keep) {
    ++q.dropped;
    return false;
  }
  const uint64_t word = QueueWord(sample, status, data1, data2);
  std::memcpy(q.buffer + q.writeBytes, &word, sizeof word);
  q.writeBytes += static_cast<uint32_t>(sizeof word);
  return true;
}

// A fill's write position in one queue, kept in locals while the fill walks
// a track's events and written back to the queue with Store (before
// anything else writes to the queue, and at the end of the fill). Put is
// QueueKeepingLocked on the locals: a write through the queue's bytes may
// alias anything in memory, so the queue's own fields would otherwise be
// read again after every message.
struct QueueCursor {
  PortQueue* q;
  uint8_t* at;
  uint8_t* limit;  // the end of the slots before the terminator's

  explicit QueueCursor(PortQueue& queue)
      : q(&queue),
        at(queue.buffer + queue.writeBytes),
        limit(queue.buffer + static_cast<size_t>(queue.capacity) * sizeof(QueueMessage)) {}

  bool Put(uint32_t keep, uint32_t sample, uint8_t status, uint8_t data1, uint8_t data2) {
    if (static_cast<size_t>(limit - at) / sizeof(QueueMessage) <= keep) {
      ++q->dropped;
      return false;
    }
    const uint64_t word = QueueWord(sample, status, data1, data2);
    std::memcpy(at, &word, sizeof word);
    at += sizeof word;
    return true;
  }
  void Store() const { q->writeBytes = static_cast<uint32_t>(at - q->buffer); }
};

// The queue path's note table. A note stays held until its note-off is in
// a queue; a note-off that found no room is owed.
// The note-off of a held note is in the queue.
inline void EndQueueNote(PlaybackState& pb, int32_t t, uint8_t note) {
  if (pb.queueHeld[t][note] != 0) --pb.queueHeldCount[t];
  pb.queueHeld[t][note] = 0;
  // The owed table is looked at only when something is owed: the fill
  // comes here for every note-off, and the table is seldom in the cache.
  if (pb.queueOwedCount[t] != 0 && pb.queueOwed[t][note] != 0) {
    --pb.queueOwedCount[t];
    --pb.queueOwedNotes;
    pb.queueOwed[t][note] = 0;
  }
}
inline void OweQueueNoteOff(PlaybackState& pb, int32_t t, uint8_t note) {
  if (pb.queueOwed[t][note] == 0) {
    ++pb.queueOwedCount[t];
    ++pb.queueOwedNotes;
  }
  pb.queueOwed[t][note] = 1;
}
// The track's notes are gone without note-offs (a controller reset, a new
// run).
void ForgetQueueNotes(PlaybackState& pb, int32_t t);
void ForgetAllQueueNotes(PlaybackState& pb);

// When a queue message goes out: in a fill at its sample, or between fills
// at sample 0.
struct QueueTiming {
  bool inFill;
  uint32_t sample;
};
inline constexpr QueueTiming kBetweenFills{false, 0};

// Which of a track's note tables a release empties.
enum HeldNotes : uint32_t {
  kDeviceNotes = 1,  // heldNotes: note-offs to a Windows device (output lock)
  kQueueNotes = 2,   // queueHeld: note-offs into the host port's queue (queue lock)
  kOwedOnly = 4,     // with kQueueNotes: only the note-offs owed from earlier fills
};

// Note-offs (velocity 64) for every note a track holds, on the paths named:
// to its Windows device, clearing the device path's table whatever the
// port; into its host port's queue at `when` when the queue is registered,
// where a note-off that does not fit stays owed (and its note held) for the
// next fill. Nothing for a track without a channel.
void ReleaseHeldNotesLocked(Plugin& p, int32_t t, uint32_t which, QueueTiming when = kBetweenFills);

// ---- Routing (queue lock) ----

// The per-host-port lists of the tracks with a channel routed to each, in
// track order (PlaybackState::routed).
void RebuildRoutingLocked(Plugin& p);
// Whether any track with a channel is routed to the host port now (read
// from the settings, not the lists).
bool AnyTrackRoutedLive(const Plugin& p, uint32_t hostPort);

// ---- The frame of a command ----

// The per-track command frame: `body` runs under the output lock, the
// pending batches go out, then the notices left for after the lock are
// delivered (`post` on threads that must not wait for the host's window
// thread).
void DeliverDeferred(Plugin& p, bool post);
template <typename Body>
void WithOutputLock(Plugin& p, Body&& body, bool post = false) {
  {
    Lock output(p.locks.output);
    body();
    FlushBatchesLocked(p);
  }
  DeliverDeferred(p, post);
}

}  // namespace engine_out
