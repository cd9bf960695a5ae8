// State of the MIDI ports, device handles and the playback scheduler.
#pragma once

#include <cstdint>

#include "platform/midi_devices.h"

inline constexpr int kPortCount = 24;
inline constexpr int32_t kNoDevice = -1;
inline constexpr int32_t kFirstVirtualDevice = 100;  // 100-115: host virtual port n - 100
inline constexpr int32_t kLastVirtualDevice = 115;

inline bool IsVirtualDevice(int32_t device) { return device >= kFirstVirtualDevice && device <= kLastVirtualDevice; }
inline bool IsWindowsDevice(int32_t device) { return device >= 0 && device < kFirstVirtualDevice; }

struct OutputPort {
  int32_t outDevice = kNoDevice;  // -1, Windows device 0-99, or host virtual port 100-115
  char outLabel[64] = {};
  int32_t shortMsgMode = 0;
  MidiHandle handle = 0;
};

struct InputPort {
  int32_t inDevice = kNoDevice;  // -1 or a Windows MIDI input device index
  char inLabel[64] = {};
  MidiHandle handle = 0;
};

struct EngineState {
  OutputPort outputs[kPortCount];
  InputPort inputs[kPortCount];
};
