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
cmake --build build-bench -j2 --target quorvel bare_window bench_startup bench_press bench_flood bench_gamepad \
  bench_control bench_bridge bench_motion bench_guardian quorvel-remote quorvel-robot quorvel-ctl
bin=build-bench/bin
out=$(mktemp)
child=""
trap 'if [ -n "$child" ]; then kill "$child" 2>/dev/null; fi; rm -f "$out"' EXIT
trap 'exit 130' INT TERM

echo "Start-up and memory: 20 starts of each, in turn, on a private Xvfb; then 30 s idle ..."
"$bin/bench_startup" 20 "$bin/quorvel" "$bin/bare_window" $peer | tee -a "$out"
echo "Guardian process: 20 forks at start, 10,000 armed states, 10 s idle, 20 kill -9 ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_guardian" 20 2>/dev/null | tee -a "$out"
echo "Press to robot: 1000 presses ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_press" 1000 2>/dev/null | tee -a "$out"
echo "Control client to robot: 500 socket presses, each beside a key press, and quorvel-ctl ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_control" 500 2>/dev/null | tee -a "$out"
echo "Press to robot through a raw ser2net bridge on loopback: 1000 presses ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_bridge" 1000 2>/dev/null | tee -a "$out"
echo "Phone to robot: 200 taps in Chromium, each beside a control socket client's press ..."
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
sh bench/bench_phone.sh "$bin" 200 | tee -a "$out" || true
echo "Flood: 30 s at 92,160 bytes/s ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_flood" 30 2>/dev/null | tee -a "$out"
echo "Gamepad button to robot: 1000 presses ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_gamepad" latency 1000 2>/dev/null | tee -a "$out"
echo "Motion timing: 1,000 steps every 5 ms (and a bare timerfd loop beside them), then a 1 s motion looped for 2 minutes ..."
"$bin/bench_motion" 120 2>/dev/null | tee -a "$out"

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
echo "Cores (nproc): $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
awk -v peer="${peer:+cutecom}" '
function cell(v, unit) { return (v == "") ? "—" : v " " unit }
function row(name, key, goal, limit, unit,   app, base, r, ok) {
    app = a[key]; base = b[key]
    r = app / base
    ok = (limit == "") ? "—" : (r <= limit) ? "yes" : "no"
    printf "| %s | %s | %s | %.2f× | %s | %.2f× |", name, cell(app, unit), cell(base, unit), r, cell(t[key], unit),
           app / t[key]
    if (peer != "") printf " %s |", cell(c[key], unit)
    printf " %s | %s |\n", goal, ok
}
function single(name, value, base, ratio, goal, ok) {
    printf "| %s | %s | %s | %s | — | — |", name, value, base, ratio
    if (peer != "") printf " — |"
    printf " %s | %s |\n", goal, ok
}
# Start-up lines: the app, the empty window, the window with a line of text, the peer.
$1 == "RESULT" { a[$2] = $3; b[$2] = $4; t[$2] = $5; c[$2] = $6 }
END {
    printf "| Figure | Quorvel | Bare Qt window | Ratio | Bare window, one line of text | Ratio |"
    if (peer != "") printf " %s |", peer
    print " Goal | Met |"
    printf "|---|---|---|---|---|---|"
    if (peer != "") printf "---|"
    print "---|---|"
    row("Start-up to window mapped, median", "startup_map_ms", "≤ 1.6×", 1.6, "ms")
    row("Start-up to first paint of the pad picture, median", "startup_paint_ms", "—", "", "ms")
    row("Resident set 2 s after start, median", "idle_rss_mib", "≤ 1.25×", 1.25, "MiB")
    w = a["idle_switches_30s"]
    printf "| Idle: context switches from 2 s to 32 s | %d | %d | — | %d | — |", w, b["idle_switches_30s"], t["idle_switches_30s"]
    if (peer != "") printf " %s |", (c["idle_switches_30s"] == "") ? "—" : c["idle_switches_30s"]
    printf " < 30 (no wake-up a second) | %s |\n", (w < 30) ? "yes" : "no"
    p50 = a["press_p50_us"]; base = b["press_p50_us"]
    single("Press to robot, p50", p50 " µs", base " µs (raw pty write)", sprintf("%.2f×", p50 / base), "≤ 2×",
           (p50 / base <= 2) ? "yes" : "no")
    p99 = a["press_p99_us"]
    single("Press to robot, p99", p99 " µs", b["press_p99_us"] " µs (raw pty write)",
           sprintf("%.2f×", p99 / b["press_p99_us"]), "< 1000 µs", (p99 < 1000) ? "yes" : "no")
    n = a["bridge_press_p50_us"]; base = b["bridge_press_p50_us"]
    single("Press to robot through a raw TCP bridge (ser2net, loopback), p50", n " µs", base " µs (pty, same run)",
           sprintf("%.2f×", n / base), "—", "—")
    n = a["bridge_press_p99_us"]; base = b["bridge_press_p99_us"]
    single("Press to robot through a raw TCP bridge (ser2net, loopback), p99", n " µs", base " µs (pty, same run)",
           sprintf("%.2f×", n / base), "—", "—")
    k = a["key_p50_us"]; base = b["key_p50_us"]
    single("Key press to robot, p50", k " µs", base " µs (mouse press, same run)", sprintf("%.2f×", k / base), "—", "—")
    k = a["key_p99_us"]; base = b["key_p99_us"]
    single("Key press to robot, p99", k " µs", base " µs (mouse press, same run)", sprintf("%.2f×", k / base), "—", "—")
    x = a["xoff_click_p99_us"]; base = b["xoff_click_p99_us"]
    single("Click on a line stopped by XOFF (2400 bit/s): window busy, p99", x " µs", base " µs (one frame on the wire)",
           sprintf("%.3f×", x / base), "< 1 frame", (x < base) ? "yes" : "no")
    x = a["xoff_neutral_p99_us"]; base = b["xoff_neutral_p99_us"]
    single("NEUTRAL on a stopped line: window busy, p99", x " µs", base " µs (one frame on the wire)",
           sprintf("%.3f×", x / base), "< 1 frame", (x < base) ? "yes" : "no")
    g = a["gamepad_p50_us"]; base = b["gamepad_p50_us"]
    single("Gamepad button to robot, p50", g " µs", base " µs (raw pty write)", sprintf("%.2f×", g / base), "—", "—")
    g = a["gamepad_p99_us"]; base = b["gamepad_p99_us"]
    single("Gamepad button to robot, p99", g " µs", base " µs (raw pty write)", sprintf("%.2f×", g / base), "—", "—")
    s = a["control_socket_p50_us"]; base = b["control_socket_p50_us"]
    single("Control socket client press to robot, p50", s " µs", base " µs (key press, same run)", sprintf("%.2f×", s / base),
           "—", "—")
    s = a["control_socket_p99_us"]; base = b["control_socket_p99_us"]
    single("Control socket client press to robot, p99", s " µs", base " µs (key press, same run)", sprintf("%.2f×", s / base),
           "≤ key + 500 µs", (s - base <= 500) ? "yes" : "no")
    s = a["control_ctl_p50_us"]; base = b["control_ctl_p50_us"]
    single("quorvel-ctl press to robot (a process started), p50", s " µs", base " µs (key press, same run)",
           sprintf("%.1f×", s / base), "—", "—")
    s = a["control_ctl_p99_us"]; base = b["control_ctl_p99_us"]
    single("quorvel-ctl press to robot (a process started), p99", s " µs", base " µs (key press, same run)",
           sprintf("%.1f×", s / base), "—", "—")
    m = a["motion_taken_p50_us"]
    single("Motion step taken up against its schedule, p50", m " µs", b["motion_taken_p50_us"] " µs (bare timerfd loop, same run)",
           sprintf("%.2f×", m / b["motion_taken_p50_us"]), "—", "—")
    m = a["motion_taken_p99_us"]
    single("Motion step taken up against its schedule, p99", m " µs", b["motion_taken_p99_us"] " µs (bare timerfd loop, same run)",
           sprintf("%.2f×", m / b["motion_taken_p99_us"]), "≤ 1000 µs", (m <= 1000) ? "yes" : "no")
    m = a["motion_late_p50_us"]
    single("Motion step handed to the line against its schedule, p50", m " µs", b["motion_late_p50_us"] " µs (bare loop's pty write, same run)",
           sprintf("%.2f×", m / b["motion_late_p50_us"]), "—", "—")
    m = a["motion_late_p99_us"]
    single("Motion step handed to the line against its schedule, p99", m " µs", b["motion_late_p99_us"] " µs (bare loop's pty write, same run)",
           sprintf("%.2f×", m / b["motion_late_p99_us"]), "≤ 1000 µs", (m <= 1000) ? "yes" : "no")
    m = a["motion_late_max_us"]
    single("Motion step handed to the line against its schedule, max", m " µs", b["motion_late_max_us"] " µs (bare loop's pty write, same run)",
           "—", "—", "—")
    m = a["motion_drift_us"]
    single("Motion drift after a 2-minute loop", m " µs", b["motion_drift_us"] " µs (chained from each step)",
           sprintf("%.4f×", m / b["motion_drift_us"]), "≤ 1000 µs", (m <= 1000) ? "yes" : "no")
    s = a["phone_tap_p50_us"]; base = b["phone_tap_p50_us"]
    if (s != "")
        single("Phone tap (Chromium) to the robot's first frame, p50", s " µs",
               base " µs (control socket press, same run)", sprintf("%.2f×", s / base), "—", "—")
    s = a["phone_tap_p99_us"]; base = b["phone_tap_p99_us"]
    if (s != "")
        single("Phone tap (Chromium) to the robot's first frame, p99", s " µs",
               base " µs (control socket press, same run)", sprintf("%.2f×", s / base), "—", "—")
    h = a["gamepad_hold_p99_us"]
    single("Gamepad button to the hold, frames written, p99", h " µs", "—", "—", "< 2000 µs", (h < 2000) ? "yes" : "no")
    w = a["idle_wakeups_nopad"]
    single("Idle wake-ups a second, no pad", w, b["idle_wakeups_nopad"] " (bare Qt window)", "—", "< bare + 1",
           (w - b["idle_wakeups_nopad"] < 1) ? "yes" : "no")
    w = a["idle_wakeups_pad"]
    single("Idle wake-ups a second, a virtual pad attached", w, b["idle_wakeups_pad"] " (bare Qt window)", "—",
           "< bare + 1", (w - b["idle_wakeups_pad"] < 1) ? "yes" : "no")
    g = a["guardian_fork_us"]
    single("Guardian process: its fork at start, median", g " µs", "max " b["guardian_fork_us"] " µs", "—", "—", "—")
    g = a["guardian_arm_p50_us"]; base = b["guardian_arm_p50_us"]
    single("Guardian process: a press arms it, p50", g " µs", base " µs (exit guard alone)", sprintf("%.1f×", g / base),
           "—", "—")
    g = a["guardian_arm_p99_us"]; base = b["guardian_arm_p99_us"]
    single("Guardian process: a press arms it, p99", g " µs", base " µs (exit guard alone)", sprintf("%.1f×", g / base),
           "< 100 µs", (g < 100) ? "yes" : "no")
    single("Guardian process: a new line passed to it, p50", a["guardian_new_line_p50_us"] " µs", "—", "—", "—", "—")
    g = a["guardian_idle_switches_10s"]
    single("Guardian process: context switches in 10 s idle", g, "—", "—", "0", (g == 0) ? "yes" : "no")
    g = a["child_idle_switches_30s"]
    single("Guardian process of the app on Xvfb: context switches from 2 s to 32 s", g, "—", "—", "0",
           (g == 0) ? "yes" : "no")
    single("Guardian process of the app on Xvfb: resident set 2 s after start, median", a["child_rss_mib"] " MiB", "—",
           "—", "—", "—")
    single("Guardian process: resident set (proportional, private)", a["guardian_memory_kib"] " KiB",
           b["guardian_memory_kib"] " KiB, " t["guardian_memory_kib"] " KiB", "—", "—", "—")
    single("Guardian process: kill -9 to the release at the robot, median", a["guardian_kill_to_release_us"] " µs",
           "max " b["guardian_kill_to_release_us"] " µs", "—", "—", "—")
    g = a["flood_growth_kib"]
    single("Flood 30 s: resident-set growth", g " KiB", "—", "—", "≤ 1024 KiB", (g <= 1024) ? "yes" : "no")
    f = a["flood_cpu_pct"]
    single("Flood 30 s: CPU, share of one core", f " %", "—", "—", "< 10 %", (f < 10) ? "yes" : "no")
}' "$out"
