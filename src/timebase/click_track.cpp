#include "timebase/click_track.h"

#include <cstring>

#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "model/track_store.h"
#include "patches/patch_database.h"
#include "timebase/tempo_map.h"

namespace {

bool Stopped(const Plugin& p) { return p.host.transportMode == kModeStopped; }

int32_t CurrentRowTrack(const Plugin& p) {
  const int32_t row = p.store.currentRow;
  if (row < 0 || row >= kTrackCount) return -1;
  const int32_t track = p.store.rowOrder[row];
  return IsValidTrack(track) ? track : -1;
}

void RemoveAllEvents(TrackStore& store, int32_t track) {
  EventArray& a = store.tracks[track];
  a.count = 0;
  if (a.events != nullptr) a.events[0] = kEndMarker;
}

SeqEvent ClickEvent(uint32_t sample, uint32_t tick, uint8_t status, uint32_t note, uint32_t velocity) {
  return SeqEvent{kEventKind, sample, tick, status, static_cast<uint8_t>(note & 0x7F),
                  static_cast<uint8_t>(velocity & 0x7F), kFlagNone};
}

// The map sample of a tick inside the cursor's segment.
uint32_t SampleInSegment(const TempoCursor& c, uint32_t tick) {
  const uint64_t s = c.segStartSample + SampleSearch(tick - c.segStartTick, c.samplesPerTick);
  return s > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(s);
}

// Appends one note-on and its note-off per beat up to `endHost` (a host
// position). Ticks count from the sequence start, as every event's tick does
// (RefreshEventTicks), so a later refresh leaves them as written. False when the track could not grow (warned; the clicks stop).
bool WriteClicks(Plugin& p, int32_t track, uint32_t endHost) {
  const ClickDefaults& d = p.patches.click;
  const uint32_t offset = p.host.sequenceStartOffset;
  TempoCursor c = p.time.cursor;
  c.ticksPerQuarter = p.time.base.ticksPerQuarter;
  LoadSegment(p.time, 0, c);
  double beat = 0.0;
  while (beat < static_cast<double>(kMaxEditSample)) {
    const uint32_t t = FloorTol(beat);
    SeekByTick(p.time, t, c);
    TicksToPosition(c, t - c.segStartTick);
    AddSegmentStart(c);
    const uint32_t s = HostSampleFromMap(SampleInSegment(c, t), offset);
    if (s > endHost || s >= kMaxEditSample) break;
    const bool accent = c.pos.beat == 0;
    const uint32_t note = accent ? d.accentNote : d.normalNote;
    const uint32_t velocity = accent ? d.accentVelocity : d.normalVelocity;
    const double ticksPerBeat = c.ticksPerBeat;
    if (!(ticksPerBeat > 0.0)) break;
    if (EnsureCapacity(p.store, kListTrack, p.store.tracks[track].count + 2, track, 0) != 0) {
      ShowWarning(p, kAllocationTroubleText);
      return false;
    }
    AppendEvent(p.store, track, ClickEvent(s, t, 0x90, note, velocity));
    // The note-off half a beat later, in the same segment.
    const uint32_t t2 = FloorTol(beat + 0.5 * ticksPerBeat);
    const uint32_t s2 = HostSampleFromMap(SampleInSegment(c, t2), offset);
    AppendEvent(p.store, track, ClickEvent(s2, t2, 0x80, note, velocity));
    beat += ticksPerBeat;
  }
  return true;
}

// Whether a track other than `self` plays on the port and channel.
bool ChannelInUse(const TrackStore& store, int32_t self, int32_t port, int32_t channel) {
  for (int32_t t = 0; t < kTrackCount; ++t)
    if (t != self && store.settings.outputPort[t] == port && store.settings.channel[t] == channel) return true;
  return false;
}

void SetText(char* field, size_t size, const char* text) {
  std::strncpy(field, text, size - 1);
  field[size - 1] = '\0';
}

// The new click track's output from the defaults.
void AssignClickOutput(Plugin& p, int32_t track) {
  const ClickDefaults& d = p.patches.click;
  int32_t port = d.port;
  int32_t channel = d.channel;
  bool found = d.device == kNoPatchDevice;
  for (int32_t pt = 0; !found && pt < static_cast<int32_t>(kSetupPortCount); ++pt)
    for (int32_t ch = 0; !found && ch < static_cast<int32_t>(kSetupChannelCount); ++ch)
      if (p.patches.instrumentSetup[pt][ch] == d.device && !ChannelInUse(p.store, track, pt, ch)) {
        port = pt;
        channel = ch;
        found = true;
      }
  TrackSettings& s = p.store.settings;
  if (!found) {
    ShowWarning(p, kNoFreeClickChannelText);
  } else {
    s.outputPort[track] = port;
    s.channel[track] = channel;
    s.bank[track] = d.bank;
    s.program[track] = d.program;
  }
  SetText(s.name[track], sizeof s.name[track], kClickTrackName);
}

}  // namespace

