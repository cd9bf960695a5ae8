/*
 * Records MIDI input into armed tracks, from arming through punch-in and punch-out to the merge
 * after the stop. Draining the rings plays entries through or monitors them and, while punched in,
 * appends them to the input's record buffer. At the stop the input settings and punch range are
 * copied into a pending take, which MergePendingTake later turns into track events. The input lock
 * guards arming, phase changes and the buffers; where the output and queue locks are needed too,
 * they are taken after it, in that order.
 */
#include "engine/recording.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/playback.h"
#include "engine/ports.h"
#include "engine/record_merge.h"
#include "host/host_prompt.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/worker_posts.h"
#include "host/store_edits.h"
#include "model/event_list.h"
#include "model/midi.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

using Lock = LockGuard;

constexpr int32_t kPromptWidth = 360;
constexpr int32_t kPromptHeight = 80;
constexpr int32_t kPromptMouseGap = 10;
// The answer buffer in SetLatencyAdjust is sized from this limit plus one byte for the terminator.
constexpr int32_t kLatencyTextMax = 5;

// The preferences' values the input thread and the callback read without a
// lock; the window thread writes them (preferences, menu commands).
int32_t LoadPref(const Plugin& p, std::atomic<int32_t> InputSettings::*field) {
  return (p.prefs.input.*field).load(std::memory_order_relaxed);
}
void StorePref(Plugin& p, std::atomic<int32_t> InputSettings::*field, int32_t value) {
  (p.prefs.input.*field).store(value, std::memory_order_relaxed);
}
bool MonitoringOn(const Plugin& p) { return LoadPref(p, &InputSettings::midiMonitoring) != 0; }
int32_t MonitoringInput(const Plugin& p) { return LoadPref(p, &InputSettings::monitoringInput); }

// Rows are a display order, so the current row is translated through rowOrder. The result is -1
// when the row is out of range or holds no valid track; PlayOnTrack ignores that value.
int32_t CurrentRowTrack(const Plugin& p) {
  const int32_t row = p.store.currentRow;
  if (row < 0 || row >= kTrackCount) return -1;
  const int32_t t = p.store.rowOrder[row];
  return IsValidTrack(t) ? t : -1;
}

// A recorded position with the latency adjustment, kept inside the edit
// range: below 0 it is 0, past kMaxEditSample it is kMaxEditSample.
uint32_t RecordedSample(uint32_t position, int32_t latency) {
  // The adjustment may be negative, hence the signed 64-bit sum: with -200, position 5000 becomes
  // 4800, while position 150 gives -50 and is stored as 0.
  const int64_t s = static_cast<int64_t>(position) + latency;
  if (s < 0) return 0;
  if (s > static_cast<int64_t>(kMaxEditSample)) return kMaxEditSample;
  return static_cast<uint32_t>(s);
}

// The handle stays open after the reset, so StartInput can start the device again without
// reopening the port.
void ResetInputDevice(Plugin& p, int32_t input) {
  if (!IsValidPort(input)) return;
  const MidiHandle h = p.engine.inputs[input].handle;
  MidiDevices& m = p.platform.midi;
  if (h != 0 && m.resetInput != nullptr) m.resetInput(m.context, h);
}

// Input lock: marks (or unmarks) the 15 tracks after an armed multi-mode
// track, leaving tracks that are armed themselves alone.
void MarkFollowersLocked(Plugin& p, int32_t track, bool on) {
  ExpectHeld(p.locks.input);
  uint8_t* marks = p.recording.armedMark;
  // The span is cut at the last track: for track 120 the marks run from 121 to 127, not to 135.
  for (int32_t t = track + 1; t < track + kMultiTrackSpan && t < kTrackCount; ++t) {
    if (on && marks[t] == kMarkNotArmed) marks[t] = kMarkMultiFollower;
    if (!on && marks[t] == kMarkMultiFollower) marks[t] = kMarkNotArmed;
  }
}

// Input lock: the phase for the input thread and for both playback paths.
void PublishPhaseLocked(Plugin& p, int32_t phase) {
  ExpectHeld(p.locks.input);
  // The phase is kept twice: an atomic that can be read without a lock, and a plain copy that
  // stays stable for whoever holds the output or the queue lock. Both locks are taken here, so
  // callers publish before taking them themselves.
  p.recording.phase.store(phase, std::memory_order_release);
  Lock output(p.locks.output);
  Lock queue(p.locks.queue);
  p.engine.playback.punchPhase = phase;
}

