/*
 * Turns mouse presses, moves, keys and menu choices in the multitrack rows into edits of notes,
 * marked ranges and controller events. A press picks one gesture and records the track it started
 * on; each move first checks that this track is unchanged, then updates the drag's state, and the
 * release applies the edit or a cancel drops it. The active note in p.edit names its events by
 * index, so it is checked against the track before use. The later part keeps the controller view's
 * read-out, filter, slider and pencil in step with the play position.
 */
#include "ui/note_editor.h"

#include <algorithm>
#include <cstdio>

#include "edit/edit_common.h"
#include "edit/edit_prompts.h"
#include "host/edit_commands.h"
#include "host/patch_commands.h"
#include "ui/hanging_notes.h"
#include "edit/note_edits.h"
#include "edit/range_ops.h"
#include "engine/output.h"
#include "engine/playback.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/tempo_commands.h"
#include "timebase/tempo_refresh.h"
#include "ui/multitrack_input.h"

// The message goes out under the output lock, as SendToTrackLocked needs the lock held by its
// caller. Code that already holds it should not come through here.
void SendToTrackOutput(Plugin& p, const TrackMessage& m) {
  engine_out::WithOutputLock(p, [&] { SendToTrackLocked(p, m.track, m.status, m.data1, m.data2); });
}

namespace {

constexpr int32_t kSnapThreshold = 50;
constexpr int32_t kKeyShift = 0x10;
constexpr int32_t kKeyControl = 0x11;
// Statuses carry no channel bits here; ChaseTrackAt compares them with an event's whole status
// byte, so an event with a channel in the low four bits would match none of them.
constexpr uint8_t kNoteOnStatus = 0x90;
constexpr uint8_t kNoteOffStatus = 0x80;
constexpr uint8_t kControllerStatus = 0xB0;
constexpr uint8_t kBendStatus = 0xE0;
constexpr uint8_t kSustain = 64;

// Limits a value to the 7 bits of a MIDI data byte: -5 becomes 0 and 200 becomes 127.
uint8_t Byte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); }

// Drops the message when the session has no sender or the track is not valid, so callers need not
// test either.
void Send(Plugin& p, const NoteEditorSession& s, int32_t track, uint8_t status, int32_t d1, int32_t d2) {
  if (s.send != nullptr && IsValidTrack(track)) s.send(p, TrackMessage{track, status, Byte(d1), Byte(d2)});
}

// The result can be negative when the row has no track; callers that index with it test for that
// first.
int32_t CurrentTrack(const Plugin& p) { return TrackOfRow(p, p.store.currentRow); }

uint32_t ViewEnd(const Plugin& p, const MultitrackLayout& l) {
  return ViewEndPosition(l, p.view.scrollSample, p.view.zoomSamplesPerPixel);
}

bool InView(const Plugin& p, const MultitrackLayout& l, uint32_t sample) {
  // The end is exclusive: a sample equal to ViewEnd counts as out of view.
  return sample >= p.view.scrollSample && sample < ViewEnd(p, l);
}

uint32_t SampleUnder(const Plugin& p, const MultitrackLayout& l, int32_t x) {
  return XToPosition(x, p.view.scrollSample, p.view.zoomSamplesPerPixel, l.trackAreaLeft);
}

// The active note still names a note-on of its number in its slot.
bool ActiveNoteHolds(const Plugin& p, const ActiveNote& a) {
  // An ActiveNote holds indexes into the event array, and an edit can shift that array under it.
  // Slot, note number and sample must all agree, otherwise the note counts as stale.
  if (a.note == kNoNote || !IsValidTrack(a.track)) return false;
  const EventArray& arr = p.store.tracks[a.track];
  if (a.onIndex < 0 || static_cast<uint32_t>(a.onIndex) >= arr.count) return false;
  const SeqEvent& e = arr.events[a.onIndex];
  return IsNoteOn(e) && e.data1 == a.note && e.sample == static_cast<uint32_t>(a.onSample);
}

// The note-off slot of a note, checked (the pairing rule when stale).
int32_t OffSlot(const Plugin& p, const ActiveNote& a) {
  const EventArray& arr = p.store.tracks[a.track];
  // The stored index is used if it still points at a note-off of the same number after the
  // note-on; otherwise the pairing is searched again. The result is negative when the note has no
  // end. The caller must have checked the track, which ActiveNoteHolds does.
  if (a.offIndex > a.onIndex && static_cast<uint32_t>(a.offIndex) < arr.count) {
    const SeqEvent& e = arr.events[a.offIndex];
    if (IsNoteOff(e) && e.data1 == a.note) return a.offIndex;
  }
  return FindNoteOff(arr, a.onIndex);
}

void Relocate(Plugin& p, uint32_t position) { Locate(p, position, kSnapThreshold); }

}  // namespace

// ---------------------------------------------------------------------------
// Rows

RowPlace RowPlaceOfRow(const Plugin& p, const MultitrackLayout& l, int32_t row) {
  // Has three outcomes: a bad row gives the default place, a row scrolled out of view gives row,
  // track and pitch geometry with valid false, and a visible row gives everything with valid true.
  RowPlace r;
  if (row < 0 || row >= kTrackCount) return r;
  const int32_t track = p.store.rowOrder[row];
  if (!IsValidTrack(track)) return r;
  r.row = row;
  r.track = track;
  const int32_t screenRow = row - p.view.firstVisibleRow;
  r.screenRow = screenRow >= 0 && screenRow < l.visibleRows ? screenRow : -1;
  // Taken from the unclamped screen row, so a row scrolled away still has a top. TrackBand relies
  // on this and tests the track rather than valid.
  r.pitch.rowTop = RowTopY(l, screenRow);
  r.pitch.rowHeight = l.rowHeightPx;
  r.pitch.lowNote = p.store.settings.lowNote[track];
  r.pitch.noteSpan = p.store.settings.noteSpan[track];
  r.time.trackAreaLeft = l.trackAreaLeft;
  r.time.viewStartSample = p.view.scrollSample;
  // A zoom of 0 becomes 1, as this value is used as a divisor.
  r.time.samplesPerPixel = std::max<uint32_t>(p.view.zoomSamplesPerPixel, 1);
  r.valid = r.screenRow >= 0;
  return r;
}

RowPlace RowPlaceAt(const Plugin& p, const MultitrackLayout& l, Point pt) {
  // The right edge is exclusive, and the area left of the tracks belongs to no row.
  if (pt.x < l.trackAreaLeft || pt.x >= l.clientWidthPx) return {};
  const int32_t screenRow = ScreenRowAtY(l, pt.y);
  if (screenRow < 0) return {};
  return RowPlaceOfRow(p, l, p.view.firstVisibleRow + screenRow);
}

TrackNoteHit HitNoteAt(const Plugin& p, const MultitrackLayout& l, Point pt) {
  TrackNoteHit h;
  const RowPlace r = RowPlaceAt(p, l, pt);
  if (!r.valid) return h;
  // Track and row are filled in even if no note lies under the point, so callers must test
  // hit.note rather than track.
  h.track = r.track;
  h.row = r.row;
  const EventArray& arr = p.store.tracks[r.track];
  h.hit = NoteAtMouse(arr.events, arr.count, r.pitch, r.time, pt.x, pt.y);
  return h;
}

// ---------------------------------------------------------------------------
// Active note

ActiveNote ActiveNoteOf(Plugin& p, int32_t track, const NoteHit& hit) {
  // Copies the note's samples and velocities out of the track along with its indexes. A hit that
  // does not name an existing event returns the default, which means no active note.
  ActiveNote a;
  if (!IsValidTrack(track) || hit.note < 0 || hit.onIndex < 0) return a;
  const EventArray& arr = p.store.tracks[track];
  if (static_cast<uint32_t>(hit.onIndex) >= arr.count) return a;
  const SeqEvent& on = arr.events[hit.onIndex];
  a.onIndex = hit.onIndex;
  a.onSample = static_cast<int32_t>(on.sample);
  a.onVelocity = on.data2;
  a.note = on.data1;
  a.track = track;
  if (hit.offIndex >= 0 && static_cast<uint32_t>(hit.offIndex) < arr.count) {
    a.offIndex = hit.offIndex;
    a.offSample = static_cast<int32_t>(arr.events[hit.offIndex].sample);
    a.offVelocity = arr.events[hit.offIndex].data2;
  } else {
    // Still sounding at the track's end: shown one grid length long.
    a.offIndex = kNoIndex;
    // The length is added in ticks and converted afterwards, so the shown end follows the tempo at
    // that place. Without a grid the end falls on the start, giving length 0.
    const int32_t grid = GridTicks(p);
    a.offSample = static_cast<int32_t>(grid > 0 ? EventSampleFromTick(p, on.tick + static_cast<uint32_t>(grid))
                                                : on.sample);
    a.offVelocity = 64;
  }
  return a;
}

void MarkNote(Plugin& p, const ActiveNote& a, uint8_t flag) {
  // A stale note is left alone; its old index may now belong to another event, which would get the
  // flag instead.
  if (!ActiveNoteHolds(p, a)) return;
  EventArray& arr = p.store.tracks[a.track];
  arr.events[a.onIndex].flags = flag;
  // Both events of the pair carry the flag, so that they agree. A note without an end has just its
  // note-on marked.
  const int32_t off = OffSlot(p, a);
  if (off >= 0) arr.events[off].flags = flag;
}

