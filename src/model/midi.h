// The MIDI vocabulary the plug-in speaks: status kinds (channel nibble 0),
// the controllers it sends or looks for, the note count, velocities it makes
// up and the pitch-bend centre. Any thread; constants only.
#pragma once

#include <cstdint>

// Status kinds: the high nibble of a status byte.
inline constexpr uint8_t kNoteOff = 0x80;
inline constexpr uint8_t kNoteOn = 0x90;
inline constexpr uint8_t kPolyPressure = 0xA0;
inline constexpr uint8_t kController = 0xB0;
inline constexpr uint8_t kProgramChange = 0xC0;
inline constexpr uint8_t kChannelPressure = 0xD0;
inline constexpr uint8_t kPitchBend = 0xE0;
inline constexpr uint8_t kSystemStatus = 0xF0;  // 0xF0 and above: no channel
inline constexpr uint8_t kSysExEnd = 0xF7;

inline constexpr uint8_t kStatusBit = 0x80;   // set on status bytes, clear on data bytes
inline constexpr uint8_t kKindMask = 0xF0;    // status -> its kind
inline constexpr uint8_t kChannelMask = 0x0F; // status -> its channel
inline constexpr uint8_t kDataMask = 0x7F;    // a 7-bit data value

inline constexpr uint8_t StatusKind(uint8_t status) { return static_cast<uint8_t>(status & kKindMask); }
inline constexpr bool IsStatusByte(uint8_t byte) { return (byte & kStatusBit) != 0; }
// A channel message: note-off up to pitch bend; system messages never take a channel.
inline constexpr bool IsChannelStatus(uint8_t status) { return status >= kNoteOff && status < kSystemStatus; }
// Program change and channel pressure carry one data byte, the others two.
inline constexpr bool HasOneDataByte(uint8_t kind) { return kind == kProgramChange || kind == kChannelPressure; }

// Controllers.
inline constexpr uint8_t kCcBankMsb = 0;
inline constexpr uint8_t kCcVolume = 7;
inline constexpr uint8_t kCcBankLsb = 32;
inline constexpr uint8_t kCcSustain = 64;
inline constexpr uint8_t kCcFirstChannelMode = 120;
inline constexpr uint8_t kCcResetAll = 121;
inline constexpr uint8_t kCcAllNotesOff = 123;

inline constexpr int kNoteCount = 128;
inline constexpr int kControllerCount = 128;
inline constexpr int kChannelCount = 16;
// The velocity of note-offs the plug-in makes up (cut notes, releases).
inline constexpr uint8_t kReleaseVelocity = 64;
// Pitch bend: the 14-bit centre, as two 7-bit data bytes.
inline constexpr uint16_t kPitchBendCentre = 8192;
inline constexpr uint8_t kPitchBendCentreLsb = 0;
inline constexpr uint8_t kPitchBendCentreMsb = 64;
