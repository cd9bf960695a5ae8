/*
 * Changes what tracks send while the engine runs: patch, mute, punch mute and solo. The Request
 * functions note a change in PendingChanges under the output lock. Unless the transport is
 * playing, ApplyPendingChangesLocked then runs at once; during play the change waits for a later
 * call of it. Applying writes the track settings and sends what follows from them, through
 * SilenceTrackLocked, ResoundTrackLocked and SendTrackPatchLocked. The public wrappers run the
 * same locked functions inside WithOutputLock, which flushes the device batches and delivers the
 * deferred notices, so a caller must not already hold the output lock.
 */
#include "engine/pending_changes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/output.h"
#include "host/host_services.h"
#include "host/worker_posts.h"
#include "model/velocity_scale.h"
#include "patches/patch_database.h"

namespace engine_out {

int32_t SoloedCountFromSettings(const Plugin& p) {
  int32_t n = 0;
  // Counts tracks, not solos: solo counts of 2, 1 and 0 give 2.
  for (int t = 0; t < kTrackCount; ++t) n += p.store.settings.soloCount[t] != 0;
  return n;
}

void SetSoloedCount(Plugin& p, int32_t n) {
  // The exchange yields the old count, so a blink user is added only on the step from 0 and
  // removed only on the step back to 0. Going from 1 to 2 changes nothing, which keeps the two
  // calls paired.
  const int32_t before = p.engine.playback.soloedTracks.exchange(n);
  if (before == 0 && n > 0) AddBlinkUser(p.threads);
  if (before > 0 && n == 0) RemoveBlinkUser(p.threads);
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
  // A queue track is handled under one hold of the queue lock, so its messages go through
  // QueueNowLocked directly; SendToTrackLocked would take that lock itself.
  if (hp >= 0) {
    Lock queue(p.locks.queue);
    PortQueue& q = p.queues.queue[hp];
    if (p.host.transportMode != kModeStopped && IsRegistered(q)) {
      ReleaseHeldNotesLocked(p, t, kQueueNotes);
      // The pedal is lifted after the note-offs, because a synth goes on sounding released notes
      // while sustain is down.
      QueueNowLocked(q, kController | ch, kCcSustain, 0);
      if (withBend) QueueNowLocked(q, kPitchBend | ch, kPitchBendCentreLsb, kPitchBendCentreMsb);
    } else {
      // With the transport stopped or the queue unregistered no note-off can go out, so the notes
      // are dropped from the table instead of staying held or owed.
      ForgetQueueNotes(pb, t);
    }
    std::memset(pb.heldNotes[t], 0, kNoteCount);
  } else {
    ReleaseHeldNotesLocked(p, t, kDeviceNotes);
    SendToTrackLocked(p, t, kController, kCcSustain, 0);
    if (withBend) SendToTrackLocked(p, t, kPitchBend, kPitchBendCentreLsb, kPitchBendCentreMsb);
  }
  p.engine.deferred.keyLights.store(true);
}

void ResoundTrackLocked(Plugin& p, int32_t t) {
  ExpectHeld(p.locks.output);
  const int32_t channel = ChannelOf(p, t);
  if (channel == kNoChannel || PortOf(p, t) < 0) return;
  // Only a mute stops the notes here. Solo is left to the caller, which in
  // ApplyPendingChangesLocked has already stored the new solo count.
  if (p.store.settings.muteCount[t] != 0) return;
  PlaybackState& pb = p.engine.playback;
  const int32_t hp = HostPortOfTrack(p, t);
  // The notes sound again as playback would have sent them: scaled.
  const int32_t scale = p.store.settings.velocityScale[t];
  if (hp >= 0) {
    Lock queue(p.locks.queue);
    if (p.host.transportMode == kModeStopped) return;
    PortQueue& q = p.queues.queue[hp];
    for (int n = 0; n < kNoteCount; ++n)
      if (pb.queueHeld[t][n] != 0 && pb.queueOwed[t][n] == 0)
        QueueNowLocked(q, static_cast<uint8_t>(kNoteOn | channel), static_cast<uint8_t>(n),
                       ScaleVelocity(pb.queueHeld[t][n], scale));
    return;
  }
  for (int n = 0; n < kNoteCount; ++n)
    if (pb.heldNotes[t][n] != 0)
      SendToTrackLocked(p, t, kNoteOn, static_cast<uint8_t>(n), ScaleVelocity(pb.heldNotes[t][n], scale));
}

void SilenceOthersLocked(Plugin& p, int32_t t) {
  ExpectHeld(p.locks.output);
  if (p.host.transportMode != kModePlaying) return;
  for (int o = 0; o < kTrackCount; ++o) {
    // Tracks that are muted were silenced when their mute was applied, so they need no second
    // round of messages.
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
  // A bank is a 14-bit number, hence the limit of 16383. Its controllers go before the program
  // change, since a synth applies a bank select only at the next program change. A bank outside
  // the range is left out and the program is sent alone.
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
  // One channel of a port can play only one patch. If tracks 2 and 5 share port and channel and
  // track 2 sends its patch, track 5 loses its own bank and program and its row is redrawn. A
  // track with neither bank nor program set takes nothing from the others.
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
    // The track must be silenced while the settings still name the old port and channel, or the
    // note-offs would go to the new route and the old notes would hang. The bend is centred too,
    // as the old channel may be left for good.
    if (s.channel[c.track] != c.channel || s.outputPort[c.track] != c.port) SilenceTrackLocked(p, c.track, true);
    s.outputPort[c.track] = c.port;
    s.channel[c.track] = c.channel;
    s.bank[c.track] = c.bank;
    s.program[c.track] = c.program;
    // The lists are rebuilt after port and channel are stored, because they are read from the
    // settings. This takes the queue lock, so the caller must not hold it.
    RebuildRouting(p);
    SendTrackPatchLocked(p, c.track);
    DeferRowRedraw(p, c.track);
  }
  pc.patchCount = 0;

  for (int t = 0; t < kTrackCount; ++t) {
    if (pc.muteSet[t]) {
      pc.muteSet[t] = false;
      const int32_t was = s.muteCount[t];
      s.muteCount[t] = std::max(pc.muteTarget[t], 0);
      // Mutes are counted, and only the steps between 0 and a positive count are heard: going from
      // 1 to 2 sends nothing, going from 1 to 0 sounds the held notes again.
      if (playing && s.muteCount[t] > 0 && was == 0) SilenceTrackLocked(p, t, false);
      if (playing && s.muteCount[t] == 0 && was > 0) ResoundTrackLocked(p, t);
    }
    if (pc.punchMute[t] != 0) {
      pc.punchMute[t] = 0;
      ++p.engine.playback.punchMute[t];
      if (playing) SilenceTrackLocked(p, t, false);
    }
  }

  // Solos gained first, so a solo moving from one track to another never
  // leaves the number of soloed tracks at 0 in between.
  int32_t soloed = p.engine.playback.soloedTracks.load();
  for (int t = 0; t < kTrackCount; ++t) {
    // Requests that do not raise the count keep soloSet, which hands them to the second loop. For
    // a solo moving from track 3 to track 7, soloed goes from 1 to 2 here and back to 1 below, so
    // the blink user stays registered throughout.
    if (!pc.soloSet[t] || pc.soloTarget[t] <= s.soloCount[t]) continue;
    pc.soloSet[t] = false;
    if (s.soloCount[t] == 0) ++soloed;
    s.soloCount[t] = pc.soloTarget[t];
    SetSoloedCount(p, soloed);
    if (soloed == 1) SilenceOthersLocked(p, t);
    else if (soloed >= 2 && playing) ResoundTrackLocked(p, t);
  }
  for (int t = 0; t < kTrackCount; ++t) {
    if (!pc.soloSet[t]) continue;
    pc.soloSet[t] = false;
    const int32_t target = std::max(pc.soloTarget[t], 0);
    if (target == s.soloCount[t]) continue;
    s.soloCount[t] = target;
    if (target == 0) --soloed;
    SetSoloedCount(p, soloed);
    if (soloed > 0 && playing) SilenceTrackLocked(p, t, false);
  }
}

}  // namespace engine_out

