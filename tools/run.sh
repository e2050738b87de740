#!/usr/bin/env bash
# The main job: sets up what is missing, builds the library, prepares a private Wine prefix with the
# library registered for the system's dialog classes, and runs the example host in it: it obtains the
# dialogs through COM and picks a file.
#   run.sh                  the pick is served by the file manager (here the stand-in)
#   run.sh --system-dialog  "Disabled" is set: the system's own dialog serves, and the host closes it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

./tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
bin=build/windows/bin
prefix=$root/build/windows/wineprefix
./tools/wine-prefix.sh "$prefix" "$bin/orvpicker.dll" "$bin/prefix_warmup.exe"
trap './tools/wine-stop.sh "$prefix"' EXIT

# Until a file manager is installed in the prefix, the stand-in plays the user: it opens in picker
# mode, reports its window, and chooses a file.
script=$root/build/windows/example-pick.txt
cat > "$script" <<'SCRIPT'
connect
expect go
send ready	$WINDOW
send ok	1	C:\\windows\\win.ini
SCRIPT
winpath() { echo "Z:$(realpath "$1" | sed 's|/|\\|g')"; }
mode=--pick
if [ "${1:-}" = "--system-dialog" ]; then
    mode=--system-dialog
    WINEPREFIX=$prefix ./tools/wine-run.sh reg add 'HKCU\Software\orv\FilePicker' /v Disabled /t REG_DWORD /d 1 /f \
        >/dev/null 2>&1
    trap 'WINEPREFIX=$prefix ./tools/wine-run.sh reg delete "HKCU\\Software\\orv\\FilePicker" /v Disabled /f \
        >/dev/null 2>&1; ./tools/wine-stop.sh "$prefix"' EXIT
fi
WINEPREFIX=$prefix ORVPICK_EXE=$(winpath "$bin/orv_standin.exe") ORVPICK_EXTRA="\"$(winpath "$script")\"" \
    ./tools/wine-run.sh "$bin/example_host.exe" "$mode"
