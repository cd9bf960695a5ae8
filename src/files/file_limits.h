// The one set of size limits every way into and out of a session keeps: what
// the writer accepts, the reader accepts too, and all of it fits in the
// 32-bit plug-in's address space next to the host (a load holds the file and
// the tracks at once, a save the tracks, a copy and the file image).
#pragma once

#include <cstddef>
#include <cstdint>

// A session file is never larger than this (8 million events or so).
inline constexpr size_t kMaxSessionFileBytes = size_t{128} << 20;
// No list in a session file may hold more records than this, its end record
// included.
inline constexpr uint32_t kSessionRecordCap = 1u << 24;
// A MIDI file is never larger than this.
inline constexpr size_t kMaxMidiFileBytes = size_t{64} << 20;
// A MIDI file brings at most this many events, texts and tempo changes: no
// more than a session file can hold.
inline constexpr size_t kMaxSmfItems = kMaxSessionFileBytes / 16;
