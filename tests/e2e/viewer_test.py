#!/usr/bin/python3
"""Plays the cartoon in a real window under Xvfb as a viewer would: real key presses through the X server
(XTEST), screenshots of the window, and checks on what they show, from the title to the program's end.

    viewer_test.py PROGRAM [SHOTS_DIR]

The pictures it checked are left in SHOTS_DIR (PNG), named by step, so a failure can be looked at."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xscreen import Display, Failure  # noqa: E402

OVERALL_LIMIT = 600  # seconds; the show itself plays in under two and a half minutes
SCALE = 2  # the largest whole factor of 640 x 480 that fits the 1600 x 1200 display


def to_8bit(v):
    return (v * 255 + 31) // 63


def rgb(r, g, b):
    """A colour given in the screen's 6-bit components, as the window shows it."""
    return to_8bit(r) << 16 | to_8bit(g) << 8 | to_8bit(b)


BLACK = 0
RAMP = {a: rgb(a + 10, a + 10, a + 14) for a in range(1, 15)}
RAMP[15] = rgb(40, 50, 62)


def default_colour(a):
    if a == 6:
        return rgb(42, 21, 0)
    base = 21 if a >= 8 else 0
    return rgb(base + 42 * (a >> 2 & 1), base + 42 * (a >> 1 & 1), base + 42 * (a & 1))


DEFAULT = {a: default_colour(a) for a in range(16)}
GROUND_DARK = rgb(12, 11, 10)  # attribute 6 once the landscape is shown
LIGHT_GREY, DARK_GREY, WHITE, GREEN = DEFAULT[7], DEFAULT[8], DEFAULT[15], DEFAULT[2]
STAR_COLOURS = {LIGHT_GREY, DARK_GREY, WHITE}
BEAM_COLOURS = {DEFAULT[a] for a in (5, 13, 9, 3, 11)}
LANDED = (293, 138, 317, 157)  # the rectangle of the landed saucer
SAUCER_BODY = DEFAULT[12]  # light red: nothing else in the landscape has it
BEAM = (300, 160, 310, 275)
TOP_MARGIN = 120  # rows at the top where the last stars may still be seen leaving

TITLE = "MORTAVELISKUNDRAPOLENTIVARSKAS"
CREDIT = "Sia programa parase Zortenviklamas"
PART_TWO = '(2-a dalis is ciklo "Vorkandelita")'


def cell_box(row, column):
    return 8 * (column - 1), 16 * (row - 1), 8 * column - 1, 16 * row - 1


def check_text(shot, row, first_column, text, ink, what):
    """Every cell of `text` holds only `ink` on black, with ink exactly where the character is not a space."""
    for i, ch in enumerate(text):
        box = cell_box(row, first_column + i)
        colours = shot.colours(*box)
        if not colours <= {BLACK, ink}:
            return f"{what}: cell {first_column + i} of row {row} shows colours {sorted(map(hex, colours))}"
        if (ink in colours) == (ch == " "):
            return f"{what}: cell {first_column + i} of row {row} ({ch!r}) is {'inked' if ch == ' ' else 'blank'}"
    return None


def differing(a, b, left, top, right, bottom):
    return [(x, y) for y in range(top, bottom + 1) for x in range(left, right + 1) if a.at(x, y) != b.at(x, y)]


