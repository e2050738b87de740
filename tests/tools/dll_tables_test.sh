#!/usr/bin/env bash
# The library's export and import tables: exactly the two undecorated COM exports, and imports of
# Windows system DLLs only (no C/C++ runtime DLL beside it, no comdlg32, which is loaded by path).
#   dll_tables_test.sh OBJDUMP DLL
set -uo pipefail
objdump=$1
dll=$2
dump=$("$objdump" -p "$dll")
failures=0

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $NF; next } on { exit }' <<<"$dump" | sort | tr '\n' ' ')
if [ "$exports" = "DllCanUnloadNow DllGetClassObject " ]; then
    echo "ok: exports: $exports"
else
    echo "FAILED: exports are '$exports'"
    failures=$((failures + 1))
fi

shopt -s nocasematch
allowed='^(KERNEL32|USER32|ADVAPI32|OLE32|OLEAUT32|SHELL32|SHLWAPI|PROPSYS|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
while read -r name; do
    if [[ "$name" =~ $allowed ]]; then
        echo "ok: imports $name"
    else
        echo "FAILED: imports $name"
        failures=$((failures + 1))
    fi
done < <(awk '/DLL Name:/ { print $3 }' <<<"$dump")

# Where DLLs are searched for is the host's choice, for its whole process: the library never makes it.
search=$(grep -oE '\b(SetDefaultDllDirectories|AddDllDirectory|SetDllDirectory[AW])\b' <<<"$dump" | sort -u | tr '\n' ' ')
if [ -z "$search" ]; then
    echo "ok: imports nothing that changes the process's DLL search"
else
    echo "FAILED: imports $search"
    failures=$((failures + 1))
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