// Only such an input silences the existing events of its track during the punch; a merging input
// leaves them sounding.
bool ReplacesTrack(const RecordInput& in) { return in.active && !in.merge && IsValidTrack(in.target); }

// Input lock.
void PunchInLocked(Plugin& p) {
  ExpectHeld(p.locks.input);
  RecordingState& r = p.recording;
  // A repeated punch-in, or one after the punch-out, stops here, so a track's mute is not raised
  // twice in one run.
  if (r.phase.load() != kPhaseBeforePunchIn) return;
  PublishPhaseLocked(p, kPhasePunchedIn);
  {
    // The old events of a replaced track stop playing while it records. In
    // mode 1 the next device step applies the request (and releases what
    // the track holds); otherwise nothing steps, so it applies now.
    Lock output(p.locks.output);
    Lock queue(p.locks.queue);
    PlaybackState& pb = p.engine.playback;
    const bool playing = p.host.transportMode == kModePlaying;
    for (const RecordInput& in : r.inputs) {
      if (!ReplacesTrack(in)) continue;
      if (playing) {
        pb.pending.punchMute[in.target] = 1;
        pb.pending.any = true;
      } else {
        ++pb.punchMute[in.target];
      }
    }
  }
  // The drawing request follows the release of the output and queue locks, so it does not hold up
  // anything that waits to send.
  Draw(p, &WorkerDraws::lightRecordButton, true);
  PostToRedrawWorker(p.threads, kMsgKeyLights, -2);
}

// Input lock.
void PunchOutLocked(Plugin& p) {
  ExpectHeld(p.locks.input);
  RecordingState& r = p.recording;
  // Only a run that is punched in can punch out, so a second call leaves the phase and the mutes
  // alone.
  if (r.phase.load() != kPhasePunchedIn) return;
  PublishPhaseLocked(p, kPhaseAfterPunchOut);
  {
    Lock output(p.locks.output);
    Lock queue(p.locks.queue);
    PlaybackState& pb = p.engine.playback;
    for (const RecordInput& in : r.inputs) {
      if (!ReplacesTrack(in)) continue;
      pb.punchMute[in.target] = 0;
      // The pending request is cleared as well. If the punch-out comes before the device step that
      // would have applied it, the request would otherwise mute the track after recording had
      // ended.
      pb.pending.punchMute[in.target] = 0;
    }
  }
  Draw(p, &WorkerDraws::lightRecordButton, false);
}

// Input lock: one entry of input `k`.
void TakeEntryLocked(Plugin& p, int32_t k, const InputRingEntry& entry, bool recording, int32_t latency,
                     bool monitoring, int32_t monitoringInput) {
  ExpectHeld(p.locks.input);
  RecordingState& r = p.recording;
  // The status is the lowest byte and the data bytes follow: message 0x643C90 is status 0x90 with
  // data 0x3C and 0x64.
  const uint8_t status = static_cast<uint8_t>(entry.message & 0xFFu);
  const uint8_t data1 = static_cast<uint8_t>((entry.message >> 8) & 0x7Fu);
  const uint8_t data2 = static_cast<uint8_t>((entry.message >> 16) & 0x7Fu);
  if (!IsStatusByte(status)) return;  // not a message
  const RecordInput& in = r.inputs[k];
  // An armed input never reaches the monitoring branch, even when it is also the monitored input,
  // so its notes do not sound twice.
  if (in.active) {
    // Thru does not depend on the phase: the player hears the input before the punch-in and after
    // the punch-out, while only the punched part is stored.
    if (in.thru) PlayOnTrack(p, in.target, status, data1, data2, true);
    if (!recording) return;
    // Multi mode keeps the channel to spread the take over its tracks.
    const uint8_t stored = (in.multi && status < kSystemStatus) ? status : StatusKind(status);
    const SeqEvent e{kEventKind, RecordedSample(entry.position, latency), 0, stored, data1, data2, kFlagNone};
    if (AppendRecordedEvent(p.store, k, e) != 0) r.growthDrops.fetch_add(1, std::memory_order_relaxed);
    else r.entriesRecorded.fetch_add(1, std::memory_order_relaxed);
  } else if (monitoring && k == monitoringInput) {
    // The second flag also passes the message on as step entry, which armed inputs do not do.
    PlayOnTrack(p, r.monitoringTrack.load(std::memory_order_relaxed), status, data1, data2, true, true);
  }
}

// Window thread: the take's events get their ticks from the tempo map. The
// track's own events, and those the range cut and the pair repair insert,
// have theirs already, so the track needs no full tick refresh.
void GiveTicks(Plugin& p, std::vector<SeqEvent>& take) {
  for (SeqEvent& e : take) e.tick = EventTickFromSample(p, e.sample);
}

