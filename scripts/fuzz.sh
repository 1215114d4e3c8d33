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
mkdir -p "$build/artifacts"
# Each target is built on its own, so that one that does not compile is
# reported and the others still run; the script fails at the end.
failed=()
for target in "${targets[@]}"; do
  if ! cmake --build "$build" --target "$target" >"$build/$target.build.log" 2>&1; then
    tail -n 20 "$build/$target.build.log" >&2
    echo "fuzz: $target does not build (see $build/$target.build.log)" >&2
    failed+=("$target")
    continue
  fi
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  # The fixture catalogs seed every target; fuzz/seeds/TARGET holds inputs of
  # other kinds (ZIP archives, mount tables).
  cp -n "$root"/tests/fixtures/catalogs/*.KT "$root"/tests/fixtures/catalogs/*.kl "$corpus"/ 2>/dev/null || true
  cp -n "$root"/fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true
  echo "== $target (${seconds}s)"
  if ! nice -n 19 "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus" >"$build/$target.log" 2>&1; then
    echo "fuzz: $target failed" >&2
    failed+=("$target")
  fi
  tail -n 3 "$build/$target.log"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
