#include "edit/range_ops.h"

#include <algorithm>
#include <vector>

#include "edit/note_edits.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "model/event_list.h"
#include "timebase/time_state.h"

namespace {

bool RangeOperationAllowed(const Plugin& p) {
  return EditingAllowedNow(p) && !p.edit.selectMode &&
         p.edit.clipboard.operatedStart != p.edit.clipboard.operatedEnd;
}

bool IsMarked(const SeqEvent& e) { return e.flags == kFlagInRange; }

// Calls visit(track) for every row with a row mark whose track holds events;
// visit returns true when it changed positions on that track, which is then
// re-sorted and re-paired. Returns whether any row changed.
template <typename Visit>
bool ForEachMarkedRow(Plugin& p, Visit visit) {
  bool any = false;
  for (int32_t r = 0; r < kRowCount; ++r) {
    if (!p.edit.clipboard.rowMarked[r]) continue;
    const int32_t track = TrackOfRow(p, r);
    if (track < 0 || p.store.tracks[track].count == 0) continue;
    if (visit(track)) {
      RestoreTrackInvariants(p, track);
      any = true;
    }
  }
  return any;
}

struct MarkedNote {
  uint32_t on;
  int32_t off;  // kNoIndex when the note has none
};

// The marked note-ons of a track with their note-offs, found before
// anything moves.
std::vector<MarkedNote> MarkedNotes(const Plugin& p, int32_t track) {
  std::vector<MarkedNote> notes;
  const EventArray& a = p.store.tracks[track];
  for (uint32_t i = 0; i < a.count; ++i)
    if (IsNoteOn(a.events[i]) && IsMarked(a.events[i])) notes.push_back({i, FindNoteOff(a, static_cast<int32_t>(i))});
  return notes;
}

uint32_t ClampSample(int64_t sample) { return static_cast<uint32_t>(std::clamp<int64_t>(sample, 0, kMaxEditSample)); }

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

