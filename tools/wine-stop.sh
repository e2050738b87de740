#!/usr/bin/env bash
# Stops the wineserver of one prefix, by its prefix; other prefixes' servers are left alone.
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
. "$(dirname "$0")/wine-env.sh"
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
exit 0
