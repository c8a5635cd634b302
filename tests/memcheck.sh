#!/bin/sh
# Plays scripted shows under valgrind's memcheck: no invalid access, no use of uninitialised memory,
# nothing definitely lost. Each key script ends every wait quickly, so a show takes seconds, not minutes.
#   tests/memcheck.sh RENDERER
set -e
renderer=${1:?usage: memcheck.sh RENDERER}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() {
    echo "== $*"
    valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
        --errors-for-leak-kinds=definite --track-origins=yes "$renderer" --out "$out" "$@"
}

# Every scene, the flight ended by the approach; pictures written on the way.
run --keys "0:x 0.1:x 0.5:Esc 5:x 6:x 7:x" --snap 0.3,2,4.5,6.5,9 --report
# The credit line in every scene that reads keys, the flight ended by "B", a start just before midnight.
run --start 23:59:59.90 --keys "0:? 0.2:x 0.4:? 0.6:x 1:? 1.2:x 1.5:Right 1.6:Left 1.8:B 2:? 2.2:x 3:? 3.2:x 4:x 5:? 6:x" \
    --report
# A run cut off by its time limit in the middle of the flight: the show is left by an exception.
run --keys "0:x 0.1:x" --until 4 --report
echo "memcheck: no errors, nothing definitely lost"
