#!/usr/bin/env bash
# Collection search against grep, ripgrep and plocate, on a generated
# collection of 200 catalogs holding 20,000,000 file names together
# (bench/inputs/collection_inputs.sh).
#
# Measures, warm cache:
#  - building the indexes (first search with an empty cache): wall and CPU
#    time, names per second, index bytes per name, peak RSS;
#  - searches through the index, the first 100 results (| head -100) and the
#    complete output, and the plain scan (--no-index), each in the same
#    hyperfine call as `LC_ALL=C grep -F -i -r` and `rg -F -i` over the list
#    files (both get a wildcard pattern's longest literal) and `plocate -i`
#    over a database built with plocate-build from the collection's full
#    paths (a path holds more than the name, so plocate may find more);
#  - peak RSS while searching.
# Targets: >= 3 literal bytes: first 100 <= 100 ms, complete <= 500 ms;
# wildcards and 1-2 byte patterns <= 2 s; index <= 25 bytes per name, built at
# >= 1,000,000 names per second; RSS <= 300 MB; complete output no slower
# than rg for common, wildcard and two-byte patterns, within 2x of plocate
# for a selective word. Without rg or plocate-build their rows are left out.
#
# Usage: bench/collection.sh [path/to/tallyscope-cli]
# Environment: DIR (collection, default /tmp/collection-bench), RUNS (5),
# CATALOGS, FILES, DISTINCT (see inputs/collection_inputs.sh), OUT (results folder,
# default $DIR-results), ANCHOR (another tallyscope-cli, timed in the same
# hyperfine calls as "anchor"), KEEP_INPUTS=1 (search DIR as it is, without
# generating anything into it: for a collection made elsewhere).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/src/tallyscope-cli}")
dir=${DIR:-/tmp/collection-bench}
runs=${RUNS:-5}
out=${OUT:-${dir%/}-results}
[[ -x $cli ]] || { echo "no tallyscope-cli at $cli (build the target first)" >&2; exit 2; }
mkdir -p "$out"

