// The preset block of host command 10 over arbitrary bytes: the path found
// always fits and always lies in the project's folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/paths.h"
#include "files/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* project = "C:\\songs\\tune.edl";
  std::string path;
  bool visible = false;
  const auto bounded = static_cast<uint32_t>(size < kPresetBlockMaxBytes ? size : kPresetBlockMaxBytes);
  if (!ParsePresetBlock(data, bounded, project, path, visible)) return 0;
  if (path.empty()) return 0;
  if (path.size() > kMaxPathChars || path.rfind("C:\\songs\\", 0) != 0) std::abort();
  const std::string name = path.substr(9);
  if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos) std::abort();
  return 0;
}
