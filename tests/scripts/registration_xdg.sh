#!/usr/bin/env bash
# The desktop's own tools read the registration the program writes at its
# first start: the MIME type of a tree file, the desktop entry's validity and
# the default application. Runs in a private HOME and XDG folders.
set -euo pipefail
gui=$2
for tool in xdg-mime desktop-file-validate update-mime-database gio; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home
export XDG_DATA_HOME=$work/data
export XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_DATA_DIRS XDG_CONFIG_DIRS

# The program registers when its main window is first shown; the default
# application is the last thing it writes.
"$gui" >"$work/gui.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  if grep -q '^application/x-tallyscope-tree=' "$XDG_CONFIG_HOME/mimeapps.list" 2>/dev/null; then break; fi
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=

fail() { echo "FAIL: $*"; exit 1; }

entry=$XDG_DATA_HOME/applications/tallyscope.desktop
[ -f "$entry" ] || fail "no desktop entry; program output: $(cat "$work/gui.log")"
grep -qxF "Exec=\"$(readlink -f "$gui")\" %f" "$entry" || fail "Exec does not name $gui: $(grep ^Exec "$entry")"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"

printf 'Work    0KB\r\n' >"$work/Work.KT"
printf 'fun main() {}\n' >"$work/Main.kt"
# The GNOME branch of xdg-mime asks GIO, which reads the shared MIME database.
type=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/Work.KT")
[ "$type" = application/x-tallyscope-tree ] || fail "Work.KT is '$type'"
kotlin=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/Main.kt")
[ "$kotlin" != application/x-tallyscope-tree ] || fail "lower-case .kt was claimed"

default=$(xdg-mime query default application/x-tallyscope-tree)
[ "$default" = tallyscope.desktop ] || fail "default application is '$default'"
echo "PASS: Work.KT is $type, Main.kt is $kotlin, default $default"
