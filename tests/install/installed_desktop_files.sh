#!/usr/bin/env bash
# The installed desktop entry and MIME package, read by the desktop's own
# tools as a system-wide installation: the entry is valid, a tree file has the
# type the registration writes, the installed program is its default
# application, and that program, started as installed, writes no per-user
# registration of its own.
#   installed_desktop_files.sh DESTDIR   (after installed_tree.sh)
set -euo pipefail
root=$1
share=$root/usr/share
for tool in desktop-file-validate update-mime-database update-desktop-database xdg-mime gio; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

entry=$share/applications/tallyscope.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
grep -qx 'Exec=tallyscope %f' "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
grep -qx 'MimeType=application/x-tallyscope-tree;' "$entry" || fail "MimeType: $(grep ^MimeType= "$entry")"

# The databases are built in a copy, as the packages' triggers build them
# under /usr/share, and only that copy is searched.
cp -r "$share" "$work/share"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_DATA_DIRS=$work/share XDG_CONFIG_DIRS=$work/xdg-config XDG_CACHE_HOME=$work/home/cache
mkdir -p "$HOME"
# As installed: the entry's TryExec and Exec find the program in PATH.
export PATH=$root/usr/bin:$PATH
errors=$(update-mime-database "$work/share/mime" 2>&1) || fail "update-mime-database: $errors"
[ -z "$errors" ] || fail "update-mime-database warns: $errors"
[ -f "$work/share/mime/application/x-tallyscope-tree.xml" ] || fail "the MIME type is not in the database"
update-desktop-database "$work/share/applications" || fail "update-desktop-database failed"

printf 'Work    0KB\r\n' >"$work/Work.KT"
printf 'fun main() {}\n' >"$work/Main.kt"
type=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/Work.KT")
[ "$type" = application/x-tallyscope-tree ] || fail "Work.KT is '$type'"
kotlin=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/Main.kt")
[ "$kotlin" != application/x-tallyscope-tree ] || fail "lower-case .kt was claimed"
default=$(gio mime application/x-tallyscope-tree 2>/dev/null | sed -n 's/^Default application for .*: //p')
[ "$default" = tallyscope.desktop ] || fail "default application is '$default'"

# The installed program, found in PATH as the entry names it, leaves the
# user's folders alone. The same program with no system entry registers for
# the user: once it has, the first one has long passed the same point.
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$root/usr/bin/tallyscope" >"$work/installed.log" 2>&1 &
pids+=($!)
mkdir -p "$work/other"
HOME=$work/other XDG_DATA_HOME=$work/other/data XDG_CONFIG_HOME=$work/other/config XDG_DATA_DIRS=$work/other/none \
  "$root/usr/bin/tallyscope" >"$work/other.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  grep -q '^application/x-tallyscope-tree=' "$work/other/config/mimeapps.list" 2>/dev/null && break
  sleep 0.1
done
[ -f "$work/other/data/applications/tallyscope.desktop" ] ||
  fail "without a system entry the program registered nothing: $(cat "$work/other.log")"
sleep 1
leftover=$(find "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" -type f 2>/dev/null | grep -E 'tallyscope|mimeapps' || true)
[ -z "$leftover" ] || fail "the installed program registered for the user: $leftover"
echo "PASS: $entry is valid, Work.KT is $type, default $default, no per-user registration"