// Window thread: the redraws and row fitting after a track got a take.
void FinishMergedTrack(Plugin& p, int32_t track) {
  // The pairs are repaired before the row is redrawn, so the drawing request follows the last
  // change to the events.
  RepairNotePairs(p, track);
  Notify(p, &WindowNotices::fitPitchWindow, track);
  Draw(p, &WorkerDraws::redrawTrackRow, track);
}

void MergeSingleTake(Plugin& p, const TakeInput& in, uint32_t punchIn, uint32_t punchOut,
                     std::vector<SeqEvent>& take) {
  const int32_t track = in.target;
  if (!IsValidTrack(track)) return;
  // The old range is removed before the take goes in; afterwards it would delete the new events
  // too. A merging input skips this and keeps both.
  if (!in.merge) DeleteRange(p, track, punchIn, punchOut);
  CloseTakeNotes(take, punchIn, punchOut);
  // Ticks come after CloseTakeNotes, so the note-ons and note-offs it inserts get theirs as well.
  GiveTicks(p, take);
  if (MergeSortedTake(p.store, track, take) != 0) {
    ShowWarning(p, kAllocationTroubleText);
    return;
  }
  FinishMergedTrack(p, track);
}

// Only the tracks that receive data have their punched range replaced.
void MergeMultiTake(Plugin& p, const TakeInput& in, uint32_t punchIn, uint32_t punchOut,
                    const std::vector<SeqEvent>& take) {
  if (!IsValidTrack(in.target)) return;
  std::vector<SeqEvent> perTrack[kMultiTrackSpan];
  uint32_t dropped = 0;
  // The stored events still carry their channels here. The split uses them to choose the track and
  // then clears them, as CloseTakeNotes requires.
  DistributeMultiTake(take.data(), static_cast<uint32_t>(take.size()), in.target, perTrack, dropped);
  for (int32_t i = 0; i < kMultiTrackSpan; ++i) {
    std::vector<SeqEvent>& events = perTrack[i];
    if (events.empty()) continue;
    const int32_t track = in.target + i;
    if (!in.merge) DeleteRange(p, track, punchIn, punchOut);
    // Notes are closed per track and not before the split, because CloseTakeNotes follows them by
    // note number alone and would mix up the same note on two channels.
    CloseTakeNotes(events, punchIn, punchOut);
    GiveTicks(p, events);
    if (MergeSortedTake(p.store, track, events) != 0) {
      dropped += static_cast<uint32_t>(events.size());  // a track that cannot grow loses them quietly
      continue;
    }
    FinishMergedTrack(p, track);
  }
  // The total covers events whose channel pointed past the last track and those of tracks that
  // could not grow.
  p.recording.growthDrops.fetch_add(dropped, std::memory_order_relaxed);
}

}  // namespace

// ---- Arming ----

bool AnyTrackArmed(const Plugin& p) {
  for (int t = 0; t < kTrackCount; ++t)
    if (p.store.settings.recordInput[t] != kNotArmed) return true;
  return false;
}

int ArmTrack(Plugin& p, int32_t track, int32_t input) {
  RecordingState& r = p.recording;
  if (!IsValidTrack(track)) return 1;
  if (input == kNoInput) {
    // Without a given input, the first track to be armed takes the monitoring input. Once any
    // track is armed the user is asked, and a dismissed menu leaves everything unchanged.
    if (AnyTrackArmed(p)) {
      input = Ask(p, &WindowNotices::recordArmMenu, int32_t{kNoInput}, int32_t{kNoInput});
      if (input == kNoInput) return 1;
    } else {
      input = MonitoringInput(p);
    }
  }
  if (!IsValidPort(input)) return 1;
  {
    Lock lock(p.locks.input);
    const RecordInput& in = r.inputs[input];
    // An input records into one track at a time. The test comes before the disarming below, so a
    // refusal leaves the track's present arming as it was.
    if (in.active && in.target != track) return 1;
  }
  // An earlier arming is undone first; otherwise the old input would keep this track as its target
  // and armedCount would rise twice. DisarmTrack takes the input lock itself, so the lock is not
  // held across this call.
  if (p.store.settings.recordInput[track] != kNotArmed || r.armedMark[track] == kMarkArmed) DisarmTrack(p, track);
  {
    Lock lock(p.locks.input);
    RecordInput& in = r.inputs[input];
    in.active = true;
    in.target = track;
    // Thru takes the monitoring state at the moment of arming; ToggleRecordSwitch can change it
    // afterwards.
    in.thru = MonitoringOn(p);
    r.armedMark[track] = kMarkArmed;
    p.store.settings.recordInput[track] = input;
    ++r.armedCount;
    if (in.multi) MarkFollowersLocked(p, track, true);
  }
  // The device starts last, so its first message already finds an active input with a target.
  StartInput(p, input);
  return 0;
}

