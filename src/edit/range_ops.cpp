#include "edit/range_ops.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "edit/edit_clock.h"
#include "edit/note_edits.h"
#include "model/event_list.h"
#include "model/midi.h"
#include "timebase/tempo_map.h"

namespace {

bool RangeOperationAllowed(const EditContext& c) {
  return EditingAllowedNow(c) && !c.edit.selectMode &&
         c.edit.clipboard.operatedStart != c.edit.clipboard.operatedEnd;
}

bool IsMarked(const SeqEvent& e) { return e.flags == kFlagInRange; }

// What a visit did to the positions on a track.
enum class Moved { kNothing, kInOrder, kOutOfOrder };

// Calls visit(track) for every row with a row mark whose track holds events;
// visit returns true (or Moved::kOutOfOrder) when it changed positions on
// that track, which is then re-sorted and re-paired; Moved::kInOrder when
// the changed positions are known to be still in order, so only the pairs
// are repaired. Returns whether any row changed.
template <typename Visit>
bool ForEachMarkedRow(EditContext& c, Visit visit) {
  bool any = false;
  for (int32_t r = 0; r < kRowCount; ++r) {
    if (!c.edit.clipboard.rowMarked[r]) continue;
    const int32_t track = TrackOfRow(c, r);
    if (track < 0 || c.store.tracks[track].count == 0) continue;
    Moved moved;
    if constexpr (std::is_same_v<decltype(visit(track)), bool>)
      moved = visit(track) ? Moved::kOutOfOrder : Moved::kNothing;
    else
      moved = visit(track);
    if (moved == Moved::kNothing) continue;
    if (moved == Moved::kOutOfOrder)
      RestoreTrackInvariants(c, track);
    else
      RepairNotePairs(c, track);
    any = true;
  }
  return any;
}

struct MarkedNote {
  uint32_t on;
  int32_t off;  // kNoIndex when the note has none
};

// The marked note-ons of a track with their note-offs, found before
// anything moves, in one walk: each note-off ends every note-on of its
// number still waiting for one (the pairing rule of FindNoteOff).
std::vector<MarkedNote> MarkedNotes(const EditContext& c, int32_t track) {
  std::vector<MarkedNote> notes;
  const EventArray& a = c.store.tracks[track];
  // Waiting note-ons of a number are chained through their `off` fields
  // (the index of the next waiting entry, or kNoIndex) until paired.
  int32_t waiting[256];
  std::fill(waiting, waiting + 256, kNoIndex);
  for (uint32_t i = 0; i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    const uint8_t note = e.data1;
    if (IsNoteOn(e)) {
      if (!IsMarked(e)) continue;
      notes.push_back({i, waiting[note]});
      waiting[note] = static_cast<int32_t>(notes.size() - 1);
    } else if (IsNoteOff(e)) {
      for (int32_t w = waiting[note]; w != kNoIndex;) {
        const int32_t next = notes[static_cast<size_t>(w)].off;
        notes[static_cast<size_t>(w)].off = static_cast<int32_t>(i);
        w = next;
      }
      waiting[note] = kNoIndex;
    }
  }
  for (int32_t& w : waiting)
    for (int32_t n = w; n != kNoIndex;) {
      const int32_t next = notes[static_cast<size_t>(n)].off;
      notes[static_cast<size_t>(n)].off = kNoIndex;
      n = next;
    }
  return notes;
}

uint32_t ClampSample(int64_t sample) { return static_cast<uint32_t>(std::clamp<int64_t>(sample, 0, kMaxEditSample)); }

// Marks the events of one track for MarkRange; true when any was marked.
// Every other event loses its mark. The walk is split where the rules
// change: before the range only marks are cleared; inside it events are
// marked by kind; after it only the note-offs of notes still sounding.
bool MarkTrack(EventArray& a, uint32_t start, uint32_t end, MarkKind kind, const ControllerViewFilter& view) {
  SeqEvent* ev = a.events;
  const uint32_t n = a.count;
  uint32_t i = 0;
  for (; i < n && ev[i].sample < start; ++i) ev[i].flags = kFlagNone;
  // Marked note-ons not yet ended, by number: the mark their note-off takes
  // (kFlagInRange), else kFlagNone.
  uint8_t open[256] = {};
  uint8_t any = 0;
  if (kind == MarkKind::kDataEvents) {
    const bool anyType = view.status == kAnyStatus && view.controller == kAnyController;
    for (; i < n && ev[i].sample < end; ++i) {
      SeqEvent& e = ev[i];
      bool mark = false;
      if (!IsNoteOn(e) && !IsNoteOff(e)) {
        const bool statusOk = view.status == kAnyStatus || e.status == view.status;
        const bool controllerOk = e.status != kController || view.controller == kAnyController || e.data1 == view.controller;
        mark = anyType || (statusOk && controllerOk);
      }
      e.flags = mark ? kFlagInRange : kFlagNone;
      any |= e.flags;
    }
  } else {
    const uint8_t others = kind == MarkKind::kAllEvents ? kFlagInRange : kFlagNone;
    for (; i < n && ev[i].sample < end; ++i) {
      SeqEvent& e = ev[i];
      uint8_t flag = others;
      if (IsNoteOn(e)) {
        flag = kFlagInRange;
        open[e.data1] = kFlagInRange;
      } else if (IsNoteOff(e)) {
        flag = open[e.data1];
        open[e.data1] = kFlagNone;
      }
      e.flags = flag;
      any |= flag;
    }
  }
  auto sounding = std::count(open, open + 256, kFlagInRange);
  for (; i < n && sounding > 0; ++i) {
    SeqEvent& e = ev[i];
    e.flags = kFlagNone;
    if (IsNoteOff(e) && open[e.data1] != kFlagNone) {
      e.flags = kFlagInRange;
      any = kFlagInRange;
      open[e.data1] = kFlagNone;
      --sounding;
    }
  }
  for (; i < n; ++i) ev[i].flags = kFlagNone;
  return any != 0;
}

}  // namespace

void MarkRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, MarkKind kind) {
  if (c.edit.selectMode || start == end) return;
  if (start > end) std::swap(start, end);
  ClearActiveNote(c);
  RangeClipboard& clip = c.edit.clipboard;
  clip.operatedStart = start;
  clip.operatedEnd = end;

  const int32_t rowTrack = TrackOfRow(c, row);
  const bool multi = rowTrack >= 0 && c.store.settings.trackMarked[rowTrack] != 0;
  bool walk[kRowCount] = {};
  clip.firstMarkedRow = row;
  if (multi) {
    clip.firstMarkedRow = -1;
    for (int32_t r = 0; r < kRowCount; ++r) {
      const int32_t t = TrackOfRow(c, r);
      walk[r] = t >= 0 && c.store.settings.trackMarked[t] != 0;
      if (walk[r] && clip.firstMarkedRow < 0) clip.firstMarkedRow = r;
    }
  } else if (row >= 0 && row < kRowCount) {
    walk[row] = true;
  }

  for (int32_t r = 0; r < kRowCount; ++r) {
    clip.rowMarked[r] = false;
    const int32_t track = TrackOfRow(c, r);
    if (!walk[r] || track < 0) continue;
    EventArray& a = c.store.tracks[track];
    if (a.count == 0) continue;
    clip.rowMarked[r] = MarkTrack(a, start, end, kind, c.edit.controllerView);
  }
}

bool CheckMarkedRange(EditContext& c, uint32_t start, uint32_t end) {
  if (!EditingAllowedNow(c)) return false;
  if (start == end) {
    ShowWarning(c.host, kNoMarkedRangeText);
    return false;
  }
  return true;
}

bool BeginRangeCommand(EditContext& c, int32_t row, uint32_t start, uint32_t end) {
  // In select mode neither the marking nor the operation would do anything.
  if (!CheckMarkedRange(c, start, end) || c.edit.selectMode) return false;
  MarkRange(c, row, start, end, MarkKind::kNotes);
  return true;
}

