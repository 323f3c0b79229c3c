#!/bin/sh
# Installs what is missing, builds the benchmarks into ./build-bench, runs them
# and prints the figures against their baselines from the same run.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target quorvel bare_window bench_startup bench_press bench_flood bench_gamepad
bin=build-bench/bin
out=$(mktemp)
child=""
trap 'if [ -n "$child" ]; then kill "$child" 2>/dev/null; fi; rm -f "$out"' EXIT
trap 'exit 130' INT TERM

echo "Start-up and idle memory: 20 starts of each, alternating, on a private Xvfb ..."
"$bin/bench_startup" 20 "$bin/quorvel" "$bin/bare_window" | tee -a "$out"
echo "Press to robot: 1000 presses ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_press" 1000 2>/dev/null | tee -a "$out"
echo "Flood: 30 s at 92,160 bytes/s ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_flood" 30 2>/dev/null | tee -a "$out"
echo "Gamepad button to robot: 1000 presses ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_gamepad" latency 1000 2>/dev/null | tee -a "$out"

# Voluntary context switches of all of a process's threads: each is a sleep that
# something ended, a wake-up.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
# Sets rate to the wake-ups a second of a program left alone (offscreen), from 2 s
# to 12 s after its start.
idle_wakeups() {
  QT_QPA_PLATFORM=offscreen "$@" >/dev/null 2>&1 &
  child=$!
  sleep 2
  before=$(switches "$child")
  sleep 10
  after=$(switches "$child")
  kill "$child"
  wait "$child" 2>/dev/null || true
  child=""
  rate=$(awk -v a="$before" -v b="$after" 'BEGIN { printf "%.1f", (b - a) / 10 }')
}
echo "Idle wake-ups: 10 s each of the bare window, the app with no pad, the app with a virtual pad ..."
idle_wakeups "$bin/bare_window"
bare=$rate
idle_wakeups "$bin/bench_gamepad" idle none
nopad=$rate
idle_wakeups "$bin/bench_gamepad" idle pad
pad=$rate
echo "RESULT idle_wakeups_nopad $nopad $bare" | tee -a "$out"
echo "RESULT idle_wakeups_pad $pad $bare" | tee -a "$out"

echo
echo "Cores (nproc): $(nproc)"
echo
awk '
function row(name, app, base, baseName, goal, limit, unit,   r, ok) {
    r = app / base
    ok = (r <= limit) ? "yes" : "no"
    printf "| %s | %s %s | %s %s (%s) | %.2f× | %s | %s |\n", name, app, unit, base, unit, baseName, r, goal, ok
}
# Nothing may wake the idle app more often than the bare window: under one a second more.
function wake(name, app, base) {
    printf "| %s | %s | %s (bare Qt window) | — | < bare + 1 | %s |\n", name, app, base, (app - base < 1) ? "yes" : "no"
}
$1 == "RESULT" { a[$2] = $3; b[$2] = $4 }
END {
    print "| Figure | Quorvel | Baseline | Ratio | Goal | Met |"
    print "|---|---|---|---|---|---|"
    row("Start-up to window mapped, median", a["startup_map_ms"], b["startup_map_ms"], "bare Qt window", "≤ 1.2×", 1.2, "ms")
    row("Start-up to first paint of the pad picture, median", a["startup_paint_ms"], b["startup_paint_ms"], "bare Qt window", "≤ 1.2×", 1.2, "ms")
    row("Idle resident set 2 s after start, median", a["idle_rss_mib"], b["idle_rss_mib"], "bare Qt window", "≤ 1.3×", 1.3, "MiB")
    row("Press to robot, p50", a["press_p50_us"], b["press_p50_us"], "raw pty write", "≤ 2×", 2, "µs")
    p99 = a["press_p99_us"]
    printf "| Press to robot, p99 | %s µs | %s µs (raw pty write) | %.2f× | < 1000 µs | %s |\n", p99, b["press_p99_us"], p99 / b["press_p99_us"], (p99 < 1000) ? "yes" : "no"
    row("Key press to robot, p50", a["key_p50_us"], b["key_p50_us"], "mouse press, same run", "≤ 1.5×", 1.5, "µs")
    k = a["key_p99_us"]
    printf "| Key press to robot, p99 | %s µs | %s µs (mouse press, same run) | %.2f× | < 1000 µs | %s |\n", k, b["key_p99_us"], k / b["key_p99_us"], (k < 1000) ? "yes" : "no"
    x = a["xoff_click_p99_us"]
    printf "| Click on a stopped line (XOFF, 2400 bit/s): window busy, p99 | %s µs | %s µs (one frame on the wire) | %.3f× | < 1 frame | %s |\n", x, b["xoff_click_p99_us"], x / b["xoff_click_p99_us"], (x < b["xoff_click_p99_us"]) ? "yes" : "no"
    x = a["xoff_neutral_p99_us"]
    printf "| NEUTRAL on a stopped line: window busy, p99 | %s µs | %s µs (one frame on the wire) | %.3f× | < 1 frame | %s |\n", x, b["xoff_neutral_p99_us"], x / b["xoff_neutral_p99_us"], (x < b["xoff_neutral_p99_us"]) ? "yes" : "no"
    g = a["flood_growth_kib"]
    printf "| Flood 30 s: resident-set growth | %s KiB | — | — | ≤ 1024 KiB | %s |\n", g, (g <= 1024) ? "yes" : "no"
    c = a["flood_cpu_pct"]
    printf "| Flood 30 s: CPU, share of one core | %s %% | — | — | < 10 %% | %s |\n", c, (c < 10) ? "yes" : "no"
    printf "| Gamepad button to robot, p50 | %s µs | %s µs (raw pty write) | %.2f× | — | — |\n", a["gamepad_p50_us"], b["gamepad_p50_us"], a["gamepad_p50_us"] / b["gamepad_p50_us"]
    p99 = a["gamepad_p99_us"]
    printf "| Gamepad button to robot, p99 | %s µs | %s µs (raw pty write) | %.2f× | — | — |\n", p99, b["gamepad_p99_us"], p99 / b["gamepad_p99_us"]
    h = a["gamepad_hold_p99_us"]
    printf "| Gamepad button to the hold, frames written, p99 | %s µs | — | — | < 2000 µs | %s |\n", h, (h < 2000) ? "yes" : "no"
    wake("Idle wake-ups a second, no pad", a["idle_wakeups_nopad"], b["idle_wakeups_nopad"])
    wake("Idle wake-ups a second, a pad attached", a["idle_wakeups_pad"], b["idle_wakeups_pad"])
}' "$out"
