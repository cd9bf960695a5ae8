/*
 * Changes notes directly in the tracks' event arrays: deleting, velocity, start and end positions,
 * moving and copying, transposing, quantizing and durations. A command first makes sure that
 * editing is allowed and that it has a track to work on, and leaves without an undo point if not.
 * It then collects array slots, either of the active note or of the selected notes with their
 * note-offs, takes the undo point and writes the events. Slots stay good only until events are
 * removed or sorted, so collecting comes first and the repair of order and pairs comes last. The
 * active note remembered in the edit state is then cleared or read again where its slots or values
 * may have changed, and FinishEdit closes the command.
 */
#include "edit/note_edits.h"

#include <algorithm>
#include <vector>

#include "edit/edit_clock.h"
#include "model/event_list.h"
#include "model/midi.h"
#include "timebase/tempo_map.h"

namespace {

// Tracks a range delete works on: the current row's track alone, every
// marked track, or with `allRows` the tracks of all rows.
struct RangeTargets {
  std::vector<int32_t> tracks;
  // Set only for an unmarked current track. The range deletes then skip FinishEdit when that one
  // track had nothing to delete.
  bool single = false;
};

// Marks count only if the current row's own track is marked. With tracks 2 and 5 marked, a current
// row on track 3 gives track 3 alone, and a current row on track 5 gives both 2 and 5. A current
// row without a track gives an empty list, on which the callers stop.
RangeTargets ChooseRangeTargets(const EditContext& c, bool allRows) {
  RangeTargets t;
  if (allRows) {
    for (int32_t r = 0; r < kRowCount; ++r)
      if (TrackOfRow(c, r) >= 0) t.tracks.push_back(TrackOfRow(c, r));
    return t;
  }
  const int32_t current = TrackOfRow(c, c.store.currentRow);
  if (current < 0) return t;
  if (c.store.settings.trackMarked[current] == 0) {
    t.tracks.push_back(current);
    t.single = true;
    return t;
  }
  for (int32_t r = 0; r < kRowCount; ++r) {
    const int32_t track = TrackOfRow(c, r);
    if (track >= 0 && c.store.settings.trackMarked[track] != 0) t.tracks.push_back(track);
  }
  return t;
}

// The active note's note-on and note-off slots, checked against the array:
// false when the note-on slot does not hold the active note any more. The
// note-off is found by the pairing rule when its slot is stale.
bool ResolveActiveNote(const EditContext& c, int32_t track, int32_t& on, int32_t& off) {
  const ActiveNote& a = c.edit.activeNote;
  const EventArray& arr = c.store.tracks[track];
  on = a.onIndex;
  // The negative test has to come first: kNoIndex cast to unsigned would be a huge slot number.
  if (on < 0 || static_cast<uint32_t>(on) >= arr.count) return false;
  const SeqEvent& e = arr.events[on];
  if (!IsNoteOn(e) || e.data1 != a.note) return false;
  off = a.offIndex;
  // A remembered note-off counts only if it lies after the note-on and has the same note number.
  // The search that replaces it may find nothing, so a true result can still come with `off` at
  // kNoIndex and callers must test for that.
  const bool offValid = off > on && static_cast<uint32_t>(off) < arr.count && IsNoteOff(arr.events[off]) &&
                        arr.events[off].data1 == e.data1;
  if (!offValid) off = FindNoteOff(arr, on);
  return true;
}

// Every selected note-on with its note-off (kNoIndex when it has none),
// found before anything changes.
struct NotePair {
  int32_t on;
  int32_t off;
};

// The note-on alone decides: its note-off comes along whether selected or not, and a selected
// note-off without a selected note-on is left out. The slots hold as long as nothing is inserted,
// removed or sorted.
std::vector<NotePair> SelectedPairs(const EditContext& c, int32_t track) {
  std::vector<NotePair> pairs;
  const EventArray& arr = c.store.tracks[track];
  for (uint32_t i = 0; i < arr.count; ++i) {
    const SeqEvent& e = arr.events[i];
    if (IsNoteOn(e) && IsSelectedForEdit(e)) pairs.push_back({static_cast<int32_t>(i), FindNoteOff(arr, static_cast<int32_t>(i))});
  }
  return pairs;
}

// Removes every event of a track that `remove` picks, in one pass.
template <typename Pred>
uint32_t RemoveEventsWhere(TrackStore& store, int32_t track, Pred remove) {
  // Kept events slide down over removed ones in the same array. `kept` never runs ahead of `i`, so
  // no event is overwritten before it has been looked at, and the order of the rest is unchanged.
  EventArray& a = store.tracks[track];
  uint32_t kept = 0;
  for (uint32_t i = 0; i < a.count; ++i)
    if (!remove(a.events[i])) a.events[kept++] = a.events[i];
  const uint32_t removed = a.count - kept;
  // Written even when nothing was removed, so the array needs room for one slot beyond its count.
  a.events[kept] = kEndMarker;
  a.count = kept;
  return removed;
}

// For edits that may have upset the order of events. The active note is refreshed second, because
// its slots have to be looked up in the repaired track.
void AfterPositionsChanged(EditContext& c, int32_t track) {
  RestoreTrackInvariants(c, track);
  RefreshActiveNote(c);
}

// Pitch delta pulled in so that data1 + delta stays within 0..127 for every
// note event that `pick` chooses.
template <typename Pick>
int32_t LimitPitchDelta(const EventArray& arr, int32_t delta, Pick pick) {
  // The delta shrinks toward zero as the loop goes, and later notes are tested with what is left
  // of it. Notes 120 and 125 with delta 10: 130 is 3 too high, so delta becomes 7; then 132 is 5
  // too high, so it becomes 2. The notes can go to 122 and 127 and stay 5 apart.
  for (uint32_t i = 0; i < arr.count; ++i) {
    const SeqEvent& e = arr.events[i];
    if (!pick(e) || (!IsNoteOn(e) && !IsNoteOff(e))) continue;
    const int32_t n = e.data1 + delta;
    if (n > 127) delta -= n - 127;
    if (n < 0) delta -= n;
  }
  return delta;
}

void ShiftEvent(EditContext& c, SeqEvent& e, uint32_t amount, bool earlier) {
  SetEventSample(c, e, MoveSample(e.sample, amount, earlier));
}

void ReportAllocationTrouble(EditContext& c) { ShowWarning(c.host, kAllocationTroubleText); }

}  // namespace

