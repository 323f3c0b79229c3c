#!/bin/sh
# Installs what is missing, builds, and starts Quorvel with a virtual robot attached:
# the robot's device comes first in the port list and what it receives is printed
# here. Real serial ports are listed too. Arguments go to quorvel.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh build

work=$(mktemp -d)
fifo="$work/robot"
mkfifo "$fifo"
build/bin/quorvel-robot --model xero >"$fifo" &
robot=$!
trap 'kill "$robot" 2>/dev/null; wait "$robot" 2>/dev/null; rm -rf "$work"' EXIT INT TERM
exec 3<"$fifo"
IFS= read -r first <&3
port=${first##* }
echo "Virtual XERO robot on $port: press Connect, then click the pad."
cat <&3 &
build/bin/quorvel --port "$port" "$@"
