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
  bench_control bench_bridge bench_motion bench_motion_robots bench_match bench_guardian bench_mqtt bench_fleet quorvel-remote quorvel-robot quorvel-ctl
bin=build-bench/bin
out=$(mktemp)
err=$(mktemp)
status=$(mktemp)
child=""
home=""
trap 'if [ -n "$child" ]; then kill "$child" 2>/dev/null; fi; rm -f "$out" "$err" "$status"; if [ -n "$home" ]; then rm -rf "$home"; fi' EXIT
trap 'exit 130' INT TERM

# Runs one benchmark, its figures shown as they come and kept for the table. One that
# fails ends the script with what it said: a missing row is never a quiet one.
run() {
  { "$@" 2>"$err" && echo 0 >"$status" || echo $? >"$status"; } | tee -a "$out"
  code=$(cat "$status")
  if [ "$code" -ne 0 ]; then
    echo "FAILED (exit $code): $*" >&2
    tail -n 40 "$err" >&2
    exit 1
  fi
}

echo "Start-up and memory: 20 starts of each, in turn, on a private Xvfb; then 30 s idle ..."
run "$bin/bench_startup" 20 "$bin/quorvel" "$bin/bare_window" $peer
echo "Guardian process: 20 starts, 10,000 armed states, 10 s idle, 20 kill -9, 100 more with every core busy ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_guardian" 20
echo "Press to robot: 1000 presses ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_press" 1000
echo "Control client to robot: 500 socket presses, each beside a key press, and quorvel-ctl ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_control" 500
echo "Press to robot through a raw ser2net bridge on loopback: 1000 presses ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_bridge" 1000
echo "Phone to robot: a minute of taps in Chromium, 10 a second as a thumb taps, each beside a control socket client's press ..."
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
run sh bench/bench_phone.sh "$bin" 600 100
echo "MQTT (Mosquitto on loopback): 500 presses beside socket presses, then 200 room-wide stops over 10 Quorvels ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_mqtt" latency 500
run env QT_QPA_PLATFORM=offscreen "$bin/bench_mqtt" stop 200
echo "MQTT: a driver presses through a stall of the broker, 5 rounds stamped and 5 unstamped ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_mqtt" stall 5
run env QT_QPA_PLATFORM=offscreen "$bin/bench_mqtt" dashboard 20 60
echo "MQTT: 100 room-wide stops over 60 Quorvel processes; a join whose name server never answers ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_mqtt" desks 100 "$bin/quorvel" 60
# A network of its own whose only name server is the benchmark's silent one.
resolv=$(mktemp)
printf 'nameserver 127.0.0.1\noptions timeout:4 attempts:2\n' >"$resolv"
if unshare -n -m true 2>/dev/null; then
  run env QT_QPA_PLATFORM=offscreen unshare -n -m sh -c \
    'ip link set lo up && mount --bind "$1" /etc/resolv.conf && exec "$2" lookup 12' sh "$resolv" "$bin/bench_mqtt"
else
  echo "skipped: the lookup row needs a private network namespace (unshare -n -m)"
fi
rm -f "$resolv"
echo "Several robots: 500 rounds of four robots pressed at once by four kinds of source, each beside one alone; 200 STOP ALLs; 40 during a script's burst of robot additions and its windows ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_fleet" 500 200 40
echo "Flood: 30 s at 92,160 bytes/s ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_flood" 30
echo "Flood with the robot's monitor open, then with its session log on: 30 s each ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_flood" 30 monitor
run env QT_QPA_PLATFORM=offscreen "$bin/bench_flood" 30 log
echo "Gamepad button to robot: 1000 presses ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_gamepad" latency 1000
echo "Controllers window: its live picture while a pad's stick moves every millisecond, 5 s ..."
run env QT_QPA_PLATFORM=offscreen "$bin/bench_gamepad" redraws 5
echo "Motion timing: 1,000 steps every 5 ms (and a bare timerfd loop beside them), then a 1 s motion looped for 2 minutes, then many steps at once ..."
run "$bin/bench_motion" 120
echo "A motion on four robots in step: 1,000 steps, and a bare loop writing to four lines beside them ..."
run "$bin/bench_motion_robots" 500
echo "The match clock on four robots: 40 rounds, half on the clock and half on a bare timer, the start's spread and time-up to the last release ..."
run "$bin/bench_match" 40