ClickResult BuildClickTrack(Plugin& p, ClickBuildMode mode) {
  if (!Stopped(p)) return kClickNotStopped;
  const bool create = mode == kClickCreate;
  int32_t track = p.view.clickTrack;
  if (!IsValidTrack(track)) {
    if (!create) return kClickNoTrack;
    track = CurrentRowTrack(p);
  } else if (create) {
    // One click track at a time: the menu does not offer creation.
    return kClickNoTrack;
  }
  if (track < 0) return kClickNoTrack;
  EventArray& a = p.store.tracks[track];
  uint32_t end = p.host.nowPosition;
  if (create) {
    if (a.count != 0) {
      ShowWarning(p, kTrackNotEmptyText);
      return kClickTrackNotEmpty;
    }
  } else {
    uint32_t last = a.count != 0 ? LastEventSample(p.store, track) : 0;
    // The samples of the old clicks were refreshed from their ticks when the
    // map changed; while those ticks are the ones written, the length is the
    // end the track was built to.
    if (a.count != 0 && a.events[a.count - 1].tick == p.view.clickTrackLastTick) last = p.view.clickTrackEnd;
    RemoveAllEvents(p.store, track);
    if (mode == kClickKeepLength) end = last;
  }
  const bool written = WriteClicks(p, track, end);
  p.view.clickTrack = track;
  const EventArray& built = p.store.tracks[track];
  p.view.clickTrackEnd = end;
  p.view.clickTrackLastTick = built.count != 0 ? built.events[built.count - 1].tick : 0xFFFFFFFFu;
  if (create) AssignClickOutput(p, track);
  Notify(p, &WindowNotices::redrawMultitrack);
  NotifySessionChanged(p);
  p.host.sessionPresent = true;
  return written ? kClickDone : kClickAllocation;
}

ClickResult ClearClickTrack(Plugin& p) {
  if (!Stopped(p)) return kClickNotStopped;
  const int32_t track = p.view.clickTrack;
  if (!IsValidTrack(track)) return kClickNoTrack;
  RemoveAllEvents(p.store, track);
  TrackSettings& s = p.store.settings;
  s.outputPort[track] = 0;
  s.channel[track] = kNoChannel;
  s.bank[track] = kNoBank;
  s.program[track] = kNoProgram;
  s.name[track][0] = '\0';
  s.instrumentName[track][0] = '\0';
  p.view.clickTrack = -1;
  p.view.clickTrackLastTick = 0xFFFFFFFFu;
  Notify(p, &WindowNotices::redrawMultitrack);
  return kClickDone;
}

ClickResult SaveClickSettings(Plugin& p) {
  if (!Stopped(p)) return kClickNotStopped;
  const int32_t track = p.view.clickTrack;
  if (!IsValidTrack(track)) return kClickNoTrack;
  const EventArray& a = p.store.tracks[track];
  const SeqEvent* ons[2] = {nullptr, nullptr};
  uint32_t found = 0;
  for (uint32_t i = 0; i < a.count && found < 2; ++i)
    if (IsNoteOn(a.events[i])) ons[found++] = &a.events[i];
  if (found < 2) return kClickTooFewNotes;
  ClickDefaults& d = p.patches.click;
  const TrackSettings& s = p.store.settings;
  d.accentNote = ons[0]->data1;
  d.accentVelocity = ons[0]->data2;
  d.normalNote = ons[1]->data1;
  d.normalVelocity = ons[1]->data2;
  d.port = s.outputPort[track];
  d.channel = s.channel[track];
  const bool assigned = d.port >= 0 && d.port < static_cast<int32_t>(kSetupPortCount) && d.channel >= 0 &&
                        d.channel < static_cast<int32_t>(kSetupChannelCount);
  d.device = assigned ? p.patches.instrumentSetup[d.port][d.channel] : kNoPatchDevice;
  d.bank = s.bank[track];
  d.program = s.program[track];
  if (SavePatchDatabase(p) != 0) return kClickSaveFailed;
  Notify(p, &WindowNotices::showBriefNotice, kClickSettingsSavedText);
  return kClickDone;
}

void UpdateClickTrack(Plugin& p) {
  if (IsValidTrack(p.view.clickTrack) && Stopped(p)) BuildClickTrack(p, kClickKeepLength);
  Notify(p, &WindowNotices::updateClickTrack);
}

ClickMenuEnables ClickMenuState(int32_t clickTrack, int32_t rowTrack) {
  ClickMenuEnables e;
  const bool exists = IsValidTrack(clickTrack);
  const bool onRow = exists && rowTrack == clickTrack;
  e.create = !exists;
  e.extendShrink = onRow;
  e.clear = onRow;
  e.save = onRow;
  return e;
}
