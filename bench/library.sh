#!/usr/bin/env bash
# The shared library on PostgreSQL beside the local collection search, on the
# generated collection of bench/inputs/collection_inputs.sh (200 catalogs,
# 20,000,000 names by default).
#
# Starts a throwaway server of its own (initdb in a temporary folder, a Unix
# socket there only; as root the server runs as "postgres"), then measures:
#  - publishing every catalog: names per second (wall and the CLI's CPU);
#  - table and index bytes per name;
#  - searches (selective, common word, wildcard, 2 bytes), the first 100
#    results and all of them, each in the same hyperfine call as the local
#    collection search (through its index, built beforehand) over the same
#    catalogs;
#  - 8 searchers at once against one: median and 95th percentile per search,
#    for the library and for the local search.
# Targets: >= 200,000 names/s published; first 100 <= 100 ms; all hits of a
# common word <= 1.5 s; a selective pattern <= 100 ms.
#
# Usage: bench/library.sh [path/to/tallyscope-cli]
# Environment: DIR (collection, default /tmp/collection-bench), RUNS (5),
# ANCHOR (another tallyscope-cli whose library is published and searched
# beside, in a database of its own; its searches join each hyperfine call),
# CATALOGS, FILES, DISTINCT (see inputs/collection_inputs.sh), OUT (results
# folder, default $DIR-library-results), QUERIES (per searcher, 20).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/src/tallyscope-cli}")
dir=${DIR:-/tmp/collection-bench}
runs=${RUNS:-5}
queries=${QUERIES:-20}
out=${OUT:-${dir%/}-library-results}
[[ -x $cli ]] || { echo "no tallyscope-cli at $cli (build the target first)" >&2; exit 2; }
source "$root/bench/inputs/throwaway_server.sh"
mkdir -p "$out"
"$root/bench/inputs/collection_inputs.sh" "$dir"

trap stop_throwaway_server EXIT
start_throwaway_server library-bench
"${as[@]}" "$bin/createdb" -h "$server" -U bench library
export TALLYSCOPE_DB="host=$server dbname=library user=bench"
psql=(psql -h "$server" -U bench -d library -Atq)
"$cli" library init >/dev/null
# Another program's library (ANCHOR=path/to/tallyscope-cli), in a database
# of its own on the same server, published and searched beside.
anchor=${ANCHOR:+$(realpath "$ANCHOR")}
anchor_db="host=$server dbname=anchor user=bench"

names=$(cat "$dir"/*/*.kl | grep -c '^         ' || true)
catalogs=$(ls "$dir"/*/*.KT | wc -l)
{ echo "collection: $catalogs catalogs, $names file names; load: $(uptime)"; } | tee "$out/summary.txt"