// Makes the note under the point the active one, or drops the active note when clear is set.
// Returns true when the active note changed, so the caller can tell whether a redraw is due.
bool UpdateActiveNote(Plugin& p, const MultitrackLayout& l, Point pt, bool clear) {
  ActiveNote& current = p.edit.activeNote;
  if (clear) {
    if (current.note == kNoNote) return false;
    // In select mode the flag stays on the events, so the note remains marked after it stops being
    // the active one.
    if (!p.edit.selectMode) MarkNote(p, current, kFlagNone);
    current = ActiveNote{};
    return true;
  }
  if (IsMarked(p.view.range)) return false;
  const TrackNoteHit h = HitNoteAt(p, l, pt);
  // Pointing at an empty place keeps the present active note.
  if (h.hit.note < 0) return false;
  const bool holds = ActiveNoteHolds(p, current);
  // The same note again changes nothing, which spares the flag writes on each mouse move within
  // one bar.
  if (holds && current.onIndex == h.hit.onIndex && current.track == h.track) return false;
  // The old note must be unmarked before the next line overwrites it, because current refers
  // directly to p.edit.activeNote. In select mode it falls back to selected instead of unmarked.
  if (holds) MarkNote(p, current, p.edit.selectMode ? kFlagSelected : kFlagNone);
  current = ActiveNoteOf(p, h.track, h.hit);
  MarkNote(p, current, kFlagActiveNote);
  return true;
}

NoteFieldTexts NoteFieldsOf(Plugin& p, const ActiveNote& a) {
  NoteFieldTexts f;
  if (a.note == kNoNote) {
    for (std::string& t : f.text) t = kEmptyNoteField;
    return f;
  }
  f.text[0] = NoteName(a.note);
  f.text[1] = std::to_string(a.onVelocity);
  f.text[2] = std::to_string(a.offVelocity);
  char text[kPositionTextSize];
  PositionText(p, static_cast<uint32_t>(a.onSample), text);
  f.text[3] = text;
  // Works on a copy, so measuring the length does not move the shared cursor in p.time.
  TempoCursor cursor = p.time.cursor;
  const uint32_t on = static_cast<uint32_t>(a.onSample);
  // An end before the start is raised to the start, so the unsigned span cannot wrap and the
  // length shows as zero.
  const uint32_t off = std::max(static_cast<uint32_t>(a.offSample), on);
  PositionSpan(p, on, off, cursor);
  LengthText(cursor.pos, text);
  f.text[4] = text;
  return f;
}

// ---------------------------------------------------------------------------
// Select mode

void ClearSelection(Plugin& p, bool keepActive) {
  // The range clipboard's marks (3) are the range operations' own and stay.
  for (int32_t t = 0; t < kTrackCount; ++t) {
    EventArray& arr = p.store.tracks[t];
    for (uint32_t i = 0; i < arr.count; ++i) {
      uint8_t& f = arr.events[i].flags;
      // With keepActive the active flag survives here and p.edit.activeNote survives below, so the
      // flag and the record stay in agreement.
      if (f == kFlagSelected || (f == kFlagActiveNote && !keepActive)) f = kFlagNone;
    }
  }
  p.edit.selectionRow = -1;
  if (!keepActive) p.edit.activeNote = ActiveNote{};
  RequestEditRedraw(p);
}

bool ToggleSelectMode(Plugin& p) {
  if (!EditingAllowedNow(p)) return false;
  p.edit.selectMode = !p.edit.selectMode;
  // Range marking and select mode exclude each other: a marked range would also stop
  // UpdateActiveNote from choosing notes.
  if (p.edit.selectMode) ClearRange(p.view.range);
  // Done in both directions, so flags of one mode never carry over into the other.
  ClearSelection(p, false);
  return true;
}

namespace {

// Marks the notes of a band on a row's track (2, and 1 for the first when
// there is no active note, which it becomes).
void SelectBand(Plugin& p, int32_t row, const SelectionBand& band) {
  const int32_t track = TrackOfRow(p, row);
  if (track < 0) return;
  EventArray& arr = p.store.tracks[track];
  const int32_t first = MarkNotesInBand(arr.events, arr.count, band, kFlagSelected);
  // The first note found becomes the active one, because commands such as SelectToStartOrEnd start
  // from an active note. MarkNote then replaces its selected flag with the active flag.
  if (first >= 0 && p.edit.activeNote.note == kNoNote) {
    NoteHit hit;
    hit.note = arr.events[first].data1;
    hit.onIndex = first;
    hit.offIndex = FindNoteOff(arr, first);
    p.edit.activeNote = ActiveNoteOf(p, track, hit);
    MarkNote(p, p.edit.activeNote, kFlagActiveNote);
  }
  RequestEditRedraw(p);
}

void UnselectBand(Plugin& p, int32_t row, const SelectionBand& band) {
  const int32_t track = TrackOfRow(p, row);
  if (track < 0) return;
  EventArray& arr = p.store.tracks[track];
  if (UnmarkNotesInBand(arr.events, arr.count, band) > 0) {
    const ActiveNote& a = p.edit.activeNote;
    // The active note is dropped just when its own note-on lost its flag; one outside the band
    // keeps its place. The order matters, as the flags must be cleared before this test.
    if (a.track == track && ActiveNoteHolds(p, a) && arr.events[a.onIndex].flags == kFlagNone)
      p.edit.activeNote = ActiveNote{};
    RequestEditRedraw(p);
  }
}

}  // namespace

void SelectAllOnTrack(Plugin& p) {
  // Without a selection row the current row is taken, and it then becomes the selection row.
  const int32_t row = p.edit.selectionRow >= 0 ? p.edit.selectionRow : p.store.currentRow;
  if (TrackOfRow(p, row) < 0) return;
  p.edit.selectionRow = row;
  SelectBand(p, row, SelectionBand{0, kTimelineEndSample, 0, 127});
}

void SelectToStartOrEnd(Plugin& p, bool toStart, bool toEnd, bool shift, bool ctrl) {
  // Builds the band around the active note. For a note 60 starting at 48000, toStart alone selects
  // pitch 60 from 0 to 48000; ctrl lowers the pitch limit to 0, shift raises it to 127, and both
  // together take all pitches.
  const ActiveNote a = p.edit.activeNote;
  if (!ActiveNoteHolds(p, a) || p.edit.selectionRow < 0) return;
  SelectionBand b;
  const uint32_t start = static_cast<uint32_t>(a.onSample);
  b.lowTime = toStart ? 0 : start;
  b.highTime = toEnd ? kTimelineEndSample : start;
  b.lowPitch = ctrl ? 0 : a.note;
  b.highPitch = shift ? 127 : a.note;
  SelectBand(p, p.edit.selectionRow, b);
}

bool DeselectNoteAtMouse(Plugin& p, const MultitrackLayout& l, Point pt) {
  const TrackNoteHit h = HitNoteAt(p, l, pt);
  if (h.hit.note < 0) return false;
  const ActiveNote n = ActiveNoteOf(p, h.track, h.hit);
  MarkNote(p, n, kFlagNone);
  // The active note is compared by track and index; if it was the one unmarked, it must go too, or
  // it would name a note that no longer shows as chosen.
  if (p.edit.activeNote.track == h.track && p.edit.activeNote.onIndex == h.hit.onIndex)
    p.edit.activeNote = ActiveNote{};
  RequestEditRedraw(p);
  return true;
}

// ---------------------------------------------------------------------------
// Scrub chase

bool ScrubTrackMemory::AnySounding() const {
  return std::any_of(sounding.begin(), sounding.end(), [](uint8_t v) { return v != 0; });
}

// Replays the track from its start up to and including now, then emits just what differs from what
// memory says was sent before. The events must be in time order, since the loop ends at the first
// later one. Memory is updated as messages are added, so every message in out must really be sent.
void ChaseTrackAt(const SeqEvent* events, uint32_t count, uint32_t now, int32_t track, ScrubTrackMemory& memory,
                  std::vector<TrackMessage>& out) {
  std::array<uint8_t, 128> held{};
  std::array<int16_t, 128> cc;
  // -1 means the controller has not occurred yet; 0 would be a real value.
  cc.fill(-1);
  int32_t bend = -1;
  for (uint32_t i = 0; i < count && events[i].sample <= now; ++i) {
    const SeqEvent& e = events[i];
    if (e.kind != kEventKind) continue;
    const uint8_t n = e.data1 & 0x7F;
    switch (e.status) {
      // A note-on with velocity 0 is held as 1, because 0 in this table means not held.
      case kNoteOnStatus: held[n] = static_cast<uint8_t>(std::max<int32_t>(e.data2 & 0x7F, 1)); break;
      case kNoteOffStatus: held[n] = 0; break;
      case kControllerStatus: cc[n] = static_cast<int16_t>(e.data2 & 0x7F); break;
      // The two 7-bit halves form one 14-bit value: data1 0 and data2 64 give 64 << 7 = 8192,
      // which is split back into 0 and 64 when sent.
      case kBendStatus: bend = (e.data1 & 0x7F) | ((e.data2 & 0x7F) << 7); break;
      default: break;
    }
  }
  // The bend is not remembered, so it is sent on each chase that finds one. Bend and controllers
  // go out before the notes, so that a new note starts with them in place.
  if (bend >= 0)
    out.push_back({track, kBendStatus, static_cast<uint8_t>(bend & 0x7F), static_cast<uint8_t>(bend >> 7)});
  for (size_t n = 0; n < 128; ++n) {
    // Skips controllers without an event so far and those whose value the output already has.
    if (cc[n] < 0 || cc[n] == memory.sentCc[n]) continue;
    out.push_back({track, kControllerStatus, static_cast<uint8_t>(n), static_cast<uint8_t>(cc[n])});
    memory.sentCc[n] = cc[n];
  }
  for (size_t n = 0; n < 128; ++n) {
    // A note already sounding is not struck again, even if its velocity differs; a note no longer
    // held is ended below. Dragging backwards over a note therefore ends it as well.
    if (held[n] != 0 && memory.sounding[n] == 0) {
      out.push_back({track, kNoteOnStatus, static_cast<uint8_t>(n), held[n]});
      memory.sounding[n] = held[n];
    } else if (held[n] == 0 && memory.sounding[n] != 0) {
      out.push_back({track, kNoteOffStatus, static_cast<uint8_t>(n), 0});
      memory.sounding[n] = 0;
    }
  }
}

