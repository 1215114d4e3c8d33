#!/usr/bin/env bash
# Scanning speed and memory: `tallyscope-cli create` against
# `find DIR -printf '%s %p\n'` on the same tree, in the same hyperfine run
# (so that other load on the machine weighs on both alike), with wall and CPU
# time, and the peak resident size of each from /usr/bin/time.
#
#   bench/scan.sh [CLI] [SHAPE...]
#
# Shapes (default: all three), each made afresh on tmpfs (/dev/shm, or
# $BENCH_DIR) and removed afterwards:
#   tree  1,000,000 files in 60,000 folders (bench-inputs gen_tree.py, preset L)
#   flat  one folder of 1,000,000 files
#   deep  2,000 levels of folders with 255-byte names, one file at the bottom
# RUNS (default 5) measured runs of each tool after one warm-up run. Both
# tools write their output to the same tmpfs. BENCH_TREE names an existing
# tree to use for the shape "tree" (kept afterwards).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/tallyscope-cli}
shift || true
shapes=("$@")
[[ ${#shapes[@]} -gt 0 ]] || shapes=(tree flat deep)
runs=${RUNS:-5}
generator=${GEN_TREE:-/work/shared/bench-inputs/gen_tree.py}
work=$(mktemp -d "${BENCH_DIR:-/dev/shm}/tallyscope-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_shape() {  # shape dir
  case $1 in
    tree)
      if [[ -f $generator ]]; then
        python3 "$generator" "$2" --preset L >/dev/null
      else  # the same counts in a plain three-level shape
        python3 - "$2" <<'PY'
import os, sys
top = sys.argv[1]
folders = [top]
os.makedirs(top)
for a in range(40):
    for b in range(40):
        for c in range(37):
            if len(folders) >= 60000:
                break
            path = f"{top}/dir{a:02d}/sub{b:02d}/leaf{c:02d}"
            os.makedirs(path)
            folders.append(path)
for k in range(1_000_000):
    with open(f"{folders[k % len(folders)]}/file{k:07d}.dat", "wb") as f:
        f.truncate(k % 5000)
PY
      fi
      ;;
    flat) python3 - "$2" <<'PY'
import os, sys
top = sys.argv[1]
os.makedirs(top)
for k in range(1_000_000):
    os.close(os.open(f"{top}/file{k:07d}.dat", os.O_CREAT | os.O_WRONLY, 0o644))
PY
      ;;
    deep) python3 - "$2" <<'PY'
import os, sys
top = sys.argv[1]
os.makedirs(top)
fd = os.open(top, os.O_RDONLY)
for level in range(2000):
    name = ("%04d" % level) + "d" * 251
    os.mkdir(name, dir_fd=fd)
    inner = os.open(name, os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = inner
os.close(os.open("bottom.txt", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
os.close(fd)
PY
      ;;
    *) echo "unknown shape $1" >&2; exit 2 ;;
  esac
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for shape in "${shapes[@]}"; do
  tree="$work/$shape"
  if [[ $shape == tree && -n ${BENCH_TREE:-} ]]; then
    tree=$BENCH_TREE
  else
    make_shape "$shape" "$tree"
  fi
  echo "== $shape"
  hyperfine --runs "$runs" --warmup 1 --export-json "$work/$shape.json" \
    -n find "find '$tree' -printf '%s %p\n' >'$work/find.out'" \
    -n tallyscope "'$cli' create '$tree' '$work/out.KT' >/dev/null" >/dev/null
  python3 - "$work/$shape.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
f, t = results["find"], results["tallyscope"]
cpu = lambda r: r["user"] + r["system"]
for name, r in (("find -printf", f), ("tallyscope-cli create", t)):
    print(f"{name:22s} wall {r['mean']:7.3f}s (median {r['median']:.3f})  cpu {cpu(r):7.3f}s (user {r['user']:.3f}, sys {r['system']:.3f})")
print(f"ratio (ours/find): wall {t['mean'] / f['mean']:.2f}, median wall {t['median'] / f['median']:.2f}, cpu {cpu(t) / cpu(f):.2f}")
PY
  find_peak=$( { /usr/bin/time -f '%M' find "$tree" -printf '%s %p\n' >"$work/find.out"; } 2>&1 | tail -n 1)
  ours_peak=$( { /usr/bin/time -f '%M' "$cli" create "$tree" "$work/out.KT" >/dev/null; } 2>&1 | tail -n 1)
  echo "peak RSS: find $((find_peak / 1024)) MB, tallyscope-cli create $((ours_peak / 1024)) MB"
  rm -f "$work/find.out" "$work/out.KT" "$work/out.kl"
  [[ $tree == "$work/$shape" ]] && rm -rf "$tree"
done
echo "load afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
