#!/bin/bash
# A held button and the process ends from outside its own control: another X client
# destroys the window, or the X server itself goes away. Each time the virtual robot
# must get the release frames after the press, and the app must end (its port and
# lock file free again). Exits 77 (skipped) when the X tools are not installed.
set -u
build=$(cd "$1" && pwd)
destroyer="$2"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        [ -f "$log" ] || continue
        echo "--- last lines of $(basename "$log")"
        tail -n 20 "$log"
    done
    exit 1
}

start_x() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>>"$work/xvfb.log" &
    xvfb=$!
    pids+=($xvfb)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
}

# Starts a robot and the app, connects and holds "△"; sets robot_log, app, window.
hold_triangle() { # name
    robot_log="$work/$1-robot.log"
    "$build/bin/quorvel-robot" --model xero >"$robot_log" 2>&1 &
    pids+=($!)
    port=""
    for _ in $(seq 200); do
        line=$(head -n1 "$robot_log" 2>/dev/null)
        [ -n "$line" ] && { port=${line##* }; break; }
        sleep 0.05
    done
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
