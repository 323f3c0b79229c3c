#!/bin/bash
# Starts Xvfb, two virtual robots (XERO and ZAK) and the real quorvel, clicks Connect,
# every pad button and NEUTRAL for each robot with xdotool, and compares what the
# robots decoded with the frames those clicks must send. Then Connect on a missing
# device must show a box that names it, and a robot killed and started again under
# the same name must be reconnected without a click. A routine recorded with keys
# (Ctrl+R) and given a hotkey by hand plays back with that key, and the robot reads
# the same frames again. Screenshots are kept in
# <build>/e2e/. Exits 77 (skipped) when the X tools are not installed.
set -u
x11_tools="import convert display"
. "$(dirname "$0")/x11_session.sh"
artifacts="$build/e2e"
mkdir -p "$artifacts"
start_x

start_robot xero
start_robot zak
xero_port=$(port_of xero)
zak_port=$(port_of zak)
[ -n "$xero_port" ] && [ -n "$zak_port" ] || fail "the virtual robots did not start"

# Two more rows: a name that a robot links to its device later, and a path with no device.
link="$work/robot-link"
missing="$work/no-such-device"
motions="$work/home/.local/share/quorvel/motions"
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/.local/share" \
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
wait_frames() { # log name, first line, count → true once its robot decoded that many from that line on
    for _ in $(seq 200); do
        [ "$(decoded "$1" | tail -n +"$2" | wc -l)" -ge "$3" ] && return 0
        sleep 0.05
    done
    return 1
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
    wait_frames "$1" 1 "$(expected_run "$1" | wc -l)" || true
    sleep 0.3 # and nothing after them
    diff <(expected_run "$1") <(decoded "$1") >"$artifacts/$1.diff" \
        || fail "$1: frames differ from what the clicks must send (see $artifacts/$1.diff)"
    echo "$1: $(decoded "$1" | wc -l) frames as expected"
}

# The keyboard: every mapped key gives its button's frames and then the releases.
keys=(Up w Down s Left a Right d i l k j q 1 e 3 BackSpace Return)
key_buttons=(4 4 5 5 7 7 6 6 0 1 2 3 10 11 8 9 13 12)
frame_of() { # model button → the frame in hex
    if [ "$1" = xero ]; then echo "${xero_frames[$2]}"; else echo "${zak_codes[$2]}${zak_codes[$2]}0000"; fi
}
release_of() { [ "$1" = xero ] && echo 8000004040404000 || echo 00000000; }
check_new_frames() { # model first-line-number label expected...
    local model=$1 from=$2 label=$3
    shift 3
    wait_frames "$model" "$from" $# || true
    sleep 0.3 # and nothing after them
    diff <(printf '%s\n' "$@") <(decoded "$model" | tail -n +"$from") >"$artifacts/$model-$label.diff" \
        || fail "$model: $label: frames differ (see $artifacts/$model-$label.diff)"
}
key_pass() { # model
    local from expected=() i
    from=$(($(decoded "$1" | wc -l) + 1))
    for i in "${!keys[@]}"; do
        xdotool keydown "${keys[$i]}"; sleep 0.1; xdotool keyup "${keys[$i]}"; sleep 0.15
        for _ in 1 2 3; do expected+=("$(frame_of "$1" "${key_buttons[$i]}")"); done
        for _ in 1 2 3; do expected+=("$(release_of "$1")"); done
    done
    xdotool key Escape; sleep 0.2 # NEUTRAL
    expected+=("$(release_of "$1")" "$(release_of "$1")")
    check_new_frames "$1" "$from" keys "${expected[@]}"
    echo "$1: every mapped key sent its frames"

    # A key held for 3 s: X repeats it, the robot hears one press.
    from=$(($(decoded "$1" | wc -l) + 1))
    xdotool keydown i; sleep 3; xdotool keyup i; sleep 0.3
    check_new_frames "$1" "$from" held-key $(for _ in 1 2 3; do frame_of "$1" 0; done) \
        $(for _ in 1 2 3; do release_of "$1"; done)
    echo "$1: a key held for 3 s sent one press"

    # Shift pressed in the middle of a hold: "1" goes up as "!", still the same key.
    from=$(($(decoded "$1" | wc -l) + 1))
    xdotool keydown 1; sleep 0.1; xdotool keydown shift; sleep 0.1
    xdotool keyup 1; sleep 0.1; xdotool keyup shift; sleep 0.2
    check_new_frames "$1" "$from" shift-mid-hold $(for _ in 1 2 3; do frame_of "$1" 11; done) \
        $(for _ in 1 2 3; do release_of "$1"; done)
    echo "$1: Shift in the middle of a hold kept its release"

    # Another window takes the focus while a key is held: the release goes out.
    from=$(($(decoded "$1" | wc -l) + 1))
    xdotool keydown l; sleep 0.3
    xdotool windowfocus --sync "$other"; sleep 0.3
    check_new_frames "$1" "$from" focus-lost $(for _ in 1 2 3; do frame_of "$1" 1; done) \
        $(for _ in 1 2 3; do release_of "$1"; done)
    xdotool keyup l; sleep 0.2
    click 250 60 # back to the app: a click on the picture gives it the focus
    check_new_frames "$1" "$from" focus-lost $(for _ in 1 2 3; do frame_of "$1" 1; done) \
        $(for _ in 1 2 3; do release_of "$1"; done)
    echo "$1: losing the focus mid-hold released the key"
}

