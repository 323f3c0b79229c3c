#!/bin/bash
# A held button and the process ends from outside its own control: another X client
# destroys the window, or the X server itself goes away. Each time the virtual robot
# must get the release frames after the press, and the app must end (its port and
# lock file free again). Exits 77 (skipped) when the X tools are not installed.
set -u
destroyer="$2"
. "$(dirname "$0")/x11_session.sh"

# Starts a robot and the app, connects and holds "△"; sets robot_log, app, window.
hold_triangle() { # name
    robot_log="$work/$1-robot.log"
    start_robot xero "$1-robot"
    port=$(port_of "$1-robot")
    [ -n "$port" ] || fail "$1: the robot did not start"
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" "$build/bin/quorvel" --port "$port" >"$work/$1-app.log" 2>&1 &
    app=$!
    pids+=($app)
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "Quorvel for XERO & ZAK" | head -n1)
    [ -n "$window" ] || fail "$1: the window did not appear"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ox=$X
    oy=$((Y + HEIGHT - 480))
    sleep 0.5
    xdotool mousemove --sync $((ox + 420)) $((oy + 390)) click 1 # Connect
    for _ in $(seq 100); do grep -q '^line: ' "$robot_log" && break; sleep 0.05; done
    xdotool mousemove --sync $((ox + 376)) $((oy + 196)) mousedown 1
    for _ in $(seq 100); do [ "$(grep -c '△' "$robot_log")" -ge 3 ] && break; sleep 0.05; done
    [ "$(grep -c '△' "$robot_log")" -eq 3 ] || fail "$1: the press did not reach the robot"
}

# The robot's frames after the press are exactly three releases, and the app ended.
expect_release_and_end() { # name
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app" 2>/dev/null && fail "$1: the app lives on"
    sleep 0.2
    frames=$(sed -n 's/^XERO .*(\([0-9A-Fa-f ]*\))$/\1/p' "$robot_log" | tr -d ' ')
    expected=$(printf '8000104040404010\n%.0s' 1 2 3; printf '8000004040404000\n%.0s' 1 2 3)
    [ "$frames" = "$(printf '%s' "$expected")" ] || fail "$1: the robot got: $frames"
    echo "$1: the robot got 3 presses and 3 releases; the app ended"
}

start_x
hold_triangle destroyed
"$destroyer" "$window" || fail "could not destroy the window"
expect_release_and_end "window destroyed by another client"

hold_triangle xdied
kill "$xvfb"
expect_release_and_end "X server gone"
echo "PASS"
