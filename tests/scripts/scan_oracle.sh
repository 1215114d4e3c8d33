#!/usr/bin/env bash
# Checks a catalog against find(1) on a real tree (default /usr/share, or
# $SCAN_ORACLE_ROOT): every file that find lists outside archives appears in
# the list file under the same path with the size text of its size, nothing
# else is listed, and the catalogued folder's total is the size text of the
# sum of find's sizes.
#
# Usage: bash scan_oracle.sh CLI [GUI]
set -euo pipefail
cli=$1
root=${SCAN_ORACLE_ROOT:-/usr/share}
export LC_ALL=C
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-oracle.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cli" create "$root" "$work/cat.KT" >"$work/summary" 2>"$work/messages"

# The size text, computed the way the catalog format defines it.
size_text='
function size_text(b,   k, m, q, r, g, h, qq, rr, text) {
  k = int((b + 1023) / 1024)
  m = int(b / 1048576)
  if (m > 0) m = int((b + 524288) / 1048576)
  q = int(b * 10000 / 1073741824); r = b * 10000 - q * 1073741824
  g = (r > 536870912 || (r == 536870912 && q % 2 == 1)) ? q + 1 : q
  qq = int(g / 100); rr = g - qq * 100
  h = (rr > 50 || (rr == 50 && qq % 2 == 1)) ? qq + 1 : qq
  text = sprintf("%8s", sprintf("%d.%02d", int(h / 100), h % 100)) "GB"
  if (g < 10000) text = m "MB"
  if (m <= 0) text = k "KB"
  return text
}
function catalog_name(name) {
  gsub(/[\001-\037]/, "?", name)
  return name
}
function is_archive_extension(ext) {
  return index(" .zip .7z .rar .tar .tgz .tbz .tbz2 .txz .tzst .gz .bz2 .xz .zst .lz4 .iso .cpio .cab .xar ", " " ext " ") > 0
}'

# find: every entry that is no directory and no link to one; names as the
# catalog writes them (an archive extension in small letters for regular files
# and, for ".zip", for any file; in capitals for folders).
(cd "$root" && find . -mindepth 1 ! -type d ! \( -type l -xtype d \) -printf '%s %y %p\n') |
  awk "$size_text"'
  {
    size = $1; type = $2; path = substr($0, length($1) + length($2) + 5)  # after "./"
    total += size
    n = split(path, parts, "/"); out = ""
    for (i = 1; i <= n; i++) {
      part = catalog_name(parts[i])
      if (match(part, /\.[^.]*$/)) {
        ext = tolower(substr(part, RSTART))
        if (is_archive_extension(ext) && i < n)
          part = substr(part, 1, RSTART - 1) toupper(ext)
        else if (is_archive_extension(ext) && (type == "f" || ext == ".zip"))
          part = substr(part, 1, RSTART - 1) ext
      }
      out = out "/" part
    }
    text = size_text(size); sub(/^ +/, "", text)
    print out "\t" text
  }
  END { print total > "'"$work/find_total"'" }' | sort >"$work/find"

# The list file: every file line with its section's path, outside archives
# (a header path with a component ending in an archive extension in small
# letters).
tr -d '\r' <"$work/cat.kl" | awk -v root="$root" '
  /^folder:/ {
    folder = substr($0, 8)
    folder = folder == root ? "" : substr(folder, length(root) + (root == "/" ? 1 : 2))
    if (folder != "") folder = "/" folder
    inside = (folder "/") ~ /\.(zip|7z|rar|tar|tgz|tbz|tbz2|txz|tzst|gz|bz2|xz|zst|lz4|iso|cpio|cab|xar)\//; next }
  !inside {
    line = substr($0, 10)
    p = length(line); while (substr(line, p, 1) != " ") p--
    size = substr(line, p + 1); name = substr(line, 1, p)
    sub(/ +$/, "", name)
    print folder "/" name "\t" size
  }' | sort >"$work/catalog"

status=0
if ! diff -q "$work/find" "$work/catalog" >/dev/null; then
  echo "FAIL: the files listed differ from find's (< find, > catalog):"
  diff "$work/find" "$work/catalog" | head -20
  status=1
fi
expected=$(awk "$size_text"' { text = size_text($1); sub(/^ +/, "", text); print text }' "$work/find_total")
actual=$(head -n 1 "$work/cat.KT" | tr -d '\r' | awk '{ print $NF }')
if [[ "$expected" != "$actual" ]]; then
  echo "FAIL: total '$actual', find's sum gives '$expected'"
  status=1
fi
echo "$(wc -l <"$work/find") files compared; total $actual; $(wc -l <"$work/messages") messages"
exit $status
