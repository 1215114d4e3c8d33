#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan (or $TALLYSCOPE_ASAN_BUILD_DIR) and runs the test suite there.
# Arguments go to ctest, e.g. scripts/sanitize.sh -R '^Catalog' to run part
# of it; with TALLYSCOPE_ASAN_TARGETS="catalog_tests cli_tests" only those
# targets are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$build" -G Ninja -DTALLYSCOPE_SANITIZE=ON -DBUILD_TESTING=ON -DTALLYSCOPE_BUILD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
if [ -n "${TALLYSCOPE_ASAN_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $TALLYSCOPE_ASAN_TARGETS
else
  cmake --build "$build" -j "$(nproc)"
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
