#include "edit/range_ops.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "edit/edit_clock.h"
#include "edit/note_edits.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/store_edits.h"
#include "model/event_list.h"
#include "model/midi.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

bool RangeOperationAllowed(const Plugin& p) {
  return EditingAllowedNow(p) && !p.edit.selectMode &&
         p.edit.clipboard.operatedStart != p.edit.clipboard.operatedEnd;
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
bool ForEachMarkedRow(Plugin& p, Visit visit) {
  bool any = false;
  for (int32_t r = 0; r < kRowCount; ++r) {
    if (!p.edit.clipboard.rowMarked[r]) continue;
    const int32_t track = TrackOfRow(p, r);
    if (track < 0 || p.store.tracks[track].count == 0) continue;
    Moved moved;
    if constexpr (std::is_same_v<decltype(visit(track)), bool>)
      moved = visit(track) ? Moved::kOutOfOrder : Moved::kNothing;
    else
      moved = visit(track);
    if (moved == Moved::kNothing) continue;
    if (moved == Moved::kOutOfOrder)
      RestoreTrackInvariants(p, track);
    else
      RepairNotePairs(p, track);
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
std::vector<MarkedNote> MarkedNotes(const Plugin& p, int32_t track) {
  std::vector<MarkedNote> notes;
  const EventArray& a = p.store.tracks[track];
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
  bool open[256] = {};  // marked note-ons not yet ended, by number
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
        open[e.data1] = true;
      } else if (IsNoteOff(e)) {
        flag = open[e.data1] ? kFlagInRange : kFlagNone;
        open[e.data1] = false;
      }
      e.flags = flag;
      any |= flag;
    }
  }
  auto sounding = std::count(open, open + 256, true);
  for (; i < n && sounding > 0; ++i) {
    SeqEvent& e = ev[i];
    e.flags = kFlagNone;
    if (IsNoteOff(e) && open[e.data1]) {
      e.flags = kFlagInRange;
      any = kFlagInRange;
      open[e.data1] = false;
      --sounding;
    }
  }
  for (; i < n; ++i) ev[i].flags = kFlagNone;
  return any != 0;
}

}  // namespace

void MarkRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, MarkKind kind) {
  if (p.edit.selectMode || start == end) return;
  if (start > end) std::swap(start, end);
  ClearActiveNote(p);
  RangeClipboard& clip = p.edit.clipboard;
  clip.operatedStart = start;
  clip.operatedEnd = end;

  const int32_t rowTrack = TrackOfRow(p, row);
  const bool multi = rowTrack >= 0 && p.store.settings.trackMarked[rowTrack] != 0;
  bool walk[kRowCount] = {};
  clip.firstMarkedRow = row;
  if (multi) {
    clip.firstMarkedRow = -1;
    for (int32_t r = 0; r < kRowCount; ++r) {
      const int32_t t = TrackOfRow(p, r);
      walk[r] = t >= 0 && p.store.settings.trackMarked[t] != 0;
      if (walk[r] && clip.firstMarkedRow < 0) clip.firstMarkedRow = r;
    }
  } else if (row >= 0 && row < kRowCount) {
    walk[row] = true;
  }

  for (int32_t r = 0; r < kRowCount; ++r) {
    clip.rowMarked[r] = false;
    const int32_t track = TrackOfRow(p, r);
    if (!walk[r] || track < 0) continue;
    EventArray& a = p.store.tracks[track];
    if (a.count == 0) continue;
    clip.rowMarked[r] = MarkTrack(a, start, end, kind, p.edit.controllerView);
  }
}

bool CheckMarkedRange(Plugin& p, uint32_t start, uint32_t end) {
  if (!EditingAllowedNow(p)) return false;
  if (start == end) {
    ShowWarning(p, kNoMarkedRangeText);
    return false;
  }
  return true;
}

bool BeginRangeCommand(Plugin& p, int32_t row, uint32_t start, uint32_t end) {
  // In select mode neither the marking nor the operation would do anything.
  if (!CheckMarkedRange(p, start, end) || p.edit.selectMode) return false;
  MarkRange(p, row, start, end, MarkKind::kNotes);
  return true;
}

