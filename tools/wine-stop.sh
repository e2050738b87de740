#!/usr/bin/env bash
# Stops the wineserver of one prefix, by its prefix; other prefixes' servers are left alone.
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
. "$(dirname "$0")/wine-env.sh"
# Only the last run still using the prefix stops its server.
runs="$WINEPREFIX/.runs"
rm -f "$runs/$PPID"
for mark in "$runs"/*; do
    [ -e "$mark" ] || continue
    if kill -0 "$(basename "$mark")" 2>/dev/null; then
        exit 0
    fi
    rm -f "$mark"
done
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
exit 0
