#!/bin/sh
# Takes the screenshots the AppStream metadata names, docs/main-window.png and
# docs/robots-window.png, of the real windows under a private Xvfb: robot 1 on a
# virtual XERO holding triangle, "red" on a virtual ZAK holding up, "blue" not
# connected. Needs a built tree (build/) and Xvfb, xdotool and ImageMagick's import.
set -eu
cd "$(dirname "$0")/.."
bin="$PWD/build/bin"
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
display=":$((90 + $$ % 100))"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids="$!"
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$bin/quorvel-robot" --model xero >"$work/robot1.log" 2>&1 &
pids="$! $pids"
"$bin/quorvel-robot" --model zak >"$work/robot2.log" 2>&1 &
pids="$! $pids"
for _ in $(seq 50); do [ -s "$work/robot1.log" ] && [ -s "$work/robot2.log" ] && break; sleep 0.1; done
xero=$(head -n 1 "$work/robot1.log" | awk '{print $NF}')
zak=$(head -n 1 "$work/robot2.log" | awk '{print $NF}')
sock="$XDG_RUNTIME_DIR/ctl.sock"
"$bin/quorvel" --port "$xero" --port "$zak" --control "$sock" >"$work/app.log" 2>&1 &
pids="$! $pids"
ctl="$bin/quorvel-ctl --socket $sock"
for _ in $(seq 100); do $ctl status >/dev/null 2>&1 && break; sleep 0.1; done
$ctl connect "$xero"
$ctl press triangle 8000
sleep 1.5
# Without a window manager every window opens at the same place: the first one alone.
main=$(xdotool search --name '^Quorvel for XERO & ZAK$' | head -n 1)
import -window "$main" docs/main-window.png
$ctl robots add red --model zak --port "$zak"
$ctl robots add blue
$ctl --robot red connect "$zak"
$ctl --robot red press up 8000
sleep 1
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key ctrl+b
for _ in $(seq 50); do robots=$(xdotool search --name '^Robots$' | head -n 1) && break; sleep 0.1; done
sleep 1
import -window "$robots" docs/robots-window.png
$ctl stop-all
echo "docs/main-window.png and docs/robots-window.png taken"
