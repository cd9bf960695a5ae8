// The result of an operation that changes the user's data, named instead of
// an integer: the host command's 0/1 is made from it only at the entry points.
#pragma once

#include <cstdint>

enum class [[nodiscard]] Outcome : uint8_t {
  kChanged,      // the data changed
  kUnchanged,    // nothing to do, or refused before anything changed
  kOutOfMemory,  // stopped where memory ran out; what was done so far stays
};

inline bool Changed(Outcome o) { return o == Outcome::kChanged; }

// The integer the host commands and the older call sites speak: 0 when the
// data changed, 1 otherwise.
inline int HostResult(Outcome o) { return o == Outcome::kChanged ? 0 : 1; }
