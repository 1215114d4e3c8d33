#!/usr/bin/env bash
# Whole-file search speed against grep.
#
# Generates a catalog whose list file holds FILE_LINES file lines (5,000,000 by
# default) in 50,000 folders, then times `tallyscope-cli find` against
# `LC_ALL=C grep -c -F -i` on the same list file, best of RUNS runs each,
# interleaved, and prints the ratios. Targets: substring mode within 2x of
# grep, wildcard mode within 3x (grep gets the wildcard pattern's literal).
#
# Usage: bench/search.sh [path/to/tallyscope-cli]
# Environment: FILE_LINES (default 5000000), RUNS (default 3), KEEP_DIR (keep
# the generated catalog in this folder instead of a temporary one).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/tallyscope-cli}
lines=${FILE_LINES:-5000000}
runs=${RUNS:-3}
[[ -x $cli ]] || { echo "no tallyscope-cli at $cli (build the target first)" >&2; exit 2; }

if [[ -n ${KEEP_DIR:-} ]]; then
  work=$KEEP_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
tree=$work/bench.KT
list=$work/bench.kl

if [[ ! -s $list || $(wc -l <"$list") -lt $lines ]]; then
  echo "generating $lines file lines in $work ..." >&2
  # Deterministic names of the usual kinds; one folder every 100 files.
  awk -v n="$lines" 'BEGIN {
    split("IMG_ DSC report-20 setup track install notes Backup_ photo invoice data log readme index", stem, " ");
    split(".JPG .jpg .docx .exe .mp3 .msi .txt .zip .png .pdf .csv .log .txt .html", ext, " ");
    split("KB MB", unit, " ");
    seed = 12345; folder = 0;
    printf "Bench        0KB\r\n" > "/dev/stderr";
    for (i = 0; i < n; i++) {
      if (i % 100 == 0) {
        folder++;
        printf "folder:/media/disc/Vol%03d/Album %05d\r\n", folder % 500, folder;
      }
      seed = (seed * 69069 + 1) % 4294967296;
      k = 1 + int(seed / 65536) % 14;
      size = 1 + int(seed / 7) % 900;
      printf "         %s%06d%s        %d%s\r\n", stem[k], (seed % 999983), ext[k], size, unit[1 + (seed % 2)];
    }
  }' >"$list" 2>"$tree"
fi
bytes=$(stat -c %s "$list")
echo "list file: $lines file lines, $bytes bytes" >&2
# Warm the page cache.
cat "$list" >/dev/null

now() { date +%s.%N; }
best_of() {  # command... ; prints the best wall time in seconds
  local best= start end t
  for ((r = 0; r < runs; r++)); do
    start=$(now)
    # Not /dev/null: grep stops at the first match when its output is
    # /dev/null, as if -q were given.
    "$@" >"$work/out" 2>/dev/null || true
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

compare() {  # label grep-literal find-args...
  local label=$1 literal=$2
  shift 2
  local g f count
  count=$(LC_ALL=C grep -c -F -i -- "$literal" "$list" || true)
  g=$(best_of env LC_ALL=C grep -c -F -i -- "$literal" "$list")
  f=$(best_of "$cli" find "$tree" "$@")
  printf '%-38s grep %6ss  find %6ss  ratio %5s  (grep lines: %s)\n' "$label" "$g" "$f" \
    "$(awk -v a="$f" -v b="$g" 'BEGIN { printf "%.2f", a / b }')" "$count"
}

echo "best of $runs runs each (wall time):"
compare "substring 'readme' (7% of lines)" readme readme
compare "substring 'setup1234' (30 lines)" setup1234 setup1234
compare "substring 'zzz' (no line)" zzz zzz
compare "substring '.txt' (14% of lines)" .txt .txt
compare "substring 'e' (most lines)" e e
compare "wildcard '*readme*' (7%)" readme '*readme*' --wildcard
compare "wildcard 'setup1234*' (30 lines)" setup1234 'setup1234*' --wildcard
compare "wildcard '*.txt' (14%)" .txt '*.txt' --wildcard
compare "wildcard '*' (every line)" '' '*' --wildcard
