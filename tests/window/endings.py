#!/usr/bin/python3
"""Every way a show in the window can end, at moments all through the show: each kept file must replay to
exactly the last picture the window presented, in the renderer and in the window.

    endings.py PROGRAM RENDERER PROBE WORK_DIR ENDING [--load N] [--seed S] [--side-by-side N]

ENDING is one of the endings below, "all", or "mixed": each moment with another ending in turn. For each
moment of the table the show is played in a display of its own (Xvfb), led by keys to the scene of the moment, and ended there: by a key, a close, a
signal, its window destroyed by another client or its X server killed, or by running to its end. The
moment's time is drawn anew in its span each run (from --seed, printed), so a stop falls now into a wait,
now into a present's sleep for its moment. The program must exit with its documented status and say a
lost window or display in words; then the kept show is replayed by `RENDERER --replay FILE --report` and
by `PROGRAM --replay FILE` in a new display, and both must match it. --load N runs N busy loops beside
it all, so the window falls behind its show now and then. Each show mostly sleeps, and has a display of its
own, so --side-by-side N plays up to N of them at once (default 1: one after another); the moments are
drawn from the seed in the table's order however many play together. The kept files are left in WORK_DIR."""

import concurrent.futures
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xscreen import Display, Failure  # noqa: E402

WINDOW_LIMIT = 20  # seconds for the window to appear
END_LIMIT = 15     # seconds for a stopped show to end
REPLAY_LIMIT = 120  # seconds for a replay in the window to end by itself

# The keys that lead into each scene, in seconds after the window appears; any key but "?" ends a
# waiting phase. They are typed early enough that a loaded machine still takes them in order.
TO_MARQUEE = [(1.5, "x")]
TO_FLIGHT = TO_MARQUEE + [(2.5, "x")]
TO_BEAM = TO_FLIGHT + [(4.0, "B")]
TO_WALK = TO_BEAM + [(6.0, "x")]
TO_LAST_LINE = TO_WALK + [(7.5, "x")]
TO_DRIFT = TO_LAST_LINE + [(8.5, "x")]

# Each moment: its name, the keys before it, and the span its stop is drawn from.
MOMENTS = [
    ("monsters", [], (0.5, 1.4)),
    ("marquee", TO_MARQUEE, (1.8, 2.4)),
    ("flight", TO_FLIGHT, (2.8, 3.9)),
    ("credit", TO_FLIGHT + [(3.0, "question")], (3.3, 3.9)),
    ("approach", TO_FLIGHT + [(3.0, "Escape")], (3.2, 3.9)),
    ("beam", TO_BEAM, (4.4, 5.9)),
    ("paused", TO_BEAM + [(4.5, "Pause")], (5.0, 5.9)),
    ("walk", TO_WALK, (6.3, 7.4)),
    ("last_line", TO_LAST_LINE, (7.8, 8.4)),
    ("drift", TO_DRIFT, (8.7, 9.3)),
]

# Each ending: how it is done, the exit status it must leave, and how the kept file says it ended.
ENDINGS = {
    "ctrl_q": ("key ctrl+q", 0, "quit"),
    "ctrl_w": ("key ctrl+w", 0, "quit"),
    "close": ("the window manager's close", 0, "closed"),
    "destroyed": ("xdotool windowclose", 1, "window lost"),
    "display_lost": ("the X server killed", 1, "window lost"),
    "sigint": ("SIGINT", 128 + signal.SIGINT, "signal"),
    "sigterm": ("SIGTERM", 128 + signal.SIGTERM, "signal"),
    "sighup": ("SIGHUP", 128 + signal.SIGHUP, "signal"),
    "ctrl_r": ("Ctrl+R, then Ctrl+Q in the new show", 0, "new show"),
    "end": ("its own end", 0, "end"),
}

WORDS = {"destroyed": "the window was destroyed", "display_lost": "connection to the display was lost"}


