#!/usr/bin/env bash
# Runs a Windows program in the build tree's private prefix (ctest's emulator). The prefix comes
# from WINEPREFIX; it is never the user's own.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
    echo "wine-run: WINEPREFIX is not set" >&2
    exit 2
fi
. "$(dirname "$0")/wine-env.sh"
exec wine "$@"
