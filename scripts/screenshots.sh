#!/usr/bin/env bash
# Takes the pictures in docs/ of the main window: the first listing after the
# start (the details view), each of the other view styles and the details
# view in a dark palette; and of the find window after a search, all on the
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
SCREENSHOT_PALETTE=dark "$shot" "$out/screenshot-dark.png" "$catalog" 0 details
# The find window, whose caption names the catalog it searches.
SCREENSHOT_FIND=txt "$shot" "$out/screenshot-find-catalog.png" "$catalog" 0 details