class Viewer:
    def __init__(self, program, shots_dir):
        self.shots_dir = shots_dir
        os.makedirs(shots_dir, exist_ok=True)
        self.deadline = time.monotonic() + OVERALL_LIMIT
        self.display = Display()
        self.process = subprocess.Popen([program], env=self.display.env, stdin=subprocess.DEVNULL)
        self.window = None
        self.last = None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.display.close()

    def save(self, shot, name):
        if shot is not None:
            shot.save_png(os.path.join(self.shots_dir, name + ".png"))

    def fail(self, message):
        self.save(self.last, "failed-at")
        raise Failure(message)

    def time_left(self, limit):
        left = min(limit, self.deadline - time.monotonic())
        if left <= 0:
            self.fail(f"the overall limit of {OVERALL_LIMIT} s ran out")
        return left

    def open_window(self):
        end = time.monotonic() + self.time_left(60)
        while time.monotonic() < end:
            if self.process.poll() is not None:
                self.fail(f"the program ended with status {self.process.returncode} before showing a window")
            found = self.display.windows_named("Vorkandelita")
            if found:
                self.window = found[0]
                break
            time.sleep(0.1)
        else:
            self.fail("no window titled Vorkandelita appeared")
        width, height = self.display.geometry(self.window)
        if (width, height) != (640 * SCALE, 480 * SCALE):
            self.fail(f"the window is {width} x {height}, not the picture at scale {SCALE}")
        self.display.focus(self.window)

    def shot(self):
        """The screen's 640 x 480 picture as the window shows it; None once the window is gone."""
        big = self.display.shot(self.window)
        if big is None:
            return None
        if (big.width, big.height) != (640 * SCALE, 480 * SCALE):
            self.fail(f"the window became {big.width} x {big.height}")
        picture, why = big.downscaled(SCALE)
        if picture is None:
            self.last = big
            self.fail(f"the picture does not fill the window sharply: {why}")
        self.last = picture
        return picture

    def wait_for(self, what, test, limit, every=None):
        """Takes shots until `test(shot)` is true; `every(shot)` sees each one on the way."""
        end = time.monotonic() + self.time_left(limit)
        while time.monotonic() < end:
            shot = self.shot()
            if shot is None:
                self.fail(f"the window went away while waiting for {what}")
            if every:
                every(shot)
            if test(shot):
                return shot
        self.fail(f"did not see {what} within {limit} s")

    def key(self, name):
        self.display.key(name)


def title_shown(shot):
    return check_text(shot, 27, 10, TITLE, RAMP[9], "title") is None


def landscape_shown(shot):
    return GROUND_DARK in shot.colours(0, 280, 639, 479)


def beam_shown(shot):
    return sum(shot.count(c, *BEAM) for c in BEAM_COLOURS) > 0.5 * 11 * 116


def part_two_shown(shot):
    return check_text(shot, 28, 23, PART_TWO, LIGHT_GREY, "part-two line") is None


