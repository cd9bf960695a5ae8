// The one entry point of the benchmark program; the benchmarks register
// themselves from their own files.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
