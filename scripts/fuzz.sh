#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz (or
# $TALLYSCOPE_FUZZ_BUILD_DIR) and runs each for SECONDS seconds (default 60).
# A crash leaves its input in build-fuzz/artifacts/ and fails the script.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
"$root/scripts/setup-debian.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTALLYSCOPE_BUILD_FUZZERS=ON \
  -DBUILD_TESTING=OFF -DTALLYSCOPE_BUILD_BENCHMARKS=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$build" --target "${targets[@]}"
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  # The fixture catalogs seed every target.
  cp -n "$root"/tests/fixtures/catalogs/*.KT "$root"/tests/fixtures/catalogs/*.kl "$corpus"/ 2>/dev/null || true
  echo "== $target (${seconds}s)"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus" 2>&1 | tail -n 3
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz: $target failed" >&2; exit 1; }
done
