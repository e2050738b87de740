#!/usr/bin/env bash
# The release as the package target stages it for the archive and the installer: its files, every
# binary stripped, the notices of the runtime linked in, and a README that starts with installing.
#   release_archive_test.sh BUILD_DIR OBJDUMP BIN32_DIR
set -uo pipefail
build=$1
objdump=$2
if [ ! -f "$3/orvpicker32.dll" ]; then
    echo "SKIPPED: no $3/orvpicker32.dll, which the release carries: build the windows32 preset first"
    exit 77
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
. "$(dirname "$0")/../support/check.sh"

if ! cmake --install "$build" --prefix "$stage" --strip >"$stage.log" 2>&1; then
    cat "$stage.log"
    rm -f "$stage.log"
    echo "FAILED: the release could not be staged"
    exit 1
fi
rm -f "$stage.log"

expected='ARCHITECTURE.md
LICENSE.txt
README.md
THIRD-PARTY-NOTICES.txt
docs/README.md
docs/decisions.md
docs/protocol.md
docs/reference-picker.md
orvpick.exe
orvpicker.dll
orvpicker32.dll
reference-picker/orv.exe'
files=$(cd "$stage" && find . -type f | sed 's|^\./||' | sort)
check "the release holds exactly its files" eval '[ "$files" = "$expected" ]'

# Stripped: no debug sections and no symbol table (a linked mingw binary has both).
stripped() { ! "$objdump" -h "$1" | grep -q '\.debug' && ! "$objdump" -t "$1" | grep -q '^\['; }
for binary in orvpicker.dll orvpicker32.dll orvpick.exe reference-picker/orv.exe; do
    check "$binary is stripped ($(stat -c %s "$stage/$binary") bytes)" stripped "$stage/$binary"
done

# Stripping rewrote each PE header: its flags and zero time stamps must have come through (this
# objdump reads i686 images too).
hardening=$("$(dirname "$0")/image_hardening_test.sh" "$objdump" --stripped "$stage"/orvpicker.dll "$stage"/orvpicker32.dll \
    "$stage"/orvpick.exe "$stage"/reference-picker/orv.exe)
hardened=$?
grep FAILED <<<"$hardening"
check "the stripped binaries keep their hardening" test "$hardened" -eq 0

# The notices name every runtime library whose code the linker took into a shipped image (its map
# lists the archive members and objects it loaded); import entries are only a DLL's names.
maps=("$build"/bin/{orvpicker,orvpick,orv_reference}.map "$3/orvpicker.map")
for map in "${maps[@]}"; do
    check "the link map $map is there" test -f "$map"
done
runtime=$(grep -ohE '^(LOAD )?/usr/[^ ]+\.(a\([^)]*\)|o)' "${maps[@]}" 2>/dev/null | sed -E 's|^LOAD ||; s|.*/||' |
          grep -vE '^lib[a-z0-9_]+\.a\(lib[a-z0-9_]+(s[0-9]+|h|t)\.o\)$' | sed -E 's/\(.*//; s/\.a$//' | sort -u)
echo "runtime linked in: $(echo $runtime)"
for part in $runtime; do
    check "THIRD-PARTY-NOTICES names $part" grep -qF -- "$part" "$stage/THIRD-PARTY-NOTICES.txt"
done
check "the notices know at least the C++ runtime" grep -qw 'libstdc++' <<<"$runtime"

first=$(grep -m1 '^## ' "$stage/README.md")
check "the README's first section is about installing ($first)" eval '[[ "$first" == "## Install"* ]]'

echo "$failures failed"
[ "$failures" -eq 0 ]
