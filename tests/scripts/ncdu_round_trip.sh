#!/usr/bin/env bash
# Catalogs through other tools: `ncdu -o` and `gdu -o` of a generated folder,
# imported, give the very tree and list files that `create` writes for that
# folder; the catalog exported for ncdu is opened by `ncdu -f` and written
# back with the same entries and sizes; its mtree export, read by bsdtar,
# names every entry of the folder with its type; its CSV export reads back
# through Python's csv module with every name intact.
#
# Usage: bash ncdu_round_trip.sh CLI [GUI]
set -euo pipefail
cli=$1
command -v ncdu >/dev/null || { echo "ncdu is not installed" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-ncdu.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src

# Names the order and the name rules care about; no link to a folder (the
# export cannot tell it from a link to a file) and no ZIP archive (the export
# does not look inside).
mkdir -p "$src/a/b/c" "$src/empty" "$src/Sub.zip" "$src/B"
head -c 3000 /dev/zero >"$src/a/f1"
echo deep >"$src/a/b/c/deep.txt"
printf abc >"$src/name, with \"quotes\""
echo z >"$src/中文.txt"
echo q >"$src/file10"
echo q >"$src/file2"
printf x >"$src/new
line"
printf x >"$src/ lead and trail "
printf x >"$src/$(printf 'latin1-\xe9')"
truncate -s 5G "$src/B/big"
ln -s f1 "$src/a/link"
mkfifo "$src/fifo"

"$cli" create "$src" "$work/create.KT" >/dev/null
(cd "$work" && ncdu -0 -o ncdu.json "$src")
"$cli" import ncdu "$work/ncdu.json" "$work/ncdu.KT" >/dev/null
cmp "$work/create.KT" "$work/ncdu.KT"
cmp "$work/create.kl" "$work/ncdu.kl"
"$cli" import ncdu - "$work/stdin.KT" <"$work/ncdu.json" >/dev/null
cmp "$work/create.kl" "$work/stdin.kl"

if command -v gdu >/dev/null; then
  # gdu writes a name that is not UTF-8 with U+FFFD in place of its bytes.
  rm "$src/$(printf 'latin1-\xe9')"
  "$cli" create "$src" "$work/create.KT" >/dev/null
  gdu -n -p -o "$work/gdu.json" "$src" >/dev/null
  "$cli" import ncdu "$work/gdu.json" "$work/gdu.KT" >/dev/null
  cmp "$work/create.KT" "$work/gdu.KT"
  cmp "$work/create.kl" "$work/gdu.kl"
fi
"$cli" export "$work/create.KT" --format ncdu -o "$work/export.json"
ncdu -f "$work/export.json" -o "$work/again.json"
"$cli" export "$work/create.KT" --format mtree -o "$work/export.mtree"
"$cli" export "$work/create.KT" --format csv >"$work/export.csv"
python3 - "$work" "$src" <<'PY'
import csv, json, os, re, subprocess, sys
work, src = sys.argv[1], sys.argv[2]

def entries(node, path=""):
    if isinstance(node, list):
        info = node[0]
        here = path + "/" + info["name"]
        yield (here, "dir", info.get("asize", 0))
        for child in node[1:]:
            yield from entries(child, here)
    else:
        yield (path + "/" + node["name"], "file", node.get("asize", 0))

ours = json.load(open(work + "/export.json", "rb"))
again = json.load(open(work + "/again.json", "rb"))
assert ours[0] == 1 and ours[1] == 2, ours[:2]
a, b = sorted(entries(ours[3])), sorted(entries(again[3]))
assert a == b, (a, b)
assert ("/" + src + "/B/big", "file", 5 << 30) in a or any(e[0].endswith("/B/big") and e[2] == 5 << 30 for e in a)

# mtree, as bsdtar decodes it, against the folder.
listed = subprocess.run(["bsdtar", "-tf", work + "/export.mtree"], check=True,
                        capture_output=True).stdout.decode("utf-8").splitlines()
on_disk = ["."]
for root, dirs, files in os.walk(src):
    for name in dirs + files:
        on_disk.append("./" + os.path.relpath(os.path.join(root, name), src))
# The catalog's name rules: control bytes as '?', names trimmed, a folder
# named *.zip with ".ZIP".
renamed = {"./new\nline": "./new?line", "./ lead and trail ": "./lead and trail",
           "./Sub.zip": "./Sub.ZIP"}
expected = sorted(renamed.get(p, p) for p in on_disk)
assert sorted(listed) == expected, (sorted(listed), expected)
for line in open(work + "/export.mtree", encoding="ascii").read().splitlines()[1:]:
    path, kind, *_ = line.split(" ")
    assert re.fullmatch(r"([!-~]|\\[0-3][0-7][0-7])+", path), line
    path = re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), path.encode())
    if path.decode("utf-8") in renamed.values():
        continue
    real = os.path.join(src.encode(), path)
    assert os.path.lexists(real), line
    assert kind == ("type=dir" if os.path.isdir(real) and not os.path.islink(real) else "type=file"), line

rows = list(csv.reader(open(work + "/export.csv", newline="", encoding="utf-8")))
assert rows[0] == ["path", "name", "kind", "size text", "exact size", "modified", "sha256"]
names = {r[1] for r in rows[1:]}
for name in ['name, with "quotes"', "中文.txt", " lead and trail ".strip(), "big"]:
    assert name in names, (name, names)
assert all(len(r) == 7 for r in rows)
PY
# A pipe (or a device such as /dev/null) is written to, not replaced by a file.
mkfifo "$work/pipe"
cat "$work/pipe" >"$work/piped.csv" &
"$cli" export "$work/create.KT" --format csv -o "$work/pipe"
wait
[ -p "$work/pipe" ]
cmp "$work/export.csv" "$work/piped.csv"

# Bad arguments: usage and status 2; an export that cannot be saved: nothing.
set +e
"$cli" export "$work/create.KT" --format xml >/dev/null 2>&1; bad_format=$?
"$cli" export "$work/create.KT" --format csv -o "$work/missing/out.csv" 2>/dev/null; unsaved=$?
set -e
[ "$bad_format" = 2 ] && [ "$unsaved" = 1 ] && [ ! -e "$work/missing" ]
echo "ncdu round trip: ok"
