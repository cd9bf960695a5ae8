// MIDI output and input devices as numbered devices with short messages,
// long (byte block) messages, reset and an input callback per message.
#pragma once

#include <cstdint>

using MidiHandle = uintptr_t;  // 0 = none
// Called on the driver's thread for each incoming driver message.
using MidiInputCallback = void (*)(void* instance, uint32_t driverMessage, uint32_t midiMessage);

inline constexpr uint32_t kMidiInputData = 963;  // driver message kind of a data message

struct MidiDevices {
  void* context = nullptr;
  uint32_t (*outputCount)(void* context) = nullptr;
  uint32_t (*inputCount)(void* context) = nullptr;
  // Device names, written NUL-terminated into `name` (at most size bytes).
  bool (*outputName)(void* context, uint32_t device, char* name, uint32_t size) = nullptr;
  bool (*inputName)(void* context, uint32_t device, char* name, uint32_t size) = nullptr;

  // Output: open returns 0 on failure.
  MidiHandle (*openOutput)(void* context, uint32_t device) = nullptr;
  void (*resetOutput)(void* context, MidiHandle out) = nullptr;
  void (*closeOutput)(void* context, MidiHandle out) = nullptr;
  void (*sendShort)(void* context, MidiHandle out, uint32_t message) = nullptr;
  // Sends a block of raw MIDI bytes; returns once the driver no longer reads
  // `bytes`, so the caller may reuse the buffer.
  bool (*sendLong)(void* context, MidiHandle out, const uint8_t* bytes, uint32_t length) = nullptr;

  // Input: open returns 0 on failure; `instance` is passed to the callback.
  MidiHandle (*openInput)(void* context, uint32_t device, MidiInputCallback callback, void* instance) = nullptr;
  void (*startInput)(void* context, MidiHandle in) = nullptr;
  void (*resetInput)(void* context, MidiHandle in) = nullptr;
  void (*closeInput)(void* context, MidiHandle in) = nullptr;
};
