// Standard MIDI Files at the byte level: the header, the track chunks with
// running status, meta and system-exclusive events, variable-length
// quantities. The reader checks every length and count against what is left
// and works in 64-bit tick arithmetic; it builds no session state, so it can
// be fuzzed and tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/file_limits.h"

// No imported tick or sample lies beyond the editing cap.
inline constexpr uint64_t kMaxImportTick = 0xF0000000u;
// A variable-length quantity has at most 4 bytes and stays below 2^28.
inline constexpr uint32_t kVlqLimit = 1u << 28;

struct SmfHeader {
  uint16_t format = 0;
  uint16_t chunkCount = 0;
  uint16_t division = 0;
  size_t firstChunk = 0;  // offset of the first track chunk
};

// A division with its top bit set counts time in frames: the high byte is
// minus the frames per second (24, 25, 29 for 29.97, 30), the low byte the
// ticks per frame.
bool IsSmpteDivision(uint16_t division);
// Ticks per second of an SMPTE division; 0 when the frame rate is none of
// the four or the ticks per frame are 0.
double SmpteTicksPerSecond(uint16_t division);

// What one track chunk holds that the import uses, in file order.
enum class SmfItemKind : uint8_t {
  kChannel,     // status (with channel), data1, data2
  kTempo,       // microseconds per quarter in `value`
  kMeter,       // data1 numerator byte, data2 denominator power
  kMarker,      // text in `value`
  kName,        // text (meta 03, the sequence or track name)
  kText,        // text (meta 01), a name only for a chunk without one
  kInstrument,  // text
  kChannelPrefix,  // data1 0-15
  kPort,        // data1 0-23
};

struct SmfItem {
  uint32_t tick = 0;   // absolute, converted to the target resolution (at most kMaxImportTick)
  uint32_t value = 0;  // tempo microseconds, or the index into SmfFile::texts
  SmfItemKind kind = SmfItemKind::kChannel;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};
static_assert(sizeof(SmfItem) == 12);

struct SmfChunk {
  std::vector<SmfItem> items;
  // Found on the way: whether the chunk has a track name (meta 03), and the
  // channels of its channel messages other than bank select (controllers 0
  // and 32), volume (7) and program change at its first tick, 0, which an
  // import takes as track settings: a bit per channel, and the first such
  // channel (-1 none).
  bool hasName = false;
  uint16_t storedChannels = 0;
  int8_t firstStoredChannel = -1;
};

struct SmfFile {
  SmfHeader header;
  std::vector<SmfChunk> chunks;
  std::vector<std::string> texts;
};

enum class SmfError : int32_t {
  kOk = 0,
  kFormat,
  kTooLarge,  // more items than a session can hold (kMaxSmfItems)
};

// Reads a VLQ of at most 4 bytes at `pos`, inside [pos, size).
bool ReadVlq(const uint8_t* bytes, size_t size, size_t& pos, uint32_t& value);
// Appends a VLQ; value must be below kVlqLimit. Returns the bytes written.
int WriteVlq(std::vector<uint8_t>& out, uint32_t value);

// "MThd", a length of at least 6 inside the file, a division other than 0.
SmfError ReadSmfHeader(const uint8_t* bytes, size_t size, SmfHeader& header);

// Parses every track chunk the header announces. Each event's absolute tick
// (64-bit) is converted to `resolution` once, rounded to the nearest tick
// (half up): tick * resolution / division; so conversion errors never add
// up. Resolution 0 keeps the file's ticks. An SMPTE division places events
// at their real time on a map of one tempo, `smpteTempo` BPM:
// seconds * smpteTempo / 60 * resolution; without a tempo (0) such a file
// is a format error unless the resolution is 0. Format errors: a chunk that
// is not "MTrk", lengths beyond the file or the chunk, a chunk without End of
// Track, data bytes of 0x80 or more inside a message, data before any
// status, system messages F1-F6 and F8-FE, ticks beyond kMaxImportTick, an
// SMPTE frame rate other than the four.
SmfError ParseSmf(const uint8_t* bytes, size_t size, uint32_t resolution, SmfFile& file, double smpteTempo = 0.0);
