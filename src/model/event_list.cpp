#include "model/event_list.h"

#include "model/midi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>


namespace {

constexpr uint32_t kNotOpen = 0xFFFFFFFFu;
constexpr uint8_t kCutNoteOffVelocity = kReleaseVelocity;

inline bool SampleLess(const SeqEvent& a, const SeqEvent& b) { return a.sample < b.sample; }

inline SeqEvent MakeEvent(uint32_t sample, uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2,
                          uint8_t flags) {
  return SeqEvent{kEventKind, sample, tick, status, data1, data2, flags};
}

// The array a store track index names, or null.
EventArray* TrackArray(TrackStore& store, int32_t track) {
  const int32_t t = ResolveTrack(store, track);
  if (t < 0) return nullptr;
  EventArray& a = store.tracks[t];
  return a.events != nullptr ? &a : nullptr;
}

// Number of events before the end marker (at most count).
uint32_t EventCount(const EventArray& a) {
  uint32_t n = 0;
  while (n < a.count && !IsEndMarker(a.events[n])) ++n;
  return n;
}

}  // namespace

int32_t ResolveTrack(const TrackStore& store, int32_t track) {
  if (track == kCurrentRowTrack) {
    if (store.currentRow < 0 || store.currentRow >= kTrackCount) return -1;
    track = store.rowOrder[store.currentRow];
  }
  return IsValidTrack(track) ? track : -1;
}

// A stable sort by sample gives exactly what inserting every late event in
// front of the first earlier event with a larger sample gives (its result is
// unique). The sorted prefix stays; the tail is sorted and merged in.
void SortEvents(EventArray& a) {
  if (a.events == nullptr) return;
  SeqEvent* ev = a.events;
  // The sorted prefix and the event count in one walk: the count goes on
  // from where the order breaks.
  if (a.count == 0 || IsEndMarker(ev[0])) return;
  uint32_t prefix = 1;
  while (prefix < a.count && !IsEndMarker(ev[prefix]) && ev[prefix - 1].sample <= ev[prefix].sample) ++prefix;
  if (prefix >= a.count || IsEndMarker(ev[prefix])) return;
  uint32_t n = prefix;
  while (n < a.count && !IsEndMarker(ev[n])) ++n;
  std::stable_sort(ev + prefix, ev + n, SampleLess);
  // Only the prefix part above the tail's first sample takes part in the merge.
  SeqEvent* from = std::upper_bound(ev, ev + prefix, ev[prefix], SampleLess);
  std::inplace_merge(from, ev + prefix, ev + n, SampleLess);
  ev[n] = kEndMarker;
}

void SortTrack(TrackStore& store, int32_t track) {
  if (EventArray* a = TrackArray(store, track)) SortEvents(*a);
}

