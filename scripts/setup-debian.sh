#!/usr/bin/env bash
# Installs what Tallyscope needs on Debian 12, in two parts:
#   scripts/setup-debian.sh build   what building and running the programs needs
#   scripts/setup-debian.sh         that, and what the tests, screenshots,
#                                   benchmarks, fuzzers and packaging add
# Safe to run again: only missing packages are installed, so with everything
# in place it needs no root. Elsewhere (no dpkg, or TALLYSCOPE_SKIP_SETUP=1,
# as in a packaging chroot whose build dependencies are already met) it does
# nothing.
set -euo pipefail

part=${1:-all}
case $part in
  build | all) ;;
  *) echo "usage: setup-debian.sh [build|all]" >&2; exit 2 ;;
esac
if [ "${TALLYSCOPE_SKIP_SETUP:-0}" = 1 ] || ! command -v dpkg-query >/dev/null; then
  exit 0
fi

# Building (qt6-tools-dev and qt6-l10n-tools: lrelease builds the English
# translation into the program), and running the window program as it should
# look.
build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libzip-dev libpq-dev libarchive-dev libssl-dev
  qt6-tools-dev qt6-l10n-tools
  qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins qt6-translations-l10n
  fonts-arphic-uming fonts-noto-cjk adwaita-icon-theme hicolor-icon-theme
)
# Tests (GoogleTest, a PostgreSQL server the library tests start a throwaway
# cluster of, outside tools the tests compare with or read (ncdu, gdu,
# bsdtar), the desktop tools
# the registration and installation tests run, a decimal-comma locale),
# screenshots, benchmarks, fuzzers (clang) and the Debian package (dpkg-shlibdeps).
extra_packages=(
  libgtest-dev libgmock-dev postgresql
  zipcmp zipmerge ziptool unrtf locales
  p7zip-full genisoimage xorriso libarchive-tools zstd lz4 xz-utils bzip2 cpio gcab hyperfine
  ncdu gdu python3
  shared-mime-info xdg-utils desktop-file-utils libglib2.0-bin groff-base bash-completion
  xvfb xauth x11-apps x11-utils imagemagick openbox xdotool qt6ct
  libbenchmark-dev clang hyperfine time ripgrep plocate
  libfuse3-dev fuse3 liburing-dev
  dpkg-dev
)

packages=("${build_packages[@]}")
[ "$part" = all ] && packages+=("${extra_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
need_locale=0
if [ "$part" = all ]; then
  for l in de_DE.utf8 en_US.utf8; do
    locale -a 2>/dev/null | grep -qx "$l" || need_locale=1
  done
fi
[ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# A locale with a decimal comma, for the test of the regional decimal
# separator, and an English one for the English screenshot.
if [ $need_locale -eq 1 ]; then
  for l in de_DE en_US; do
    $sudo sed -i "s/^# *$l.UTF-8 UTF-8/$l.UTF-8 UTF-8/" /etc/locale.gen
    grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen || echo "$l.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen >/dev/null
fi
