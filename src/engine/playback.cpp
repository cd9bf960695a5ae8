#include "engine/playback.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/ports.h"
#include "engine/recording.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/worker_threads.h"
#include "model/midi.h"
#include "patches/patch_database.h"

namespace {

using Lock = LockGuard;

constexpr uint8_t kFirstChannelModeCc = kCcFirstChannelMode;

// The chase sends controllers in ascending number, except that the RPN and
// NRPN selects (98-101) go just before data entry (6 and 38), so the data
// lands on the selected parameter; channel-mode messages (120-127) are never
// chased.
struct ChaseOrder {
  uint8_t cc[kFirstChannelModeCc];
  constexpr ChaseOrder() : cc() {
    int n = 0;
    for (int c = 0; c <= 5; ++c) cc[n++] = static_cast<uint8_t>(c);
    for (int c = 98; c <= 101; ++c) cc[n++] = static_cast<uint8_t>(c);
    for (int c = 6; c <= 97; ++c) cc[n++] = static_cast<uint8_t>(c);
    for (int c = 102; c < kFirstChannelModeCc; ++c) cc[n++] = static_cast<uint8_t>(c);
  }
};
constexpr ChaseOrder kChaseOrder;

bool IsOneDataByte(uint8_t kind) { return HasOneDataByte(kind); }
// Channel messages only: system messages never take a channel.
bool IsChannelMessage(uint8_t status) { return IsChannelStatus(status); }

int32_t ChannelOf(const Plugin& p, int32_t t) {
  const int32_t c = p.store.settings.channel[t];
  return IsValidChannel(c) ? c : kNoChannel;
}

int32_t PortOf(const Plugin& p, int32_t t) {
  const int32_t port = p.store.settings.outputPort[t];
  return IsValidPort(port) ? port : -1;
}

// The host port index a track's output port serves, or -1.
int32_t HostPortOfTrack(const Plugin& p, int32_t t) { return HostPortOfOutput(p.engine, PortOf(p, t)); }

bool TrackOnWindowsDevice(const Plugin& p, int32_t t) {
  const int32_t port = PortOf(p, t);
  return port >= 0 && IsWindowsDevice(p.engine.outputs[port].outDevice);
}

// First slot whose sample is >= `sample` (count when none).
uint32_t LowerBound(const EventArray& a, uint32_t sample) {
  uint32_t lo = 0, hi = a.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (a.events[mid].sample < sample) lo = mid + 1; else hi = mid;
  }
  return lo;
}

bool TrackSilenced(const Plugin& p, int32_t t) {
  const TrackSettings& s = p.store.settings;
  return (p.engine.playback.soloedTracks.load(std::memory_order_relaxed) > 0 && s.soloCount[t] == 0) ||
         s.muteCount[t] != 0;
}

void DeferRowRedraw(Plugin& p, int32_t t) {
  p.engine.deferred.rowsToRedraw[t / 32].fetch_or(1u << (t % 32));
}

// ---- Windows device output (output lock) ----

void SendLongLocked(Plugin& p, OutputPort& o) {
  ExpectHeld(p.locks.output);
  if (o.batchCount == 0) return;
  MidiDevices& m = p.platform.midi;
  if (o.handle != 0 && m.sendLong != nullptr) m.sendLong(m.context, o.handle, o.batch, o.batchCount);
  o.batchCount = 0;
}

void DeviceSendLocked(Plugin& p, OutputPort& o, uint8_t status, uint8_t data1, uint8_t data2) {
  ExpectHeld(p.locks.output);
  if (o.handle == 0) return;
  const bool oneByte = IsOneDataByte(StatusKind(status));
  data1 &= 0x7F;
  data2 = oneByte ? 0 : static_cast<uint8_t>(data2 & kDataMask);
  MidiDevices& m = p.platform.midi;
  if (o.shortMsgMode != 0 || o.batch == nullptr) {
    if (m.sendShort != nullptr)
      m.sendShort(m.context, o.handle, static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) |
                                           (static_cast<uint32_t>(data2) << 16));
    return;
  }
  const uint32_t length = oneByte ? 2u : 3u;
  // A batch never grows past its buffer: a message that does not fit sends
  // what is waiting first.
  if (o.batchCount + length > kBatchBytes) SendLongLocked(p, o);
  o.batch[o.batchCount++] = status;
  o.batch[o.batchCount++] = data1;
  if (!oneByte) o.batch[o.batchCount++] = data2;
}

