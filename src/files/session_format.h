// The session file: its byte layout, and the staging image a load validates
// completely before anything in the plug-in changes.
//
// Layout (little-endian, u32 unless said otherwise): a 128-byte magic, format
// 9999, track count 128, record-buffer count 24, eight header values and 84
// zero bytes (256 bytes); the "SESSION FORMAT " section with the time base
// and the seven host values; seven tagged tables of 128 values; the name,
// instrument-name and sequence record lists, each closed by "END OF LIST    ";
// the marker block; the tempo block; the volume, velocity, mute and disabled
// tables and the bin. A tag is 15 characters padded with spaces and a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/file_limits.h"
#include "model/seq_event.h"
#include "model/track_store.h"
#include "timebase/tempo_map.h"

inline constexpr const char* kSessionMagic = "STUDIO MIDI TESSARIN - QVX FILE";
inline constexpr uint32_t kSessionFormatNumber = 9999;
inline constexpr size_t kSessionFixedPartBytes = 4020;
inline constexpr uint32_t kTempoRowLimit = 500;
inline constexpr size_t kSessionTempoRowBytes = 44;
inline constexpr uint32_t kBinLimit = 64;  // values, end value included

// A vector whose resize leaves trivial records uninitialised: a load copies
// each track's records over them at once.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
};
using EventList = std::vector<SeqEvent, UninitialisedAllocator<SeqEvent>>;

// One tempo-map row as the file stores it.
struct SessionTempoRow {
  uint32_t startTick = 0;
  uint32_t startSample = 0;
  uint32_t measure = 0;
  uint32_t beat = 0;
  uint32_t tickInBeat = 0;
  double tempo = 120.0;
  uint32_t numerator = 4;
  uint32_t denominator = 4;
  uint32_t measureOffset = 0;
  uint32_t measureAnchor = kNoMeasureAnchor;
};

// Everything a session file holds. Values are as stored (mute counts without
// the mute-all extra; click track and marked row as index + 1).
struct SessionImage {
  uint32_t homeLocateMode = 0;
  uint32_t sequenceStartOffset = 0;
  uint32_t rangeStart = 0;
  uint32_t rangeEnd = 0;
  uint32_t clickTrackPlusOne = 0;
  uint32_t markedRowPlusOne = 0;
  uint32_t rangePair[2] = {0, 0};

  uint32_t sampleRate = 44100;
  double tempo = 120.0;
  uint32_t ticksPerQuarter = 480;
  uint32_t numerator = 4;
  uint32_t denominator = 4;
  uint32_t hostSessionValues[7] = {};  // in file order

  int32_t rowOrder[kTrackCount];
  int32_t noteSpan[kTrackCount];
  int32_t lowNote[kTrackCount];
  int32_t channel[kTrackCount];
  int32_t outputPort[kTrackCount];
  int32_t bank[kTrackCount];
  int32_t program[kTrackCount];
  char name[kTrackCount][64];
  char instrumentName[kTrackCount][128];
  EventList events[kTrackCount];              // without the end marker
  // Tracks left in the file bytes by a decode without copying: `source`
  // points at the decoded bytes (valid while they are), sourceEvents[t] is
  // the offset of track t's first record and sourceCount[t] the number of
  // events there (in sample order, checked). 0 when `events` holds them.
  const uint8_t* source = nullptr;
  size_t sourceEvents[kTrackCount] = {};
  uint32_t sourceCount[kTrackCount] = {};
  // True when track t's records in the file bytes can be taken as they
  // stand: its notes are paired (no note-on on a sounding note, no note-off
  // on a silent one), every note-off carries its note-on's flags and no
  // record has the temporary flag. The note-pair repair leaves such a track
  // unchanged.
  bool sourcePaired[kTrackCount] = {};
  // The number of events track t brings, from either place.
  size_t EventCount(int t) const { return sourceCount[t] != 0 ? sourceCount[t] : events[t].size(); }
  std::vector<Marker> markers;                // without the end record
  std::vector<SessionTempoRow> tempoRows;     // the end row included

  // Optional groups: false when the file ended before them.
  bool hasVolumeAndVelocity = false;
  bool hasMute = false;
  bool hasDisabled = false;
  bool hasBin = false;
  int32_t volume[kTrackCount];
  int32_t velocityScale[kTrackCount];
  int32_t muteCount[kTrackCount];
  int32_t disabled[kTrackCount];
  std::vector<uint32_t> bin;  // entries without the end value

  SessionImage();
};

enum class SessionError : int32_t {
  kOk = 0,
  kFormat,  // structure or values that make no session
};

// What decides a session file's size.
struct SessionCounts {
  uint64_t events[kTrackCount] = {};  // per track, without the end marker
  uint64_t markers = 0;               // without the end record
  uint32_t namedTracks = 0;
  uint32_t instrumentNamedTracks = 0;
  uint32_t tempoRows = 0;             // the end row included
  uint32_t binEntries = 0;            // without the end value
};

// The size in bytes of the file EncodeSession writes for these counts.
uint64_t SessionFileBytes(const SessionCounts& counts);
// True when a file with these counts is one DecodeSession and the load
// accept: every list within kSessionRecordCap records (end record
// included) and the file within kMaxSessionFileBytes.
bool SessionCountsFit(const SessionCounts& counts);
void CountSession(const SessionImage& image, SessionCounts& counts);

// The file bytes of `image`, every optional group included.
std::vector<uint8_t> EncodeSession(const SessionImage& image);

// Parses and validates a whole file into `image`. Structural errors (magic,
// counts, tags, sizes, indexes, lengths beyond the file, time-base values no
// conversion can use, events that are no MIDI) are kFormat; a bad setting
// value of one track falls back to that setting's default. Track events are
// put in sample order (stable) and lose the temporary flag.
// With copyEvents false, tracks already in sample order stay in `bytes`
// (see SessionImage::source), which must then outlive the image.
SessionError DecodeSession(const uint8_t* bytes, size_t size, SessionImage& image, bool copyEvents = true);

// Track t's events of a decoded image copied to `out` (EventCount(t)
// records), the temporary flag cleared.
void CopyImageEvents(const SessionImage& image, int t, SeqEvent* out);

// The numbered tag of a track record: `format` holds one %02u for index + 1.
// Exactly 16 bytes are written; with three digits there is no room for a NUL.
void NumberedTag(char out[16], const char* format, uint32_t trackIndex);
