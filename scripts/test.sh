#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh test
# The browser test's one npm package, at the version its lockfile names.
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
sh scripts/build.sh build
ctest --test-dir build --output-on-failure -j2