// ---- Virtual port output (queue lock) ----

// A message queued between fills: sample 0, then the terminator. The host
// may read the queue meanwhile, so the new terminator goes into the next slot
// first, then the message's bytes, and last its sample over the old
// terminator: a reader sees either the old end or the whole message.
void QueueNowLocked(PortQueue& q, uint8_t status, uint8_t data1, uint8_t data2) {
  ExpectHeld(LockRank::kQueue);
  if (!IsRegistered(q)) return;
  if (QueuedMessageCount(q) >= q.capacity) {
    ++q.dropped;
    return;
  }
  const bool oneByte = IsOneDataByte(StatusKind(status));
  uint8_t* at = q.buffer + q.writeBytes;
  const uint32_t end = kQueueTerminator;
  std::memcpy(at + sizeof(QueueMessage), &end, sizeof end);  // fits: capacity leaves room for it
  const uint8_t tail[4] = {status, static_cast<uint8_t>(data1 & kDataMask),
                           oneByte ? uint8_t{0} : static_cast<uint8_t>(data2 & kDataMask), 0};
  std::memcpy(at + 4, tail, sizeof tail);
  std::atomic_thread_fence(std::memory_order_release);
  const uint32_t sample = 0;
  std::memcpy(at, &sample, sizeof sample);
  q.writeBytes += sizeof(QueueMessage);
}