namespace {

// Quantizes the marked notes of a track in one walk: each marked note-on
// moves to its snapped position at once, and its note-off (the first one
// after it with its number) follows when the walk reaches it.
class TrackQuantizer {
 public:
  TrackQuantizer(Plugin& p, int32_t lean, bool entire, SnapFunction snap)
      : p_(p),
        lean_(lean),
        entire_(entire),
        snap_(snap),
        // The tick grid runs on a clock of the walk's own; any other snap
        // (the host's) is asked note by note.
        onGrid_(snap == SnapToGridTicks && p.edit.clock.gridTicks > 0),
        grid_(onGrid_ ? static_cast<uint32_t>(p.edit.clock.gridTicks) : 1),
        clock_(p.edit.clock),
        offset_(p.host.sequenceStartOffset) {}

  // Every event has its final position once the walk has passed it (a
  // note-off moves only with note-ons before it), so the walk also sees
  // whether the track is still in order.
  Moved Run(int32_t track) {
    std::fill(waiting_, waiting_ + 256, false);
    more_.clear();
    bool moved = false;
    bool inOrder = true;
    uint32_t previous = 0;
    EventArray& a = p_.store.tracks[track];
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
      const GridPoint point = SnapOnClock(clock_, p_.time, offset_, grid_, old, lean_);
      on.sample = point.sample;
      on.tick = point.tick;
    } else {
      SetEventSample(p_, on, snap_(p_, old, lean_));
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
    e.tick = ClockTickFromSample(clock_, p_.time, offset_, sample);
  }

  Plugin& p_;
  const int32_t lean_;
  const bool entire_;
  const SnapFunction snap_;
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

void QuantizeMarked(Plugin& p, int32_t lean, bool entire, SnapFunction snap) {
  if (!RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, kLabelQuantizeRange);
  EditClockScope clock(p);
  const bool snapTurnedOn = !p.edit.gridLink;
  if (snapTurnedOn) SetHostGridSnap(p, true, p.edit.gridNote);
  TrackQuantizer quantizer(p, lean, entire, snap);
  // The pair repair of each changed row makes two notes of one number that
  // landed on one grid line one note: intended.
  ForEachMarkedRow(p, [&](int32_t track) { return quantizer.Run(track); });
  if (snapTurnedOn) SetHostGridSnap(p, false, -1);
  FinishEdit(p);
}

void HumanizeMarked(Plugin& p, bool entire) {
  if (!RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, kLabelHumanizeRange);
  EditClockScope clock(p);
  ForEachMarkedRow(p, [&](int32_t track) {
    bool moved = false;
    for (const MarkedNote& n : MarkedNotes(p, track)) {
      SeqEvent& on = p.store.tracks[track].events[n.on];
      on.flags = kFlagNone;
      const int32_t d = RandomInRange(p, p.edit.humanizeMin, p.edit.humanizeMax);
      if (d == 0) continue;
      moved = true;
      const uint32_t oldTick = on.tick;
      const int64_t wanted = static_cast<int64_t>(oldTick) + d;
      SetEventTick(p, on, wanted < 0 ? 0 : static_cast<uint32_t>(wanted));
      // The note-off follows the distance the start really moved, so a note
      // held against tick 0 keeps its length.
      const int64_t moveBy = static_cast<int64_t>(on.tick) - oldTick;
      if (n.off == kNoIndex) continue;
      SeqEvent& off = p.store.tracks[track].events[n.off];
      if (entire) {
        const int64_t t = static_cast<int64_t>(off.tick) + moveBy;
        SetEventTick(p, off, t < 0 ? 0 : static_cast<uint32_t>(t));
      } else if (on.tick >= off.tick) {
        SetEventTick(p, off, static_cast<uint32_t>(on.tick + (moveBy > 0 ? moveBy : 1)));
      }
    }
    return moved;
  });
  FinishEdit(p);
}

namespace {

// The duration commands: every marked note with a note-off ends at
// endTick(start tick, end tick).
template <typename EndTick>
void SetMarkedNoteEnds(Plugin& p, EndTick endTick) {
  TakeUndoPoint(p, kLabelChangeNotesDurationRange);
  EditClockScope clock(p);
  ForEachMarkedRow(p, [&](int32_t track) {
    bool changed = false;
    for (const MarkedNote& n : MarkedNotes(p, track)) {
      if (n.off == kNoIndex) continue;
      SeqEvent* ev = p.store.tracks[track].events;
      SetEventTick(p, ev[n.off], endTick(ev[n.on].tick, ev[n.off].tick));
      changed = true;
    }
    return changed;
  });
  FinishEdit(p);
}

}  // namespace

void DurationMarkedToGrid(Plugin& p) {
  const int32_t g = GridTicks(p);
  if (g == kNoGrid || !RangeOperationAllowed(p)) return;
  SetMarkedNoteEnds(p, [g](uint32_t start, uint32_t) { return start + static_cast<uint32_t>(g); });
}

void ScaleMarkedDurations(Plugin& p, int32_t percent) {
  percent = std::clamp(percent, 0, 200);
  if (percent == 100 || !RangeOperationAllowed(p)) return;
  SetMarkedNoteEnds(p, [percent](uint32_t start, uint32_t end) {
    const int64_t f = (static_cast<int64_t>(end) - start) * percent / 100;
    return start + static_cast<uint32_t>(f > 0 ? f : 1);
  });
}

void ChangeMarkedVelocity(Plugin& p, bool noteOff, int32_t value, int32_t mode) {
  if (!RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, noteOff ? kLabelChangeNotesOffVelocityRange : kLabelChangeNotesOnVelocityRange);
  const uint8_t status = noteOff ? kNoteOff : kNoteOn;
  ForEachMarkedRow(p, [&](int32_t track) {
    EventArray& a = p.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = a.events[i];
      if (IsMarked(e) && e.status == status) e.data2 = static_cast<uint8_t>(VelocityFormula(e.data2, value, mode));
    }
    return false;
  });
  FinishEdit(p);
}

void RandomizeMarkedVelocity(Plugin& p, bool noteOff) {
  if (!RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, noteOff ? kLabelRandomizeNotesOffVelocityRange : kLabelRandomizeNotesOnVelocityRange);
  const uint8_t status = noteOff ? kNoteOff : kNoteOn;
  ForEachMarkedRow(p, [&](int32_t track) {
    EventArray& a = p.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = a.events[i];
      if (!IsMarked(e) || e.status != status) continue;
      const int32_t v = e.data2 + RandomInRange(p, p.edit.randomizeMin, p.edit.randomizeMax);
      e.data2 = static_cast<uint8_t>(LimitVelocity(v));
    }
    return false;
  });
  FinishEdit(p);
}

