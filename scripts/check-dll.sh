#!/usr/bin/env bash
# Fails unless the plug-in is a PE for i386 that exports the four entry points
# under their plain names and imports nothing but system DLLs.
set -euo pipefail
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail() { echo "check-dll: $dll: $*" >&2; exit 1; }
grep -q 'file format pei-i386' <<<"$dump" || fail "not a PE for i386"
exports=$(awk '/\[Ordinal\/Name Pointer\] Table|\[Name Pointer\/Ordinal\] Table/{t=1; next} t && /^[ \t]*\[ *[0-9]+\]/{print $NF} t && /^$/{t=0}' <<<"$dump" | sort -u)
for name in FxInit FxMainHandler FxProcessBuffer FxChangePosition; do
  grep -qx "$name" <<<"$exports" || fail "does not export $name"
done
allowed='^(KERNEL32|USER32|GDI32|WINMM|COMDLG32|COMCTL32|SHELL32|ADVAPI32|OLE32|MSVCRT|SHLWAPI|VERSION)\.DLL$'
while read -r imported; do
  upper=$(tr '[:lower:]' '[:upper:]' <<<"$imported")
  [[ $upper =~ $allowed ]] || fail "imports $imported, which is not a system DLL"
done < <(awk '/DLL Name:/{print $3}' <<<"$dump")
echo "check-dll: $dll: i386, exports the four entry points, imports only system DLLs"
