#!/bin/sh
# Keeps vorkandelita-render(1) honest about the renderer it describes.
#   tests/package/manual_test.sh RENDERER PAGE words     the options, key names, snapshot name, report
#                                                        fields and exit statuses of --help and of a run
#                                                        are all in the page, and the page names no
#                                                        option that --help does not
#   tests/package/manual_test.sh RENDERER PAGE examples  every command under EXAMPLES runs, exits 0 and
#                                                        writes the files the page says
# PAGE is the page's source; it is read as man shows it, on lines long enough that nothing is broken.
renderer=${1:?usage: manual_test.sh RENDERER PAGE words|examples}
page=${2:?usage: manual_test.sh RENDERER PAGE words|examples}
mode=${3:?usage: manual_test.sh RENDERER PAGE words|examples}
case "$renderer" in /*) ;; *) renderer=$PWD/$renderer ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

LC_ALL=C groff -ww -man -Tascii -P-cbou -rLL=2000n "$page" >"$work/page.txt" 2>"$work/groff.log" &&
    [ ! -s "$work/groff.log" ] || { cat "$work/groff.log"; echo "FAIL: groff cannot read $page cleanly"; exit 1; }
# One section of the page: from its heading to the next one.
section() { awk -v name="$1" '$0 == name { on = 1; next } /^[A-Z]/ { on = 0 } on' "$work/page.txt"; }

"$renderer" --help >"$work/help.txt" || { echo "FAIL: $renderer --help"; exit 1; }

case "$mode" in
words)
    # ---- Options, both ways.
    grep -o -- '--[a-z][a-z-]*' "$work/help.txt" | LC_ALL=C sort -u >"$work/help-options"
    grep -o -- '--[a-z][a-z-]*' "$work/page.txt" | LC_ALL=C sort -u >"$work/page-options"
    [ -s "$work/help-options" ] || fail "no options found in --help"
    LC_ALL=C comm -23 "$work/help-options" "$work/page-options" | sed 's/^/in --help, not in the page: /' >"$work/diff"
    LC_ALL=C comm -13 "$work/help-options" "$work/page-options" | sed 's/^/in the page, not in --help: /' >>"$work/diff"
    [ -s "$work/diff" ] && { cat "$work/diff"; fail "the page's options differ from --help's"; }

    # ---- Key names: the words --help lists after "one of" in --keys, up to its note in brackets.
    sed -n '/^  --keys/,/^ *(/p' "$work/help.txt" | sed '/^ *(/d; s/.* one of//' | tr -s ' ' '\n' | sed '/^$/d' \
        >"$work/keys"
    grep -qx Esc "$work/keys" || fail "--help lists no key names where they are expected: $(tr '\n' ' ' <"$work/keys")"
    section "KEY NAMES" >"$work/key-section"
    while read -r key; do
        grep -qw -- "$key" "$work/key-section" || fail "the key name $key is not under KEY NAMES"
    done <"$work/keys"

    # ---- The snapshots' name.
    name=$(grep -o 'frame-[A-Za-z.]*png' "$work/help.txt" | head -n 1)
    [ -n "$name" ] || fail "--help names no snapshot file"
    grep -qF -- "$name" "$work/page.txt" || fail "the page does not name the snapshots $name"

    # ---- Every field of a real report.
    "$renderer" --until 1 --report >"$work/report" || fail "a run of 1 s with --report did not exit 0"
    grep -o '"[a-z_]*":' "$work/report" | LC_ALL=C sort -u | tr -d ':' >"$work/fields"
    [ -s "$work/fields" ] || fail "the report has no fields: $(cat "$work/report")"
    while read -r field; do
        section OPTIONS | grep -qF -- "$field" || fail "the report's field $field is not in the page"
    done <"$work/fields"

    # ---- Exit statuses: each that --help gives ("0 when", "128 + N when") is a tag under EXIT STATUS.
    sed -n '/^Exit status:/,$p' "$work/help.txt" | tr '\n' ' ' |
        grep -o '[0-9][0-9]*\( + N\)\? \(when\|for\)' | sed 's/ \(when\|for\)$//; s/ //g' | sort -u >"$work/help-statuses"
    grep -qx 128+N "$work/help-statuses" || fail "--help's exit statuses not found: $(tr '\n' ' ' <"$work/help-statuses")"
    section "EXIT STATUS" | sed -n 's/^       \([0-9][0-9+N]*\) .*/\1/p' | sort -u >"$work/page-statuses"
    diff "$work/help-statuses" "$work/page-statuses" >"$work/diff" ||
        { cat "$work/diff"; fail "the page's exit statuses differ from --help's (< --help, > page)"; }
    ;;
examples)
    # Each example as one line, the continuation lines joined, the program and /tmp replaced by ours.
    section EXAMPLES | awk '
        /^ +vorkandelita-render/ { cmd = ""; on = 1 }
        on { line = $0; sub(/^ +/, "", line); more = sub(/ *\\$/, "", line); cmd = cmd (cmd == "" ? "" : " ") line
             if (!more) { print cmd; on = 0 } }' >"$work/examples"
    [ -s "$work/examples" ] || fail "no examples found"
    mkdir "$work/run"
    while IFS= read -r example; do
        command=$(echo "$example" | sed "s|^vorkandelita-render|\"\$RENDERER\"|; s| /tmp| \"\$WORK\"|g")
        (cd "$work/run" && RENDERER=$renderer WORK=$work/run sh -c "$command" </dev/null >"$work/out" 2>"$work/err")
        status=$?
        [ "$status" -eq 0 ] || { cat "$work/err"; fail "'$example' exited with $status"; }
        [ -s "$work/err" ] && { cat "$work/err"; fail "'$example' wrote to stderr"; }
        case "$example" in *--report*) grep -q '^{"ended": "show"' "$work/out" || fail "'$example' reported $(cat "$work/out")" ;; esac
        video=$(echo "$example" | sed -n 's/.*--video \([^ ]*\).*/\1/p')
        if [ -n "$video" ]; then
            [ -s "$work/run/$video" ] || fail "'$example' wrote no $video"
            ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/run/$video" >/dev/null 2>&1 ||
                fail "'$example' wrote a $video that ffprobe cannot read"
        fi
    done <"$work/examples"
    # The files the page says an example writes.
    section EXAMPLES | tr -s ' \n' '\n\n' | sed -n 's|^/tmp/\(frame-[0-9.]*png\)[,.]*$|\1|p' >"$work/said"
    [ -s "$work/said" ] || fail "the examples name no snapshot they write"
    while read -r file; do
        [ -s "$work/run/$file" ] || fail "no /tmp/$file, which the page says an example writes"
    done <"$work/said"
    # Nothing else, and nothing half written, is left in the folder.
    ls -A "$work/run" | grep '^\.' && fail "the examples left hidden files"
    ;;
*)
    echo "usage: manual_test.sh RENDERER PAGE words|examples" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "manual: all checks passed"