// A mode other than offset or scale makes `value` itself the new velocity. The result stays within
// 1..127; 0 is kept out because MIDI reads a note-on with velocity 0 as a note-off. Scaling 100 by
// 150 percent gives 150 and so 127; scaling 1 by 50 percent truncates to 0 and so gives 1. The
// 64-bit sum keeps large values from overflowing.
int32_t VelocityFormula(int32_t v, int32_t value, int32_t mode) {
  int64_t r = value;
  if (mode == kVelocityOffset) r = static_cast<int64_t>(v) + value;
  if (mode == kVelocityScale) r = static_cast<int64_t>(v) * value / 100;
  if (r <= 0) return 1;
  if (r >= 128) return 127;
  return static_cast<int32_t>(r);
}

// In select mode this removes whatever events are selected; otherwise it removes the active note
// and its note-off, if it has one. The active note is checked before the undo point, so a stale
// one leaves no empty undo step.
void DeleteNotes(EditContext& c) {
  if (!EditingAllowedNow(c)) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  if (c.edit.selectMode) {
    TakeUndoPoint(c.host, kLabelDeleteNotes);
    RemoveEventsWhere(c.store, track, [](const SeqEvent& e) { return IsSelectedForEdit(e); });
  } else {
    int32_t on = kNoIndex, off = kNoIndex;
    if (!ResolveActiveNote(c, track, on, off)) return;
    TakeUndoPoint(c.host, kLabelDeleteNote);
    // The later slot first, so that the earlier stays valid.
    if (off != kNoIndex) RemoveEventAt(c.store, track, static_cast<uint32_t>(off));
    RemoveEventAt(c.store, track, static_cast<uint32_t>(on));
  }
  // The remembered slots now belong to other events or lie past the end, so the active note must
  // go before anything uses it again.
  ClearActiveNote(c);
  FinishEdit(c);
}

