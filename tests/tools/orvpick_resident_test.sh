#!/usr/bin/env bash
# What status says about the resident file manager: none, the one that runs and serves, one of
# another image that Show refuses, and that an elevated console never uses one. In a fresh prefix:
#   orvpick_resident_test.sh TEMPLATE BIN_DIR TOOLS_DIR
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh" "$@"
picker=$(win "$bin/orv_reference.exe")
export ORVPICK_EXE=$picker

orvpick status
check "none runs" has "  none runs: every Show starts the file manager"

out=$(mktemp)
"$tools/wine-run.sh" "$bin/orv_reference.exe" --resident --cancel </dev/null >"$out" 2>/dev/null &
runner=$!
resident=
for _ in $(seq 150); do
    resident=$(tr -d '\r' <"$out" | sed -n 's/^orv: the resident \([0-9]*\) serves on .*/\1/p')
    [ -n "$resident" ] && break
    sleep 0.1
done
check "the resident started" test -n "$resident"

orvpick status
pattern="  running:      process $resident, $(sed 's/\\/\\\\/g' <<<"$picker"), session [0-9]*"
check "the resident is named" eval 'grep -qx "$pattern" <<<"$OUT"'
check "it serves 64-bit programs; no library of ours serves 32-bit ones" eval \
    'has "  64-bit:       it serves their Shows" && has "  32-bit:       not served by orvpicker"'

ORVPICK_EXE=$(win "$bin/orv_standin.exe") orvpick status
standin=$(win "$bin/orv_standin.exe")
check "another file manager's programs refuse it" has \
    "  64-bit:       refused, not the file manager this Show would start: $standin; Show starts the file manager"

ORV_FULL_TOKEN=1 orvpick status
check "an elevated console never uses it" has \
    "  not used: an elevated program never hands its Show to a running file manager"

wine taskkill /pid "$resident" >/dev/null 2>&1
wait "$runner"
rm -f "$out"
finish
