#!/usr/bin/python3
"""The cartoon on a Wayland display: Weston with its software (pixman) renderer.

    wayland.py PROGRAM CASE

CASE "play": Weston's X11 back end inside a private Xvfb, which gives the compositor a seat (keyboard and
pointer) fed by XTEST; the program is started with WAYLAND_DISPLAY alone. The window opens at the
largest whole factor, presents the title sharp, takes a held key once, goes to full screen and back
on Alt+Enter, waits in the marquee (its CPU is printed), and SIGTERM ends it with 128 + 15; then Weston is stopped under it and it ends with a
message instead of hanging.

CASE "no_seat": Weston's headless back end, which has no seat: SDL would crash in its start-up there,
so the program must say so and end with status 1.

CASE "absent": a WAYLAND_DISPLAY at which no compositor listens: the display cannot be reached, status 1,
and the message names it, also when SDL_VIDEODRIVER=wayland leaves a working X display aside."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
from xscreen import Display, Failure, Shot  # noqa: E402
from viewer_test import BLACK, RAMP, landscape_shown, title_shown  # noqa: E402

SCALE = 2  # on Weston's 1600 x 1200 output, 2x fills 80 % of the width
BACKGROUND = 0x00A000  # the desktop's colour, which the show never uses


def weston(runtime, socket, backend, env):
    path = shutil.which("weston")
    if not path:
        raise Failure("weston is not installed (cmake/install-packages --tests installs it)")
    # A plain desktop without a panel, so the picture is easy to find on it.
    config = os.path.join(runtime, "weston.ini")
    with open(config, "w") as f:
        f.write(f"[shell]\nbackground-image=/nonexistent\nbackground-color=0xff{BACKGROUND:06x}\npanel-position=none\n")
    server = subprocess.Popen([path, f"--backend={backend}", "--use-pixman", f"--socket={socket}", "--width=1600",
                               "--height=1200", "--idle-time=0", f"--config={config}"],
                              env=dict(env, XDG_RUNTIME_DIR=runtime), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.monotonic() + 30
    while not os.path.exists(os.path.join(runtime, socket)):
        if server.poll() is not None or time.monotonic() > end:
            raise Failure(f"weston ({backend}) did not start")
        time.sleep(0.05)
    return server


def program_env(runtime, socket):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket)
    env.pop("DISPLAY", None)
    return env


def stop(process):
    if process and process.poll() is None:
        process.kill()
        process.wait()


def absent(program, runtime):
    """A Wayland display named that is not there: it cannot be reached, which is not a missing seat; and
    the message names that display, not an X display that works beside it but was not asked for."""
    with Display() as x11:
        cases = ((program_env(runtime, "vk-absent"), None),
                 (dict(program_env(runtime, "vk-absent"), DISPLAY=x11.name, SDL_VIDEODRIVER="wayland"), x11.name))
        said = []
        for env, x11_name in cases:
            result = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=60)
            lines = result.stderr.splitlines()
            if result.returncode != 1 or len(lines) != 1 or "the Wayland display \"vk-absent\" cannot be reached" \
                    not in lines[0] or "seat" in lines[0] or (x11_name and x11_name in lines[0]):
                raise Failure(f"with no compositor at its WAYLAND_DISPLAY (X display: {x11_name}) the program ended "
                              f"with {result.returncode} and said {result.stderr!r}")
            said.append(lines[0])
    return f"absent: status 1, {said!r}"


def no_seat(program, runtime):
    server = weston(runtime, "vk-headless", "headless-backend.so", os.environ)
    try:
        result = subprocess.run([program], env=program_env(runtime, "vk-headless"), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=60)
    finally:
        stop(server)
    if result.returncode != 1 or "no seat" not in result.stderr or result.stderr.count("\n") != 1:
        raise Failure(f"on a compositor without a seat the program ended with {result.returncode} and said "
                      f"{result.stderr!r}")
    return f"no seat: status 1, {result.stderr.strip()!r}"


class Compositor:
    """Weston's output, seen through its window on the X server."""

    def __init__(self, display, runtime):
        self.display = display
        self.server = weston(runtime, "vk-nested", "x11-backend.so", display.env)
        end = time.monotonic() + 30
        self.window = None
        self.box = None
        while self.window is None and time.monotonic() < end:
            tree = display.run("xwininfo", "-root", "-tree").stdout
            found = [line.split()[0] for line in tree.splitlines() if "Weston Compositor" in line]
            self.window = int(found[0], 16) if found else None
            time.sleep(0.1)
        if self.window is None:
            raise Failure("Weston's window did not appear")

    def picture(self):
        """The show's picture at a whole factor, or None and why not. It is found as the rows and columns
        mostly off the desktop's colour (the pointer is too small to count)."""
        shot = self.display.shot(self.window)
        if shot is None:
            return None, "no screenshot"
        rows = [y for y in range(shot.height) if shot.width - shot.rows[y].count(BACKGROUND) > 600]
        columns = [x for x in range(shot.width)
                   if sum(1 for y in range(0, shot.height, 4) if shot.rows[y][x] != BACKGROUND) > 100]
        if not rows or not columns:
            return None, "no window on the desktop"
        left, top, right, bottom = columns[0], rows[0], columns[-1], rows[-1]
        self.box = (left, top, right, bottom)
        if (right - left + 1, bottom - top + 1) != (640 * SCALE, 480 * SCALE):
            return None, f"the window is {right - left + 1} x {bottom - top + 1} at {left},{top}"
        crop = Shot(640 * SCALE, 480 * SCALE, [shot.rows[y][left:right + 1] for y in range(top, bottom + 1)])
        return crop.downscaled(SCALE)

    def pointer_away(self):
        """Moves the pointer to a corner of the output outside the window."""
        left, top, right, bottom = self.box
        x, y = (1590, 1190) if left < 10 and top < 10 else (5, 5)
        self.display.run(self.display.xdotool, "mousemove", "--window", str(self.window), str(x), str(y))


