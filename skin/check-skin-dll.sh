#!/usr/bin/env bash
# The skin library holds resources only: no entry point, no imported DLL,
# a resource section. ./check-skin-dll.sh Studio_Midi_Tessarin_Graphics.dll
set -euo pipefail
dll=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
headers=$("$objdump" -p "$dll")
if grep -q 'DLL Name' <<<"$headers"; then
  echo "check-skin-dll: $dll imports:" >&2
  grep 'DLL Name' <<<"$headers" >&2
  exit 1
fi
grep -Eq 'AddressOfEntryPoint[[:space:]]+0+$' <<<"$headers" || { echo "check-skin-dll: $dll has an entry point" >&2; exit 1; }
"$objdump" -h "$dll" | grep -q '\.rsrc' || { echo "check-skin-dll: $dll has no resources" >&2; exit 1; }
echo "check-skin-dll: $dll holds resources only"
