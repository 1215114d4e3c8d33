#!/usr/bin/env bash
# Catalog comparison against GNU diff of the two list files.
#
# Generates a catalog of FILES files (1,000,000 by default; with gen_listfile.py
# of the shared benchmark inputs when BENCH_INPUTS names their folder, else
# with the small model below), derives a newer catalog with
# about 1 % of the files changed (bench/compare_inputs.py), and times
# `tallyscope-cli diff OLD.kt NEW.kt` against `diff OLD.kl NEW.kl` in the
# same hyperfine run (wall and CPU time), then peak RSS of both with
# /usr/bin/time -v. Targets: time <= 1x diff's, peak RSS <= 200 MB.
#
# Usage: bench/diff.sh [path/to/tallyscope-cli]
# Environment: FILES (default 1000000), RUNS (default 5), KEEP_DIR (keep the
# generated catalogs in this folder instead of a temporary one),
# BENCH_INPUTS (folder holding gen_listfile.py).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/tallyscope-cli}
files=${FILES:-1000000}
runs=${RUNS:-5}
cli=$(realpath "$cli" 2>/dev/null || echo "$cli")
[[ -x $cli ]] || { echo "no tallyscope-cli at $cli (build the target first)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 2; }

if [[ -n ${KEEP_DIR:-} ]]; then
  work=$KEEP_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-diff-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

if [[ ! -s $work/old.kl ]]; then
  echo "generating a catalog of $files files in $work ..." >&2
  if [[ -n ${BENCH_INPUTS:-} && -x $(command -v python3) && -e $BENCH_INPUTS/gen_listfile.py ]]; then
    python3 "$BENCH_INPUTS/gen_listfile.py" "$work/old" --files "$files" >/dev/null
  else
    # A model of its own: one folder every ten files, three levels deep,
    # names of the usual kinds, sizes spread over the size-text steps.
    awk -v n="$files" 'BEGIN {
      split("IMG_ DSC report-20 setup track install notes Backup_ photo invoice data log readme index", stem, " ");
      split(".JPG .jpg .docx .exe .mp3 .msi .txt .zip .png .pdf .csv .log .txt .html", ext, " ");
      tree = ARGV[1]; list = ARGV[2]; ARGV[1] = ARGV[2] = "";
      printf "disk        100GB\r\n" > tree; printf "folder:/mnt/disk\r\n" > list;
      seed = 12345; folders = int(n / 10);
      for (f = 0; f < folders; f++) {
        a = int(f / 1000); b = int(f / 10) % 100; c = f % 10;
        if (f % 1000 == 0) { printf "\tarea %03d        1GB\r\n", a > tree; printf "folder:/mnt/disk/area %03d\r\n", a > list; }
        if (f % 10 == 0) { printf "\t\tset %02d        100MB\r\n", b > tree; printf "folder:/mnt/disk/area %03d/set %02d\r\n", a, b > list; }
        printf "\t\t\tfolder %d        10MB\r\n", c > tree;
        printf "folder:/mnt/disk/area %03d/set %02d/folder %d\r\n", a, b, c > list;
        for (i = 0; i < 10; i++) {
          seed = (seed * 69069 + 1) % 4294967296;
          k = 1 + int(seed / 65536) % 14;
          printf "         %s%06d%s        %dKB\r\n", stem[k], (seed % 999983), ext[k], 1 + int(seed / 7) % 1000 > list;
        }
      }
    }' "$work/old.kt" "$work/old.kl"
  fi
  python3 "$root/bench/compare_inputs.py" "$work/old.kt" "$work/new.kt" >&2
fi
echo "list files: $(wc -l <"$work/old.kl") and $(wc -l <"$work/new.kl") lines," \
  "$(stat -c %s "$work/old.kl") and $(stat -c %s "$work/new.kl") bytes" >&2
cat "$work"/*.kl "$work"/*.kt >/dev/null  # warm the page cache

cd "$work"
"$cli" diff old.kt new.kt >diff.out 2>diff.summary || [[ $? == 1 ]]
echo "tallyscope-cli diff: $(wc -l <diff.out) lines; $(cat diff.summary)" >&2
# diff exits 1 when the files differ: hyperfine is told to ignore that.
hyperfine -i -w 1 -r "$runs" -N \
  "diff old.kl new.kl" \
  "$cli diff old.kt new.kt"
for command in "diff old.kl new.kl" "$cli diff old.kt new.kt"; do
  /usr/bin/time -v $command 2>time.txt >/dev/null || true
  echo "$command: peak RSS $(awk '/Maximum resident/ {print $6}' time.txt) KB," \
    "user $(awk '/User time/ {print $4}' time.txt) s, system $(awk '/System time/ {print $4}' time.txt) s"
done
