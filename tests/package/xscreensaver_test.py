#!/usr/bin/python3
"""The unpacked package's screen saver under Debian's own XScreenSaver: in a private Xvfb, with a fresh
~/.xscreensaver that holds only the line `vorkandelita --help` tells the user to add, XScreenSaver is
told to blank the screen; the package's hack (its link in libexec) must then be running in XScreenSaver's
window, drawing pictures that change, and end when XScreenSaver unblanks.

    xscreensaver_test.py ROOT

ROOT is the folder the package was unpacked into. XScreenSaver launches no hack for root, so as root
the daemon runs as the user nobody."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
from xscreen import Display, Failure  # noqa: E402


def the_line_to_add(program):
    """The programs entry --help gives, as it gives it."""
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60,
                               env=dict(os.environ, DISPLAY="")).stdout
    lines = [line.strip() for line in help_text.splitlines() if line.strip().startswith("vorkandelita --root")
             and line.endswith("\\n\\")]
    if len(lines) != 1 or "~/.xscreensaver" not in help_text:
        raise Failure(f"--help gives no one line to add to ~/.xscreensaver: {lines}")
    return lines[0]


def parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return 0


def alive(pid):
    """Whether the hack still runs, whoever its parent is by now (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            program = os.path.basename(f.read().split(b"\0")[0].decode())
    except (OSError, IndexError):
        return False
    return state != "Z" and program == "vorkandelita"


def descends(pid, ancestor):
    while pid > 1:
        if pid == ancestor:
            return True
        pid = parent(pid)
    return False


def hacks(name, daemon):
    """The processes running `name` (by its file name) that the XScreenSaver `daemon` started, with their
    environment; others on the machine are none of this test's."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if not descends(int(pid), daemon):
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        except OSError:
            continue
        if argv and os.path.basename(argv[0].decode()) == name:
            found.append((int(pid), [a.decode() for a in argv if a], env))
    return found


def the_running_hack(daemon):
    """The hack XScreenSaver runs: the program, with --root and the window in XSCREENSAVER_WINDOW."""
    running = []
    end = time.monotonic() + 30
    while not running and time.monotonic() < end:
        running = hacks("vorkandelita", daemon.pid)
        time.sleep(0.2)
    if len(running) != 1:
        raise Failure(f"xscreensaver did not run the hack within 30 s ({running})")
    pid, argv, env = running[0]
    if argv[1:] != ["--root"] or b"XSCREENSAVER_WINDOW" not in env:
        raise Failure(f"the hack runs as {argv}, XSCREENSAVER_WINDOW {env.get(b'XSCREENSAVER_WINDOW')}")
    return pid


def pictures_change(display):
    """The screen, as the viewer sees it, shows three different pictures of many colours."""
    seen = display.pictures_seen(display.root_window(), lambda shot: shot is not None and len(shot.colours()) > 4)
    if seen < 3:
        raise Failure(f"the hack showed {seen} different pictures in 60 s")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    for program in ("xscreensaver", "xscreensaver-command"):
        if not shutil.which(program):
            print(f"xscreensaver test FAILED: {program} is not installed (cmake/install-packages --tests installs it)",
                  file=sys.stderr)
            return 1
    home = tempfile.mkdtemp(prefix="vk-xscreensaver-")
    as_user = []
    if os.getuid() == 0:
        as_user = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        os.chmod(home, 0o755)
        shutil.chown(home, "nobody", "nogroup")
        # The unpacked package may lie in a folder only root can enter; nobody runs a copy of it.
        shutil.copytree(os.path.join(root, "usr"), os.path.join(home, "package", "usr"), symlinks=True)
        root = os.path.join(home, "package")
    hack_dir = os.path.join(root, "usr", "libexec", "xscreensaver")
    daemon = None
    try:
        line = the_line_to_add(os.path.join(root, "usr", "bin", "vorkandelita"))
        settings = os.path.join(home, ".xscreensaver")
        with open(settings, "w") as f:
            f.write("mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                    "timeout: 0:30:00\nprograms: \\\n" + line + "\n")
        if as_user:
            shutil.chown(settings, "nobody", "nogroup")
        with Display(800, 600) as display:
            env = dict(display.env, HOME=home, PATH=hack_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
            env.pop("XSCREENSAVER_WINDOW", None)
            daemon = subprocess.Popen(as_user + ["xscreensaver", "--no-splash"], env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            command = lambda what: subprocess.run(as_user + ["xscreensaver-command", what], env=env,  # noqa: E731
                                                  capture_output=True, timeout=30).returncode == 0
            end = time.monotonic() + 30
            while not command("-activate"):
                if daemon.poll() is not None or time.monotonic() > end:
                    raise Failure(f"xscreensaver did not start: {daemon.stderr.read() if daemon.poll() is not None else ''}")
                time.sleep(0.2)
            pid = the_running_hack(daemon)
            pictures_change(display)
            command("-deactivate")
            end = time.monotonic() + 10
            while alive(pid) and time.monotonic() < end:
                time.sleep(0.1)
            if alive(pid):
                raise Failure("the hack still runs 10 s after xscreensaver unblanked")
            subprocess.run(as_user + ["xscreensaver-command", "-exit"], env=env, capture_output=True, timeout=30)
            daemon.wait(10)
    except Failure as failure:
        print(f"xscreensaver test FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if daemon and daemon.poll() is None:
            daemon.kill()
            daemon.wait()
        shutil.rmtree(home, ignore_errors=True)
    print(f"xscreensaver test passed: {line!r} in ~/.xscreensaver, and xscreensaver ran the hack into its window")
    return 0


if __name__ == "__main__":
    sys.exit(main())