class Run:
    """One show in a display of its own, its kept files under `state`."""

    def __init__(self, program, args, state, log):
        self.display = Display(1280, 1024)
        env = dict(self.display.env, XDG_STATE_HOME=state)
        self.log = open(log, "w")
        self.process = subprocess.Popen([program, *args], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.log)
        self.window = None

    def find_window(self):
        deadline = time.monotonic() + WINDOW_LIMIT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure(f"the program ended with {self.process.returncode} before its window appeared")
            found = self.display.windows_named("Vorkandelita")
            if found:
                self.window = found[0]
                self.display.focus(self.window)
                return time.monotonic()
            time.sleep(0.02)
        raise Failure("no window titled Vorkandelita appeared")

    def key(self, name):
        self.display.run(self.display.xdotool, "key", "--clearmodifiers", name, check=False)

    def wait(self, limit):
        try:
            return self.process.wait(limit)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        self.display.close()


def sleep_until(moment):
    delay = moment - time.monotonic()
    if delay > 0:
        time.sleep(delay)


def end_show(run, ending, probe, kept):
    """Does `ending` to the show; for Ctrl+R, saves the first show's file as it is kept and quits the new."""
    pid = run.process.pid
    if ending in ("ctrl_q", "ctrl_w"):
        run.key(ending.replace("_", "+"))
    elif ending == "close":
        subprocess.run([probe, "close", str(run.window)], env=run.display.env, check=False)
    elif ending == "destroyed":
        run.display.run(run.display.xdotool, "windowclose", str(run.window), check=False)
    elif ending == "display_lost":
        run.display.server.kill()
    elif ending.startswith("sig"):
        os.kill(pid, getattr(signal, ending.upper()))
    elif ending == "ctrl_r":
        before = os.stat(kept).st_mtime_ns if os.path.exists(kept) else None
        run.key("ctrl+r")
        deadline = time.monotonic() + END_LIMIT
        while time.monotonic() < deadline:
            if os.path.exists(kept) and os.stat(kept).st_mtime_ns != before:
                break
            time.sleep(0.02)
        else:
            raise Failure("Ctrl+R kept no show")
        time.sleep(0.2)  # the file is renamed into place whole; the new show takes seconds to end
        shutil.copy(kept, kept + ".first")
        time.sleep(0.5)
        run.key("ctrl+q")


def play(program, probe, work, moment, ending, stop_at, tag):
    """Plays one show and ends it; returns the kept file and what the program said."""
    name, keys, _ = moment
    state = os.path.join(work, tag)
    os.makedirs(state)
    kept = os.path.join(state, "vorkandelita", "last-show.json")
    run = Run(program, [], state, os.path.join(state, "stderr.txt"))
    try:
        started = run.find_window()
        for at, key in keys:
            sleep_until(started + at)
            if run.process.poll() is not None:
                raise Failure(f"the show ended by itself before {key} at {at} s")
            run.key(key)
        if ending == "end":
            status = run.wait(120)
        else:
            sleep_until(started + stop_at)
            if run.process.poll() is not None:
                raise Failure(f"the show ended by itself ({run.process.returncode}) before the stop")
            end_show(run, ending, probe, kept)
            status = run.wait(END_LIMIT)
        if status is None:
            raise Failure(f"the show did not end within {END_LIMIT} s of {ENDINGS[ending][0]}")
    finally:
        run.close()
    with open(os.path.join(state, "stderr.txt")) as f:
        said = f.read()
    if ending == "ctrl_r":
        kept += ".first"
    return kept, status, said


