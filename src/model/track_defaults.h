// The settings a track starts with (a fresh store, a track a session or file
// leaves unset) and falls back to when a stored value is out of range.
#pragma once

#include <cstdint>

inline constexpr int32_t kDefaultTrackVolume = 100;
inline constexpr int32_t kDefaultVelocityScale = 64;  // 64: velocities unchanged
inline constexpr int32_t kDefaultLowNote = 32;        // the lowest note row shown
inline constexpr int32_t kDefaultNoteSpan = 40;       // note rows shown
