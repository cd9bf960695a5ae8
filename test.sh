#!/usr/bin/env bash
# Builds everything and runs every test: native unit tests (AddressSanitizer
# and UBSan), the core's unit tests again as a Windows program under Wine, the
# plug-in's export and import check, and the integration tests that drive the
# plug-in in the reference host under Wine.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
. scripts/setup.sh
smt_install_packages
jobs=${SMT_JOBS:-$(nproc)}

# The core's stricter warnings are errors here, as in CI.
echo "== build: win32-release"
cmake --preset win32-release -DSMT_WERROR=ON >/dev/null
cmake --build --preset win32-release -j "$jobs"

echo "== build: native-debug"
cmake --preset native-debug -DSMT_WERROR=ON >/dev/null
cmake --build --preset native-debug -j "$jobs"

trap smt_cleanup EXIT
smt_wine_start "$root/build" build/win32-release/qelhost.exe

echo "== tests: native"
ctest --preset native-debug -j "$jobs"

echo "== tests: recording stress under ThreadSanitizer"
cmake --preset native-tsan -DSMT_WERROR=ON >/dev/null
cmake --build --preset native-tsan -j "$jobs"
ctest --preset native-tsan

echo "== tests: win32 under Wine"
ctest --preset win32-release -j "$jobs"

if [ -x scripts/fuzz-smoke.sh ]; then
  echo "== fuzz smoke"
  scripts/fuzz-smoke.sh
fi

# The benchmark suite at tiny sizes (seconds): proves ./bench.sh runs; the
# figures themselves come from ./bench.sh at full size.
echo "== bench smoke"
./bench.sh --smoke
