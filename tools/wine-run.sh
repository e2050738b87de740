#!/usr/bin/env bash
# Runs a Windows program in the build tree's private prefix (ctest's emulator). The prefix comes
# from WINEPREFIX; it is never the user's own.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
    echo "wine-run: WINEPREFIX is not set" >&2
    exit 2
fi
# Set by the user, WINEDEBUG lets every line of Wine's through.
user_debug=${WINEDEBUG:-}
. "$(dirname "$0")/wine-env.sh"

# A program named by a path that is not there (a test program after the main job, which builds none)
# is named, with the command that builds it, before any launcher can report it in its own terms.
program=${1:-}
if [[ $program == */* && $program != [A-Za-z]:* ]] && [ ! -e "$program" ] && [ ! -e "$program.exe" ]; then
    preset=windows
    [[ $(realpath -m "$program") == */build/windows32/bin/* ]] && preset=windows32
    echo "wine-run: $program does not exist: build it first (cmake --build --preset $preset" \
        "--target $(basename "$program" .exe), or cmake --build --preset $preset for all of them)" >&2
    exit 2
fi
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
# Wine prints one notice that no debug channel governs when a volume's label is asked for and its
# device may not be read: shell32 asks for Z:'s as it writes a picked file's shortcut among the recent
# documents (unless the host sets FOS_DONTADDTORECENT).
notices=(-e '^Application could not be started' -e '^ShellExecuteEx failed')
[ -n "$user_debug" ] ||
    notices+=(-e '^wine: Read access denied for device L".*", FS volume label and serial are not available\.$')
grep -v "${notices[@]}" "$err" >&2 || true
exit "$code"
