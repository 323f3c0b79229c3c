#!/bin/bash
# Reads the real quorvel's accessible tree through AT-SPI (a private session bus and
# the accessibility bus it starts) on a private Xvfb: the pad's fourteen buttons with
# their names, the popups and boxes named by their captions, the Robots window's
# buttons and cells, and a pad button shown pressed while a virtual robot holds it.
# Exits 77 (skipped) when the tools are not installed.
set -u
# Debian's Python, which has the distribution's pyatspi, whatever else is first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
if [ -z "${QUORVEL_ON_SESSION_BUS:-}" ]; then
    for tool in dbus-run-session "$python"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    "$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
    QUORVEL_ON_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
x11_tools=""
. "$(dirname "$0")/x11_session.sh"
start_x
start_robot xero
port=$(port_of xero)
[ -n "$port" ] || fail "the virtual robot did not start"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    "$build/bin/quorvel" --port "$port" >"$work/app.log" 2>&1 &
pids+=($!)
window=$(timeout 60 xdotool search --sync --onlyvisible --name "Quorvel for XERO & ZAK" | head -n1)
[ -n "$window" ] || fail "the window did not appear"
sleep 0.5
tree="$(dirname "$0")/accessible_tree.py"
timeout 60 "$python" "$tree" >"$work/tree.log" 2>&1 || fail "the main window's accessible tree"

# Connected, a pad button held with the mouse reads as pressed, and only while held.
eval "$(xdotool getwindowgeometry --shell "$window")"
ox=$X
oy=$((Y + HEIGHT - 480)) # the content area lies below the menu bar
at() { xdotool mousemove --sync $((ox + $1)) $((oy + $2)); }
# Connected through the control socket: a click on Connect before the window takes
# input would be lost, and the press below would then go nowhere.
for _ in $(seq 200); do
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" "$build/bin/quorvel-ctl" connect >"$work/ctl.log" 2>&1 && break
    sleep 0.1
done
for _ in $(seq 200); do grep -q "^line:" "$work/xero.log" && break; sleep 0.1; done
grep -q "^line:" "$work/xero.log" || fail "the robot was not connected"
at 376 196
xdotool mousedown 1
timeout 60 "$python" "$tree" --pressed triangle >"$work/tree.log" 2>&1 || { xdotool mouseup 1; fail "a held pad button reads as pressed"; }
xdotool mouseup 1
timeout 60 "$python" "$tree" --pressed none >"$work/tree.log" 2>&1 || fail "a released pad button reads as not pressed"
[ "$(grep -c '^XERO .*(80 00 10 40 40 40 40 10)$' "$work/xero.log")" = 3 ] || fail "the robot did not get the press"

# The Robots window (Ctrl+B), after a click has given the window the keyboard.
at 250 -10
xdotool click 1
sleep 0.2
xdotool key ctrl+b
timeout 60 xdotool search --sync --onlyvisible --name "^Robots" >/dev/null || fail "the Robots window did not open"
timeout 60 "$python" "$tree" --robots >"$work/tree.log" 2>&1 || fail "the Robots window's accessible tree"
echo "PASS"
