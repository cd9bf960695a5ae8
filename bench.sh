#!/usr/bin/env bash
# Measures the plug-in's hot paths against their physical limits and against
# other programs doing the same work, in one run, and prints one table: each
# figure's value, its reference, the ratio, the target and pass or miss.
#   ./bench.sh [--smoke] [--json FILE] [--peer-timeout SECONDS]
# --smoke runs every figure at tiny sizes (seconds; the figures then mean
# nothing, it only proves the suite runs). Installs the peers it compares
# with (libsmf, midicsv, mido, the npm midi-file pinned in bench/peers) and
# builds the native-release benchmarks first. The window repaint figures run
# the win32-release build in qelhost.exe under Wine: built here when the
# cross toolchain and wine are installed (./test.sh installs them), else
# those rows say what they wait for.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

args=()
smoke=0
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; args+=(--smoke) ;;
    --json) args+=(--json "$(realpath -m "$2")"); shift ;;
    --peer-timeout) args+=(--peer-timeout "$2"); shift ;;
    *) echo "usage: ./bench.sh [--smoke] [--json FILE] [--peer-timeout SECONDS]" >&2; exit 2 ;;
  esac
  shift
done

. scripts/setup.sh
# Only what the benchmarks need: no cross toolchain or Wine.
SMT_PACKAGES=(cmake ninja-build g++ libbenchmark-dev pkg-config python3
  libsmf-dev midicsv python3-mido libfluidsynth-dev fluid-soundfont-gm libcairo2-dev libfontconfig-dev
  libstb-dev)
command -v npm >/dev/null || SMT_PACKAGES+=(npm)
command -v node >/dev/null || SMT_PACKAGES+=(nodejs)
smt_install_packages

build="$root/build/native-release"
work="$build/bench-suite"
mkdir -p "$work"
if [ ! -d bench/peers/node_modules/midi-file ]; then
  echo "bench: npm ci in bench/peers"
  (cd bench/peers && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

echo "bench: building smt_bench (native-release)"
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target smt_bench qvx -j "${SMT_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log"; exit 1; }
g++ -O2 -std=c++20 -Wall -Wextra bench/suite/gen_inputs.cpp -o "$work/gen_inputs"
# shellcheck disable=SC2046
cc -O2 -Wall -Wextra bench/peers/libsmf_peer.c $(pkg-config --cflags --libs smf) -o "$work/libsmf_peer"

win32_args=()
if command -v wine >/dev/null && command -v i686-w64-mingw32-g++-posix >/dev/null; then
  echo "bench: building qelhost.exe and the plug-in (win32-release)"
  if cmake --preset win32-release >"$work/build-win32.log" 2>&1 &&
    cmake --build --preset win32-release -j "${SMT_JOBS:-$(nproc)}" >>"$work/build-win32.log" 2>&1; then
    smt_display
    smt_wine_prefix "$root/build"
    trap smt_cleanup EXIT
    smt_wine_warm "$root/build/win32-release/qelhost.exe"
    win32_args=(--win32 "$root/build/win32-release")
  else
    tail -20 "$work/build-win32.log"
    echo "bench: the win32 build failed; the window rows are left out"
  fi
fi

/usr/bin/python3 bench/suite/run_suite.py --bench "$build/smt_bench" --build "$work" \
  --work "$work/run$([ $smoke = 1 ] && echo -smoke)" --qvx "$build/qvx" "${win32_args[@]}" "${args[@]}"
