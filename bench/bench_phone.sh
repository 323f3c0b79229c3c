#!/bin/sh
# bench_phone.sh BIN_DIR [ROUNDS [PERIOD_MS]]: a tap on the phone page in Chromium to
# the robot's first frame, beside a control socket client's press, in turn, in the
# same run; with PERIOD_MS each round starts that long after the one before (100: ten
# taps a second, as fast as a thumb taps). Prints RESULT lines: p50 and p99 in
# microseconds, the tap's then the socket's. Fails when a tap does not drive the robot.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../tests/browser/run.sh" "$1" bench "${2:-200}" "${3:-0}"
