#!/usr/bin/env bash
# Guards the layering of src: every quoted #include under src/ must stay in its own folder or name a
# folder below it that the folder table of ARCHITECTURE.md lets it include. The table is the one
# statement of the layers, so the check reads it rather than keeping a second copy that could drift.
# Usage: layering.sh [repository root]; prints each violation as path:line, exits 1 on any.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

arch=ARCHITECTURE.md
[ -f "$arch" ] || { echo "layering: $root/$arch not found"; exit 1; }
[ -d src ] || { echo "layering: $root/src not found"; exit 1; }

# Files directly in src/ (the build script) belong to no folder and are left out.
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(find src -mindepth 2 -type f -print0 | LC_ALL=C sort -z)

# All in BEGIN with getline: awk's main loop never visits an empty file, so it would miss one
# under a folder the table lacks, and the file count.
awk -v arch="$arch" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
BEGIN {
    insec = 0; rows = 0
    while ((getline line < arch) > 0) {
        sub(/\r$/, "", line)
        if (line ~ /^##[ \t]+Subsystems and folders[ \t]*$/) { insec = 1; continue }
        if (insec && line ~ /^##?[ \t]/) break
        if (!insec || line !~ /^[ \t]*\|/) continue
        sub(/\|[ \t]*$/, "", line)
        n = split(line, cell, "|")
        if (n < 4) continue
        name = trim(cell[2])
        if (name !~ /^`src\/[^`\/]+`$/) continue
        name = substr(name, 6, length(name) - 6)
        # The last cell, so that a "|" in the middle cell cannot shift it.
        may = trim(cell[n])
        if (name in rank) { print "layering: " arch ": src/" name " is listed twice"; exit 1 }
        rank[name] = ++rows
        if (may == "nothing of src") continue
        if (may !~ /`/) { print "layering: " arch ": src/" name ": unreadable May include cell: " may; exit 1 }
        while (match(may, /`[^`]+`/)) {
            allowed[name, substr(may, RSTART + 1, RLENGTH - 2)] = 1
            may = substr(may, RSTART + RLENGTH)
        }
    }
    if (!insec) { print "layering: no \"## Subsystems and folders\" section in " arch; exit 1 }
    if (!rows) { print "layering: no `src/<folder>` rows in the folder table of " arch; exit 1 }

    bad = 0; incs = 0
    for (i = 1; i < ARGC; i++) {
        path = ARGV[i]
        split(path, part, "/"); own = part[2]
        if (!(own in rank)) {
            print path ":1: folder " own " is not in ARCHITECTURE.md'"'"'s folder table"; bad++
            continue
        }
        ln = 0
        while ((r = getline line < path) > 0) {
            ln++
            if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
            sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", line)
            if (!index(line, "\"")) continue
            inc = substr(line, 1, index(line, "\"") - 1); incs++
            slash = index(inc, "/")
            f = slash ? substr(inc, 1, slash - 1) : own
            if (f == own) continue
            where = path ":" ln ": includes \"" inc "\": "
            if (!(f in rank)) { print where "folder " f " is not in the folder table"; bad++ }
            else if (rank[f] > rank[own]) { print where f " is above " own; bad++ }
            else if (!((own, f) in allowed)) { print where f " is not in " own "'"'"'s May include list"; bad++ }
        }
        if (r < 0) { print path ": cannot be read"; bad++ }
        close(path)
    }
    if (bad) { print "layering: " bad " violations"; exit 1 }
    print "layering: ok, " incs " includes in " (ARGC - 1) " files"
    exit 0
}' "${files[@]}"