def play(viewer):
    viewer.open_window()

    # The title: monsters in the blue-grey ramp, then the title on row 27 and the swaying line on row 28.
    title = viewer.wait_for("the title on row 27", title_shown, 180)
    viewer.save(title, "1-title")
    colours = title.colours()
    if not colours <= set(RAMP.values()) | {BLACK}:
        viewer.fail(f"the title scene shows colours outside its ramp: {sorted(map(hex, colours - set(RAMP.values())))}")
    if len(colours) < 10:
        viewer.fail(f"the title scene shows only {len(colours)} colours")
    if RAMP[15] not in title.colours(*cell_box(28, 10)[:2], *cell_box(28, 58)[2:]):
        viewer.fail("the swaying line is not on row 28")

    # "?" calls up the credit line over the title in the ramp's colour 4.
    viewer.key("question")
    credit = viewer.wait_for("the credit line after ?", lambda s: check_text(s, 1, 1, CREDIT, RAMP[4], "credit") is None, 30)
    viewer.save(credit, "2-credit")

    # The key that dismisses it ends the title; black, then the whole landscape at once.
    viewer.key("x")
    # Whatever the window shows first after the title and the black screen must be the finished picture.
    seen_black = []

    def first_sight(shot):
        colours = shot.colours()
        if colours == {BLACK}:
            seen_black.append(shot)
            return False
        return not colours & set(RAMP.values())

    first = viewer.wait_for("the night landscape", first_sight, 60)
    viewer.save(first, "3-landscape-first-sight")
    if not landscape_shown(first):
        viewer.fail("the first picture after the title is not the night landscape in its colours")
    time.sleep(1.5)
    later = viewer.shot()
    viewer.save(later, "4-flight")
    # The saucer flies in rows 80 to 220 (give or take its size); everywhere else nothing may change.
    for top, bottom in ((16, 59), (246, 479)):
        changed = differing(first, later, 0, top, 639, bottom)
        if changed:
            viewer.fail(f"the landscape was not complete when it first appeared: {len(changed)} pixels changed "
                        f"later in rows {top}-{bottom}, first at {changed[0]}")

    # The flight goes on by itself: the saucer moves, and no beam comes without Escape.
    end = time.monotonic() + 3
    moved = False
    while time.monotonic() < end:
        shot = viewer.shot()
        moved = moved or bool(differing(later, shot, 0, 60, 639, 245))
        if beam_shown(shot):
            viewer.fail("the beam came before Escape")
    if not moved:
        viewer.fail("the saucer did not move during the flight")

    # Escape: the saucer heads for the hill and lands; the beam falls from it.
    viewer.key("Escape")
    beam = viewer.wait_for("the beam after Escape", beam_shown, 60)
    viewer.save(beam, "5-beam")
    landed = differing(first, beam, *LANDED)
    if len(landed) < 30 or beam.count(SAUCER_BODY, *LANDED) < 50:
        viewer.fail(f"no landed saucer at the landing spot: {len(landed)} pixels differ from the landscape, "
                    f"{beam.count(SAUCER_BODY, *LANDED)} in the saucer's body colour")

    def saucer_still_there(shot):
        return shot.count(SAUCER_BODY, *LANDED) >= 50

    # The walk, then the part-two line on row 28 in light grey, under the saucer still standing.
    walk = viewer.wait_for("the walking figures", lambda s: s.count(GREEN, 0, 200, 639, 479) > 20, 60)
    viewer.save(walk, "6-walk")
    line = viewer.wait_for("the part-two line on row 28", part_two_shown, 90)
    viewer.save(line, "7-part-two")
    if not saucer_still_there(line):
        viewer.fail("the landed saucer was gone before the part-two line")

    # Keep the last picture before the drift: the line shown and the saucer still there.
    before_drift = line
    last = line
    end = time.monotonic() + viewer.time_left(120)
    drift_shots = 0
    while True:
        shot = viewer.shot()
        if shot is None:
            break
        last = shot
        drift_shots += 1
        if saucer_still_there(shot) and part_two_shown(shot):
            before_drift = shot
        if time.monotonic() > end:
            viewer.fail("the window was still there two minutes after the part-two line")
    viewer.save(before_drift, "8-before-drift")
    viewer.save(last, "9-last")

    try:
        status = viewer.process.wait(viewer.time_left(60))
    except subprocess.TimeoutExpired:
        viewer.fail("the window went away but the program did not end")
    if status != 0:
        viewer.fail(f"the program ended with status {status}")
    if viewer.display.windows_named("Vorkandelita"):
        viewer.fail("the window is still there after the program ended")

    # The end: the saucer gone, every moving star risen off the screen, their black trails left behind.
    viewer.last = last
    if last.count(SAUCER_BODY, *LANDED):
        viewer.fail(f"the landed saucer did not vanish at the end: {last.count(SAUCER_BODY, *LANDED)} pixels "
                    f"of its body are left")
    if not part_two_shown(last):
        viewer.fail("the part-two line did not stay to the end")
    outside = [(x, y) for y in range(0, 350) for x in range(640)
               if not (LANDED[0] <= x <= LANDED[2] and LANDED[1] <= y <= LANDED[3])]
    # The last passes, with only the lowest stars left, go by in milliseconds and the window closes right
    # after them, so the last picture a screenshot can catch may still hold a few stars near the top.
    risen = [(x, y) for x, y in outside if last.at(x, y) in STAR_COLOURS and last.at(x, y) != before_drift.at(x, y)]
    low = [(x, y) for x, y in risen if y >= TOP_MARGIN]
    if low or len(risen) > 100:
        viewer.fail(f"{len(risen)} star pixels are still rising at the end ({len(low)} of them below row "
                    f"{TOP_MARGIN}), first at {(low or risen)[0]}")
    trails = sum(1 for x, y in outside if before_drift.at(x, y) != BLACK and last.at(x, y) == BLACK)
    if trails < 50:
        viewer.fail(f"the stars left no trails: only {trails} pixels turned black")
    return len(seen_black), drift_shots, len(risen)


def play_in_a_viewer(program, shots_dir, what, play_it):
    """Runs `play_it(viewer)` in a new viewer and closes it after; returns (True, its result), or (False,
    None) once it has said on stderr why `what` failed."""
    viewer = None
    try:
        viewer = Viewer(program, shots_dir)
        return True, play_it(viewer)
    except Failure as failure:
        print(f"{what} FAILED: {failure} (pictures in {shots_dir})", file=sys.stderr)
        return False, None
    finally:
        if viewer:
            viewer.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    shots_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.getcwd(), "viewer-shots")
    ok, result = play_in_a_viewer(program, shots_dir, "viewer test", play)
    if not ok:
        return 1
    black, drift_shots, risen = result
    print(f"viewer test passed: title, credit, landscape at one stroke ({black} black pictures before it), "
          f"flight, landing, beam, walk, part-two line, star drift ({drift_shots} pictures from the line on, "
          f"{risen} star pixels at the top in the last), exit 0; pictures in {shots_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
