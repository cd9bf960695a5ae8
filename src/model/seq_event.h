// The event record shared by the track store, the record buffers and the
// session file, and the two auxiliary records the store keeps lists of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/midi.h"

// One MIDI event with both of its time stamps. `sample` is the primary key:
// event arrays are ordered by it. The channel nibble of `status` is always 0
// in the store; the track's channel is ORed in when the event is sent.
struct SeqEvent {
  uint32_t kind;    // kEventKind for stored events, 0xFFFFFFFF in the end marker
  uint32_t sample;  // host-timeline position in samples
  uint32_t tick;    // musical position in ticks
  uint8_t status;   // 0x80..0xF0, channel nibble 0
  uint8_t data1;
  uint8_t data2;
  uint8_t flags;    // editing marks, see the kFlag constants
};
static_assert(sizeof(SeqEvent) == 16);
static_assert(offsetof(SeqEvent, kind) == 0);
static_assert(offsetof(SeqEvent, sample) == 4);
static_assert(offsetof(SeqEvent, tick) == 8);
static_assert(offsetof(SeqEvent, status) == 12);
static_assert(offsetof(SeqEvent, data1) == 13);
static_assert(offsetof(SeqEvent, data2) == 14);
static_assert(offsetof(SeqEvent, flags) == 15);

inline constexpr uint32_t kEventKind = 1;
inline constexpr uint32_t kEndKind = 0xFFFFFFFFu;
// Editing never places an event later than this sample.
inline constexpr uint32_t kMaxEditSample = 0xF0000000u;

// Values of SeqEvent::flags.
inline constexpr uint8_t kFlagNone = 0;
inline constexpr uint8_t kFlagActiveNote = 1;
inline constexpr uint8_t kFlagSelected = 2;
inline constexpr uint8_t kFlagInRange = 3;
inline constexpr uint8_t kFlagTemporary = 0x80;

// The end marker: all 16 bytes 0xFF.
inline constexpr SeqEvent kEndMarker{kEndKind, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF, 0xFF, 0xFF, 0xFF};

inline bool IsEndMarker(const SeqEvent& e) { return e.kind == kEndKind; }
inline bool IsNoteOn(const SeqEvent& e) { return e.status == kNoteOn; }
inline bool IsNoteOff(const SeqEvent& e) { return e.status == kNoteOff; }

// One entry of the marker list: kind 2, both time stamps, a NUL-terminated text.
struct Marker {
  uint32_t kind;  // kMarkerKind, 0xFFFFFFFF in the end record
  uint32_t sample;
  uint32_t tick;
  char text[64];
};
static_assert(sizeof(Marker) == 76);
static_assert(offsetof(Marker, sample) == 4);
static_assert(offsetof(Marker, tick) == 8);
static_assert(offsetof(Marker, text) == 12);

inline constexpr uint32_t kMarkerKind = 2;
inline bool IsEndRecord(const Marker& m) { return m.kind == 0xFFFFFFFFu; }

// One patch of the patch database.
struct PatchRecord {
  uint32_t kind;     // kPatchKind, 0xFFFFFFFF ends the list
  uint32_t device;   // index into the device table
  uint32_t bank;     // 14-bit bank number (MSB * 128 + LSB)
  uint32_t program;  // program number as written in the device file
  uint8_t groups[8]; // group table indices, 0xFF = unused (unused slots last)
  char name[64];     // NUL-terminated, at most 63 characters
};
static_assert(sizeof(PatchRecord) == 88);
static_assert(offsetof(PatchRecord, device) == 4);
static_assert(offsetof(PatchRecord, bank) == 8);
static_assert(offsetof(PatchRecord, program) == 12);
static_assert(offsetof(PatchRecord, groups) == 16);
static_assert(offsetof(PatchRecord, name) == 24);

inline constexpr uint32_t kPatchKind = 3;
inline constexpr uint8_t kUnusedGroup = 0xFF;
inline bool IsEndRecord(const PatchRecord& p) { return p.kind == 0xFFFFFFFFu; }
