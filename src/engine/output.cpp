/*
 * Sends a track's MIDI messages to a Windows device or a host port queue, and keeps the queue
 * path's note and routing tables. SendToTrackLocked resolves channel and port from the settings,
 * then hands the message to the device or, under the queue lock, to QueueNowLocked.
 * ReleaseHeldNotesLocked turns the note tables into note-offs on either path. Sections that run
 * under a lock leave redraws and host notices as flags in engine.deferred, which DeliverDeferred
 * takes and acts on once the locks are dropped.
 */
#include "engine/output.h"

#include <atomic>
#include <cstdio>

#include "host/host_services.h"
#include "host/worker_posts.h"

namespace engine_out {

// The host may read the queue meanwhile, so the new terminator goes into the
// next slot first, then the message's bytes, and last its sample over the
// old terminator: a reader sees either the old end or the whole message.
bool QueueNowLocked(PortQueue& q, uint8_t status, uint8_t data1, uint8_t data2) {
  ExpectHeld(LockRank::kQueue);
  if (!IsRegistered(q)) return false;
  // The terminator needs a slot of its own behind the messages, so a queue of capacity 4 takes
  // four messages and refuses the fifth, counting it in dropped.
  if (QueuedMessageCount(q) >= q.capacity) {
    ++q.dropped;
    return false;
  }
  const bool oneByte = IsOneDataByte(StatusKind(status));
  uint8_t* at = q.buffer + q.writeBytes;
  const uint32_t end = kQueueTerminator;
  std::memcpy(at + sizeof(QueueMessage), &end, sizeof end);  // fits: capacity leaves room for it
  const uint8_t tail[4] = {status, static_cast<uint8_t>(data1 & kDataMask),
                           oneByte ? uint8_t{0} : static_cast<uint8_t>(data2 & kDataMask), 0};
  std::memcpy(at + 4, tail, sizeof tail);
  // Keeps the stores of the terminator and the message bytes from moving below the store of the
  // sample, which is what makes the message visible.
  std::atomic_thread_fence(std::memory_order_release);
  const uint32_t sample = 0;
  std::memcpy(at, &sample, sizeof sample);
  q.writeBytes += sizeof(QueueMessage);
  return true;
}

void ForgetQueueNotes(PlaybackState& pb, int32_t t) {
  std::memset(pb.queueHeld[t], 0, kNoteCount);
  std::memset(pb.queueOwed[t], 0, kNoteCount);
  pb.queueHeldCount[t] = 0;
  // queueOwedNotes is the total over the tracks, so this track's share must come off before its
  // own count is zeroed on the next line.
  pb.queueOwedNotes -= pb.queueOwedCount[t];
  pb.queueOwedCount[t] = 0;
}

void ForgetAllQueueNotes(PlaybackState& pb) {
  for (int t = 0; t < kTrackCount; ++t) ForgetQueueNotes(pb, t);
}

void ReleaseHeldNotesLocked(Plugin& p, int32_t t, uint32_t which, QueueTiming when) {
  if ((which & kDeviceNotes) != 0) ExpectHeld(p.locks.output);
  if ((which & kQueueNotes) != 0) ExpectHeld(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  const int32_t channel = ChannelOf(p, t);
  if ((which & kDeviceNotes) != 0) {
    uint8_t* held = pb.heldNotes[t];
    // Only a Windows device gets note-offs here. For a virtual port SendToTrackLocked would take
    // the queue lock, which the caller may already hold.
    if (channel != kNoChannel && TrackOnWindowsDevice(p, t)) {
      for (int n = 0; n < kNoteCount; ++n)
        if (held[n] != 0) SendToTrackLocked(p, t, kNoteOff, static_cast<uint8_t>(n), kReleaseVelocity);
    }
    std::memset(held, 0, kNoteCount);
  }
  if ((which & kQueueNotes) == 0 || channel == kNoChannel) return;
  // The two counts spare a walk through the note table for a track that holds and owes nothing.
  if (pb.queueHeldCount[t] == 0 && pb.queueOwedCount[t] == 0) return;
  const int32_t hp = HostPortOfTrack(p, t);
  if (hp < 0) return;
  PortQueue& q = p.queues.queue[hp];
  const bool owedOnly = (which & kOwedOnly) != 0;
  const auto status = static_cast<uint8_t>(kNoteOff | channel);
  for (int n = 0; n < kNoteCount; ++n) {
    const auto note = static_cast<uint8_t>(n);
    if (pb.queueHeld[t][n] == 0 && pb.queueOwed[t][n] == 0) continue;
    if (owedOnly && pb.queueOwed[t][n] == 0) continue;
    const bool written = when.inFill ? QueueWriteLocked(q, when.sample, status, note, kReleaseVelocity)
                                     : QueueNowLocked(q, status, note, kReleaseVelocity);
    // A note leaves the tables only once its note-off is in the queue. If the queue is full it
    // stays held and becomes owed, so a later call with kOwedOnly finds it again.
    if (written) EndQueueNote(pb, t, note);
    else OweQueueNoteOff(pb, t, note);
  }
}

void RebuildRoutingLocked(Plugin& p) {
  ExpectHeld(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  for (uint32_t& n : pb.routedCount) n = 0;
  for (int t = 0; t < kTrackCount; ++t) {
    if (ChannelOf(p, t) == kNoChannel) continue;
    const int32_t hp = HostPortOfTrack(p, t);
    if (hp < 0) continue;
    pb.routed[hp][pb.routedCount[hp]++] = static_cast<uint8_t>(t);
  }
  pb.routingValid = true;
}

bool AnyTrackRoutedLive(const Plugin& p, uint32_t hostPort) {
  for (int t = 0; t < kTrackCount; ++t)
    if (ChannelOf(p, t) != kNoChannel && HostPortOfTrack(p, t) == static_cast<int32_t>(hostPort)) return true;
  return false;
}

// Work left by a locked section: host services and redraws, with no lock
// held.
void DeliverDeferred(Plugin& p, bool post) {
  DeferredNotices& d = p.engine.deferred;
  for (int w = 0; w < 4; ++w) {
    // Taking the whole word at once means a row flagged during the loop is kept for the next
    // delivery. Bit 5 of word 2 is track 2 * 32 + 5 = 69, matching DeferRowRedraw.
    uint32_t bits = d.rowsToRedraw[w].exchange(0);
    while (bits != 0) {
      const int b = __builtin_ctz(bits);
      bits &= bits - 1;
      const int32_t t = w * 32 + b;
      Draw(p, &WorkerDraws::redrawTrackRow, t);
      Draw(p, &WorkerDraws::showTrackPatch, t);
    }
  }
  if (d.keyLights.exchange(false)) {
    if (post) PostToRedrawWorker(p.threads, kMsgKeyLights, -2);
    else Draw(p, &WorkerDraws::clearKeyLights);
  }
  // A project the host loads is no change to it.
  if (d.sessionChanged.exchange(false) && !std::atomic_ref<bool>(p.host.loadingProject).load()) {
    if (post) PostHostService(p, kSvcSessionChanged, 0);
    else NotifySessionChanged(p);
  }
  if (d.queueDrops.exchange(false) && HasDraw(p, &WorkerDraws::queueDropNotice)) {
    char text[kQueueDropNoticeBytes];
    if (QueueDropNoticeText(p.engine.playback, text, sizeof text)) Draw(p, &WorkerDraws::queueDropNotice, text);
  }
}

}  // namespace engine_out

using namespace engine_out;

void SendToTrackLocked(Plugin& p, int32_t t, uint8_t status, uint8_t data1, uint8_t data2) {
  ExpectHeld(p.locks.output);
  if (!IsValidTrack(t) || !IsChannelMessage(status)) return;
  const int32_t channel = ChannelOf(p, t);
  const int32_t port = PortOf(p, t);
  if (channel == kNoChannel || port < 0) return;
  // The track's channel replaces whatever channel the caller's status carried.
  const uint8_t full = static_cast<uint8_t>((StatusKind(status)) | channel);
  OutputPort& o = p.engine.outputs[port];
  if (IsWindowsDevice(o.outDevice)) {
    DeviceSendLocked(p, o, full, data1, data2);
  } else if (IsVirtualDevice(o.outDevice)) {
    if (p.host.transportMode == kModeStopped) return;
    Lock queue(p.locks.queue);
    QueueNowLocked(p.queues.queue[o.outDevice - kFirstVirtualDevice], full, data1, data2);
  }
}

void RebuildRouting(Plugin& p) {
  Lock queue(p.locks.queue);
  RebuildRoutingLocked(p);
}

bool QueueDropNoticeText(const PlaybackState& pb, char* text, uint32_t size) {
  if (text == nullptr || size == 0) return false;
  text[0] = '\0';
  uint32_t used = 0;
  for (uint32_t k = 0; k < static_cast<uint32_t>(kHostPortCount); ++k) {
    const uint32_t n = pb.runDrops[k].load();
    if (n == 0) continue;
    const int w = std::snprintf(text + used, size - used, kQueueDropLineFormat, static_cast<unsigned>(k + 1),
                                static_cast<unsigned>(n));
    // snprintf returns the length it wanted, so a result that reaches the remaining space means
    // the line was cut. The notice then ends without the advice, and counts as text only if an
    // earlier line fit. This also keeps used below size, so size - used never wraps.
    if (w < 0 || static_cast<uint32_t>(w) >= size - used) return used != 0;
    used += static_cast<uint32_t>(w);
  }
  if (used == 0) return false;
  std::snprintf(text + used, size - used, "%s", kQueueDropAdvice);
  return true;
}