void TransposeMarked(Plugin& p, int32_t semitones) {
  if (semitones == 0 || !RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, kLabelChangeNotesPitchRange);
  ForEachMarkedRow(p, [&](int32_t track) {
    EventArray& a = p.store.tracks[track];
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
    if ((clamped || !allMoved) && HasOverlappingNotes(a)) RepairNotePairs(p, track);
    return false;
  });
  FinishEdit(p);
}

void QuantizeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t lean, bool entire,
                   SnapFunction snap) {
  if (BeginRangeCommand(p, row, start, end)) QuantizeMarked(p, lean, entire, snap);
}

void HumanizeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool entire) {
  if (BeginRangeCommand(p, row, start, end)) HumanizeMarked(p, entire);
}

void DurationRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t mode, int32_t percent) {
  if (!BeginRangeCommand(p, row, start, end)) return;
  if (mode == 0)
    DurationMarkedToGrid(p);
  else
    ScaleMarkedDurations(p, percent);
}

void VelocityRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t value,
                   int32_t mode) {
  if (BeginRangeCommand(p, row, start, end)) ChangeMarkedVelocity(p, noteOff, value, mode);
}

void RandomizeVelocityRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff) {
  if (BeginRangeCommand(p, row, start, end)) RandomizeMarkedVelocity(p, noteOff);
}

void TransposeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t semitones) {
  if (!CheckMarkedRange(p, start, end) || semitones == 0) return;
  MarkRange(p, row, start, end, MarkKind::kNotes);
  TransposeMarked(p, semitones);
}

void TransposeRangeByMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t item) {
  if (!CheckMarkedRange(p, start, end) || item < 0 || item > 96) return;
  p.edit.remembered.transposeMenuItem = item;
  TransposeRange(p, row, start, end, item - 48);
}

