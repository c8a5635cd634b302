#!/usr/bin/python3
"""A held key counts once: the cartoon in a window under Xvfb, keys held down through XTEST for two seconds
each (the X server's auto-repeat sends their repeats), and after each release the scene that one press
leads to must still be on show.

    held_keys.py PROGRAM PATH [SHOTS_DIR]

PATH is one of the paths below: which key is held in which scene. Each scene is recognised from the
window's screenshots, polled with generous time limits."""

import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
from viewer_test import GREEN, beam_shown, landscape_shown, part_two_shown, play_in_a_viewer, title_shown  # noqa: E402

HOLD = 2.0  # seconds each key is held
SETTLE = 1.5  # seconds after the release before the scene is checked again

# Where each hold happens, and which key. The scenes: the monsters (any key ends them), the swaying
# line (any key starts the flight), the flight ("x" does nothing, Escape lands, "B" ends it at once),
# the beam (any key ends it; the walk that follows ends at the next key).
PATHS = {
    "escape_b_x": [("monsters", "Escape"), ("marquee", "shift+b"), ("flight", "x"), ("flight", "Escape"), ("beam", "x")],
    "x_escape_b": [("monsters", "x"), ("marquee", "Escape"), ("flight", "shift+b"), ("beam", "shift+b")],
    "b_x_escape": [("monsters", "shift+b"), ("marquee", "x"), ("flight", "Escape"), ("beam", "Escape")],
}


def walking(shot):
    return shot.count(GREEN, 0, 200, 639, 479) > 20


def in_flight(shot):
    return landscape_shown(shot) and not beam_shown(shot)


def hold(viewer, key):
    viewer.display.run(viewer.display.xdotool, "keydown", key)
    time.sleep(HOLD)
    viewer.display.run(viewer.display.xdotool, "keyup", key)


def expect_still(viewer, what, test, seconds):
    """`test` holds on every shot for `seconds`: the scene one press leads to has not been left."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        shot = viewer.shot()
        if shot is None or not test(shot):
            viewer.fail(f"{what} was left: the held key counted more than once")


def play(viewer, path):
    viewer.open_window()
    for scene, key in path:
        name = f"{scene}-{key.replace('+', '-')}"
        if scene == "monsters":
            # The monsters are still popping up: the title line has not been written yet.
            viewer.wait_for("the monsters", lambda s: not title_shown(s), 30)
            hold(viewer, key)
            viewer.save(viewer.wait_for("the title after the monsters", title_shown, 30), name)
            expect_still(viewer, "the swaying line", lambda s: title_shown(s) and not landscape_shown(s), SETTLE)
        elif scene == "marquee":
            hold(viewer, key)
            viewer.save(viewer.wait_for("the flight", in_flight, 30), name)
            expect_still(viewer, "the flight", in_flight, SETTLE)
        elif scene == "flight" and key == "x":
            hold(viewer, key)
            expect_still(viewer, "the flight", in_flight, SETTLE)
        elif scene == "flight":
            # Escape lands the saucer and "B" ends the flight at once; either way the beam comes and a
            # second press would end it.
            hold(viewer, key)
            viewer.save(viewer.wait_for("the beam", beam_shown, 60), name)
            expect_still(viewer, "the beam", beam_shown, SETTLE)
        elif scene == "beam":
            viewer.wait_for("the beam", beam_shown, 30)
            hold(viewer, key)
            viewer.save(viewer.wait_for("the walk", walking, 30), name)
            expect_still(viewer, "the walk", lambda s: walking(s) and not part_two_shown(s), SETTLE)


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in PATHS:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    path_name = sys.argv[2]
    shots_dir = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.getcwd(), "held-keys-" + path_name)
    ok, _ = play_in_a_viewer(program, shots_dir, f"held keys ({path_name})", lambda viewer: play(viewer, PATHS[path_name]))
    if not ok:
        return 1
    print(f"held keys ({path_name}) passed: " + ", ".join(f"{k} held in the {s}" for s, k in PATHS[path_name])
          + " each counted once")
    return 0


if __name__ == "__main__":
    sys.exit(main())
