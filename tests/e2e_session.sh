# Sourced by the end-to-end tests: a private work folder, every started process ended
# on exit, failures that print the tails of every log, and virtual robots.
# Needs $1 (the build folder).
build=$(cd "$1" && pwd)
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
