#!/usr/bin/env bash
# Sets up what is missing, builds every preset and runs every test: the Windows tests under Wine in
# the build trees' private prefixes (x86-64, then the 32-bit hosts of the i686 build, which start the
# x86-64 build's file-manager programs), then the platform-free tests and the fuzzer natively.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

./tools/setup.sh || exit 1

status=0
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

for preset in windows windows32; do
    cmake --preset $preset >/dev/null || exit 1
    cmake --build --preset $preset || exit 1
done
for preset in windows windows32; do
    ctest --preset $preset | tee -a "$summary"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
done

cmake --preset native >/dev/null || exit 1
cmake --build --preset native || exit 1
ctest --preset native | tee -a "$summary"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

# One closing line for all runs, from ctest's own summaries.
awk '/tests passed, [0-9]+ tests? failed out of/ { failed += $4; total += $NF }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$summary"
exit $status