void DisarmTrack(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  RecordingState& r = p.recording;
  Lock lock(p.locks.input);
  // The mark decides whether the count goes down, so disarming the same track twice lowers it
  // once.
  if (r.armedMark[track] == kMarkArmed) {
    r.armedMark[track] = kMarkNotArmed;
    if (r.armedCount > 0) --r.armedCount;
  }
  const int32_t input = p.store.settings.recordInput[track];
  p.store.settings.recordInput[track] = kNotArmed;
  if (!IsValidPort(input)) return;
  RecordInput& in = r.inputs[input];
  // If the input named by the track's setting serves another track, only this track's own mark and
  // setting are cleared and the input keeps running.
  if (in.target != track) return;
  in.active = false;
  in.target = -1;
  // An input that is also being monitored is not reset, as that would cut off the monitoring.
  if (!(MonitoringOn(p) && MonitoringInput(p) == input)) ResetInputDevice(p, input);
  // The flag ends with the arming, and the follower marks it caused are taken back.
  if (in.multi) {
    in.multi = false;
    MarkFollowersLocked(p, track, false);
  }
}

void ResetRecordInputs(Plugin& p) {
  RecordingState& r = p.recording;
  Lock lock(p.locks.input);
  // Assigning a fresh RecordInput clears the thru, merge and multi switches along with the
  // targets. The devices are not touched.
  for (RecordInput& in : r.inputs) in = RecordInput{};
  for (int t = 0; t < kTrackCount; ++t) {
    r.armedMark[t] = kMarkNotArmed;
    p.store.settings.recordInput[t] = kNotArmed;
  }
  r.armedCount = 0;
}

void ToggleRecordSwitch(Plugin& p, int32_t input, RecordSwitch which) {
  if (!IsValidPort(input)) return;
  Lock lock(p.locks.input);
  RecordInput& in = p.recording.inputs[input];
  switch (which) {
    case kSwitchThru: in.thru = !in.thru; break;
    case kSwitchMerge: in.merge = !in.merge; break;
    case kSwitchMulti:
      in.multi = !in.multi;
      // Followers are marked only for an active input. Toggling an idle one changes just the flag,
      // and ArmTrack sets the marks when the input is armed.
      if (in.active && IsValidTrack(in.target)) MarkFollowersLocked(p, in.target, in.multi);
      break;
  }
}

MenuList RecordArmMenu(const Plugin& p, int32_t input) {
  const RecordingState& r = p.recording;
  MenuList menu;
  for (int32_t k = 0; k < kPortCount; ++k) {
    char label[sizeof p.engine.inputs[k].inLabel + 1] = {};
    std::memcpy(label, p.engine.inputs[k].inLabel, sizeof p.engine.inputs[k].inLabel);
    char text[96];
    std::snprintf(text, sizeof text, kRecordArmPortFormat, static_cast<unsigned>(k + 1), label);
    uint32_t flags = k == input ? kMenuChecked : 0u;
    // A port without a device is greyed, and so is one already active, except the port given as
    // `input`, which stays selectable.
    if (p.engine.inputs[k].inDevice == kNoDevice || (r.inputs[k].active && k != input)) flags |= kMenuGrayed;
    menu.push_back(MenuCommand(text, k, flags));
  }
  const bool given = IsValidPort(input);
  // The validity test comes first in each condition, so an `input` outside the port range never
  // indexes the array; its switches are shown greyed and unchecked.
  const bool set[3] = {given && r.inputs[input].thru, given && r.inputs[input].merge, given && r.inputs[input].multi};
  for (int32_t i = 0; i < 3; ++i) {
    uint32_t flags = set[i] ? kMenuChecked : 0u;
    if (!given) flags |= kMenuGrayed;
    if (i == 0) flags |= kMenuNewColumn;
    // Switch ids are offset by kMenuSwitchBase to keep them apart from the port ids;
    // ChooseRecordArmItem subtracts it again.
    menu.push_back(MenuCommand(kSwitchLabels[i], kMenuSwitchBase + i, flags));
  }
  return menu;
}

