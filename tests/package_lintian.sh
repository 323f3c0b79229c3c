#!/bin/sh
# package_lintian.sh BUILD_DIR: makes the Debian package from the built tree with
# cpack, as docs/INSTALLING.md does, and checks it with lintian --pedantic: any tag (error,
# warning, pedantic or info) fails, and so does an override the package carries
# without a reason. Exits 77 (skipped) when lintian or dpkg-shlibdeps is missing.
set -u
build="${1:?usage: package_lintian.sh BUILD_DIR}"
for tool in lintian dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is missing (sh scripts/install-deps.sh test installs it)"
    exit 77
  fi
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  tail -n 40 "$tmp/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb="$(ls "$tmp"/quorvel_*.deb)"
echo "package: $(basename "$deb")"
failed=0

# Lintian's own note on running as root is no tag.
lintian --pedantic --display-info --show-overrides "$deb" 2>"$tmp/lintian.err" >"$tmp/lintian.out"
grep -v 'running with root privileges' "$tmp/lintian.err"
cat "$tmp/lintian.out"
if grep -Eq '^[EWIPX]: ' "$tmp/lintian.out"; then
  echo "FAIL: lintian has tags for the package"
  failed=1
fi
# Each override (O:) comes after its reason (N: lines, lintian prints them first).
awk '/^O: / { if (!reason) { print "FAIL: no reason given for " $0; bad = 1 } }
     { reason = /^N:/ }
     END { exit bad }' "$tmp/lintian.out" || failed=1

# Each dependency once, and the plugin no linker sees among them.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
twice="$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort | uniq -d)"
[ -z "$twice" ] || { echo "FAIL: named more than once in Depends: $twice"; failed=1; }
echo "$depends" | grep -q 'qt6-qpa-plugins' || { echo "FAIL: Depends lacks qt6-qpa-plugins"; failed=1; }
# No maintainer scripts: nothing needs doing at install or removal.
scripts="$(dpkg-deb -I "$deb" | grep -Eo '(pre|post)(inst|rm)' | sort -u)"
[ -z "$scripts" ] || { echo "FAIL: maintainer scripts: $scripts"; failed=1; }

[ "$failed" -eq 0 ] && echo "lintian: clean"
exit "$failed"
