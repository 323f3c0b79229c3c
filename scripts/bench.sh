#!/bin/sh
# Installs what is missing, builds the benchmarks into ./build-bench, runs them
# and prints the figures against their baselines from the same run.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target quorvel bare_window bench_startup bench_press bench_flood
bin=build-bench/bin
out=$(mktemp)
trap 'rm -f "$out"' EXIT

echo "Start-up and idle memory: 20 starts of each, alternating, on a private Xvfb ..."
"$bin/bench_startup" 20 "$bin/quorvel" "$bin/bare_window" | tee -a "$out"
echo "Press to robot: 1000 presses ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_press" 1000 2>/dev/null | tee -a "$out"
echo "Flood: 30 s at 92,160 bytes/s ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_flood" 30 2>/dev/null | tee -a "$out"

echo
echo "Cores (nproc): $(nproc)"
echo
awk '
function row(name, app, base, baseName, goal, limit, unit,   r, ok) {
    r = app / base
    ok = (r <= limit) ? "yes" : "no"
    printf "| %s | %s %s | %s %s (%s) | %.2f× | %s | %s |\n", name, app, unit, base, unit, baseName, r, goal, ok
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
}' "$out"
