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
    set -- "$limited" "$@"
fi

# On a loaded machine Wine now and then fails to start a program at all ("ShellExecuteEx failed:
# Internal error": the new process died in its start-up, before any of its code ran). Such a start is
# tried again. The error output goes to a file and is copied out at the end: through a pipe, the
# session's processes that Wine starts on the way (and that inherit it) would hold the run open.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for attempt in 1 2 3; do
    set +e
    wine "$@" 2>"$err"
    code=$?
    set -e
    if [ "$code" -eq 0 ] || ! grep -q '^ShellExecuteEx failed: Internal error' "$err"; then
        break
    fi
    echo "wine-run: Wine could not start $1 (internal error), attempt $attempt" >&2
    sleep 0.2
done
grep -v -e '^Application could not be started' -e '^ShellExecuteEx failed' "$err" >&2 || true
exit "$code"
