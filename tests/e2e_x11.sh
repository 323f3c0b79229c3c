#!/bin/bash
# Starts Xvfb, two virtual robots (XERO and ZAK) and the real quorvel, clicks Connect,
# every pad button and NEUTRAL for each robot with xdotool, and compares what the
# robots decoded with the frames those clicks must send. Then Connect on a missing
# device must show a box that names it, and a robot killed and started again under
# the same name must be reconnected without a click. Screenshots are kept in
# <build>/e2e/. Exits 77 (skipped) when the X tools are not installed.
set -u
build=$(cd "$1" && pwd)
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
artifacts="$build/e2e"
mkdir -p "$artifacts" "$work/home" "$work/run"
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

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# Started here, not in a subshell, so that cleanup knows their PIDs.
start_robot() { # model [log name, further options]
    "$build/bin/quorvel-robot" --model "$1" "${@:3}" >"$work/${2:-$1}.log" 2>&1 &
    pids+=($!)
}
port_of() { # model → the device path its robot printed first
    for _ in $(seq 200); do
        line=$(head -n1 "$work/$1.log" 2>/dev/null)
        [ -n "$line" ] && { echo "${line##* }"; return; }
        sleep 0.05
    done
}
start_robot xero
start_robot zak
xero_port=$(port_of xero)
zak_port=$(port_of zak)
[ -n "$xero_port" ] && [ -n "$zak_port" ] || fail "the virtual robots did not start"

# Two more rows: a name that a robot links to its device later, and a path with no device.
link="$work/robot-link"
missing="$work/no-such-device"
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    "$build/bin/quorvel" --port "$xero_port" --port "$zak_port" --port "$link" --port "$missing" \
    >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
