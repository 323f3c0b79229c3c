#!/bin/sh
# package_install.sh BUILD_DIR: makes the Debian package with cpack, installs it
# system-wide with apt-get (its dependencies are the build's, already there),
# checks the installed programs, man pages and completion, then purges it and
# checks that no file of it is left. It purges on every way out, a failure or a
# signal included. Exits 77 (skipped) where it cannot run: not root, no dpkg or
# apt-get, or a quorvel package already installed, which it leaves alone.
set -u
build="${1:?usage: package_install.sh BUILD_DIR}"
for tool in dpkg apt-get dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is missing"
    exit 77
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package system-wide needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q installed; then
  echo "SKIP: a quorvel package is already installed here; it is left alone"
  exit 77
fi

tmp="$(mktemp -d)"
installed=0
# Other package work on the machine may hold dpkg's lock for a while.
# In the background, so that a signal's trap runs at once and can wait for it.
apt_pid=""
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -q -y "$@" &
  apt_pid=$!
  wait "$apt_pid"
  apt_status=$?
  apt_pid=""
  return "$apt_status"
}
purge() {
  [ "$installed" -eq 1 ] || return 0
  installed=0
  # An install that a signal came in the middle of ends first.
  if [ -n "$apt_pid" ]; then
    while kill -0 "$apt_pid" 2>/dev/null; do sleep 0.2; done
    apt_pid=""
  fi
  # Also a half-done install: whatever dpkg has of it goes.
  dpkg-query -W quorvel >/dev/null 2>&1 || return 0
  apt_get purge quorvel >"$tmp/purge.log" 2>&1 || { tail -n 20 "$tmp/purge.log"; echo "FAIL: apt-get purge quorvel"; return 1; }
}
finish() {
  status=$?
  purge || status=1
  rm -rf "$tmp"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  tail -n 40 "$tmp/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb="$(ls "$tmp"/out/quorvel_*.deb)"

# What is there before, to tell what the package leaves behind.
snapshot() { find /usr /etc /opt /var/lib/dpkg/info -path /usr/src -prune -o -print 2>/dev/null | sort; }
snapshot >"$tmp/before"

installed=1
if ! apt_get install "$deb" >"$tmp/install.log" 2>&1; then
  tail -n 30 "$tmp/install.log"
  fail "apt-get install $(basename "$deb")"
  exit 1
fi
dpkg -L quorvel >"$tmp/files"

# The programs from the PATH, as a user has them.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM quorvel --version 2>&1)"
case "$version" in "quorvel "[0-9]*) ;; *) fail "quorvel --version: $version" ;; esac
[ "$(command -v quorvel)" = /usr/bin/quorvel ] || fail "quorvel is not /usr/bin/quorvel"
for p in quorvel-ctl quorvel-robot; do
  out="$($p --version 2>&1)"
  [ "$out" = "$p ${version#quorvel }" ] || fail "$p --version: $out"
done
for page in quorvel quorvel-ctl quorvel-robot; do
  [ "$(man -w "$page" 2>/dev/null)" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page"
done
[ -s /usr/share/bash-completion/completions/quorvel-ctl ] || fail "no bash completion for quorvel-ctl"
[ -x /usr/libexec/quorvel/quorvel-guard ] || fail "no guardian program"
[ -s /usr/lib/quorvel/quorvel-remote.so ] || fail "no phone remote module"

purge || failed=1
if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q installed; then
  fail "quorvel is still installed after the purge"
fi
while IFS= read -r f; do
  [ -d "$f" ] && continue
  [ -e "$f" ] || [ -L "$f" ] && fail "left behind: $f"
done <"$tmp/files"
snapshot >"$tmp/after"
# Only what bears its name: other work on the machine may change the system meanwhile.
left="$(comm -13 "$tmp/before" "$tmp/after" | grep -i quorvel || true)"
[ -z "$left" ] || fail "new after the purge: $(echo "$left" | head -n 20)"

[ "$failed" -eq 0 ] && echo "installed, checked and purged: nothing left"
exit "$failed"