// Ends what ChaseTrackAt left sounding on one track and does nothing on a silent one, so it can be
// called for all tracks without sending needless messages.
void SilenceScrubTrack(int32_t track, ScrubTrackMemory& memory, std::vector<TrackMessage>& out) {
  if (!memory.AnySounding()) return;
  for (size_t n = 0; n < 128; ++n) {
    if (memory.sounding[n] == 0) continue;
    out.push_back({track, kNoteOffStatus, static_cast<uint8_t>(n), 0});
    memory.sounding[n] = 0;
  }
  // Notes held by a sustain pedal would ring on after their note-offs, so the pedal is lifted
  // last.
  out.push_back({track, kControllerStatus, kSustain, 0});
}

namespace {

void SendAll(Plugin& p, const NoteEditorSession& s, const std::vector<TrackMessage>& out) {
  if (s.send == nullptr) return;
  // Sent without the clamping in Send; the builders of these lists already keep their data bytes
  // within 7 bits.
  for (const TrackMessage& m : out) s.send(p, m);
}

void SilenceScrub(Plugin& p, NoteEditorSession& s) {
  std::vector<TrackMessage> out;
  // The loop covers every track, as ctrl or marked tracks may have set more than one sounding.
  for (int32_t t = 0; t < kTrackCount; ++t) SilenceScrubTrack(t, s.scrub.memory[static_cast<size_t>(t)], out);
  SendAll(p, s, out);
}

// Plays what lies under the scrub position. With alt it sounds the one note under the pointer;
// otherwise it chases the scrubbed track, the marked tracks or, with ctrl, all tracks.
void ChaseScrub(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys) {
  ScrubState& sc = s.scrub;
  if (keys.alt) {
    if (!sc.single) {
      // Chased notes are ended before the single-note mode starts, as that mode keeps no record of
      // them.
      SilenceScrub(p, s);
      sc.single = true;
      sc.singleNote = -1;
    }
    const TrackNoteHit h = HitNoteAt(p, l, pt);
    if (h.hit.note != sc.singleNote) {
      // The old note must end before sc.track is changed below, or its note-off would go to the
      // new track.
      if (sc.singleNote >= 0) Send(p, s, sc.track, kNoteOffStatus, sc.singleNote, 64);
      if (h.hit.note >= 0) {
        sc.track = h.track;
        Send(p, s, sc.track, kNoteOnStatus, h.hit.note, p.store.tracks[h.track].events[h.hit.onIndex].data2);
      }
      sc.singleNote = h.hit.note;
    }
    return;
  }
  // Leaving the single-note mode ends its note first, since the chase memory knows nothing of it
  // and would never release it.
  if (sc.single) {
    if (sc.singleNote >= 0) Send(p, s, sc.track, kNoteOffStatus, sc.singleNote, 64);
    sc.single = false;
    sc.singleNote = -1;
  }
  const bool scrubbedSelected = IsValidTrack(sc.track) && p.store.settings.trackMarked[sc.track] != 0;
  // Scrubbing a marked track chases all marked tracks together; scrubbing an unmarked one chases
  // it alone, unless ctrl asks for everything.
  const bool all = keys.ctrl || scrubbedSelected;
  // When fewer tracks take part than before, everything is silenced. The chase below then strikes
  // the held notes of the remaining track again, since its memory has been cleared.
  if (sc.allTracks && !all) SilenceScrub(p, s);
  sc.allTracks = all;
  std::vector<TrackMessage> out;
  const uint32_t now = p.host.nowPosition;
  for (int32_t t = 0; t < kTrackCount; ++t) {
    const bool chased = all ? (keys.ctrl || p.store.settings.trackMarked[t] != 0) : t == sc.track;
    if (!chased) continue;
    const EventArray& arr = p.store.tracks[t];
    // Empty tracks have nothing to chase, and a track with a mute count above 0 stays silent.
    if (arr.count == 0 || p.store.settings.muteCount[t] != 0) continue;
    ChaseTrackAt(arr.events, arr.count, now, t, sc.memory[static_cast<size_t>(t)], out);
  }
  SendAll(p, s, out);
}

void EndScrub(Plugin& p, NoteEditorSession& s) {
  if (s.scrub.single && s.scrub.singleNote >= 0) Send(p, s, s.scrub.track, kNoteOffStatus, s.scrub.singleNote, 64);
  SilenceScrub(p, s);
  // The memory is forgotten after the silencing, which still needs it to know which notes to end.
  // The next scrub then sends its controllers afresh.
  for (ScrubTrackMemory& m : s.scrub.memory) m.Forget();
  s.scrub.single = false;
  s.scrub.singleNote = -1;
  s.scrub.allTracks = false;
}

// ---------------------------------------------------------------------------
// Drags

bool ActiveNoteEditable(const Plugin& p, const MultitrackLayout& l) {
  // A note can be dragged if its events are still in place, it lies on the current row's track and
  // its start is in view.
  const ActiveNote& a = p.edit.activeNote;
  return ActiveNoteHolds(p, a) && a.track == CurrentTrack(p) && InView(p, l, static_cast<uint32_t>(a.onSample));
}

Gesture BeginNoteDrag(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, EditorKeys keys) {
  if (IsMarked(p.view.range) || !ActiveNoteEditable(p, l)) return Gesture::kNone;
  s.dragKeys = keys;
  NoteDragState& d = s.noteDrag;
  // The note is copied, so the drag measures from where it began even if the active note changes.
  // GestureStillValid compares the two.
  d.origin = p.edit.activeNote;
  d.constraint = ConstraintFromModifiers(keys.shift, keys.ctrl);
  // A note whose end lies before its start counts as length 0; the signed difference is clamped
  // before it becomes unsigned.
  d.length = static_cast<uint32_t>(std::max(d.origin.offSample - d.origin.onSample, 0));
  d.start = static_cast<uint32_t>(d.origin.onSample);
  d.pitch = d.origin.note;
  d.originRow = p.store.currentRow;
  d.copy = false;
  // In MIDI a note-on with velocity 0 acts as a note-off, so at least 1 is sent to make the
  // dragged note heard.
  Send(p, s, d.origin.track, kNoteOnStatus, d.pitch, std::max(d.origin.onVelocity, 1));
  return Gesture::kNoteDrag;
}

// Follows the pointer without touching the track: pitch and start are kept in the drag state until
// EndNoteDrag applies them.
void TrackNoteDrag(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys) {
  NoteDragState& d = s.noteDrag;
  d.constraint = UpdateConstraint(d.constraint, keys.shift, keys.ctrl);
  if (d.constraint != DragConstraint::kTimeOnly) {
    const RowPlace r = RowPlaceAt(p, l, pt);
    const int32_t pitch = r.valid ? PitchAtY(r.pitch, pt.y) : -1;
    // Between bars or outside the rows there is no pitch, and the last one stays. A new pitch ends
    // the old note before it sounds, so a single note is heard at a time and d.pitch names the one
    // to end.
    if (pitch >= 0 && pitch != d.pitch) {
      Send(p, s, d.origin.track, kNoteOffStatus, d.pitch, 0);
      Send(p, s, d.origin.track, kNoteOnStatus, pitch, std::max(d.origin.onVelocity, 1));
      d.pitch = pitch;
    }
  }
  if (d.constraint != DragConstraint::kPitchOnly)
    d.start = SnapToHostGrid(p, SampleUnder(p, l, pt.x), kSnapThreshold);
}

void EndNoteDrag(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt) {
  NoteDragState& d = s.noteDrag;
  // Sent before the returns below, so the preview note ends even if nothing is moved.
  Send(p, s, d.origin.track, kNoteOffStatus, d.pitch, 0);
  const RowPlace r = RowPlaceAt(p, l, pt);
  if (r.valid && d.constraint != DragConstraint::kTimeOnly) SetCurrentRow(p, r.row, false, CurrentRowSteps{});
  if (!ActiveNoteHolds(p, d.origin)) return;
  // MoveNotes takes no note as an argument, so the dragged one has to be the active note when it
  // runs.
  p.edit.activeNote = d.origin;
  // A time-only drag ignores the row under the pointer; otherwise the row chosen just above is the
  // target.
  const int32_t row = d.constraint == DragConstraint::kTimeOnly ? d.originRow : p.store.currentRow;
  const MoveArguments m =
      MoveArgumentsFor(d.constraint, static_cast<uint32_t>(d.origin.onSample), d.start, d.origin.note, d.pitch,
                       d.originRow, row);
  // A drop at the starting place changes nothing, except when copying, which goes on to MoveNotes
  // with no shift.
  if (m.amount == 0 && m.pitchDelta == 0 && m.rowDelta == 0 && !d.copy) return;
  MoveNotes(p, m.amount, m.earlier, m.pitchDelta, m.rowDelta, d.copy);
}

Gesture BeginEdgeDrag(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l) {
  if (!EditingAllowedNow(p)) return Gesture::kNone;
  SendHostService(p, kSvcAltDown, 0);
  if (!ActiveNoteEditable(p, l)) return Gesture::kNone;
  EdgeDragState& d = s.edgeDrag;
  d.origin = p.edit.activeNote;
  const uint32_t on = static_cast<uint32_t>(d.origin.onSample);
  const uint32_t off = static_cast<uint32_t>(d.origin.offSample);
  // The edge nearer to the play position is taken. This must come before Relocate, which moves
  // that position onto the edge.
  d.edge = NearerEdge(p.host.nowPosition, on, off);
  ClearRange(p.view.range);
  Relocate(p, d.edge == NoteEdge::kStart ? on : off);
  // Read back after the move, since Relocate may snap. The drag's distance is then measured from
  // where the position really came to rest.
  d.beganAt = p.host.nowPosition;
  Send(p, s, d.origin.track, kNoteOnStatus, d.origin.note, std::max(d.origin.onVelocity, 1));
  return Gesture::kEdgeDrag;
}

// The pointer moves only relocate the play position, so the new edge is simply where that position
// stands at release.
void EndEdgeDrag(Plugin& p, NoteEditorSession& s) {
  EdgeDragState& d = s.edgeDrag;
  Send(p, s, d.origin.track, kNoteOffStatus, d.origin.note, 0);
  const uint32_t now = p.host.nowPosition;
  if (now == d.beganAt || !ActiveNoteHolds(p, d.origin)) return;
  p.edit.activeNote = d.origin;
  const uint32_t on = static_cast<uint32_t>(d.origin.onSample);
  const uint32_t off = static_cast<uint32_t>(d.origin.offSample);
  const bool earlier = now < d.beganAt;
  // Distance and direction are kept apart because samples are unsigned: from 48000 to 47000 gives
  // an amount of 1000 with earlier set.
  const uint32_t amount = earlier ? d.beganAt - now : now - d.beganAt;
  if (d.edge == NoteEdge::kStart) {
    // The start may not reach the end, nor the end the start further down; such a drop leaves the
    // note as it was.
    if (now >= off) return;
    // In select mode the edit shifts by the distance dragged; for a single note the edge is set to
    // the position itself.
    if (p.edit.selectMode) {
      ShiftNoteStarts(p, amount, earlier, TimeUnit::kSamples);
    } else {
      SetNoteStart(p, now);
    }
  } else {
    if (now <= on) return;
    if (p.edit.selectMode) {
      // A note still sounding at the track's end has no note-off to move, so it is given one.
      ShiftNoteEnds(p, amount, earlier, TimeUnit::kSamples);
    } else if (OffSlot(p, d.origin) < 0) {
      GiveActiveNoteAnEnd(p, now);
    } else {
      SetNoteEnd(p, now);
    }
  }
}

Gesture BeginRangeDrag(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, EditorKeys keys) {
  const MarkedRange& r = p.view.range;
  if (!IsMarked(r) || p.edit.selectMode || !InView(p, l, r.start)) return Gesture::kNone;
  RangeDragState& d = s.rangeDrag;
  s.dragKeys = keys;
  // A range without a row of its own counts as lying on the current row.
  d.sourceRow = r.row >= 0 ? r.row : p.store.currentRow;
  d.rangeStart = r.start;
  d.rangeEnd = r.end;
  d.constraint = ConstraintFromModifiers(keys.shift, keys.ctrl);
  d.start = r.start;
  d.copy = false;
  return Gesture::kRangeDrag;
}

void TrackRangeDrag(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys) {
  RangeDragState& d = s.rangeDrag;
  d.constraint = UpdateConstraint(d.constraint, keys.shift, keys.ctrl);
  if (d.constraint != DragConstraint::kTimeOnly) {
    const RowPlace r = RowPlaceAt(p, l, pt);
    if (r.valid) SetCurrentRow(p, r.row, false, CurrentRowSteps{});
  }
  if (d.constraint != DragConstraint::kPitchOnly) {
    d.start = SnapToHostGrid(p, SampleUnder(p, l, pt.x), kSnapThreshold);
    // The position follows the drag directly here; Relocate is called once, at the drop in
    // EndRangeDrag.
    p.host.nowPosition = d.start;
  }
}

void EndRangeDrag(Plugin& p, NoteEditorSession& s) {
  const RangeDragState& d = s.rangeDrag;
  const MarkedRange& r = p.view.range;
  // If the marked range is no longer the one picked up, the drop does nothing.
  if (!IsMarked(r) || r.start != d.rangeStart || r.end != d.rangeEnd) return;
  // Same start and same row mean no move, unless a copy was asked for.
  if (d.start == d.rangeStart && p.store.currentRow == d.sourceRow && !d.copy) return;
  Relocate(p, d.start);
  MoveRange(p, d.sourceRow, d.rangeStart, d.rangeEnd, p.store.currentRow, d.start, d.copy, false);
}

// ---------------------------------------------------------------------------
// Band

void TrackBand(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys) {
  BandState& b = s.band;
  // The band stays on the selection row, even when the pointer is over another one or the row has
  // been scrolled away.
  const RowPlace r = RowPlaceOfRow(p, l, p.edit.selectionRow);
  if (r.track < 0) return;
  const uint32_t time = SampleUnder(p, l, std::max(pt.x, l.trackAreaLeft));
  int32_t pitch = PitchAtY(r.pitch, pt.y);
  if (pitch < 0) {
    const int32_t top = r.pitch.rowTop, bottom = r.pitch.rowTop + r.pitch.rowHeight;
    // Above the row the band reaches the window's top pitch, below it the lowest: with lowNote 36
    // and a span of 24 these are 59 and 36.
    if (pt.y < top) pitch = std::min(r.pitch.lowNote + r.pitch.noteSpan - 1, 127);
    else if (pt.y >= bottom) pitch = std::max(r.pitch.lowNote, 0);
  }
  if (pitch < 0) {
    if (b.pending) return;
    pitch = pt.y < (b.band.lowPitch + b.band.highPitch) / 2 ? b.band.highPitch : b.band.lowPitch;
  }
  // The press hit no pitch, so the first point that has one becomes the anchor.
  if (b.pending) {
    b.anchorTime = time;
    b.anchorPitch = pitch;
    b.pending = false;
  }
  // The band is rebuilt from the anchor on each move, so it depends on the two corners and not on
  // the path between them.
  b.band = BandFrom(b.anchorTime, b.anchorPitch, time, pitch);
  if (b.removing || keys.shift) {
    UnselectBand(p, p.edit.selectionRow, b.band);
  } else {
    SelectBand(p, p.edit.selectionRow, b.band);
  }
  if (keys.alt) SendHostService(p, kSvcAltDown, 0);
}

Gesture BeginBand(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, const RowPlace& r,
                  bool removing) {
  // While a note is active, a band cannot begin on another row; the selection belongs to one row
  // at a time.
  if (p.edit.selectionRow >= 0 && r.row != p.edit.selectionRow && p.edit.activeNote.note != kNoNote)
    return Gesture::kNone;
  BandState& b = s.band;
  b.removing = removing;
  b.anchorTime = SampleUnder(p, l, pt.x);
  b.anchorPitch = PitchAtY(r.pitch, pt.y);
  // A press in the row's margin has no pitch. The band is then pending, with pitch 0 as a
  // placeholder, until TrackBand finds an anchor.
  b.pending = b.anchorPitch < 0;
  b.band = BandFrom(b.anchorTime, std::max(b.anchorPitch, 0), b.anchorTime, std::max(b.anchorPitch, 0));
  p.edit.selectionRow = r.row;
  if (!removing) UpdateActiveNote(p, l, pt, false);
  return Gesture::kBand;
}

PencilGeometry PencilGeometryOf(const Plugin& p, const MultitrackLayout& l) {
  const RowPlace r = RowPlaceOfRow(p, l, p.store.currentRow);
  PencilGeometry g;
  g.rowTop = r.pitch.rowTop;
  g.rowHeight = r.pitch.rowHeight;
  g.trackAreaLeft = l.trackAreaLeft;
  g.viewStartSample = p.view.scrollSample;
  g.samplesPerPixel = std::max<uint32_t>(p.view.zoomSamplesPerPixel, 1);
  return g;
}

void AfterEdit(Plugin& p, NoteEditorSession& s) {
  // The edit may have moved the events, so the active note is renewed before the read-out is taken
  // again.
  RefreshActiveNote(p);
  if (s.view.viewOn) ShowEventAtNow(p, s, p.host.nowPosition);
}

}  // namespace