namespace {

// Quantizes the marked notes of a track in one walk: each marked note-on
// moves to its snapped position at once, and its note-off (the first one
// after it with its number) follows when the walk reaches it.
class TrackQuantizer {
 public:
  TrackQuantizer(EditContext& c, int32_t lean, bool entire, const EditSnap& snap)
      : c_(c),
        lean_(lean),
        entire_(entire),
        snap_(snap),
        // The tick grid runs on a clock of the walk's own; any other snap
        // (the host's) is asked note by note.
        onGrid_(snap.gridTicks && c.edit.clock.gridTicks > 0),
        grid_(onGrid_ ? static_cast<uint32_t>(c.edit.clock.gridTicks) : 1),
        clock_(c.edit.clock),
        offset_(c.sequenceStartOffset) {}

  // Every event has its final position once the walk has passed it (a
  // note-off moves only with note-ons before it), so the walk also sees
  // whether the track is still in order.
  Moved Run(int32_t track) {
    std::fill(waiting_, waiting_ + 256, false);
    more_.clear();
    bool moved = false;
    bool inOrder = true;
    uint32_t previous = 0;
    EventArray& a = c_.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = a.events[i];
      if (IsNoteOn(e)) {
        if (IsMarked(e)) moved = MoveNoteOn(e) || moved;
      } else if (IsNoteOff(e) && waiting_[e.data1]) {
        MoveNoteOff(e);
      }
      inOrder = inOrder && previous <= e.sample;
      previous = e.sample;
    }
    if (!moved) return Moved::kNothing;
    return inOrder ? Moved::kInOrder : Moved::kOutOfOrder;
  }

 private:
  // A moved note-on whose note-off is still ahead. Usually one per note
  // number; further ones of the same number (which the same note-off ends)
  // are chained behind it in array order.
  struct Waiting {
    int64_t delta;
    uint32_t onSample;  // where the note-on went
    int32_t next = kNoIndex;  // in more_
  };

  bool MoveNoteOn(SeqEvent& on) {
    on.flags = kFlagNone;
    const uint32_t old = on.sample;
    if (onGrid_) {
      const GridPoint point = SnapOnClock(clock_, c_.time, offset_, grid_, old, lean_);
      on.sample = point.sample;
      on.tick = point.tick;
    } else {
      SetEventSample(c_, on, Snap(snap_, old, lean_));
    }
    const int64_t delta = static_cast<int64_t>(on.sample) - old;
    if (delta == 0) return false;
    const uint8_t note = on.data1;
    const Waiting w{delta, on.sample, kNoIndex};
    if (!waiting_[note]) {
      waiting_[note] = true;
      first_[note] = w;
      last_[note] = kNoIndex;
      return true;
    }
    const int32_t index = static_cast<int32_t>(more_.size());
    more_.push_back(w);
    if (last_[note] == kNoIndex)
      first_[note].next = index;
    else
      more_[static_cast<size_t>(last_[note])].next = index;
    last_[note] = index;
    return true;
  }

  void MoveNoteOff(SeqEvent& off) {
    const uint8_t note = off.data1;
    waiting_[note] = false;
    Follow(off, first_[note]);
    for (int32_t w = first_[note].next; w != kNoIndex; w = more_[static_cast<size_t>(w)].next)
      Follow(off, more_[static_cast<size_t>(w)]);
  }

  void Follow(SeqEvent& off, const Waiting& on) {
    if (entire_)
      MoveTo(off, ClampSample(off.sample + on.delta));
    else if (off.sample <= on.onSample)
      MoveTo(off, ClampSample(on.onSample + on.delta));
  }

  // SetEventSample on the walk's clock (ClampSample keeps the sample
  // within kMaxEditSample).
  void MoveTo(SeqEvent& e, uint32_t sample) {
    e.sample = sample;
    e.tick = ClockTickFromSample(clock_, c_.time, offset_, sample);
  }

  EditContext& c_;
  const int32_t lean_;
  const bool entire_;
  const EditSnap snap_;
  const bool onGrid_;
  const GridDivider grid_;
  EditClock clock_;
  const uint32_t offset_;
  bool waiting_[256];
  Waiting first_[256];
  int32_t last_[256];  // the last of more_ chained behind first_, or kNoIndex
  std::vector<Waiting> more_;
};

}  // namespace

