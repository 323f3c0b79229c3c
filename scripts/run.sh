#!/bin/sh
# Installs what is missing, builds the app and the virtual robot (nothing else),
# and starts Quorvel with the robot attached: the robot's device comes first in the
# port list and what it receives is printed here. Real serial ports are listed too.
# Arguments go to quorvel. Closing the window or Ctrl+C here stops both and removes
# the temporary files.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quorvel quorvel-robot

work=$(mktemp -d)
robot=""
printer=""
cleanup() {
    # Either may be gone already (Ctrl+C reaches them too): that is no failure.
    [ -z "$robot" ] || kill "$robot" 2>/dev/null || true
    [ -z "$robot" ] || wait "$robot" 2>/dev/null || true
    # The printer ends once the robot's last line (its summary) is out.
    [ -z "$printer" ] || wait "$printer" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fifo="$work/robot"
mkfifo "$fifo"
build/bin/quorvel-robot --model xero >"$fifo" &
robot=$!
exec 3<"$fifo"
IFS= read -r first <&3
port=${first##* }
echo "Virtual XERO robot on $port: press Connect, then click the pad."
echo "Close the window or press Ctrl+C here to stop."
cat <&3 &
printer=$!
exec 3<&-
build/bin/quorvel --port "$port" "$@"