namespace {

void AnchorGesture(const Plugin& p, NoteEditorSession& s, int32_t track) {
  s.anchorTrack = IsValidTrack(track) ? track : -1;
  // Records the event array's address, its count and the session generation. GestureStillValid
  // compares them, so an array replaced or resized during the gesture ends it. The address is
  // compared and not read.
  s.anchorEvents = s.anchorTrack >= 0 ? p.store.tracks[track].events : nullptr;
  s.anchorCount = s.anchorTrack >= 0 ? p.store.tracks[track].count : 0;
  s.anchorGeneration = p.edit.sessionGeneration;
}

}  // namespace

Gesture LeftPressInNotes(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys) {
  if (GestureRunning(s) || !EditingAllowedNow(p)) return Gesture::kNone;
  const RowPlace r = RowPlaceAt(p, l, pt);
  if (!r.valid) return Gesture::kNone;
  s.last = pt;
  Gesture g = Gesture::kNone;
  if (p.edit.selectMode) {
    // In select mode, alt without shift drags an edge, and shift or ctrl alone drags the notes.
    // What is left, no key or alt with shift, draws a band; shift with ctrl does nothing.
    if (keys.alt && !keys.shift) {
      g = BeginEdgeDrag(p, s, l);
    } else if (!keys.alt && keys.shift != keys.ctrl) {
      g = BeginNoteDrag(p, s, l, keys);
    } else if (!(keys.shift && keys.ctrl)) {
      g = BeginBand(p, s, l, pt, r, false);
      // Run once at the press, so a plain click already selects. Empty keys are passed, because a
      // held shift would make TrackBand remove marks instead.
      if (g == Gesture::kBand) TrackBand(p, s, l, pt, EditorKeys{});
    }
  } else if (s.pencil.mode != kPencilOff && s.view.viewOn) {
    // A press on another row just makes that row current; drawing takes a second press.
    if (r.row != p.store.currentRow) {
      SetCurrentRow(p, r.row, false, CurrentRowSteps{});
      return Gesture::kNone;
    }
    g = Gesture::kPencil;
    s.pencilValue = PencilMove(p, s.pencil, r.track, PencilGeometryOf(p, l), pt.x, pt.y, keys.shift);
  } else {
    if (r.row != p.store.currentRow) {
      SetCurrentRow(p, r.row, keys.shift, CurrentRowSteps{});
      return Gesture::kNone;
    }
    if (keys.alt) {
      g = BeginEdgeDrag(p, s, l);
    } else if (keys.shift || keys.ctrl) {
      g = BeginRangeDrag(p, s, l, keys);
      // A marked range has first claim on the drag. BeginNoteDrag refuses while one is marked, so
      // it succeeds here only without a range.
      if (g == Gesture::kNone) g = BeginNoteDrag(p, s, l, keys);
    } else {
      // The plain press sets the play position, picks the note under the pointer and goes on
      // following it until release.
      Relocate(p, SampleUnder(p, l, pt.x));
      UpdateActiveNote(p, l, pt, false);
      if (s.view.viewOn) ShowEventAtNow(p, s, p.host.nowPosition);
      g = Gesture::kFollow;
    }
  }
  s.gesture = g;
  AnchorGesture(p, s, r.track);
  return g;
}

