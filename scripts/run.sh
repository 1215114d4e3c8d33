#!/usr/bin/env bash
# Builds Tallyscope and starts the window program; arguments are passed on
# (a tree file, then optionally the folder to select by its absolute index).
# A first build leaves the tests out, so that only what building needs is
# installed; scripts/test.sh adds them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_BUILD_DIR:-$root/build}
if [ -f "$build/CMakeCache.txt" ]; then
  "$root/scripts/build.sh"
else
  "$root/scripts/build.sh" -DBUILD_TESTING=OFF
fi
exec "$build/src/tallyscope" "$@"
