#!/bin/sh
# The include check on a small tree of its own: it names an include against its
# table by file and line and fails; it fails without a table; it passes a tree that
# keeps the direction.
# Usage: include_direction_fixture.sh CHECK_SCRIPT
set -u
check=${1:?usage: include_direction_fixture.sh CHECK_SCRIPT}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "include_direction_fixture: $1"; echo "--- its output:"; cat "$tree/out"; exit 1; }

mkdir -p "$tree/docs" "$tree/low" "$tree/high/sub" "$tree/tests"
cat > "$tree/docs/ARCHITECTURE.md" <<'DOC'
# Fixture

## Folders, and what each may include

| folder | what lives there | may include |
|---|---|---|
| `high/` | the top | `low/`; Qt Core |
| `low/` | a leaf | none |
| `tests/` | tests | anything |

## After
| `low/` | a row of another table | `high/` |
DOC
printf '#pragma once\n' > "$tree/low/Leaf.h"
printf '#include "high/sub/Top.h"\n#include "low/Leaf.h"\n#include <QString>\n#include "Local.h"\n' > "$tree/high/sub/Top.cpp"
printf '#pragma once\n#include "low/Leaf.h"\n' > "$tree/high/sub/Top.h"
printf '#include "high/sub/Top.h"\n' > "$tree/tests/test_top.cpp"

sh "$check" "$tree" > "$tree/out" 2>&1 || fail "a tree that keeps the direction was refused"

printf '#pragma once\n\n  #  include "high/sub/Top.h"\n' > "$tree/low/Leaf.h"
printf '#include "elsewhere/Thing.h"\n' >> "$tree/high/sub/Top.h"
if sh "$check" "$tree" > "$tree/out" 2>&1; then fail "an include against the table passed"; fi
grep -qF 'low/Leaf.h:3: #include "high/sub/Top.h": low/ may include only its own headers' "$tree/out" \
    || fail "the include against the table is not named by file and line"
grep -qF 'high/sub/Top.h:3: #include "elsewhere/Thing.h": elsewhere/ is no folder of the table' "$tree/out" \
    || fail "an include of a folder the table does not name is not refused"

sed -i 's/^## Folders, and what each may include$/## Folders/' "$tree/docs/ARCHITECTURE.md"
if sh "$check" "$tree" > "$tree/out" 2>&1; then fail "a tree whose table is gone passed"; fi
grep -q 'has no table' "$tree/out" || fail "a missing table is not said"
echo "include_direction_fixture: passed"