void DeleteMarkedRange(EditContext& c, const RangeDeleteOptions& options) {
  const bool allRows = options.allRows;
  const bool closeGap = options.closeGap;
  if (!EditingAllowedNow(c)) return;
  // The two ends of the marked range may come in either order; equal ends mean there is no range.
  const uint32_t start = std::min(c.range.start, c.range.end);
  const uint32_t end = std::max(c.range.start, c.range.end);
  if (start == end) return;
  const RangeTargets targets = ChooseRangeTargets(c, allRows);
  if (targets.tracks.empty()) return;
  TakeUndoPoint(c.host, kLabelDeleteRange);
  bool changed = false;
  for (int32_t track : targets.tracks) {
    const Outcome deleted = DeleteRange(c, track, start, end);
    // When the gap is closed, a track without deleted events still goes on, since its later events
    // have to move along with those of the other tracks.
    if (!Changed(deleted) && !closeGap) continue;
    // Everything from the end of the range on moves earlier by the range's length. With a range of
    // 48000 to 72000, an event at 96000 lands on 72000. This must follow the delete, or the moved
    // events would land among those to be deleted.
    if (closeGap) ShiftRange(c.store, track, end, kMaxEditSample, end - start, ShiftDirection::kEarlier);
    RefreshEventTicks(c.host, track);
    changed = true;
  }
  if (targets.single && !changed) return;
  FinishEdit(c);
}

// Deletes by the status and controller that the controller view currently shows, and leaves later
// events where they are.
void DeleteControllerRange(EditContext& c, bool allRows) {
  if (!EditingAllowedNow(c)) return;
  const uint32_t start = std::min(c.range.start, c.range.end);
  const uint32_t end = std::max(c.range.start, c.range.end);
  if (start == end) return;
  const RangeTargets targets = ChooseRangeTargets(c, allRows);
  if (targets.tracks.empty()) return;
  TakeUndoPoint(c.host, kLabelDeleteControllerRange);
  bool changed = false;
  // The delete stands on the left of the || on purpose: with `changed` first, short-circuiting
  // would skip the remaining tracks after the first one that changed.
  for (int32_t track : targets.tracks)
    changed = Changed(DeleteDataRange(c.store, track, start, end, c.edit.controllerView.status,
                                      c.edit.controllerView.controller)) ||
              changed;
  if (targets.single && !changed) return;
  FinishEdit(c);
}

void ChangeVelocity(EditContext& c, bool noteOff, int32_t value, int32_t mode) {
  if (!EditingAllowedNow(c)) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  EventArray& arr = c.store.tracks[track];
  const uint8_t status = noteOff ? kNoteOff : kNoteOn;
  if (c.edit.selectMode) {
    TakeUndoPoint(c.host, noteOff ? kLabelChangeNotesOffVelocity : kLabelChangeNotesOnVelocity);
    // Note-offs are picked by their own selection flag here, not through their note-on. Every
    // picked event is worked out from its own old velocity, so an offset keeps the differences
    // between notes until one reaches a limit.
    for (uint32_t i = 0; i < arr.count; ++i) {
      SeqEvent& e = arr.events[i];
      if (e.status == status && IsSelectedForEdit(e))
        e.data2 = static_cast<uint8_t>(VelocityFormula(e.data2, value, mode));
    }
    // The active note holds a copy of its velocities and may be among the changed events. The
    // other branch writes that copy directly.
    RefreshActiveNote(c);
  } else {
    int32_t on = kNoIndex, off = kNoIndex;
    if (!ResolveActiveNote(c, track, on, off)) return;
    const int32_t slot = noteOff ? off : on;
    // A note without a note-off has no release velocity to change.
    if (slot == kNoIndex) return;
    TakeUndoPoint(c.host, noteOff ? kLabelChangeNoteOffVelocity : kLabelChangeNoteOnVelocity);
    SeqEvent& e = arr.events[slot];
    e.data2 = static_cast<uint8_t>(VelocityFormula(e.data2, value, mode));
    (noteOff ? c.edit.activeNote.offVelocity : c.edit.activeNote.onVelocity) = e.data2;
  }
  FinishEdit(c);
}

