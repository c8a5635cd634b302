#!/usr/bin/python3
"""The demo as a screen saver: under Xvfb, a window made by the test (as XScreenSaver makes one) is named
to `vorkandelita --demo` through XSCREENSAVER_WINDOW or --window-id, or to `vorkandelita --root` through
XSCREENSAVER_WINDOW, as XScreenSaver runs its hacks; without it, `-root` draws into the root window. The
show must draw into that window (and open none of its own), keep drawing, and end at once on SIGTERM, as
XScreenSaver ends its hacks. A window named that does not exist is said in words, with status 1.

    screen_saver.py PROGRAM SAVER_WINDOW HOW

HOW is "environment", "option", "root", "root-window" or "missing"."""

import os
import signal
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
from xscreen import Display, Failure  # noqa: E402

WHITE = 0xFFFFFF
HOWS = ("environment", "option", "root", "root-window", "missing")
# How long the test looks for the demo's pictures: it stops at the third, within seconds on a quiet machine,
# but on two busy cores a demo that starts beside many other tests has drawn only two after a minute.
LOOK_SECONDS = 100
# How each case names the window to the program: its arguments, and whether XSCREENSAVER_WINDOW is set.
ARGS = {"environment": (["--demo"], True), "option": (["--demo", "--window-id", "{window}"], False),
        "root": (["--root"], True), "root-window": (["-root"], False), "missing": (None, None)}


def drawn_by_the_show(shot):
    """The picture, fitted into 800 x 600 with bars: black where the test's window was white."""
    if shot is None:
        raise Failure("the test's window could not be read")
    colours = shot.colours()
    return WHITE not in colours and len(colours) > 1


def check_missing(program, display, window):
    """A window that is not there, named either way: said in words, not by Xlib, and status 1."""
    for args, environment in ((["--demo", "--window-id", window], False), (["--root"], True)):
        env = dict(display.env)
        if environment:
            env["XSCREENSAVER_WINDOW"] = window
        result = subprocess.run([program] + args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=60)
        said = result.stderr.strip()
        if result.returncode != 1 or said != f'vorkandelita: cannot draw into the window: there is no window ' \
                f'{window} on the X display "{display.name}"':
            raise Failure(f"{' '.join(args)} into the missing window {window} ended with {result.returncode}: {said}")


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in HOWS:
        print(__doc__, file=sys.stderr)
        return 2
    program, saver_window, how = sys.argv[1:]
    with Display() as display:
        saver = subprocess.Popen([saver_window], env=display.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True)
        show = None
        try:
            window = saver.stdout.readline().strip()
            if not window.startswith("0x"):
                raise Failure(f"the test's window did not come: {window!r}")
            if how == "missing":
                # Within the test window's own range of ids, which no other client is given.
                check_missing(program, display, hex(int(window, 16) + 0x1000))
                print("screen saver test (missing) passed: a window that is not there is said in words")
                return 0
            if how == "root-window":
                # The test's window would cover the root window's picture.
                saver.stdin.close()
                saver.wait(10)
                window = hex(display.root_window())
            options, environment = ARGS[how]
            env = dict(display.env)
            if environment:
                env["XSCREENSAVER_WINDOW"] = window
            args = [program] + [option.format(window=window) for option in options]
            show = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

            def still_playing():
                if show.poll() is not None:
                    raise Failure(f"the demo ended by itself with {show.returncode}: {show.stderr.read().strip()}")

            seen = display.pictures_seen(int(window, 16), drawn_by_the_show, within=LOOK_SECONDS,
                                         each_round=still_playing)
            if seen < 3:
                raise Failure(f"the demo drew {seen} different pictures into the window in {LOOK_SECONDS} s")
            if display.windows_named("Vorkandelita"):
                raise Failure("the demo opened a window of its own")
            show.send_signal(signal.SIGTERM)
            try:
                status = show.wait(5)
            except subprocess.TimeoutExpired:
                raise Failure("SIGTERM did not end the demo within 5 s")
            said = show.stderr.read()
            if status != 128 + signal.SIGTERM:
                raise Failure(f"the demo ended with {status} on SIGTERM: {said.strip()}")
            if said.strip():
                raise Failure(f"the demo said on stderr: {said.strip()}")
        except Failure as failure:
            print(f"screen saver test ({how}) FAILED: {failure}", file=sys.stderr)
            return 1
        finally:
            if show and show.poll() is None:
                show.kill()
                show.wait()
            saver.stdin.close()
            saver.wait(10)
    print(f"screen saver test ({how}) passed: the demo drew into the test's window and SIGTERM ended it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
