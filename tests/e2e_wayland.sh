#!/bin/bash
# The real quorvel on Wayland: a headless Weston with its own runtime folder, no X
# display at all. The app must start on the Wayland plugin; a hold through the
# control socket reaches a virtual robot; the compositor is killed mid-hold; the robot
# must get its release and the app must end within 5 s.
# Usage: e2e_wayland.sh BUILD-FOLDER. Exits 77 (skipped) when Weston or Qt's Wayland
# plugin is not installed.
set -u
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 \
    || { echo "SKIP: Qt's Wayland plugin (qt6-wayland) is not installed"; exit 77; }
. "$(dirname "$0")/e2e_session.sh"

# Nothing started here may find an X server or a platform named by the caller.
unset DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_SESSION_TYPE=wayland
export WAYLAND_DISPLAY=quorvel-e2e

weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    --shell=desktop-shell.so >"$work/weston.log" 2>&1 &
weston=$!
pids+=($weston)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || fail "Weston did not start"

start_robot xero robot
port=$(port_of robot)
[ -n "$port" ] || fail "the virtual robot did not start"

socket="$work/control.sock"
"$build/bin/quorvel" --port "$port" --control "$socket" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
# The control socket is made after the window's first paint: its arrival says the
# compositor showed the window.
for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || fail "the app made no control socket (window never painted?)"
grep -q 'libqwayland' "/proc/$app/maps" || fail "the app is not on Qt's Wayland plugin"
echo "the app runs on the Wayland plugin"

ctl() { "$build/bin/quorvel-ctl" --socket "$socket" "$@"; }
ctl connect "$port" >>"$work/ctl.log" 2>&1 || fail "quorvel-ctl connect failed"
for _ in $(seq 100); do grep -q '^line: ' "$work/robot.log" && break; sleep 0.05; done

# An open hold, kept alive by quorvel-ctl's pings. The end of its standard input ends
# the hold, so the holder reads a fifo that stays open until the compositor is gone.
mkfifo "$work/hold"
ctl press triangle <"$work/hold" >>"$work/ctl.log" 2>&1 &
holder=$!
pids+=($holder)
exec 3>"$work/hold"
for _ in $(seq 100); do [ "$(grep -c '△' "$work/robot.log")" -ge 3 ] && break; sleep 0.05; done
[ "$(grep -c '△' "$work/robot.log")" -eq 3 ] || fail "the press did not reach the robot"
frames() { sed -n 's/^XERO .*(\([0-9A-Fa-f ]*\))$/\1/p' "$work/robot.log" | tr -d ' '; }
presses=$(printf '8000104040404010\n%.0s' 1 2 3)
sleep 0.5
[ "$(frames)" = "$(printf '%s' "$presses")" ] || fail "the hold ended before the compositor died: $(frames)"
kill -0 "$holder" 2>/dev/null || fail "the holder ended before the compositor died"
echo "a hold through the control socket reached the robot, and holds"

kill -9 "$weston"
wait "$weston" 2>/dev/null
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app" 2>/dev/null && fail "the app lives on 5 s after the compositor died"
wait "$app"
status=$?
sleep 0.2
exec 3>&-
expected=$(printf '%s\n' "$presses"; printf '8000004040404000\n%.0s' 1 2 3)
[ "$(frames)" = "$(printf '%s' "$expected")" ] || fail "the robot got: $(frames)"
[ "$status" -ne 0 ] || fail "the app ended with status 0 after losing its compositor"
echo "compositor killed mid-hold: the robot got 3 presses and 3 releases; the app ended with status $status"
echo "PASS"
