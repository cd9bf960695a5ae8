// Fuzz target: the view-key reader. An accepted file gives a table whose
// values the windows can use on a 1024 x 768 screen.
#include <cstddef>
#include <cstdint>

#include "files/view_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ViewKeyLayout layout;
  layout.screenWidth = 1024;
  layout.screenHeight = 768;
  ViewKeyTable base;
  BuildDefaultViewKeys(layout, base);
  ViewKeyTable t;
  if (DecodeViewKeyImage(data, size, base, layout, t) != ViewKeyCheck::kOk) return 0;
  for (int s = 0; s < kViewKeySlotCount; ++s) {
    if (t.values[kVkFocusWindow][s] < 0 || t.values[kVkFocusWindow][s] > 2) __builtin_trap();
    const int32_t row = t.values[kVkTrackRowHeight][s];
    if (row < layout.minTrackRowHeight || row > 468) __builtin_trap();
    for (int x : {kVkMainX, kVkMultiTrackX, kVkPatchLibraryX}) {
      const int32_t left = t.values[x][s], top = t.values[x + 1][s];
      const int32_t w = t.values[x + 2][s], h = t.values[x + 3][s];
      if (w <= 0 || h <= 0 || left < 0 || top < 0 || left + w > 1024 || top + h > 768) __builtin_trap();
    }
  }
  return 0;
}
