# Sourced by the X end-to-end tests: a private work folder, every started process
# ended on exit, failures that print the tails of every log, and a private Xvfb.
# Needs $1 (the build folder) and the tools given in $x11_tools.
build=$(cd "$1" && pwd)
for tool in Xvfb xdotool ${x11_tools:-}; do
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

start_x() { # sets DISPLAY and xvfb (its PID)
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>>"$work/xvfb.log" &
    xvfb=$!
    pids+=($xvfb)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
}
# What is started here runs on X, whatever platform the caller's environment names.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# Started here, not in a subshell, so that cleanup knows the robots' PIDs.
start_robot() { # model [log name [further options]]
    "$build/bin/quorvel-robot" --model "$1" "${@:3}" >"$work/${2:-$1}.log" 2>&1 &
    pids+=($!)
}
port_of() { # log name → the device path its robot printed first
    for _ in $(seq 200); do
        line=$(head -n1 "$work/$1.log" 2>/dev/null)
        [ -n "$line" ] && { echo "${line##* }"; return; }
        sleep 0.05
    done
}