RecordArmChoice ChooseRecordArmItem(Plugin& p, int32_t input, int32_t item) {
  if (IsValidPort(item)) return RecordArmChoice{false, item};
  const int32_t which = item - kMenuSwitchBase;
  if (!IsValidPort(input) || which < kSwitchThru || which > kSwitchMulti) return RecordArmChoice{false, kNoInput};
  ToggleRecordSwitch(p, input, static_cast<RecordSwitch>(which));
  return RecordArmChoice{which != kSwitchMulti, kNoInput};
}

MenuList ChannelFilterMenu(const Plugin& p) {
  const int32_t channel = LoadPref(p, &InputSettings::channelFilter);
  MenuList menu;
  menu.push_back(MenuCommand(kAllChansLabel, 0, channel < 0 ? kMenuChecked : 0u));
  menu.push_back(MenuSeparator());
  for (int32_t c = 0; c < 16; ++c) {
    char text[16];
    std::snprintf(text, sizeof text, kChanLabelFormat, static_cast<unsigned>(c + 1));
    menu.push_back(MenuCommand(text, c + 1, c == channel ? kMenuChecked : 0u));
  }
  return menu;
}

void ChooseChannelFilterItem(Plugin& p, int32_t item) {
  if (item < 0 || item > 16) return;
  // Menu ids are one above the stored value: item 0 gives -1 for all channels, and item 1 gives 0,
  // which is shown as channel 1.
  SetChannelFilter(p, item - 1);
}

// ---- Punch ----

void SetPunchArmed(Plugin& p, bool armed) { p.recording.punchArmed.store(armed); }

// Punches in by hand during a run. Nothing happens while the transport is stopped, without an
// armed track, or once the run has already punched in.
void SetPunchIn(Plugin& p, uint32_t position) {
  if (!AnyTrackArmed(p) || p.host.transportMode == kModeStopped) return;
  RecordingState& r = p.recording;
  Lock lock(p.locks.input);
  if (r.phase.load() != kPhaseBeforePunchIn) return;
  r.punchArmed.store(true);
  // The offset is added as in PlaybackPosition, so the point lies on the same scale as the
  // positions stamped on the ring entries.
  r.punchIn.store(RecordedSample(position, std::atomic_ref<int32_t>(p.host.playbackTempoOffset).load()));
  PunchInLocked(p);
}

void SetPunchOut(Plugin& p, uint32_t position) {
  if (!AnyTrackArmed(p)) return;
  RecordingState& r = p.recording;
  Lock lock(p.locks.input);
  if (r.phase.load() != kPhasePunchedIn) return;
  // Arming the punch makes the stop treat this run as a punched one, and the point is stored
  // before the phase changes.
  r.punchArmed.store(true);
  r.punchOut.store(RecordedSample(position, std::atomic_ref<int32_t>(p.host.playbackTempoOffset).load()));
  PunchOutLocked(p);
}

void PunchIn(Plugin& p) {
  Lock lock(p.locks.input);
  PunchInLocked(p);
}

void PunchOut(Plugin& p) {
  Lock lock(p.locks.input);
  PunchOutLocked(p);
}

void PunchChecks(Plugin& p) {
  RecordingState& r = p.recording;
  if (!r.punchArmed.load()) return;
  const uint32_t position = PlaybackPosition(p);
  // The range includes its start and excludes its end. With 1000 and 2000, positions 1000 to 1999
  // punch in and 2000 punches out; a position already past the end never punches in.
  auto due = [&](int32_t phase) {
    const uint32_t in = r.punchIn.load(), out = r.punchOut.load();
    return (phase == kPhaseBeforePunchIn && in <= position && position < out) ||
           (phase == kPhasePunchedIn && position >= out);
  };
  // This first look takes no lock, so a call with nothing due stays cheap. The test is repeated
  // under the lock because a manual punch may have changed the phase meanwhile.
  if (!due(r.phase.load())) return;
  Lock lock(p.locks.input);
  if (!r.punchArmed.load()) return;  // the stop came first
  const int32_t phase = r.phase.load();
  if (!due(phase)) return;
  if (phase == kPhaseBeforePunchIn) PunchInLocked(p);
  else PunchOutLocked(p);
}

