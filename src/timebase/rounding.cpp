/*
 * Gives the inline rounding code its out-of-line callers and supplies its saturating case.
 */
#include "timebase/rounding.h"

namespace rounding_inline {

// Infinities give plus or minus 2^62. NaN needs its own test, as it fails the comparison and would
// give the negative limit.
int64_t FloorTolLimit(double n) {
  if (!(n == n)) return 0;  // NaN
  return n >= kFloorLimit ? kFloorLimitWide : -kFloorLimitWide;
}

}  // namespace rounding_inline

using rounding_inline::FloorTolInline;
using rounding_inline::RoundHalfUpInline;

int64_t FloorTolWide(double x) { return FloorTolInline(x); }

uint32_t FloorTol(double x) { return static_cast<uint32_t>(static_cast<uint64_t>(FloorTolInline(x))); }

int64_t RoundHalfUpWide(double x) { return RoundHalfUpInline(x); }

uint32_t RoundHalfUp(double x) { return static_cast<uint32_t>(static_cast<uint64_t>(RoundHalfUpInline(x))); }
