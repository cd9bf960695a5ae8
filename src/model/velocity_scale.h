// The velocity scale of a track: the percent a scale value applies to the
// note-on velocities it plays and exports. Any thread; constants and pure
// functions only.
#pragma once

#include <cstdint>

#include "model/track_defaults.h"

// Percent applied to note-on velocities, indexed by velocityScale 0-127.
inline constexpr uint8_t kVelocityPercent[128] = {
    0,   2,   2,   4,   6,   6,   8,   10,  12,  14,  14,  16,  18,  20,  20,  22,   // 0-15
    24,  26,  28,  28,  30,  32,  34,  34,  36,  38,  40,  42,  42,  44,  46,  48,   // 16-31
    50,  50,  52,  54,  56,  56,  58,  60,  62,  64,  64,  66,  68,  70,  70,  72,   // 32-47
    74,  76,  78,  78,  80,  82,  84,  84,  86,  88,  90,  92,  92,  94,  96,  98,   // 48-63
    100, 100, 102, 104, 106, 106, 108, 110, 112, 114, 114, 116, 118, 120, 120, 122,  // 64-79
    124, 126, 128, 128, 130, 132, 134, 134, 136, 138, 140, 142, 142, 144, 146, 148,  // 80-95
    150, 150, 152, 154, 156, 156, 158, 160, 162, 164, 164, 166, 168, 170, 170, 172,  // 96-111
    174, 176, 178, 178, 180, 182, 184, 184, 186, 188, 190, 192, 194, 196, 198, 200,  // 112-127
};

// The note-on velocity for `velocity` at `scale`: unchanged at
// kDefaultVelocityScale (64) and for a scale outside 0-127, otherwise
// velocity x percent / 100, at least 1 and at most 127.
inline uint8_t ScaleVelocity(uint8_t velocity, int32_t scale) {
  if (scale == kDefaultVelocityScale || scale < 0 || scale > 127) return velocity;
  const uint32_t v = static_cast<uint32_t>(velocity) * kVelocityPercent[scale] / 100u;
  if (v == 0) return 1;
  return v > 127 ? 127 : static_cast<uint8_t>(v);
}