using namespace engine_out;

uint32_t BankFormatFor(const Plugin& p, int32_t port, int32_t channel) {
  // An unrouted track arrives here with port -1 or no channel and gets the MSB and LSB default, as
  // does a device index or format outside the tables.
  if (!IsValidPort(port) || !IsValidChannel(channel)) return kBankMsbLsb;
  const PatchesState& ps = p.patches;
  const int32_t device = ps.instrumentSetup[port][channel];
  if (device < 0 || static_cast<uint32_t>(device) >= ps.deviceCount || device >= static_cast<int32_t>(kMaxPatchDevices))
    return kBankMsbLsb;
  const uint32_t format = ps.devices[device].bankFormat;
  return format <= kLastBankFormat ? format : kBankMsbLsb;
}

void SendTrackPatch(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  WithOutputLock(p, [&] { SendTrackPatchLocked(p, track); });
}

void SendAllTrackPatches(Plugin& p) {
  WithOutputLock(p, [&] {
    bool sent = false;
    for (int32_t t = 0; t < kTrackCount; ++t) {
      if (ChannelOf(p, t) == kNoChannel || PortOf(p, t) < 0) continue;
      // Unlike SendTrackPatchLocked this leaves other tracks' patches alone, so of several tracks
      // on one channel the highest-numbered one that has a patch is heard last.
      SendBankAndProgramLocked(p, t);
      sent = true;
    }
    if (sent) {
      p.host.sessionPresent = true;
      p.engine.deferred.sessionChanged.store(true);
    }
  });
}

