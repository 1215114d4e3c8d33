#!/usr/bin/env bash
# Generates the collection for the copies benchmark: CATALOGS catalogs
# (200 by default) of FILES file names each (100,000: 20,000,000 together) in
# DIR/shelfN/discNNN.KT + .kl, with about SHARED percent (5) of the files held
# on more than one disc.
#
# DISTINCT catalogs (20) are generated with gen_listfile.py; every disc is one
# of them with the catalogued folder renamed and, on all but SHARED percent of
# its file lines (chosen by line number, so the same lines on every disc made
# from one seed), the disc's number put before the name. The shared lines are
# then copies held by CATALOGS / DISTINCT discs each; no other line has a copy
# (apart from what the generator itself repeats within one disc).
#
# Usage: bench/inputs/dupes_inputs.sh DIR
# Environment: CATALOGS, FILES, DISTINCT, SHARED, GEN (path of gen_listfile.py).
set -euo pipefail
dir=${1:?usage: dupes_inputs.sh DIR}
catalogs=${CATALOGS:-200}
files=${FILES:-100000}
distinct=${DISTINCT:-20}
shared=${SHARED:-5}
gen=${GEN:-/work/shared/bench-inputs/gen_listfile.py}
seeds=${dir%/}-seeds-$files
mkdir -p "$seeds" "$dir"
stamp=$dir/.done-$catalogs-$files-$distinct-$shared
if [[ -f $stamp ]]; then exit 0; fi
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
  LC_ALL=C awk -v name="$name" -v shared="$shared" '
    /^folder:\/mnt\/disk1/ { sub(/^folder:\/mnt\/disk1/, "folder:/mnt/" name); print; next }
    /^         / { if ((NR * 2654435761) % 100 >= shared) sub(/^         /, "         " name "_") }
    { print }' "$seeds/s$s.kl" >"$dir/$sub/$name.kl"
  sed "1s#^disk1 #$name #" "$seeds/s$s.kt" >"$dir/$sub/$name.KT"
done
touch "$stamp"