void DisarmPunchAtStop(Plugin& p) {
  RecordingState& r = p.recording;
  // An earlier take that still waits is merged first, because its description is overwritten
  // below. This precedes the lock, which MergePendingTake takes itself.
  if (r.takePending.load()) MergePendingTake(p);
  Lock lock(p.locks.input);
  // What arrived before the stop is still recorded.
  DrainInputsLocked(p);
  const uint32_t stopPosition = PlaybackPosition(p);
  if (r.punchArmed.load()) {
    // A punch without an end finishes at the stop position; an end that was set earlier is kept.
    if (r.punchOut.load() == kNoPunchOut) r.punchOut.store(stopPosition);
    r.punchArmed.store(false);
  }
  // The phase goes back only after the drain, which stores entries solely while it reads the
  // punched-in phase.
  PublishPhaseLocked(p, kPhaseBeforePunchIn);
  if (!AnyTrackArmed(p)) return;
  PendingTake& take = r.take;
  take.punchIn = r.punchIn.load();
  // The stop position also serves here when the punch was not armed, as the store above was then
  // skipped.
  take.punchOut = r.punchOut.load() == kNoPunchOut ? stopPosition : r.punchOut.load();
  {
    Lock output(p.locks.output);
    Lock queue(p.locks.queue);
    PlaybackState& pb = p.engine.playback;
    for (int k = 0; k < kPortCount; ++k) {
      const RecordInput& in = r.inputs[k];
      // The settings are copied so that disarming a track or changing a switch before the merge
      // cannot redirect the take.
      take.inputs[k] = TakeInput{in.active, in.target, in.merge, in.multi};
      if (in.active && IsValidTrack(in.target)) {
        // A stop while still punched in does not pass through PunchOutLocked, so the mutes are
        // lifted here.
        pb.punchMute[in.target] = 0;
        pb.pending.punchMute[in.target] = 0;
      }
    }
  }
  // The flag is raised once the whole take is filled in.
  r.takePending.store(true);
}

// ---- Run ----

void PrepareRecording(Plugin& p, uint32_t playStart) {
  RecordingState& r = p.recording;
  Lock lock(p.locks.input);
  for (int k = 0; k < kPortCount; ++k) {
    if (!r.inputs[k].active) continue;
    EventArray& b = p.store.recordBuffers[k];
    // An emptied buffer still ends in the end marker. The space is reserved before the run, so
    // appending seldom has to grow the buffer while notes arrive.
    b.count = 0;
    if (b.events != nullptr) b.events[0] = kEndMarker;
    EnsureCapacity(p.store, kListRecordBuffer, kRecordReserveEvents, -1, k);
  }
  PublishPhaseLocked(p, kPhaseBeforePunchIn);
  // A marked range fixes both punch points; otherwise the punch begins at the play start and stays
  // open until the stop.
  if (IsMarked(p.view.range)) {
    r.punchIn.store(p.view.range.start);
    r.punchOut.store(p.view.range.end);
  } else {
    r.punchIn.store(playStart);
    r.punchOut.store(kNoPunchOut);
  }
  // A start inside the range punches in at once, so the first messages do not wait for
  // PunchChecks. With a range of 1000 to 2000, a start at 1500 does this and a start at 2000 does
  // not.
  if (r.punchArmed.load() && r.punchIn.load() <= playStart && playStart < r.punchOut.load()) PunchInLocked(p);
}

void DrainInputs(Plugin& p) {
  Lock lock(p.locks.input);
  DrainInputsLocked(p);
}

void DrainInputsLocked(Plugin& p) {
  ExpectHeld(p.locks.input);
  // While a command rewrites the session the entries wait in their rings.
  if (p.engine.playback.suspended.load(std::memory_order_acquire) > 0) return;
  RecordingState& r = p.recording;
  // The phase is read once for the whole pass. It cannot change meanwhile, since publishing a
  // phase needs the input lock held here.
  const bool recording = r.phase.load(std::memory_order_acquire) == kPhasePunchedIn;
  const int32_t latency = LoadPref(p, &InputSettings::recordLatency);
  const bool monitoring = MonitoringOn(p);
  const int32_t monitoringInput = MonitoringInput(p);
  for (int32_t k = 0; k < kPortCount; ++k) {
    InputRing& ring = p.engine.rings[k];
    if (ring.slots == nullptr) continue;
    InputRingEntry entry;
    while (PopInputEntryLocked(ring, entry)) {
      r.entriesDrained.fetch_add(1, std::memory_order_relaxed);
      TakeEntryLocked(p, k, entry, recording, latency, monitoring, monitoringInput);
    }
  }
}

