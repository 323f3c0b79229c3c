#!/bin/sh
# The browser test for ctest: skips (77) only without node or Chromium; installs its
# one npm package from the lockfile when it is missing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin="$1"
shift
command -v node >/dev/null 2>&1 || { echo "SKIP: no node"; exit 77; }
[ -x "${QUORVEL_CHROMIUM:-/usr/bin/chromium}" ] || { echo "SKIP: no Chromium"; exit 77; }
if [ ! -d "$here/node_modules/playwright-core" ]; then
    (cd "$here" && npm ci --no-audit --no-fund)
fi
exec node "$here/phone.mjs" "$bin" "$@"
