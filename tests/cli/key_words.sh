#!/bin/sh
# The words for keys have one source, the program's table: --help prints them, the manual page carries
# them (put in at build time), and the README's key table must be the very table the program writes.
#   tests/cli/key_words.sh PROGRAM KEY_WORDS README MANUAL_PAGE_IN
program=${1:?usage: key_words.sh PROGRAM KEY_WORDS README MANUAL_PAGE_IN}
key_words=${2:?}
readme=${3:?}
page_in=${4:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --help: the keys' lines as they stand in the table, whole and in order.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help >"$work/help" 2>&1 || fail "--help failed"
"$key_words" help >"$work/help.keys" || fail "key_words help failed"
[ -s "$work/help.keys" ] || fail "the table gives no keys for --help"
python3 - "$work/help" "$work/help.keys" <<'PY' || fail "--help does not print the table's keys as they are"
import sys
help_text, keys = (open(p, encoding="utf-8").read() for p in sys.argv[1:])
sys.exit(0 if keys in help_text else 1)
PY

# The README's table under "## Keys" is the table's, row for row.
"$key_words" readme >"$work/readme.keys" || fail "key_words readme failed"
python3 - "$readme" "$work/readme.keys" <<'PY' || fail "the README's key table is not the program's (write it with: build/key_words readme)"
import sys
readme, table = (open(p, encoding="utf-8").read() for p in sys.argv[1:])
section = readme.split("\n## Keys\n", 1)
if len(section) != 2:
    sys.exit("no section ## Keys in the README")
body = section[1].split("\n## ", 1)[0]
rows = [line for line in body.splitlines() if line.startswith("| key |")]
if len(rows) != 1:
    sys.exit(f"{len(rows)} key tables in the section")
start = body.index("| key |")
lines = []
for line in body[start:].splitlines():
    if not line.startswith("|"):
        break
    lines.append(line)
found = "\n".join(lines) + "\n"
if found != table:
    import difflib
    sys.stdout.writelines(difflib.unified_diff(table.splitlines(True), found.splitlines(True), "the program's", "the README's"))
    sys.exit(1)
PY

# The manual page: its one marker becomes the table's KEYS section, and the page keeps no keys of its own.
[ "$(grep -c "^\.\\\\\" (the keys of the program's table go here)\$" "$page_in")" -eq 1 ] ||
    fail "the manual page has not exactly one marker for the keys"
"$key_words" page "$page_in" "$work/page" || fail "key_words page failed"
"$key_words" manual >"$work/manual.keys" || fail "key_words manual failed"
python3 - "$work/page" "$work/manual.keys" <<'PY' || fail "the manual page does not carry the table's keys"
import sys
page, keys = (open(p, encoding="utf-8").read() for p in sys.argv[1:])
sys.exit(0 if keys in page and page.count(".SS \"The show's keys\"") == 1 else 1)
PY
# A tagged paragraph of a key, written by hand, would say what the table may no longer say.
for key in Esc B Left Right Pause Ctrl+S Ctrl+R Ctrl+Q F11 Alt+Enter '?'; do
    awk -v key="$key" 'previous == ".TP" && (index($0, ".B " key) == 1 || index($0, ".BR " key) == 1) { found = 1 }
                       { previous = $0 } END { exit found ? 0 : 1 }' "$page_in" &&
        fail "the manual page describes $key by hand besides the table"
done

# Keys the page's prose names in bold must be keys as the table names them: a bare "B" where the table
# says Shift+B tells the viewer a key that does nothing.
key_name='^([A-Za-z?]|Esc|Enter|Space|Tab|Pause|F[0-9]+|(Ctrl|Alt|Shift)\+[^ ]+|\\\(<-|\\\(->)$'
# The table's keys, one a line ("F11, Alt+Enter" is two).
awk '$1 == ".B" { sub(/^\.B /, ""); n = split($0, k, ", "); for (i = 1; i <= n; i++) print k[i] }' \
    "$work/manual.keys" | sort -u >"$work/table.keys"
awk '$1 == ".B" || $1 == ".BR" { print $2 }' "$page_in" | grep -E -- "$key_name" | sort -u >"$work/prose.keys"
[ -s "$work/prose.keys" ] || fail "no key in bold found in the manual page's prose"
while read -r key; do
    grep -qxF -- "$key" "$work/table.keys" || fail "the manual page names the key $key, which the table does not"
done <"$work/prose.keys"

[ "$failures" -eq 0 ] || exit 1
echo "key words: --help, the manual page and the README agree with the table"
