#!/bin/sh
# Builds the fuzzers with clang into ./build-fuzz and runs them for a bounded time
# shared between them: $1 seconds in all (60 when not given): the settings reader,
# the robots file's reader, the control protocol's lines, what a network bridge sends (the telnet serial
# option, the network robots file), motion files, the phone remote's request heads and
# the messages a broker hands the fleet.
# Exits non-zero when a fuzzer finds anything.
# Installs nothing: it needs clang, libclang-rt-14-dev and qt6-base-dev.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
dir=build-fuzz

CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -G Ninja >/dev/null
cmake --build "$dir"

# The settings reader's seeds: the default file, one with a port block, and one in CR LF with odd values.
corpus="$dir/corpus"
mkdir -p "$corpus" "$dir/artifacts"
defaults='ConnectType\n0\nBaud\n3\nParity\n0\nBits\n3\nStopBits\n0\nXon\nFalse\nCTS\nFalse\nDTR\nFalse\nPortName\n\n'
printf '%b' "$defaults" >"$corpus/default.Pref"
printf '%b' "SerialPort\n/dev/ttyUSB0\nin\nout\n$defaults" >"$corpus/port.Pref"
printf 'Junk\r\nBaud\r\n-12x\r\nXon\r\nTrue\r\nSerialPort\r\nA\rB\rC\rPortName\r\n\r\n' >"$corpus/crlf.Pref"

# The robots file's seeds: today's four fields, line settings, what it keeps unread, a line cut short.
robots="$dir/corpus-robots"
mkdir -p "$robots"
printf 'red\t#e6194b\tzak\t/dev/ttyUSB0\nblue\t#3cb44b\txero\t\n' >"$robots/today"
printf 'red\t#e6194b\tzak\t\n\tline\tbaud=19200\tbits=7\tparity=even\tstop=1.5\txon=on\tcts=off\tdtr=on\r\n' \
    >"$robots/line"
printf 'red\t#E6194\tzak\t\nred\t#e6194b\tpony\t\n1\t#3cb44b\txero\t\n\tline\tbaud=9600\n\nblue\t#3cb44b\txero\t/de' \
    >"$robots/unread"

# The control protocol's seeds: every command once, good and bad arguments, an id.
control="$dir/corpus-control"
mkdir -p "$control"
printf '%s\n' '{"cmd":"press","button":"up"}' '{"cmd":"press","button":13,"ms":250,"id":1}' \
    '{"cmd":"release"}' '{"cmd":"neutral"}' '{"cmd":"ping"}' >"$control/pad.jsonl"
printf '%s\r\n' '{"cmd":"status","id":[1,{"a":null}]}' '{"cmd":"connect","port":"/dev/robot"}' \
    '{"cmd":"robot","model":"zak"}' '{"cmd":"watch"}' '{"cmd":"disconnect"}' >"$control/desk.jsonl"
printf '%s\n' '{"cmd":"press","button":"fire","ms":0}' '[1]' '{"cmd":5}' 'press up' >"$control/bad.jsonl"
printf '%s\n' '{"cmd":"play","name":"wave","loop":"forever","speed":0.5}' '{"cmd":"stop"}' \
    '{"cmd":"record","action":"start","name":"take"}' '{"cmd":"record","action":"stop"}' '{"cmd":"motions"}' \
    >"$control/motions.jsonl"
printf '%s\n' '{"cmd":"play","name":"wave","robots":["1","red","blue"],"loop":2}' \
    '{"cmd":"play","name":"wave","robots":["1",2,[]]}' '{"cmd":"play","name":"w","robot":"1","robots":["1"]}' \
    >"$control/together.jsonl"
printf '%s\n' '{"cmd":"press","button":"up","robot":"1"}' '{"cmd":"watch","robot":"other"}' \
    '{"cmd":"status","robot":"other"}' '{"cmd":"connect","robot":"1"}' '{"cmd":"stop-all"}' >"$control/robots.jsonl"

