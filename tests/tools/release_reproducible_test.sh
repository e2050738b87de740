#!/usr/bin/env bash
# The package step twice from one build, the build's and the sources' files touched in between: the
# archive comes out byte for byte the same, the installer the same in its tables and files (its
# summary holds the time it was made), and no file of the release names the build tree.
#   release_reproducible_test.sh BUILD_DIR SOURCE_DIR BIN32_DIR
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
bin32=$3
for tool in wixl msidump msiextract; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is missing (./tools/setup.sh installs wixl and msitools)"
        exit 77
    fi
done
if [ ! -f "$bin32/orvpicker32.dll" ]; then
    echo "SKIPPED: no $bin32/orvpicker32.dll, which the release carries: build the windows32 preset first"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
. "$(dirname "$0")/../support/check.sh"

pack() { # output folder
    mkdir -p "$1"
    # The caller's SOURCE_DATE_EPOCH would win over the last commit's time, which this checks.
    if ! (unset SOURCE_DATE_EPOCH; cpack --config "$build/CPackConfig.cmake" -B "$1") >"$1.log" 2>&1; then
        cat "$1.log"
        echo "FAILED: the package step failed"
        exit 1
    fi
}
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

pack "$work/first"
touch "$build"/bin/orvpicker.dll "$build"/bin/orvpick.exe "$build"/bin/orv_reference.exe "$bin32/orvpicker32.dll" \
      "$source"/README.md "$source"/LICENSE "$source"/docs/protocol.md
sleep 1
pack "$work/second"

for kind in zip json; do
    check "the $kind is the same, byte for byte" cmp "$work/first/$name.$kind" "$work/second/$name.$kind"
done

# The installer: every table and stream but the summary, and the files it installs.
for run in first second; do
    mkdir -p "$work/$run.tables"
    msidump -d "$work/$run.tables" -t -s "$work/$run/$name.msi" >/dev/null 2>&1
    rm -rf "$work/$run.tables/_SummaryInformation.idt" "$work/$run.tables"/_Streams/*SummaryInformation
    (mkdir -p "$work/$run.files" && cd "$work/$run.files" && msiextract "$work/$run/$name.msi" >/dev/null 2>&1)
done
check "the installer has its tables" test -s "$work/first.tables/File.idt"
check "the installer's tables and streams are the same" diff -r "$work/first.tables" "$work/second.tables"
installed=$(cd "$work/first.files" && find . -type f | sort | tr '\n' ' ')
check "the installer's files ($installed) are the same" eval \
    '[ -n "$installed" ] && diff -r "$work/first.files" "$work/second.files"'

# The archive's times are the last commit's (or the fixed fallback outside git), in UTC.
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 1798761600)
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M')
times=$(unzip -l "$work/first/$name.zip" | awk -v top="$name/" 'index($4, top) == 1 { print $2, $3 }' | sort -u)
check "the archive's entries carry the last commit's time, $stamp (they carry: $(echo $times))" \
    test "$times" = "$stamp"

# No file of the release names the build tree, the sources or the staging folder.
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$work/first/$name.zip")
for tree in "$build" "$source" "$work"; do
    check "no released file names $tree" eval \
        '! grep -rlaF "$tree" "$work/unpacked" "$work/first.files" "$work/first/$name.json"'
done

echo "$failures failed"
[ "$failures" -eq 0 ]
