#include "engine/playback.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/chase.h"
#include "engine/output.h"
#include "engine/pending_changes.h"
#include "engine/ports.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/worker_posts.h"

using namespace engine_out;

namespace {

// First slot whose sample is >= `sample` (count when none).
uint32_t LowerBound(const EventArray& a, uint32_t sample) {
  uint32_t lo = 0, hi = a.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (a.events[mid].sample < sample) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// Queue lock, at the start of a fill: the note-offs owed from earlier fills
// go out first, at the window start. Kept out of the fill's own loops,
// which it would otherwise slow down even while nothing is owed.
[[gnu::noinline]] void RetryOwedNoteOffsLocked(Plugin& p, const uint8_t* routed, uint32_t routedCount,
                                               uint32_t windowStart) {
  ExpectHeld(p.locks.queue);
  const PlaybackState& pb = p.engine.playback;
  for (uint32_t r = 0; r < routedCount; ++r) {
    const int32_t t = routed[r];
    if (pb.queueOwedCount[t] != 0) ReleaseHeldNotesLocked(p, t, kQueueNotes | kOwedOnly, QueueTiming{true, windowStart});
  }
}

// ---- Play positions ----

void DetachPositionsLocked(Plugin& p) {
  ExpectHeld(p.locks.output);
  PlaybackState& pb = p.engine.playback;
  for (int t = 0; t < kTrackCount; ++t) {
    pb.queueIndex[t] = kNoPlayIndex;
    pb.deviceIndex[t] = kNoPlayIndex;
  }
  pb.playingCount = 0;
  for (bool& seen : pb.windowSeen) seen = false;
  pb.stepSeen = false;
}

// ---- Jumps ----

// The host's buffer length in frames, from the last buffer it asked to fill;
// a common length before any did.
constexpr uint32_t kDefaultBufferFrames = 1024;
uint32_t HostBufferFrames(const Plugin& p) {
  const uint32_t frames = p.host.record != nullptr ? p.host.record->bufferBytes / 8 : 0;
  return frames != 0 ? frames : kDefaultBufferFrames;
}

// Position reports may run a little behind one another (a host reports from
// more than one place); a report this many buffers behind the last one is
// still no jump.
constexpr uint32_t kBackJitterBuffers = 4;

// Output lock: whether a position report is a jump for the device path. Any
// move forward past the next expected window (the last report plus one
// buffer, and one buffer more of slack for a late report) is one, and so is
// a move back by more than the jitter. The first report of a run may come
// from before its start (the positions were just set there, the host plays
// a pre-roll): only a report ahead of the next window counts.
bool IsDeviceJump(const Plugin& p, uint32_t position) {
  const PlaybackState& pb = p.engine.playback;
  const uint64_t frames = HostBufferFrames(p);
  const uint64_t last = pb.lastStepPosition;
  if (position > last) return position - last > 2 * frames;
  return pb.stepSeen && last - position > kBackJitterBuffers * frames;
}

// Queue lock: keeps the bookkeeping of the windows filled on a host port and
// tells whether this one is a jump. A window that starts before the
// previous one (a loop) or past the end of the windows filled so far is a
// jump. One that starts on the previous end (the shared sample), right
// after it, or within windows already filled (the same buffer again) goes
// on from where the tracks are, so nothing goes out twice. Compared on the
// host's own positions, so that a tempo nudge (which moves the windows by
// playbackTempoOffset) is not taken for a jump.
bool NoteWindowLocked(Plugin& p, uint32_t hostPort, uint32_t windowStart, uint32_t windowEnd) {
  ExpectHeld(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  const uint32_t offset = static_cast<uint32_t>(p.host.playbackTempoOffset);
  const uint32_t hostStart = windowStart - offset;
  const uint32_t hostEnd = windowEnd - offset;
  const uint32_t lastStart = pb.lastWindowStart[hostPort];
  const uint32_t lastEnd = pb.lastWindowEnd[hostPort];
  const bool seen = pb.windowSeen[hostPort];
  const bool jump = seen && (hostStart < lastStart || (hostStart > lastEnd && hostStart - lastEnd > 1));
  pb.windowSeen[hostPort] = true;
  pb.lastWindowStart[hostPort] = hostStart;
  pb.lastWindowEnd[hostPort] = (!seen || jump || hostEnd > lastEnd) ? hostEnd : lastEnd;
  return jump;
}

}  // namespace

// ---- Public operations ----

void DetachPlayback(Plugin& p) {
  Lock output(p.locks.output);
  Lock queue(p.locks.queue);
  DetachPositionsLocked(p);
}

namespace {

// Output and queue locks: the play positions of a run found again after a
// command rewrote the session, as the start of play finds them, at the
// points the two paths have reached: the device path after the last sample
// it stepped to, the queue path after the end of its port's last window.
// Then every playing track is chased there.
void FindRunAgainLocked(Plugin& p) {
  ExpectHeld(p.locks.output);
  ExpectHeld(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  // The window and step bookkeeping stays: the paths go on, no jump.
  for (int t = 0; t < kTrackCount; ++t) pb.queueIndex[t] = pb.deviceIndex[t] = kNoPlayIndex;
  pb.playingCount = 0;
  RebuildRoutingLocked(p);
  SetSoloedCount(p, SoloedCountFromSettings(p));
  if (!p.host.sessionPresent) return;
  const TrackSettings& s = p.store.settings;
  bool anyMarked = false;
  for (int t = 0; t < kTrackCount; ++t) anyMarked = anyMarked || s.trackMarked[t] != 0;
  const bool markedOnly = anyMarked && !Ask(p, &WindowNotices::ctrlKeyHeld, false);
  const uint32_t offset = static_cast<uint32_t>(p.host.playbackTempoOffset);
  const uint32_t deviceFrom = pb.lastStepLimit + (pb.stepSeen ? 1u : 0u);
  uint32_t playing = 0;
  for (int t = 0; t < kTrackCount; ++t) {
    const EventArray& a = p.store.tracks[t];
    if (a.events == nullptr || a.count == 0 || s.disabled[t] != 0 || (markedOnly && s.trackMarked[t] == 0)) continue;
    const int32_t hp = HostPortOfTrack(p, t);
    const uint32_t queueFrom =
        (hp >= 0 && pb.windowSeen[hp]) ? pb.lastWindowEnd[hp] + offset + 1 : deviceFrom;
    pb.deviceIndex[t] = LowerBound(a, deviceFrom);
    pb.queueIndex[t] = LowerBound(a, queueFrom);
    ++playing;
    if (ChannelOf(p, t) == kNoChannel) continue;
    ChaseTrackLocked(p, t, hp >= 0 ? pb.queueIndex[t] : pb.deviceIndex[t]);
  }
  pb.playingCount = playing;
}

}  // namespace

void SuspendPlaybackInputLocked(Plugin& p) {
  ExpectHeld(p.locks.input);
  Lock output(p.locks.output);
  Lock queue(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  if (pb.suspended.load() == 0) {
    // What sounds ends now, while the settings still name its channels.
    const bool running = p.host.transportMode != kModeStopped;
    for (int t = 0; t < kTrackCount; ++t) {
      ReleaseHeldNotesLocked(p, t, running ? kDeviceNotes | kQueueNotes : kDeviceNotes);
      ForgetQueueNotes(pb, t);
    }
    FlushBatchesLocked(p);
  }
  pb.suspended.fetch_add(1, std::memory_order_release);
}

bool ResumePlaybackInputLocked(Plugin& p) {
  ExpectHeld(p.locks.input);
  Lock output(p.locks.output);
  Lock queue(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  if (pb.suspended.load() == 0) return false;
  if (pb.suspended.fetch_sub(1, std::memory_order_release) != 1) return false;
  const uint32_t mode = p.host.transportMode;
  const bool stopWaits = p.host.stopPending;
  if (!stopWaits && mode != kModeStopped && mode != kModeNotPlaying) {
    FindRunAgainLocked(p);
    FlushBatchesLocked(p);
  } else {
    DetachPositionsLocked(p);
    RebuildRoutingLocked(p);
  }
  return stopWaits;
}

void ResetPlaybackRuntime(Plugin& p) {
  Lock output(p.locks.output);
  Lock queue(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  DetachPositionsLocked(p);
  std::memset(pb.heldNotes, 0, sizeof pb.heldNotes);
  ForgetAllQueueNotes(pb);
  for (int32_t& n : pb.punchMute) n = 0;
  for (auto& n : pb.volumeResend) n.store(0);
  for (OutputPort& o : p.engine.outputs) o.batchCount = 0;
  SetSoloedCount(p, SoloedCountFromSettings(p));
}

bool StartPlayback(Plugin& p, uint32_t playStart) {
  if (!p.host.sessionPresent) {
    DetachPlayback(p);
    return false;
  }
  {
    Lock output(p.locks.output);
    PlaybackState& pb = p.engine.playback;
    const TrackSettings& s = p.store.settings;
    bool anyMarked = false;
    for (int t = 0; t < kTrackCount; ++t) anyMarked = anyMarked || s.trackMarked[t] != 0;
    const bool ctrl = Ask(p, &WindowNotices::ctrlKeyHeld, false);
    const bool markedOnly = anyMarked && !ctrl;
    SetSoloedCount(p, SoloedCountFromSettings(p));
    // Where each playing track starts, found by binary search. The queue path
    // gets its positions only after the patches and the chase are queued, so
    // a fill that comes in between adds no event ahead of them.
    uint32_t first[kTrackCount];
    uint32_t playing = 0;
    for (int t = 0; t < kTrackCount; ++t) {
      const EventArray& a = p.store.tracks[t];
      const bool plays = a.events != nullptr && a.count > 0 && s.disabled[t] == 0 &&
                         (!markedOnly || s.trackMarked[t] != 0);
      first[t] = plays ? LowerBound(a, playStart) : kNoPlayIndex;
      playing += plays;
    }
    {
      Lock queue(p.locks.queue);
      DetachPositionsLocked(p);
      for (uint32_t k = 0; k < static_cast<uint32_t>(kHostPortCount); ++k) {
        p.queues.queue[k].writeBytes = 0;
        pb.dropsAtRunStart[k] = p.queues.queue[k].dropped;
      }
      ForgetAllQueueNotes(pb);
      RebuildRoutingLocked(p);
    }
    for (int t = 0; t < kTrackCount; ++t) pb.deviceIndex[t] = first[t];
    pb.playingCount = playing;
    pb.stepCounter = 0;
    pb.lastStepPosition = playStart;
    pb.lastStepLimit = playStart;
    pb.stepSeen = false;
    for (OutputPort& o : p.engine.outputs) o.batchCount = 0;
    p.engine.deferred.keyLights.store(true);

    for (int t = 0; t < kTrackCount; ++t) SendBankAndProgramLocked(p, t);
    for (int t = 0; t < kTrackCount; ++t) {
      if (first[t] == kNoPlayIndex || ChannelOf(p, t) == kNoChannel) continue;
      std::memset(pb.heldNotes[t], 0, kNoteCount);
      ChaseTrackLocked(p, t, first[t]);
    }
    {
      Lock queue(p.locks.queue);
      for (int t = 0; t < kTrackCount; ++t) pb.queueIndex[t] = first[t];
    }
    FlushBatchesLocked(p);
  }
  return true;
}

namespace {

// Queue lock, a fill's jump for one track: what it holds is released at the
// window start, then it seeks there and is chased as at the start of play
// (keeping the room for the note-offs of the port's `held` notes, which the
// release updates). Returns the track's new play position. Kept out of the
// fill's loop, which runs far more often.
[[gnu::noinline]] uint32_t QueueJumpLocked(Plugin& p, int32_t t, PortQueue& q, uint8_t ch, uint32_t windowStart,
                                           uint32_t& held) {
  PlaybackState& pb = p.engine.playback;
  held -= pb.queueHeldCount[t];
  ReleaseHeldNotesLocked(p, t, kQueueNotes, QueueTiming{true, windowStart});
  held += pb.queueHeldCount[t];
  const uint32_t i = LowerBound(p.store.tracks[t], windowStart);
  const uint32_t keep = held;
  ChaseTrack(p.store, t, i, [&q, keep, windowStart, ch](uint8_t status, uint8_t d1, uint8_t d2) {
    QueueKeepingLocked(q, keep, windowStart, static_cast<uint8_t>(status | ch), d1, d2);
  });
  return i;
}

// Queue lock: one track's events due in [windowStart, windowEnd], from
// slot `i` on, written through `cursor`, keeping room for the note-offs of
// the port's `held` notes (which it updates). Returns the slot after the
// window. The note table changes only with what reaches the queue, except
// that a note-on withheld by mute or solo still counts as held (its
// note-off goes out on this path), so that lifting the mute can sound it.
//
// kPlain: the track is not silenced and owes no note-off, which is nearly
// always so; the walk then carries neither question. What the walk changes
// more than once (the write position, the held count) stays in locals
// until it ends.
template <bool kPlain>
[[gnu::always_inline]] inline uint32_t WalkTrackLocked(PlaybackState& pb, int32_t t, const SeqEvent* events,
                                                       uint32_t i, uint32_t count, uint32_t windowStart,
                                                       uint32_t windowEnd, uint8_t ch, int32_t scale, bool silenced,
                                                       QueueCursor& cursor, uint32_t& held) {
  ExpectHeld(LockRank::kQueue);
  QueueCursor out = cursor;
  uint8_t* const heldVelocity = pb.queueHeld[t];
  const uint8_t* const owed = (!kPlain && pb.queueOwedCount[t] != 0) ? pb.queueOwed[t] : nullptr;
  const SeqEvent* e = events + i;
  const SeqEvent* const end = events + count;
  const uint32_t heldBefore = held;
  uint32_t portHeld = held;
  for (; e < end; ++e) {
    const uint32_t sample = e->sample;
    if (sample > windowEnd) break;
    const uint8_t kind = e->status;
    if (sample < windowStart || !IsChannelMessage(kind)) continue;
    const auto status = static_cast<uint8_t>(kind | ch);
    const auto note = static_cast<uint8_t>(e->data1 & kDataMask);
    const bool sends = kPlain || !silenced || SendsWhenSilenced(PlayPath::kQueue, kind);
    if (kind == kNoteOn) {
      if (!kPlain && owed != nullptr && owed[note] != 0) {
        ++out.q->dropped;  // its last note-off is still owed: this one would be cut by it
        continue;
      }
      const uint8_t velocity = e->data2;
      // Room for its own note-off too (one slot more than needed when the
      // note is held already: the table is not read before the write).
      if (sends && !out.Put(portHeld + 1, sample, status, note,
                            static_cast<uint8_t>(ScaleVelocity(velocity, scale) & kDataMask)))
        continue;
      if (velocity == 0) continue;
      portHeld += heldVelocity[note] == 0 ? 1u : 0u;
      heldVelocity[note] = velocity;
    } else if (kind == kNoteOff && heldVelocity[note] != 0) {
      if (!sends || out.Put(0, sample, status, note, e->data2 & kDataMask)) {
        heldVelocity[note] = 0;
        --portHeld;
        if (!kPlain && owed != nullptr && owed[note] != 0) {
          pb.queueOwed[t][note] = 0;
          --pb.queueOwedCount[t];
          --pb.queueOwedNotes;
        }
      } else {
        OweQueueNoteOff(pb, t, note);
      }
    } else if (sends) {
      out.Put(portHeld, sample, status, note, IsOneDataByte(kind) ? uint8_t{0} : e->data2 & kDataMask);
    }
  }
  // The track's count moved with the port's.
  pb.queueHeldCount[t] = static_cast<uint16_t>(pb.queueHeldCount[t] + portHeld - heldBefore);
  held = portHeld;
  cursor = out;
  return static_cast<uint32_t>(e - events);
}

}  // namespace

bool FillQueueLocked(Plugin& p, uint32_t hostPort, uint32_t windowStart, uint32_t windowEnd, bool addEvents) {
  ExpectHeld(p.locks.queue);
  if (hostPort >= static_cast<uint32_t>(kHostPortCount)) return false;
  PortQueue& q = p.queues.queue[hostPort];
  if (!IsRegistered(q)) return false;
  PlaybackState& pb = p.engine.playback;
  // While a command rewrites the session nothing of it is read: the fill
  // delivers only what was queued since the last one, and the window counts
  // as played.
  if (pb.suspended.load(std::memory_order_acquire) > 0) {
    NoteWindowLocked(p, hostPort, windowStart, windowEnd);
    return true;
  }
  if (!addEvents || !pb.routingValid) return AnyTrackRoutedLive(p, hostPort);
  const uint32_t routedCount = pb.routedCount[hostPort];
  if (routedCount == 0) return false;
  const uint8_t* routed = pb.routed[hostPort];

  // A jump releases what sounds, seeks and chases again.
  const bool jump = NoteWindowLocked(p, hostPort, windowStart, windowEnd);

  const TrackSettings& s = p.store.settings;
  const bool punchPhase = pb.punchPhase == 1;
  const bool anySolo = pb.soloedTracks.load(std::memory_order_relaxed) > 0;
  // Each track's next events lie in memory of their own: ask for all of
  // them before walking the first. Note-offs owed from the last fill go out
  // before anything else of the port; then the queue keeps room for the
  // note-offs of every note the port's tracks hold.
  if (pb.queueOwedNotes != 0) RetryOwedNoteOffsLocked(p, routed, routedCount, windowStart);
  uint32_t held = 0;
  for (uint32_t r = 0; r < routedCount; ++r) {
    const int32_t t = routed[r];
    const EventArray& a = p.store.tracks[t];
    const uint32_t i = pb.queueIndex[t];
    if (a.events != nullptr && i < a.count) __builtin_prefetch(&a.events[i]);
    held += pb.queueHeldCount[t];
  }
  QueueCursor out(q);
  for (uint32_t r = 0; r < routedCount; ++r) {
    const int32_t t = routed[r];
    const int32_t channel = ChannelOf(p, t);
    if (channel == kNoChannel || HostPortOfTrack(p, t) != static_cast<int32_t>(hostPort)) continue;
    uint32_t i = pb.queueIndex[t];
    if (i == kNoPlayIndex) continue;
    const EventArray& a = p.store.tracks[t];
    if (a.events == nullptr) continue;
    const uint8_t ch = static_cast<uint8_t>(channel);
    if (jump) {
      out.Store();
      i = QueueJumpLocked(p, t, q, ch, windowStart, held);
      out = QueueCursor(q);
    }
    const SeqEvent* events = a.events;
    const uint32_t count = a.count;
    if (i > count) i = count;
    if (pb.volumeResend[t].load(std::memory_order_relaxed) > 0) {
      int32_t v = s.volume[t];
      v = v < 0 ? 0 : (v > 127 ? 127 : v);
      out.Put(held, windowStart, kController | ch, kCcVolume, static_cast<uint8_t>(v));
      pb.volumeResend[t].fetch_sub(1, std::memory_order_relaxed);
    }
    // Nothing of the track is due in this window: it stays where it is.
    if (i < count && events[i].sample > windowEnd) continue;
    if (punchPhase && pb.punchMute[t] != 0) {
      // Punched out: the track's events in the window are passed over.
      while (i < count && events[i].sample <= windowEnd) ++i;
    } else {
      const bool silenced = (anySolo && s.soloCount[t] == 0) || s.muteCount[t] != 0;
      const int32_t scale = s.velocityScale[t];
      if (!silenced && pb.queueOwedCount[t] == 0)
        i = WalkTrackLocked<true>(pb, t, events, i, count, windowStart, windowEnd, ch, scale, false, out, held);
      else
        i = WalkTrackLocked<false>(pb, t, events, i, count, windowStart, windowEnd, ch, scale, silenced, out, held);
    }
    pb.queueIndex[t] = i;
    // The next buffer starts here: bring its events in now, while nothing waits.
    if (i + 4 < count) __builtin_prefetch(&events[i + 4]);
  }
  out.Store();
  return true;
}

void QueueControllerReset(Plugin& p, uint32_t hostPort) {
  if (hostPort >= static_cast<uint32_t>(kHostPortCount)) return;
  Lock queue(p.locks.queue);
  PortQueue& q = p.queues.queue[hostPort];
  if (!IsRegistered(q) || p.engine.playback.suspended.load(std::memory_order_acquire) > 0) return;
  for (int t = 0; t < kTrackCount; ++t) {
    const int32_t channel = ChannelOf(p, t);
    if (channel == kNoChannel || HostPortOfTrack(p, t) != static_cast<int32_t>(hostPort)) continue;
    const uint8_t ch = static_cast<uint8_t>(channel);
    QueueWriteLocked(q, 0, kController | ch, kCcAllNotesOff, 0);
    QueueWriteLocked(q, 0, kController | ch, kCcSustain, 0);
    QueueWriteLocked(q, 0, kController | ch, kCcResetAll, 0);
    QueueWriteLocked(q, 0, kPitchBend | ch, kPitchBendCentreLsb, kPitchBendCentreMsb);
    ForgetQueueNotes(p.engine.playback, t);
  }
  QueueTerminateLocked(q);
}

bool StopPlayback(Plugin& p, bool deviceReset) {
  {
    Lock output(p.locks.output);
    PlaybackState& pb = p.engine.playback;
    if (pb.suspended.load(std::memory_order_acquire) > 0) return false;
    p.host.stopPending = false;
    // Read by the input callback without a lock.
    std::atomic_ref<int32_t>(p.host.playbackTempoOffset).store(0, std::memory_order_relaxed);
    // Requests left from the run are applied now rather than at the start of
    // the next one.
    ApplyPendingChangesLocked(p, false);
    for (int t = 0; t < kTrackCount; ++t) {
      if (ChannelOf(p, t) == kNoChannel || !TrackOnWindowsDevice(p, t)) continue;
      ReleaseHeldNotesLocked(p, t, kDeviceNotes);
      SendToTrackLocked(p, t, kController, kCcSustain, 0);
      SendToTrackLocked(p, t, kController, kCcResetAll, 0);
      SendToTrackLocked(p, t, kPitchBend, kPitchBendCentreLsb, kPitchBendCentreMsb);
    }
    FlushBatchesLocked(p);
    if (deviceReset) {
      MidiDevices& m = p.platform.midi;
      for (OutputPort& o : p.engine.outputs)
        if (o.handle != 0 && m.resetOutput != nullptr) m.resetOutput(m.context, o.handle);
    }
    std::memset(pb.heldNotes, 0, sizeof pb.heldNotes);
    Lock queue(p.locks.queue);
    // The notes a host port still sounds (their note-offs owed to a full
    // queue) get their note-offs now, for the host's next fill.
    for (int t = 0; t < kTrackCount; ++t) ReleaseHeldNotesLocked(p, t, kQueueNotes);
    ForgetAllQueueNotes(pb);
    bool dropped = false;
    for (uint32_t k = 0; k < static_cast<uint32_t>(kHostPortCount); ++k) {
      const PortQueue& q = p.queues.queue[k];
      // A queue registered again during the run counts from 0.
      const uint32_t n = q.dropped >= pb.dropsAtRunStart[k] ? q.dropped - pb.dropsAtRunStart[k] : q.dropped;
      pb.runDrops[k].store(IsRegistered(q) ? n : 0);
      pb.dropsAtRunStart[k] = q.dropped;
      dropped = dropped || (IsRegistered(q) && n != 0);
    }
    if (dropped) p.engine.deferred.queueDrops.store(true);
    DetachPositionsLocked(p);
    p.engine.deferred.keyLights.store(true);
  }
  if (p.engine.discardTempoNudge != nullptr) p.engine.discardTempoNudge(p);
  return true;
}

void DeviceStep(Plugin& p) {
  bool nudged = false;
  bool keyLightsChanged = false;
  bool meters = false;
  {
    Lock output(p.locks.output);
    PlaybackState& pb = p.engine.playback;
    const uint32_t position = p.host.lastPosition;
    // While a command rewrites the session the step waits (pending changes
    // included); the run is found again when the command ends.
    const bool suspended = pb.suspended.load(std::memory_order_acquire) > 0;
    if (!suspended && p.engine.applyTempoNudgeLocked != nullptr) {
      Lock queue(p.locks.queue);
      nudged = p.engine.applyTempoNudgeLocked(p, position);
    }
    if (!suspended) ApplyPendingChangesLocked(p, true);
    if (suspended || pb.playingCount == 0) {
      // nothing plays in this run, or not now
    } else {
      const int64_t limit64 = static_cast<int64_t>(position) + p.host.playbackTempoOffset;
      const uint32_t limit = limit64 < 0 ? 0u : (limit64 > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(limit64));
      const bool jump = IsDeviceJump(p, position);
      pb.lastStepPosition = position;
      pb.lastStepLimit = limit;
      pb.stepSeen = true;
      const TrackSettings& s = p.store.settings;
      const int32_t currentTrack =
          (p.store.currentRow >= 0 && p.store.currentRow < kTrackCount) ? p.store.rowOrder[p.store.currentRow] : -1;
      const bool punchPhase = pb.punchPhase == 1;
      for (int t = 0; t < kTrackCount; ++t) {
        uint32_t i = pb.deviceIndex[t];
        if (i == kNoPlayIndex || ChannelOf(p, t) == kNoChannel || PortOf(p, t) < 0) continue;
        const EventArray& a = p.store.tracks[t];
        if (a.events == nullptr) continue;
        const bool onDevice = TrackOnWindowsDevice(p, t);
        if (jump) {
          // As at the start of play: what sounds ends, and the controllers
          // take the values they have at the new position.
          ReleaseHeldNotesLocked(p, t, kDeviceNotes);
          i = LowerBound(a, limit);
          if (onDevice) ChaseTrackLocked(p, t, i);
        }
        if (i > a.count) i = a.count;
        if (onDevice && pb.volumeResend[t].load() > 0) {
          int32_t v = s.volume[t];
          v = v < 0 ? 0 : (v > 127 ? 127 : v);
          SendToTrackLocked(p, t, kController, kCcVolume, static_cast<uint8_t>(v));
          pb.volumeResend[t].fetch_sub(1);
        }
        const bool silenced = TrackSilenced(p, t);
        const bool punchMuted = punchPhase && pb.punchMute[t] != 0;
        for (; i < a.count; ++i) {
          const SeqEvent& e = a.events[i];
          if (e.sample > limit) break;
          if (punchMuted || !IsChannelMessage(e.status)) continue;
          uint8_t data2 = e.data2;
          const bool sends = !silenced || SendsWhenSilenced(PlayPath::kDevice, e.status);
          if (e.status == kNoteOn) {
            pb.heldNotes[t][e.data1 & kDataMask] = e.data2;
            if (!sends) continue;
            if (t == currentTrack) keyLightsChanged = true;
            data2 = ScaleVelocity(e.data2, s.velocityScale[t]);
          } else if (e.status == kNoteOff) {
            if (t == currentTrack) keyLightsChanged = true;
            pb.heldNotes[t][e.data1 & kDataMask] = 0;
            if (!sends) continue;
          } else if (!sends) {
            continue;
          }
          if (onDevice) SendToTrackLocked(p, t, e.status, e.data1, data2);
        }
        pb.deviceIndex[t] = i;
      }
      FlushBatchesLocked(p);
      pb.stepCounter = (pb.stepCounter + 1) % 4;
      meters = pb.stepCounter == 0;
    }
  }
  if (nudged && p.engine.finishTempoNudge != nullptr) p.engine.finishTempoNudge(p);
  if (keyLightsChanged) PostToRedrawWorker(p.threads, kMsgKeyLights, -2);
  if (meters) PostToRedrawWorker(p.threads, kMsgLevelMeters, -1);
  DeliverDeferred(p, true);
}
