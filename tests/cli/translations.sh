#!/bin/sh
# The catalogues hold a translation of every word the programs say of themselves, with the English's
# placeholders, and the programs find them, in the build tree and installed:
#   tests/cli/translations.sh SOURCE_DIR BUILD_DIR
src=${1:?usage: translations.sh SOURCE_DIR BUILD_DIR}
build=${2:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---- The check itself, on small catalogues that each show one fault it must find.
mkdir -p "$work/fixture"
cat >"$work/fixture/words.pot" <<'POT'
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

#, c-format
msgid "cannot write %s: %s"
msgstr ""

msgid ""
"first line\n"
"second line\n"
msgstr ""
POT
echo lt >"$work/fixture/LINGUAS"
header='msgid ""
msgstr ""
"Project-Id-Version: fixture\n"
"PO-Revision-Date: 2027-01-01 00:00+0000\n"
"Last-Translator: fixture\n"
"Language-Team: Lithuanian\n"
"Language: lt\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && (n%100<10 || n%100>=20) ? 1 : 2);\n"'
# case | wanted status | a word the check must say | the first message's translation | the second's
while IFS='|' read -r name wanted said first second; do
    printf '%s\n\n#, c-format\nmsgid "cannot write %%s: %%s"\nmsgstr "%s"\n\nmsgid ""\n"first line\\n"\n"second line\\n"\nmsgstr "%s"\n' \
        "$header" "$first" "$second" >"$work/fixture/lt.po"
    [ "$name" = fuzzy ] && sed -i 's/^#, c-format$/#, fuzzy, c-format/' "$work/fixture/lt.po"
    sh "$src/po/check" "$work/fixture/words.pot" "$work/fixture" >"$work/out" 2>&1
    status=$?
    [ "$status" -eq "$wanted" ] || { cat "$work/out"; fail "$name: po/check exits $status, not $wanted"; }
    [ -z "$said" ] || grep -q -- "$said" "$work/out" || { cat "$work/out"; fail "$name: po/check does not say '$said'"; }
done <<'CASES'
all translated|0||negalima įrašyti %s: %s|pirma eilutė\nantra eilutė\n
one left out|1|cannot write||pirma eilutė\nantra eilutė\n
a message of two lines left out|1|second line|negalima įrašyti %s: %s|
fuzzy|1|fuzzy|negalima įrašyti %s: %s|pirma eilutė\nantra eilutė\n
a placeholder lost|1|differ|negalima įrašyti %s|pirma eilutė\nantra eilutė\n
a placeholder of another type|1|differ|negalima įrašyti %d: %s|pirma eilutė\nantra eilutė\n
the placeholders swapped by number|0||%2$s: negalima įrašyti %1$s|pirma eilutė\nantra eilutė\n
CASES

# ---- The project's own catalogues against the words its sources say now.
sh "$src/po/extract" "$src" "$work/now.pot" 2>"$work/extract.log" || { cat "$work/extract.log"; fail "po/extract failed"; }
sh "$src/po/check" "$work/now.pot" "$src/po" ||
    fail "the catalogues do not translate the programs' words (cmake --build build -t update-po merges them in)"

# ---- The manual pages' catalogues against the pages as they are now.
rm -f "$work/man.pot"
sh "$src/po/man/update" "$src" "$work/man.pot" || fail "po/man/update could not write the manual pages' template"
sh "$src/po/check" "$work/man.pot" "$src/po/man" "$src/po/LINGUAS" ||
    fail "the manual pages' catalogues do not translate the pages (cmake --build build -t update-po merges them in)"

# ---- The programs speak the language asked for, from the build tree and from an install elsewhere.
# C.UTF-8 is on every Debian system; LANGUAGE picks the catalogue over it.
cmake --install "$build" --prefix "$work/installed" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; }
for program in "$build/vorkandelita" "$build/vorkandelita-render" "$work/installed/bin/vorkandelita" \
               "$work/installed/bin/vorkandelita-render"; do
    LANGUAGE=lt LC_ALL=C.UTF-8 "$program" --no-such-option >"$work/out" 2>&1
    grep -q 'nežinoma parinktis' "$work/out" || { cat "$work/out"; fail "$program does not speak Lithuanian"; }
    LANGUAGE= LC_ALL=C.UTF-8 "$program" --no-such-option >"$work/out" 2>&1
    grep -q 'unknown option' "$work/out" || { cat "$work/out"; fail "$program does not speak English by default"; }
done
# Messages alone follow the language: the renderer's numbers keep their point.
LANGUAGE=lt LC_ALL=C.UTF-8 "$build/vorkandelita-render" --keys "1:x" --until 0.5 --report >"$work/report" 2>/dev/null
grep -q '"time": 0.500000' "$work/report" || { cat "$work/report"; fail "the report's numbers change with the language"; }

[ "$failures" -eq 0 ] && echo "translations: all checks passed"
[ "$failures" -eq 0 ]