namespace {

// Moves one end of the active note to an absolute sample and leaves the other where it is. It
// works on the active note in select mode too.
void SetActiveEdge(EditContext& c, uint32_t sample, bool end) {
  if (!EditingAllowedNow(c)) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  int32_t on = kNoIndex, off = kNoIndex;
  if (!ResolveActiveNote(c, track, on, off)) return;
  const int32_t slot = end ? off : on;
  if (slot == kNoIndex) return;
  TakeUndoPoint(c.host, end ? kLabelChangeNoteDuration : kLabelChangeNoteStartPosition);
  // Opened after the last early return and kept to the end of the function, so that the position
  // change and the repair after it share the same conversion cursors.
  EditClockScope clock(c);
  SetEventSample(c, c.store.tracks[track].events[slot], sample);
  AfterPositionsChanged(c, track);
  FinishEdit(c);
}

}  // namespace

void SetNoteStart(EditContext& c, uint32_t sample) { SetActiveEdge(c, sample, false); }
void SetNoteEnd(EditContext& c, uint32_t sample) { SetActiveEdge(c, sample, true); }

// Moves the starts of the selected notes and leaves their ends alone. Every note has its own
// limit, so notes that hit it can lose their spacing. A start moved earlier goes away from its
// note-off and needs no test against it; one moved later stops a tick before the end, and so needs
// a note-off.
void ShiftNoteStarts(EditContext& c, uint32_t amount, bool earlier, TimeUnit unit) {
  if (amount == 0 || !EditingAllowedNow(c)) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  const std::vector<NotePair> pairs = SelectedPairs(c, track);
  TakeUndoPoint(c.host, kLabelChangeNotesStartPosition);
  EditClockScope clock(c);
  const uint32_t firstTick = TickToSample(c.time, 1);  // samples of the map's first tick
  SeqEvent* ev = c.store.tracks[track].events;
  for (const NotePair& n : pairs) {
    SeqEvent& start = ev[n.on];
    if (earlier) {
      if (unit == TimeUnit::kSamples)
        SetEventSample(c, start, MoveSample(start.sample, amount, true));
      else
        SetEventTick(c, start, MoveTick(start.tick, amount, true));
      continue;
    }
    if (n.off == kNoIndex) continue;
    const SeqEvent& end = ev[n.off];
    // The unsigned `end.tick - 1` below would wrap at tick 0, and no start fits before it anyway.
    if (end.tick == 0) continue;
    if (unit == TimeUnit::kSamples) {
      // Guards the unsigned subtraction that follows.
      if (firstTick >= end.sample) continue;
      // One tick before the end: the first tick's length, or, where a tick
      // is longer than that, the tick before the end in its own segment.
      uint32_t limit = end.sample - firstTick;
      // Suppose the first tick lasts 20 samples but ticks here last 40, with the end at tick 100,
      // sample 4000. The limit 3980 may still convert to tick 100, which would leave the note no
      // length in ticks; the sample of tick 99 is taken instead.
      if (EditTickFromSample(c, limit) >= end.tick) limit = EditSampleFromTick(c, end.tick - 1);
      if (limit <= start.sample) continue;  // a later shift never moves a start earlier
      SetEventSample(c, start, std::min(MoveSample(start.sample, amount, false), limit));
    } else {
      // With a start at tick 90, an end at 100 and an amount of 20, the wanted 110 is cut to 99.
      const uint32_t limit = end.tick - 1;
      if (limit <= start.tick) continue;
      SetEventTick(c, start, std::min(MoveTick(start.tick, amount, false), limit));
    }
  }
  AfterPositionsChanged(c, track);
  FinishEdit(c);
}

