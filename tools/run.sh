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
WINEPREFIX=$prefix ./tools/wine-run.sh "$bin/example_host.exe"
