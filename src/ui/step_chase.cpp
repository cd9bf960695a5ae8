/*
 * Turns moves of the step cursor into track messages in two stages: the chase functions collect
 * messages from the store and a per-track memory, and the window functions hand them to the send
 * function kept beside that memory. The same memory must go from one chase to the next, since
 * silencing a track depends on it.
 */
#include "ui/step_chase.h"

#include "host/plugin.h"
#include "ui/step_map_model.h"

StepChase* NewStepChase() { return new StepChase(); }

void DeleteStepChase(StepChase* chase) { delete chase; }

void ChaseStepCursor(const TrackStore& store, int32_t stepTrack, uint32_t now, std::vector<ScrubTrackMemory>& memory,
                     std::vector<TrackMessage>& out) {
  // Only grows, so entries of earlier chases survive and the loop below has one for each track.
  if (memory.size() < static_cast<size_t>(kTrackCount)) memory.resize(kTrackCount);
  for (int32_t t = 0; t < kTrackCount; ++t) {
    ScrubTrackMemory& m = memory[static_cast<size_t>(t)];
    const EventArray& a = store.tracks[t];
    if (t == stepTrack || a.count == 0 || a.events == nullptr || store.settings.muteCount[t] != 0) {
      SilenceScrubTrack(t, m, out);
      continue;
    }
    ChaseTrackAt(a.events, a.count, now, t, m, out);
  }
}

void EndStepChase(std::vector<ScrubTrackMemory>& memory, std::vector<TrackMessage>& out) {
  for (size_t t = 0; t < memory.size(); ++t) {
    // Silence first: once forgotten, the memory no longer tells which notes need an end.
    SilenceScrubTrack(static_cast<int32_t>(t), memory[t], out);
    memory[t].Forget();
  }
}

namespace {

void Send(Plugin& p, const StepChase& c, const std::vector<TrackMessage>& out) {
  if (c.send == nullptr) return;
  for (const TrackMessage& m : out) c.send(p, m);
}

}  // namespace

void ChaseAtStepCursorFromWindow(Plugin& p, StepMapState& s) {
  if (!s.step.stepOn || !s.chase) return;
  std::vector<TrackMessage> out;
  ChaseStepCursor(p.store, s.step.stepTrack, p.host.nowPosition, s.chase->memory, out);
  Send(p, *s.chase, out);
}

void EndStepChaseFromWindow(Plugin& p, StepMapState& s) {
  if (!s.chase) return;
  std::vector<TrackMessage> out;
  EndStepChase(s.chase->memory, out);
  Send(p, *s.chase, out);
}
