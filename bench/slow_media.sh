#!/usr/bin/env bash
# Scanning slow media: `tallyscope-cli create` against `find -printf` and
# `gdu` on a tree of 50,000 files in 3,000 folders, cold (caches dropped
# before every run), on two latency models from the shared benchmark inputs
# (slow-media/): a block device whose every request waits (ext4 on a loop
# device over a FUSE-delayed image), and a FUSE pass-through whose every
# request waits (a network mount). Then the warm CPU cost on a tree of
# 1,000,000 files on tmpfs, against find. Runs as root (mounts, drop_caches).
#
#   bench/slow_media.sh [CLI]
#
# DELAYS (default "500 5000", microseconds per request), MODELS (default
# "block net"), RUNS (default 3 cold, WARM_RUNS 5 warm). ANCHOR names a
# second tallyscope-cli (an older build) timed in the same hyperfine calls,
# whose catalogs must be byte-identical to CLI's. WARM_TREE names an existing
# 1 M-file tree (otherwise one is made in /dev/shm and removed; WARM=0 skips
# the warm part). KEEP_MOUNTS=1 leaves the models mounted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(readlink -f "${1:-$root/build/src/tallyscope-cli}")
anchor=${ANCHOR:+$(readlink -f "$ANCHOR")}
delays=${DELAYS:-500 5000}
models=${MODELS:-block net}
runs=${RUNS:-3}
warm_runs=${WARM_RUNS:-5}
inputs=${BENCH_INPUTS:-/work/shared/bench-inputs}
[[ $(id -u) -eq 0 ]] || { echo "slow_media.sh: runs as root (mounts, drop_caches)" >&2; exit 2; }
command -v hyperfine >/dev/null && command -v gdu >/dev/null ||
  { echo "slow_media.sh: needs hyperfine and gdu (scripts/setup-debian.sh)" >&2; exit 2; }
work=$(mktemp -d /dev/shm/tallyscope-slow.XXXXXX)
cleanup() {
  rm -rf "$work"
  [[ ${KEEP_MOUNTS:-0} == 1 ]] || "$inputs/slow-media/teardown.sh" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# Builds the two latency programs and mounts both models (the image and the
# tree are made once and kept in /dev/shm/slow-media).
if ! grep -q ' /mnt/hc-slow ' /proc/mounts || ! grep -q ' /mnt/hc-net ' /proc/mounts; then
  "$inputs/slow-media/setup.sh" >"$work/setup.log" 2>&1 || { cat "$work/setup.log" >&2; exit 1; }
fi

set_delay() {  # model delay_us
  case $1 in
    block) echo "delay_us=$2 qd=0" >/mnt/hc-fuse/ctl ;;
    net) echo "delay_us=$2" >/mnt/hc-net/.stats ;;
  esac
}
tree_of() { case $1 in block) echo /mnt/hc-slow/tree ;; net) echo /mnt/hc-net/tree ;; esac; }

report() {  # hyperfine json
  python3 - "$1" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
find = results["find"]
cpu = lambda r: r["user"] + r["system"]
for name, r in results.items():
    print(f"  {name:12s} wall {r['mean']:8.3f}s (median {r['median']:.3f})  cpu {cpu(r):7.3f}s"
          f"  ratio to find: wall {r['mean'] / find['mean']:.3f}, median {r['median'] / find['median']:.3f},"
          f" cpu {cpu(r) / cpu(find):.2f}")
PY
}

same_as_anchor() {
  [[ -n $anchor ]] || return 0
  if cmp -s "$work/new.KT" "$work/old.KT" && cmp -s "$work/new.kl" "$work/old.kl"; then
    echo "  catalogs byte-identical to the anchor's"
  else
    echo "  CATALOGS DIFFER from the anchor's" >&2
    exit 1
  fi
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
drop='sync; echo 3 > /proc/sys/vm/drop_caches'
for model in $models; do
  tree=$(tree_of "$model")
  for delay in $delays; do
    set_delay "$model" "$delay"
    echo "== $model, $delay us per request, cold ($tree)"
    commands=(-n find "find '$tree' -printf '%s %p\n' >/dev/null"
              -n gdu "gdu -n -p -a '$tree' >/dev/null"
              -n tallyscope "'$cli' create '$tree' '$work/new.KT' >/dev/null 2>'$work/new.err'")
    [[ -n $anchor ]] && commands+=(-n anchor "'$anchor' create '$tree' '$work/old.KT' >/dev/null 2>'$work/old.err'")
    hyperfine --runs "$runs" --prepare "$drop" --export-json "$work/run.json" "${commands[@]}" >/dev/null
    report "$work/run.json"
    same_as_anchor
    echo "  load $(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
[[ ${KEEP_MOUNTS:-0} == 1 ]] || set_delay block 500

[[ ${WARM:-1} == 1 ]] || exit 0
tree=${WARM_TREE:-}
if [[ -z $tree ]]; then
  tree=$work/L
  python3 "$inputs/gen_tree.py" "$tree" --preset L >/dev/null
fi
echo "== warm, tmpfs tree of 1 M files ($tree)"
commands=(-n find "find '$tree' -printf '%s %p\n' >'$work/find.out'"
          -n tallyscope "'$cli' create '$tree' '$work/new.KT' >/dev/null")
[[ -n $anchor ]] && commands+=(-n anchor "'$anchor' create '$tree' '$work/old.KT' >/dev/null")
hyperfine --runs "$warm_runs" --warmup 1 --export-json "$work/warm.json" "${commands[@]}" >/dev/null
report "$work/warm.json"
same_as_anchor
echo "load afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