void QuantizeMarked(EditContext& c, int32_t lean, bool entire, const EditSnap& snap) {
  if (!RangeOperationAllowed(c)) return;
  TakeUndoPoint(c.host, kLabelQuantizeRange);
  EditClockScope clock(c);
  const bool snapTurnedOn = !c.edit.gridLink;
  if (snapTurnedOn) SetHostGridSnap(c.host, true, c.edit.gridNote);
  TrackQuantizer quantizer(c, lean, entire, snap);
  // The pair repair of each changed row makes two notes of one number that
  // landed on one grid line one note: intended.
  ForEachMarkedRow(c, [&](int32_t track) { return quantizer.Run(track); });
  if (snapTurnedOn) SetHostGridSnap(c.host, false, -1);
  FinishEdit(c);
}

void HumanizeMarked(EditContext& c, bool entire) {
  if (!RangeOperationAllowed(c)) return;
  TakeUndoPoint(c.host, kLabelHumanizeRange);
  EditClockScope clock(c);
  ForEachMarkedRow(c, [&](int32_t track) {
    bool moved = false;
    for (const MarkedNote& n : MarkedNotes(c, track)) {
      SeqEvent& on = c.store.tracks[track].events[n.on];
      on.flags = kFlagNone;
      const int32_t d = RandomInRange(c, c.edit.humanizeMin, c.edit.humanizeMax);
      if (d == 0) continue;
      moved = true;
      const uint32_t oldTick = on.tick;
      const int64_t wanted = static_cast<int64_t>(oldTick) + d;
      SetEventTick(c, on, wanted < 0 ? 0 : static_cast<uint32_t>(wanted));
      // The note-off follows the distance the start really moved, so a note
      // held against tick 0 keeps its length.
      const int64_t moveBy = static_cast<int64_t>(on.tick) - oldTick;
      if (n.off == kNoIndex) continue;
      SeqEvent& off = c.store.tracks[track].events[n.off];
      if (entire) {
        const int64_t t = static_cast<int64_t>(off.tick) + moveBy;
        SetEventTick(c, off, t < 0 ? 0 : static_cast<uint32_t>(t));
      } else if (on.tick >= off.tick) {
        SetEventTick(c, off, static_cast<uint32_t>(on.tick + (moveBy > 0 ? moveBy : 1)));
      }
    }
    return moved;
  });
  FinishEdit(c);
}

namespace {

// The duration commands: every marked note with a note-off ends at
// endTick(start tick, end tick).
template <typename EndTick>
void SetMarkedNoteEnds(EditContext& c, EndTick endTick) {
  TakeUndoPoint(c.host, kLabelChangeNotesDurationRange);
  EditClockScope clock(c);
  ForEachMarkedRow(c, [&](int32_t track) {
    bool changed = false;
    for (const MarkedNote& n : MarkedNotes(c, track)) {
      if (n.off == kNoIndex) continue;
      SeqEvent* ev = c.store.tracks[track].events;
      SetEventTick(c, ev[n.off], endTick(ev[n.on].tick, ev[n.off].tick));
      changed = true;
    }
    return changed;
  });
  FinishEdit(c);
}

}  // namespace

void DurationMarkedToGrid(EditContext& c) {
  const int32_t g = GridTicks(c);
  if (g == kNoGrid || !RangeOperationAllowed(c)) return;
  SetMarkedNoteEnds(c, [g](uint32_t start, uint32_t) { return start + static_cast<uint32_t>(g); });
}

void ScaleMarkedDurations(EditContext& c, int32_t percent) {
  percent = std::clamp(percent, 0, 200);
  if (percent == 100 || !RangeOperationAllowed(c)) return;
  SetMarkedNoteEnds(c, [percent](uint32_t start, uint32_t end) {
    const int64_t f = (static_cast<int64_t>(end) - start) * percent / 100;
    return start + static_cast<uint32_t>(f > 0 ? f : 1);
  });
}

void ChangeMarkedVelocity(EditContext& c, bool noteOff, int32_t value, int32_t mode) {
  if (!RangeOperationAllowed(c)) return;
  TakeUndoPoint(c.host, noteOff ? kLabelChangeNotesOffVelocityRange : kLabelChangeNotesOnVelocityRange);
  const uint8_t status = noteOff ? kNoteOff : kNoteOn;
  ForEachMarkedRow(c, [&](int32_t track) {
    EventArray& a = c.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = a.events[i];
      if (IsMarked(e) && e.status == status) e.data2 = static_cast<uint8_t>(VelocityFormula(e.data2, value, mode));
    }
    return false;
  });
  FinishEdit(c);
}

