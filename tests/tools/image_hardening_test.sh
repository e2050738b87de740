#!/usr/bin/env bash
# The hardening of each shipped image, read back from the image itself: dynamic base, NX and (x86-64)
# high-entropy VA, or (i686) NO_SEH with no code that registers an SEH frame, since Wine loads such
# an image without enforcing the flag; zero link time stamps; no runtime DLL of the toolchain
# (libssp-0.dll above all); for a program, no static import of a DLL that is not a known DLL; and,
# where the symbol table is still there, canaries and fortified calls.
#   image_hardening_test.sh OBJDUMP [--stripped] IMAGE...
set -uo pipefail
objdump=$1
shift
symbols=1
if [ "${1:-}" = --stripped ]; then
    symbols=0
    shift
fi
failures=0
. "$(dirname "$0")/../support/check.sh"

le32() { # file, offset: the little-endian 32-bit word there
    od -An -t u4 -j "$2" -N 4 --endian=little "$1" | tr -d ' '
}

for image in "$@"; do
    name=$(basename "$image")
    if [ ! -f "$image" ]; then
        check "$name exists" false
        continue
    fi
    headers=$("$objdump" -p "$image")
    format=$("$objdump" -f "$image" | sed -n 's/.*file format //p')
    characteristics=$((16#$(awk '/^DllCharacteristics/ { print $2 }' <<<"$headers")))
    has() { (((characteristics & $1) == $1)); }
    check "$name: dynamic base" has 0x40
    check "$name: NX compatible" has 0x100
    if [ "$format" = pei-i386 ]; then
        check "$name: NO_SEH" has 0x400
        # A frame goes on the SEH chain by a store to %fs:0, the chain's head in the TEB.
        writes=$("$objdump" -d "$image" | grep -cE ',%fs:0x0$')
        check "$name: no code stores to %fs:0 ($writes stores)" test "$writes" -eq 0
    else
        check "$name: high-entropy VA" has 0x20
    fi

    stamp=$(le32 "$image" $(($(le32 "$image" 60) + 8)))
    check "$name: the file header's time stamp is zero ($stamp)" test "$stamp" -eq 0
    exports=$(awk '/^Time\/Date stamp/ { print $NF }' <<<"$headers")
    if [ -n "$exports" ]; then
        check "$name: the export directory's time stamp is zero ($exports)" test "$((16#$exports))" -eq 0
    fi

    # A program's static imports are resolved before its main can limit the DLL search: each must be
    # a known DLL (HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs of Windows 10
    # and 11, which the loader takes from the system folder); any other is imported by delay.
    if [[ "$name" == *.exe ]]; then
        unknown=$(awk '/DLL Name:/ { print $3 }' <<<"$headers" |
            grep -viE '^(kernel32|advapi32|user32|gdi32|shell32|shlwapi|ole32|oleaut32|combase|msvcrt)\.dll$' |
            tr '\n' ' ')
        check "$name: imports only known DLLs before main ($unknown)" test -z "$unknown"
    fi

    runtime=$(awk '/DLL Name:/ { print $3 }' <<<"$headers" | grep -iE '^lib.*\.dll$' | tr '\n' ' ')
    check "$name: imports no runtime DLL of the toolchain ($runtime)" test -z "$runtime"

    if [ "$symbols" -eq 1 ]; then
        table=$("$objdump" -t "$image")
        check "$name: canaries (__stack_chk_fail, __stack_chk_guard)" \
            eval 'grep -qE " _?__stack_chk_fail$" <<<"$table" && grep -qE " _?__stack_chk_guard$" <<<"$table"'
        fortified=$(grep -oE ' _?__[a-z]+_chk$' <<<"$table" | grep -v stack_chk | sort -u | tr -d ' ' | tr '\n' ' ')
        check "$name: fortified calls ($fortified)" test -n "$fortified"
    fi
done

echo "$failures failed"
[ "$failures" -eq 0 ]