void CopyRange(Plugin& p, int32_t row, uint32_t start, uint32_t end) {
  MarkRange(p, row, start, end, p.edit.controllerView.on ? MarkKind::kDataEvents : MarkKind::kAllEvents);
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

void PasteRange(Plugin& p, int32_t targetRow, uint32_t targetSample, const PasteOptions& options) {
  const bool copy = options.copy;
  const bool moveRange = options.moveRange;
  const bool replace = options.replace;
  if (!RangeOperationAllowed(p)) return;
  RangeClipboard& clip = p.edit.clipboard;
  const uint32_t a = EditTickFromSample(p, clip.operatedStart);
  const uint32_t length = EditTickFromSample(p, clip.operatedEnd) - a;
  const uint32_t t = EditTickFromSample(p, targetSample);
  const bool earlier = t < a;
  const uint32_t shift = earlier ? a - t : t - a;
  TakeUndoPoint(p, kLabelPasteRange);
  EditClockScope clock(p);

  // Every marked source event is taken before any destination is cleared:
  // a destination span may hold marked events of this or another row.
  std::vector<RowPaste> rows;
  for (int32_t k = 0;; ++k) {
    const int32_t sourceRow = clip.firstMarkedRow + k;
    const int32_t destRow = targetRow + k;
    if (sourceRow < 0 || destRow < 0 || sourceRow >= kRowCount || destRow >= kRowCount) break;
    const int32_t source = TrackOfRow(p, sourceRow);
    const int32_t target = TrackOfRow(p, destRow);
    if (!clip.rowMarked[sourceRow] || source < 0 || target < 0 || p.store.tracks[source].count == 0) continue;
    RowPaste row{sourceRow, destRow, source, target, {}, {}};
    TakeMarkedAsWholeNotes(p.store.tracks[source], row);
    rows.push_back(std::move(row));
  }

  // Room first: once a move has taken its events away, nothing may keep
  // them from arriving (the clearing below may cut up to two notes of every
  // number on a target).
  uint32_t needed[kTrackCount] = {};
  for (const RowPaste& r : rows) {
    if (needed[r.target] == 0) needed[r.target] = p.store.tracks[r.target].count + (replace ? 2 * kNoteNumbers : 0);
    needed[r.target] += static_cast<uint32_t>(r.events.size());
  }
  bool room = true;
  for (int32_t track = 0; track < kTrackCount && room; ++track)
    room = needed[track] == 0 || EnsureCapacity(p.store, kListTrack, needed[track], track, -1) == 0;
  if (!room) {
    ShowWarning(p, kAllocationTroubleText);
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
      EventArray& s = p.store.tracks[r.source];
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
      if (DeleteRange(p, r.target, targetSample, spanEnd) == 0) RefreshEventTicks(p, r.target);
    }
  }

  // Appends first, the re-sort and pair repair once per touched track
  // afterwards, so that no repair sees half of a row's paste.
  for (RowPaste& r : rows) {
    if (r.events.empty()) continue;
    if (EnsureCapacity(p.store, kListTrack, p.store.tracks[r.target].count + static_cast<uint32_t>(r.events.size()),
                       r.target, -1) != 0) {
      ShowWarning(p, kAllocationTroubleText);
      break;
    }
    for (SeqEvent e : r.events) {
      SetEventTick(p, e, MoveTick(e.tick, shift, earlier));
      e.flags = kFlagTemporary;
      AppendEvent(p.store, r.target, e);
    }
    touched[r.target] = true;
  }
  for (int32_t track = 0; track < kTrackCount; ++track)
    if (touched[track]) RestoreTrackInvariants(p, track);

  for (int32_t track = 0; track < kTrackCount; ++track) {
    EventArray& arr = p.store.tracks[track];
    for (uint32_t i = 0; i < arr.count; ++i) arr.events[i].flags &= static_cast<uint8_t>(~kFlagTemporary);
  }

  const uint32_t n = MoveTick(a, shift, earlier);
  if (moveRange) {
    p.view.range.start = EditSampleFromTick(p, n);
    p.view.range.end = EditSampleFromTick(p, n + length);
    p.view.range.row = targetRow;
  }
  RequestEditRedraw(p);
  if (copy) {
    const uint32_t now = EditSampleFromTick(p, n + length);
    p.host.nowPosition = now;
    Draw(p, &WorkerDraws::moveNowLine, now);
    SendHostService(p, kSvcLocate, static_cast<int32_t>(now));
  }
  NotifySessionChanged(p);
}

void MoveRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t targetRow, uint32_t targetSample,
               bool copy, bool replace) {
  CopyRange(p, row, start, end);
  PasteRange(p, targetRow, targetSample, {.copy = copy, .moveRange = true, .replace = replace});
}

void SetDeviation(Plugin& p, DeviationSetting which, int32_t value) {
  value = std::clamp(value, -127, 127);
  EditState& s = p.edit;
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
