/*
 * Sorts each track by sample, then makes one pass that lets note-ons and note-offs alternate for
 * every pitch. The sort must come first, because the pass compares each note-on only with the
 * start last remembered for its pitch. Events are edited in place, and each shift carries the end
 * marker along.
 */
#include "files/event_finish.h"

#include <algorithm>
#include <cstring>

#include "files/tempo_bridge.h"
#include "host/plugin.h"

void SortTrackEvents(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  EventArray& a = p.store.tracks[track];
  if (a.events == nullptr || a.count < 2) return;
  std::stable_sort(a.events, a.events + a.count,
                   [](const SeqEvent& x, const SeqEvent& y) { return x.sample < y.sample; });
}

// Per pitch, openStart holds the start of the sounding note and swallow counts the later note-offs
// that lost their note-on. On 100, on 200, off 300, off 400 becomes on 100, off 199, on 200, off
// 400. A note still open at the end gets no note-off.
int RepairTrackNotePairs(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return 0;
  constexpr uint32_t kClosed = 0xFFFFFFFFu;
  uint32_t openStart[128];
  uint8_t openFlags[128] = {};
  uint32_t swallow[128] = {};
  std::fill(openStart, openStart + 128, kClosed);
  EventArray* a = &p.store.tracks[track];
  if (a->events == nullptr) return 0;
  uint32_t i = 0;
  while (i < a->count) {
    SeqEvent e = a->events[i];
    const uint8_t n = e.data1 & 0x7F;
    if (e.status == 0x90) {
      if (openStart[n] == kClosed) {
        openStart[n] = e.sample;
        openFlags[n] = e.flags;
        ++i;
      } else if (openStart[n] == e.sample) {
        if (e.flags != 0 && openFlags[n] != kFlagActiveNote) openFlags[n] = e.flags;
        ++swallow[n];
        std::memmove(&a->events[i], &a->events[i + 1], (a->count - i) * sizeof(SeqEvent));
        --a->count;
      } else {
        if (EnsureCapacity(p.store, kListTrack, a->count + 1, track, -1) != 0) return 1;
        a = &p.store.tracks[track];
        const uint32_t s = e.sample;
        // One sample before the new note, unless that is the old note's own start: starts 100 and
        // 101 put the note-off at 101, not at 100.
        SeqEvent off{kEventKind, openStart[n] + 1 < s ? s - 1 : s, 0, 0x80, n, 64, openFlags[n]};
        off.tick = SampleToTickFor(p, off.sample);
        std::memmove(&a->events[i + 1], &a->events[i], (a->count + 1 - i) * sizeof(SeqEvent));
        a->events[i] = off;
        ++a->count;
        ++swallow[n];
        openStart[n] = s;
        openFlags[n] = e.flags;
        i += 2;
      }
    } else if (e.status == 0x80) {
      if (swallow[n] > 0) {
        --swallow[n];
        std::memmove(&a->events[i], &a->events[i + 1], (a->count - i) * sizeof(SeqEvent));
        --a->count;
      } else {
        a->events[i].flags = openFlags[n];
        openFlags[n] = 0;
        if (openStart[n] != kClosed) {
          openStart[n] = kClosed;
          ++i;
        } else {
          std::memmove(&a->events[i], &a->events[i + 1], (a->count - i) * sizeof(SeqEvent));
          --a->count;
        }
      }
    } else {
      ++i;
    }
  }
  a->events[a->count] = kEndMarker;
  return 0;
}

void RepairAllTracks(Plugin& p) {
  for (int32_t t = 0; t < kTrackCount; ++t) {
    SortTrackEvents(p, t);
    RepairTrackNotePairs(p, t);
  }
}
