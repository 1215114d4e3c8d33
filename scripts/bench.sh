#!/usr/bin/env bash
# Builds and runs the benchmarks under bench/: every *_bench program (Google
# Benchmark, *_uibench for the windows; arguments go to each, e.g.
# --benchmark_filter=Load) and every
# bench/*.sh script (given the built tallyscope-cli). Run on an idle machine: the
# figures are wall-clock and CPU times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_BUILD_DIR:-$root/build}
"$root/scripts/setup-debian.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cmake -S "$root" -B "$build" -G Ninja -DTALLYSCOPE_BUILD_BENCHMARKS=ON >/dev/null
targets=()
for source in "$root"/bench/*_bench.cpp "$root"/bench/*_uibench.cpp; do
  [ -e "$source" ] && targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" --target tallyscope-cli "${targets[@]}"
for target in "${targets[@]}"; do
  echo "== $target"
  "$build/bench/$target" "$@"
done
for script in "$root"/bench/*.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$script")"
  bash "$script" "$build/src/tallyscope-cli"
done
