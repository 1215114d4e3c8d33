#!/usr/bin/env bash
# Catalogs through ncdu's and gdu's JSON exports: `ncdu -o` and `gdu -o` of a
# generated folder, imported, give the very tree and list files that
# `create` writes for that folder.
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
echo "ncdu round trip: ok"