void SilenceTrack(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  WithOutputLock(p, [&] { SilenceTrackLocked(p, track, true); });
}

void ReleaseTrackNotes(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  WithOutputLock(p, [&] { SilenceTrackLocked(p, track, false); });
}

void ResoundTrack(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  WithOutputLock(p, [&] { ResoundTrackLocked(p, track); });
}

void SilenceOthers(Plugin& p, int32_t track) {
  WithOutputLock(p, [&] { SilenceOthersLocked(p, track); });
}

namespace {

// A request: noted, and applied at once unless the transport plays.
template <typename Fn>
void Request(Plugin& p, Fn&& set) {
  // Noting and applying share one hold of the output lock, so no other holder sees a half-written
  // request.
  WithOutputLock(p, [&] {
    set(p.engine.playback.pending);
    p.engine.playback.pending.any = true;
    if (p.host.transportMode != kModePlaying) ApplyPendingChangesLocked(p, false);
  });
}

}  // namespace

namespace {

// The count a request steps from: the one still waiting, else the track's.
int32_t StepCount(bool set, int32_t target, int32_t count, bool on) {
  // Stepping from the waiting target lets requests made during play add up. Two mutes on an
  // unmuted track give 1 and then 2; stepping from the settings both times would give 1 twice and
  // lose one. Switching off stops at 0.
  const int32_t from = set ? target : count;
  return on ? from + 1 : std::max(from - 1, 0);
}

}  // namespace

void RequestMute(Plugin& p, int32_t track, bool on) {
  if (!IsValidTrack(track)) return;
  Request(p, [&](PendingChanges& pc) {
    pc.muteTarget[track] = StepCount(pc.muteSet[track], pc.muteTarget[track], p.store.settings.muteCount[track], on);
    pc.muteSet[track] = true;
  });
}

void RequestPunchMute(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  Request(p, [&](PendingChanges& pc) { pc.punchMute[track] = 1; });
}

void RequestSolo(Plugin& p, int32_t track, bool on) {
  if (!IsValidTrack(track)) return;
  Request(p, [&](PendingChanges& pc) {
    pc.soloTarget[track] = StepCount(pc.soloSet[track], pc.soloTarget[track], p.store.settings.soloCount[track], on);
    pc.soloSet[track] = true;
  });
}

void RequestClearSolos(Plugin& p) {
  Request(p, [&](PendingChanges& pc) {
    for (int t = 0; t < kTrackCount; ++t) {
      // Each track steps down from its own waiting target. One already at 0 stays there, and
      // applying it changes nothing because the target equals the count.
      pc.soloTarget[t] = StepCount(pc.soloSet[t], pc.soloTarget[t], p.store.settings.soloCount[t], false);
      pc.soloSet[t] = true;
    }
  });
}

void RequestPatchChange(Plugin& p, int32_t track, int32_t port, int32_t channel, int32_t bank, int32_t program) {
  if (!IsValidTrack(track)) return;
  // An invalid port falls back to port 0, while an invalid channel leaves the track without a
  // channel, so applying the change silences the old route and sends no patch.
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
  // This bypasses the pending list and takes no lock: each request only raises the track's
  // counter.
  if (IsValidTrack(track)) p.engine.playback.volumeResend[track].fetch_add(1);
}
