"""The end-to-end drivers' checks: each failed check is kept with its message and all are told at the end,
so one run shows every fault, not only the first."""

import sys

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
    return condition


def finish(what):
    """Prints the failures and a closing line; returns the exit status."""
    for failure in FAILURES:
        print(f"FAILED: {failure}", file=sys.stderr)
    print(f"{what} checks passed" if not FAILURES else f"{len(FAILURES)} {what} checks failed")
    return 1 if FAILURES else 0
