#!/usr/bin/env bash
# The commands that take WINEPREFIX from the user never change a prefix that the project's scripts
# did not make: one of the user's (no mark) and one that an older version prepared (only
# .orv-ready) are refused with exit code 2 and the reason, and are left byte for byte as they were.
#   prefix_guard_test.sh TOOLS_DIR PROGRAM_EXE
set -uo pipefail
tools=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

for kind in own older; do
    prefix=$dir/$kind
    mkdir -p "$prefix/drive_c"
    echo 'WINE REGISTRY Version 2' >"$prefix/user.reg"
    [ "$kind" = older ] && touch "$prefix/.orv-ready"
    before=$(cd "$prefix" && find . -printf '%p %s\n' | sort && cat user.reg)
    for command in conformance.sh try-file-manager.sh; do
        out=$(WINEPREFIX=$prefix "$tools/$command" "$program" 2>&1)
        rc=$?
        want='did not make'
        [ "$kind" = older ] && want='prepared by an older version'
        if [ "$rc" -ne 2 ] || ! grep -q "$want" <<<"$out"; then
            echo "$out"
            echo "^^^ $command, $kind prefix: wanted exit code 2 and '$want', got $rc"
            failures=$((failures + 1))
        fi
        after=$(cd "$prefix" && find . -printf '%p %s\n' | sort && cat user.reg)
        if [ "$before" != "$after" ]; then
            echo "^^^ $command changed the $kind prefix:"
            diff <(echo "$before") <(echo "$after")
            failures=$((failures + 1))
        fi
    done
done
echo "$failures failed"
[ "$failures" -eq 0 ]