window=$(timeout 60 xdotool search --sync --onlyvisible --name "Quorvel for XERO & ZAK" | head -n1)
[ -n "$window" ] || fail "the window did not appear"
# The title as the window system has it, exactly.
title=$(xprop -id "$window" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Quorvel for XERO & ZAK"' ] || fail "window title: $title"
eval "$(xdotool getwindowgeometry --shell "$window")"
ox=$X
oy=$((Y + HEIGHT - 480)) # the content area lies below the menu bar
sleep 0.5                # the stored settings are applied 250 ms after start

at() { xdotool mousemove --sync $((ox + $1)) $((oy + $2)); }
click() { at "$1" "$2"; xdotool click 1; sleep 0.15; }
press() { at "$1" "$2"; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.15; }
wait_for() { # file pattern
    for _ in $(seq 100); do grep -q "$2" "$1" && return 0; sleep 0.05; done
    return 1
}

# Centres of the fourteen pad buttons, in content coordinates.
pads=("376 196" "413 227" "378 259" "342 228" "120 199" "120 253" "153 228"
      "89 228" "380 154" "380 93" "118 153" "118 95" "283 215" "215 217")
xero_frames=(8000104040404010 8000404040404040 8000204040404020 8001004040404001
             8000014040404001 8000024040404002 8000084040404008 8000044040404004
             8008004040404008 8002004040404002 8004004040404004 8010004040404010
             8000034040404003 80000c404040400c)
zak_codes=(05 06 07 08 0b 0c 0d 0e 09 01 0a 03 00 00)

expected_run() { # model → the frames of one pass over the pad and NEUTRAL, one per line
    for i in $(seq 0 13); do
        if [ "$1" = xero ]; then
            frame=${xero_frames[$i]}
            release=8000004040404000
        else
            frame="${zak_codes[$i]}${zak_codes[$i]}0000"
            release=00000000
        fi
        for _ in 1 2 3; do echo "$frame"; done
        for _ in 1 2 3; do echo "$release"; done
    done
    echo "$release"
    echo "$release"
}

decoded() { # log name → the frames its robot decoded, one per line
    sed -n 's/^\(XERO\|ZAK\) .*(\([0-9A-Fa-f ]*\))$/\2/p' "$work/$1.log" | tr -d ' ' | tr 'A-F' 'a-f'
}

# The caption's dark pixels span about 55 px for "Connect" and 73 px for "Disconnect".
caption_is() { # Connect|Disconnect → true once the Connect button shows that caption
    for _ in $(seq 50); do
        import -window root "$work/caption.png"
        width=$(convert "$work/caption.png" -crop "74x14+$((ox + 383))+$((oy + 383))" +repage -colorspace Gray \
            -threshold 50% -negate -trim -format '%w' info:)
        if [ "$1" = Disconnect ]; then [ "$width" -gt 64 ] && return 0; else [ "$width" -le 64 ] && return 0; fi
        sleep 0.1
    done
    return 1
}
visible_window() { # exact title → its id, once shown
    for _ in $(seq 50); do
        for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            [ "$(xprop -id "$w" _NET_WM_NAME)" = "_NET_WM_NAME(UTF8_STRING) = \"$1\"" ] && { echo "$w"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
gone_window() { # exact title → true once no such window shows
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

brightness() { # image x y w h → mean level of that content area
    convert "$1" -crop "$4x$5+$((ox + $2))+$((oy + $3))" -colorspace Gray -format '%[fx:mean]' info:
}

run_pass() { # model
    click 420 390 # Connect
    wait_for "$work/$1.log" '^line: ' || fail "$1: Connect did not open the robot's port"
    for p in "${pads[@]}"; do press $p; done
    click 254 112 # NEUTRAL
    wait_for "$work/$1.log" "release" || true
    sleep 0.3
    diff <(expected_run "$1") <(decoded "$1") >"$artifacts/$1.diff" \
        || fail "$1: frames differ from what the clicks must send (see $artifacts/$1.diff)"
    echo "$1: $(decoded "$1" | wc -l) frames as expected"
}

import -window root "$artifacts/start.png"
run_pass xero

# The highlight: hold "△" and compare its area with the released picture.
at 376 196
xdotool mousedown 1
sleep 0.4
import -window root "$artifacts/hold.png"
xdotool mouseup 1
sleep 0.4
import -window root "$artifacts/released.png"
lit=$(brightness "$artifacts/hold.png" 360 180 32 32)
plain=$(brightness "$artifacts/released.png" 360 180 32 32)
awk -v a="$lit" -v b="$plain" 'BEGIN { exit !(a > b + 0.05) }' \
    || fail "the held button is not lit (held $lit, released $plain)"
echo "highlight: held area mean $lit, released $plain"
click 420 390 # Disconnect

# ZAK: the second port, the second robot choice.
at 158 390
xdotool click 5 # the wheel moves the port popup to its next row
sleep 0.2
click 200 15 # ROBOZAK-I
run_pass zak
import -window root "$artifacts/zak.png"
click 420 390 # Disconnect

# Connect on a path with no device: a box, titled with the path, says why.
at 158 390
xdotool click 5
sleep 0.1
xdotool click 5 # two rows down: the missing path
sleep 0.2
click 420 390 # Connect
box=$(visible_window "Cannot open $missing") || fail "no window names $missing after Connect"
import -window root "$artifacts/no-device.png"
caption_is Connect || fail "the caption changed after a failed Connect"
xdotool key --window "$box" Escape 2>/dev/null
gone_window "Cannot open $missing" || fail "Escape did not close the message box"
echo "missing device: a message box titled \"Cannot open $missing\""

# A robot whose process is killed is lost; a new robot under the same name is
# reconnected without a click and takes the next press.
start_robot zak linked1 --link "$link"
wait_for "$work/linked1.log" '^Robot port: ' || fail "the linked robot did not start"
at 158 390
xdotool click 4 # one row up: the link
sleep 0.2
click 420 390 # Connect
wait_for "$work/linked1.log" '^line: ' || fail "Connect did not open $link"
mouse_away() { xdotool mousemove --sync $((ox + 250)) $((oy + 300)); }
mouse_away
caption_is Disconnect || fail "the caption is not Disconnect while connected to $link"
{ kill -9 "${pids[-1]}"; wait "${pids[-1]}"; } 2>/dev/null
caption_is Connect || fail "the caption did not turn back to Connect when the robot went away"
visible_window "Connection to $link lost" >/dev/null || fail "no notice tells that the connection was lost"
import -window root "$artifacts/lost.png"
returned=$(date +%s%N)
start_robot zak linked2 --link "$link"
caption_is Disconnect || fail "the returning robot was not reconnected"
echo "returning robot reconnected within $((($(date +%s%N) - returned) / 1000000)) ms (robot start-up and screenshot polling included)"
gone_window "Connection to $link lost" || fail "the lost-connection notice stayed after the reconnect"
import -window root "$artifacts/reconnected.png"
[ -z "$(decoded linked2)" ] || fail "something was sent to the robot on reconnecting"
press 376 196 # △
wait_for "$work/linked2.log" "release" || true
sleep 0.3
diff <(printf '05050000\n%.0s' 1 2 3; printf '00000000\n%.0s' 1 2 3) <(decoded linked2) >"$artifacts/linked.diff" \
    || fail "the reconnected robot did not decode the press (see $artifacts/linked.diff)"
echo "reconnected robot: $(decoded linked2 | wc -l) frames as expected"

# Quit from the keyboard ends the program.
xdotool key --window "$window" ctrl+q
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not end the program"
wait "$app" || fail "quorvel exited with an error: $(cat "$work/app.log")"
echo "PASS"