void RandomizeMarkedVelocity(EditContext& c, bool noteOff) {
  if (!RangeOperationAllowed(c)) return;
  TakeUndoPoint(c.host, noteOff ? kLabelRandomizeNotesOffVelocityRange : kLabelRandomizeNotesOnVelocityRange);
  const uint8_t status = noteOff ? kNoteOff : kNoteOn;
  ForEachMarkedRow(c, [&](int32_t track) {
    EventArray& a = c.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = a.events[i];
      if (!IsMarked(e) || e.status != status) continue;
      const int32_t v = e.data2 + RandomInRange(c, c.edit.randomizeMin, c.edit.randomizeMax);
      e.data2 = static_cast<uint8_t>(LimitVelocity(v));
    }
    return false;
  });
  FinishEdit(c);
}

void TransposeMarked(EditContext& c, int32_t semitones) {
  if (semitones == 0 || !RangeOperationAllowed(c)) return;
  TakeUndoPoint(c.host, kLabelChangeNotesPitchRange);
  ForEachMarkedRow(c, [&](int32_t track) {
    EventArray& a = c.store.tracks[track];
    // A transposed note may now overlap another note of its new number
    // (one that sounds across its start, or one that it reached by being
    // limited); the pairs are then repaired. When every note of the track
    // moved by the same distance nothing can newly overlap, and no second
    // walk is needed.
    bool clamped = false;
    bool allMoved = true;
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = a.events[i];
      if (!IsNoteOn(e) && !IsNoteOff(e)) continue;
      if (!IsMarked(e)) {
        allMoved = false;
        continue;
      }
      const int32_t wanted = e.data1 + semitones;
      const int32_t note = LimitPitch(wanted);
      clamped = clamped || note != wanted;
      e.data1 = static_cast<uint8_t>(note);
    }
    if ((clamped || !allMoved) && HasOverlappingNotes(a)) RepairNotePairs(c, track);
    return false;
  });
  FinishEdit(c);
}

void QuantizeRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t lean, bool entire,
                   const EditSnap& snap) {
  if (BeginRangeCommand(c, row, start, end)) QuantizeMarked(c, lean, entire, snap);
}

void HumanizeRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool entire) {
  if (BeginRangeCommand(c, row, start, end)) HumanizeMarked(c, entire);
}

void DurationRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t mode, int32_t percent) {
  if (!BeginRangeCommand(c, row, start, end)) return;
  if (mode == 0)
    DurationMarkedToGrid(c);
  else
    ScaleMarkedDurations(c, percent);
}

void VelocityRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t value,
                   int32_t mode) {
  if (BeginRangeCommand(c, row, start, end)) ChangeMarkedVelocity(c, noteOff, value, mode);
}

void RandomizeVelocityRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool noteOff) {
  if (BeginRangeCommand(c, row, start, end)) RandomizeMarkedVelocity(c, noteOff);
}

void TransposeRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t semitones) {
  if (!CheckMarkedRange(c, start, end) || semitones == 0) return;
  MarkRange(c, row, start, end, MarkKind::kNotes);
  TransposeMarked(c, semitones);
}

void TransposeRangeByMenu(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t item) {
  if (!CheckMarkedRange(c, start, end) || item < 0 || item > 96) return;
  c.edit.remembered.transposeMenuItem = item;
  TransposeRange(c, row, start, end, item - 48);
}

void CopyRange(EditContext& c, int32_t row, uint32_t start, uint32_t end) {
  MarkRange(c, row, start, end, c.edit.controllerView.on ? MarkKind::kDataEvents : MarkKind::kAllEvents);
}

