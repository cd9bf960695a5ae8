/*
 * Turns raw recorded events into sorted, paired notes and merges them into a track's event array.
 * The steps depend on their order: a multi-mode take is first split by channel, each resulting
 * list then has its notes closed and is sorted, and only then can it be merged, because the merge
 * compares samples from the ends of two sorted lists.
 */
#include "engine/record_merge.h"

#include "model/midi.h"

#include <algorithm>

namespace {


bool SampleBefore(const SeqEvent& a, const SeqEvent& b) { return a.sample < b.sample; }

SeqEvent NoteEvent(uint32_t sample, uint8_t status, uint8_t note, uint8_t velocity) {
  return SeqEvent{kEventKind, sample, 0, status, note, velocity, kFlagNone};
}

}  // namespace

void CloseTakeNotes(std::vector<SeqEvent>& take, uint32_t punchIn, uint32_t punchOut) {
  // The pass below follows which notes sound, so it needs time order. A stable sort keeps the
  // arrival order of events at the same sample.
  std::stable_sort(take.begin(), take.end(), SampleBefore);
  uint8_t soundingVelocity[128] = {};  // 0: not sounding
  uint32_t onSample[128] = {};
  std::vector<SeqEvent> out;
  out.reserve(take.size() + 16);
  for (SeqEvent e : take) {
    const uint8_t note = e.data1 & 0x7F;
    if (e.status == kNoteOn && e.data2 == 0) {
      e.status = kNoteOff;
      e.data2 = kNoteOffFromZeroVelocity;
    }
    if (e.status == kNoteOn) {
      soundingVelocity[note] = e.data2;
      onSample[note] = e.sample;
    } else if (e.status == kNoteOff) {
      if (soundingVelocity[note] == 0) {
        // Held when recording began: it sounds from the punch-in, and never
        // from at or after its own release.
        const uint32_t start = e.sample == 0 ? 0 : std::min(punchIn, e.sample - 1);
        // With a punch-in at 1000, a release at 1500 gets its note-on at 1000, and a release at
        // 600 gets it at 599.
        out.push_back(NoteEvent(start, kNoteOn, note, kHeldAtPunchInVelocity));
      }
      soundingVelocity[note] = 0;
    }
    out.push_back(e);
  }
  for (int n = 0; n < 128; ++n) {
    if (soundingVelocity[n] == 0) continue;
    // Still held at the stop: it ends at the punch-out, and never at or
    // before its own start.
    uint64_t end = std::max<uint64_t>(punchOut, static_cast<uint64_t>(onSample[n]) + 1);
    if (end > kMaxEditSample) end = kMaxEditSample;
    out.push_back(NoteEvent(static_cast<uint32_t>(end), kNoteOff, static_cast<uint8_t>(n), soundingVelocity[n]));
  }
  // Inserted events may lie before ones already in the list, so it is sorted again; stability
  // keeps a note-on at sample 0 ahead of its release.
  std::stable_sort(out.begin(), out.end(), SampleBefore);
  take.swap(out);
}

void DistributeMultiTake(const SeqEvent* events, uint32_t count, int32_t target,
                         std::vector<SeqEvent> (&perTrack)[16], uint32_t& dropped) {
  for (auto& list : perTrack) list.clear();
  for (uint32_t i = 0; i < count; ++i) {
    SeqEvent e = events[i];
    // System messages carry no channel and go to the target track itself.
    const int32_t channel = e.status < kSystemStatus ? (e.status & kChannelMask) : 0;
    if (!IsValidTrack(target + channel)) {
      ++dropped;
      continue;
    }
    e.status = StatusKind(e.status);
    perTrack[channel].push_back(e);
  }
}

int MergeSortedTake(TrackStore& store, int32_t track, const std::vector<SeqEvent>& take) {
  if (!IsValidTrack(track)) return 1;
  if (take.empty()) return 0;
  EventArray& a = store.tracks[track];
  const uint32_t n = a.count;
  const uint64_t total = static_cast<uint64_t>(n) + take.size();
  if (total + 10 > 0xFFFFFFF0ull) return 1;
  if (EnsureCapacity(store, kListTrack, static_cast<uint32_t>(total + 10), track, -1) != 0) return 1;
  SeqEvent* ev = a.events;  // reloaded after the growth
  int64_t i = static_cast<int64_t>(n) - 1;
  int64_t j = static_cast<int64_t>(take.size()) - 1;
  int64_t w = static_cast<int64_t>(total) - 1;
  // Writing from the back never overwrites an unread track event, as w stays j + 1 places beyond
  // i. Once the take is used up, the remaining track events are already in place.
  while (j >= 0) {
    if (i >= 0 && ev[i].sample > take[static_cast<size_t>(j)].sample) ev[w--] = ev[i--];
    else ev[w--] = take[static_cast<size_t>(j--)];
  }
  a.count = static_cast<uint32_t>(total);
  ev[a.count] = kEndMarker;
  return 0;
}
