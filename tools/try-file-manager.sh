#!/usr/bin/env bash
# Tries a file manager with a real host under Wine:
#   tools/try-file-manager.sh <path-to-exe> [<host exe> [<host arguments>...]]
# The host (by default the example host picking a file: example_host.exe --pick) runs in the build's
# private prefix, where the library is registered, and the library starts the program named here
# (ORVPICK_EXE); ORVPICK_EXTRA, when set, is appended to its command line. The host runs with a
# limited token through orv_limited.exe: under Wine every process is elevated, and an elevated host
# ignores ORVPICK_EXE, ORVPICK_EXTRA and the log, starts no picker here and shows the system's dialog,
# which on the null display nobody sees and which waits for ever.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ORV_BIN:-$root/build/windows/bin}
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}

if [ $# -lt 1 ]; then
    echo "usage: $0 <path-to-exe> [<host exe> [<host arguments>...]]" >&2
    exit 2
fi
exe=$1
shift
if [ $# -eq 0 ]; then
    set -- "$bin/example_host.exe" --pick
fi
for file in "$bin/orvpicker.dll" "$bin/orv_limited.exe" "$1"; do
    if [ ! -f "$file" ]; then
        echo "try-file-manager: $file is missing; build first (cmake --build --preset windows)" >&2
        exit 2
    fi
done
if [[ $exe != [A-Za-z]:* ]]; then
    if [ ! -f "$exe" ]; then
        echo "try-file-manager: no file $exe" >&2
        exit 2
    fi
    exe="Z:$(realpath "$exe" | sed 's|/|\\|g')"
fi
if [ ! -f "$WINEPREFIX/.orv-prefix" ] || [ ! -f "$WINEPREFIX/.orv-ready" ]; then
    "$root/tools/wine-prefix.sh" "$WINEPREFIX" "$bin/orvpicker.dll" "$bin/prefix_warmup.exe" >/dev/null || exit 2
fi
ORVPICK_EXE=$exe ORV_LIMITED=$bin/orv_limited.exe exec "$root/tools/wine-run.sh" "$@"
