// The controller chase: what a track's controllers, program and pitch bend
// are at a play position, sent when a run starts there and at every jump,
// so that each position sounds as it would have had the run got there by
// playing.
#pragma once

#include <cstdint>

#include "engine/output.h"

namespace engine_out {

// The chase sends controllers in ascending number, except that the RPN and
// NRPN selects (98-101) go just before data entry (6 and 38), so the data
// lands on the selected parameter; channel-mode messages (120-127) are never
// chased.
struct ChaseOrder {
  uint8_t cc[kFirstChannelModeCc];
  constexpr ChaseOrder() : cc() {
    int n = 0;
    for (int c = 0; c <= 5; ++c) cc[n++] = static_cast<uint8_t>(c);
    for (int c = 98; c <= 101; ++c) cc[n++] = static_cast<uint8_t>(c);
    for (int c = 6; c <= 97; ++c) cc[n++] = static_cast<uint8_t>(c);
    for (int c = 102; c < kFirstChannelModeCc; ++c) cc[n++] = static_cast<uint8_t>(c);
  }
};
inline constexpr ChaseOrder kChaseOrder;

// The chase of one playing track: volume, then the last value of every
// controller met before slot `upTo`, the last program change and the last
// pitch bend, each handed to `send` (status without channel). Reads only
// the track store.
template <typename Send>
void ChaseTrack(const TrackStore& store, int32_t t, uint32_t upTo, Send&& send) {
  const EventArray& a = store.tracks[t];
  int16_t lastCc[kControllerCount];
  for (int16_t& v : lastCc) v = -1;
  int16_t lastProgram = -1;
  int32_t lastBend = -1;
  for (uint32_t i = 0; i < upTo && i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    switch (e.status) {
      case kController: lastCc[e.data1 & kDataMask] = e.data2 & kDataMask; break;
      case kProgramChange: lastProgram = e.data1 & kDataMask; break;
      case kPitchBend: lastBend = (e.data1 & kDataMask) | ((e.data2 & kDataMask) << 8); break;
      default: break;
    }
  }
  int32_t volume = store.settings.volume[t];
  volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
  send(kController, kCcVolume, static_cast<uint8_t>(volume));
  for (uint8_t cc : kChaseOrder.cc)
    if (lastCc[cc] >= 0) send(kController, cc, static_cast<uint8_t>(lastCc[cc]));
  if (lastProgram >= 0) send(kProgramChange, static_cast<uint8_t>(lastProgram), uint8_t{0});
  if (lastBend >= 0) send(kPitchBend, static_cast<uint8_t>(lastBend & 0xFF), static_cast<uint8_t>(lastBend >> 8));
}

// Output lock: the chase to the track's port (start of play, a device
// jump, a run found again).
void ChaseTrackLocked(Plugin& p, int32_t t, uint32_t upTo);

}  // namespace engine_out
