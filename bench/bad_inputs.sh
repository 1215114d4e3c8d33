#!/usr/bin/env bash
# Bad catalogs through tree, ls, find, diff and the windows (offscreen): a FIFO, a
# device, /dev/zero, a folder and a link loop in the catalog files' places, a
# 4.5 GB sparse tree file, 1 MB of 0xFF, a 500 MB single line, a binary file
# as earlier results and a pattern character that GB18030 catalogs cannot
# hold. Prints one table row per input and reader: exit status, message, wall
# and CPU time, peak memory. Inputs go to a temporary folder under /tmp
# (about 500 MB of disk for the long line; the sparse file takes none).
#   bench/bad_inputs.sh BUILD/src/tallyscope-cli
set -uo pipefail
cli=$(realpath "${1:?usage: bad_inputs.sh TALLYSCOPE-CLI}")
probe=$(dirname "$cli")/../bench/open_catalog_uibench
root=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
dir=$(mktemp -d /tmp/tallyscope-bad-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

good_list=$'folder:/r\r\n         a.txt        1KB\r\n'
mkfifo fifo.KT fifo.kl
ln -s /dev/null device.KT && ln -s /dev/null device.kl
ln -s /dev/zero zero.KT && ln -s /dev/zero zero.kl
mkdir folder.KT folder.kl
ln -s loop.KT loop.KT && ln -s loop.kl loop.kl
printf 'r        1KB\r\n' >sparse.KT && truncate -s 4500M sparse.KT && printf '%s' "$good_list" >sparse.kl
head -c 1000000 /dev/zero | tr '\0' '\377' >ff.KT && cp ff.KT ff.kl
head -c 500000000 /dev/zero | tr '\0' x >line.KT && ln line.KT line.kl
head -c 4000000 /dev/urandom >binary
cp "$root"/tests/fixtures/catalogs/gbk-windows.* "$root"/tests/fixtures/catalogs/work-posix.* .
private_use=$'\xee\xa0\xac'  # U+E82C

# measure INPUT READER COMMAND...: one table row.
measure() {
  local input=$1 reader=$2
  shift 2
  timeout 60 /usr/bin/time -f '%e %U %S %M' -o time.txt "$@" >out.txt 2>err.txt
  local status=$?
  local wall=- user=0 sys=0 rss=0
  if [ -s time.txt ]; then read -r wall user sys rss < <(tail -n 1 time.txt); fi
  [ $status -eq 124 ] && status="killed after 60 s"
  local message
  if [ "$reader" = window ] || [ "$reader" = "find window" ]; then
    message=$(grep -v '^QStandardPaths' out.txt | head -n 1)
  else
    message=$(grep -v '^QStandardPaths' err.txt | head -n 1)
  fi
  message=${message//$dir/DIR}
  printf '| %s | %s | %s | %s | %s | %.2f | %.1f |\n' "$input" "$reader" "$status" \
    "${message:0:110}" "$wall" "$(echo "$user + $sys" | bc)" "$(echo "$rss / 1024" | bc -l)"
  rm -f time.txt
}

echo "| input | reader | exit | message | wall s | CPU s | peak RSS MB |"
echo "|---|---|---|---|---|---|---|"
for input in fifo device zero folder loop sparse ff line; do
  measure "$input" tree "$cli" tree "$input.KT"
  measure "$input" ls "$cli" ls "$input.KT"
  measure "$input" find "$cli" find "$input.KT" a
  measure "$input" "find --within" "$cli" find work-posix.KT a --within "$input.kl"
  measure "$input" diff "$cli" diff work-posix.KT "$input.KT"
  measure "$input" window "$probe" "$dir/$input.KT"
  # The same as the list file of a good tree file.
  [ "$input" = sparse ] && continue
  cp work-posix.KT "list-$input.KT" && ln -s "$input.kl" "list-$input.kl"
  measure "$input as list file" ls "$cli" ls "list-$input.KT"
  measure "$input as list file" diff "$cli" diff work-posix.KT "list-$input.KT"
  measure "$input as list file" window "$probe" "$dir/list-$input.KT"
  measure "$input as list file" "find window" "$probe" --find '*a*' "$dir/list-$input.KT"
done
measure binary "find --within" "$cli" find work-posix.KT a --within binary
measure "U+E82C pattern" find "$cli" find gbk-windows.KT "*$private_use*" --wildcard
measure "U+E82C pattern" "find window" "$probe" --find "*$private_use*" "$dir/gbk-windows.KT"
measure "good catalog" window "$probe" "$dir/work-posix.KT"
