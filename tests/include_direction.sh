#!/bin/sh
# Every include of one of the app's folders is one its own folder may include: the
# table "Folders, and what each may include" in docs/ARCHITECTURE.md is the rule.
# Names each include against it by file and line, and fails then, or when the table
# is gone or names no folder.
# Usage: include_direction.sh SOURCE_ROOT
set -eu
root=${1:?usage: include_direction.sh SOURCE_ROOT}
doc="$root/docs/ARCHITECTURE.md"
[ -r "$doc" ] || { echo "include_direction: cannot read $doc" >&2; exit 1; }

# One line a folder: the folder, then each folder it may include ("*": anything).
rules=$(awk '
    /^## Folders, and what each may include/ { on = 1; next }
    on && /^## / { exit }
    on && /^\| *`/ {
        n = split($0, col, "|")
        if (n < 5) next
        allowed = ""
        if (col[4] ~ /anything/) allowed = " *"
        else {
            rest = col[4]
            while (match(rest, /`[a-z]+\/`/)) {
                allowed = allowed " " substr(rest, RSTART + 1, RLENGTH - 3)
                rest = substr(rest, RSTART + RLENGTH)
            }
        }
        rest = col[2]
        while (match(rest, /`[a-z]+\/`/)) {
            print substr(rest, RSTART + 1, RLENGTH - 3) allowed
            rest = substr(rest, RSTART + RLENGTH)
        }
    }' "$doc")
if [ -z "$rules" ]; then
    echo "include_direction: $doc has no table \"Folders, and what each may include\" naming a folder" >&2
    exit 1
fi

status=0
folders=$(printf '%s\n' "$rules" | awk '{ print $1 }' | tr '\n' ' ')
printf '%s\n' "$rules" | {
failed=0
while read -r folder allowed; do
    [ "$allowed" = "*" ] && continue
    if [ ! -d "$root/$folder" ]; then
        echo "include_direction: the table names $folder/, which is not there" >&2
        failed=1
        continue
    fi
    find "$root/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort \
        | xargs -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]*/' \
        | awk -v self="$folder" -v allowed="$allowed" -v folders="$folders" -v root="$root/" '
            BEGIN {
                split(folders, f, " "); for (i in f) known[f[i]] = 1
                n = split(allowed, a, " "); for (i in a) ok[a[i]] = 1
                may = "its own headers"
                for (i = 1; i <= n; ++i) may = may ", " a[i] "/"
            }
            {
                file = $0; sub(/:.*/, "", file)
                rest = substr($0, length(file) + 2)
                line = rest; sub(/:.*/, "", line)
                text = substr(rest, length(line) + 2)
                inc = text; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
                target = inc; sub(/\/.*/, "", target)
                if (target == self || ok[target]) next
                if (substr(file, 1, length(root)) == root) file = substr(file, length(root) + 1)
                if (known[target])
                    printf "%s:%s: #include \"%s\": %s/ may include only %s\n", file, line, inc, self, may
                else
                    printf "%s:%s: #include \"%s\": %s/ is no folder of the table\n", file, line, inc, target
                bad = 1
            }
            END { exit bad }' || failed=1
done
exit "$failed"
} || status=1
[ "$status" -eq 0 ] && echo "include_direction: every include keeps the table's direction"
exit "$status"
