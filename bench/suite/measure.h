// Small helpers shared by the suite's figure benchmarks: a monotonic clock in
// seconds, order statistics of a sample of timings, and the size settings
// (full size, or the tiny smoke sizes when SMT_BENCH_SMOKE is set).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace suite {

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The q-quantile (0..1) of `v` by the nearest-rank rule: the smallest value
// with at least q of the sample at or below it. Sorts `v`.
inline double Quantile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double rank = std::ceil(q * static_cast<double>(v.size()));
  const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return v[std::min(index, v.size() - 1)];
}
inline double Median(std::vector<double> v) { return Quantile(v, 0.5); }

inline bool Smoke() {
  const char* s = std::getenv("SMT_BENCH_SMOKE");
  return s != nullptr && *s != '\0' && std::string(s) != "0";
}

inline std::string EnvOr(const char* name, const std::string& fallback) {
  const char* s = std::getenv(name);
  return s != nullptr && *s != '\0' ? std::string(s) : fallback;
}

}  // namespace suite
