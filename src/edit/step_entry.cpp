/*
 * Writes and deletes single notes at the now position, drawn with the mouse or played on an input,
 * and moves that position on. Both ways of entry make room first, then insert in sample order; a
 * drawn note has its track repaired at once, a played chord when its last held note is released.
 * StepModeState carries the held count and the creep speed from call to call. A speed button works
 * from the speed the last timer tick saw, so presses add up only across ticks.
 */
#include "edit/step_entry.h"

#include <cstring>

#include "edit/edit_clock.h"
#include "edit/edit_common.h"
#include "model/event_list.h"
#include "timebase/tempo_map.h"

namespace {

// Inserts `e` before the first event from `from` on whose sample is greater
// than e.sample; room for it must have been made. Returns its index.
uint32_t InsertInSampleOrder(EventArray& a, uint32_t from, const SeqEvent& e) {
  // Passing equal samples puts the new event behind those already there: with samples 0, 100, 100,
  // 200 an event at 100 gets index 3.
  uint32_t i = from;
  while (i < a.count && a.events[i].sample <= e.sample) ++i;
  // The slot just behind the last event moves along too, from a.count to a.count + 1.
  std::memmove(&a.events[i + 1], &a.events[i], (a.count + 1 - i) * sizeof(SeqEvent));
  a.events[i] = e;
  ++a.count;
  return i;
}

SeqEvent NoteEvent(uint32_t sample, uint32_t tick, uint8_t status, uint8_t note, uint8_t velocity) {
  return SeqEvent{kEventKind, sample, tick, status, note, velocity, kFlagNone};
}

}  // namespace

StepDrawResult AddStepDrawNote(EditContext& c, bool drawOn, int32_t track, int32_t hoverNote, StepDrawnNote& out) {
  if (!drawOn || hoverNote < 0 || hoverNote > 127 || !IsValidTrack(track)) return kStepDrawNothing;
  if (c.store.settings.channel[track] == kNoChannel) {
    ShowWarning(c.host, kNoPortChannelText);
    return kStepDrawNoChannel;
  }
  const int32_t grid = GridTicks(c);
  if (grid <= 0) return kStepDrawNoGrid;
  const uint32_t t = EventTickFromSample(c, c.nowPosition);
  const uint32_t s = EventSampleFromTick(c, t);
  EventArray& a = c.store.tracks[track];
  // Room for both events is made at once, so a failed allocation cannot leave a note-on without
  // its note-off.
  if (EnsureCapacity(c.store, kListTrack, a.count + 2, track, 0) != 0) {
    ShowWarning(c.host, kAllocationTroubleText);
    return kStepDrawAllocation;
  }
  TakeUndoPoint(c.host, kAddStepDrawUndoLabel);
  const uint8_t note = static_cast<uint8_t>(hoverNote);
  const uint32_t on = InsertInSampleOrder(a, 0, NoteEvent(s, t, 0x90, note, kStepDrawVelocity));
  const uint32_t offTick = t + static_cast<uint32_t>(grid);
  const uint32_t e = EventSampleFromTick(c, offTick);
  // Nothing up to the note-on lies later than the note-off, so the search can begin right behind
  // it.
  const uint32_t off = InsertInSampleOrder(a, on + 1, NoteEvent(e, offTick, 0x80, note, kStepDrawOffVelocity));
  out.startSample = s;
  out.endSample = e;
  out.offIndex = static_cast<int32_t>(off);
  RepairNotePairs(c, track);
  // The pair repair may move events; find the note-off again.
  const EventArray& b = c.store.tracks[track];
  // Without a match the index from before the repair stays in `out`.
  for (uint32_t i = 0; i < b.count; ++i)
    if (IsNoteOff(b.events[i]) && b.events[i].sample == e && b.events[i].tick == offTick &&
        b.events[i].data1 == note) {
      out.offIndex = static_cast<int32_t>(i);
      break;
    }
  RequestEditRedraw(c);
  return kStepDrawDone;
}

StepDrawResult DeleteStepDrawNote(EditContext& c, bool drawOn, int32_t track, int32_t onIndex) {
  if (!drawOn || !IsValidTrack(track)) return kStepDrawNothing;
  const EventArray& a = c.store.tracks[track];
  if (onIndex < 0 || static_cast<uint32_t>(onIndex) >= a.count || !IsNoteOn(a.events[onIndex]))
    return kStepDrawNothing;
  const int32_t off = FindNoteOff(a, onIndex);
  TakeUndoPoint(c.host, kDeleteStepDrawUndoLabel);
  // The later event goes first: with the pair at 4 and 9, removing 4 first would shift the
  // note-off to 8. A note-on without a note-off is removed alone.
  if (off >= 0) RemoveEventAt(c.store, track, static_cast<uint32_t>(off));
  RemoveEventAt(c.store, track, static_cast<uint32_t>(onIndex));
  ClearActiveNote(c);
  FinishEdit(c);
  return kStepDrawDone;
}

void ToggleStepMode(StepModeState& s, int32_t currentTrack) {
  s.stepOn = !s.stepOn;
  if (!s.stepOn) return;
  s.stepTrack = currentTrack;
  s.heldCount = 0;
  // -1 equals no 32-bit position, which is why the times are signed 64-bit.
  for (int64_t& t : s.noteOnTime) t = -1;
}