namespace {

constexpr uint32_t kNoteNumbers = static_cast<uint32_t>(kNoteCount);

// One source row of a paste and what it takes.
struct RowPaste {
  int32_t sourceRow, targetRow, source, target;
  std::vector<SeqEvent> events;  // to paste: in array order, note-offs taken along last
  std::vector<uint32_t> taken;   // source slots a move removes, ascending
};

// The marked events of a source track, as whole notes, so that every
// pasted note-on has its note-off:
//   - a marked note-on struck again before its note-off (two notes of one
//     number that overlap, one note-off marked for both) is ended where the
//     next one starts, by a note-off of its own;
//   - a marked note-on whose note-off is not marked (marks left over from an
//     earlier marking) takes its note-off by the pairing rule along;
//   - a marked note-off that ends no marked note-on is left where it is.
void TakeMarkedAsWholeNotes(const EventArray& s, RowPaste& row) {
  int32_t open[kNoteNumbers];
  std::fill(open, open + kNoteNumbers, kNoIndex);
  for (uint32_t i = 0; i < s.count; ++i) {
    const SeqEvent& e = s.events[i];
    if (!IsMarked(e)) continue;
    const uint8_t note = e.data1 & 0x7F;
    if (IsNoteOn(e)) {
      if (open[note] != kNoIndex) {
        SeqEvent end = e;
        end.status = kNoteOff;
        end.data2 = kReleaseVelocity;
        row.events.push_back(end);
      }
      open[note] = static_cast<int32_t>(i);
    } else if (IsNoteOff(e)) {
      if (open[note] == kNoIndex) continue;
      open[note] = kNoIndex;
    }
    row.events.push_back(e);
    row.taken.push_back(i);
  }
  bool completed = false;
  for (uint32_t note = 0; note < kNoteNumbers; ++note) {
    if (open[note] == kNoIndex) continue;
    const int32_t off = FindNoteOff(s, open[note]);
    if (off == kNoIndex) continue;
    row.events.push_back(s.events[off]);
    row.taken.push_back(static_cast<uint32_t>(off));
    completed = true;
  }
  if (completed) std::sort(row.taken.begin(), row.taken.end());
}

}  // namespace

