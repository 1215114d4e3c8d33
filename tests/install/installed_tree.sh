#!/usr/bin/env bash
# Installs the build into a DESTDIR and checks what lands where: exactly the
# expected files, programs that run, icons of the size their folder says, man
# pages that render cleanly, and a bash completion that completes.
#   installed_tree.sh BUILD_DIR DESTDIR VERSION
set -euo pipefail
build=$1
root=$2
version=$3
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
share=$root/usr/share

sizes=(16 22 24 32 48 64 128 256)
expected=(
  usr/bin/tallyscope
  usr/bin/tallyscope-cli
  usr/share/applications/tallyscope.desktop
  usr/share/mime/packages/tallyscope.xml
  usr/share/man/man1/tallyscope.1.gz
  usr/share/man/man1/tallyscope-cli.1.gz
  usr/share/bash-completion/completions/tallyscope-cli
  usr/share/doc/tallyscope/copyright
  usr/share/doc/tallyscope/changelog.Debian.gz
)
for size in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/tallyscope.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "the installed files differ from the expected ones (< expected, > installed)"

for program in tallyscope tallyscope-cli; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"
done
[ "$("$root/usr/bin/tallyscope-cli" --version)" = "tallyscope-cli $version" ] ||
  fail "tallyscope-cli --version says '$("$root/usr/bin/tallyscope-cli" --version)'"

# The width and height in a PNG's header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for size in "${sizes[@]}"; do
  icon=$share/icons/hicolor/${size}x${size}/apps/tallyscope.png
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
  [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "$icon is $(png_size "$icon")"
done

for page in tallyscope tallyscope-cli; do
  man=$share/man/man1/$page.1.gz
  gzip -t "$man" || fail "$man is not gzip"
  head=$(zcat "$man" | grep -m1 '^\.TH')
  [[ $head == *"Tallyscope $version"* ]] || fail "$page.1 does not carry the version: $head"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    zcat "$man" | grep -qx "\.SH \"\?$section\"\?" || fail "$page.1 has no $section section"
  done
  if command -v groff >/dev/null; then
    # -ww: every warning; a page that renders cleanly prints none.
    warnings=$(zcat "$man" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1 || true)
    [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
    text=$(zcat "$man" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 2>/dev/null | sed 's/.\x08//g')
    grep -q "tallyscope" <<<"$text" || fail "$page.1 renders empty"
  fi
done
# Every command the CLI's help lists has its place in the CLI's page and completion.
completion=$share/bash-completion/completions/tallyscope-cli
for command in $("$root/usr/bin/tallyscope-cli" --help | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } /^$/ { on = 0 }'); do
  zcat "$share/man/man1/tallyscope-cli.1.gz" | grep -q "^\.SS $command " || fail "tallyscope-cli.1 has no section for '$command'"
  grep -q "\[$command\]=" "$completion" || fail "the completion does not know '$command'"
done

bash -n "$completion" || fail "the completion is not valid bash"
if [ -f /usr/share/bash-completion/bash_completion ]; then
  fixtures=$(cd "$(dirname "$0")/../fixtures/catalogs" && pwd)
  # Completes as bash would: COMP_WORDS up to the cursor, then COMPREPLY.
  complete_words() {
    PATH=$root/usr/bin:$PATH bash -c '
      source /usr/share/bash-completion/bash_completion
      source "$0"
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
      COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      _tallyscope_cli tallyscope-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      printf "%s\n" "${COMPREPLY[@]}" | sort' "$completion" "$@"
  }
  [ "$(complete_words tallyscope-cli l)" = "$(printf 'library\nls')" ] || fail "'l' completes to '$(complete_words tallyscope-cli l)'"
  got=$(complete_words tallyscope-cli find x.KT --wi)
  [ "$got" = "--wildcard"$'\n'"--within" ] || fail "find options complete to '$got'"
  got=$(complete_words tallyscope-cli ls "$fixtures/work-posix.KT" Al)
  [ "$got" = "Albums"$'\n'"Albums/2004" ] || fail "ls folders complete to '$got'"
  got=$(complete_words tallyscope-cli ls --help -- "$fixtures/work-posix.KT" Al)
  [ "$got" = "Albums"$'\n'"Albums/2004" ] || fail "ls folders after -- complete to '$got'"
  got=$(complete_words tallyscope-cli diff --ver)
  [ "$got" = "--version" ] || fail "diff options complete to '$got'"
  # The library's options are its commands': none before the command, and a
  # --db value is no operand.
  got=$(complete_words tallyscope-cli library pu)
  [ "$got" = "publish" ] || fail "library commands complete to '$got'"
  got=$(complete_words tallyscope-cli library --d)
  [ -z "$got" ] || fail "library options before the command complete to '$got'"
  got=$(complete_words tallyscope-cli library search --db x "*" --c)
  [ "$got" = "--case" ] || fail "library search options complete to '$got'"
  got=$(complete_words tallyscope-cli library publish --db x a.KT --)
  [ "$got" = "--db"$'\n'"--help"$'\n'"--name"$'\n'"--version" ] || fail "library publish options complete to '$got'"
fi
echo "PASS: ${#expected[@]} files installed under $root"