void ToggleAutoAdvance(StepModeState& s) {
  if (!s.stepOn) return;
  s.autoAdvance = !s.autoAdvance;
  // lastSpeed does not change while auto advance is off, so turning it on again resumes the
  // earlier speed.
  s.creepSpeed = s.autoAdvance ? s.lastSpeed : 0;
  s.creepCountdown = 0;
}

void CreepFaster(StepModeState& s) {
  if (!s.stepOn || !s.autoAdvance) return;
  s.creepSpeed = s.lastSpeed + kCreepStep;
}

void CreepSlower(StepModeState& s, bool ctrlHeld) {
  if (!s.stepOn || !s.autoAdvance) return;
  // Below one step the speed becomes 0, since the unsigned subtraction would wrap.
  s.creepSpeed = ctrlHeld || s.lastSpeed < kCreepStep ? 0 : s.lastSpeed - kCreepStep;
}

bool StepTimerTick(EditContext& c, StepModeState& s, bool gridLink) {
  if (!s.stepOn || !s.autoAdvance) return false;
  // Taken over before the test for 0, so a stop is remembered as well.
  s.lastSpeed = s.creepSpeed;
  if (s.creepSpeed == 0) return false;
  const uint32_t now = c.nowPosition;
  uint32_t next = now;
  if (!gridLink) {
    // Added in 64 bits, so the end of the range clamps the move instead of wrapping it.
    const uint64_t moved = static_cast<uint64_t>(now) + s.creepSpeed;
    next = moved > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(moved);
  } else {
    // The countdown starts at the length of the last grid step and shrinks by the speed at each
    // tick. After a step of 250 at speed 100 it goes 150, 50, and the third tick steps again.
    if (s.creepCountdown >= s.creepSpeed) {
      s.creepCountdown -= s.creepSpeed;
      return false;
    }
    s.creepCountdown = 0;
    // Asked from one sample further on, so that a position already on a grid line can find the
    // next one.
    const uint32_t answer = SnapToHostGrid(c.host, now < kMaxEditSample ? now + 1 : now, 0);
    if (answer <= now) return false;
    next = answer;
    s.creepCountdown = answer - now;
  }
  if (next == now) return false;
  c.nowPosition = next;
  LocateHost(c.host, next);
  return true;
}

StepEventResult EnterStepEvent(EditContext& c, StepModeState& s, int32_t track, uint8_t status, uint8_t data1,
                               uint8_t data2) {
  if (!s.stepOn || !IsValidTrack(track)) return kStepIgnored;
  if (track != s.stepTrack) {
    s.stepTrack = track;
    s.heldCount = 0;
  }
  uint8_t kind = static_cast<uint8_t>(status & 0xF0);
  const uint8_t note = static_cast<uint8_t>(data1 & 0x7F);
  if (kind == 0x90 && data2 == 0) kind = 0x80;
  const uint32_t now = c.nowPosition;
  uint32_t tick = EventTickFromSample(c, now);
  uint32_t sample = now;
  bool unmoved = false;
  if (kind == 0x80) {
    // After a creep or a jump the positions differ, and the note-off is written at the now
    // position itself.
    unmoved = s.noteOnTime[note] == static_cast<int64_t>(now);
    if (unmoved) {
      // Released where it was entered: one grid length (one tick without a
      // grid), so the note-off never comes before its note-on.
      const int32_t grid = GridTicks(c);
      // A note entered at tick 480 with a grid of 120 ends at tick 600.
      tick += grid > 0 ? static_cast<uint32_t>(grid) : 1u;
      sample = EventSampleFromTick(c, tick);
    }
  }
  EventArray& a = c.store.tracks[track];
  if (EnsureCapacity(c.store, kListTrack, a.count + 1, track, 0) != 0) {
    ShowWarning(c.host, kAllocationTroubleText);
    return kStepAllocation;
  }
  // The status is stored without its channel; kinds other than notes are written here too.
  InsertInSampleOrder(a, 0, NoteEvent(sample, tick, kind, note, static_cast<uint8_t>(data2 & 0x7F)));
  if (kind == 0x90) {
    s.noteOnTime[note] = now;
    ++s.heldCount;
    return kStepStored;
  }
  if (kind != 0x80) return kStepStored;
  s.noteOnTime[note] = -1;
  // A stray note-off must not wrap the unsigned count.
  if (s.heldCount > 0) --s.heldCount;
  if (s.heldCount > 0) return kStepStored;
  // Left until now because during the chord some note-ons still lack their note-offs.
  RestoreTrackInvariants(c, track);
  RequestEditRedraw(c);
  // A running creep already moves the position, and a chord whose last released note began
  // elsewhere has been moved past.
  if (!s.autoAdvance || s.creepSpeed != 0 || !unmoved) return kStepChordDone;
  const uint32_t answer = SnapToHostGrid(c.host, now < kMaxEditSample ? now + 1 : now, 0);
  if (answer <= now) return kStepChordDone;
  c.nowPosition = answer;
  LocateHost(c.host, answer);
  return kStepAdvanced;
}
