#!/bin/sh
# Installs what is missing, builds, and starts Quorvel.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh build
exec build/bin/quorvel "$@"