void GestureMove(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys) {
  if (!GestureRunning(s)) return;
  // Checked before anything else, because the drag's indexes may refer to events that have since
  // changed.
  if (!GestureStillValid(p, s)) {
    CancelGesture(p, s);
    return;
  }
  s.last = pt;
  switch (s.gesture) {
    case Gesture::kFollow:
      Relocate(p, SampleUnder(p, l, pt.x));
      UpdateActiveNote(p, l, pt, false);
      if (s.view.viewOn) ShowEventAtNow(p, s, p.host.nowPosition);
      break;
    case Gesture::kBand: TrackBand(p, s, l, pt, keys); break;
    // Uses the keys kept in the session, which GestureModifierKey updates, so a change of key
    // without a mouse move counts as well.
    case Gesture::kNoteDrag: TrackNoteDrag(p, s, l, pt, s.dragKeys); break;
    case Gesture::kEdgeDrag: Relocate(p, SampleUnder(p, l, pt.x)); break;
    case Gesture::kRangeDrag: TrackRangeDrag(p, s, l, pt, s.dragKeys); break;
    case Gesture::kScrub:
      Relocate(p, SampleUnder(p, l, pt.x));
      ChaseScrub(p, s, l, pt, keys);
      UpdateActiveNote(p, l, pt, false);
      break;
    case Gesture::kPencil:
      s.pencilValue = PencilMove(p, s.pencil, CurrentTrack(p), PencilGeometryOf(p, l), pt.x, pt.y, keys.shift);
      break;
    case Gesture::kValueDrag: TrackValueDrag(s, pt.y, keys); break;
    case Gesture::kNone: break;
  }
}

void GestureRelease(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys) {
  if (!GestureRunning(s)) return;
  if (!GestureStillValid(p, s)) {
    CancelGesture(p, s);
    return;
  }
  const Gesture g = s.gesture;
  // Cleared before the edit runs, so that anything the edit sets off finds no gesture in progress.
  s.gesture = Gesture::kNone;
  switch (g) {
    case Gesture::kNoteDrag:
      // Takes in the release point first, since the pointer may have moved after the last move was
      // handled.
      TrackNoteDrag(p, s, l, pt, s.dragKeys);
      EndNoteDrag(p, s, l, pt);
      break;
    case Gesture::kEdgeDrag: EndEdgeDrag(p, s); break;
    case Gesture::kRangeDrag: EndRangeDrag(p, s); break;
    case Gesture::kScrub: EndScrub(p, s); break;
    case Gesture::kPencil: PencilRelease(p, s.pencil); break;
    case Gesture::kValueDrag: EndValueDrag(p, s); break;
    case Gesture::kFollow:
    case Gesture::kBand:
    case Gesture::kNone: break;
  }
  AfterEdit(p, s);
}

void GestureModifierKey(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, int32_t key, bool down) {
  if (key == kKeyShift) s.dragKeys.shift = down;
  if (key == kKeyControl) s.dragKeys.ctrl = down;
  if (key == kKeyAlt) s.dragKeys.alt = down;
  // Applied again at the last known point, so pressing or releasing a key changes the drag at once
  // while the mouse rests.
  if (s.gesture == Gesture::kNoteDrag) TrackNoteDrag(p, s, l, s.last, s.dragKeys);
  if (s.gesture == Gesture::kRangeDrag) TrackRangeDrag(p, s, l, s.last, s.dragKeys);
  if (s.gesture == Gesture::kScrub && key == kKeyAlt) {
    EditorKeys keys = s.dragKeys;
    keys.alt = down;
    ChaseScrub(p, s, l, s.last, keys);
  }
}

// A right press during a left drag turns the move into a copy. The flag stays set until the next
// drag begins.
void RightPressDuringGesture(NoteEditorSession& s) {
  if (s.gesture == Gesture::kNoteDrag) s.noteDrag.copy = true;
  if (s.gesture == Gesture::kRangeDrag) s.rangeDrag.copy = true;
}

Gesture RightHoldInRows(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, Point pt, EditorKeys keys) {
  if (GestureRunning(s) || !EditingAllowedNow(p)) return Gesture::kNone;
  const RowPlace r = RowPlaceAt(p, l, pt);
  // The position moves even if the point lies in no row; a point left of the tracks counts as
  // their left edge.
  Relocate(p, SampleUnder(p, l, std::max(pt.x, l.trackAreaLeft)));
  s.last = pt;
  if (p.edit.selectMode && keys.shift) {
    if (!r.valid) return Gesture::kNone;
    // The note under the pointer is unmarked at once, so a click without any movement also works.
    DeselectNoteAtMouse(p, l, pt);
    s.gesture = BeginBand(p, s, l, pt, r, true);
    AnchorGesture(p, s, r.track);
    return s.gesture;
  }
  s.dragKeys = keys;
  s.scrub.track = CurrentTrack(p);
  s.scrub.single = false;
  s.scrub.allTracks = false;
  s.gesture = Gesture::kScrub;
  AnchorGesture(p, s, s.scrub.track);
  // Chased straight away, so the notes under the position sound on the press and not first on a
  // move.
  ChaseScrub(p, s, l, pt, keys);
  UpdateActiveNote(p, l, pt, false);
  return s.gesture;
}

void RightClickInSelectMode(Plugin& p, const MultitrackLayout& l, Point pt, bool shift) {
  if (!p.edit.selectMode) return;
  if (shift) {
    DeselectNoteAtMouse(p, l, pt);
  } else {
    ClearSelection(p, false);
  }
}

// Ends a gesture without applying its edit. Notes that the gesture itself started are ended here,
// as no release will follow to do it.
void CancelGesture(Plugin& p, NoteEditorSession& s) {
  switch (s.gesture) {
    case Gesture::kNoteDrag: Send(p, s, s.noteDrag.origin.track, kNoteOffStatus, s.noteDrag.pitch, 0); break;
    case Gesture::kEdgeDrag: Send(p, s, s.edgeDrag.origin.track, kNoteOffStatus, s.edgeDrag.origin.note, 0); break;
    case Gesture::kScrub: EndScrub(p, s); break;
    case Gesture::kPencil:
      // The stroke's points were never written; the undo point it took
      // stays as an empty step.
      s.pencil.drawing = false;
      s.pencil.points.clear();
      s.pencil.target = -1;
      break;
    case Gesture::kFollow:
    case Gesture::kBand:
    case Gesture::kRangeDrag:
    case Gesture::kValueDrag:
    case Gesture::kNone: break;
  }
  s.gesture = Gesture::kNone;
}

