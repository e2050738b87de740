#!/usr/bin/env bash
# Checks a file manager against the picker protocol, starting it exactly as the library does:
#   tools/conformance.sh [--save] [--hold <ms>] [--refuse-ok] [--overwrite accept|refuse|ask] [--live]
#                        [--controls] [--close-window] <path-to-exe> [extra]
#   tools/conformance.sh --resident [the options above] <path-to-exe> [extra]   (a resident file
#                        manager: extra is its whole command line after the program)
# The path may be a Linux path or a Windows one; extra is appended to its command line unchanged
# (one argument; several are joined by blanks). Runs in the build's private Wine prefix unless
# WINEPREFIX names a new folder or a prefix these scripts made (docs/protocol.md, section 8).
# Exit code: 0 all checks passed, 1 a check failed, 2 bad use or a prefix it may not use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ORV_BIN:-$root/build/windows/bin}
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}

flags=()
while [ $# -gt 0 ] && [[ $1 == --* ]]; do
    # The options with a value take the next word with them.
    if { [ "$1" = --hold ] || [ "$1" = --overwrite ]; } && [ $# -ge 2 ]; then
        flags+=("$1" "$2")
        shift 2
    else
        flags+=("$1")
        shift
    fi
done
if [ $# -lt 1 ]; then
    echo "usage: $0 [--save] [--hold <ms>] [--refuse-ok] [--overwrite accept|refuse|ask] [--live] [--controls]" \
        "[--close-window]" \
        "<path-to-exe> [extra]" >&2
    echo "       $0 --resident [the options above] <path-to-exe> [extra]" >&2
    exit 2
fi
exe=$1
shift
extra="$*"
if [ ! -f "$bin/orv_conformance.exe" ]; then
    echo "conformance: $bin/orv_conformance.exe is missing; build first (cmake --build --preset windows)" >&2
    exit 2
fi
if [[ $exe != [A-Za-z]:* ]]; then
    if [ ! -f "$exe" ]; then
        echo "conformance: no file $exe" >&2
        exit 2
    fi
    exe="Z:$(realpath "$exe" | sed 's|/|\\|g')"
fi
# wine-prefix.sh makes a new prefix or takes one of the project's, and refuses any other with its
# reason: a prefix of the user's is never changed.
if [ ! -f "$WINEPREFIX/.orv-prefix" ] || [ ! -f "$WINEPREFIX/.orv-ready" ]; then
    "$root/tools/wine-prefix.sh" "$WINEPREFIX" "$bin/orvpicker.dll" "$bin/prefix_warmup.exe" >/dev/null || exit 2
fi
. "$root/tools/wine-env.sh"
args=("${flags[@]}" "$exe")
[ -n "$extra" ] && args+=("$extra")
# No terminal for the program under test: one that would wait for a person answers by itself or not
# at all, and the hold decides.
exec "$root/tools/wine-run.sh" "$bin/orv_conformance.exe" "${args[@]}" </dev/null
