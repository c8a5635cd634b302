#!/usr/bin/python3
"""A show played in a real window is kept and plays again exactly: the cartoon under Xvfb with keys typed
through XTEST and the program stopped (SIGSTOP) for a second in the flight, then continued. The kept file
must hold that stall, the renderer's --replay of it must present the same number of pictures with the
same hash of the last one, and so must a replay in the window. A key typed into a replay takes the show
over, and the run is kept as a show of its own that plays again exactly as well.

    kept_show_test.py PROGRAM RENDERER WORK_DIR [PART]

PART is one of keep (the show kept in the window and replayed by the renderer), replay (the kept show
replayed in the window) and take_over (a key typed into a replay); without it all three run in turn.
The last two replay what keep left in WORK_DIR, so they may run side by side once it has. The pictures
and files are left in WORK_DIR."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from viewer_test import Viewer, beam_shown, landscape_shown, title_shown  # noqa: E402
from xscreen import Display, Failure  # noqa: E402

SHOW_LIMIT = 300  # seconds for one show in the window to end by itself


class Window(Viewer):
    """The program with arguments and an environment of our own, in a display of its own."""

    def __init__(self, program, args, work, state):
        self.shots_dir = work
        self.deadline = time.monotonic() + 2 * SHOW_LIMIT
        self.display = Display()
        env = dict(self.display.env, XDG_STATE_HOME=state)
        self.stderr_path = os.path.join(work, "stderr-%d.txt" % time.monotonic_ns())
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen([program, *args], env=env, stdin=subprocess.DEVNULL, stderr=self.stderr)
        self.window = None
        self.last = None

    def finish(self):
        """Waits for the show to end by itself; returns its status and what it said on stderr."""
        try:
            status = self.process.wait(SHOW_LIMIT)
        except subprocess.TimeoutExpired:
            self.fail(f"the show did not end within {SHOW_LIMIT} s")
        self.stderr.close()
        with open(self.stderr_path) as said:
            return status, said.read()

    def close(self):
        super().close()
        if not self.stderr.closed:
            self.stderr.close()


def in_flight(shot):
    return landscape_shown(shot) and not beam_shown(shot)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=600)


def renderer_matches(renderer, kept, what):
    result = run(renderer, "--replay", kept, "--report")
    if result.returncode != 0:
        raise Failure(f"the renderer's replay of {what} ended with {result.returncode}: {result.stderr.strip()}")
    report = json.loads(result.stdout)
    with open(kept) as f:
        record = json.load(f)
    replay = report.get("replay", {})
    if not replay.get("matched") or report["presents"] != record["presents"] or \
            replay.get("last_picture") != record["last_picture"]:
        raise Failure(f"the renderer's replay of {what} did not match: {result.stdout.strip()}")
    return report


def stalls_of(record, least):
    """The kept waits that ended at least `least` seconds after the wait before them, without a key."""
    found, before = [], 0
    for wait in record["waits"]:
        if not wait["keys"] and wait["at"] - before >= least * 1e9:
            found.append(wait)
        before = wait["at"]
    return found


def play_and_keep(program, work, state):
    kept = os.path.join(work, "kept.json")
    window = Window(program, ["--keep", kept], work, state)
    try:
        window.open_window()
        window.wait_for("the title", title_shown, 120)
        window.key("x")  # the title on
        window.wait_for("the flight", in_flight, 60)
        window.key("Left")
        time.sleep(0.5)
        window.key("Right")
        time.sleep(0.5)
        # A stall of a second, as a suspended laptop or a loaded machine makes one.
        window.process.send_signal(signal.SIGSTOP)
        time.sleep(1.0)
        window.process.send_signal(signal.SIGCONT)
        time.sleep(0.5)
        window.key("question")  # the credit line, which the next key takes away
        time.sleep(1.0)
        window.key("Escape")
        time.sleep(0.5)
        window.key("Escape")  # lands the saucer
        window.wait_for("the beam", beam_shown, 60)
        status, said = window.finish()
    finally:
        window.close()
    if status != 0:
        raise Failure(f"the show ended with status {status}: {said.strip()}")
    last = os.path.join(state, "vorkandelita", "last-show.json")
    for path in (kept, last):
        if not os.path.exists(path):
            raise Failure(f"{path} was not written")
    with open(kept) as a, open(last) as b:
        text = a.read()
        if text != b.read():
            raise Failure("--keep's file and the last show differ")
    record = json.loads(text)
    keys = [k for w in record["waits"] for k in w["keys"]]
    if keys[-5:] != ["Left", "Right", "?", "Esc", "Esc"]:
        raise Failure(f"the kept keys end with {keys[-5:]}, not the keys typed in the flight")
    if not stalls_of(record, 0.9):
        raise Failure("the kept show holds no stall of a second")
    if record.get("ended") != "end" or record.get("stopped_in") != "none":
        raise Failure(f"the kept show is not marked as run to its end: {record.get('ended')}, {record.get('stopped_in')}")
    # Nothing but the two files: no temporary file is left behind.
    leftovers = [n for n in os.listdir(os.path.dirname(last)) if n != "last-show.json"]
    if leftovers:
        raise Failure(f"left in the state folder: {leftovers}")
    return kept, record


def replay_in_window(program, work, state, kept, record):
    window = Window(program, ["--replay", kept], work, state)
    try:
        window.open_window()
        status, said = window.finish()
    finally:
        window.close()
    wanted = f"the replay matched the kept show: {record['presents']:,} pictures"
    if status != 0 or wanted not in said:
        raise Failure(f"the replay in the window ended with {status} and said: {said.strip()}")


def take_over(program, renderer, work, state, kept):
    mine = os.path.join(work, "taken-over.json")
    window = Window(program, ["--replay", kept, "--keep", mine], work, state)
    try:
        window.open_window()
        window.wait_for("the flight", in_flight, 120)
        time.sleep(0.3)
        window.key("shift+b")  # lands the saucer at once: another show from here
        status, said = window.finish()
    finally:
        window.close()
    if status != 0:
        raise Failure(f"the taken-over replay ended with {status}: {said.strip()}")
    if "the replay" in said:
        raise Failure(f"a taken-over replay still compares itself with the kept show: {said.strip()}")
    with open(kept) as a, open(mine) as b:
        old, new = json.load(a), json.load(b)
    if old == new or new["start"] != old["start"]:
        raise Failure("the taken-over show is not a show of its own from the same start")
    if "B" not in [k for w in new["waits"] for k in w["keys"]]:
        raise Failure("the taken-over show does not hold the viewer's key")
    renderer_matches(renderer, mine, "the taken-over show")


PARTS = ("keep", "replay", "take_over")


def kept_show(work):
    """The show the keep part left in `work`, and its record."""
    kept = os.path.join(work, "kept.json")
    try:
        with open(kept) as f:
            return kept, json.load(f)
    except (OSError, ValueError) as e:
        raise Failure(f"no kept show from the keep part in {work}: {e}")


def fresh_state(work, part):
    """A state folder of the part's own, so parts running side by side keep their last shows apart."""
    state = os.path.join(work, "state" if part == "keep" else f"state-{part}")
    shutil.rmtree(state, ignore_errors=True)
    return state


def run_part(part, program, renderer, work):
    state = fresh_state(work, part)
    if part == "keep":
        kept, record = play_and_keep(program, work, state)
        report = renderer_matches(renderer, kept, "the kept show")
        return (f"{record['presents']} pictures, {len(record['waits'])} kept waits "
                f"({os.path.getsize(kept)} bytes), the same in the renderer ({report['time']:.1f} s of show)")
    kept, record = kept_show(work)
    if part == "replay":
        replay_in_window(program, work, state, kept, record)
        return f"the replay in the window matched its {record['presents']} pictures"
    take_over(program, renderer, work, state, kept)
    return "a replay taken over plays again too"


def main():
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] not in PARTS):
        print(__doc__, file=sys.stderr)
        return 2
    program, renderer, work = (os.path.abspath(a) for a in sys.argv[1:4])
    parts = sys.argv[4:] or list(PARTS)
    if "keep" in parts:
        shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    try:
        said = [run_part(part, program, renderer, work) for part in parts]
    except Failure as failure:
        print(f"kept show test FAILED: {failure} (files in {work})", file=sys.stderr)
        return 1
    print(f"kept show test passed: {'; '.join(said)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
