// Fuzz target: the patch text grammar. The input is a master file and a
// device file separated by the first NUL byte; both are parsed, and a parsed
// device is exported back to text and parsed again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "patches/patch_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(data, 0, size);
  const size_t masterSize = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  const char* device = nul ? text + masterSize + 1 : text + size;
  const size_t deviceSize = nul ? size - masterSize - 1 : 0;

  PatchMaster master;
  const PatchError masterError = ParsePatchMaster(text, masterSize, master);
  PatchDatabase db;
  db.groupCount = masterError == PatchError::kNone ? master.groupCount : kMaxPatchGroups;
  if (ParsePatchDevice(device, deviceSize, 0, "fuzz.ini", db) != PatchError::kNone) return 0;
  db.deviceCount = 1;
  for (const PatchRecord& r : db.patches) {
    if (r.bank > kMaxPatchBank || r.program > kMaxPatchProgram || r.name[63] != '\0') __builtin_trap();
    for (uint8_t g : r.groups)
      if (g != kUnusedGroup && g >= db.groupCount) __builtin_trap();
  }
  std::string exported;
  if (!BuildDeviceExport(std::string(device, deviceSize), db, 0, exported)) __builtin_trap();
  PatchDatabase again;
  again.groupCount = db.groupCount;
  if (ParsePatchDevice(exported.data(), exported.size(), 0, "fuzz.ini", again) != PatchError::kNone) __builtin_trap();
  return 0;
}