bool GestureStillValid(const Plugin& p, const NoteEditorSession& s) {
  // A value drag is left out of the anchor tests because BeginValueDrag records no anchor, so the
  // fields may date from an earlier gesture.
  if (s.gesture != Gesture::kValueDrag && s.gesture != Gesture::kNone &&
      s.anchorGeneration != p.edit.sessionGeneration)
    return false;
  if (s.gesture != Gesture::kValueDrag && s.gesture != Gesture::kNone && s.anchorTrack >= 0) {
    const EventArray& a = p.store.tracks[s.anchorTrack];
    if (a.events != s.anchorEvents || a.count != s.anchorCount) return false;
  }
  // Note and edge drags also need the same note to be active still and its note-on to be in its
  // slot.
  const auto stillActive = [&](const ActiveNote& origin) {
    const ActiveNote& a = p.edit.activeNote;
    return a.note == origin.note && a.onIndex == origin.onIndex && a.track == origin.track &&
           ActiveNoteHolds(p, origin);
  };
  switch (s.gesture) {
    case Gesture::kNoteDrag: return stillActive(s.noteDrag.origin);
    case Gesture::kEdgeDrag: return stillActive(s.edgeDrag.origin);
    case Gesture::kRangeDrag:
      return IsMarked(p.view.range) && p.view.range.start == s.rangeDrag.rangeStart &&
             p.view.range.end == s.rangeDrag.rangeEnd;
    // The band needs a selection row that still has a track.
    case Gesture::kBand: return TrackOfRow(p, p.edit.selectionRow) >= 0;
    case Gesture::kPencil: return s.pencil.mode != kPencilOff && s.view.viewOn;
    case Gesture::kFollow:
    case Gesture::kScrub:
    case Gesture::kValueDrag:
    case Gesture::kNone: return true;
  }
  return true;
}

Rect DragOutline(const Plugin& p, const NoteEditorSession& s, const MultitrackLayout& l) {
  const uint32_t spp = std::max<uint32_t>(p.view.zoomSamplesPerPixel, 1);
  const auto x = [&](uint32_t sample) {
    // Computed in 64 bits and limited to the track area before narrowing, so a sample far outside
    // the view ends up on the edge.
    return static_cast<int32_t>(std::clamp<int64_t>(PositionToX(sample, p.view.scrollSample, spp, l.trackAreaLeft),
                                                    l.trackAreaLeft, l.clientWidthPx - 1));
  };
  switch (s.gesture) {
    case Gesture::kNoteDrag: {
      const RowPlace r = RowPlaceOfRow(p, l, p.store.currentRow);
      const BarSpan b = BarOfNote(r.pitch, s.noteDrag.pitch);
      if (!r.valid || !b.shown) return {};
      const int32_t left = x(s.noteDrag.start);
      // At least one pixel wide, so a very short note still shows an outline.
      const int32_t right = std::max(x(s.noteDrag.start + s.noteDrag.length), left + 1);
      return {left, b.top, right, b.bottom};
    }
    case Gesture::kRangeDrag: {
      const RowPlace r = RowPlaceOfRow(p, l, p.store.currentRow);
      if (!r.valid) return {};
      // A range of 96000 samples at 256 per pixel gives 375 pixels. The cap keeps the sum below
      // from overflowing for very long ranges.
      const uint32_t width = std::min<uint32_t>((s.rangeDrag.rangeEnd - s.rangeDrag.rangeStart) / spp, 30000);
      const int32_t left = x(s.rangeDrag.start);
      const int32_t right = std::min(left + static_cast<int32_t>(width), l.clientWidthPx - 1);
      return {left, r.pitch.rowTop + 4, right, r.pitch.rowTop + r.pitch.rowHeight - 5};
    }
    case Gesture::kBand: {
      const RowPlace r = RowPlaceOfRow(p, l, p.edit.selectionRow);
      if (!r.valid || s.band.pending) return {};
      const BarSpan hi = BarOfNote(r.pitch, s.band.band.highPitch);
      const BarSpan lo = BarOfNote(r.pitch, s.band.band.lowPitch);
      // A band edge whose pitch lies outside the row's window is drawn near the row's own edge
      // instead.
      const int32_t top = hi.shown ? hi.top : r.pitch.rowTop + 4;
      const int32_t bottom = lo.shown ? lo.bottom : r.pitch.rowTop + r.pitch.rowHeight - 5;
      return {x(s.band.band.lowTime), top, x(std::min(s.band.band.highTime, kTimelineEndSample)), bottom};
    }
    case Gesture::kFollow:
    case Gesture::kEdgeDrag:
    case Gesture::kScrub:
    case Gesture::kPencil:
    case Gesture::kValueDrag:
    case Gesture::kNone: break;
  }
  return {};
}

// ---------------------------------------------------------------------------
// Keys

bool NoteEditorKey(Plugin& p, NoteEditorSession& s, const MultitrackLayout& l, int32_t key, EditorKeys keys) {
  if (GestureRunning(s)) return key == kKeyDelete || key == kKeyBackspace;  // nothing acts mid-gesture
  const bool stopped = p.host.transportMode == kModeStopped;
  const uint32_t now = p.host.nowPosition;
  bool used = true;
  switch (key) {
    case kKeyBackspace: {
      if (!stopped) return false;
      // Backspace brings the marked range, or else the active note, to the play position and the
      // current row; ctrl copies instead of moving.
      if (IsMarked(p.view.range) && !p.edit.selectMode) {
        // A copy, since the edit may change p.view.range while its values are still needed.
        const MarkedRange r = p.view.range;
        MoveRange(p, r.row >= 0 ? r.row : p.store.currentRow, r.start, r.end, p.store.currentRow, now, keys.ctrl,
                  false);
        break;
      }
      const ActiveNote a = p.edit.activeNote;
      if (!ActiveNoteHolds(p, a)) return false;
      const uint32_t on = static_cast<uint32_t>(a.onSample);
      const int32_t rowDelta = p.store.currentRow - RowOfTrack(p, a.track);
      // With the note at 96000 and the position at 48000 the amount is 48000 and earlier is true.
      MoveNotes(p, now > on ? now - on : on - now, now < on, 0, rowDelta, keys.ctrl);
      break;
    }
    case kKeyDelete:
      if (!stopped) return false;
      if (!IsMarked(p.view.range)) {
        DeleteNotes(p);
        // The deleted note may have been the active one, whose index would then name another
        // event.
        if (!ActiveNoteHolds(p, p.edit.activeNote)) p.edit.activeNote = ActiveNote{};
      } else if (s.view.viewOn) {
        DeleteControllerRange(p, keys.ctrl);
      } else {
        RangeDeleteOptions o;
        o.allRows = keys.ctrl;
        DeleteMarkedRange(p, o);
      }
      break;
    case 'U': {
      if (p.edit.selectMode || !stopped || !ActiveNoteEditable(p, l)) return false;
      const ActiveNote a = p.edit.activeNote;
      const uint32_t on = static_cast<uint32_t>(a.onSample), off = static_cast<uint32_t>(a.offSample);
      // Sets the edge nearer to the play position. A position that would turn the note around or
      // change nothing is ignored, though the key still counts as used.
      if (NearerEdge(now, on, off) == NoteEdge::kStart) {
        if (now < off && now != on) SetNoteStart(p, now);
      } else if (now > on && now != off) {
        if (OffSlot(p, a) < 0) {
          GiveActiveNoteAnEnd(p, now);
        } else {
          SetNoteEnd(p, now);
        }
      }
      break;
    }
    case 'C':
      if (!p.edit.selectMode) return false;
      ClearSelection(p, false);
      break;
    case 'V':
    case kKeyInsert: {
      if (!stopped) return false;
      PasteOptions o;
      // Replacing needs Insert together with alt; V and plain Insert paste without it.
      o.replace = key == kKeyInsert && keys.alt;
      PasteRange(p, p.store.currentRow, now, o);
      break;
    }
    case 'A':
      if (!p.edit.selectMode) return false;
      SelectAllOnTrack(p);
      break;
    case kKeyHome:
    case kKeyEnd:
      if (!p.edit.selectMode) return false;
      // Home selects towards the start and End towards the end; alt makes either one reach both
      // ways.
      SelectToStartOrEnd(p, key == kKeyHome || keys.alt, key == kKeyEnd || keys.alt, keys.shift, keys.ctrl);
      break;
    default: used = false; break;
  }
  if (used) AfterEdit(p, s);
  return used;
}

// ---------------------------------------------------------------------------
// Controller view

void SyncControllerFilter(Plugin& p, const NoteEditorSession& s) {
  // Copies the view's filter into p.edit, where code outside this session can read it. It has to
  // be called after each change of viewOn or the filter fields, or the two disagree.
  ControllerViewFilter& f = p.edit.controllerView;
  const ControllerViewState& v = s.view;
  f.on = v.viewOn;
  // A filter switched on without a type filters nothing, so any status passes.
  const bool filtered = v.viewOn && v.filterOn && v.filterType != -1;
  f.status = filtered ? v.filterType : kAnyStatus;
  f.controller = filtered && v.filterType == 0xB0 ? v.filterController : kAnyController;
  f.showsNoteOnVelocity = filtered && v.filterType == 0x90;
  f.showsNoteOffVelocity = filtered && v.filterType == 0x80;
}

void ShowEventValue(NoteEditorSession& s, int32_t type, int32_t data1, int32_t data2, int32_t index) {
  ControllerViewState& v = s.view;
  if (v.tempoOffsetMode) return;
  // When nothing was found but a filter is set, the read-out keeps the filter's type with no
  // value. The slider therefore still knows which type it would write.
  if (v.filterOn && type == -1 && v.filterType != -1) {
    type = v.filterType;
    data1 = v.filterType == 0xB0 ? v.filterController : -1;
    data2 = -1;
    index = -1;
  }
  const ShownValue sv = ShownValueOf(type, data1, data2);
  v.shownType = type;
  v.shownData1 = data1;
  v.shownData2 = data2;
  v.shownValue = sv.value;
  v.wide = sv.wide;
  v.shownIndex = index;
  s.sliderPosition = sv.sliderPosition;
  s.sliderReadout = false;
}

