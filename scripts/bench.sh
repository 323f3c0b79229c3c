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
  bench_control bench_bridge bench_motion bench_motion_robots bench_guardian bench_mqtt quorvel-remote quorvel-robot quorvel-ctl
bin=build-bench/bin
out=$(mktemp)
child=""
trap 'if [ -n "$child" ]; then kill "$child" 2>/dev/null; fi; rm -f "$out"' EXIT
trap 'exit 130' INT TERM

echo "Start-up and memory: 20 starts of each, in turn, on a private Xvfb; then 30 s idle ..."
"$bin/bench_startup" 20 "$bin/quorvel" "$bin/bare_window" $peer | tee -a "$out"
echo "Guardian process: 20 starts, 10,000 armed states, 10 s idle, 20 kill -9 ..."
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
echo "MQTT (Mosquitto on loopback): 500 presses beside socket presses, then 200 room-wide stops over 10 Quorvels ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_mqtt" latency 500 2>/dev/null | tee -a "$out"
QT_QPA_PLATFORM=offscreen "$bin/bench_mqtt" stop 200 2>/dev/null | tee -a "$out"
echo "Flood: 30 s at 92,160 bytes/s ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_flood" 30 2>/dev/null | tee -a "$out"
echo "Gamepad button to robot: 1000 presses ..."
QT_QPA_PLATFORM=offscreen "$bin/bench_gamepad" latency 1000 2>/dev/null | tee -a "$out"
echo "Motion timing: 1,000 steps every 5 ms (and a bare timerfd loop beside them), then a 1 s motion looped for 2 minutes, then many steps at once ..."
"$bin/bench_motion" 120 2>/dev/null | tee -a "$out"
echo "A motion on four robots in step: 1,000 steps, and a bare loop writing to four lines beside them ..."
"$bin/bench_motion_robots" 500 2>/dev/null | tee -a "$out"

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
echo "Idle wake-ups: 10 s each of a fleet with MQTT on (its own broker) and off ..."
idle_wakeups "$bin/bench_mqtt" idle on
mqtt_on=$rate
idle_wakeups "$bin/bench_mqtt" idle off
mqtt_off=$rate
echo "RESULT idle_wakeups_mqtt $mqtt_on $mqtt_off" | tee -a "$out"

echo
echo "Cores (nproc): $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
sh scripts/bench-table.sh "$out" "${peer:+cutecom}"
