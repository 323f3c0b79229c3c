#!/bin/sh
# bench_phone.sh BIN_DIR [ROUNDS]: a tap on the phone page in Chromium to the robot's
# first frame, beside a control socket client's press, in turn, in the same run.
# Prints RESULT lines: p50 and p99 in microseconds, the tap's then the socket's.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../tests/browser/run.sh" "$1" bench "${2:-200}"
