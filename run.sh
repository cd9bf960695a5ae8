#!/usr/bin/env bash
# The main job: the plug-in in the reference host under Wine. Builds the
# Windows deliverables, then runs qelhost.exe with a bundled script and leaves
# the host log and the played-message log in out/.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
. scripts/setup.sh
smt_install_packages

echo "== build: win32-release"
cmake --preset win32-release >/dev/null
cmake --build --preset win32-release -j "$(nproc)"

smt_wine_prefix "$root/build"
smt_display
trap smt_cleanup EXIT
smt_wine_warm

script="$root/tools/qelhost/scripts/demo.qhs"
out="$root/out"
mkdir -p "$out"
rm -f "$out/host.log" "$out/played.csv"

echo "== run: qelhost.exe --script tools/qelhost/scripts/demo.qhs"
status=0
# From out/, so that whatever the host and the plug-in write relative to the
# working folder lands there too.
(cd "$out" && wine "$root/build/win32-release/qelhost.exe" \
  --script ../tools/qelhost/scripts/demo.qhs --log host.log --played played.csv) || status=$?

echo
echo "host log:        $out/host.log ($(wc -l <"$out/host.log" 2>/dev/null || echo 0) lines)"
echo "played messages: $out/played.csv ($(wc -l <"$out/played.csv" 2>/dev/null || echo 0) messages, port,sample,status,data1,data2)"
if [ "$status" -ne 0 ]; then
  echo "qelhost.exe failed with exit code $status" >&2
  exit "$status"
fi
