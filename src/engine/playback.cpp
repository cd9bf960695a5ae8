#include "engine/playback.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/ports.h"
#include "engine/recording.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "patches/patch_database.h"

const uint8_t kVelocityPercent[128] = {
    0,   2,   2,   4,   6,   6,   8,   10,  12,  14,  14,  16,  18,  20,  20,  22,   // 0-15
    24,  26,  28,  28,  30,  32,  34,  34,  36,  38,  40,  42,  42,  44,  46,  48,   // 16-31
    50,  50,  52,  54,  56,  56,  58,  60,  62,  64,  64,  66,  68,  70,  70,  72,   // 32-47
    74,  76,  78,  78,  80,  82,  84,  84,  86,  88,  90,  92,  92,  94,  96,  98,   // 48-63
    100, 100, 102, 104, 106, 106, 108, 110, 112, 114, 114, 116, 118, 120, 120, 122,  // 64-79
    124, 126, 128, 128, 130, 132, 134, 134, 136, 138, 140, 142, 142, 144, 146, 148,  // 80-95
    150, 150, 152, 154, 156, 156, 158, 160, 162, 164, 164, 166, 168, 170, 170, 172,  // 96-111
    174, 176, 178, 178, 180, 182, 184, 184, 186, 188, 190, 192, 194, 196, 198, 200,  // 112-127
};

uint8_t ScaleVelocity(uint8_t velocity, int32_t scale) {
  if (scale == 64 || scale < 0 || scale > 127) return velocity;
  const uint32_t v = static_cast<uint32_t>(velocity) * kVelocityPercent[scale] / 100u;
  if (v == 0) return 1;
  return v > 127 ? 127 : static_cast<uint8_t>(v);
}

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kChannelPressure = 0xD0;
constexpr uint8_t kPitchBend = 0xE0;
constexpr uint8_t kReleaseVelocity = 64;

constexpr uint8_t kCcBankMsb = 0;
constexpr uint8_t kCcBankLsb = 32;
constexpr uint8_t kCcVolume = 7;
constexpr uint8_t kCcSustain = 64;
constexpr uint8_t kCcResetAll = 121;
constexpr uint8_t kCcAllNotesOff = 123;
constexpr uint8_t kFirstChannelModeCc = 120;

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

bool IsOneDataByte(uint8_t kind) { return kind == kProgramChange || kind == kChannelPressure; }
// Channel messages only: system messages never take a channel.
bool IsChannelMessage(uint8_t status) { return status >= 0x80 && status < 0xF0; }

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
  if (o.batchCount == 0) return;
  MidiDevices& m = p.platform.midi;
  if (o.handle != 0 && m.sendLong != nullptr) m.sendLong(m.context, o.handle, o.batch, o.batchCount);
  o.batchCount = 0;
}