# Seeds for the bridge: ser2net's telnet greeting and its answers to the line settings.
bridge="$dir/corpus-bridge"
mkdir -p "$bridge"
printf '\377\373\003\377\375\003\377\373\001\377\376\001\377\375\000\377\373\000\377\375\054' >"$bridge/greeting"
printf '\377\372\054\145\000\001\302\000\377\360\377\372\054\146\010\377\360data\377\377' >"$bridge/answers"
printf 'tcp://192.168.4.1:23\nrfc2217://[::1]:2000\r\n' >"$bridge/robots"

# The motion file's seeds: the example, one in CR LF with a hotkey and comments, one with an error.
motions="$dir/corpus-motion"
mkdir -p "$motions"
printf '# quorvel motion 1\n# wave, then bow\n0 up\n400 release\n600 triangle\n1000 neutral\n1100 circle\n' \
    >"$motions/example.motion"
printf '# quorvel motion 1\r\n# key F5\r\n\r\n  0\tl1 \r\n86400000 select\r\n# end\r\n' >"$motions/crlf.motion"
printf '# quorvel motion 1\n600 up\n400 walk-faster\n' >"$motions/bad.motion"

# The phone remote's seeds: a pairing request, a WebSocket upgrade, and broken heads.
remote="$dir/corpus-remote"
mkdir -p "$remote"
printf 'GET /?pair=abc%%2Bd HTTP/1.1\r\nHost: 10.0.0.1:8642\r\nUser-Agent: x\r\n\r\n' >"$remote/pair.http"
printf 'GET /ws HTTP/1.1\r\nHost: 10.0.0.1:8642\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: http://10.0.0.1:8642\r\nCookie: a=1; quorvel-8642=zz\r\n\r\n' >"$remote/ws.http"
printf 'GET / HTTP/1.1\nHost : a\r\n b\r\n\r\n' >"$remote/bad.http"

# The broker's messages: a press, a ping and the stop, a retained one, a foreign robot.
mqtt="$dir/corpus-mqtt"
mkdir -p "$mqtt"
printf '%s\n%s' 'quorvel/fuzz/1/cmd' '{"cmd":"press","button":"up","id":1}' >"$mqtt/press"
printf '%s\n%s' 'quorvel/fuzz/a%2Fb%2Bc%23/cmd' '{"cmd":"ping"}' >"$mqtt/odd-name"
printf '%s\n%s' 'quorvel/all/stop' 'now' >"$mqtt/stop"
printf '%s\n%s' 'quorvel/fuzz/1/cmd' '{"cmd":"press","button":"up","robot":"2"}' >"$mqtt/other"
printf '%s' 'mqtts://user:pw@[::1]:8883' >"$mqtt/address"

# Seven fuzzers share the time: a seventh each, the last takes what rounding leaves.
share=$((seconds / 7))
"$dir/fuzz_settings_reader" -max_total_time="$share" -max_len=4096 \
    -artifact_prefix="$dir/artifacts/" "$corpus"
"$dir/fuzz_robots_file" -max_total_time="$share" -max_len=8192 \
    -artifact_prefix="$dir/artifacts/" "$robots"
"$dir/fuzz_control_line" -max_total_time="$share" -max_len=8192 \
    -artifact_prefix="$dir/artifacts/" "$control"
"$dir/fuzz_bridge_input" -max_total_time="$share" -max_len=4096 \
    -artifact_prefix="$dir/artifacts/" "$bridge"
"$dir/fuzz_motion_file" -max_total_time="$share" -max_len=4096 \
    -artifact_prefix="$dir/artifacts/" "$motions"
"$dir/fuzz_remote_head" -max_total_time="$share" -max_len=10000 \
    -artifact_prefix="$dir/artifacts/" "$remote"
"$dir/fuzz_mqtt_message" -max_total_time="$((seconds - 6 * share))" -max_len=8192 \
    -artifact_prefix="$dir/artifacts/" "$mqtt"