# Voluntary context switches of all of a process's threads: each is a sleep that
# something ended, a wake-up.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
# Sets rate to the wake-ups a second of a program left alone (offscreen), from 2 s
# to 12 s after its start, and rss to its resident set then (KiB).
idle_wakeups() {
  QT_QPA_PLATFORM=offscreen "$@" >/dev/null 2>&1 &
  child=$!
  sleep 2
  before=$(switches "$child")
  sleep 10
  after=$(switches "$child")
  rss=$(awk '/^VmRSS/ { print $2 }' /proc/"$child"/status)
  kill "$child"
  # A program that will not end (a question box on the way out) must not stall the run.
  tries=0
  while kill -0 "$child" 2>/dev/null && [ "$tries" -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if kill -0 "$child" 2>/dev/null; then
    echo "  the program did not end 5 s after SIGTERM: killed" >&2
    kill -KILL "$child" 2>/dev/null || true
  fi
  wait "$child" 2>/dev/null || true
  child=""
  rate=$(awk -v a="$before" -v b="$after" 'BEGIN { printf "%.1f", (b - a) / 10 }')
}
echo "Idle wake-ups: 10 s each of the bare window, the app with no pad, the app with a virtual pad, and with the Controllers window open on it ..."
idle_wakeups "$bin/bare_window"
bare=$rate
idle_wakeups "$bin/bench_gamepad" idle none
nopad=$rate
idle_wakeups "$bin/bench_gamepad" idle pad
pad=$rate
idle_wakeups "$bin/bench_gamepad" idle pad controllers
controllers=$rate
echo "RESULT idle_wakeups_nopad $nopad $bare" | tee -a "$out"
echo "RESULT idle_wakeups_pad $pad $bare" | tee -a "$out"
echo "RESULT idle_wakeups_pad_controllers $controllers $bare" | tee -a "$out"
echo "Idle wake-ups: 10 s each of a fleet with MQTT on (its own broker) and off ..."
idle_wakeups "$bin/bench_mqtt" idle on
mqtt_on=$rate
idle_wakeups "$bin/bench_mqtt" idle off
mqtt_off=$rate
echo "RESULT idle_wakeups_mqtt $mqtt_on $mqtt_off" | tee -a "$out"

# Sets home to a fresh folder for the real app: its own HOME and XDG folders, and with
# $1 = 2 a second robot kept in the robots file beside the settings file, not connected.
fleet_home() {
  home=$(mktemp -d)
  settings="$home/config/Vorlane Utilities/Quorvel_DovoDed"
  mkdir -p "$home/home" "$home/data" "$home/cache" "$settings" "$home/run"
  chmod 700 "$home/run"
  if [ "$1" -eq 2 ]; then
    printf '2\t#1e88e5\tzak\t\n' >"$settings/Quorvel_DovoDed.Robots"
  fi
}
echo "An idle further robot: the app with one robot, then with a second one and its window, 10 s each, three times ..."
one_rates="" two_rates="" one_rss="" two_rss=""
for round in 1 2 3; do
  for robots in 1 2; do
    fleet_home "$robots"
    idle_wakeups env HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" "$bin/quorvel"
    rm -rf "$home"
    home=""
    if [ "$robots" -eq 1 ]; then
      one_rates="$one_rates $rate" one_rss="$one_rss $rss"
    else
      two_rates="$two_rates $rate" two_rss="$two_rss $rss"
    fi
    echo "  round $round, $robots robot(s): $rate wake-ups a second, resident set $rss KiB"
  done
done
mean() { echo "$@" | awk '{ for (i = 1; i <= NF; i++) s += $i; printf "%.1f", s / NF }'; }
median() { echo "$@" | tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "RESULT fleet_idle_wakeups $(mean $two_rates) $(mean $one_rates)" | tee -a "$out"
echo "RESULT fleet_idle_rss_kib $(median $two_rss) $(median $one_rss)" | tee -a "$out"

echo
echo "Cores (nproc): $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
sh scripts/bench-table.sh "$out" "${peer:+cutecom}"