// One pass: kept events are compacted towards the front; the note-offs the
// repair inserts are collected with the compacted position they go in front
// of and merged in from the back at the end. The capacity grows exactly as
// when every insertion asked for one more slot at its moment.
void RepairNotePairs(TrackStore& store, const TickSource& ticks, int32_t trackIndex) {
  const int32_t track = ResolveTrack(store, trackIndex);
  if (track < 0) return;
  EventArray& a = store.tracks[track];
  if (a.events == nullptr) return;

  struct Insertion {
    uint32_t position;  // compacted index the note-off goes in front of
    SeqEvent event;
  };
  std::vector<Insertion> inserted;
  uint32_t openStart[kNoteCount];
  uint8_t openFlags[kNoteCount] = {};
  uint32_t swallow[kNoteCount] = {};
  std::fill(openStart, openStart + kNoteCount, kNotOpen);

  SeqEvent* ev = a.events;
  uint32_t r = 0;  // read index
  // While nothing is swallowed, removed or inserted every event stays in its
  // slot and only the note-offs take their note-on's flags: this prefix (the
  // whole track when its pairs are in order) is walked in place, counting the
  // events on the way. The first event that needs more is left to the
  // general walk below, which goes on from the state the prefix reached.
  for (; r < a.count; ++r) {
    SeqEvent& e = ev[r];
    if (IsEndMarker(e)) break;
    const uint8_t note = e.data1 & kDataMask;
    if (IsNoteOn(e)) {
      if (openStart[note] != kNotOpen) break;
      openStart[note] = e.sample;
      openFlags[note] = e.flags;
    } else if (IsNoteOff(e)) {
      if (openStart[note] == kNotOpen) break;
      e.flags = openFlags[note];
      openFlags[note] = 0;
      openStart[note] = kNotOpen;
    }
  }
  uint32_t n = r;  // events before the end marker
  while (n < a.count && !IsEndMarker(ev[n])) ++n;
  uint32_t w = r;                   // write index (compacted)
  uint32_t runStart = 0;            // compacted index of the first kept event ...
  uint32_t runSample = kNotOpen;    // ... of the run at this sample
  bool runValid = false;
  if (r > 0) {
    runSample = ev[r - 1].sample;
    runStart = r - 1;
    while (runStart > 0 && ev[runStart - 1].sample == runSample) --runStart;
    runValid = true;
  }
  auto keep = [&](const SeqEvent& e) {
    if (!runValid || e.sample != runSample) {
      runStart = w;
      runSample = e.sample;
      runValid = true;
    }
    ev[w++] = e;
  };

  for (; r < n; ++r) {
    SeqEvent e = ev[r];
    const uint8_t note = e.data1 & kDataMask;
    if (IsNoteOn(e)) {
      if (openStart[note] == kNotOpen) {
        openStart[note] = e.sample;
        openFlags[note] = e.flags;
        keep(e);
      } else if (openStart[note] == e.sample) {
        if (e.flags != 0 && openFlags[note] != kFlagActiveNote) openFlags[note] = e.flags;
        ++swallow[note];
      } else {
        const uint32_t s = e.sample;
        const bool before = static_cast<uint64_t>(openStart[note]) + 1 < s;
        const uint32_t offSample = before ? s - 1 : s;
        // The array as it stands at this moment holds w kept, the inserted
        // ones and the events not yet read.
        const uint32_t current = w + static_cast<uint32_t>(inserted.size()) + (n - r);
        if (EnsureCapacity(store, kListTrack, current + 1, track, -1) != 0) break;
        ev = a.events;
        const uint32_t tick = RunTickAt(ticks, offSample);
        const Insertion added{w, MakeEvent(offSample, tick, kNoteOff, note, kCutNoteOffVelocity, openFlags[note])};
        try {
          inserted.push_back(added);
        } catch (const std::bad_alloc&) {
          break;  // as when the array could not grow
        }
        if (before && runValid && runSample == s) {
          // A note-off one sample earlier goes behind every event up to that
          // sample: in front of all events at s already in place, kept ones
          // (from runStart on) and inserted ones alike.
          size_t k = inserted.size() - 1;
          while (k > 0 && inserted[k - 1].event.sample == s && inserted[k - 1].position >= runStart) {
            inserted[k] = inserted[k - 1];
            --k;
          }
          inserted[k] = Insertion{runStart, added.event};
        }
        ++swallow[note];
        openStart[note] = s;
        openFlags[note] = e.flags;
        keep(e);
      }
    } else if (IsNoteOff(e)) {
      if (swallow[note] > 0) {
        --swallow[note];
      } else {
        e.flags = openFlags[note];
        openFlags[note] = 0;
        if (openStart[note] != kNotOpen) {
          openStart[note] = kNotOpen;
          keep(e);
        }
      }
    } else {
      keep(e);
    }
  }
  // After a failed growth the rest stays as it was.
  for (; r < n; ++r) ev[w++] = ev[r];

  EndRun(ticks);
  // `inserted` is in output order: by position, and within a position the
  // note-offs one sample early before those at the re-strike's sample.
  const uint32_t total = w + static_cast<uint32_t>(inserted.size());
  uint32_t dst = total;
  uint32_t src = w;
  for (size_t k = inserted.size(); k-- > 0;) {
    const uint32_t pos = inserted[k].position;
    while (src > pos) ev[--dst] = ev[--src];
    ev[--dst] = inserted[k].event;
  }
  a.count = total;
  ev[total] = kEndMarker;
}

void RepairAllNotePairs(TrackStore& store, const TickSource& ticks) {
  for (int32_t t = 0; t < kTrackCount; ++t) RepairNotePairs(store, ticks, t);
}

