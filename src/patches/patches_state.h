// State of the patch database, instrument setup and patch library.
//
// The patch list itself lives in the track store (`store.patches`, with the
// parallel `store.patchRowMap`); the device table, the group table and the
// click-track defaults live here.
#pragma once

#include <cstdint>

struct Plugin;

inline constexpr uint32_t kMaxPatchDevices = 64;
inline constexpr uint32_t kMaxPatchGroups = 64;
inline constexpr uint32_t kPatchTextSize = 64;  // every name field: 63 characters and the NUL
inline constexpr uint32_t kSetupPortCount = 24;
inline constexpr uint32_t kSetupChannelCount = 16;
inline constexpr int32_t kNoPatchDevice = -1;

// How a bank number becomes controllers 0 and 32.
enum BankFormat : uint32_t {
  kBankMsbLsb = 0,   // controller 0 = bank / 128, controller 32 = bank % 128
  kBankMsbOnly = 1,  // controller 0 = bank % 128, controller 32 = 0
  kBankZero = 2,     // both 0
};
inline constexpr uint32_t kLastBankFormat = kBankZero;

// How a stored program number is shown and typed.
enum OffsetFormat : uint32_t {
  kOffsetZero = 0,     // shown as stored
  kOffsetPlusOne = 1,  // shown as stored + 1
};
inline constexpr uint32_t kLastOffsetFormat = kOffsetPlusOne;

struct PatchDevice {
  char name[kPatchTextSize] = {};
  uint32_t bankFormat = kBankMsbLsb;
  uint32_t offsetFormat = kOffsetZero;
};

// What the click track takes when it is created. A device of -1 means none:
// the click track then uses the stored port and channel as they are.
struct ClickDefaults {
  uint32_t accentVelocity = 120;
  uint32_t normalVelocity = 100;
  uint32_t accentNote = 64;
  uint32_t normalNote = 63;
  int32_t device = 0;
  int32_t bank = 0;
  int32_t program = 0;
  int32_t port = 0;
  int32_t channel = 0;
};

struct PatchesState {
  uint32_t deviceCount = 0;
  PatchDevice devices[kMaxPatchDevices];
  uint32_t groupCount = 0;
  char groups[kMaxPatchGroups][kPatchTextSize] = {};
  ClickDefaults click;

  // Instrument patch setup: for output port p and channel c the entry
  // [p][c] is a device index of the patch database, or kNoPatchDevice.
  int32_t instrumentSetup[kSetupPortCount][kSetupChannelCount];

  PatchesState() {
    for (auto& port : instrumentSetup)
      for (int32_t& entry : port) entry = kNoPatchDevice;
  }
};