// The counterpart of ShiftNoteStarts: a lengthened note only moves its end on, and a shortened one
// keeps at least one tick. Notes without a note-off are skipped.
void ShiftNoteEnds(EditContext& c, uint32_t amount, bool shorter, TimeUnit unit) {
  if (amount == 0 || !EditingAllowedNow(c)) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  const std::vector<NotePair> pairs = SelectedPairs(c, track);
  TakeUndoPoint(c.host, kLabelChangeNotesDuration);
  EditClockScope clock(c);
  const uint32_t firstTick = TickToSample(c.time, 1);  // samples of the map's first tick
  SeqEvent* ev = c.store.tracks[track].events;
  for (const NotePair& n : pairs) {
    if (n.off == kNoIndex) continue;
    const SeqEvent& start = ev[n.on];
    SeqEvent& end = ev[n.off];
    if (unit == TimeUnit::kSamples) {
      if (!shorter) {
        SetEventSample(c, end, MoveSample(end.sample, amount, false));
        continue;
      }
      // One tick after the start: the first tick's length, or, where a tick
      // is longer than that, the next tick in the start's own segment.
      uint32_t shortest = MoveSample(start.sample, firstTick, false);
      if (EditTickFromSample(c, shortest) <= start.tick) shortest = EditSampleFromTick(c, start.tick + 1);
      // Subtracting more than the position would wrap, so such a shift asks for 0 and the limit
      // below raises it to the shortest length.
      const uint32_t wanted = amount < end.sample ? end.sample - amount : 0;
      SetEventSample(c, end, std::max(wanted, shortest));
    } else {
      if (!shorter) {
        SetEventTick(c, end, MoveTick(end.tick, amount, false));
        continue;
      }
      const uint32_t wanted = amount < end.tick ? end.tick - amount : 0;
      // With a start at tick 96, an end at 120 and an amount of 48, the wanted 72 becomes 97.
      SetEventTick(c, end, std::max(wanted, start.tick + 1));
    }
  }
  AfterPositionsChanged(c, track);
  FinishEdit(c);
}

