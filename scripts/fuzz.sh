#!/bin/sh
# Builds the settings reader fuzzer with clang into ./build-fuzz and runs it for a bounded
# time: $1 seconds (60 when not given). Exits non-zero when the fuzzer finds anything.
# Installs nothing: it needs clang, libclang-rt-14-dev and qt6-base-dev.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
dir=build-fuzz

CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -G Ninja >/dev/null
cmake --build "$dir"

# Seeds: the default file, one with a port block, and one in CR LF with odd values.
corpus="$dir/corpus"
mkdir -p "$corpus" "$dir/artifacts"
defaults='ConnectType\n0\nBaud\n3\nParity\n0\nBits\n3\nStopBits\n0\nXon\nFalse\nCTS\nFalse\nDTR\nFalse\nPortName\n\n'
printf '%b' "$defaults" >"$corpus/default.Pref"
printf '%b' "SerialPort\n/dev/ttyUSB0\nin\nout\n$defaults" >"$corpus/port.Pref"
printf 'Junk\r\nBaud\r\n-12x\r\nXon\r\nTrue\r\nSerialPort\r\nA\rB\rC\rPortName\r\n\r\n' >"$corpus/crlf.Pref"

"$dir/fuzz_settings_reader" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$dir/artifacts/" "$corpus"
