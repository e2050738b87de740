#!/usr/bin/env bash
# Makes the release from a clone in one step: sets up what is missing, builds the shipped programs in
# both Windows presets (the archive and the installer carry orvpicker32.dll too) and runs the package
# step, which leaves the archive, the installer and cpack's description of them in build/windows.
#   tools/package.sh
# The same sources give the same archive: the package step takes its times from the last commit.
# Exit codes: 0 made, 1 a step failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
trap 'echo "package: error (the step above failed)" >&2; exit 1' ERR

./tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target orvpicker orvpick orv_reference
cmake --preset windows32 >/dev/null
cmake --build --preset windows32 --target orvpicker
# cpack itself: the package target would build the tests first.
(cd build/windows && cpack --config CPackConfig.cmake)
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' build/windows/CPackConfig.cmake)
echo "package: build/windows/$name.zip, build/windows/$name.msi and build/windows/$name.json"