// Handles the active note, or in select mode the selection, in three ways: copy to the target row,
// move to another row, or change in place. The first two append events to the target track and let
// the repair put them in order; the third keeps the slots and sorts only if positions changed.
void MoveNotes(EditContext& c, const NoteMove& move) {
  uint32_t amount = move.amount;
  const bool earlier = move.earlier;
  int32_t pitchDelta = move.pitchDelta;
  const int32_t rowDelta = move.rowDelta;
  const bool copy = move.copy;
  if (!EditingAllowedNow(c)) return;
  const int32_t source = ActiveNoteTrack(c);
  if (source < 0) return;
  const int32_t sourceRow = RowOfTrack(c, source);
  const int32_t targetRow = sourceRow + rowDelta;
  // Without the row test, a source of -1 with a row delta of 1 would name row 0 as a valid target.
  const int32_t target = sourceRow < 0 ? -1 : TrackOfRow(c, targetRow);
  if (target < 0) return;
  // A move to another row keeps the note numbers.
  if (rowDelta != 0) pitchDelta = 0;
  TrackStore& store = c.store;

  if (!c.edit.selectMode) {
    int32_t on = kNoIndex, off = kNoIndex;
    if (!ResolveActiveNote(c, source, on, off) || off == kNoIndex) return;
    {
      const SeqEvent& e = store.tracks[source].events[on];
      // The note keeps its length and stays on valid note numbers.
      if (earlier) amount = std::min(amount, e.sample);
      pitchDelta = LimitPitchDelta(store.tracks[source], pitchDelta,
                                   [&](const SeqEvent& x) { return &x == &e; });
    }
    if (copy || rowDelta != 0) {
      TakeUndoPoint(c.host, copy ? kLabelCopyNote : kLabelMoveNote);
      EditClockScope clock(c);
      // Room is made before anything is removed or unflagged, so a failure leaves the note as it
      // was.
      if (EnsureCapacity(store, kListTrack, store.tracks[target].count + 2, target, -1) != 0) {
        ReportAllocationTrouble(c);
        return;
      }
      // Taken by value and only after the growth, because the array may have moved and the
      // removals below shift its slots.
      SeqEvent noteOn = store.tracks[source].events[on];
      SeqEvent noteOff = store.tracks[source].events[off];
      if (copy) {
        // Clearing the flags takes the originals out of the selection, while the copies taken
        // above keep it.
        store.tracks[source].events[on].flags = kFlagNone;
        store.tracks[source].events[off].flags = kFlagNone;
      } else {
        // The note-off lies after the note-on, so removing it first leaves the slot `on` valid.
        RemoveEventAt(store, source, static_cast<uint32_t>(off));
        RemoveEventAt(store, source, static_cast<uint32_t>(on));
      }
      ShiftEvent(c, noteOn, amount, earlier);
      noteOn.data1 = static_cast<uint8_t>(noteOn.data1 + pitchDelta);
      ShiftEvent(c, noteOff, amount, earlier);
      noteOff.data1 = noteOn.data1;
      AppendEvent(store, target, noteOn);
      AppendEvent(store, target, noteOff);
      // Must be set before the refresh inside AfterPositionsChanged, which has to look for the
      // note on its new track.
      c.edit.activeNote.track = target;
      AfterPositionsChanged(c, target);
    } else {
      TakeUndoPoint(c.host, kLabelMoveNote);
      EditClockScope clock(c);
      SeqEvent* ev = store.tracks[source].events;
      const uint8_t note = static_cast<uint8_t>(ev[on].data1 + pitchDelta);
      ShiftEvent(c, ev[on], amount, earlier);
      ShiftEvent(c, ev[off], amount, earlier);
      ev[on].data1 = note;
      ev[off].data1 = note;
      // A change of pitch alone leaves the order in time as it was, but it can still upset which
      // note-off belongs to which note-on, so the pairs are repaired either way.
      if (amount != 0) SortTrack(c, source);
      RepairNotePairs(c, source);
      RefreshActiveNote(c);
    }
    FinishEdit(c);
    return;
  }

  // Selection form: the limits hold for the whole selection, so that the
  // notes keep their spacing and their intervals.
  const EventArray& src = store.tracks[source];
  bool any = false;
  for (uint32_t i = 0; i < src.count; ++i) {
    if (!IsSelectedForEdit(src.events[i])) continue;
    any = true;
    // The earliest selected event sets the limit for the whole selection. Events at 300 and 1000
    // moved 500 earlier both move by 300, to 0 and 700.
    if (earlier) amount = std::min(amount, src.events[i].sample);
  }
  if (!any) return;
  pitchDelta = LimitPitchDelta(src, pitchDelta, [](const SeqEvent& x) { return IsSelectedForEdit(x); });
  TakeUndoPoint(c.host, copy ? kLabelCopyNotes : kLabelMoveNotes);
  EditClockScope clock(c);

  if (copy) {
    // On the same row the copies land at the end of the very array being read, and the count grows
    // with them. The temporary flag on the first copy is what ends the loop.
    for (uint32_t i = 0; i < store.tracks[source].count; ++i) {
      SeqEvent e = store.tracks[source].events[i];
      if ((e.flags & kFlagTemporary) != 0) break;  // a copy made in this pass
      if (!IsSelectedForEdit(e)) continue;
      // On failure the copies made so far stay, and the steps after the loop still clean up the
      // flags and repair the track.
      if (EnsureCapacity(store, kListTrack, store.tracks[target].count + 1, target, -1) != 0) {
        ReportAllocationTrouble(c);
        break;
      }
      store.tracks[source].events[i].flags = kFlagNone;
      ShiftEvent(c, e, amount, earlier);
      if (IsNoteOn(e) || IsNoteOff(e)) e.data1 = static_cast<uint8_t>(e.data1 + pitchDelta);
      e.flags |= kFlagTemporary;
      AppendEvent(store, target, e);
    }
    EventArray& dst = store.tracks[target];
    // A flag left behind would make the next copy from this track stop too early.
    for (uint32_t i = 0; i < dst.count; ++i) dst.events[i].flags &= static_cast<uint8_t>(~kFlagTemporary);
    c.edit.selectionRow = targetRow;
    c.edit.activeNote.track = target;
    AfterPositionsChanged(c, target);
  } else if (rowDelta != 0) {
    // `i` advances only past events that stay: after a removal the next event has slid into the
    // same slot.
    for (uint32_t i = 0; i < store.tracks[source].count;) {
      SeqEvent e = store.tracks[source].events[i];
      if (!IsSelectedForEdit(e)) {
        ++i;
        continue;
      }
      // Checked before the removal, so that an event is never taken from one track without a place
      // in the other.
      if (EnsureCapacity(store, kListTrack, store.tracks[target].count + 2, target, -1) != 0) {
        ReportAllocationTrouble(c);
        break;
      }
      RemoveEventAt(store, source, i);
      ShiftEvent(c, e, amount, earlier);
      AppendEvent(store, target, e);
    }
    c.edit.selectionRow = targetRow;
    c.edit.activeNote.track = target;
    AfterPositionsChanged(c, target);
  } else {
    EventArray& arr = store.tracks[source];
    for (uint32_t i = 0; i < arr.count; ++i) {
      SeqEvent& e = arr.events[i];
      if (!IsSelectedForEdit(e)) continue;
      ShiftEvent(c, e, amount, earlier);
      // Other selected events move in time only, since their data1 is not a note number.
      if (IsNoteOn(e) || IsNoteOff(e)) e.data1 = static_cast<uint8_t>(e.data1 + pitchDelta);
    }
    if (amount != 0) SortTrack(c, source);
    RepairNotePairs(c, source);
    RefreshActiveNote(c);
  }
  FinishEdit(c);
}

