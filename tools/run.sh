#!/usr/bin/env bash
# The main job: sets up what is missing, builds the library, prepares a private Wine prefix with the
# library registered for the system's dialog classes, and runs the example host in it.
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
WINEPREFIX=$prefix ORVPICK_EXE=$(winpath "$bin/orv_standin.exe") ORVPICK_EXTRA="\"$(winpath "$script")\"" \
    ./tools/wine-run.sh "$bin/example_host.exe" --pick
