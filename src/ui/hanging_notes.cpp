/*
 * Ends the active note by appending a note-off to its track, sorting the track and then finding
 * the pair again. Sorting can move events, so the indices kept in the active note are renewed
 * before FinishEdit runs.
 */
#include "ui/hanging_notes.h"

#include "host/edit_commands.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/store_edits.h"
#include "model/track_store.h"
#include "timebase/tempo_refresh.h"

void GiveActiveNoteAnEnd(Plugin& p, uint32_t sample) {
  if (!EditingAllowedNow(p)) return;
  const int32_t track = ActiveNoteTrack(p);
  if (track < 0) return;
  ActiveNote& a = p.edit.activeNote;
  const EventArray& arr = p.store.tracks[track];
  if (a.onIndex < 0 || static_cast<uint32_t>(a.onIndex) >= arr.count) return;
  // This is a copy because the search after the sort still needs the note-on's original values.
  const SeqEvent on = arr.events[a.onIndex];
  // The active note must still point at a note-on of its remembered pitch.
  if (!IsNoteOn(on) || on.data1 != a.note || sample <= on.sample) return;
  if (FindNoteOff(arr, a.onIndex) != kNoIndex) return;
  // The undo point comes after the checks, so a refused request leaves none, and before the track
  // changes.
  TakeUndoPoint(p, kLabelChangeNoteDuration);
  const SeqEvent off{kEventKind, sample, EventTickFromSample(p, sample), kNoteOff, on.data1, 64, on.flags};
  if (AppendEvent(p.store, track, off) != 0) {
    ShowWarning(p, kAllocationTroubleText);
    return;
  }
  SortTrack(p, track);
  // The note-on keeps its slot (the note-off lands after it); its partner is
  // found again by the pairing rule.
  const EventArray& sorted = p.store.tracks[track];
  for (uint32_t i = 0; i < sorted.count; ++i) {
    const SeqEvent& e = sorted.events[i];
    if (IsNoteOn(e) && e.sample == on.sample && e.data1 == on.data1 && e.flags == on.flags) {
      a.onIndex = static_cast<int32_t>(i);
      break;
    }
  }
  a.offIndex = FindNoteOff(sorted, a.onIndex);
  if (a.offIndex != kNoIndex) {
    a.offSample = static_cast<int32_t>(sorted.events[a.offIndex].sample);
    a.offVelocity = sorted.events[a.offIndex].data2;
  }
  FinishEdit(p);
}
