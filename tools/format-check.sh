#!/usr/bin/env bash
# Checks that every .cpp and .h of src, tools, tests and examples is as clang-format leaves it under
# the root's .clang-format. Called by that exact name: other versions format the same file differently.
# Usage: format-check.sh [repository root]; names each file that is not formatted, exits 1 on any.
# `clang-format-14 -i FILE...` formats them.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "format: $formatter not found (tools/setup.sh installs it)"; exit 1; }
[ -f .clang-format ] || { echo "format: $root/.clang-format not found"; exit 1; }

files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(find src tools tests examples -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | LC_ALL=C sort -z)
[ ${#files[@]} -gt 0 ] || { echo "format: no sources found under $root"; exit 1; }

# One run over all files; each misformatted spot is reported as "file:line:col: error: ...".
set +e
report=$("$formatter" --style=file --dry-run --Werror "${files[@]}" 2>&1)
status=$?
set -e
bad=$(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p' | LC_ALL=C sort -u)
if [ -n "$bad" ]; then
    printf '%s\n' "$bad" | sed 's/$/: not formatted/'
    echo "format: $(printf '%s\n' "$bad" | wc -l) of ${#files[@]} files not formatted ($formatter -i formats them)"
    exit 1
fi
if [ "$status" -ne 0 ]; then
    # A failure that named no file (a bad .clang-format, say) must not pass.
    printf '%s\n' "$report"
    echo "format: $formatter failed (status $status)"
    exit 1
fi
echo "format: ok, ${#files[@]} files"