// Note-offs for every note the queue path holds on a track, at `sample`.
void ReleaseQueueHeldLocked(Plugin& p, int32_t t, PortQueue& q, uint32_t sample, uint8_t channel) {
  ExpectHeld(p.locks.queue);
  uint8_t* held = p.engine.playback.queueHeld[t];
  for (int n = 0; n < kNoteCount; ++n) {
    if (held[n] == 0) continue;
    QueueWriteLocked(q, sample, static_cast<uint8_t>(kNoteOff | channel), static_cast<uint8_t>(n), kReleaseVelocity);
    held[n] = 0;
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

int32_t SoloedCountFromSettings(const Plugin& p) {
  int32_t n = 0;
  for (int t = 0; t < kTrackCount; ++t) n += p.store.settings.soloCount[t] != 0;
  return n;
}

void SetSoloedCount(Plugin& p, int32_t n) {
  const int32_t before = p.engine.playback.soloedTracks.exchange(n);
  if (before == 0 && n > 0) AddBlinkUser(p);
  if (before > 0 && n == 0) RemoveBlinkUser(p);
}

// ---- Per-track output (output lock) ----

void SilenceTrackLocked(Plugin& p, int32_t t, bool withBend) {
  ExpectHeld(p.locks.output);
  const int32_t channel = ChannelOf(p, t);
  const int32_t port = PortOf(p, t);
  if (channel == kNoChannel || port < 0) return;
  PlaybackState& pb = p.engine.playback;
  const uint8_t ch = static_cast<uint8_t>(channel);
  const int32_t hp = HostPortOfTrack(p, t);
  if (hp >= 0) {
    Lock queue(p.locks.queue);
    if (p.host.transportMode != kModeStopped) {
      PortQueue& q = p.queues.queue[hp];
      if (IsRegistered(q)) {
        ReleaseQueueHeldLocked(p, t, q, 0, ch);
        QueueNowLocked(q, kController | ch, kCcSustain, 0);
        if (withBend) QueueNowLocked(q, kPitchBend | ch, kPitchBendCentreLsb, kPitchBendCentreMsb);
      }
    }
    std::memset(pb.queueHeld[t], 0, kNoteCount);
  } else {
    for (int n = 0; n < kNoteCount; ++n) {
      if (pb.heldNotes[t][n] == 0) continue;
      SendToTrackLocked(p, t, kNoteOff, static_cast<uint8_t>(n), kReleaseVelocity);
    }
    SendToTrackLocked(p, t, kController, kCcSustain, 0);
    if (withBend) SendToTrackLocked(p, t, kPitchBend, kPitchBendCentreLsb, kPitchBendCentreMsb);
  }
  std::memset(pb.heldNotes[t], 0, kNoteCount);
  p.engine.deferred.keyLights.store(true);
}

void ResoundTrackLocked(Plugin& p, int32_t t) {
  ExpectHeld(p.locks.output);
  const int32_t channel = ChannelOf(p, t);
  if (channel == kNoChannel || PortOf(p, t) < 0) return;
  if (p.store.settings.muteCount[t] != 0) return;
  PlaybackState& pb = p.engine.playback;
  const int32_t hp = HostPortOfTrack(p, t);
  if (hp >= 0) {
    Lock queue(p.locks.queue);
    if (p.host.transportMode == kModeStopped) return;
    PortQueue& q = p.queues.queue[hp];
    for (int n = 0; n < kNoteCount; ++n)
      if (pb.queueHeld[t][n] != 0)
        QueueNowLocked(q, static_cast<uint8_t>(kNoteOn | channel), static_cast<uint8_t>(n), pb.queueHeld[t][n]);
    return;
  }
  for (int n = 0; n < kNoteCount; ++n)
    if (pb.heldNotes[t][n] != 0) SendToTrackLocked(p, t, kNoteOn, static_cast<uint8_t>(n), pb.heldNotes[t][n]);
}

void SilenceOthersLocked(Plugin& p, int32_t t) {
  ExpectHeld(p.locks.output);
  if (p.host.transportMode != kModePlaying) return;
  for (int o = 0; o < kTrackCount; ++o) {
    if (o == t || p.store.settings.muteCount[o] != 0) continue;
    if (p.engine.playback.deviceIndex[o] == kNoPlayIndex) continue;
    SilenceTrackLocked(p, o, false);
  }
}

void SendBankAndProgramLocked(Plugin& p, int32_t t) {
  ExpectHeld(p.locks.output);
  if (!IsValidTrack(t)) return;
  const TrackSettings& s = p.store.settings;
  const int32_t bank = s.bank[t];
  if (bank >= 0 && bank <= 16383) {
    uint8_t msb = 0, lsb = 0;
    BankControllers(BankFormatFor(p, PortOf(p, t), ChannelOf(p, t)), static_cast<uint32_t>(bank), msb, lsb);
    SendToTrackLocked(p, t, kController, kCcBankMsb, msb);
    SendToTrackLocked(p, t, kController, kCcBankLsb, lsb);
  }
  const int32_t program = s.program[t];
  if (program >= 0 && program <= 127) SendToTrackLocked(p, t, kProgramChange, static_cast<uint8_t>(program), 0);
}

void SendTrackPatchLocked(Plugin& p, int32_t t) {
  ExpectHeld(p.locks.output);
  if (ChannelOf(p, t) == kNoChannel || PortOf(p, t) < 0) return;
  TrackSettings& s = p.store.settings;
  if (s.bank[t] != kNoBank || s.program[t] != kNoProgram) {
    for (int o = 0; o < kTrackCount; ++o) {
      if (o == t || s.channel[o] != s.channel[t] || s.outputPort[o] != s.outputPort[t]) continue;
      if (s.bank[o] == kNoBank && s.program[o] == kNoProgram) continue;
      s.bank[o] = kNoBank;
      s.program[o] = kNoProgram;
      DeferRowRedraw(p, o);
    }
  }
  SendBankAndProgramLocked(p, t);
  p.host.sessionPresent = true;
  p.engine.deferred.sessionChanged.store(true);
}

// The controller chase of one playing track: volume, then the last value of
// every controller met before its play position, the last program change
// and the last pitch bend.
void ChaseTrackLocked(Plugin& p, int32_t t, uint32_t upTo) {
  ExpectHeld(p.locks.output);
  const EventArray& a = p.store.tracks[t];
  int16_t lastCc[kControllerCount];
  for (int16_t& v : lastCc) v = -1;
  int16_t lastProgram = -1;
  int32_t lastBend = -1;
  for (uint32_t i = 0; i < upTo && i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    switch (e.status) {
      case kController: lastCc[e.data1 & kDataMask] = e.data2 & kDataMask; break;
      case kProgramChange: lastProgram = e.data1 & kDataMask; break;
      case kPitchBend: lastBend = (e.data1 & kDataMask) | ((e.data2 & kDataMask) << 8); break;
      default: break;
    }
  }
  int32_t volume = p.store.settings.volume[t];
  volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
  SendToTrackLocked(p, t, kController, kCcVolume, static_cast<uint8_t>(volume));
  for (uint8_t cc : kChaseOrder.cc)
    if (lastCc[cc] >= 0) SendToTrackLocked(p, t, kController, cc, static_cast<uint8_t>(lastCc[cc]));
  if (lastProgram >= 0) SendToTrackLocked(p, t, kProgramChange, static_cast<uint8_t>(lastProgram), 0);
  if (lastBend >= 0)
    SendToTrackLocked(p, t, kPitchBend, static_cast<uint8_t>(lastBend & 0xFF), static_cast<uint8_t>(lastBend >> 8));
}

// ---- Pending changes (output lock) ----

void ApplyPendingChangesLocked(Plugin& p, bool playing) {
  ExpectHeld(p.locks.output);
  PendingChanges& pc = p.engine.playback.pending;
  if (!pc.any) return;
  pc.any = false;
  TrackSettings& s = p.store.settings;

  for (uint32_t i = 0; i < pc.patchCount; ++i) {
    const PendingPatch& c = pc.patches[i];
    if (!IsValidTrack(c.track)) continue;
    if (s.channel[c.track] != c.channel || s.outputPort[c.track] != c.port) SilenceTrackLocked(p, c.track, true);
    s.outputPort[c.track] = c.port;
    s.channel[c.track] = c.channel;
    s.bank[c.track] = c.bank;
    s.program[c.track] = c.program;
    RebuildRouting(p);
    SendTrackPatchLocked(p, c.track);
    DeferRowRedraw(p, c.track);
  }
  pc.patchCount = 0;

  for (int t = 0; t < kTrackCount; ++t) {
    if (pc.muteOn[t] != 0) {
      pc.muteOn[t] = 0;
      ++s.muteCount[t];
      if (playing) SilenceTrackLocked(p, t, false);
    }
    if (pc.muteOff[t] != 0) {
      pc.muteOff[t] = 0;
      if (s.muteCount[t] > 0) --s.muteCount[t];
      if (playing) ResoundTrackLocked(p, t);
    }
    if (pc.punchMute[t] != 0) {
      pc.punchMute[t] = 0;
      ++p.engine.playback.punchMute[t];
      if (playing) SilenceTrackLocked(p, t, false);
    }
  }

  int32_t soloed = p.engine.playback.soloedTracks.load();
  for (int t = 0; t < kTrackCount; ++t) {
    if (pc.soloOn[t] == 0) continue;
    pc.soloOn[t] = 0;
    if (s.soloCount[t]++ == 0) ++soloed;
    SetSoloedCount(p, soloed);
    if (soloed == 1) SilenceOthersLocked(p, t);
    else if (soloed >= 2 && playing) ResoundTrackLocked(p, t);
  }
  for (int t = 0; t < kTrackCount; ++t) {
    if (pc.soloOff[t] == 0) continue;
    pc.soloOff[t] = 0;
    if (s.soloCount[t] == 0) continue;
    if (--s.soloCount[t] == 0) --soloed;
    SetSoloedCount(p, soloed);
    if (soloed > 0 && playing) SilenceTrackLocked(p, t, false);
  }
  if (pc.soloOffAll) {
    pc.soloOffAll = false;
    for (int t = 0; t < kTrackCount; ++t)
      if (s.soloCount[t] > 0) --s.soloCount[t];
    SetSoloedCount(p, SoloedCountFromSettings(p));
  }
}

// Work left by a locked section: host services and redraws, with no lock
// held. `post` on threads that must not wait for the host's window thread.
void DeliverDeferred(Plugin& p, bool post) {
  DeferredNotices& d = p.engine.deferred;
  for (int w = 0; w < 4; ++w) {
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
    if (post) PostToRedrawWorker(p, kMsgKeyLights, -2);
    else Draw(p, &WorkerDraws::clearKeyLights);
  }
  if (d.sessionChanged.exchange(false)) {
    if (post) PostHostService(p, kSvcSessionChanged, 0);
    else NotifySessionChanged(p);
  }
}

void RequestLocked(Plugin& p) {
  ExpectHeld(p.locks.output);
  p.engine.playback.pending.any = true;
  if (p.host.transportMode != kModePlaying) ApplyPendingChangesLocked(p, false);
}

}  // namespace

// ---- Public operations ----

uint32_t BankFormatFor(const Plugin& p, int32_t port, int32_t channel) {
  if (!IsValidPort(port) || !IsValidChannel(channel)) return kBankMsbLsb;
  const PatchesState& ps = p.patches;
  const int32_t device = ps.instrumentSetup[port][channel];
  if (device < 0 || static_cast<uint32_t>(device) >= ps.deviceCount || device >= static_cast<int32_t>(kMaxPatchDevices))
    return kBankMsbLsb;
  const uint32_t format = ps.devices[device].bankFormat;
  return format <= kLastBankFormat ? format : kBankMsbLsb;
}

void SendToTrackLocked(Plugin& p, int32_t t, uint8_t status, uint8_t data1, uint8_t data2) {
  ExpectHeld(p.locks.output);
  if (!IsValidTrack(t) || !IsChannelMessage(status)) return;
  const int32_t channel = ChannelOf(p, t);
  const int32_t port = PortOf(p, t);
  if (channel == kNoChannel || port < 0) return;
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

void FlushBatchesLocked(Plugin& p) {
  ExpectHeld(p.locks.output);
  for (OutputPort& o : p.engine.outputs) SendLongLocked(p, o);
}

void RebuildRouting(Plugin& p) {
  Lock queue(p.locks.queue);
  RebuildRoutingLocked(p);
}

void DetachPlayback(Plugin& p) {
  Lock output(p.locks.output);
  Lock queue(p.locks.queue);
  DetachPositionsLocked(p);
}

void ResetPlaybackRuntime(Plugin& p) {
  Lock output(p.locks.output);
  Lock queue(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  DetachPositionsLocked(p);
  std::memset(pb.heldNotes, 0, sizeof pb.heldNotes);
  std::memset(pb.queueHeld, 0, sizeof pb.queueHeld);
  for (int32_t& n : pb.punchMute) n = 0;
  for (auto& n : pb.volumeResend) n.store(0);
  for (OutputPort& o : p.engine.outputs) o.batchCount = 0;
  SetSoloedCount(p, SoloedCountFromSettings(p));
}

void StartOfPlayPreparation(Plugin& p, uint32_t playStart) {
  if (!p.host.sessionPresent) {
    DetachPlayback(p);
    return;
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
      for (PortQueue& q : p.queues.queue) q.writeBytes = 0;
      std::memset(pb.queueHeld, 0, sizeof pb.queueHeld);
      RebuildRoutingLocked(p);
    }
    for (int t = 0; t < kTrackCount; ++t) pb.deviceIndex[t] = first[t];
    pb.playingCount = playing;
    pb.stepCounter = 0;
    pb.lastStepPosition = playStart;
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
  if (AnyTrackArmed(p)) PrepareRecording(p, playStart);
  Draw(p, &WorkerDraws::refreshControllerView);
  DeliverDeferred(p, false);
  // No lock is held during the pause, so the engine and position threads run.
  if (p.engine.startSettleMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(p.engine.startSettleMs));
}

bool FillQueueLocked(Plugin& p, uint32_t hostPort, uint32_t windowStart, uint32_t windowEnd, bool addEvents) {
  ExpectHeld(p.locks.queue);
  if (hostPort >= static_cast<uint32_t>(kHostPortCount)) return false;
  PortQueue& q = p.queues.queue[hostPort];
  if (!IsRegistered(q)) return false;
  PlaybackState& pb = p.engine.playback;
  if (!addEvents || !pb.routingValid) return AnyTrackRoutedLive(p, hostPort);
  const uint32_t routedCount = pb.routedCount[hostPort];
  if (routedCount == 0) return false;
  const uint8_t* routed = pb.routed[hostPort];

  // A window that neither starts on the previous end (the shared sample) nor
  // right after it is a jump: release what sounds and seek again.
  // Compared on the host's own positions, so that a tempo nudge (which moves
  // the windows by playbackTempoOffset) is not taken for a jump.
  const uint32_t offset = static_cast<uint32_t>(p.host.playbackTempoOffset);
  const uint32_t hostStart = windowStart - offset;
  const uint32_t lastEnd = pb.lastWindowEnd[hostPort];
  const bool jump = pb.windowSeen[hostPort] && hostStart != lastEnd && hostStart != lastEnd + 1;
  pb.windowSeen[hostPort] = true;
  pb.lastWindowEnd[hostPort] = windowEnd - offset;

  const TrackSettings& s = p.store.settings;
  const bool punchPhase = pb.punchPhase == 1;
  const bool anySolo = pb.soloedTracks.load(std::memory_order_relaxed) > 0;
  // Each track's next events lie in memory of their own: ask for all of
  // them before walking the first.
  for (uint32_t r = 0; r < routedCount; ++r) {
    const int32_t t = routed[r];
    const EventArray& a = p.store.tracks[t];
    const uint32_t i = pb.queueIndex[t];
    if (a.events != nullptr && i < a.count) __builtin_prefetch(&a.events[i]);
  }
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
      ReleaseQueueHeldLocked(p, t, q, windowStart, ch);
      i = LowerBound(a, windowStart);
    }
    if (i > a.count) i = a.count;
    if (pb.volumeResend[t].load(std::memory_order_relaxed) > 0) {
      int32_t v = s.volume[t];
      v = v < 0 ? 0 : (v > 127 ? 127 : v);
      QueueWriteLocked(q, windowStart, kController | ch, kCcVolume, static_cast<uint8_t>(v));
      pb.volumeResend[t].fetch_sub(1, std::memory_order_relaxed);
    }
    const bool silenced = (anySolo && s.soloCount[t] == 0) || s.muteCount[t] != 0;
    const bool punchMuted = punchPhase && pb.punchMute[t] != 0;
    const int32_t scale = s.velocityScale[t];
    uint8_t* held = pb.queueHeld[t];
    const SeqEvent* events = a.events;
    const uint32_t count = a.count;
    for (; i < count; ++i) {
      const SeqEvent& e = events[i];
      if (e.sample > windowEnd) break;
      if (e.sample < windowStart || punchMuted || !IsChannelMessage(e.status)) continue;
      uint8_t data2 = e.data2;
      // The queue's note table follows the track as the device path's does:
      // a note-on withheld by mute or solo still counts as held, so that
      // lifting the mute can sound it.
      if (e.status == kNoteOn) {
        held[e.data1 & kDataMask] = e.data2;
        if (silenced) continue;
        data2 = ScaleVelocity(e.data2, scale);
      } else if (e.status == kNoteOff) {
        held[e.data1 & kDataMask] = 0;
      } else if (IsOneDataByte(e.status)) {
        data2 = 0;
      }
      QueueWriteLocked(q, e.sample, static_cast<uint8_t>(e.status | ch), e.data1 & kDataMask, data2 & kDataMask);
    }
    pb.queueIndex[t] = i;
    // The next buffer starts here: bring its events in now, while nothing waits.
    if (i + 4 < count) __builtin_prefetch(&events[i + 4]);
  }
  return true;
}

void QueueControllerReset(Plugin& p, uint32_t hostPort) {
  if (hostPort >= static_cast<uint32_t>(kHostPortCount)) return;
  Lock queue(p.locks.queue);
  PortQueue& q = p.queues.queue[hostPort];
  if (!IsRegistered(q)) return;
  for (int t = 0; t < kTrackCount; ++t) {
    const int32_t channel = ChannelOf(p, t);
    if (channel == kNoChannel || HostPortOfTrack(p, t) != static_cast<int32_t>(hostPort)) continue;
    const uint8_t ch = static_cast<uint8_t>(channel);
    QueueWriteLocked(q, 0, kController | ch, kCcAllNotesOff, 0);
    QueueWriteLocked(q, 0, kController | ch, kCcSustain, 0);
    QueueWriteLocked(q, 0, kController | ch, kCcResetAll, 0);
    QueueWriteLocked(q, 0, kPitchBend | ch, kPitchBendCentreLsb, kPitchBendCentreMsb);
    std::memset(p.engine.playback.queueHeld[t], 0, 128);
  }
  QueueTerminateLocked(q);
}

void StopOutputs(Plugin& p, bool deviceReset) {
  {
    Lock output(p.locks.output);
    p.host.stopPending = false;
    // Read by the input callback without a lock.
    std::atomic_ref<int32_t>(p.host.playbackTempoOffset).store(0, std::memory_order_relaxed);
    // Requests left from the run are applied now rather than at the start of
    // the next one.
    ApplyPendingChangesLocked(p, false);
    PlaybackState& pb = p.engine.playback;
    for (int t = 0; t < kTrackCount; ++t) {
      if (ChannelOf(p, t) == kNoChannel || !TrackOnWindowsDevice(p, t)) continue;
      for (int n = 0; n < kNoteCount; ++n) {
        if (pb.heldNotes[t][n] == 0) continue;
        SendToTrackLocked(p, t, kNoteOff, static_cast<uint8_t>(n), kReleaseVelocity);
        pb.heldNotes[t][n] = 0;
      }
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
    std::memset(pb.queueHeld, 0, sizeof pb.queueHeld);
    DetachPositionsLocked(p);
    p.engine.deferred.keyLights.store(true);
  }
  if (p.engine.discardTempoNudge != nullptr) p.engine.discardTempoNudge(p);
  FinishRecordingAtStop(p);
  DeliverDeferred(p, true);
}

void DeviceStep(Plugin& p) {
  bool nudged = false;
  bool keyLightsChanged = false;
  bool meters = false;
  {
    Lock output(p.locks.output);
    PlaybackState& pb = p.engine.playback;
    const uint32_t position = p.host.lastPosition;
    if (p.engine.applyTempoNudgeLocked != nullptr) {
      Lock queue(p.locks.queue);
      nudged = p.engine.applyTempoNudgeLocked(p, position);
    }
    ApplyPendingChangesLocked(p, true);
    if (pb.playingCount == 0) {
      // nothing plays in this run
    } else {
      const int64_t limit64 = static_cast<int64_t>(position) + p.host.playbackTempoOffset;
      const uint32_t limit = limit64 < 0 ? 0u : (limit64 > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(limit64));
      // A report that goes back, or forward by more than a second, is a jump:
      // the notes that sound are released and the tracks seek again, instead
      // of sending everything in between in one burst.
      const uint32_t jumpSpan = p.time.base.sampleRate != 0 ? p.time.base.sampleRate : 44100u;
      // The first report of a run may come from before its start (the
      // positions were just set there): only a report far ahead counts.
      const uint32_t last = pb.lastStepPosition;
      const bool jump = position < last ? pb.stepSeen : position - last > jumpSpan;
      pb.lastStepPosition = position;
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
          if (onDevice) {
            for (int n = 0; n < kNoteCount; ++n)
              if (pb.heldNotes[t][n] != 0) SendToTrackLocked(p, t, kNoteOff, static_cast<uint8_t>(n), kReleaseVelocity);
          }
          std::memset(pb.heldNotes[t], 0, kNoteCount);
          i = LowerBound(a, limit);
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
          if (e.status == kNoteOn) {
            pb.heldNotes[t][e.data1 & kDataMask] = e.data2;
            if (silenced) continue;
            if (t == currentTrack) keyLightsChanged = true;
            data2 = ScaleVelocity(e.data2, s.velocityScale[t]);
          } else if (e.status == kNoteOff) {
            if (t == currentTrack) keyLightsChanged = true;
            pb.heldNotes[t][e.data1 & kDataMask] = 0;
            if (silenced) continue;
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
  if (keyLightsChanged) PostToRedrawWorker(p, kMsgKeyLights, -2);
  if (meters) PostToRedrawWorker(p, kMsgLevelMeters, -1);
  DeliverDeferred(p, true);
}

void SendTrackPatch(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  {
    Lock output(p.locks.output);
    SendTrackPatchLocked(p, track);
    FlushBatchesLocked(p);
  }
  DeliverDeferred(p, false);
}

void SendAllTrackPatches(Plugin& p) {
  bool sent = false;
  {
    Lock output(p.locks.output);
    for (int32_t t = 0; t < kTrackCount; ++t) {
      if (ChannelOf(p, t) == kNoChannel || PortOf(p, t) < 0) continue;
      SendBankAndProgramLocked(p, t);
      sent = true;
    }
    FlushBatchesLocked(p);
    if (sent) {
      p.host.sessionPresent = true;
      p.engine.deferred.sessionChanged.store(true);
    }
  }
  DeliverDeferred(p, false);
}

void SilenceTrack(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  {
    Lock output(p.locks.output);
    SilenceTrackLocked(p, track, true);
    FlushBatchesLocked(p);
  }
  DeliverDeferred(p, false);
}

void ReleaseTrackNotes(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  {
    Lock output(p.locks.output);
    SilenceTrackLocked(p, track, false);
    FlushBatchesLocked(p);
  }
  DeliverDeferred(p, false);
}

void ResoundTrack(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  Lock output(p.locks.output);
  ResoundTrackLocked(p, track);
  FlushBatchesLocked(p);
}

void SilenceOthers(Plugin& p, int32_t track) {
  {
    Lock output(p.locks.output);
    SilenceOthersLocked(p, track);
    FlushBatchesLocked(p);
  }
  DeliverDeferred(p, false);
}

namespace {

template <typename Fn>
void Request(Plugin& p, Fn&& set) {
  {
    Lock output(p.locks.output);
    set(p.engine.playback.pending);
    RequestLocked(p);
    FlushBatchesLocked(p);
  }
  DeliverDeferred(p, false);
}

}  // namespace

void RequestMute(Plugin& p, int32_t track, bool on) {
  if (!IsValidTrack(track)) return;
  Request(p, [&](PendingChanges& pc) { (on ? pc.muteOn : pc.muteOff)[track] = 1; });
}

void RequestPunchMute(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  Request(p, [&](PendingChanges& pc) { pc.punchMute[track] = 1; });
}

void RequestSolo(Plugin& p, int32_t track, bool on) {
  if (!IsValidTrack(track)) return;
  Request(p, [&](PendingChanges& pc) { (on ? pc.soloOn : pc.soloOff)[track] = 1; });
}

void RequestClearSolos(Plugin& p) {
  Request(p, [&](PendingChanges& pc) { pc.soloOffAll = true; });
}

void RequestPatchChange(Plugin& p, int32_t track, int32_t port, int32_t channel, int32_t bank, int32_t program) {
  if (!IsValidTrack(track)) return;
  if (!IsValidPort(port)) port = 0;
  if (!IsValidChannel(channel)) channel = kNoChannel;
  Request(p, [&](PendingChanges& pc) {
    // A full list keeps the newest change for the track by overwriting the
    // last slot; every earlier request still applies in order.
    const uint32_t slot = pc.patchCount < kMaxPendingPatches ? pc.patchCount++ : kMaxPendingPatches - 1;
    pc.patches[slot] = PendingPatch{track, port, channel, bank, program};
  });
}

void RequestVolumeResend(Plugin& p, int32_t track) {
  if (IsValidTrack(track)) p.engine.playback.volumeResend[track].fetch_add(1);
}
