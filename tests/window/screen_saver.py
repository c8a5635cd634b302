#!/usr/bin/python3
"""The demo as a screen saver: under Xvfb, a window made by the test (as XScreenSaver makes one) is named
to `vorkandelita --demo` through XSCREENSAVER_WINDOW or --window-id; the show must draw into that window
(and open none of its own), keep drawing, and end at once on SIGTERM, as XScreenSaver ends its hacks.

    screen_saver.py PROGRAM SAVER_WINDOW HOW

HOW is "environment" or "option"."""

import os
import signal
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
from xscreen import Display, Failure  # noqa: E402

WHITE = 0xFFFFFF


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("environment", "option"):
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
            env = dict(display.env)
            args = [program, "--demo"]
            if how == "environment":
                env["XSCREENSAVER_WINDOW"] = window
            else:
                args += ["--window-id", window]
            show = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            # The picture, fitted into 800 x 600 with bars: black where the test's window was white.
            pictures = set()
            end = time.monotonic() + 60
            while time.monotonic() < end and len(pictures) < 3:
                if show.poll() is not None:
                    raise Failure(f"the demo ended by itself with {show.returncode}: {show.stderr.read().strip()}")
                shot = display.shot(int(window, 16))
                if shot is None:
                    raise Failure("the test's window could not be read")
                colours = shot.colours()
                if WHITE not in colours and len(colours) > 1:
                    pictures.add(tuple(shot.at(x, y) for x in range(0, 800, 7) for y in range(0, 600, 7)))
                time.sleep(0.5)
            if len(pictures) < 3:
                raise Failure(f"the demo drew {len(pictures)} different pictures into the window in 60 s")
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