publish() {  # label cli connection
  local before after wall user sys
  before=$(server_cpu)
  /usr/bin/time -f '%e %U %S' -o "$out/publish-time-$1.txt" "$2" library publish --db="$3" "$dir"/*/*.KT >/dev/null
  sleep 1
  after=$(server_cpu)
  read -r wall user sys <"$out/publish-time-$1.txt"
  awk -v l="$1" -v n="$names" -v w="$wall" -v u="$user" -v s="$sys" -v b="$before" -v a="$after" 'BEGIN {
    printf "%s: published %d names in %.1f s: %.0f names/s (CPU: the CLI %.1f s, the server %.1f s; %.0f names per CPU second)\n",
      l, n, w, n / w, u + s, a - b, n / (u + s + a - b) }' |
    tee -a "$out/summary.txt"
}
echo "--- publishing" | tee -a "$out/summary.txt"
publish library "$cli" "$TALLYSCOPE_DB"
if [[ -n $anchor ]]; then
  "${as[@]}" "$bin/createdb" -h "$server" -U bench anchor
  "$anchor" library init --db="$anchor_db" >/dev/null
  publish anchor "$anchor" "$anchor_db"
fi
"${psql[@]}" -c "VACUUM ANALYZE" >/dev/null
# Every catalog's names are in two shared tables: blocks of list-file lines
# and the trigram lists of those blocks.
"${psql[@]}" -F ' ' -c "SELECT pg_relation_size('tallyscope.blocks'), pg_indexes_size('tallyscope.blocks'),
  pg_total_relation_size('tallyscope.postings')" >"$out/sizes.txt"
read -r heap indexes postings <"$out/sizes.txt"
awk -v n="$names" -v h="$heap" -v i="$indexes" -v p="$postings" 'BEGIN {
  printf "per name: blocks %.1f B, their index %.1f B, trigram lists %.1f B; total %.1f B\n",
    h / n, i / n, p / n, (h + i + p) / n }' | tee -a "$out/summary.txt"

# The local search's indexes, so that the local side is at its best.
cache=$(mktemp -d /tmp/library-bench-cache-XXXXXX)
trap 'stop_throwaway_server; rm -rf "$cache"' EXIT
export XDG_CACHE_HOME=$cache
"$cli" search XNeedleX "$dir" >/dev/null 2>&1 || true

bench() {  # name search-args...
  local name=$1
  shift
  local args=""
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  "$cli" library search "$@" >"$out/$name-library.txt" 2>/dev/null || true
  "$cli" search "$@" "$dir" >"$out/$name-local.txt" 2>/dev/null || true
  local same=differ
  cmp -s "$out/$name-library.txt" "$out/$name-local.txt" && same=identical
  echo "--- $name: hits $(wc -l <"$out/$name-library.txt"), local $(wc -l <"$out/$name-local.txt") ($same)" |
    tee -a "$out/summary.txt"
  rm -f "$out/$name-library.txt" "$out/$name-local.txt"
  local more=()
  if [[ -n $anchor ]]; then
    more=(-n anchor-first100 "$anchor library search --db='$anchor_db'$args 2>/dev/null | head -100"
      -n anchor-all "$anchor library search --db='$anchor_db'$args")
  fi
  hyperfine -i --warmup 1 --runs "$runs" --output=pipe --export-json "$out/$name.json" \
    -n local-first100 "$cli search$args $dir 2>/dev/null | head -100" \
    -n library-first100 "$cli library search$args 2>/dev/null | head -100" \
    -n local-all "$cli search$args $dir" \
    -n library-all "$cli library search$args" "${more[@]}" >/dev/null
  python3 - "$out/$name.json" <<'PY' | tee -a "$out/summary.txt"
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for r in results:
    print("  %-17s wall %7.3f s (min %7.3f)  user+sys %7.3f s" % (r["command"], r["mean"], r["min"], r["user"] + r["system"]))
print("  library/local wall: first 100 %.2f, all %.2f" % (results[1]["mean"] / results[0]["mean"], results[3]["mean"] / results[2]["mean"]))
if len(results) > 4:
    print("  library/anchor wall: first 100 %.2f, all %.2f" % (results[1]["mean"] / results[4]["mean"], results[3]["mean"] / results[5]["mean"]))
PY
  # The server's CPU is no part of hyperfine's figures: all hits, three
  # times, the program's CPU and the server's.
  local who program connection before after
  for who in library anchor; do
    program=$cli connection=$TALLYSCOPE_DB
    if [[ $who == anchor ]]; then
      [[ -n $anchor ]] || continue
      program=$anchor connection=$anchor_db
    fi
    before=$(server_cpu)
    : >"$out/$name-$who-cpu.txt"
    for _ in 1 2 3; do
      /usr/bin/time -a -f '%U %S' -o "$out/$name-$who-cpu.txt" "$program" library search --db="$connection" "$@" >/dev/null 2>&1 || true
    done
    sleep 1
    after=$(server_cpu)
    awk -v w="$who" -v b="$before" -v a="$after" '{c += $1 + $2} END {
      printf "  %-17s CPU per search, all hits: the program %.3f s + the server %.3f s = %.3f s\n", w, c / 3, (a - b) / 3, (c + a - b) / 3 }' \
      "$out/$name-$who-cpu.txt" | tee -a "$out/summary.txt"
  done
}

bench selective XNeedleX
bench common holiday
bench wildcard 'img_*2?.jpg' --wildcard
bench two-bytes k_

echo "--- 8 searchers at once against one ($queries searches each, patterns in turn)" | tee -a "$out/summary.txt"
python3 - "$cli" "$dir" "$queries" <<'PY' | tee -a "$out/summary.txt"
import statistics, subprocess, sys, threading, time
cli, folder, queries = sys.argv[1], sys.argv[2], int(sys.argv[3])
patterns = [["XNeedleX"], ["holiday"], ["img_*2?.jpg", "--wildcard"], ["report"]]

def run(kind, searchers):
    times = []
    lock = threading.Lock()
    def searcher(k):
        for q in range(queries):
            p = patterns[(k + q) % len(patterns)]
            cmd = [cli, "library", "search"] + p if kind == "library" else [cli, "search"] + p + [folder]
            start = time.perf_counter()
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with lock:
                times.append(time.perf_counter() - start)
    threads = [threading.Thread(target=searcher, args=(k,)) for k in range(searchers)]
    for t in threads: t.start()
    for t in threads: t.join()
    times.sort()
    return statistics.median(times), times[int(0.95 * (len(times) - 1))]

for kind in ("library", "local"):
    one = run(kind, 1)
    eight = run(kind, 8)
    print("  %-8s 1 searcher: median %.3f s, p95 %.3f s; 8 searchers: median %.3f s (%.1fx), p95 %.3f s (%.1fx)" % (
        kind, one[0], one[1], eight[0], eight[0] / one[0], eight[1], eight[1] / one[1]))
PY
echo "results in $out" >&2