void PasteRange(EditContext& c, int32_t targetRow, uint32_t targetSample, const PasteOptions& options) {
  const bool copy = options.copy;
  const bool moveRange = options.moveRange;
  const bool replace = options.replace;
  if (!RangeOperationAllowed(c)) return;
  RangeClipboard& clip = c.edit.clipboard;
  const uint32_t a = EditTickFromSample(c, clip.operatedStart);
  const uint32_t length = EditTickFromSample(c, clip.operatedEnd) - a;
  const uint32_t t = EditTickFromSample(c, targetSample);
  const bool earlier = t < a;
  const uint32_t shift = earlier ? a - t : t - a;
  TakeUndoPoint(c.host, kLabelPasteRange);
  EditClockScope clock(c);

  // Every marked source event is taken before any destination is cleared:
  // a destination span may hold marked events of this or another row.
  std::vector<RowPaste> rows;
  for (int32_t k = 0;; ++k) {
    const int32_t sourceRow = clip.firstMarkedRow + k;
    const int32_t destRow = targetRow + k;
    if (sourceRow < 0 || destRow < 0 || sourceRow >= kRowCount || destRow >= kRowCount) break;
    const int32_t source = TrackOfRow(c, sourceRow);
    const int32_t target = TrackOfRow(c, destRow);
    if (!clip.rowMarked[sourceRow] || source < 0 || target < 0 || c.store.tracks[source].count == 0) continue;
    RowPaste row{sourceRow, destRow, source, target, {}, {}};
    TakeMarkedAsWholeNotes(c.store.tracks[source], row);
    rows.push_back(std::move(row));
  }

  // Room first: once a move has taken its events away, nothing may keep
  // them from arriving (the clearing below may cut up to two notes of every
  // number on a target).
  uint32_t needed[kTrackCount] = {};
  for (const RowPaste& r : rows) {
    if (needed[r.target] == 0) needed[r.target] = c.store.tracks[r.target].count + (replace ? 2 * kNoteNumbers : 0);
    needed[r.target] += static_cast<uint32_t>(r.events.size());
  }
  bool room = true;
  for (int32_t track = 0; track < kTrackCount && room; ++track)
    room = needed[track] == 0 || EnsureCapacity(c.store, kListTrack, needed[track], track, -1) == 0;
  if (!room) {
    ShowWarning(c.host, kAllocationTroubleText);
    rows.clear();
  }

  // A move takes its events away before the destination is cleared, so that
  // clearing a span that overlaps the source cuts none of the moved notes
  // (a cut would leave a new note-on behind that the move's note-off no
  // longer ends).
  bool touched[kTrackCount] = {};
  if (!copy) {
    for (const RowPaste& r : rows) {
      // (A track shown on two rows gives its events up once.)
      if (r.taken.empty() || touched[r.source]) continue;
      EventArray& s = c.store.tracks[r.source];
      uint32_t kept = 0;
      size_t next = 0;
      for (uint32_t i = 0; i < s.count; ++i) {
        if (next < r.taken.size() && r.taken[next] == i) {
          ++next;
          continue;
        }
        // A marked note-off left behind ends no moved note: the clipboard
        // is empty after a move.
        if (IsMarked(s.events[i])) s.events[i].flags = kFlagNone;
        s.events[kept++] = s.events[i];
      }
      s.events[kept] = kEndMarker;
      s.count = kept;
      touched[r.source] = true;
    }
  }
  if (replace) {
    const uint32_t spanEnd = MoveSample(targetSample, clip.operatedEnd - clip.operatedStart, false);
    for (const RowPaste& r : rows) {
      if (Changed(DeleteRange(c, r.target, targetSample, spanEnd))) RefreshEventTicks(c.host, r.target);
    }
  }

  // Appends first, the re-sort and pair repair once per touched track
  // afterwards, so that no repair sees half of a row's paste.
  for (RowPaste& r : rows) {
    if (r.events.empty()) continue;
    if (EnsureCapacity(c.store, kListTrack, c.store.tracks[r.target].count + static_cast<uint32_t>(r.events.size()),
                       r.target, -1) != 0) {
      ShowWarning(c.host, kAllocationTroubleText);
      break;
    }
    for (SeqEvent e : r.events) {
      SetEventTick(c, e, MoveTick(e.tick, shift, earlier));
      e.flags = kFlagTemporary;
      AppendEvent(c.store, r.target, e);
    }
    touched[r.target] = true;
  }
  for (int32_t track = 0; track < kTrackCount; ++track)
    if (touched[track]) RestoreTrackInvariants(c, track);

  for (int32_t track = 0; track < kTrackCount; ++track) {
    EventArray& arr = c.store.tracks[track];
    for (uint32_t i = 0; i < arr.count; ++i) arr.events[i].flags &= static_cast<uint8_t>(~kFlagTemporary);
  }

  const uint32_t n = MoveTick(a, shift, earlier);
  if (moveRange) {
    c.range.start = EditSampleFromTick(c, n);
    c.range.end = EditSampleFromTick(c, n + length);
    c.range.row = targetRow;
  }
  RequestEditRedraw(c);
  if (copy) {
    const uint32_t now = EditSampleFromTick(c, n + length);
    c.nowPosition = now;
    MoveNowLine(c.host, now);
    LocateHost(c.host, now);
  }
  NotifySessionChanged(c.host);
}

void MoveRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t targetRow, uint32_t targetSample,
               bool copy, bool replace) {
  CopyRange(c, row, start, end);
  PasteRange(c, targetRow, targetSample, {.copy = copy, .moveRange = true, .replace = replace});
}

void SetDeviation(EditContext& c, DeviationSetting which, int32_t value) {
  value = std::clamp(value, -127, 127);
  EditState& s = c.edit;
  switch (which) {
    case DeviationSetting::kRandomizeMin:
      s.randomizeMin = static_cast<int8_t>(value < s.randomizeMax ? value : s.randomizeMax - 1);
      break;
    case DeviationSetting::kRandomizeMax:
      s.randomizeMax = static_cast<int8_t>(value > s.randomizeMin ? value : s.randomizeMin + 1);
      break;
    case DeviationSetting::kHumanizeMin:
      s.humanizeMin = static_cast<int8_t>(value < s.humanizeMax ? value : s.humanizeMax - 1);
      break;
    case DeviationSetting::kHumanizeMax:
      s.humanizeMax = static_cast<int8_t>(value > s.humanizeMin ? value : s.humanizeMin + 1);
      break;
  }
}
