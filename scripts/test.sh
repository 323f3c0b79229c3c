#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh test
sh scripts/build.sh build
ctest --test-dir build --output-on-failure -j2
