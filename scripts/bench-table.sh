#!/bin/sh
# bench-table.sh RESULTS [PEER]: prints the figures table from the RESULT lines that
# the benchmarks wrote to RESULTS; PEER names the peer program's column, if any ran.
# The test suite runs it on a fixed input, so that a broken table fails there too.
set -eu
exec awk -v peer="${2:-}" -f "$(dirname "$0")/bench-table.awk" "$1"
