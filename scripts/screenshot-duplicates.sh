#!/usr/bin/env bash
# Starts the program under a virtual X server with a window manager, opens
# 文件 → 重复文件和备份覆盖 over a small made-up collection of four backup
# discs, looks for copies and saves a picture of the window.
#
# Usage: scripts/screenshot-duplicates.sh [OUT.png]   (default docs/screenshot-duplicates.png)
# Environment: TALLYSCOPE_GUI (default build/src/tallyscope).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/screenshot-duplicates.png}")
gui=$(realpath -m "${TALLYSCOPE_GUI:-$root/build/src/tallyscope}")
for tool in xvfb-run xwininfo xprop import openbox xdotool python3; do
  command -v "$tool" >/dev/null || { echo "screenshot-duplicates.sh: $tool is missing" >&2; exit 1; }
done
[[ -x $gui ]] || { echo "screenshot-duplicates.sh: no program at $gui (build it first)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

# The collection lives in a folder of a fixed name, which the picture shows.
discs=/tmp/备份光盘
rm -rf "$discs"
mkdir -p "$discs"
trap 'rm -rf "$discs"' EXIT
python3 - "$discs" <<'PY'
import sys
out = sys.argv[1]
def size_text(n):
    if n == 0: return "0KB"
    if n <= 1024 * 1024: return "%dKB" % ((n + 1023) // 1024)
    return "%dMB" % round(n / 1048576)
# name -> (folder -> [(file, bytes)])
photos = [("IMG_%04d.JPG" % k, 2_400_000 + k * 7919 % 900_000) for k in range(1, 13)]
music = [("01 序曲.flac", 31_000_000), ("02 春.flac", 28_500_000), ("03 夏.flac", 33_200_000)]
papers = [("论文终稿.docx", 1_850_000), ("数据.xlsx", 640_000), ("notes.txt", 12_000)]
discs = {
    "backup-2019": {"": [("readme.txt", 2_000)], "照片/2019 海边": photos[:8], "音乐/四季": music,
                    "文档": papers},
    "backup-2021": {"": [("readme.txt", 2_000)], "照片/2019 海边": photos[:8],
                    "照片/2021 山里": photos[8:], "文档": papers[:2] + [("新建文本.txt", 3_000)]},
    "photos-ssd": {"": [], "海边": photos[:8], "山里": photos[8:], "视频": [("vacation.mp4", 734_003_200)]},
    "usb-stick": {"": [("论文终稿.docx", 1_850_000), ("vacation.mp4", 734_003_200)],
                  "music": music[:2]},
}
for disc, folders in discs.items():
    root = "/media/" + disc
    lines, sizes = [], {}
    for folder in sorted(folders, key=lambda f: (f.count("/"), f) if f else (-1, "")):
        pass
    # Folders in pre-order, as the writer lists them.
    paths = sorted(set([""] + [f for f in folders] +
                       ["/".join(f.split("/")[:k]) for f in folders if f for k in range(1, f.count("/") + 1)]))
    def total(prefix):
        return sum(b for f, files in folders.items() for _, b in files
                   if f == prefix or (prefix == "" or f.startswith(prefix + "/")))
    with open(f"{out}/{disc}.kl", "w", encoding="utf-8", newline="") as kl:
        for f in paths:
            kl.write("folder:" + (root + ("/" + f if f else "")) + "\r\n")
            for name, b in folders.get(f, []):
                kl.write(" " * 9 + name + " " * 8 + size_text(b) + "\r\n")
    with open(f"{out}/{disc}.KT", "w", encoding="utf-8", newline="") as kt:
        for f in paths:
            depth = f.count("/") + 1 if f else 0
            name = f.split("/")[-1] if f else disc
            kt.write("\t" * depth + name + " " * 8 + size_text(total(f)) + "\r\n")
PY

cd "$root"
export TALLYSCOPE_SHOT_GUI=$gui TALLYSCOPE_SHOT_OUT=$out TALLYSCOPE_SHOT_DISCS=$discs
xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" bash -c '
  set -euo pipefail
  export QT_QPA_PLATFORM=xcb
  home=$(mktemp -d)
  trap "rm -rf \"$home\"" EXIT
  mkdir -p "$home/.config/tallyscope"
  echo "$TALLYSCOPE_SHOT_DISCS" >"$home/.config/tallyscope/collection-folders"
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home \
    "$TALLYSCOPE_SHOT_GUI" "$TALLYSCOPE_SHOT_DISCS/backup-2019.KT" -geometry 800x560+40+40 &
  pid=$!
  find_window() {
    local found=""
    for _ in $(seq 1 100); do
      found=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
      [[ -n $found ]] && break
      sleep 0.1
    done
    [[ -n $found ]] || { echo "screenshot-duplicates.sh: no window \"$1\"" >&2; kill "$pid"; exit 1; }
    echo "$found"
  }
  main=$(find_window "TallyscopeV[0-9]")
  sleep 1.5
  # 文件 → the fifth item, with the keyboard as a user would.
  xdotool windowactivate --sync "$main" key alt+f
  sleep 0.3
  xdotool key Down Down Down Down Return
  window=$(find_window "重复文件和备份覆盖")
  sleep 0.5
  xdotool windowactivate --sync "$window" key alt+f
  sleep 2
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
