#!/bin/sh
# Installs what is missing, builds the benchmarks into ./build-bench, runs them
# and prints the figures against their baselines from the same run. The peer
# serial terminal (cutecom) joins the start-up, memory and idle rows when it is
# installed or can be.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh test
if ! command -v cutecom >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing cutecom, the peer for the start-up rows (skipped if that fails) ..."
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends cutecom >/dev/null 2>&1 || true
fi
peer=$(command -v cutecom || true)
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target quorvel bare_window bench_startup bench_press bench_flood
bin=build-bench/bin
out=$(mktemp)
trap 'rm -f "$out"' EXIT

echo "Start-up and memory: 20 starts of each, in turn, on a private Xvfb; then 30 s idle ..."
"$bin/bench_startup" 20 "$bin/quorvel" "$bin/bare_window" $peer | tee -a "$out"
echo "Press to robot: 1000 presses ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_press" 1000 2>/dev/null | tee -a "$out"
echo "Flood: 30 s at 92,160 bytes/s ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_flood" 30 2>/dev/null | tee -a "$out"

echo
echo "Cores (nproc): $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
awk -v peer="${peer:+cutecom}" '
function cell(v, unit) { return (v == "") ? "—" : v " " unit }
function row(name, key, goal, limit, unit,   app, base, r, ok) {
    app = a[key]; base = b[key]
    r = app / base
    ok = (limit == "") ? "—" : (r <= limit) ? "yes" : "no"
    printf "| %s | %s | %s | %.2f× |", name, cell(app, unit), cell(base, unit), r
    if (peer != "") printf " %s |", cell(c[key], unit)
    printf " %s | %s |\n", goal, ok
}
function single(name, value, base, ratio, goal, ok) {
    printf "| %s | %s | %s | %s |", name, value, base, ratio
    if (peer != "") printf " — |"
    printf " %s | %s |\n", goal, ok
}
$1 == "RESULT" { a[$2] = $3; b[$2] = $4; c[$2] = $5 }
END {
    printf "| Figure | Quorvel | Bare Qt window | Ratio |"
    if (peer != "") printf " %s |", peer
    print " Goal | Met |"
    printf "|---|---|---|---|"
    if (peer != "") printf "---|"
    print "---|---|"
    row("Start-up to window mapped, median", "startup_map_ms", "≤ 1.6×", 1.6, "ms")
    row("Start-up to first paint of the pad picture, median", "startup_paint_ms", "—", "", "ms")
    row("Resident set 2 s after start, median", "idle_rss_mib", "≤ 1.25×", 1.25, "MiB")
    w = a["idle_switches_30s"]
    printf "| Idle: context switches from 2 s to 32 s | %d | %d | — |", w, b["idle_switches_30s"]
    if (peer != "") printf " %s |", (c["idle_switches_30s"] == "") ? "—" : c["idle_switches_30s"]
    printf " < 30 (no wake-up a second) | %s |\n", (w < 30) ? "yes" : "no"
    p50 = a["press_p50_us"]; base = b["press_p50_us"]
    single("Press to robot, p50", p50 " µs", base " µs (raw pty write)", sprintf("%.2f×", p50 / base), "≤ 2×",
           (p50 / base <= 2) ? "yes" : "no")
    p99 = a["press_p99_us"]
    single("Press to robot, p99", p99 " µs", b["press_p99_us"] " µs (raw pty write)",
           sprintf("%.2f×", p99 / b["press_p99_us"]), "< 1000 µs", (p99 < 1000) ? "yes" : "no")
    g = a["flood_growth_kib"]
    single("Flood 30 s: resident-set growth", g " KiB", "—", "—", "≤ 1024 KiB", (g <= 1024) ? "yes" : "no")
    f = a["flood_cpu_pct"]
    single("Flood 30 s: CPU, share of one core", f " %", "—", "—", "< 10 %", (f < 10) ? "yes" : "no")
}' "$out"
