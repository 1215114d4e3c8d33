#!/usr/bin/env bash
# Cataloguing archives against the tools that only list them, each pair in one
# hyperfine run (so that other load on the machine weighs on both alike):
#   tgz  `tallyscope-cli create` of a folder holding one .tar.gz of FILES small
#        files (default 100,000) and SIZE_MB megabytes in all (default 1024),
#        against `tar -tzf` of the same archive;
#   iso  the same for a disc image of ISO_MB megabytes (default 700) made with
#        genisoimage, against `bsdtar -tf`.
# The files hold base64 text of random bytes, which gzip shrinks by a quarter,
# as it does the mixed contents of a backup. Both tools read the archive from
# tmpfs (/dev/shm, or $BENCH_DIR) and write their output there; CPU time
# (user+sys) is taken from hyperfine's JSON, peak memory from /usr/bin/time.
#
#   bench/archives.sh [CLI] [tgz|iso ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/tallyscope-cli}
shift || true
kinds=("$@")
[[ ${#kinds[@]} -gt 0 ]] || kinds=(tgz iso)
runs=${RUNS:-5}
files=${FILES:-100000}
size_mb=${SIZE_MB:-1024}
iso_mb=${ISO_MB:-700}
for tool in hyperfine python3 tar bsdtar genisoimage; do
  command -v "$tool" >/dev/null || { echo "archives.sh: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d "${BENCH_DIR:-/dev/shm}/tallyscope-archives.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_files() {  # dir count total-bytes
  python3 - "$@" <<'PY'
import base64, os, random, sys
top, count, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
per = max(1, total // count)
block = base64.b64encode(rng.randbytes(per * 4)).decode()
folders = [os.path.join(top, f"d{a:02d}", f"s{b:02d}") for a in range(50) for b in range(20)]
for f in folders:
    os.makedirs(f, exist_ok=True)
for k in range(count):
    start = rng.randrange(0, len(block) - per)
    with open(os.path.join(folders[k % len(folders)], f"file{k:06d}.txt"), "w") as out:
        out.write(block[start:start + per])
PY
}

measure() {  # name candidate-command anchor-command
  echo "== $1 (load: $(uptime | sed 's/.*load average: //'))"
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/$1.json" -N \
    -n tallyscope "$2" -n anchor "$3" | sed -n '/Time\|±\|faster\|±/p'
  python3 - "$work/$1.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
t, a = r["tallyscope"], r["anchor"]
cpu = lambda x: x["user"] + x["system"]  # hyperfine's means
print(f"wall ratio {t['mean'] / a['mean']:.3f} (median {t['median'] / a['median']:.3f}); "
      f"CPU ratio {cpu(t) / cpu(a):.3f}; wall {t['mean']:.2f}s vs {a['mean']:.2f}s, "
      f"CPU {cpu(t):.2f}s vs {cpu(a):.2f}s")
PY
  for cmd in "$2" "$3"; do
    /usr/bin/time -f "  peak RSS %M KB: ${cmd%% *}" bash -c "$cmd" >/dev/null 2>"$work/time.err" || true
    tail -n 1 "$work/time.err"
  done
}

for kind in "${kinds[@]}"; do
  case $kind in
    tgz)
      mkdir -p "$work/tgz-src" "$work/tgz"
      make_files "$work/tgz-src" "$files" $((size_mb << 20))
      tar -C "$work/tgz-src" -cf - . | gzip -1 >"$work/tgz/backup.tar.gz"
      rm -rf "$work/tgz-src"
      echo "archive: $(du -m "$work/tgz/backup.tar.gz" | cut -f1) MB compressed, $files files, $size_mb MB"
      measure tgz "$cli create $work/tgz $work/out.KT" "tar -tzf $work/tgz/backup.tar.gz"
      "$cli" create "$work/tgz" "$work/out.KT" >/dev/null 2>&1
      echo "  catalog lines: $(wc -l <"$work/out.kl") list, $(wc -l <"$work/out.KT") tree"
      rm -rf "$work/tgz"
      ;;
    iso)
      mkdir -p "$work/iso-src" "$work/iso"
      make_files "$work/iso-src" $((files / 4)) $((iso_mb << 20))
      genisoimage -quiet -J -R -o "$work/iso/disc.iso" "$work/iso-src"
      rm -rf "$work/iso-src"
      echo "image: $(du -m "$work/iso/disc.iso" | cut -f1) MB, $((files / 4)) files"
      measure iso "$cli create $work/iso $work/out.KT" "bsdtar -tf $work/iso/disc.iso"
      rm -rf "$work/iso"
      ;;
    *) echo "archives.sh: unknown kind $kind" >&2; exit 2 ;;
  esac
done
