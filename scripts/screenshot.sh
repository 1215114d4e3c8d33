#!/usr/bin/env bash
# Starts the program under a virtual X server with a window manager on a
# catalog and saves a picture of its main window.
#
# Usage: scripts/screenshot.sh [OUT.png] [TREE_FILE [INDEX [STYLE]]]
#   OUT.png    default docs/screenshot-main.png
#   TREE_FILE  default tests/fixtures/browser/sample.KT; a path below the
#              repository is passed as it is written, so that the status bar
#              shows it and not the machine's folders
#   INDEX      absolute index of the folder to list (default 0)
#   STYLE      details (default), icons, list or small-icons: chosen in the
#              视图 menu with the keyboard, as a user would
# Environment: TALLYSCOPE_GUI (default build/src/tallyscope), SCREENSHOT_SIZE
# (WIDTHxHEIGHT of the window, default 800x560), SCREENSHOT_KEYS (xdotool
# keys pressed in the main window instead of choosing STYLE, e.g. to open a
# menu item), SCREENSHOT_WINDOW (the caption, a regular expression, of the
# window to take instead of the main window, e.g. one those keys opened),
# SCREENSHOT_PALETTE (light, the default, or dark: qt6ct's "darker" colour
# scheme) and SCREENSHOT_FIND (a pattern: the picture is of the find window,
# opened with Ctrl+F, after a search for it), SCREENSHOT_LANG (the
# program's locale, default C.UTF-8: the Chinese windows; en_US.UTF-8 for
# the English ones).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/screenshot-main.png}")
# Relative to the repository when below it (the program starts there).
tree=$(realpath -m --relative-base="$root" "${2:-$root/tests/fixtures/browser/sample.KT}")
index=${3:-0}
style=${4:-details}
gui=$(realpath -m "${TALLYSCOPE_GUI:-$root/build/src/tallyscope}")
size=${SCREENSHOT_SIZE:-800x560}
lang=${SCREENSHOT_LANG:-C.UTF-8}

case $style in
  details) keys="" ;;
  icons) keys="Return" ;;
  list) keys="Down Return" ;;
  small-icons) keys="Down Down Return" ;;
  *) echo "screenshot.sh: unknown style $style" >&2; exit 2 ;;
esac
keys=${SCREENSHOT_KEYS:-${keys:+alt+v $keys}}
palette=${SCREENSHOT_PALETTE:-light}
case $palette in
  light) ;;
  dark) [[ -f /usr/share/qt6ct/colors/darker.conf ]] || { echo "screenshot.sh: qt6ct is missing" >&2; exit 1; } ;;
  *) echo "screenshot.sh: unknown palette $palette" >&2; exit 2 ;;
esac
for tool in xvfb-run xwininfo xprop import openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
[[ -x $gui ]] || { echo "screenshot.sh: no program at $gui (build it first)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

cd "$root"
export TALLYSCOPE_SHOT_GUI=$gui TALLYSCOPE_SHOT_TREE=$tree TALLYSCOPE_SHOT_INDEX=$index \
  TALLYSCOPE_SHOT_OUT=$out TALLYSCOPE_SHOT_SIZE=$size TALLYSCOPE_SHOT_KEYS=$keys \
  TALLYSCOPE_SHOT_WINDOW=${SCREENSHOT_WINDOW:-} \
  TALLYSCOPE_SHOT_PALETTE=$palette TALLYSCOPE_SHOT_FIND=${SCREENSHOT_FIND:-} \
  TALLYSCOPE_SHOT_LANG=$lang
xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" bash -c '
  set -euo pipefail
  export QT_QPA_PLATFORM=xcb
  home=$(mktemp -d)
  trap "rm -rf \"$home\"" EXIT
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
  if [[ $TALLYSCOPE_SHOT_PALETTE == dark ]]; then
    mkdir -p "$home/.config/qt6ct"
    printf "[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\nstyle=Fusion\n" \
      >"$home/.config/qt6ct/qt6ct.conf"
    export QT_QPA_PLATFORMTHEME=qt6ct
  fi
  # A clean home: no desktop settings of the caller leak into the picture.
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_RUNTIME_DIR=$home LC_ALL= LC_MESSAGES= LANGUAGE= LANG=$TALLYSCOPE_SHOT_LANG \
    "$TALLYSCOPE_SHOT_GUI" "$TALLYSCOPE_SHOT_TREE" "$TALLYSCOPE_SHOT_INDEX" \
    -geometry "$TALLYSCOPE_SHOT_SIZE+40+40" &
  pid=$!
  window=""
  for _ in $(seq 1 100); do
    # The caption holds the version title (after the catalog file name).
    window=$(xdotool search --name "TallyscopeV[0-9]" 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    sleep 0.1
  done
  if [[ -z $window ]]; then echo "screenshot.sh: the window did not appear" >&2; kill "$pid"; exit 1; fi
  sleep 1.5  # let the catalog load and the icons paint
  if [[ -n $TALLYSCOPE_SHOT_KEYS ]]; then
    xdotool windowactivate --sync "$window"
    for key in $TALLYSCOPE_SHOT_KEYS; do
      xdotool key "$key"
      sleep 0.3
    done
    sleep 0.7
  fi
  if [[ -n $TALLYSCOPE_SHOT_FIND ]]; then
    xdotool windowactivate --sync "$window" key ctrl+f
    found=""
    for _ in $(seq 1 50); do
      found=$(xdotool search --name "^查找文件" 2>/dev/null | head -1 || true)
      [[ -n $found ]] && break
      sleep 0.1
    done
    if [[ -z $found ]]; then echo "screenshot.sh: the find window did not appear" >&2; kill "$pid"; exit 1; fi
    window=$found
    sleep 0.7
    xdotool windowactivate --sync "$window"
    xdotool type --delay 30 "$TALLYSCOPE_SHOT_FIND"
    xdotool key Return
    sleep 1.5
  fi
  if [[ -n $TALLYSCOPE_SHOT_WINDOW ]]; then
    window=$(xdotool search --name "$TALLYSCOPE_SHOT_WINDOW" 2>/dev/null | head -1 || true)
    if [[ -z $window ]]; then echo "screenshot.sh: no window \"$TALLYSCOPE_SHOT_WINDOW\"" >&2; kill "$pid"; exit 1; fi
  fi
  # The frame the window manager drew around the window belongs to the picture.
  info=$(xwininfo -id "$window")
  value() { echo "$info" | awk -F: -v key="$1" "\$1 ~ key { gsub(/ /, \"\", \$2); print \$2 }"; }
  x=$(value "Absolute upper-left X"); y=$(value "Absolute upper-left Y")
  w=$(value "Width"); h=$(value "Height")
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed "s/.*= //; s/,/ /g")
  import -window root \
    -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" +repage \
    "$TALLYSCOPE_SHOT_OUT"
  kill "$pid" "$wm"
  wait "$pid" 2>/dev/null || true
'
echo "$out"
