#!/usr/bin/env bash
# Every window text goes through the translation system and has its English
# translation: no Chinese text literal is left outside tr() or
# QCoreApplication::translate() in the windows' code, and lupdate, run over
# the sources against translations/tallyscope_en.ts, finds no text without a
# finished translation. A new window text fails here until it is wrapped and
# translated (see README, "Languages").
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bins=$(qtpaths6 --query QT_HOST_BINS 2>/dev/null || echo /usr/lib/qt6/bin)
lupdate=$bins/lupdate
if [[ ! -x $lupdate ]] || ! command -v python3 >/dev/null; then
  echo "SKIP: lupdate (qt6-l10n-tools) or python3 is missing"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$root"
shopt -s nullglob
python3 - src/*/ui/*.cpp src/*/ui/*.h src/widgets/*.cpp src/widgets/*.h <<'PY'
import re, sys
chinese = re.compile(r'[\u2e80-\u9fff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef]')
# The ways a text reaches a widget without the translation system.
plain = re.compile(r'(QStringLiteral|QLatin1String|QString::fromUtf8|QString)\(\s*u?"([^"\\]|\\.)*"')
found = 0
for path in sys.argv[1:]:
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        code = line.split('//', 1)[0]
        for match in plain.finditer(code):
            if chinese.search(match.group(0)):
                print(f'{path}:{number}: not translatable: {line.strip()}')
                found += 1
sys.exit(1 if found else 0)
PY

cp translations/tallyscope_en.ts "$work/check.ts"
"$lupdate" -silent -locations none -no-obsolete -source-language zh_CN src -ts "$work/check.ts"
python3 - "$work/check.ts" <<'PY'
import re, sys
text = open(sys.argv[1], encoding='utf-8').read()
bad = 0
for message in re.findall(r'<message[^>]*>.*?</message>', text, re.S):
    source = re.search(r'<source>(.*?)</source>', message, re.S).group(1)
    translation = re.search(r'<translation[^>]*>(.*?)</translation>', message, re.S)
    forms = re.findall(r'<numerusform>(.*?)</numerusform>', translation.group(1), re.S)
    texts = forms if forms else [translation.group(1)]
    if 'type="unfinished"' in message or any(not t.strip() for t in texts):
        print(f'no English for: {source}')
        bad += 1
    elif any(re.search(r'[\u2e80-\u9fff\uff00-\uffef]', t) for t in texts):
        print(f'Chinese left in the English for: {source}')
        bad += 1
if bad:
    print(f'{bad} window text(s) without English: run `ninja -C build update_translations` '
          'and translate them in translations/tallyscope_en.ts')
sys.exit(1 if bad else 0)
PY
echo "every window text has its English"
