// Fuzz target: the ".pch" reader. A file it accepts must build back into an
// image that reads again to the same database.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "patches/patch_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PatchDatabase db;
  if (!ParsePchImage(data, size, db)) return 0;
  const std::vector<uint8_t> image = BuildPchImage(db);
  PatchDatabase again;
  if (!ParsePchImage(image.data(), image.size(), again)) __builtin_trap();
  if (BuildPchImage(again) != image) __builtin_trap();
  return 0;
}