namespace {

void ShownEventSample(const Plugin& p, NoteEditorSession& s) {
  const int32_t track = CurrentTrack(p);
  const int32_t i = s.view.shownIndex;
  // For a tempo entry the index counts tempo map rows, so it must not be used on the track's
  // events.
  if (track >= 0 && s.view.shownType != kTempoEntryType && i >= 0 &&
      static_cast<uint32_t>(i) < p.store.tracks[track].count)
    s.shownSample = p.store.tracks[track].events[i].sample;
}

uint32_t TempoEntryStart(const Plugin& p, uint32_t row) {
  // The map counts from the sequence's start; the offset turns that into the host's position.
  return p.time.map.rows[row].startSample + p.host.sequenceStartOffset;
}

uint32_t TempoEntryCount(const Plugin& p) {
  // Counts up to the end row, and no further than the table when there is none.
  uint32_t n = 0;
  while (n < kTempoMapRows && !IsEndRow(p.time.map.rows[n])) ++n;
  return n;
}

}  // namespace

// Finds the last event, or tempo entry where these take part, at or before the position and shows
// it. The slider and the writes work on what is shown, so it is called again whenever the position
// or the data changes.
void ShowEventAtNow(Plugin& p, NoteEditorSession& s, uint32_t position) {
  ControllerViewState& v = s.view;
  if (!v.viewOn) return;
  // The value read-out shows event values again (not a slider's read-out).
  p.view.panel.readout = ValueReadout::kControllerValue;
  if (!EditingAllowedNow(p)) {
    ShowEventValue(s, -1, -1, -1, -1);
    return;
  }
  // While a pencil mode is on, the shown type stays as it is, as it is the type being drawn.
  if (s.pencil.mode != kPencilOff) return;
  const int32_t track = CurrentTrack(p);
  int32_t event = -1;
  uint32_t eventSample = 0;
  if (track >= 0) {
    const EventArray& arr = p.store.tracks[track];
    event = LastMatchingAtOrBefore(v, arr.events, arr.count, position);
    if (event >= 0) eventSample = arr.events[event].sample;
  }
  int32_t tempo = -1;
  uint32_t tempoStart = 0;
  if (TempoEntriesTakePart(v)) {
    const uint32_t n = TempoEntryCount(p);
    // Stops at the first entry after the position, so the last one that has begun wins. This needs
    // the starts in ascending order.
    for (uint32_t i = 0; i < n && TempoEntryStart(p, i) <= position; ++i) {
      tempo = static_cast<int32_t>(i);
      tempoStart = TempoEntryStart(p, i);
    }
  }
  if (tempo >= 0 && ShowsTempoEntry(event, eventSample, tempo, tempoStart)) {
    ShowEventValue(s, kTempoEntryType, -1, -1, tempo);
  } else if (event >= 0) {
    const SeqEvent& e = p.store.tracks[track].events[event];
    ShowEventValue(s, e.status, e.data1, e.data2, event);
    // Kept beside the index for CurrentDataTarget, which passes both on.
    s.shownSample = e.sample;
  } else {
    ShowEventValue(s, -1, -1, -1, -1);
  }
}

void ToggleControllerView(Plugin& p, NoteEditorSession& s) {
  ControllerViewState& v = s.view;
  // The filter is reset on both ways, so the view opens unfiltered and leaves no type behind when
  // closed.
  v.filterOn = false;
  v.filterType = -1;
  v.filterController = -1;
  if (!v.viewOn) {
    // Must be set before ShowEventAtNow, which returns at once while the view is off.
    v.viewOn = true;
    SyncControllerFilter(p, s);
    ShowEventAtNow(p, s, p.host.nowPosition);
  } else {
    LeavePencilMode(s.pencil);
    v.viewOn = false;
    SyncControllerFilter(p, s);
    // Called directly because ShowEventAtNow no longer acts with the view off. With the filter
    // cleared above, the read-out becomes blank.
    ShowEventValue(s, -1, -1, -1, -1);
  }
  RequestEditRedraw(p);
}

void ToggleTypeFilter(Plugin& p, NoteEditorSession& s) {
  ControllerViewState& v = s.view;
  if (!v.viewOn) return;
  if (v.filterOn) {
    v.filterOn = false;
    v.filterType = -1;
    v.filterController = -1;
  } else {
    v.filterOn = true;
    // The type picked in the menu is used; without one, the filter takes the type on show at the
    // moment.
    if (v.menuType != -1) {
      v.filterType = v.menuType;
      v.filterController = v.menuController;
    } else {
      v.filterType = v.shownType;
      v.filterController = v.shownType == 0xB0 ? v.shownData1 : -1;
    }
  }
  SyncControllerFilter(p, s);
  ShowEventAtNow(p, s, p.host.nowPosition);
  RequestEditRedraw(p);
}

void ChooseFilterType(Plugin& p, NoteEditorSession& s, int32_t id) {
  ControllerViewState& v = s.view;
  int32_t type = -1, controller = -1;
  if (!v.viewOn || !TypeForMenuId(id, type, controller)) return;
  v.menuType = type;
  v.menuController = controller;
  if (!v.filterOn) {
    // The filter is off, so this turns it on and takes the menu type stored just above.
    ToggleTypeFilter(p, s);
    return;
  }
  if (type == -1) {
    // Off and on again: the first call shows the latest event of any type, and the second then
    // takes that event's type as the filter.
    ToggleTypeFilter(p, s);
    ToggleTypeFilter(p, s);
    return;
  }
  v.filterType = type;
  v.filterController = controller;
  SyncControllerFilter(p, s);
  ShowEventAtNow(p, s, p.host.nowPosition);
  RequestEditRedraw(p);
}

std::vector<TypeMenuItem> TypeMenuItems(const ControllerViewState& v) {
  std::vector<TypeMenuItem> items;
  // No menu type means the last entry of the menu, "Last Active Entry", carries the check mark.
  const int32_t checked = v.menuType == -1 ? kTypeMenuLastId : MenuIdForType(v.menuType, v.menuController);
  for (int32_t id = kTypeMenuFirstId; id <= kTypeMenuLastId; ++id) {
    TypeMenuItem item;
    item.id = id;
    const int32_t k = id - kTypeMenuFirstId;
    int32_t type = -1, controller = -1;
    TypeForMenuId(id, type, controller);
    // The first 128 entries are the controllers 0 to 127, and the other data types follow.
    item.text = k < 128 ? ControllerName(k) : (type == -1 ? std::string("Last Active Entry") : DataTypeMenuName(type, -1));
    // Breaks the long menu into columns of 32, at entries 32, 64, 96 and so on.
    item.newColumn = k > 0 && k % 32 == 0;
    item.checked = id == checked;
    items.push_back(item);
  }
  return items;
}

bool JumpToControllerEvent(Plugin& p, NoteEditorSession& s, bool backwards) {
  if (!s.view.viewOn || s.pencil.mode != kPencilOff || !EditingAllowedNow(p)) return false;
  const int32_t track = CurrentTrack(p);
  if (track < 0) return false;
  std::vector<uint32_t> starts;
  const uint32_t n = TempoEntryCount(p);
  // Tempo entries are passed along with the track's events, so the jump can stop at either. A
  // negative target means there is nothing in that direction.
  for (uint32_t i = 0; i < n; ++i) starts.push_back(TempoEntryStart(p, i));
  const EventArray& arr = p.store.tracks[track];
  const int64_t target = JumpTargetPosition(s.view, arr.events, arr.count, starts.data(),
                                            static_cast<uint32_t>(starts.size()), p.host.nowPosition, backwards);
  if (target < 0) return false;
  // Set before the read-out is refreshed, which would otherwise show the event at the old
  // position.
  p.host.nowPosition = static_cast<uint32_t>(target);
  SendHostService(p, kSvcLocate, static_cast<int32_t>(target));
  ShowEventAtNow(p, s, p.host.nowPosition);
  return true;
}

DataTarget CurrentDataTarget(const Plugin& p, const NoteEditorSession& s) {
  DataTarget t;
  const ControllerViewState& v = s.view;
  // With the view off or a type that cannot be written, the default target goes back.
  if (!v.viewOn || !IsWritableStatus(v.shownType)) return t;
  t.status = v.shownType;
  t.controller = v.shownType == 0xB0 ? v.shownData1 : -1;
  t.wide = v.wide;
  t.shownIndex = v.shownIndex;
  const int32_t track = CurrentTrack(p);
  if (track >= 0 && v.shownIndex >= 0 && static_cast<uint32_t>(v.shownIndex) < p.store.tracks[track].count) {
    t.shownSample = s.shownSample;
    t.shownData1 = static_cast<uint8_t>(std::clamp(v.shownData1, 0, 255));
  } else {
    // The type is kept but no single event is named when the shown index does not exist in the
    // track.
    t.shownIndex = -1;
  }
  return t;
}

std::string TypeReadoutText(const NoteEditorSession& s) {
  if (s.view.tempoOffsetMode) return "Tempo Offset";
  return DataTypeReadoutName(s.view.shownType, s.view.shownData1);
}

std::string ValueReadoutText(const NoteEditorSession& s) {
  // During a slider drag the read-out shows what the slider would do; otherwise it shows the
  // event's value, or the empty text without one.
  if (s.sliderReadout) return SliderReadout(s.view.sliderMode, s.sliderPosition, s.view.wide, s.view.tempoOffsetMode);
  if (s.view.shownValue < 0) return kEmptyNoteField;
  return std::to_string(s.view.shownValue);
}

