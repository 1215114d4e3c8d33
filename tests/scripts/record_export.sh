#!/usr/bin/env bash
# Exports carry the catalog record's exact figures: a folder catalogued with
# `create --hash` and exported as mtree gives every entry the size, time (to
# the nanosecond) and SHA-256 that stat and sha256sum give, and bsdtar reads
# the manifest to the same sizes and times as it reads the folder; the
# CSV export's exact columns and the ncdu export's asize and mtime agree with
# stat too. Without the record the export is what it was: size texts only.
#
# Usage: bash record_export.sh CLI [GUI]
set -euo pipefail
cli=$1
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 77; }
command -v sha256sum >/dev/null || { echo "sha256sum is not installed" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-recexport.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src

mkdir -p "$src/a/b" "$src/empty" "$src/x y"
head -c 3000 /dev/urandom >"$src/a/f1"
head -c 1048577 /dev/urandom >"$src/a/b/big"
: >"$src/zero"
printf 'quote "and" comma,' >"$src/x y/odd, \"name\""
printf x >"$src/中文.txt"
# Times with nanoseconds, one before 1970, and folders' times set last.
touch -d '2021-03-04 05:06:07.123456789 UTC' "$src/a/f1"
touch -d '2020-01-01 00:00:00.000000001 UTC' "$src/a/b/big"
touch -d '1969-12-31 23:59:58.5 UTC' "$src/zero"
touch -d '2019-07-08 09:10:11.000000000 UTC' "$src/中文.txt"
touch -d '2018-01-02 03:04:05.987654321 UTC' "$src/a/b" "$src/a" "$src/empty" "$src/x y"

"$cli" create --hash "$src" "$work/c.KT" >/dev/null
[ -s "$work/c.kr" ]
"$cli" export "$work/c.KT" --format mtree -o "$work/c.mtree"
"$cli" export "$work/c.KT" --format csv -o "$work/c.csv"
"$cli" export "$work/c.KT" --format ncdu -o "$work/c.json"

python3 - "$work" "$src" <<'PY'
import csv, datetime, json, os, re, subprocess, sys
work, src = sys.argv[1], sys.argv[2]

def sha(path):
    out = subprocess.run(["sha256sum", "--", path], check=True, capture_output=True).stdout
    return out.split(b" ")[0].decode()

disk = {}
for root, dirs, files in os.walk(src):
    for name in dirs + files:
        disk[os.path.relpath(os.path.join(root, name), src)] = os.path.join(root, name)
disk["."] = src

# mtree: a strict reading of every line.
seen = set()
lines = open(work + "/c.mtree", encoding="ascii").read().splitlines()
assert lines[0] == "#mtree", lines[0]
for line in lines[1:]:
    path, *keywords = line.split(" ")
    assert re.fullmatch(r"([!-~]|\\[0-3][0-7][0-7])+", path), line
    path = re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), path.encode()).decode()
    rel = os.path.normpath(path)
    st = os.stat(disk[rel])
    keys = dict(k.split("=", 1) for k in keywords)
    is_dir = os.path.isdir(disk[rel])
    assert keys.pop("type") == ("dir" if is_dir else "file"), line
    seconds, _, nanos = keys.pop("time").partition(".")
    assert re.fullmatch(r"-?[0-9]+", seconds) and re.fullmatch(r"0|[0-9]{9}", nanos), line
    assert int(seconds) * 10**9 + int(nanos) == st.st_mtime_ns, (line, st.st_mtime_ns)
    if not is_dir:
        assert int(keys.pop("size")) == st.st_size, (line, st.st_size)
        assert keys.pop("sha256digest") == sha(disk[rel]), line
    assert not keys, line
    seen.add(rel)
assert seen == set(disk), (seen, set(disk))

# CSV: exact size, ISO 8601 UTC time with nanoseconds where it has any, SHA-256.
rows = list(csv.reader(open(work + "/c.csv", newline="", encoding="utf-8")))
assert rows[0] == ["path", "name", "kind", "size text", "exact size", "modified", "sha256"]
files = 0
for path, name, kind, text, size, modified, digest in rows[1:]:
    rel = os.path.relpath(path, src)
    st = os.stat(disk[rel])
    m = re.fullmatch(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d{9}))?Z", modified)
    assert m, modified
    when = datetime.datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S").replace(
        tzinfo=datetime.timezone.utc)
    ns = (int(when.timestamp()) * 10**9) + int(m.group(2) or 0)
    assert ns == st.st_mtime_ns, (path, modified, st.st_mtime_ns)
    if kind == "file":
        files += 1
        assert int(size) == st.st_size, (path, size)
        assert digest == sha(disk[rel]), path