# Ctrl+R records what the robot gets from the keys; the motion is given F5 by hand
# (the folder is watched) and F5 plays it: the robot reads the same frames again.
motion_pass() { # model
    local from recorded played file
    xdotool key ctrl+r; sleep 0.3
    from=$(($(decoded "$1" | wc -l) + 1))
    xdotool keydown i; sleep 0.3; xdotool keyup i; sleep 0.2
    xdotool keydown w; sleep 0.2; xdotool keydown l; sleep 0.2; xdotool keyup l; sleep 0.2
    xdotool keyup w; sleep 0.2
    xdotool key Escape; sleep 0.2
    xdotool key ctrl+r
    # △, its release, ↑, ◯ over it, ↑ again, the release, NEUTRAL.
    wait_frames "$1" "$from" 20 || true
    sleep 0.3 # and nothing after them
    recorded=$(decoded "$1" | tail -n +"$from")
    [ "$(echo "$recorded" | wc -l)" -eq 20 ] || fail "$1: the keys sent $(echo "$recorded" | wc -l) frames, not 20"
    # The recording is written once the app has taken the second Ctrl+R, which a busy
    # machine may hand it late.
    for _ in $(seq 200); do
        compgen -G "$motions/*.motion" >/dev/null && break
        sleep 0.05
    done
    sleep 0.2 # a second file would come with the first
    set -- "$1"
    for file in "$motions"/*.motion; do [ -f "$file" ] && set -- "$@" "$file"; done
    [ $# -eq 2 ] || fail "recording left $(($# - 1)) motions in $motions, not one: $(ls -la "$motions" 2>&1)"
    file=$2
    cp "$file" "$artifacts/recorded.motion"
    sed -i '1a # key F5' "$file"
    # F5 plays it once the watched folder has been read again.
    key=
    for _ in $(seq 200); do
        key=$(HOME="$work/home" XDG_RUNTIME_DIR="$work/run" "$build/bin/quorvel-ctl" motions 2>&1)
        case $key in *'"key":"F5"'*) break ;; esac
        sleep 0.05
    done
    case $key in *'"key":"F5"'*) ;; *) fail "$1: the motion did not take the key F5: $key" ;; esac
    from=$(($(decoded "$1" | wc -l) + 1))
    xdotool key F5
    wait_frames "$1" "$from" "$(echo "$recorded" | wc -l)" || true
    sleep 0.3 # and nothing after them
    played=$(decoded "$1" | tail -n +"$from")
    diff <(echo "$recorded") <(echo "$played") >"$artifacts/$1-motion.diff" \
        || fail "$1: F5 did not play back what was recorded (see $artifacts/$1-motion.diff)"
    rm "$file"
    echo "$1: recorded $(echo "$recorded" | wc -l) frames, F5 played them back"
}

# A second window to take the focus away.
display -size 120x80 -geometry +700+500 xc:gray >"$work/other.log" 2>&1 &
pids+=($!)
other=$(timeout 30 xdotool search --sync --onlyvisible --class display | head -n1)
[ -n "$other" ] || fail "the second window did not appear"

import -window root "$artifacts/start.png"
run_pass xero
key_pass xero
motion_pass xero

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
key_pass zak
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
# XTEST, not a sent event: the key goes down and up in the server, so nothing stays held.
xdotool key Escape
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
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not end the program"
wait "$app" || fail "quorvel exited with an error: $(cat "$work/app.log")"
echo "PASS"
