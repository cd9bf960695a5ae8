// Rounding of time values: the two ways a double becomes an integer tick or
// sample (FloorTol and RoundHalfUp), the same on every build. Any thread; no
// state.
#pragma once

#include <cstdint>

// Tolerance under which a value just below an integer counts as that integer.
inline constexpr double kFloorTolerance = 1e-9;

// floor(x + 1e-9): the integer nearest to x (ties to even), less one when it
// is above x + 1e-9. Computed in 64 bits (never a signed 32-bit conversion)
// and then truncated to 32 bits: FloorTol(2147483648.5) = 2147483648,
// FloorTol(-0.5) = 0xFFFFFFFF (callers treat the result as unsigned).
uint32_t FloorTol(double x);
// The same without the truncation, for callers that need the sign.
int64_t FloorTolWide(double x);
// f = FloorTol(x); f + 1 when x - f >= 0.5, else f (the remainder is taken
// from x itself). RoundHalfUp(2.5) = 3, RoundHalfUp(-0.5) = 0.
uint32_t RoundHalfUp(double x);
int64_t RoundHalfUpWide(double x);

// The same, inline, for the conversions that run once per event; the forms
// above call these.
namespace rounding_inline {

// The integer nearest to x, ties to even, as std::rint gives it in the
// default rounding mode, without the library call: below 2^52 adding and
// taking away 2^52 rounds to a whole number exactly once (in double
// precision, as both builds evaluate doubles); above it every double is
// whole already.
inline double NearestEven(double x) {
  constexpr double kTwo52 = 4503599627370496.0;
  if (x >= 0) return x < kTwo52 ? (x + kTwo52) - kTwo52 : x;
  return x > -kTwo52 ? (x - kTwo52) + kTwo52 : x;
}


// 2^62: beyond it FloorTol saturates, which keeps the conversion and the sums
// callers form with the result defined (an infinite quotient from a zero
// tempo or meter); no time value comes near these limits.
inline constexpr double kFloorLimit = 4611686018427387904.0;
inline constexpr int64_t kFloorLimitWide = int64_t{1} << 62;

// FloorTol before the conversion: a whole number as a double (NaN for NaN).
inline double FloorTolValue(double x) {
  const double n = NearestEven(x);
  return n > x + kFloorTolerance ? n - 1.0 : n;
}

// The conversion of a FloorTolValue outside the ordinary range.
int64_t FloorTolLimit(double n);

inline int64_t FloorTolInline(double x) {
  const double n = FloorTolValue(x);
  if (n > -kFloorLimit && n < kFloorLimit) return static_cast<int64_t>(n);
  return FloorTolLimit(n);
}

// Inside the ordinary range the converted f gives back n exactly, so the
// remainder x - f can be taken from n without converting back.
inline int64_t RoundHalfUpInline(double x) {
  const double n = FloorTolValue(x);
  if (n > -kFloorLimit && n < kFloorLimit) return static_cast<int64_t>(n) + (x - n >= 0.5 ? 1 : 0);
  const int64_t f = FloorTolLimit(n);
  return x - static_cast<double>(f) >= 0.5 ? f + 1 : f;
}


}  // namespace rounding_inline