// Every note is limited on its own, so a chord near the end of the range can close up, whereas
// MoveNotes cuts the delta for the whole selection. Positions do not change, so no sorting is
// needed.
void TransposeNotes(EditContext& c, int32_t delta) {
  if (delta == 0 || !EditingAllowedNow(c)) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  // Pairs first: a note moved onto another note's number must not take that
  // note's note-off.
  const std::vector<NotePair> pairs = SelectedPairs(c, track);
  TakeUndoPoint(c.host, kLabelChangeNotePitch);
  SeqEvent* ev = c.store.tracks[track].events;
  for (const NotePair& n : pairs) {
    const uint8_t note = static_cast<uint8_t>(LimitPitch(ev[n.on].data1 + delta));
    ev[n.on].data1 = note;
    if (n.off != kNoIndex) ev[n.off].data1 = note;
  }
  // A transposed note may now overlap another note of its new number (one
  // sounding across its start, or one it reached by being limited): then
  // the pairs are repaired, so that every note-on keeps a note-off.
  if (HasOverlappingNotes(c.store.tracks[track])) RepairNotePairs(c, track);
  RefreshActiveNote(c);
  FinishEdit(c);
}

// Snaps the starts of the selected notes. With `entire` the end moves by the same distance;
// without it the end stays unless the start has reached it. A note whose start does not move keeps
// its end too.
void QuantizeNotes(EditContext& c, int32_t lean, bool entire, const EditSnap& snap) {
  if (!EditingAllowedNow(c)) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  const std::vector<NotePair> pairs = SelectedPairs(c, track);
  TakeUndoPoint(c.host, kLabelQuantizeNotes);
  EditClockScope clock(c);
  // If the host's snap does not follow the grid note already, it is set to it for this command and
  // switched off again below. Keep early returns out of the stretch between, or the snap would
  // stay on.
  const bool snapTurnedOn = !c.edit.gridLink;
  if (snapTurnedOn) SetHostGridSnap(c.host, true, c.edit.gridNote);
  for (const NotePair& n : pairs) {
    SeqEvent& on = c.store.tracks[track].events[n.on];
    const uint32_t old = on.sample;
    SetEventSample(c, on, Snap(snap, old, lean));
    // Positions are unsigned, so the difference is taken in 64 bits to allow a move to the left.
    const int64_t delta = static_cast<int64_t>(on.sample) - old;
    if (delta == 0 || n.off == kNoIndex) continue;
    SeqEvent& off = c.store.tracks[track].events[n.off];
    if (entire) {
      const int64_t moved = static_cast<int64_t>(off.sample) + delta;
      SetEventSample(c, off, static_cast<uint32_t>(std::clamp<int64_t>(moved, 0, kMaxEditSample)));
    } else if (off.sample <= on.sample) {
      // The end is put as far behind the new start as the start has moved. A note from 700 to 900
      // whose start snaps to 1000 gets its end at 1300.
      const int64_t moved = static_cast<int64_t>(on.sample) + delta;
      SetEventSample(c, off, static_cast<uint32_t>(std::clamp<int64_t>(moved, 0, kMaxEditSample)));
    }
  }
  // Two notes of one number on one grid line are now one note: intended.
  AfterPositionsChanged(c, track);
  if (snapTurnedOn) SetHostGridSnap(c.host, false, -1);
  FinishEdit(c);
}