def poll(what, test, limit):
    end = time.monotonic() + limit
    last = None
    while time.monotonic() < end:
        ok, last = test()
        if ok:
            return
        time.sleep(0.2)
    raise Failure(f"did not see {what} within {limit} s ({last})")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def play(program, runtime):
    notes = []
    with Display(1700, 1300) as display:
        compositor = Compositor(display, runtime)
        process = None
        try:
            process = subprocess.Popen([program], env=program_env(runtime, "vk-nested"), stdin=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True)

            def monsters():
                if process.poll() is not None:
                    raise Failure(f"the program ended with {process.returncode}: {process.stderr.read()!r}")
                picture, why = compositor.picture()
                if picture is None:
                    return False, why
                ramp = sum(picture.count(c) for c in RAMP.values())
                return ramp > 2000 and not title_shown(picture), f"{ramp} pixels of the title's ramp"

            display.run(display.xdotool, "windowfocus", "--sync", str(compositor.window))
            poll("the window at 2x", lambda: (compositor.picture()[1] != "no window on the desktop"
                                             and compositor.box is not None, "no window"), 60)
            compositor.pointer_away()
            poll("the monsters, sharp at 2x", monsters, 60)
            notes.append("the monsters sharp at 2x")

            # A key held for two seconds through the compositor's seat ends the monsters, and only them.
            display.run(display.xdotool, "keydown", "x")
            time.sleep(2)
            display.run(display.xdotool, "keyup", "x")

            def marquee():
                picture, why = compositor.picture()
                return picture is not None and title_shown(picture), why

            poll("the title after a held x", marquee, 30)
            time.sleep(1.5)
            picture, why = compositor.picture()
            if picture is None or not title_shown(picture) or landscape_shown(picture):
                raise Failure(f"the held x counted more than once: the marquee was left ({why})")
            notes.append("a held key counted once")

            # Alt+Enter: the compositor makes the window cover its output, and gives it back.
            def covering(size):
                def test():
                    compositor.picture()
                    box = compositor.box
                    return box is not None and (box[2] - box[0] + 1, box[3] - box[1] + 1) == size, box
                return test

            display.run(display.xdotool, "key", "alt+Return")
            poll("the window covering the output after Alt+Enter", covering((1600, 1200)), 30)
            display.run(display.xdotool, "key", "alt+Return")
            poll("the window back at 2x after Alt+Enter again", covering((640 * SCALE, 480 * SCALE)), 30)
            notes.append("Alt+Enter there and back")

            # The marquee waits: CPU over five seconds (a figure, not a check).
            before, started = cpu_seconds(process.pid), time.monotonic()
            time.sleep(5)
            share = (cpu_seconds(process.pid) - before) / (time.monotonic() - started)
            notes.append(f"marquee CPU {100 * share:.2f} % of a core")

            process.send_signal(signal.SIGTERM)
            try:
                status = process.wait(10)
            except subprocess.TimeoutExpired:
                raise Failure("SIGTERM did not end the program")
            if status != 128 + signal.SIGTERM:
                raise Failure(f"SIGTERM ended the program with {status}, not {128 + signal.SIGTERM}; it said "
                              f"{process.stderr.read()[-3000:]!r}")
            notes.append(f"SIGTERM: status {status}")
            # Nothing is said on the way: no word of a decoration plugin that is not there.
            said = process.stderr.read()
            if said:
                raise Failure(f"the program said {said[-3000:]!r} in a run without a fault")

            # The compositor goes away under a running show.
            process = subprocess.Popen([program], env=program_env(runtime, "vk-nested"), stdin=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True)
            poll("the monsters again", monsters, 60)
            compositor.server.terminate()
            compositor.server.wait(30)
            try:
                status = process.wait(10)
            except subprocess.TimeoutExpired:
                raise Failure("the program kept running after the compositor ended")
            message = process.stderr.read()
            if status <= 0 or status >= 128 or "display" not in message:
                raise Failure(f"losing the compositor ended the program with {status} and {message!r}")
            notes.append(f"compositor gone: status {status}")
        finally:
            stop(process)
            stop(compositor.server)
    return ", ".join(notes)


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("play", "no_seat", "absent"):
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    runtime = tempfile.mkdtemp(prefix="vk-wayland-")
    os.chmod(runtime, 0o700)
    try:
        summary = {"play": play, "no_seat": no_seat, "absent": absent}[sys.argv[2]](program, runtime)
    except Failure as failure:
        print(f"wayland ({sys.argv[2]}) FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    print(f"wayland ({sys.argv[2]}) passed: {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
