// Hand-built Standard MIDI Files for the import and export tests: the header,
// then chunks whose lengths are counted here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "files/midi_import.h"
#include "host/plugin.h"
#include "test_plugin.h"

using SmfBytes = std::vector<uint8_t>;

// Builds the 14-byte header with its numbers high byte first: division 480 becomes 01 E0, and
// 0xE728 gives the bytes E7 28. The high byte of the format is fixed at 0, so a format above 255
// would be cut.
inline SmfBytes Header(uint16_t format, uint16_t chunks, uint16_t division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), static_cast<uint8_t>(chunks >> 8),
          static_cast<uint8_t>(chunks), static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
}

// Appends one chunk behind whatever the file already holds. The length comes from the events, but
// no end-of-track event is added, so the caller must supply it.
inline void Chunk(SmfBytes& file, const std::vector<uint8_t>& events) {
  const auto n = static_cast<uint32_t>(events.size());
  const uint8_t head[8] = {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  file.insert(file.end(), head, head + 8);
  file.insert(file.end(), events.begin(), events.end());
}

inline void Chunk(SmfBytes& file, std::initializer_list<uint8_t> events) {
  // The explicit vector picks the overload above; passing the list on would call this one again.
  Chunk(file, std::vector<uint8_t>(events));
}

// A plug-in that imported `file`.
struct Imported {
  TestPlugin t;
  SessionLoadResult result;
  explicit Imported(const SmfBytes& file, bool init = true) {
    if (init) t.Init();
    // The result is kept rather than asserted, so a test can also examine a refused file.
    result = ImportMidiBytes(t.p, file.data(), file.size());
  }
  const EventArray& Track(int i) { return t.p.store.tracks[i]; }
  TrackSettings& Set() { return t.p.store.settings; }
};