anchor=${ANCHOR:+$(realpath "$ANCHOR")}
if [[ ${KEEP_INPUTS:-0} != 1 ]]; then "$root/bench/inputs/collection_inputs.sh" "$dir"; fi
echo "warming the page cache ..." >&2
cat "$dir"/*/*.kl "$dir"/*/*.KT >/dev/null
names=$(cat "$dir"/*/*.kl | grep -c '^         ' || true)
catalogs=$(ls "$dir"/*/*.KT | wc -l)
listbytes=$(cat "$dir"/*/*.kl | wc -c)
echo "collection: $catalogs catalogs, $names file names, $listbytes bytes of list files" | tee "$out/summary.txt"

cache=$(mktemp -d /tmp/collection-cache-XXXXXX)
trap 'rm -rf "$cache"' EXIT
export XDG_CACHE_HOME=$cache

measure() {  # label command... ; one run under /usr/bin/time -v
  local label=$1
  shift
  /usr/bin/time -v "$@" >/dev/null 2>"$out/time.txt" || true
  awk -v label="$label" -F': ' '
    /Elapsed/ { split($2, t, ":"); wall = t[1] * 60 + t[2] }
    /User time/ { user = $2 } /System time/ { sys = $2 }
    /Maximum resident/ { rss = $2 }
    END { printf "%-44s wall %6.2fs  user+sys %6.2fs  max RSS %6.1f MB\n", label, wall, user + sys, rss / 1024 }' \
    "$out/time.txt" | tee -a "$out/summary.txt"
}

echo "--- building the indexes (first search, empty cache)" | tee -a "$out/summary.txt"
measure "build (search XNeedleX, empty cache)" "$cli" search XNeedleX "$dir"
wall=$(awk -F': ' '/Elapsed/ { split($2, t, ":"); print t[1] * 60 + t[2] }' "$out/time.txt")
cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' "$out/time.txt")
indexbytes=$(du -sb "$cache/tallyscope" | cut -f1)
# The anchor keeps indexes of its own format beside them.
if [[ -n $anchor ]]; then "$anchor" search XNeedleX "$dir" >/dev/null 2>&1 || true; fi
awk -v n="$names" -v w="$wall" -v c="$cpu" -v b="$indexbytes" 'BEGIN {
  printf "index: %d bytes, %.1f bytes per name; %.0f names/s wall, %.0f names per CPU second\n", b, b / n, n / w, n / c }' |
  tee -a "$out/summary.txt"

plocate_db=""
if command -v plocate >/dev/null && command -v plocate-build >/dev/null; then
  echo "building the plocate database from the same names ..." >&2
  plocate_db=$cache/names.plocate
  "$cli" search '*' --wildcard "$dir" 2>/dev/null | cut -f2 >"$cache/names.txt"
  plocate-build --plaintext --require-visibility no "$cache/names.txt" "$plocate_db"
  rm -f "$cache/names.txt"
fi

echo "--- peak memory while searching (index built)" | tee -a "$out/summary.txt"
measure "search holiday (common, index)" "$cli" search holiday "$dir"
measure "search img_*2?.jpg --wildcard (index)" "$cli" search 'img_*2?.jpg' --wildcard "$dir"
measure "search k_ (2 bytes, scan)" "$cli" search k_ "$dir"
measure "search '*' --wildcard (every name)" "$cli" search '*' --wildcard "$dir"

bench() {  # name grep-literal search-args...
  local name=$1 literal=$2
  shift 2
  local args=""
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  echo "--- $name" | tee -a "$out/summary.txt"
  echo "hits: $("$cli" search "$@" "$dir" 2>/dev/null | wc -l)  grep lines: $(LC_ALL=C grep -F -i -r --include='*.kl' -- "$literal" "$dir" | wc -l)" |
    tee -a "$out/summary.txt"
  local others=()
  if command -v rg >/dev/null; then
    others+=(-n rg "rg -F -i -g '*.kl' -- $(printf '%q' "$literal") $dir")
  fi
  if [[ -n $anchor ]]; then
    others+=(-n anchor "$anchor search$args $dir")
  fi
  if [[ -n $plocate_db ]]; then
    others+=(-n plocate "plocate -i -d $plocate_db -- $(printf '%q' "$literal")")
  fi
  echo "uptime: $(uptime)" | tee -a "$out/summary.txt"
  hyperfine -i --warmup 1 --runs "$runs" --output=pipe --export-json "$out/$name.json" \
    -n grep "LC_ALL=C grep -F -i -r --include='*.kl' -- $(printf '%q' "$literal") $dir" \
    -n first100 "$cli search$args $dir 2>/dev/null | head -100" \
    -n complete "$cli search$args $dir" \
    -n scan "$cli search$args --no-index $dir" "${others[@]}" >/dev/null
  python3 - "$out/$name.json" <<'PY' | tee -a "$out/summary.txt"
import json, sys
results = json.load(open(sys.argv[1]))["results"]
by_name = {r["command"]: r for r in results}
complete = by_name["complete"]
for r in results:
    cpu = r["user"] + r["system"]
    print("  %-9s wall %7.3f s (min %7.3f)  user+sys %7.3f s  complete/this: wall %5.2f  CPU %5.2f" % (
        r["command"], r["mean"], r["min"], cpu,
        complete["mean"] / r["mean"] if r["mean"] > 0 else float("nan"),
        (complete["user"] + complete["system"]) / cpu if cpu > 0 else float("nan")))
PY
}

bench selective XNeedleX XNeedleX
bench common holiday holiday
bench wildcard img_ 'img_*2?.jpg' --wildcard
bench wildcard-no-trigram 2 '*2?.j*' --wildcard
bench two-bytes k_ k_
bench one-byte z z
echo "results in $out" >&2
