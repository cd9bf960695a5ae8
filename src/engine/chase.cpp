/*
 * Hands each chased message of a track to SendToTrackLocked, with the output lock already held.
 */
#include "engine/chase.h"

namespace engine_out {

void ChaseTrackLocked(Plugin& p, int32_t t, uint32_t upTo) {
  ExpectHeld(p.locks.output);
  ChaseTrack(p.store, t, upTo, [&](uint8_t status, uint8_t d1, uint8_t d2) { SendToTrackLocked(p, t, status, d1, d2); });
}

}  // namespace engine_out
