#!/usr/bin/env bash
# Catalogs in and out of ncdu's JSON export, against ncdu reading the same
# export: `tallyscope-cli import ncdu`, then `tallyscope-cli export --format
# ncdu` of the imported catalog, beside `ncdu -f EXPORT -o /dev/null` (ncdu
# reading the export and writing it again) in one hyperfine run (wall and CPU
# time), then peak RSS of each with /usr/bin/time -v. Target: import and
# export each <= 1x ncdu's time.
#
# The export is generated: ENTRIES entries (1,000,000 by default), about one
# folder in twenty, folders nested up to 24 deep, names with digits, blanks,
# Chinese and the odd escaped byte, sizes spread over 0 B to 4 GB.
#
# Usage: bench/interchange.sh [path/to/tallyscope-cli]
# Environment: ENTRIES, RUNS (default 5), KEEP_DIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/tallyscope-cli}
entries=${ENTRIES:-1000000}
runs=${RUNS:-5}
cli=$(realpath "$cli" 2>/dev/null || echo "$cli")
[[ -x $cli ]] || { echo "no tallyscope-cli at $cli (build the target first)" >&2; exit 2; }
for tool in hyperfine ncdu python3; do
  command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
if [[ -n ${KEEP_DIR:-} ]]; then
  work=$KEEP_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-interchange-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

if [[ ! -s $work/scan.json ]]; then
  python3 - "$work/scan.json" "$entries" <<'PY'
import random, sys
out, total = sys.argv[1], int(sys.argv[2])
rng = random.Random(23)
words = ["photo", "IMG_", "report", "notes", "备份", "v1.2", "a b", "data", "résumé", "x\\u0001y"]
def name(i):
    return "%s%d%s" % (rng.choice(words), i, rng.choice(["", ".txt", ".jpg", ".tar.gz"]))
with open(out, "w", encoding="utf-8") as f:
    f.write('[1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},\n')
    f.write('[{"name":"/bench/root","asize":4096}')
    depth, written = 1, 1
    while written < total:
        r = rng.random()
        if r < 0.05 and depth < 24:
            f.write(',\n[{"name":"%s","asize":4096}' % name(written))
            depth += 1
        elif r < 0.10 and depth > 1:
            f.write("]")
            depth -= 1
            continue
        else:
            size = int(rng.paretovariate(1.1) * 2000) % (4 << 30)
            f.write(',\n{"name":"%s","asize":%d,"dsize":%d}' % (name(written), size, size))
        written += 1
    f.write("]" * depth + "]\n")
PY
fi
ls -l "$work/scan.json"
"$cli" import ncdu "$work/scan.json" "$work/imported.KT"
uptime
hyperfine --warmup 1 --runs "$runs" --export-json "$work/hyperfine.json" \
  -n import "'$cli' import ncdu '$work/scan.json' '$work/bench.KT'" \
  -n export "'$cli' export '$work/imported.KT' --format ncdu -o /dev/null" \
  -n 'ncdu -f' "ncdu -f '$work/scan.json' -o /dev/null"
python3 - "$work/hyperfine.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
anchor = results[-1]
for r in results:
    cpu = r["user"] + r["system"]
    print("%-8s wall %.3f s (%.2fx)  cpu %.3f s (%.2fx)" % (
        r["command"], r["mean"], r["mean"] / anchor["mean"], cpu,
        cpu / (anchor["user"] + anchor["system"])))
PY
for run in "import ncdu $work/scan.json $work/bench.KT" "export $work/imported.KT --format ncdu -o /dev/null"; do
  # shellcheck disable=SC2086
  /usr/bin/time -v "$cli" $run 2>&1 >/dev/null | grep -E "Maximum resident" | sed "s|^|${run%% *}: |"
done
/usr/bin/time -v ncdu -f "$work/scan.json" -o /dev/null 2>&1 | grep -E "Maximum resident" | sed "s|^|ncdu -f: |"
