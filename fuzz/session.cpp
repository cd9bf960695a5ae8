// The session reader over arbitrary bytes: a valid image re-encodes and
// decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "files/session_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = std::make_unique<SessionImage>();
  if (DecodeSession(data, size, *image) != SessionError::kOk) return 0;
  const std::vector<uint8_t> bytes = EncodeSession(*image);
  auto again = std::make_unique<SessionImage>();
  if (DecodeSession(bytes.data(), bytes.size(), *again) != SessionError::kOk) std::abort();
  if (EncodeSession(*again) != bytes) std::abort();
  return 0;
}