void RecordLocalMessage(Plugin& p, int32_t track, uint8_t status, uint8_t data1, uint8_t data2) {
  RecordingState& r = p.recording;
  // This test without the lock turns away calls made before the punch-in; the exact phase is
  // checked again under the lock.
  if (r.phase.load() == kPhaseBeforePunchIn || !IsValidTrack(track)) return;
  Lock lock(p.locks.input);
  const int32_t input = p.store.settings.recordInput[track];
  if (!IsValidPort(input)) return;
  const RecordInput& in = r.inputs[input];
  if (!in.active || in.target != track || r.phase.load() != kPhasePunchedIn) return;
  // The event bypasses the ring and gets no latency adjustment. Its channel is cleared, so in a
  // multi-mode take it lands on the target track itself.
  const SeqEvent e{kEventKind, RecordedSample(PlaybackPosition(p), 0), 0, StatusKind(status),
                   static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F), kFlagNone};
  if (AppendRecordedEvent(p.store, input, e) != 0) r.growthDrops.fetch_add(1, std::memory_order_relaxed);
}

void PlayOnTrack(Plugin& p, int32_t track, uint8_t status, uint8_t data1, uint8_t data2, bool lights,
                 bool stepEntry) {
  if (!IsValidTrack(track)) return;
  uint8_t kind = StatusKind(status);
  if (kind < kNoteOff || kind >= kSystemStatus) return;  // system messages belong to no track
  data1 &= 0x7F;
  data2 &= 0x7F;
  // MIDI treats a note-on with velocity 0 as a release. Converting it here lets the held notes,
  // the device and step entry all see a note-off.
  if (kind == kNoteOn && data2 == 0) kind = kNoteOff;
  const bool note = kind == kNoteOn || kind == kNoteOff;
  {
    Lock output(p.locks.output);
    // The track's settings are read under the lock: a command rewriting the
    // session suspends playback under it first.
    if (p.engine.playback.suspended.load(std::memory_order_acquire) > 0) return;
    const TrackSettings& s = p.store.settings;
    if (!IsValidChannel(s.channel[track]) || !IsValidPort(s.outputPort[track])) return;
    // heldNotes keeps the velocity of each sounding note, with 0 meaning not held.
    if (kind == kNoteOn) p.engine.playback.heldNotes[track][data1] = data2;
    else if (kind == kNoteOff) p.engine.playback.heldNotes[track][data1] = 0;
    SendToTrackLocked(p, track, kind, data1, data2);
    // The batch is flushed at once, so a played note does not wait for a later flush.
    FlushBatchesLocked(p);
  }
  if (lights && note) PostToRedrawWorker(p.threads, kMsgKeyLights, data1);
  if (stepEntry) Draw(p, &WorkerDraws::stepEntryInput, kind, data1, data2);
}

// ---- Stop ----

void FinishRecordingAtStop(Plugin& p) {
  RecordingState& r = p.recording;
  if (!r.takePending.load()) return;
  // The merge rewrites track arrays, so it is handed to the window thread when that route exists
  // and runs directly when it does not.
  if (HasDraw(p, &WorkerDraws::postMergeToWindowThread)) Draw(p, &WorkerDraws::postMergeToWindowThread);
  else MergePendingTake(p);
}

void MergePendingTake(Plugin& p) {
  RecordingState& r = p.recording;
  PendingTake job;
  // The take is copied out under the lock and merged without it, so input is not blocked during
  // the long part. Clearing the flag and the buffers in the same locked block means a second call
  // finds nothing and no event is merged twice.
  std::vector<SeqEvent> takes[kPortCount];
  {
    Lock lock(p.locks.input);
    if (!r.takePending.load()) return;
    job = r.take;
    r.takePending.store(false);
    for (int k = 0; k < kPortCount; ++k) {
      EventArray& b = p.store.recordBuffers[k];
      if (job.inputs[k].active && b.events != nullptr) takes[k].assign(b.events, b.events + b.count);
      b.count = 0;
      if (b.events != nullptr) b.events[0] = kEndMarker;
    }
  }
  // The merge only runs while no run plays; no play position may point into
  // an array it moves.
  DetachPlayback(p);
  // A punch range that is empty or inverted (a punch-in at or after the
  // stop, a stop inside the pre-roll) records nothing and changes nothing.
  const bool emptyRange = job.punchIn >= job.punchOut;
  bool undoTaken = false;
  for (int k = 0; k < kPortCount; ++k) {
    const TakeInput& in = job.inputs[k];
    if (emptyRange || !in.active || takes[k].empty()) continue;
    // The undo point is taken just before the first change and once for all inputs, so one undo
    // covers the whole take and an empty take adds no undo step.
    if (!undoTaken) {
      TakeUndoPoint(p, kRecordUndoLabel);
      undoTaken = true;
    }
    if (in.multi) MergeMultiTake(p, in, job.punchIn, job.punchOut, takes[k]);
    else MergeSingleTake(p, in, job.punchIn, job.punchOut, takes[k]);
  }
  p.host.sessionPresent = true;
  NotifySessionChanged(p);
}

