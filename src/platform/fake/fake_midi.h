// In-memory MIDI devices for native tests: every byte sent to an output is
// recorded in order (short messages as their 2 or 3 bytes, long messages as
// given), resets are counted, opens can be made to fail, and input can be
// injected through the callback the plug-in registered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/midi_devices.h"

struct FakeMidiOutput {
  std::string name;
  bool failOpen = false;
  bool open = false;
  int opens = 0;
  int resets = 0;
  std::vector<uint8_t> bytes;            // everything sent, in order
  std::vector<uint32_t> shortMessages;   // the short messages alone
  std::vector<std::vector<uint8_t>> longMessages;  // the long messages alone
  // The bytes sent since the last reset: resets are recorded as a marker in
  // `log` so a test can check what came before and after one.
  std::vector<std::string> log;          // "short 903C64", "long 903C64803C40", "reset"
};

struct FakeMidiInput {
  std::string name;
  bool failOpen = false;
  bool open = false;
  bool started = false;
  int resets = 0;
  MidiInputCallback callback = nullptr;
  void* instance = nullptr;
};

struct FakeMidi {
  std::vector<FakeMidiOutput> outputs;
  std::vector<FakeMidiInput> inputs;

  // Delivers one driver message to an open input's callback; false when the
  // input is not open.
  bool Inject(uint32_t device, uint32_t midiMessage, uint32_t driverMessage = kMidiInputData);
};

// Devices whose every function talks to `midi`. Handles are device + 1.
MidiDevices MakeFakeMidiDevices(FakeMidi& midi);
