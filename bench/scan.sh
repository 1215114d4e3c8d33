#!/usr/bin/env bash
# Scanning speed and memory: `tallyscope-cli create` on a generated tree
# against `find DIR -printf '%s %p\n'` on the same tree, in the same run, with
# a warm cache (each tool runs once unmeasured first, then the best of RUNS).
#
#   bench/scan.sh [CLI] [FILES] [FOLDERS]
#
# CLI defaults to build/src/tallyscope-cli; the tree has FILES files (default
# 200000) spread over FOLDERS folders (default 20000), three levels deep.
# Prints both times, their ratio (ours / find's) and both peak resident sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/tallyscope-cli}
files=${2:-200000}
folders=${3:-20000}
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/tree" "$files" "$folders" <<'PY'
import os, sys
top, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# folders as a 3-level tree: ~sqrt spread at each level
per = max(1, round(folders ** (1 / 3)))
made = []
def mk(path):
    os.makedirs(path, exist_ok=True)
    made.append(path)
os.makedirs(top)
i = 0
while len(made) < folders:
    a = f"{top}/dir{i // (per * per):04d}"
    b = f"{a}/sub{(i // per) % per:03d}"
    c = f"{b}/leaf{i % per:03d}"
    for p in (a, b, c):
        if p not in made[-3:] and len(made) < folders and not os.path.isdir(p):
            mk(p)
    i += 1
for k in range(files):
    folder = made[k % len(made)]
    with open(f"{folder}/file{k:07d}.dat", "wb") as f:
        f.truncate(k % 5000)
PY

measure() {  # label command...: prints "seconds maxrss_kb"
  local best="" rss=""
  "$@" >/dev/null 2>&1
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
    read -r t m <"$work/time"
    if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    rss=$m
  done
  echo "$best $rss"
}

read -r find_t find_m < <(measure find "$work/tree" -printf '%s %p\n')
read -r ours_t ours_m < <(measure "$cli" create "$work/tree" "$work/out.KT")
lines=$(grep -c '^ ' "$work/out.kl" || true)
echo "tree: $files files in $folders folders (listed: $lines file lines)"
echo "find -printf: ${find_t}s, peak ${find_m} KB"
echo "tallyscope-cli create: ${ours_t}s, peak ${ours_m} KB"
awk "BEGIN{printf \"ratio (ours/find): %.2f\n\", $ours_t / $find_t}"