Outcome DeleteRange(TrackStore& store, const TickSource& ticks, int32_t trackIndex, uint32_t start,
                    uint32_t end) {
  const int32_t track = ResolveTrack(store, trackIndex);
  if (track < 0) return Outcome::kUnchanged;
  EventArray& a = store.tracks[track];
  if (a.events == nullptr || start >= end) return Outcome::kUnchanged;  // an empty or inverted range
  const uint32_t n = EventCount(a);
  if (n == 0) return Outcome::kUnchanged;

  uint8_t sounding[kNoteCount] = {};
  auto update = [&](const SeqEvent& e) {
    if (IsNoteOn(e)) sounding[e.data1 & kDataMask] = e.data2;
    if (IsNoteOff(e)) sounding[e.data1 & kDataMask] = 0;
  };
  const SeqEvent* ev = a.events;
  uint32_t i0 = 0;
  while (i0 < n && ev[i0].sample < start) update(ev[i0++]);
  uint32_t i1 = i0;
  while (i1 < n && ev[i1].sample <= end) ++i1;
  const bool inside = i1 > i0;

  // Cut notes: note-offs at start - 1 for the notes sounding at the range
  // start, note-ons at end + 1 for the notes sounding after it, each list in
  // descending note order. Their ticks come from the map.
  const uint32_t offSample = start == 0 ? 0 : start - 1;
  const uint32_t onSample = end + 1;
  std::vector<SeqEvent> offs;
  std::vector<SeqEvent> ons;
  try {
    offs.reserve(kNoteCount);
    ons.reserve(kNoteCount);
  } catch (const std::bad_alloc&) {
    return Outcome::kOutOfMemory;
  }
  auto noteOffs = [&] {
    for (int note = kNoteCount - 1; note >= 0; --note) {
      if (sounding[note] != 0) offs.push_back(MakeEvent(offSample, 0, kNoteOff, static_cast<uint8_t>(note), sounding[note], 0));
    }
  };
  if (inside) noteOffs();
  for (uint32_t i = i0; i < i1; ++i) update(ev[i]);
  if (i1 < n) {
    for (int note = kNoteCount - 1; note >= 0; --note) {
      if (sounding[note] != 0) ons.push_back(MakeEvent(onSample, 0, kNoteOn, static_cast<uint8_t>(note), sounding[note], 0));
    }
  }
  if (!inside) noteOffs();
  if (!inside && offs.empty() && ons.empty()) return Outcome::kUnchanged;
  if (!offs.empty()) {
    const uint32_t tick = TickAt(ticks, offSample);
    for (SeqEvent& e : offs) e.tick = tick;
  }
  if (!ons.empty()) {
    const uint32_t tick = TickAt(ticks, onSample);
    for (SeqEvent& e : ons) e.tick = tick;
  }

  // Every insertion asks for room in turn (offs before ons when events lay
  // inside, ons before offs otherwise); after a failure the insertions made
  // so far stay and nothing is removed.
  const size_t planned = offs.size() + ons.size();
  size_t made = 0;
  bool failed = false;
  for (; made < planned; ++made) {
    if (EnsureCapacity(store, kListTrack, n + static_cast<uint32_t>(made) + 1, track, -1) != 0) {
      failed = true;
      break;
    }
  }
  size_t offsMade = offs.size(), onsMade = ons.size();
  if (failed) {
    if (inside) {
      offsMade = std::min(made, offs.size());
      onsMade = made - offsMade;
    } else {
      onsMade = std::min(made, ons.size());
      offsMade = made - onsMade;
    }
  }
  SeqEvent* e = a.events;
  const bool remove = inside && !failed;
  const uint32_t removed = remove ? i1 - i0 : 0;
  const uint32_t tailFrom = remove ? i1 : i0;  // first event kept after the offs
  // Layout: [0, i0) offs [i0, i1) ons [i1, n), the middle part gone when
  // removed; without events inside i0 == i1.
  const uint32_t midCount = (i1 - i0) - removed;
  const uint32_t total = n - removed + static_cast<uint32_t>(offsMade + onsMade);
  // Move the part after the range, then the middle part, then write.
  std::memmove(e + i0 + offsMade + midCount + onsMade, e + i1, (n - i1) * sizeof(SeqEvent));
  if (midCount > 0) std::memmove(e + i0 + offsMade, e + tailFrom, midCount * sizeof(SeqEvent));
  std::copy(offs.begin(), offs.begin() + static_cast<std::ptrdiff_t>(offsMade), e + i0);
  std::copy(ons.begin(), ons.begin() + static_cast<std::ptrdiff_t>(onsMade), e + i0 + offsMade + midCount);
  a.count = total;
  e[total] = kEndMarker;
  return failed ? Outcome::kOutOfMemory : Outcome::kChanged;
}

Outcome DeleteDataRange(TrackStore& store, int32_t trackIndex, uint32_t start, uint32_t end, int32_t status,
                        int32_t controller) {
  EventArray* a = TrackArray(store, trackIndex);
  if (a == nullptr || start == end) return Outcome::kUnchanged;
  const uint32_t n = EventCount(*a);
  if (n == 0) return Outcome::kUnchanged;
  SeqEvent* ev = a->events;
  uint32_t w = 0, r = 0;
  for (; r < n && ev[r].sample <= end; ++r) {
    const SeqEvent& e = ev[r];
    bool drop = false;
    if (e.sample >= start && !IsNoteOn(e) && !IsNoteOff(e)) {
      const bool statusOk = status == kAnyValue || static_cast<int32_t>(e.status) == status;
      const bool controllerOk = e.status != kController || controller == kAnyValue || static_cast<int32_t>(e.data1) == controller;
      drop = statusOk && controllerOk;
    }
    if (!drop) ev[w++] = e;
  }
  if (w == r) return Outcome::kUnchanged;
  std::memmove(ev + w, ev + r, (n - r) * sizeof(SeqEvent));
  a->count = n - (r - w);
  ev[a->count] = kEndMarker;
  return Outcome::kChanged;
}

void ShiftRange(TrackStore& store, int32_t trackIndex, uint32_t start, uint32_t end, uint32_t amount,
                ShiftDirection direction) {
  const bool earlier = direction == ShiftDirection::kEarlier;
  EventArray* a = TrackArray(store, trackIndex);
  if (a == nullptr) return;
  const uint32_t n = EventCount(*a);
  for (uint32_t i = 0; i < n; ++i) {
    SeqEvent& e = a->events[i];
    if (e.sample > end) break;
    if (e.sample < start) continue;
    if (!earlier) {
      const uint64_t later = static_cast<uint64_t>(e.sample) + amount;
      e.sample = later > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(later);
    } else {
      e.sample = amount < e.sample ? e.sample - amount : 0;
    }
  }
}
