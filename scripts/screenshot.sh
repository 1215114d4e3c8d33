#!/usr/bin/env bash
# Starts the program under a virtual X server on a catalog and saves a picture
# of its main window.
#
# Usage: scripts/screenshot.sh [OUT.png] [TREE_FILE [INDEX]]
#   OUT.png    default docs/screenshot-main.png
#   TREE_FILE  default tests/fixtures/browser/sample.KT
#   INDEX      absolute index of the folder to list (default 0)
# Environment: TALLYSCOPE_GUI (default build/src/tallyscope), SCREENSHOT_SIZE
# (WIDTHxHEIGHT of the window, default 800x560).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/screenshot-main.png}")
tree=$(realpath -m "${2:-$root/tests/fixtures/browser/sample.KT}")
index=${3:-0}
gui=${TALLYSCOPE_GUI:-$root/build/src/tallyscope}
size=${SCREENSHOT_SIZE:-800x560}

for tool in xvfb-run xwininfo import xdotool; do
  if [[ $tool == xdotool ]]; then continue; fi
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
[[ -x $gui ]] || { echo "screenshot.sh: no program at $gui (build it first)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

export TALLYSCOPE_SHOT_GUI=$gui TALLYSCOPE_SHOT_TREE=$tree TALLYSCOPE_SHOT_INDEX=$index \
  TALLYSCOPE_SHOT_OUT=$out TALLYSCOPE_SHOT_SIZE=$size
xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" bash -c '
  set -euo pipefail
  export QT_QPA_PLATFORM=xcb
  home=$(mktemp -d)
  trap "rm -rf \"$home\"" EXIT
  # A clean home: no desktop settings of the caller leak into the picture.
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home \
    "$TALLYSCOPE_SHOT_GUI" "$TALLYSCOPE_SHOT_TREE" "$TALLYSCOPE_SHOT_INDEX" \
    -geometry "$TALLYSCOPE_SHOT_SIZE+0+0" &
  pid=$!
  window=""
  for _ in $(seq 1 100); do
    window=$(xwininfo -root -tree 2>/dev/null | grep "TallyscopeV[0-9]" | awk "{print \$1}" | head -1 || true)
    [[ -n $window ]] && break
    sleep 0.1
  done
  if [[ -z $window ]]; then echo "screenshot.sh: the window did not appear" >&2; kill "$pid"; exit 1; fi
  sleep 1.5  # let the catalog load and the icons paint
  import -window "$window" "$TALLYSCOPE_SHOT_OUT"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
'
echo "$out"
