#!/usr/bin/env bash
# Sets up what is missing, builds both presets and runs every test: the Windows tests under Wine in
# the build tree's private prefix, then the platform-free tests and the fuzzer natively.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

./tools/setup.sh || exit 1

status=0
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows || exit 1
ctest --preset windows | tee -a "$summary"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

cmake --preset native >/dev/null || exit 1
cmake --build --preset native || exit 1
ctest --preset native | tee -a "$summary"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

# One closing line for both runs, from ctest's own summaries.
awk '/tests passed, [0-9]+ tests? failed out of/ { failed += $4; total += $NF }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$summary"
exit $status