def renderer_replay(renderer, kept):
    result = subprocess.run([renderer, "--replay", kept, "--report"], capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        return f"the renderer's replay ended with {result.returncode}: {result.stderr.strip()}"
    report = json.loads(result.stdout)
    with open(kept) as f:
        record = json.load(f)
    replay = report.get("replay", {})
    if not replay.get("matched") or report.get("presents") != record["presents"] or \
            replay.get("last_picture") != record["last_picture"]:
        return f"the renderer's replay did not match: {result.stdout.strip()}"
    return None


def window_replay(program, kept, work):
    state = os.path.join(work, "replay-state")
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    log = os.path.join(state, "stderr.txt")
    run = Run(program, ["--replay", kept], state, log)
    try:
        status = run.wait(REPLAY_LIMIT)
    finally:
        run.close()
    with open(log) as f:
        said = f.read().strip()
    if status != 0 or "the replay matched the kept show" not in said:
        return f"the window's replay ended with {status}: {said}"
    return None


def check_run(args, moment, ending, stop_at):
    """One ending at one moment, stopped `stop_at` seconds after its window appeared: None when all
    matched, else what went wrong; where the show stopped ("wait", "present" or "none") is counted."""
    tag = f"{ending}-{moment[0]}"
    kept, status, said = play(args.program, args.probe, args.work, moment, ending, stop_at, tag)
    want = ENDINGS[ending][1]
    if status != want:
        return f"exit status {status}, not {want}: {said.strip()}"
    if ending in WORDS and WORDS[ending] not in said:
        return f"stderr does not say '{WORDS[ending]}': {said.strip()}"
    if "X Error" in said or "XIO" in said:
        return f"a raw Xlib message: {said.strip()}"
    if not os.path.exists(kept):
        return "no show was kept"
    with open(kept) as f:
        record = json.load(f)
    if record.get("ended") != ENDINGS[ending][2]:
        return f"the kept show says it ended by \"{record.get('ended')}\", not \"{ENDINGS[ending][2]}\""
    with args.lock:
        args.stops[record.get("stopped_in")] = args.stops.get(record.get("stopped_in"), 0) + 1
    problem = renderer_replay(args.renderer, kept)
    if problem is None:
        problem = window_replay(args.program, kept, os.path.join(args.work, tag))
    return problem


def runs(which):
    """The endings and moments to try: every moment of each ending, or for "mixed" each moment once."""
    if which == "mixed":
        stops = [e for e in ENDINGS if e != "end"]
        return [(stops[i % len(stops)], m) for i, m in enumerate(MOMENTS)] + [("end", MOMENTS[-1])]
    # The show's own end is one moment, the last.
    return [(e, m) for e in (list(ENDINGS) if which == "all" else [which])
            for m in ([MOMENTS[-1]] if e == "end" else MOMENTS)]


def busy_loops(count):
    """Starts `count` processes that only spin, so the machine is loaded; returns them."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]


def parse(argv):
    class Args:
        pass
    args = Args()
    if len(argv) < 6:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    args.program, args.renderer, args.probe, args.work, args.ending = argv[1:6]
    # Tests started in the same second draw other moments for each ending.
    args.load, args.seed, args.stops = 0, int(time.time()) ^ zlib.crc32(args.ending.encode()), {}
    args.side_by_side, args.lock = 1, threading.Lock()
    rest = argv[6:]
    while rest:
        option, value, rest = rest[0], rest[1], rest[2:]
        if option == "--load":
            args.load = int(value)
        elif option == "--seed":
            args.seed = int(value)
        elif option == "--side-by-side" and int(value) > 0:
            args.side_by_side = int(value)
        else:
            print(f"unknown option {option}", file=sys.stderr)
            sys.exit(2)
    if args.ending not in ("all", "mixed") and args.ending not in ENDINGS:
        print(f"unknown ending {args.ending}", file=sys.stderr)
        sys.exit(2)
    return args


def checked(args, ending, moment, stop_at):
    try:
        return check_run(args, moment, ending, stop_at)
    except Failure as failure:
        return str(failure)


def main():
    args = parse(sys.argv)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    rng = random.Random(args.seed)
    print(f"seed {args.seed}, load {args.load}, side by side {args.side_by_side}", flush=True)
    # Drawn in the table's order before any plays, so a seed names the same moments however many play at once.
    planned = [(ending, moment, rng.uniform(*moment[2])) for ending, moment in runs(args.ending)]
    loads = busy_loops(args.load)
    failed = []
    try:
        with concurrent.futures.ThreadPoolExecutor(args.side_by_side) as pool:
            problems = [pool.submit(checked, args, *run) for run in planned]
            for (ending, moment, _), problem in zip(planned, problems):
                problem = problem.result()
                print(f"{ending} at {moment[0]}: {'matched' if problem is None else 'FAILED: ' + problem}", flush=True)
                if problem is not None:
                    failed.append(f"{ending} at {moment[0]}")
    finally:
        for loop in loads:
            loop.kill()
            loop.wait()
    tried = len(planned)
    print(f"{tried - len(failed)} of {tried} endings x moments matched in the renderer and the window; kept stops: "
          + ", ".join(f"{count} in a {where}" if where != "none" else f"{count} at the end"
                      for where, count in sorted(args.stops.items())))
    if failed:
        print("failed: " + ", ".join(failed))
        sys.exit(1)


if __name__ == "__main__":
    main()
