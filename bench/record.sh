#!/usr/bin/env bash
# The catalog record's costs on the 1,000,000-file tree (bench-inputs
# gen_tree.py, preset L, on tmpfs):
#   - building with the record against the same program without it (ANCHOR,
#     a tallyscope-cli built from the commit before the record), in one
#     hyperfine run, wall and CPU time, and the ratio;
#   - the record's bytes per file line and the time to read it
#     (bench/record_bench, built with -DTALLYSCOPE_BUILD_BENCHMARKS=ON);
#   - create --hash against sha256sum over the same 1 GiB of files (200 files
#     of random bytes, made on tmpfs), in one hyperfine run.
#
#   ANCHOR=/path/to/old/tallyscope-cli bench/record.sh [CLI] [BUILD_DIR]
#
# Without ANCHOR the anchor is built from `git merge-base HEAD main` in
# build-anchor/ (tallyscope-cli only). RUNS (default 5) measured runs after
# one warm-up. BENCH_TREE names an existing tree to use (kept afterwards).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/tallyscope-cli}
build=${2:-$root/build}
runs=${RUNS:-5}
generator=${GEN_TREE:-/work/shared/bench-inputs/gen_tree.py}
work=$(mktemp -d "${BENCH_DIR:-/dev/shm}/tallyscope-record.XXXXXX")
trap 'rm -rf "$work"' EXIT

anchor=${ANCHOR:-}
if [[ -z $anchor ]]; then
  base=$(git -C "$root" merge-base HEAD main)
  src="$root/build-anchor/src-$base"
  if [[ ! -x $root/build-anchor/bin-$base/src/tallyscope-cli ]]; then
    mkdir -p "$src"
    git -C "$root" archive "$base" | tar -x -C "$src"
    cmake -S "$src" -B "$root/build-anchor/bin-$base" -G Ninja -DBUILD_TESTING=OFF \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
    ninja -C "$root/build-anchor/bin-$base" tallyscope-cli >/dev/null
  fi
  anchor=$root/build-anchor/bin-$base/src/tallyscope-cli
fi

tree=${BENCH_TREE:-$work/tree}
[[ -n ${BENCH_TREE:-} ]] || python3 "$generator" "$tree" --preset L >/dev/null

# Wall and CPU time of the anchor (first) and the candidate (second) of a
# hyperfine run, and the candidate's ratios to the anchor.
compare() {  # JSON_FILE
  python3 - "$1" <<'PY'
import json, sys
anchor, candidate = json.load(open(sys.argv[1]))["results"]
cpu = lambda r: r["user"] + r["system"]
for r in (anchor, candidate):
    print(f"{r['command']:16s} wall {r['mean']:7.3f}s (median {r['median']:.3f})  cpu {cpu(r):7.3f}s (user {r['user']:.3f}, sys {r['system']:.3f})")
print(f"ratio ({candidate['command']}/{anchor['command']}): wall {candidate['mean'] / anchor['mean']:.3f}, cpu {cpu(candidate) / cpu(anchor):.3f}")
PY
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
mkdir -p "$work/with" "$work/without"
hyperfine --runs "$runs" --warmup 1 --export-json "$work/build.json" \
  -n without-record "'$anchor' create '$tree' '$work/without/c.KT' >/dev/null" \
  -n with-record "'$cli' create '$tree' '$work/with/c.KT' >/dev/null" >/dev/null
compare "$work/build.json"
cmp -s "$work/with/c.kl" "$work/without/c.kl" && echo "list files identical" || echo "list files DIFFER"
"$build/bench/record_bench" "$work/with/c.KT" 10

echo "== create --hash against sha256sum (a wall ratio below 1.11 is at least 0.9x its speed)"
mkdir -p "$work/hash"
for k in $(seq 1 200); do head -c 5368709 /dev/urandom >"$work/hash/f$k.bin"; done
hyperfine --runs "$runs" --warmup 1 --export-json "$work/hash.json" \
  -n sha256sum "find '$work/hash' -type f -exec sha256sum {} + >/dev/null" \
  -n create-hash "'$cli' create --hash '$work/hash' '$work/h.KT' >/dev/null" >/dev/null
compare "$work/hash.json"
echo "load afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
