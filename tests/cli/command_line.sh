#!/bin/sh
# The window program's command line, without a display: --help and --version answer and exit 0, an
# unknown argument is refused with status 2 before any window opens, and --fullscreen is taken.
#   tests/cli/command_line.sh PROGRAM VERSION
program=${1:?usage: command_line.sh PROGRAM VERSION}
version=${2:?usage: command_line.sh PROGRAM VERSION}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the program with no display at all, so that nothing it does can open a window.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" </dev/null >"$work/out" 2>"$work/err"
    status=$?
}

run --help
[ "$status" -eq 0 ] || fail "--help exited with $status"
head -n 1 "$work/out" | grep -q '^usage: vorkandelita \[--fullscreen\] \[--keep FILE\] \[--replay FILE|LINK\]$' || fail "--help does not start with the usage line"
grep -q -- '--version' "$work/out" || fail "--help does not mention --version"
[ -s "$work/err" ] && fail "--help wrote to stderr"

# XScreenSaver lists no hack it is not told of: the help of the demo gives the line to add.
run --demo --help
[ "$status" -eq 0 ] || fail "--demo --help exited with $status"
grep -q '^  vorkandelita --root \\n\\$' "$work/out" && grep -q '~/.xscreensaver' "$work/out" ||
    fail "--demo --help gives no line for ~/.xscreensaver"

run --version
[ "$status" -eq 0 ] || fail "--version exited with $status"
# The version, the commit and its date (or "unknown" outside git), and the SDL it runs with.
head -n 1 "$work/out" | grep -Eq "^vorkandelita $version, commit ([0-9a-f]{7,}|unknown) of ([0-9]{4}-[0-9]{2}-[0-9]{2}|unknown)\$" ||
    fail "--version printed '$(cat "$work/out")'"
sed -n 2p "$work/out" | grep -Eq '^SDL [0-9]+\.[0-9]+\.[0-9]+ \(built with [0-9]+\.[0-9]+\.[0-9]+\)$' ||
    fail "--version names no SDL: '$(cat "$work/out")'"

# An answer that cannot be written is a failure, not a silent success.
env -u DISPLAY "$program" --version >/dev/full 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "--version to a full disk exited with $status"
grep -q '^vorkandelita: cannot write' "$work/err" || fail "--version to a full disk said nothing"

for args in "--bogus" "-h" "--help=yes" "extra" "--" "--fullscreen --nope" "--FULLSCREEN"; do
    # shellcheck disable=SC2086
    run $args
    [ "$status" -eq 2 ] || fail "'$args' exited with $status, not 2"
    [ -s "$work/out" ] && fail "'$args' wrote to stdout"
    last=${args##* }
    grep -q "^vorkandelita: unknown option '$last'\$" "$work/err" || fail "'$args' did not name the option: $(cat "$work/err")"
    grep -q -- "--help" "$work/err" || fail "'$args' did not point at --help"
done

# --fullscreen is accepted: the program gets as far as looking for a display.
for args in "--fullscreen" "--fullscreen --fullscreen" ""; do
    # shellcheck disable=SC2086
    run $args
    [ "$status" -eq 1 ] || fail "'$args' without a display exited with $status, not 1"
    grep -q '^vorkandelita: .*display' "$work/err" || fail "'$args' without a display: $(cat "$work/err")"
done

# Kept shows: a missing file name, an option twice, and files that cannot be used are refused before any
# window opens, each naming the file and the reason.
printf '{"format": "vorkandelita show", "version": 9}' >"$work/future.json"
mkdir "$work/folder.json"
while IFS='|' read -r want expect args; do
    # shellcheck disable=SC2086
    run $args
    [ "$status" -eq "$want" ] || fail "'$args' exited with $status, not $want"
    grep -q -- "$expect" "$work/err" || fail "'$args' said: $(cat "$work/err")"
done <<EOF
2|--keep needs a file|--keep
2|--replay needs a file|--fullscreen --replay
2|--keep given twice|--keep $work/a --keep $work/b
1|cannot read $work/none.json: No such file or directory|--replay $work/none.json
1|cannot read $work/folder.json: Is a directory|--replay $work/folder.json
1|$work/future.json: line 1, column 44: unknown version 9|--replay $work/future.json
1|cannot keep the show as $work/no/such/file: |--keep $work/no/such/file
2|--demo given twice|--demo --demo
2|the demo plays shows of its own|--demo --keep $work/kept.json
2|the demo plays shows of its own|-root --keep $work/kept.json
2|--root given twice|-root --demo --root
2|--root draws into the screen saver's window|--root --window-id 0x2a00007
2|--root draws into the screen saver's window|--fullscreen -root
2|--window-id needs a window|--demo --window-id
2|bad --window-id 0x |--window-id 0x
2|bad --window-id 12z |--window-id 12z
2|bad --window-id 0 |--window-id 0
2|bad --window-id 0x100000000 |--window-id 0x100000000
2|--window-id and --fullscreen exclude each other|--window-id 0x2a00007 --fullscreen
1|display|--demo --window-id 0x2a00007
1|display|--root
1|display|-root
EOF

[ "$failures" -eq 0 ] || exit 1
echo "command line: all cases passed"
