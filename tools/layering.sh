#!/usr/bin/env bash
# Guards the layering of src against the folder table of ARCHITECTURE.md ("## Subsystems and
# folders"), the one statement of the layers, so that the check keeps no second copy that could drift:
# - every quoted #include under src/ stays in its own folder or names a folder below it that the
#   table lets it include (its "May include" cell);
# - the table names every .cpp and .h of src, and every file it names exists. In a row's Holds cell
#   each backticked token with an extension names files: `name.h` or `name.cpp` one file of the row's
#   folder, `name.*` every file of that folder called name plus one extension (at least one must
#   exist), `folder/name.ext` (or `folder/name.*`) the same in src/folder. Other tokens (`DialogSettings`)
#   are not file names. Other files (.def) may be named but need not be;
# - no top-level folder of src holds more than the share of src's lines that the sentence "No
#   top-level folder of `src` holds more than a quarter of ..." of that section states (a half, a
#   third, a quarter or a fifth). The lines counted are those of the .cpp and .h files under src/.
# Usage: layering.sh [repository root]; prints each violation, exits 1 on any.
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
function source(p) { return p ~ /\.(cpp|h)$/ }
BEGIN {
    insec = 0; rows = 0; prose = ""; ntok = 0
    while ((getline line < arch) > 0) {
        sub(/\r$/, "", line)
        if (line ~ /^##[ \t]+Subsystems and folders[ \t]*$/) { insec = 1; continue }
        if (insec && line ~ /^##?[ \t]/) break
        if (!insec) continue
        if (line !~ /^[ \t]*\|/) { prose = prose " " line; continue }
        sub(/\|[ \t]*$/, "", line)
        n = split(line, cell, "|")
        if (n < 4) continue
        name = trim(cell[2])
        if (name !~ /^`src\/[^`\/]+`$/) continue
        name = substr(name, 6, length(name) - 6)
        # The last cell, so that a "|" in the middle cell cannot shift it.
        may = trim(cell[n])
        holds = cell[3]
        for (c = 4; c < n; c++) holds = holds "|" cell[c]
        if (name in rank) { print "layering: " arch ": src/" name " is listed twice"; exit 1 }
        rank[name] = ++rows
        while (match(holds, /`[^`]+`/)) {
            t = substr(holds, RSTART + 1, RLENGTH - 2)
            holds = substr(holds, RSTART + RLENGTH)
            if (t !~ /^([A-Za-z0-9_-]+\/)?[A-Za-z0-9_-]+\.([A-Za-z0-9]+|\*)$/) continue
            tok[++ntok] = index(t, "/") ? "src/" t : "src/" name "/" t
            tokrow[ntok] = name
        }
        if (may == "nothing of src") continue
        if (may !~ /`/) { print "layering: " arch ": src/" name ": unreadable May include cell: " may; exit 1 }
        while (match(may, /`[^`]+`/)) {
            allowed[name, substr(may, RSTART + 1, RLENGTH - 2)] = 1
            may = substr(may, RSTART + RLENGTH)
        }
    }
    if (!insec) { print "layering: no \"## Subsystems and folders\" section in " arch; exit 1 }
    if (!rows) { print "layering: no `src/<folder>` rows in the folder table of " arch; exit 1 }
    gsub(/[ \t]+/, " ", prose)
    if (!match(prose, /No top-level folder of `src` holds more than a (half|third|quarter|fifth) of/)) {
        print "layering: " arch " states no bound (\"No top-level folder of `src` holds more than a quarter of ...\")"
        exit 1
    }
    share = substr(prose, RSTART, RLENGTH)
    share = substr(share, index(share, "more than a ") + 12); sub(/ of$/, "", share)
    parts = (share == "half") ? 2 : (share == "third") ? 3 : (share == "quarter") ? 4 : 5

    for (i = 1; i < ARGC; i++) {
        path = ARGV[i]; present[path] = 1
        stem = path; sub(/\.[^.\/]*$/, "", stem); stems[stem]++
    }

    bad = 0; incs = 0; total = 0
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
        if (source(path)) { lines[own] += ln; total += ln }
    }

    for (k = 1; k <= ntok; k++) {
        t = tok[k]
        if (t ~ /\.\*$/) {
            stem = substr(t, 1, length(t) - 2)
            if (!(stem in stems)) { print arch ": the row of src/" tokrow[k] " names " t ", which matches no file"; bad++ }
            else named[stem ".*"] = 1
        } else if (!(t in present)) { print arch ": the row of src/" tokrow[k] " names " t ", which does not exist"; bad++ }
        else named[t] = 1
    }
    for (i = 1; i < ARGC; i++) {
        path = ARGV[i]
        if (!source(path)) continue
        stem = path; sub(/\.[^.\/]*$/, "", stem)
        if (!(path in named) && !((stem ".*") in named)) { print path ": not named in " arch "'"'"'s folder table"; bad++ }
    }

    for (f in lines) if (lines[f] * parts > total) {
        printf "src/%s: %d of src'"'"'s %d lines (%.1f%%), more than a %s\n", f, lines[f], total, 100 * lines[f] / total, share
        bad++
    }

    if (bad) { print "layering: " bad " violations"; exit 1 }
    print "layering: ok, " incs " includes in " (ARGC - 1) " files, every source file named, no folder over a " share " of " total " lines"
    exit 0
}' "${files[@]}"