  const ControllerViewFilter& view = p.edit.controllerView;
  for (int32_t r = 0; r < kRowCount; ++r) {
    clip.rowMarked[r] = false;
    const int32_t track = TrackOfRow(p, r);
    if (!walk[r] || track < 0) continue;
    EventArray& a = p.store.tracks[track];
    if (a.count == 0) continue;
    bool open[128] = {};
    bool any = false;
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = a.events[i];
      e.flags = kFlagNone;
      if (e.sample < start) continue;
      bool mark = false;
      if (e.sample < end) {
        if (kind == MarkKind::kDataEvents) {
          if (!IsNoteOn(e) && !IsNoteOff(e)) {
            const bool anyType = view.status == kAnyStatus && view.controller == kAnyController;
            const bool statusOk = view.status == kAnyStatus || e.status == view.status;
            const bool controllerOk = e.status != 0xB0 || view.controller == kAnyController || e.data1 == view.controller;
            mark = anyType || (statusOk && controllerOk);
          }
        } else if (IsNoteOn(e)) {
          mark = true;
          open[e.data1] = true;
        } else if (IsNoteOff(e)) {
          mark = open[e.data1];
          open[e.data1] = false;
        } else {
          mark = kind == MarkKind::kAllEvents;
        }
      } else if (kind != MarkKind::kDataEvents && IsNoteOff(e) && open[e.data1]) {
        mark = true;
        open[e.data1] = false;
      }
      if (mark) {
        e.flags = kFlagInRange;
        any = true;
      }
    }
    clip.rowMarked[r] = any;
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

void QuantizeMarked(Plugin& p, int32_t lean, bool entire, SnapFunction snap) {
  if (!RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, "_QVX-Quantize-Range");
  EditClockScope clock(p);
  const bool snapTurnedOn = !p.edit.gridLink;
  if (snapTurnedOn) SetHostGridSnap(p, true, p.edit.gridNote);
  ForEachMarkedRow(p, [&](int32_t track) {
    bool moved = false;
    for (const MarkedNote& n : MarkedNotes(p, track)) {
      SeqEvent& on = p.store.tracks[track].events[n.on];
      on.flags = kFlagNone;
      const uint32_t old = on.sample;
      SetEventSample(p, on, snap(p, old, lean));
      const int64_t delta = static_cast<int64_t>(on.sample) - old;
      if (delta == 0) continue;
      moved = true;
      if (n.off == kNoIndex) continue;
      SeqEvent& off = p.store.tracks[track].events[n.off];
      if (entire)
        SetEventSample(p, off, ClampSample(off.sample + delta));
      else if (off.sample <= on.sample)
        SetEventSample(p, off, ClampSample(on.sample + delta));
    }
    return moved;
  });
  if (snapTurnedOn) SetHostGridSnap(p, false, -1);
  FinishEdit(p);
}

void HumanizeMarked(Plugin& p, bool entire) {
  if (!RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, "_QVX-Humanize-Range");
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

void DurationMarkedToGrid(Plugin& p) {
  const int32_t g = GridTicks(p);
  if (g == kNoGrid || !RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, "_QVX-Change-Notes-Duration-Range");
  EditClockScope clock(p);
  ForEachMarkedRow(p, [&](int32_t track) {
    bool changed = false;
    for (const MarkedNote& n : MarkedNotes(p, track)) {
      if (n.off == kNoIndex) continue;
      SeqEvent* ev = p.store.tracks[track].events;
      SetEventTick(p, ev[n.off], ev[n.on].tick + static_cast<uint32_t>(g));
      changed = true;
    }
    return changed;
  });
  FinishEdit(p);
}

void ScaleMarkedDurations(Plugin& p, int32_t percent) {
  percent = std::clamp(percent, 0, 200);
  if (percent == 100 || !RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, "_QVX-Change-Notes-Duration-Range");
  EditClockScope clock(p);
  ForEachMarkedRow(p, [&](int32_t track) {
    bool changed = false;
    for (const MarkedNote& n : MarkedNotes(p, track)) {
      if (n.off == kNoIndex) continue;
      SeqEvent* ev = p.store.tracks[track].events;
      const uint32_t startTick = ev[n.on].tick;
      const int64_t f = (static_cast<int64_t>(ev[n.off].tick) - startTick) * percent / 100;
      SetEventTick(p, ev[n.off], startTick + static_cast<uint32_t>(f > 0 ? f : 1));
      changed = true;
    }
    return changed;
  });
  FinishEdit(p);
}

void ChangeMarkedVelocity(Plugin& p, bool noteOff, int32_t value, int32_t mode) {
  if (!RangeOperationAllowed(p)) return;
  TakeUndoPoint(p, noteOff ? "_QVX-Change-Notes-Off-Vel-Range" : "_QVX-Change-Notes-On-Vel-Range");
  const uint8_t status = noteOff ? 0x80 : 0x90;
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
  TakeUndoPoint(p, noteOff ? "_QVX-Randomize-Notes-Off-Vel-Range" : "_QVX-Randomize-Notes-On-Vel-Range");
  const uint8_t status = noteOff ? 0x80 : 0x90;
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
  TakeUndoPoint(p, "_QVX-Change-Notes-Pitch-Range");
  ForEachMarkedRow(p, [&](int32_t track) {
    EventArray& a = p.store.tracks[track];
    bool clamped = false;
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = a.events[i];
      if (!IsMarked(e) || (!IsNoteOn(e) && !IsNoteOff(e))) continue;
      const int32_t wanted = e.data1 + semitones;
      const int32_t note = LimitPitch(wanted);
      clamped = clamped || note != wanted;
      e.data1 = static_cast<uint8_t>(note);
    }
    // Notes limited on their own may now overlap on one number.
    if (clamped) RepairNotePairs(p, track);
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

void PasteRange(Plugin& p, int32_t targetRow, uint32_t targetSample, bool copy, bool moveRange, bool replace) {
  if (!RangeOperationAllowed(p)) return;
  RangeClipboard& clip = p.edit.clipboard;
  const uint32_t a = EditTickFromSample(p, clip.operatedStart);
  const uint32_t length = EditTickFromSample(p, clip.operatedEnd) - a;
  const uint32_t t = EditTickFromSample(p, targetSample);
  const bool earlier = t < a;
  const uint32_t shift = earlier ? a - t : t - a;
  TakeUndoPoint(p, "_QVX-Paste-Range");
  EditClockScope clock(p);

  // Every marked source event is taken before any destination is cleared:
  // a destination span may hold marked events of this or another row.
  struct RowPaste {
    int32_t sourceRow, targetRow, source, target;
    std::vector<SeqEvent> events;
  };
  std::vector<RowPaste> rows;
  for (int32_t k = 0;; ++k) {
    const int32_t sourceRow = clip.firstMarkedRow + k;
    const int32_t destRow = targetRow + k;
    if (sourceRow < 0 || destRow < 0 || sourceRow >= kRowCount || destRow >= kRowCount) break;
    const int32_t source = TrackOfRow(p, sourceRow);
    const int32_t target = TrackOfRow(p, destRow);
    if (!clip.rowMarked[sourceRow] || source < 0 || target < 0 || p.store.tracks[source].count == 0) continue;
    RowPaste row{sourceRow, destRow, source, target, {}};
    const EventArray& s = p.store.tracks[source];
    for (uint32_t i = 0; i < s.count; ++i)
      if (IsMarked(s.events[i])) row.events.push_back(s.events[i]);
    rows.push_back(std::move(row));
  }
  if (replace) {
    const uint32_t spanEnd = MoveSample(targetSample, clip.operatedEnd - clip.operatedStart, false);
    for (const RowPaste& r : rows) {
      if (DeleteRange(p, r.target, targetSample, spanEnd) == 0) RefreshEventTicks(p, r.target);
    }
  }

  // Appends and removals first, the re-sort and pair repair once per touched
  // track afterwards, so that no repair sees half of a row's paste.
  bool touched[kTrackCount] = {};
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
    if (!copy) {
      // The originals still carry flags 3; the pasted events carry bit 7.
      EventArray& s = p.store.tracks[r.source];
      uint32_t kept = 0;
      for (uint32_t i = 0; i < s.count; ++i)
        if (!IsMarked(s.events[i])) s.events[kept++] = s.events[i];
      s.events[kept] = kEndMarker;
      s.count = kept;
      touched[r.source] = true;
    }
  }
  for (int32_t track = 0; track < kTrackCount; ++track)
    if (touched[track]) RestoreTrackInvariants(p, track);

  for (int32_t track = 0; track < kTrackCount; ++track) {
    EventArray& arr = p.store.tracks[track];
    for (uint32_t i = 0; i < arr.count; ++i) arr.events[i].flags &= static_cast<uint8_t>(~kFlagTemporary);
  }

  const uint32_t n = MoveTick(a, shift, earlier);
  if (moveRange) {
    p.edit.range.start = EditSampleFromTick(p, n);
    p.edit.range.end = EditSampleFromTick(p, n + length);
    p.edit.range.row = targetRow;
  }
  RequestEditRedraw(p);
  if (copy) {
    const uint32_t now = EditSampleFromTick(p, n + length);
    p.host.nowPosition = now;
    CallUi(p.ui.moveNowLine, p, now);
    SendHostService(p, kSvcLocate, static_cast<int32_t>(now));
  }
  NotifySessionChanged(p);
}

void MoveRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t targetRow, uint32_t targetSample,
               bool copy, bool replace) {
  CopyRange(p, row, start, end);
  PasteRange(p, targetRow, targetSample, copy, true, replace);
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
