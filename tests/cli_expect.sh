#!/bin/sh
# cli_expect.sh STATUS PATTERN... -- COMMAND [ARG...]
# Runs COMMAND as from a plain terminal with no display (no DISPLAY, WAYLAND_DISPLAY
# or QT_QPA_PLATFORM) and checks its exit status and its output (stdout and stderr
# together): every PATTERN (an extended regular expression) must match a line, and
# no line may match a PATTERN written as !PATTERN. Prints the output on failure.
set -u
want="$1"
shift
patterns=""
while [ "$1" != "--" ]; do
    patterns="$patterns
$1"
    shift
done
shift
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" 2>&1)
status=$?
failed=0
[ "$status" -eq "$want" ] || { echo "FAIL: exit status $status, expected $want"; failed=1; }
echo "$patterns" | while IFS= read -r p; do
    [ -n "$p" ] || continue
    case "$p" in
    !*) if printf '%s\n' "$out" | grep -Eq -- "${p#!}"; then echo "FAIL: output matches ${p#!}"; exit 1; fi ;;
    *) if ! printf '%s\n' "$out" | grep -Eq -- "$p"; then echo "FAIL: output lacks $p"; exit 1; fi ;;
    esac
done || failed=1
if [ "$failed" -ne 0 ]; then
    echo "--- output of: $*"
    printf '%s\n' "$out"
    exit 1
fi
exit 0