// Gives every selected note that has a note-off the length of one grid step, whatever its length
// was, and leaves the starts alone. Without a grid nothing happens.
void DurationToGrid(EditContext& c) {
  if (!EditingAllowedNow(c)) return;
  const int32_t g = GridTicks(c);
  if (g == kNoGrid) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  const std::vector<NotePair> pairs = SelectedPairs(c, track);
  TakeUndoPoint(c.host, kLabelChangeNoteDuration);
  EditClockScope clock(c);
  SeqEvent* ev = c.store.tracks[track].events;
  for (const NotePair& n : pairs)
    if (n.off != kNoIndex) SetEventTick(c, ev[n.off], ev[n.on].tick + static_cast<uint32_t>(g));
  AfterPositionsChanged(c, track);
  FinishEdit(c);
}

// 100 percent means no change and returns before an undo point is taken; 0 percent leaves notes
// one tick long.
void ScaleDurations(EditContext& c, int32_t percent) {
  percent = std::clamp(percent, 0, 200);
  if (percent == 100 || !EditingAllowedNow(c)) return;
  const int32_t track = ActiveNoteTrack(c);
  if (track < 0) return;
  const std::vector<NotePair> pairs = SelectedPairs(c, track);
  TakeUndoPoint(c.host, kLabelChangeNotesDuration);
  EditClockScope clock(c);
  SeqEvent* ev = c.store.tracks[track].events;
  for (const NotePair& n : pairs) {
    if (n.off == kNoIndex) continue;
    const uint32_t startTick = ev[n.on].tick;
    const int64_t length = static_cast<int64_t>(ev[n.off].tick) - startTick;
    // Truncated, then raised to at least one tick: 96 ticks at 150 percent become 144, while 3
    // ticks at 25 percent give 0 and so 1. A length that is zero or negative also ends up as one
    // tick.
    const int64_t scaled = length * percent / 100;
    SetEventTick(c, ev[n.off], startTick + static_cast<uint32_t>(scaled > 0 ? scaled : 1));
  }
  AfterPositionsChanged(c, track);
  FinishEdit(c);
}

// A step of one through the offset mode, so repeated nudges stop at 1 and 127.
void NudgeVelocity(EditContext& c, bool noteOff, bool up) { ChangeVelocity(c, noteOff, up ? 1 : -1, kVelocityOffset); }

void NudgePitch(EditContext& c, bool up) {
  // TransposeNotes does not report whether it ran, so its conditions are tested here beforehand.
  // The active note is read only afterwards, so that the new pitch is the one heard.
  const bool runs = EditingAllowedNow(c) && ActiveNoteTrack(c) >= 0;
  TransposeNotes(c, up ? 1 : -1);
  const ActiveNote& a = c.edit.activeNote;
  if (runs && a.note != kNoNote)
    AuditionNote(c.host, a.track, static_cast<uint8_t>(a.note), static_cast<uint8_t>(a.onVelocity));
}

// One-tick steps keep the limits of the shift functions: the start of a one-tick note does not
// move later, and its end does not move earlier.
void NudgeStart(EditContext& c, bool earlier) { ShiftNoteStarts(c, 1, earlier, TimeUnit::kTicks); }
void NudgeEnd(EditContext& c, bool shorter) { ShiftNoteEnds(c, 1, shorter, TimeUnit::kTicks); }
