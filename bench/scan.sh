#!/usr/bin/env bash
# Scanning speed and memory: `tallyscope-cli create` on a generated tree
# against `find DIR -printf '%s %p\n'` on the same tree, in the same run, with
# a warm cache.
#
#   bench/scan.sh [CLI] [FILES] [FOLDERS]
#
# CLI defaults to build/src/tallyscope-cli; the tree has FILES files (default
# 200000) spread over FOLDERS folders (default 20000), three levels deep, and
# is made afresh unless BENCH_TREE names an existing tree to scan. RUNS
# (default 5) measured runs of each tool. Prints the best and median times,
# their ratios (ours / find's) and the peak resident sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/tallyscope-cli}
files=${2:-200000}
folders=${3:-20000}
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT

tree=${BENCH_TREE:-$work/tree}
if [[ -z ${BENCH_TREE:-} ]]; then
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
fi

# One unmeasured run of each warms the cache; then the two alternate, so that
# other load on the machine weighs on both alike.
find "$tree" -printf '%s %p\n' >/dev/null
"$cli" create "$tree" "$work/out.KT" >/dev/null
: >"$work/times"
for _ in $(seq "$runs"); do
  /usr/bin/time -f 'find %e %M %U %S' -a -o "$work/times" find "$tree" -printf '%s %p\n' >/dev/null
  /usr/bin/time -f 'ours %e %M %U %S' -a -o "$work/times" "$cli" create "$tree" "$work/out.KT" >/dev/null
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
stats() {  # tool: "best median peak_kb median_cpu"
  local rows
  rows=$(awk -v tool="$1" '$1 == tool { print $2, $3, $4 + $5 }' "$work/times")
  echo "$(cut -d' ' -f1 <<<"$rows" | sort -n | head -n 1)" \
    "$(cut -d' ' -f1 <<<"$rows" | median)" \
    "$(cut -d' ' -f2 <<<"$rows" | sort -n | tail -n 1)" \
    "$(cut -d' ' -f3 <<<"$rows" | median)"
}
read -r find_best find_median find_peak find_cpu < <(stats find)
read -r ours_best ours_median ours_peak ours_cpu < <(stats ours)
lines=$(grep -c '^ ' "$work/out.kl" || true)
echo "tree: $files files in $folders folders (listed: $lines file lines)"
echo "find -printf:          best ${find_best}s, median ${find_median}s, cpu ${find_cpu}s, peak ${find_peak} KB"
echo "tallyscope-cli create: best ${ours_best}s, median ${ours_median}s, cpu ${ours_cpu}s, peak ${ours_peak} KB"
awk "BEGIN { printf \"ratio (ours/find): best %.2f, median %.2f\\n\", $ours_best / $find_best, $ours_median / $find_median }"
