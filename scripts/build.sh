#!/usr/bin/env bash
# Configures and builds everything into build/ (or $TALLYSCOPE_BUILD_DIR).
# Extra arguments go to CMake's configure step, e.g. -DTALLYSCOPE_SANITIZE=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_BUILD_DIR:-$root/build}
"$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
