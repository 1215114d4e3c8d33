#!/usr/bin/env bash
# Generates the collection for the copies benchmark: CATALOGS catalogs
# (200 by default) of FILES file names each (100,000: 20,000,000 together) in
# DIR/shelfN/discNNN.KT + .kl, with about SHARED percent (5) of the files held
# on more than one disc.
#
# DISTINCT catalogs (20) are generated with gen_listfile.py (through
# collection_inputs.sh, as discNNN in $DIR-distinct-FILES); every disc is one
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
seeds=${dir%/}-distinct-$files
mkdir -p "$dir"
stamp=$dir/.done-$catalogs-$files-$distinct-$shared
if [[ -f $stamp ]]; then exit 0; fi
# The distinct catalogs are those of the search benchmark's collection.
CATALOGS=$distinct FILES=$files DISTINCT=$distinct GEN=$gen \
  "$(dirname "$0")/collection_inputs.sh" "$seeds"
for ((c = 0; c < catalogs; c++)); do
  seed=$(printf 'disc%03d' $((c % distinct)))
  sub=$(printf 'shelf%d' $((c / 50)))
  name=$(printf 'disc%03d' "$c")
  mkdir -p "$dir/$sub"
  LC_ALL=C awk -v name="$name" -v seed="$seed" -v shared="$shared" '
    index($0, "folder:/mnt/" seed) == 1 { print "folder:/mnt/" name substr($0, 13 + length(seed)); next }
    /^         / { if ((NR * 2654435761) % 100 >= shared) sub(/^         /, "         " name "_") }
    { print }' "$seeds/shelf0/$seed.kl" >"$dir/$sub/$name.kl"
  sed "1s#^$seed #$name #" "$seeds/shelf0/$seed.KT" >"$dir/$sub/$name.KT"
done
touch "$stamp"