void DeviceSendLocked(Plugin& p, OutputPort& o, uint8_t status, uint8_t data1, uint8_t data2) {
  if (o.handle == 0) return;
  const bool oneByte = IsOneDataByte(status & 0xF0);
  data1 &= 0x7F;
  data2 = oneByte ? 0 : static_cast<uint8_t>(data2 & 0x7F);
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
bool QueueNowLocked(PortQueue& q, uint8_t status, uint8_t data1, uint8_t data2) {
  if (!IsRegistered(q)) return false;
  if (QueuedMessageCount(q) >= q.capacity) {
    ++q.dropped;
    return false;
  }
  const bool oneByte = IsOneDataByte(status & 0xF0);
  uint8_t* at = q.buffer + q.writeBytes;
  const uint32_t end = kQueueTerminator;
  std::memcpy(at + sizeof(QueueMessage), &end, sizeof end);  // fits: capacity leaves room for it
  const uint8_t tail[4] = {status, static_cast<uint8_t>(data1 & 0x7F),
                           oneByte ? uint8_t{0} : static_cast<uint8_t>(data2 & 0x7F), 0};
  std::memcpy(at + 4, tail, sizeof tail);
  std::atomic_thread_fence(std::memory_order_release);
  const uint32_t sample = 0;
  std::memcpy(at, &sample, sizeof sample);
  q.writeBytes += sizeof(QueueMessage);
  return true;
}

// A message of a fill that leaves `keep` free slots behind it: the room
// kept for the note-offs of the notes the port's tracks hold. What does not
// fit is dropped and counted.
// The queue is registered (the fill checked it).
inline bool QueueKeepingLocked(PortQueue& q, uint32_t keep, uint32_t sample, uint8_t status, uint8_t data1,
                               uint8_t data2) {
  if (q.capacity - QueuedMessageCount(q) <= keep) {
    ++q.dropped;
    return false;
  }
  const QueueMessage m{sample, status, data1, data2, 0};
  std::memcpy(q.buffer + q.writeBytes, &m, sizeof m);
  q.writeBytes += sizeof m;
  return true;
}

// ---- The queue path's note table (queue lock) ----

// The note-off of a held note is in the queue.
void EndQueueNote(PlaybackState& pb, int32_t t, uint8_t note) {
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

void OweQueueNoteOff(PlaybackState& pb, int32_t t, uint8_t note) {
  if (pb.queueOwed[t][note] == 0) {
    ++pb.queueOwedCount[t];
    ++pb.queueOwedNotes;
  }
  pb.queueOwed[t][note] = 1;
}

// The track's notes are gone without note-offs (a controller reset, a new
// run).
void ForgetQueueNotes(PlaybackState& pb, int32_t t) {
  std::memset(pb.queueHeld[t], 0, 128);
  std::memset(pb.queueOwed[t], 0, 128);
  pb.queueHeldCount[t] = 0;
  pb.queueOwedNotes -= pb.queueOwedCount[t];
  pb.queueOwedCount[t] = 0;
}

void ForgetAllQueueNotes(PlaybackState& pb) {
  for (int t = 0; t < kTrackCount; ++t) ForgetQueueNotes(pb, t);
}

// When a queue message goes out: in a fill at its sample, or between fills
// at sample 0 (published so that the host may read meanwhile).
struct QueueTiming {
  bool inFill;
  uint32_t sample;
};
constexpr QueueTiming kBetweenFills{false, 0};

// Note-offs for every note the queue path holds on a track (only those
// owed, with `owedOnly`). A note-off that does not fit stays owed, and the
// note held, for the next fill.
void ReleaseQueueNotesLocked(Plugin& p, int32_t t, PortQueue& q, uint8_t channel, QueueTiming when,
                             bool owedOnly = false) {
  PlaybackState& pb = p.engine.playback;
  if (pb.queueHeldCount[t] == 0 && pb.queueOwedCount[t] == 0) return;
  const auto status = static_cast<uint8_t>(kNoteOff | channel);
  for (int n = 0; n < 128; ++n) {
    const auto note = static_cast<uint8_t>(n);
    if (pb.queueHeld[t][n] == 0 && pb.queueOwed[t][n] == 0) continue;
    if (owedOnly && pb.queueOwed[t][n] == 0) continue;
    const bool written = when.inFill ? QueueWriteLocked(q, when.sample, status, note, kReleaseVelocity)
                                     : QueueNowLocked(q, status, note, kReleaseVelocity);
    if (written) EndQueueNote(pb, t, note);
    else OweQueueNoteOff(pb, t, note);
  }
}

// Queue lock, at the start of a fill: the note-offs owed from earlier fills
// go out first, at the window start. Kept out of the fill's own loops,
// which it would otherwise slow down even while nothing is owed.
[[gnu::noinline]] void RetryOwedNoteOffsLocked(Plugin& p, PortQueue& q, const uint8_t* routed, uint32_t routedCount,
                                               uint32_t windowStart) {
  const PlaybackState& pb = p.engine.playback;
  for (uint32_t r = 0; r < routedCount; ++r) {
    const int32_t t = routed[r];
    if (pb.queueOwedCount[t] == 0) continue;
    const int32_t channel = ChannelOf(p, t);
    if (channel != kNoChannel)
      ReleaseQueueNotesLocked(p, t, q, static_cast<uint8_t>(channel), QueueTiming{true, windowStart}, true);
  }
}

// Output lock: note-offs for every note a track on a Windows device holds;
// the device path's table of the track is cleared whatever its port.
void ReleaseDeviceNotesLocked(Plugin& p, int32_t t) {
  uint8_t* held = p.engine.playback.heldNotes[t];
  if (TrackOnWindowsDevice(p, t)) {
    for (int n = 0; n < 128; ++n)
      if (held[n] != 0) SendToTrackLocked(p, t, kNoteOff, static_cast<uint8_t>(n), kReleaseVelocity);
  }
  std::memset(held, 0, 128);
}

// ---- Play positions ----

void DetachPositionsLocked(Plugin& p) {
  PlaybackState& pb = p.engine.playback;
  for (int t = 0; t < kTrackCount; ++t) {
    pb.queueIndex[t] = kNoPlayIndex;
    pb.deviceIndex[t] = kNoPlayIndex;
  }
  pb.playingCount = 0;
  for (bool& seen : pb.windowSeen) seen = false;
  pb.stepSeen = false;
}

void RebuildRoutingLocked(Plugin& p) {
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
  const int32_t channel = ChannelOf(p, t);
  const int32_t port = PortOf(p, t);
  if (channel == kNoChannel || port < 0) return;
  PlaybackState& pb = p.engine.playback;
  const uint8_t ch = static_cast<uint8_t>(channel);
  const int32_t hp = HostPortOfTrack(p, t);
  if (hp >= 0) {
    Lock queue(p.locks.queue);
    PortQueue& q = p.queues.queue[hp];
    if (p.host.transportMode != kModeStopped && IsRegistered(q)) {
      ReleaseQueueNotesLocked(p, t, q, ch, kBetweenFills);
      QueueNowLocked(q, kController | ch, kCcSustain, 0);
      if (withBend) QueueNowLocked(q, kPitchBend | ch, 0, 64);
    } else {
      ForgetQueueNotes(pb, t);
    }
    std::memset(pb.heldNotes[t], 0, 128);
  } else {
    ReleaseDeviceNotesLocked(p, t);
    SendToTrackLocked(p, t, kController, kCcSustain, 0);
    if (withBend) SendToTrackLocked(p, t, kPitchBend, 0, 64);
  }
  p.engine.deferred.keyLights.store(true);
}

void ResoundTrackLocked(Plugin& p, int32_t t) {
  const int32_t channel = ChannelOf(p, t);
  if (channel == kNoChannel || PortOf(p, t) < 0) return;
  if (p.store.settings.muteCount[t] != 0) return;
  PlaybackState& pb = p.engine.playback;
  const int32_t hp = HostPortOfTrack(p, t);
  // The notes sound again as playback would have sent them: scaled.
  const int32_t scale = p.store.settings.velocityScale[t];
  if (hp >= 0) {
    Lock queue(p.locks.queue);
    if (p.host.transportMode == kModeStopped) return;
    PortQueue& q = p.queues.queue[hp];
    for (int n = 0; n < 128; ++n)
      if (pb.queueHeld[t][n] != 0 && pb.queueOwed[t][n] == 0)
        QueueNowLocked(q, static_cast<uint8_t>(kNoteOn | channel), static_cast<uint8_t>(n),
                       ScaleVelocity(pb.queueHeld[t][n], scale));
    return;
  }
  for (int n = 0; n < 128; ++n)
    if (pb.heldNotes[t][n] != 0)
      SendToTrackLocked(p, t, kNoteOn, static_cast<uint8_t>(n), ScaleVelocity(pb.heldNotes[t][n], scale));
}

void SilenceOthersLocked(Plugin& p, int32_t t) {
  if (p.host.transportMode != kModePlaying) return;
  for (int o = 0; o < kTrackCount; ++o) {
    if (o == t || p.store.settings.muteCount[o] != 0) continue;
    if (p.engine.playback.deviceIndex[o] == kNoPlayIndex) continue;
    SilenceTrackLocked(p, o, false);
  }
}

void SendBankAndProgramLocked(Plugin& p, int32_t t) {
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
// and the last pitch bend, each handed to `send` (status without channel).
template <typename Send>
void ChaseTrack(const Plugin& p, int32_t t, uint32_t upTo, Send&& send) {
  const EventArray& a = p.store.tracks[t];
  int16_t lastCc[128];
  for (int16_t& v : lastCc) v = -1;
  int16_t lastProgram = -1;
  int32_t lastBend = -1;
  for (uint32_t i = 0; i < upTo && i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    switch (e.status) {
      case kController: lastCc[e.data1 & 0x7F] = e.data2 & 0x7F; break;
      case kProgramChange: lastProgram = e.data1 & 0x7F; break;
      case kPitchBend: lastBend = (e.data1 & 0x7F) | ((e.data2 & 0x7F) << 8); break;
      default: break;
    }
  }
  int32_t volume = p.store.settings.volume[t];
  volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
  send(kController, kCcVolume, static_cast<uint8_t>(volume));
  for (uint8_t cc : kChaseOrder.cc)
    if (lastCc[cc] >= 0) send(kController, cc, static_cast<uint8_t>(lastCc[cc]));
  if (lastProgram >= 0) send(kProgramChange, static_cast<uint8_t>(lastProgram), uint8_t{0});
  if (lastBend >= 0) send(kPitchBend, static_cast<uint8_t>(lastBend & 0xFF), static_cast<uint8_t>(lastBend >> 8));
}

// Output lock: the chase to the track's port (start of play, a device jump).
void ChaseTrackLocked(Plugin& p, int32_t t, uint32_t upTo) {
  ChaseTrack(p, t, upTo, [&](uint8_t status, uint8_t d1, uint8_t d2) { SendToTrackLocked(p, t, status, d1, d2); });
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

// ---- Pending changes (output lock) ----

void ApplyPendingChangesLocked(Plugin& p, bool playing) {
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
      CallUi(p.ui.redrawTrackRow, p, t);
      CallUi(p.ui.showTrackPatch, p, t);
    }
  }
  if (d.keyLights.exchange(false)) {
    if (post) PostToRedrawWorker(p, kMsgKeyLights, -2);
    else CallUi(p.ui.clearKeyLights, p);
  }
  // A project the host loads is no change to it.
  if (d.sessionChanged.exchange(false) && !std::atomic_ref<bool>(p.host.loadingProject).load()) {
    if (post) PostHostService(p, kSvcSessionChanged, 0);
    else NotifySessionChanged(p);
  }
  if (d.queueDrops.exchange(false) && p.ui.queueDropNotice != nullptr) {
    char text[kQueueDropNoticeBytes];
    if (QueueDropNoticeText(p, text, sizeof text)) p.ui.queueDropNotice(p, text);
  }
}

void RequestLocked(Plugin& p) {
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
  if (!IsValidTrack(t) || !IsChannelMessage(status)) return;
  const int32_t channel = ChannelOf(p, t);
  const int32_t port = PortOf(p, t);
  if (channel == kNoChannel || port < 0) return;
  const uint8_t full = static_cast<uint8_t>((status & 0xF0) | channel);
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

namespace {

// Output and queue locks: the play positions of a run found again after a
// command rewrote the session, as the start of play finds them, at the
// points the two paths have reached: the device path after the last sample
// it stepped to, the queue path after the end of its port's last window.
// Then every playing track is chased there.
void FindRunAgainLocked(Plugin& p) {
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
  const bool markedOnly = anyMarked && !(p.ui.ctrlKeyHeld != nullptr && p.ui.ctrlKeyHeld(p));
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

void SuspendPlayback(Plugin& p) {
  std::lock_guard<std::recursive_mutex> input(p.locks.input);
  Lock output(p.locks.output);
  Lock queue(p.locks.queue);
  PlaybackState& pb = p.engine.playback;
  if (pb.suspended.load() == 0) {
    // What sounds ends now, while the settings still name its channels.
    for (int t = 0; t < kTrackCount; ++t) {
      const int32_t channel = ChannelOf(p, t);
      const int32_t hp = HostPortOfTrack(p, t);
      if (channel != kNoChannel && hp >= 0 && p.host.transportMode != kModeStopped)
        ReleaseQueueNotesLocked(p, t, p.queues.queue[hp], static_cast<uint8_t>(channel), kBetweenFills);
      ForgetQueueNotes(pb, t);
      if (channel != kNoChannel) ReleaseDeviceNotesLocked(p, t);
      std::memset(pb.heldNotes[t], 0, 128);
    }
    FlushBatchesLocked(p);
  }
  pb.suspended.fetch_add(1, std::memory_order_release);
}

void ResumePlayback(Plugin& p) {
  bool stopWaits = false;
  {
    std::lock_guard<std::recursive_mutex> input(p.locks.input);
    Lock output(p.locks.output);
    Lock queue(p.locks.queue);
    PlaybackState& pb = p.engine.playback;
    if (pb.suspended.load() == 0) return;
    if (pb.suspended.fetch_sub(1, std::memory_order_release) != 1) return;
    const uint32_t mode = p.host.transportMode;
    stopWaits = p.host.stopPending;
    if (!stopWaits && mode != kModeStopped && mode != kModeNotPlaying) {
      FindRunAgainLocked(p);
      FlushBatchesLocked(p);
    } else {
      DetachPositionsLocked(p);
      RebuildRoutingLocked(p);
    }
  }
  // A stop whose position report came meanwhile is finished here.
  if (stopWaits) StopOutputs(p, true);
  DeliverDeferred(p, false);
}

bool QueueDropNoticeText(const Plugin& p, char* text, uint32_t size) {
  if (text == nullptr || size == 0) return false;
  text[0] = '\0';
  uint32_t used = 0;
  for (uint32_t k = 0; k < static_cast<uint32_t>(kHostPortCount); ++k) {
    const uint32_t n = p.engine.playback.runDrops[k].load();
    if (n == 0) continue;
    const int w = std::snprintf(text + used, size - used, kQueueDropLineFormat, static_cast<unsigned>(k + 1),
                                static_cast<unsigned>(n));
    if (w < 0 || static_cast<uint32_t>(w) >= size - used) return used != 0;
    used += static_cast<uint32_t>(w);
  }
  if (used == 0) return false;
  std::snprintf(text + used, size - used, "%s", kQueueDropAdvice);
  return true;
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
    const bool ctrl = p.ui.ctrlKeyHeld != nullptr && p.ui.ctrlKeyHeld(p);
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
      std::memset(pb.heldNotes[t], 0, 128);
      ChaseTrackLocked(p, t, first[t]);
    }
    {
      Lock queue(p.locks.queue);
      for (int t = 0; t < kTrackCount; ++t) pb.queueIndex[t] = first[t];
    }
    FlushBatchesLocked(p);
  }
  if (AnyTrackArmed(p)) PrepareRecording(p, playStart);
  CallUi(p.ui.refreshControllerView, p);
  DeliverDeferred(p, false);
  // No lock is held during the pause, so the engine and position threads run.
  if (p.engine.startSettleMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(p.engine.startSettleMs));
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
  ReleaseQueueNotesLocked(p, t, q, ch, QueueTiming{true, windowStart});
  held += pb.queueHeldCount[t];
  const uint32_t i = LowerBound(p.store.tracks[t], windowStart);
  const uint32_t keep = held;
  ChaseTrack(p, t, i, [&q, keep, windowStart, ch](uint8_t status, uint8_t d1, uint8_t d2) {
    QueueKeepingLocked(q, keep, windowStart, static_cast<uint8_t>(status | ch), d1, d2);
  });
  return i;
}

}  // namespace

bool FillQueueLocked(Plugin& p, uint32_t hostPort, uint32_t windowStart, uint32_t windowEnd, bool addEvents) {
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
  if (pb.queueOwedNotes != 0) RetryOwedNoteOffsLocked(p, q, routed, routedCount, windowStart);
  uint32_t held = 0;
  for (uint32_t r = 0; r < routedCount; ++r) {
    const int32_t t = routed[r];
    const EventArray& a = p.store.tracks[t];
    const uint32_t i = pb.queueIndex[t];
    if (a.events != nullptr && i < a.count) __builtin_prefetch(&a.events[i]);
    // The track's note table (two cache lines) is read before it is written.
    __builtin_prefetch(&pb.queueHeld[t][0], 1);
    __builtin_prefetch(&pb.queueHeld[t][64], 1);
    held += pb.queueHeldCount[t];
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
    if (jump) i = QueueJumpLocked(p, t, q, ch, windowStart, held);
    if (i > a.count) i = a.count;
    if (pb.volumeResend[t].load(std::memory_order_relaxed) > 0) {
      int32_t v = s.volume[t];
      v = v < 0 ? 0 : (v > 127 ? 127 : v);
      QueueKeepingLocked(q, held, windowStart, kController | ch, kCcVolume, static_cast<uint8_t>(v));
      pb.volumeResend[t].fetch_sub(1, std::memory_order_relaxed);
    }
    const bool silenced = (anySolo && s.soloCount[t] == 0) || s.muteCount[t] != 0;
    const bool punchMuted = punchPhase && pb.punchMute[t] != 0;
    const int32_t scale = s.velocityScale[t];
    uint8_t* heldVelocity = pb.queueHeld[t];
    const uint8_t* owed = pb.queueOwedCount[t] != 0 ? pb.queueOwed[t] : nullptr;
    const SeqEvent* events = a.events;
    const uint32_t count = a.count;
    for (; i < count; ++i) {
      const SeqEvent& e = events[i];
      if (e.sample > windowEnd) break;
      if (e.sample < windowStart || punchMuted || !IsChannelMessage(e.status)) continue;
      const auto status = static_cast<uint8_t>(e.status | ch);
      const auto note = static_cast<uint8_t>(e.data1 & 0x7F);
      // The note table changes only with what reaches the queue, except
      // that a note-on withheld by mute or solo still counts as held (its
      // note-off goes out on this path), so that lifting the mute can
      // sound it.
      if (e.status == kNoteOn) {
        const bool wasHeld = heldVelocity[note] != 0;
        if (owed != nullptr && owed[note] != 0) {
          ++q.dropped;  // its last note-off is still owed: this one would be cut by it
          continue;
        }
        if (!silenced &&
            !QueueKeepingLocked(q, held + (wasHeld ? 0u : 1u), e.sample, status, note, ScaleVelocity(e.data2, scale)))
          continue;
        if (e.data2 == 0) continue;
        if (!wasHeld) {
          ++pb.queueHeldCount[t];
          ++held;
        }
        heldVelocity[note] = e.data2;
      } else if (e.status == kNoteOff && heldVelocity[note] != 0) {
        if (QueueKeepingLocked(q, 0, e.sample, status, note, e.data2 & 0x7F)) {
          EndQueueNote(pb, t, note);
          --held;
        } else {
          OweQueueNoteOff(pb, t, note);
        }
      } else {
        QueueKeepingLocked(q, held, e.sample, status, note, IsOneDataByte(e.status) ? 0 : e.data2 & 0x7F);
      }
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
  if (!IsRegistered(q) || p.engine.playback.suspended.load(std::memory_order_acquire) > 0) return;
  for (int t = 0; t < kTrackCount; ++t) {
    const int32_t channel = ChannelOf(p, t);
    if (channel == kNoChannel || HostPortOfTrack(p, t) != static_cast<int32_t>(hostPort)) continue;
    const uint8_t ch = static_cast<uint8_t>(channel);
    QueueWriteLocked(q, 0, kController | ch, kCcAllNotesOff, 0);
    QueueWriteLocked(q, 0, kController | ch, kCcSustain, 0);
    QueueWriteLocked(q, 0, kController | ch, kCcResetAll, 0);
    QueueWriteLocked(q, 0, kPitchBend | ch, 0, 64);
    ForgetQueueNotes(p.engine.playback, t);
  }
  QueueTerminateLocked(q);
}

bool StopOutputs(Plugin& p, bool deviceReset) {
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
      ReleaseDeviceNotesLocked(p, t);
      SendToTrackLocked(p, t, kController, kCcSustain, 0);
      SendToTrackLocked(p, t, kController, kCcResetAll, 0);
      SendToTrackLocked(p, t, kPitchBend, 0, 64);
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
    for (int t = 0; t < kTrackCount; ++t) {
      const int32_t channel = ChannelOf(p, t);
      const int32_t hp = HostPortOfTrack(p, t);
      if (channel != kNoChannel && hp >= 0 && pb.queueHeldCount[t] != 0)
        ReleaseQueueNotesLocked(p, t, p.queues.queue[hp], static_cast<uint8_t>(channel), kBetweenFills);
    }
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
  FinishRecordingAtStop(p);
  DeliverDeferred(p, true);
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
          ReleaseDeviceNotesLocked(p, t);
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
          if (e.status == kNoteOn) {
            pb.heldNotes[t][e.data1 & 0x7F] = e.data2;
            if (silenced) continue;
            if (t == currentTrack) keyLightsChanged = true;
            data2 = ScaleVelocity(e.data2, s.velocityScale[t]);
          } else if (e.status == kNoteOff) {
            if (t == currentTrack) keyLightsChanged = true;
            pb.heldNotes[t][e.data1 & 0x7F] = 0;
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
