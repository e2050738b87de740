#!/usr/bin/env bash
# Runs a Windows program in the build tree's private prefix (ctest's emulator). The prefix comes
# from WINEPREFIX; it is never the user's own.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
    echo "wine-run: WINEPREFIX is not set" >&2
    exit 2
fi
. "$(dirname "$0")/wine-env.sh"
# Under Wine every process is elevated, and an elevated host ignores the user's settings: programs
# run with the limited token through orv_limited.exe beside them (ORV_LIMITED names another one),
# unless ORV_FULL_TOKEN is set.
limited=${ORV_LIMITED:-$(dirname "${1:-.}")/orv_limited.exe}
if [ -z "${ORV_FULL_TOKEN:-}" ] && [ -f "$limited" ] && [ "$(basename "${1:-.}")" != orv_limited.exe ]; then
    exec wine "$limited" "$@"
fi
exec wine "$@"
