#!/usr/bin/env bash
# Builds Tallyscope with its tests (and the benchmarks, so that they keep
# compiling) and runs every test. Widget tests run on Qt's offscreen
# platform, so no display is needed. Arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_BUILD_DIR:-$root/build}
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" -DBUILD_TESTING=ON -DTALLYSCOPE_BUILD_BENCHMARKS=ON
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
