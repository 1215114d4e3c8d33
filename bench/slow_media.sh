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
# the warm part). KEEP_MOUNTS=1 leaves the models mounted. MOUNTS=PREFIX
# mounts this run's own copies of both models at PREFIX-fuse, PREFIX-slow and
# PREFIX-net (over the image and tree that setup.sh keeps in
# /dev/shm/slow-media) and unmounts only those, so that two benchmarks never
# share a mount or take down each other's.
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
own=${MOUNTS:-}
prefix=${own:-/mnt/hc}
cleanup() {
  if [[ ${KEEP_MOUNTS:-0} != 1 ]]; then
    if [[ -n $own ]]; then
      umount "$own-slow" 2>/dev/null
      for loop in $(losetup -j "$own-fuse/disk.img" | cut -d: -f1); do losetup -d "$loop"; done
      fusermount3 -u "$own-fuse" 2>/dev/null
      fusermount3 -u "$own-net" 2>/dev/null
    else
      "$inputs/slow-media/teardown.sh" >/dev/null 2>&1
    fi
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Builds the two latency programs and mounts both models (the image and the
# tree are made once by setup.sh and kept in /dev/shm/slow-media).
mount_own() {
  local image=/dev/shm/slow-media/disk.img source=/dev/shm/slow-media/src
  if [[ ! -e $image || ! -e $source/tree ]]; then
    "$inputs/slow-media/setup.sh" >"$work/setup.log" 2>&1 || { cat "$work/setup.log" >&2; exit 1; }
    "$inputs/slow-media/teardown.sh" >/dev/null 2>&1
  fi
  local flags
  flags=$(pkg-config --cflags --libs fuse3)
  gcc -O2 -o "$work/delayblk" "$inputs/slow-media/delayblk.c" $flags
  gcc -O2 -o "$work/delayfs" "$inputs/slow-media/delayfs.c" $flags
  mkdir -p "$own-fuse" "$own-slow" "$own-net"
  DELAY_US=500 setsid "$work/delayblk" "$image" "$own-fuse" -f -o max_threads=1024 \
    >"$work/delayblk.log" 2>&1 </dev/null &
  DELAY_US=500 PLUS=1 setsid "$work/delayfs" "$source" "$own-net" -f -o max_threads=1024 \
    >"$work/delayfs.log" 2>&1 </dev/null &
  for _ in $(seq 50); do
    grep -q " $own-fuse " /proc/mounts && grep -q " $own-net " /proc/mounts && break
    sleep 0.1
  done
  mount -o ro,noload "$(losetup --direct-io=on -r -f --show "$own-fuse/disk.img")" "$own-slow"
}
if [[ -n $own ]]; then
  grep -q " $own-slow " /proc/mounts && grep -q " $own-net " /proc/mounts || mount_own
elif ! grep -q ' /mnt/hc-slow ' /proc/mounts || ! grep -q ' /mnt/hc-net ' /proc/mounts; then
  "$inputs/slow-media/setup.sh" >"$work/setup.log" 2>&1 || { cat "$work/setup.log" >&2; exit 1; }
fi

set_delay() {  # model delay_us
  case $1 in
    block) echo "delay_us=$2 qd=0" >"$prefix-fuse/ctl" ;;
    net) echo "delay_us=$2" >"$prefix-net/.stats" ;;
  esac
}
tree_of() { case $1 in block) echo "$prefix-slow/tree" ;; net) echo "$prefix-net/tree" ;; esac; }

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
