#!/usr/bin/env bash
# Takes the pictures in docs/ of the main window: the first listing after the
# start (the details view), each of the other view styles and the details
# view in a dark palette; of the find window after a search, all on the
# example catalog in tests/fixtures; the English main window, on a catalog
# with English names; and the 属性 window of a catalog made here.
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
SCREENSHOT_LANG=en_US.UTF-8 "$shot" "$out/screenshot-english.png" \
  tests/fixtures/catalogs/work-posix.KT 0 details

"$root/scripts/screenshot-duplicates.sh" "$out/screenshot-duplicates.png"
# The 属性 window (文件 → 属性, the tenth item) of a catalog made here, with a
# note, so that it shows a record. Environment: TALLYSCOPE_CLI (default
# build/src/tallyscope-cli).
cli=$(realpath -m "${TALLYSCOPE_CLI:-$root/build/src/tallyscope-cli}")
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
mkdir -p "$made/Photos 2024/Beach" "$made/Photos 2024/Mountains"
head -c 2345678 /dev/zero >"$made/Photos 2024/Beach/IMG_0001.jpg"
head -c 3456789 /dev/zero >"$made/Photos 2024/Beach/IMG_0002.jpg"
head -c 1234567 /dev/zero >"$made/Photos 2024/Mountains/IMG_0100.jpg"
"$cli" create "$made/Photos 2024" "$made/Photos.KT" >/dev/null
"$cli" note "$made/Photos.KT" "蓝色盒子, 第二层 (blue box, second shelf)"
SCREENSHOT_KEYS="alt+f Down Down Down Down Down Down Down Down Down Return" SCREENSHOT_WINDOW="^属性 - " \
  SCREENSHOT_SIZE=640x420 "$shot" "$out/screenshot-properties.png" "$made/Photos.KT"
