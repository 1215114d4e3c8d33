#!/usr/bin/env bash
# Configures and builds everything into build/ (or $TALLYSCOPE_BUILD_DIR),
# after installing what building needs (scripts/setup-debian.sh build).
# Extra arguments go to CMake's configure step, e.g. -DTALLYSCOPE_SANITIZE=ON,
# or -DBUILD_TESTING=OFF to build the programs alone (no GoogleTest, no Qt
# Test needed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_BUILD_DIR:-$root/build}
"$root/scripts/setup-debian.sh" build
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
