#!/usr/bin/env bash
# Copies across a collection against `sort | uniq -d`, on a generated
# collection of 200 catalogs holding 20,000,000 file names together, about 5 %
# of them on more than one disc (bench/inputs/dupes_inputs.sh).
#
# The anchor is what a user could do without us: take the (size text, name)
# pairs out of the list files and keep those that occur twice,
#   grep -h '^         ' */*.kl | sed 's/^ *\(.*[^ ]\) \{8\} *\([^ ]*\)\r$/\2\t\1/' |
#     LC_ALL=C sort | uniq -d
# which is the weak evidence of `dupes` without folders, paths or the wasted
# space. Both run in one hyperfine call, warm cache; then one run of each of
# dupes, coverage of disc000 against the rest, and coverage of a catalog of
# 1,000,000 files (the list files of disc000 to disc009 as one, outside the
# collection) against all 200, under /usr/bin/time -v for wall time, CPU time
# and peak RSS.
# Targets: dupes <= 10 s and <= 1.5 GB peak RSS; coverage of a 1 M-file
# catalog against the rest <= 5 s.
#
# Usage: bench/dupes.sh [path/to/tallyscope-cli]
# Environment: DIR (collection, default /tmp/dupes-bench), RUNS (3), CATALOGS,
# FILES, DISTINCT, SHARED (see inputs/dupes_inputs.sh), OUT (results folder,
# default $DIR-results).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/src/tallyscope-cli}")
dir=${DIR:-/tmp/dupes-bench}
runs=${RUNS:-3}
out=${OUT:-${dir%/}-results}
[[ -x $cli ]] || { echo "no tallyscope-cli at $cli (build the target first)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup-debian.sh)" >&2; exit 2; }
mkdir -p "$out"

"$root/bench/inputs/dupes_inputs.sh" "$dir"
echo "warming the page cache ..." >&2
cat "$dir"/*/*.kl "$dir"/*/*.KT >/dev/null
names=$(cat "$dir"/*/*.kl | grep -c '^         ' || true)
catalogs=$(ls "$dir"/*/*.KT | wc -l)
listbytes=$(cat "$dir"/*/*.kl | wc -c)
{
  echo "collection: $catalogs catalogs, $names file names, $listbytes bytes of list files"
  echo "load: $(uptime)"
} | tee "$out/summary.txt"

anchor="grep -h '^         ' $dir/*/*.kl | sed 's/^ *\\(.*[^ ]\\) \\{8\\} *\\([^ ]*\\)\\r\$/\\2\\t\\1/' | LC_ALL=C sort -S 25% | uniq -d | wc -l"
hyperfine --runs "$runs" --warmup 1 --export-json "$out/hyperfine.json" \
  -n "tallyscope-cli dupes" "$cli dupes $dir >/dev/null 2>&1" \
  -n "sort | uniq -d" "$anchor" | tee -a "$out/summary.txt"

measure() {  # label command... ; one run under /usr/bin/time -v
  local label=$1
  shift
  /usr/bin/time -v "$@" >"$out/stdout.txt" 2>"$out/time.txt" || true
  awk -v label="$label" -F': ' '
    /Elapsed/ { split($2, t, ":"); wall = t[1] * 60 + t[2] }
    /User time/ { user = $2 } /System time/ { sys = $2 }
    /Maximum resident/ { rss = $2 }
    END { printf "%-36s wall %6.2fs  user+sys %6.2fs  max RSS %7.1f MB\n", label, wall, user + sys, rss / 1024 }' \
    "$out/time.txt" | tee -a "$out/summary.txt"
}
measure "dupes (all catalogs)" "$cli" dupes "$dir"
grep -E 'groups' "$out/time.txt" | tee -a "$out/summary.txt"
measure "coverage (disc000 against the rest)" "$cli" coverage "$dir/shelf0/disc000.KT" "$dir"
grep -E '^covered' "$out/time.txt" | tee -a "$out/summary.txt"
big=${dir%/}-big
mkdir -p "$big"
if [[ ! -f $big/big.kl ]]; then
  cat "$dir"/shelf0/disc00[0-9].kl >"$big/big.kl"
  cp "$dir/shelf0/disc000.KT" "$big/big.KT"
fi
measure "coverage (1 M files against all 200)" "$cli" coverage "$big/big.KT" "$dir"
grep -E '^covered' "$out/time.txt" | tee -a "$out/summary.txt"
measure "sort | uniq -d (anchor)" bash -c "$anchor"
echo "results in $out" >&2
