// Fuzz target: the preferences reader. Whatever the file holds, the values
// it gives lie in their ranges and survive a save and a reload unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/engine_state.h"
#include "files/preferences.h"

// Decodes arbitrary bytes, traps when a checked field is outside its range, then encodes the
// values, decodes that image and encodes again. The 5 given to both decodes is the bound that the
// instrument setup check repeats. Comparing the two images tests the round trip without comparing
// the structs themselves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PreferenceValues v;
  DecodePreferences(data, size, 5, v);
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    if (v.outDevice[k] != kNoDevice && !IsWindowsDevice(v.outDevice[k]) && !IsVirtualDevice(v.outDevice[k]))
      __builtin_trap();
    if (v.inDevice[k] != kNoDevice && !IsWindowsDevice(v.inDevice[k])) __builtin_trap();
    // Accepts -1 as well as 0 to 4.
    for (int32_t e : v.instrumentSetup[k])
      if (e < -1 || e >= 5) __builtin_trap();
    if (v.outLabel[k][63] != '\0' || v.inLabel[k][63] != '\0') __builtin_trap();
  }
  // Equal bounds trap too: each minimum must lie strictly below its maximum.
  if (v.velocityRandomMin >= v.velocityRandomMax || v.humanizeMin >= v.humanizeMax) __builtin_trap();
  if (v.monitoringInput < 0 || v.monitoringInput > 23 || v.noteColorMode < 0 || v.noteColorMode > 13) __builtin_trap();
  if (v.channelFilter < -1 || v.channelFilter > 15) __builtin_trap();
  uint8_t image[kPreferencesImageSize];
  EncodePreferences(v, image);
  PreferenceValues again;
  DecodePreferences(image, kPreferencesFileSize, 5, again);
  uint8_t image2[kPreferencesImageSize];
  EncodePreferences(again, image2);
  if (std::memcmp(image, image2, sizeof image) != 0) __builtin_trap();
  return 0;
}
