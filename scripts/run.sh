#!/usr/bin/env bash
# Builds Tallyscope and starts the window program; arguments are passed on
# (a tree file, then optionally the absolute index of a folder to select).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
exec "$build/src/tallyscope" "$@"
