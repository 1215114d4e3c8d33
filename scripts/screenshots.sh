#!/usr/bin/env bash
# Takes the pictures in docs/ of the main window: the first listing after the
# start (the details view) and each of the other view styles, all on the
# example catalog in tests/fixtures.
#
# Usage: scripts/screenshots.sh [OUT_DIR]   (default docs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs}")
catalog=tests/fixtures/browser/sample.KT
shot="$root/scripts/screenshot.sh"
"$shot" "$out/screenshot-main.png" "$catalog" 0 details
"$shot" "$out/screenshot-icons.png" "$catalog" 0 icons
"$shot" "$out/screenshot-list.png" "$catalog" 0 list
"$shot" "$out/screenshot-small-icons.png" "$catalog" 0 small-icons
"$root/scripts/screenshot-duplicates.sh" "$out/screenshot-duplicates.png"