// ---------------------------------------------------------------------------
// Purple slider

namespace {

// Writes the shown type on the current row and marked range (or the shown
// event); the data's change is the session's: service 23 follows.
void WriteShown(Plugin& p, NoteEditorSession& s, int32_t value, int32_t mode) {
  // The read-out is taken again first, so a stale slot never gets written.
  const int32_t type = s.view.shownType, data1 = s.view.shownData1;
  ShowEventAtNow(p, s, p.host.nowPosition);
  // If the fresh read-out shows another type or controller, the value was meant for something else
  // and nothing is written.
  if (s.view.shownType != type || (type == 0xB0 && s.view.shownData1 != data1)) return;
  // In a pencil mode ShowEventAtNow returns early, so the sample belonging to the shown index is
  // read again here.
  ShownEventSample(p, s);
  if (WriteController(p, CurrentDataTarget(p, s), -1, -1, -1, value, mode)) NotifySessionChanged(p);
  ShowEventAtNow(p, s, p.host.nowPosition);
}

}  // namespace

bool BeginValueDrag(NoteEditorSession& s, int32_t y, EditorKeys keys) {
  if (GestureRunning(s)) return false;
  s.view.sliderMode = SliderModeFor(s.view.tempoOffsetMode, keys.shift, keys.ctrl);
  s.valueDragLastY = y;
  s.sliderReadout = true;
  s.gesture = Gesture::kValueDrag;
  return true;
}

void TrackValueDrag(NoteEditorSession& s, int32_t y, EditorKeys keys) {
  // Moving up raises the value: from position 64, going from y 200 to 190 gives 74.
  s.sliderPosition = std::clamp(s.sliderPosition + (s.valueDragLastY - y), 0, 127);
  // Updated even at the limits, so the slider answers at once when the direction is reversed.
  s.valueDragLastY = y;
  s.view.sliderMode = SliderModeFor(s.view.tempoOffsetMode, keys.shift, keys.ctrl);
}

void EndValueDrag(Plugin& p, NoteEditorSession& s) {
  s.gesture = Gesture::kNone;
  s.sliderReadout = false;
  if (s.view.tempoOffsetMode) {
    // In tempo offset mode 64 is the resting place, so nothing is sent from there, and the slider
    // returns to it after each use.
    if (s.sliderPosition != 64) TempoFaderRelease(p, static_cast<uint32_t>(s.sliderPosition));
    s.sliderPosition = 64;
    return;
  }
  // The value is worked out before WriteShown runs, which matters because its refresh sets
  // s.sliderPosition to the shown event's value.
  WriteShown(p, s, SliderWriteValue(s.view.sliderMode, s.sliderPosition, s.view.wide), s.view.sliderMode);
}

// Puts the slider at its middle, 64, and writes that as an absolute value. In tempo offset mode
// just the slider moves.
void ResetValue(Plugin& p, NoteEditorSession& s) {
  s.gesture = Gesture::kNone;
  s.sliderReadout = false;
  s.sliderPosition = 64;
  if (!s.view.tempoOffsetMode) WriteShown(p, s, SliderWriteValue(kWriteSet, 64, s.view.wide), kWriteSet);
}

void StepValue(Plugin& p, NoteEditorSession& s, bool up) {
  // The position moves by one step in both modes, but a write follows only outside tempo offset
  // mode.
  s.sliderPosition = StepPosition(s.sliderPosition, up);
  if (!s.view.tempoOffsetMode)
    WriteShown(p, s, SliderWriteValue(kWriteSet, s.sliderPosition, s.view.wide), kWriteSet);
}

void RepeatValue(Plugin& p, NoteEditorSession& s) {
  if (s.view.tempoOffsetMode) return;
  // Writes once more with the mode of the last drag, so a relative change is applied again on top
  // of the earlier one.
  WriteShown(p, s, SliderWriteValue(s.view.sliderMode, s.sliderPosition, s.view.wide), s.view.sliderMode);
}

// ---------------------------------------------------------------------------
// Pencil

void ChoosePencilMode(Plugin& p, NoteEditorSession& s, int32_t mode) {
  switch (PencilMenuChoice(s.pencil, mode)) {
    case PencilMenuAction::kSetDensity: {
      const std::optional<std::string> answer = AskHostPrompt(p, PencilDensityPrompt(s.pencil.densityTicks));
      // No answer means the prompt was cancelled. An answer that is not a number keeps the old
      // density, and a negative one counts as 0 before the limits apply.
      if (!answer) return;
      const std::optional<int32_t> typed = ReadPromptNumber(*answer);
      if (typed) s.pencil.densityTicks = LimitPencilDensity(static_cast<uint32_t>(std::max(*typed, 0)));
      return;
    }
    case PencilMenuAction::kLeave:
      LeavePencilMode(s.pencil);
      ShowEventAtNow(p, s, p.host.nowPosition);
      return;
    case PencilMenuAction::kEnter: break;
    case PencilMenuAction::kNothing: return;
  }
  if (!s.view.viewOn) return;
  // The old mode has to end first, since ShowEventAtNow does nothing while a pencil is on and the
  // new type would not be shown.
  LeavePencilMode(s.pencil);
  int32_t status = -1, controller = -1;
  PencilModeType(mode, status, controller);
  ControllerViewState& v = s.view;
  // A pencil mode with a fixed type switches the filter to it when another type is on show. A mode
  // without one, status -1, draws the type already shown.
  if (status != -1 && (status != v.shownType || (status == 0xB0 && controller != v.shownData1))) {
    v.filterOn = true;
    v.filterType = status;
    v.filterController = controller;
    v.menuType = status;
    v.menuController = controller;
    SyncControllerFilter(p, s);
    ShowEventAtNow(p, s, p.host.nowPosition);
  }
  // Takes the shown type after the filter change above. With the filter set, that type is shown
  // even where the track has no such event.
  EnterPencilMode(s.pencil, mode, v.shownType, v.shownType == 0xB0 ? v.shownData1 : -1);
  RequestEditRedraw(p);
}

// ---------------------------------------------------------------------------
// Pointer

PointerPlan GesturePointer(const Plugin& p, const NoteEditorSession& s, const MultitrackLayout& l, bool beginning) {
  PointerPlan plan;
  const Rect area{l.trackAreaLeft, l.panelBottom, l.clientWidthPx - 1, l.rowsBottom - 1};
  const uint32_t spp = std::max<uint32_t>(p.view.zoomSamplesPerPixel, 1);
  const auto x = [&](uint32_t sample) {
    return static_cast<int32_t>(std::clamp<int64_t>(PositionToX(sample, p.view.scrollSample, spp, l.trackAreaLeft),
                                                    area.left, area.right));
  };
  // A constrained drag narrows the area to one line through the starting point: time only leaves a
  // horizontal line, pitch only a vertical one.
  const auto lineFor = [&](DragConstraint c, Point at) {
    plan.clip = true;
    if (c == DragConstraint::kTimeOnly) {
      plan.area = {area.left, at.y, area.right, at.y};
    } else if (c == DragConstraint::kPitchOnly) {
      plan.area = {at.x, area.top, at.x, area.bottom};
    } else {
      plan.area = area;
    }
  };
  switch (s.gesture) {
    case Gesture::kNoteDrag: {
      const RowPlace r = RowPlaceOfRow(p, l, s.noteDrag.originRow);
      const BarSpan b = BarOfNote(r.pitch, s.noteDrag.origin.note);
      const Point at{x(static_cast<uint32_t>(s.noteDrag.origin.onSample)), b.shown ? b.top : r.pitch.rowTop + 4};
      // The pointer jumps to the note just at the beginning; later calls renew the area alone, for
      // instance after the constraint changed.
      plan.move = beginning;
      plan.to = at;
      lineFor(s.noteDrag.constraint, at);
      break;
    }
    case Gesture::kRangeDrag: {
      const RowPlace r = RowPlaceOfRow(p, l, p.store.currentRow);
      const Point at{x(s.rangeDrag.rangeStart), r.pitch.rowTop + 4};
      plan.move = beginning;
      plan.to = at;
      lineFor(s.rangeDrag.constraint, at);
      break;
    }
    case Gesture::kEdgeDrag: {
      const RowPlace r = RowPlaceOfRow(p, l, p.store.currentRow);
      const BarSpan b = BarOfNote(r.pitch, s.edgeDrag.origin.note);
      const uint32_t edge = static_cast<uint32_t>(s.edgeDrag.edge == NoteEdge::kStart ? s.edgeDrag.origin.onSample
                                                                                       : s.edgeDrag.origin.offSample);
      const Point at{x(edge), b.shown ? b.top : r.pitch.rowTop + 4};
      plan.move = beginning;
      plan.to = at;
      // An edge can move in time only, whatever keys are held.
      lineFor(DragConstraint::kTimeOnly, at);
      break;
    }
    case Gesture::kPencil: {
      const RowPlace r = RowPlaceOfRow(p, l, p.store.currentRow);
      plan.clip = true;
      // Holds the pointer inside the current row, a little in from its top and bottom, so a stroke
      // cannot stray onto a neighbouring row.
      plan.area = {area.left, r.pitch.rowTop + 7, area.right, r.pitch.rowTop + r.pitch.rowHeight - 15};
      break;
    }
    case Gesture::kScrub:
    case Gesture::kBand:
    case Gesture::kFollow:
      plan.clip = true;
      plan.area = area;
      break;
    case Gesture::kValueDrag:
    case Gesture::kNone: break;
  }
  return plan;
}
