#!/usr/bin/env bash
# What a catalog record's facts (exact sizes, times, hashes) cost the
# library: bytes per name and the CPU of a publication (the CLI's and the
# server's), for catalogs with a record and the same catalogs without, against
# ANCHOR (a tallyscope-cli whose library has no facts) on the same server in
# the same run. Each library's search output is compared with the local
# search's for a few patterns.
#
#   ANCHOR=/path/to/other/tallyscope-cli bench/library_record.sh [CLI]
#
# The collection: one catalog of a 1,000,000-file tree (bench-inputs
# gen_tree.py, preset L, files cut to under 1 KB so that hashing them is
# quick), made with `create --hash`, copied COPIES times (default 2, about
# 2.1 M names). Environment: WORK (default /dev/shm/library-record-bench,
# removed at the end unless KEEP=1; about 1.5 GB for the tree and catalogs),
# RUNS (publications of each kind, default 3), GEN_TREE.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/src/tallyscope-cli}")
anchor=$(realpath "${ANCHOR:?ANCHOR=path to the other tallyscope-cli}")
runs=${RUNS:-3}
copies=${COPIES:-2}
work=${WORK:-/dev/shm/library-record-bench}
generator=${GEN_TREE:-/work/shared/bench-inputs/gen_tree.py}
source "$root/bench/inputs/throwaway_server.sh"
mkdir -p "$work"

if [[ ! -f $work/.made ]]; then
  rm -rf "$work/tree" "$work/records" "$work/bare"
  python3 "$generator" "$work/tree" --preset L >/dev/null
  # Sparse files of up to several GB would take hours to hash.
  python3 - "$work/tree" <<'PY'
import os, sys
for folder, _, files in os.walk(sys.argv[1]):
    for name in files:
        path = os.path.join(folder, name)
        try:
            os.truncate(path, os.lstat(path).st_size % 1000)
        except OSError:
            pass
PY
  mkdir -p "$work/records" "$work/bare"
  # It names every cut archive it cannot read.
  "$cli" create --hash "$work/tree" "$work/records/c0.KT" >/dev/null 2>"$work/create.log"
  rm -rf "$work/tree"
  for ((k = 1; k < copies; ++k)); do
    for ext in KT kl kr; do cp "$work/records/c0.$ext" "$work/records/c$k.$ext"; done
  done
  for ((k = 0; k < copies; ++k)); do
    for ext in KT kl; do cp "$work/records/c$k.$ext" "$work/bare/c$k.$ext"; done
  done
  touch "$work/.made"
fi

stop() {
  stop_throwaway_server
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$work"
}
trap stop EXIT
# No autovacuum: its workers' CPU would be counted with the publications'.
start_throwaway_server library-record-bench autovacuum=off
db() { echo "host=$server dbname=$1 user=bench"; }
for name in anchor records bare; do "${as[@]}" "$bin/createdb" -h "$server" -U bench "$name"; done
"$anchor" library init --db="$(db anchor)" >/dev/null
"$cli" library init --db="$(db records)" >/dev/null
"$cli" library init --db="$(db bare)" >/dev/null

names=$(cat "$work"/records/*.kl | wc -l)
echo "collection: $copies catalogs, $names names (list lines), with records and hashes; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# One publication of the whole collection: wall, CLI CPU, server CPU.
publish() {  # label cli database folder
  local before after
  before=$(server_cpu)
  /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$2" library publish --db="$(db "$3")" "$work/$4"/*.KT >/dev/null
  sleep 1
  after=$(server_cpu)
  read -r wall user sys <"$work/time.txt"
  echo "$1 $wall $(echo "$user + $sys" | bc) $(echo "$after - $before" | bc)" >>"$work/publish.txt"
}
: >"$work/publish.txt"
# Interleaved, so that the machine's load falls on all three alike.
for ((run = 0; run <= runs; ++run)); do
  publish anchor "$anchor" anchor bare
  publish records "$cli" records records
  publish bare "$cli" bare bare
  # The first round is a warm-up (and leaves a catalog to replace).
  ((run > 0)) || : >"$work/publish.txt"
done
echo "--- publishing (mean of $runs; each replaces the catalogs of the one before)"
awk -v n="$names" '{ w[$1] += $2; c[$1] += $3; s[$1] += $4; k[$1]++ }
  END { for (l in w) { printf "%-8s wall %6.1f s  CPU: CLI %5.1f s + server %5.1f s = %5.1f s  (%.0f names per CPU second)\n",
          l, w[l] / k[l], c[l] / k[l], s[l] / k[l], (c[l] + s[l]) / k[l], n / ((c[l] + s[l]) / k[l]) }
        printf "CPU ratio records / anchor: %.3f; bare / anchor: %.3f\n",
          (c["records"] + s["records"]) / (c["anchor"] + s["anchor"]), (c["bare"] + s["bare"]) / (c["anchor"] + s["anchor"]) }' \
  "$work/publish.txt"

echo "--- bytes per name"
for name in anchor records bare; do
  # FULL: the replaced publications' rows would still count in the tables' sizes.
  psql -h "$server" -U bench -d "$name" -Atq -c "VACUUM FULL ANALYZE" >/dev/null
  psql -h "$server" -U bench -d "$name" -Atq -F ' ' -c "SELECT pg_relation_size('tallyscope.blocks'),
    pg_indexes_size('tallyscope.blocks'), pg_total_relation_size('tallyscope.postings'),
    coalesce(pg_total_relation_size(to_regclass('tallyscope.block_facts')), 0)" |
    awk -v l="$name" -v n="$names" '{ printf "%-8s blocks %.1f B, their index %.1f B, trigram lists %.1f B, facts %.1f B; total %.1f B\n",
      l, $1 / n, $2 / n, $3 / n, $4 / n, ($1 + $2 + $3 + $4) / n }'
done

echo "--- search output (each library against the local search)"
cache=$(mktemp -d /tmp/library-record-bench-cache-XXXXXX)
for pattern in holiday IMG_00 k_ 'img_*2?.jpg'; do
  wild=()
  [[ $pattern == *'*'* ]] && wild=(--wildcard)
  XDG_CACHE_HOME=$cache "$cli" search --no-index "$pattern" "${wild[@]}" "$work/records" >"$work/local.txt" 2>&1 || true
  line="$pattern: $(grep -c . "$work/local.txt") lines;"
  for name in anchor records bare; do
    program=$cli
    [[ $name == anchor ]] && program=$anchor
    "$program" library search --db="$(db "$name")" "$pattern" "${wild[@]}" >"$work/library.txt" 2>&1 || true
    # The local search names the catalogs under records/; bare's are the same files under bare/.
    sed -i "s#$work/bare/#$work/records/#" "$work/library.txt"
    cmp -s "$work/library.txt" "$work/local.txt" && line+=" $name identical" || line+=" $name DIFFERS"
  done
  echo "$line"
done
rm -rf "$cache"