assert files == sum(1 for p in disk.values() if os.path.isfile(p)), files

# ncdu: asize and mtime (whole seconds, as ncdu keeps them), sizes said exact.
export = json.load(open(work + "/c.json", "rb"))
assert export[2]["tallyscope_sizes"] == "exact", export[2]
def walk(node, rel):
    info = node[0] if isinstance(node, list) else node
    st = os.stat(disk[os.path.normpath(rel)])
    # ncdu's times are unsigned: one before 1970 wraps round.
    assert info["mtime"] == (st.st_mtime_ns // 10**9) % 2**64, (rel, info)
    if isinstance(node, list):
        for child in node[1:]:
            walk(child, os.path.join(rel, (child[0] if isinstance(child, list) else child)["name"]))
    else:
        assert info["asize"] == st.st_size, (rel, info)
walk(export[3], ".")
PY

# bsdtar reads the manifest to the sizes and times it reads on the disk.
# It is read from an empty folder: where a file exists, bsdtar takes its size
# from the file rather than from the manifest.
if command -v bsdtar >/dev/null; then
  keys='!all,type,size,time'
  mkdir "$work/nothing"
  (cd "$src" && bsdtar -cf - --format=mtree --options="$keys" .) >"$work/disk.mtree"
  (cd "$work/nothing" && bsdtar -cf - --format=mtree --options="$keys" "@$work/c.mtree") \
    >"$work/manifest.mtree" 2>/dev/null
  diff "$work/disk.mtree" "$work/manifest.mtree"
fi

# `import ncdu` keeps the export's asize and mtime in the record, so an
# export of the imported catalog gives them back.
if command -v ncdu >/dev/null; then
  # The file from before 1970 included: ncdu writes its time unsigned.
  (cd "$work" && ncdu -0 -e -o ncdu.json "$src")
  ncdu -f "$work/c.json" -o "$work/c-again.json"  # ncdu reads the exact export
  "$cli" import ncdu "$work/ncdu.json" "$work/imported.KT" >/dev/null
  "$cli" export "$work/imported.KT" --format ncdu -o "$work/imported.json"
  python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
def figures(node, path, out):
    info = node[0] if isinstance(node, list) else node
    here = path + "/" + info["name"]
    if isinstance(node, list):
        out[here] = (None, info.get("mtime"))
        for child in node[1:]:
            figures(child, here, out)
    else:
        out[here] = (info.get("asize", 0), info.get("mtime"))  # ncdu leaves out 0
    return out
theirs = figures(json.load(open(work + "/ncdu.json", "rb"))[3], "", {})
ours = figures(json.load(open(work + "/imported.json", "rb"))[3], "", {})
assert theirs == ours, (theirs, ours)
assert sum(1 for size, mtime in ours.values() if size is not None and mtime is not None) == 5, ours
PY
fi

# A tree file replaced on its own: the record is ignored with a message.
"$cli" create "$src/a" "$work/d.KT" >/dev/null
cp "$work/c.kl" "$work/d.kl"
cp "$work/c.kr" "$work/d.kr"
"$cli" export "$work/d.KT" --format mtree -o "$work/d.mtree" 2>"$work/d.err"
grep -q 'does not match the tree file and is ignored' "$work/d.err"
[ "$(grep -c 'time=' "$work/d.mtree")" = 0 ]

# Without the record: size texts, and the exact columns empty.
rm "$work/c.kr"
"$cli" export "$work/c.KT" --format csv -o "$work/plain.csv"
"$cli" export "$work/c.KT" --format mtree -o "$work/plain.mtree"
"$cli" export "$work/c.KT" --format ncdu -o "$work/plain.json"
python3 - "$work" <<'PY'
import csv, json, sys
work = sys.argv[1]
rows = list(csv.reader(open(work + "/plain.csv", newline="", encoding="utf-8")))
assert all(r[4:] == ["", "", ""] for r in rows[1:]), rows
for line in open(work + "/plain.mtree").read().splitlines()[1:]:
    assert len(line.split(" ")) == 2, line
export = json.load(open(work + "/plain.json", "rb"))
assert export[2]["tallyscope_sizes"] == "size texts", export[2]
assert "mtime" not in json.dumps(export[3]), export[3]
PY
echo "record export: ok"
