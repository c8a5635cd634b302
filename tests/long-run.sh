#!/bin/sh
# The long runs for a whole day of show time: the marquee left swaying and the saucer left cruising for
# 24 hours each, with the heap, the phases, the pace and the saucer's path checked throughout. The test
# suite runs them for an hour; this takes about a minute of real time in an optimised build.
#   tests/long-run.sh TEST_BINARY [HOURS]
set -e
binary=${1:?usage: long-run.sh TEST_BINARY [HOURS]}
hours=${2:-24}
VK_LONG_RUN_HOURS=$hours /usr/bin/time -f "real %e s, peak resident %M KiB" "$binary" --gtest_filter='LongRun.*'