// ---- Options ----

void ToggleMonitoring(Plugin& p) {
  RecordingState& r = p.recording;
  const int32_t input = MonitoringInput(p);
  if (MonitoringOn(p)) {
    ResetInputDevice(p, input);
    // A note held at the moment of the reset may never deliver its release, so the current row's
    // track is silenced.
    const int32_t track = CurrentRowTrack(p);
    if (track >= 0) SilenceTrack(p, track);
    StorePref(p, &InputSettings::midiMonitoring, 0);
    return;
  }
  if (!IsValidPort(input) || p.engine.inputs[input].handle == 0) {
    ShowWarning(p, kInDriverUnavailableText);
    return;
  }
  {
    Lock lock(p.locks.input);
    InputRing& ring = p.engine.rings[input];
    // Entries that arrived before monitoring was switched on are discarded, so old playing does
    // not suddenly sound.
    ring.readIndex.store(ring.writeIndex.load(std::memory_order_acquire), std::memory_order_release);
  }
  StartInput(p, input);
  // The track is set before the switch goes on, so that monitoring does not begin with the track
  // of an earlier session.
  r.monitoringTrack.store(CurrentRowTrack(p));
  StorePref(p, &InputSettings::midiMonitoring, 1);
}

void StoreLatencyAdjust(Plugin& p, int32_t samples) {
  if (samples < kMinLatencyAdjust) samples = kMinLatencyAdjust;
  if (samples > kMaxLatencyAdjust) samples = kMaxLatencyAdjust;
  StorePref(p, &InputSettings::recordLatency, samples);
}

bool SetLatencyAdjust(Plugin& p, int32_t mouseX, int32_t mouseY, int32_t screenWidth, int32_t screenHeight) {
  const PromptPlace place{mouseX, mouseY, screenWidth, screenHeight};
  const PromptBox box{.width = kPromptWidth, .height = kPromptHeight, .mouseGap = kPromptMouseGap};
  // The buffer is larger than the prompt's limit so that any 32-bit value fits: the longest needs
  // 11 characters and the terminator.
  char current[kLatencyTextMax + 1 + 8] = {};
  std::snprintf(current, sizeof current, "%d", static_cast<int>(LoadPref(p, &InputSettings::recordLatency)));
  const PromptTexts texts{
      .title = kLatencyPromptCaption, .hint = kLatencyPromptHint, .initial = current, .maxLength = kLatencyTextMax};
  char text[kLatencyTextMax + 1] = {};
  if (!AskHostText(p, place, box, texts, text)) return false;
  char* end = nullptr;
  // An answer such as 12.7 is read as 12, while letters leave `end` at the start of the text.
  const int64_t value = std::strtoll(text, &end, 10);  // decimal; a fraction stops the number
  if (end == text) return false;                   // empty or not a number: nothing changes
  // The limits are applied while the value still has 64 bits, so the cast cannot change it.
  StoreLatencyAdjust(p, value < kMinLatencyAdjust ? kMinLatencyAdjust
                        : value > kMaxLatencyAdjust ? kMaxLatencyAdjust : static_cast<int32_t>(value));
  return true;
}

void LatencyMenuText(const Plugin& p, char* text, uint32_t size) {
  if (text == nullptr || size == 0) return;
  std::snprintf(text, size, kLatencyMenuFormat, static_cast<int>(LoadPref(p, &InputSettings::recordLatency)));
}

void SetChannelFilter(Plugin& p, int32_t channel) {
  // A channel outside the range is ignored, not clamped, and the stored filter stays; -1 stands
  // for all channels.
  if (channel < -1 || channel > 15) return;
  StorePref(p, &InputSettings::channelFilter, channel);
}

void ChannelFilterMenuText(const Plugin& p, char* text, uint32_t size) {
  if (text == nullptr || size == 0) return;
  const int32_t channel = LoadPref(p, &InputSettings::channelFilter);
  // The text goes through %s, so a percent sign in it would be shown as it is. The other branch
  // counts channels from 1.
  if (channel < 0) std::snprintf(text, size, "%s", kChannelFilterAllText);
  else std::snprintf(text, size, kChannelFilterFormat, static_cast<unsigned>(channel + 1));
}
