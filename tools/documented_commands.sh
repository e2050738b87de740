#!/usr/bin/env bash
# Runs, as written, every command that the guides give for trying or checking a file manager, so
# that none of them can rot:
#   tools/documented_commands.sh [--list]
# The guides' code blocks (indented by four blanks) in the places below are each marked on the last
# line before them: `<!-- run -->` is run from the repository's root, after a build; `<!-- not run:
# <why> -->` is left out (the test command itself, set-up, interactive or Windows-only commands,
# synopses and values that are not commands). A block without a mark fails, and so does a marked
# block whose command fails. In a block with lines starting with `$ `, those are the commands and
# the others what they print; otherwise every line is a command, a trailing backslash joining the
# next. --list prints the commands without running them. Exit code: 0 all ran, 1 one failed or is
# unmarked.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# A file, or a file and the title of its section ("## <title>" up to the next "## ").
places=(
    "docs/protocol.md|8. Checking a file manager"
    "docs/protocol.md|9. A resident file manager"
    "tools/reference_picker/README.md"
    "tools/standin/README.md"
    "README.md"
)

list=0
[ "${1:-}" = --list ] && list=1
failures=0
ran=0

# Prints "<line number>\t<mark>\t<command>" for every command of every block of FILE (within
# SECTION when given); an unmarked block gives the mark "none".
blocks() { # file, section
    awk -v section="$2" '
        function flush() {
            if (n == 0) return
            if (mark == "none") { printf "%d\t%s\t%s\n", starts[1], mark, lines[1]; n = 0; return }
            prompted = 0
            for (i = 1; i <= n; i++) if (lines[i] ~ /^\$ /) prompted = 1
            command = ""
            for (i = 1; i <= n; i++) {
                text = lines[i]
                if (prompted) { if (text !~ /^\$ /) continue; text = substr(text, 3) }
                if (text ~ /^[ \t]*$/) continue
                if (command == "") first = starts[i]
                if (text ~ /\\$/) { command = command substr(text, 1, length(text) - 1) " "; continue }
                command = command text
                printf "%d\t%s\t%s\n", first, mark, command
                command = ""
            }
            n = 0
        }
        /^## / { flush(); inside = (section == "" || substr($0, 4) == section); last = ""; next }
        !inside && section != "" { next }
        /^    / && (n > 0 || last == "" || last ~ /^<!-- /) {
            if (n == 0) {
                mark = "none"
                if (previous ~ /^<!-- run -->$/) mark = "run"
                else if (previous ~ /^<!-- not run: .+ -->$/) mark = "not run"
            }
            lines[++n] = substr($0, 5); starts[n] = NR; last = $0; next
        }
        /^[ \t]*$/ { if (n > 0) { lines[++n] = ""; starts[n] = NR } last = ""; next }
        { flush(); previous = $0; last = $0 }
        END { flush() }
        # The mark is the last non-blank line before the block.
        BEGIN { previous = "" }
    ' "$1"
}

for place in "${places[@]}"; do
    file=${place%%|*}
    section=
    [[ $place == *"|"* ]] && section=${place#*|}
    if [ -n "$section" ] && ! grep -qxF "## $section" "$file"; then
        echo "documented_commands: $file has no section \"$section\"" >&2
        failures=$((failures + 1))
        continue
    fi
    while IFS=$'\t' read -r line mark command; do
        where="$file:$line"
        case $mark in
        none)
            echo "UNMARKED $where: $command (mark the block <!-- run --> or <!-- not run: why -->)"
            failures=$((failures + 1))
            ;;
        "not run")
            [ "$list" -eq 1 ] && echo "not run  $where: $command"
            ;;
        run)
            if [ "$list" -eq 1 ]; then
                echo "run      $where: $command"
                continue
            fi
            ran=$((ran + 1))
            out=$(timeout 300 bash -c "$command" </dev/null 2>&1)
            rc=$?
            if [ "$rc" -eq 0 ]; then
                echo "ok       $where: $command"
            else
                echo "$out" | sed 's/^/    /'
                echo "FAILED   $where (exit code $rc): $command"
                failures=$((failures + 1))
            fi
            ;;
        esac
    done < <(blocks "$file" "$section")
done
[ "$list" -eq 1 ] || echo "documented commands: $ran run, $failures failed"
[ "$failures" -eq 0 ]
