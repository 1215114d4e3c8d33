#!/usr/bin/env bash
# Generates the benchmark collection: CATALOGS catalogs (200 by default) of
# FILES file names each (100,000 by default: 20,000,000 names together), in
# DIR/discNNN.KT + .kl, one sub-folder per 50 catalogs so that the collection
# is walked as it would be on a user's disk.
#
# Only DISTINCT catalogs (20 by default) are generated with
# /work/shared/bench-inputs/gen_listfile.py (about 4 s each); the others are
# copies of them with the catalogued folder renamed (/mnt/discNNN), which
# keeps the generation to a minute or two. Hit counts therefore come in
# multiples of CATALOGS / DISTINCT.
#
# Usage: bench/inputs/collection_inputs.sh DIR
# Environment: CATALOGS, FILES, DISTINCT, GEN (path of gen_listfile.py).
set -euo pipefail
dir=${1:?usage: collection_inputs.sh DIR}
catalogs=${CATALOGS:-200}
files=${FILES:-100000}
distinct=${DISTINCT:-20}
gen=${GEN:-/work/shared/bench-inputs/gen_listfile.py}
seeds=${dir%/}-seeds
mkdir -p "$seeds" "$dir"
if [[ -f $dir/.done-$catalogs-$files-$distinct ]]; then exit 0; fi
pids=()
for ((s = 0; s < distinct; s++)); do
  if [[ ! -f $seeds/s$s.kl ]]; then
    python3 "$gen" "$seeds/s$s" --files "$files" --seed $((s + 1)) >/dev/null &
    pids+=($!)
    if ((${#pids[@]} >= $(nproc))); then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
wait
for ((c = 0; c < catalogs; c++)); do
  s=$((c % distinct))
  sub=$(printf 'shelf%d' $((c / 50)))
  name=$(printf 'disc%03d' "$c")
  mkdir -p "$dir/$sub"
  sed "s#^folder:/mnt/disk1#folder:/mnt/$name#" "$seeds/s$s.kl" >"$dir/$sub/$name.kl"
  sed "1s#^disk1 #$name #" "$seeds/s$s.kt" >"$dir/$sub/$name.KT"
done
touch "$dir/.done-$catalogs-$files-$distinct"
