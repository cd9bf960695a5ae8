#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its corpus
# (fuzz/corpus/NAME/) and then for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
sources=(fuzz/*.cpp)
[ ${#sources[@]} -gt 0 ] || { echo "fuzz: no targets"; exit 0; }
seconds=${SMT_FUZZ_SECONDS:-10}
cmake --preset fuzz >/dev/null
for src in "${sources[@]}"; do
  name=$(basename "$src" .cpp)
  cmake --build --preset fuzz --target "fuzz_$name" -j "${SMT_JOBS:-$(nproc)}" >/dev/null
  corpus="fuzz/corpus/$name"
  work="build/fuzz/corpus-$name"
  rm -rf "$work"; mkdir -p "$work"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  echo "fuzz: $name (${seconds}s)"
  "build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "$work" >"build/fuzz/$name.log" 2>&1 || {
      tail -40 "build/fuzz/$name.log"; echo "fuzz: $name failed"; exit 1; }
done
echo "fuzz: all targets ran clean"
