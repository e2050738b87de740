#!/usr/bin/env bash
# The main job: sets up what is missing, builds everything, installs a demo copy of the library with
# the reference picker as orv.exe beside it in a private Wine prefix (registered for the system's
# dialog classes), and runs the example host: it obtains both dialogs through COM and picks a file.
#   run.sh                  the reference picker serves the pick: interactive when a terminal is
#                           attached, otherwise it chooses C:\windows\win.ini by itself
#   run.sh --system-dialog  "Disabled" is set: the system's own dialog serves, and the host closes it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

./tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
bin=build/windows/bin

# The demo's own folder and prefix: the tests' prefix keeps a library with no orv.exe beside it.
demo=build/windows/demo
prefix=$root/build/windows/demoprefix
mkdir -p "$demo"
cp "$bin/orvpicker.dll" "$demo/orvpicker.dll"
cp "$bin/orv_reference.exe" "$demo/orv.exe"
cp "$bin/example_host.exe" "$demo/example_host.exe"
# The host runs with the limited token, as a user's programs do (an elevated host ignores ORVPICK_EXTRA).
export ORV_LIMITED=$root/$bin/orv_limited.exe
./tools/wine-prefix.sh "$prefix" "$demo/orvpicker.dll" "$bin/prefix_warmup.exe" >/dev/null
trap './tools/wine-stop.sh "$prefix"' EXIT

mode=--pick
extra=""
if [ "${1:-}" = "--system-dialog" ]; then
    mode=--system-dialog
    WINEPREFIX=$prefix ./tools/wine-run.sh reg add 'HKCU\Software\orv\FilePicker' /v Disabled /t REG_DWORD /d 1 /f \
        >/dev/null 2>&1
    trap 'WINEPREFIX=$prefix ./tools/wine-run.sh reg delete "HKCU\\Software\\orv\\FilePicker" /v Disabled /f \
        >/dev/null 2>&1; ./tools/wine-stop.sh "$prefix"' EXIT
elif [ ! -t 0 ] || [ ! -t 1 ]; then
    extra='--choose C:\windows\win.ini'
fi
echo "example host: $demo/example_host.exe $mode (file manager: $demo/orv.exe${extra:+ $extra})"
WINEPREFIX=$prefix ORVPICK_EXTRA="$extra" ./tools/wine-run.sh "$demo/example_host.exe" "$mode"
