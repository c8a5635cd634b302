#!/usr/bin/python3
"""Runs the headless renderer as a careless or hostile user would: bad command lines, folders that are not
there, a symbolic link at a snapshot's name, a full device, snapshot times the run never reaches, more keys
than the show's buffer holds, and each exit status.

    render_test.py RENDERER [PART...]

PART is lines (the command lines and folders), link (a planted link), full (a full device), keys
(dropped keys), kept (replays of kept shows), or one of the whole videos on small devices (as root):
video_fits_mp4, video_fits_webm, no_room_mp4, no_room_webm, no_room_gif. Each part works in a folder of
its own, so parts may run side by side. Without a PART all of them run."""

import json
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from checks import check, finish


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, timeout=120, **kwargs)


def hidden(folder):
    return [n for n in os.listdir(folder) if n.startswith(".")]


def command_lines(renderer, work):
    """Each command line with the status and the message (a regular expression on stderr, or on stdout for
    status 0 with a message) it must give."""
    plain = os.path.join(work, "plain")
    with open(plain, "w") as f:
        f.write("x")
    # A kept show without a key: its title waits for one for ever, which the kept show never had.
    keyless = os.path.join(work, "keyless.json")
    with open(keyless, "w") as f:
        f.write('{"format": "vorkandelita show", "version": 1, "start": 43200000000000, "seed": 43200, '
                '"refresh": 16666666, "waits": [], "finished": true, "wait_count": 9, "presents": 1, '
                '"last_picture": "0000000000000000"}')
    cases = [
        # what, arguments, status, message
        ("--replay with keys of its own", ["--replay", plain, "--keys", "1:x"], 2,
         r"--replay plays the kept show's own start, seed and keys: no --keys"),
        ("--replay with a seed", ["--seed", "1", "--replay", plain], 2, r"no --seed"),
        ("--replay twice", ["--replay", plain, "--replay", plain], 2, r"--replay given twice"),
        ("--replay of a file that is not there", ["--replay", os.path.join(work, "absent.json")], 1,
         r"cannot read .*absent\.json: No such file or directory"),
        ("--replay of a file that is no kept show", ["--replay", plain], 1, r"plain: line 1, column 1: '\{' expected"),
        ("--replay of a kept show that the show parts from", ["--replay", keyless, "--report"], 1,
         r"keyless\.json: the show went astray from the kept show(.|\n)*the replay did not match the kept show"),
        ("help", ["--help"], 0, r"usage: vorkandelita-render(.|\n)*PgDn(.|\n)*F12(.|\n)*Exit status"),
        ("version", ["--version"], 0, r"^vorkandelita-render \d+\.\d+\.\d+, commit ([0-9a-f]{7,}|unknown) of (\d{4}-\d\d-\d\d|unknown)\nSDL: none, the renderer opens no window\n$"),
        ("an unknown option", ["--bogus"], 2, r"unknown option --bogus"),
        ("a stray word", ["stray"], 2, r"unexpected argument stray"),
        ("an option without its value", ["--until"], 2, r"--until needs a value"),
        ("an empty --out", ["--out", "", "--snap", "1"], 2, r"--out needs a folder"),
        ("a sign inside --start", ["--start", "12:+5:00"], 2, r"bad --start 12:\+5:00 \(want HH:MM:SS"),
        ("--start past midnight", ["--start", "24:00:00"], 2, r"bad --start"),
        ("--start with three decimals", ["--start", "12:00:00.123"], 2, r"bad --start"),
        ("a --seed that is no number", ["--seed", "x1"], 2, r"bad --seed x1 \(want a finite number"),
        ("a --seed that is not finite", ["--seed", "inf"], 2, r"bad --seed inf"),
        # Time 0 is the screen as the show starts, in a run of any length (checked black below).
        ("a snapshot at 0 of a run that ends at once", ["--until", "1e-10", "--snap", "0", "--out", work], 0, r"^$"),
        ("a snapshot at 0", ["--until", "2", "--snap", "0", "--out", os.path.join(work, "zero")], 0, r"^$"),
        # Refused before the run, not once it has been recorded: no ffmpeg is needed to be told.
        ("a --video name longer than a folder holds", ["--video", "n" * 252 + ".mp4"], 1,
         r"^vorkandelita-render: cannot write the video n{252}\.mp4: File name too long\n$", {"PATH": work}),
        ("two --snap times on one name", ["--snap", "20,20.0000001"], 2,
         r"two --snap times make the same file frame-0020\.000\.png"),
        ("a --snap time twice", ["--snap", "5", "--snap", "5"], 2, r"same file frame-0005\.000\.png"),
        ("an empty --snap item", ["--snap", "1,,2"], 2, r"bad --snap time \"\""),
        ("--until twice", ["--until", "5", "--until", "6"], 2, r"--until given twice"),
        ("--report twice", ["--report", "--report"], 2, r"--report given twice"),
        ("--out twice", ["--out", work, "--out", work], 2, r"--out given twice"),
        ("--scale without a video", ["--scale", "2"], 2, r"--scale applies to a --video only"),
        ("--scale out of range", ["--scale", "5", "--video", "x.mp4"], 2, r"bad --scale 5 \(want 1, 2, 3 or 4\)"),
        ("a video format the renderer cannot write", ["--video", "x.avi"], 2, r"bad --video"),
        ("an unknown key", ["--keys", "4:Nope"], 2, r"bad --keys: unknown key \"Nope\""),
        ("a folder that is not there", ["--out", os.path.join(work, "absent"), "--snap", "1"], 1,
         r"absent: No such file or directory"),
        ("a file for a folder", ["--out", plain, "--snap", "1"], 1, r"plain: Not a directory"),
        ("a video in a folder that is not there", ["--video", os.path.join(work, "absent", "x.mp4")], 1,
         r"absent: No such file or directory"),
        ("a folder for a video", ["--video", os.path.join(work, "d.mp4")], 1, r"d\.mp4: Is a directory"),
        ("snapshots after the show's end", ["--keys", "40:x 41:Esc 50:Esc", "--snap", "20,95,1234567",
                                            "--out", work], 1,
         r"no snapshot at 95 s: the run ended at 72\.\d+ s\n.*no snapshot at 1234567 s"),
        ("a snapshot past --until", ["--until", "30", "--snap", "20,30,30.001", "--out", work], 1,
         r"^vorkandelita-render: no snapshot at 30\.001 s: the run ended at 30\.000 s\n$"),
        ("the --until given", ["--until", "30"], 0, r"^$"),
        ("keys after the run's end", ["--keys", "20:x 40:y", "--until", "30"], 0,
         r"^vorkandelita-render: the key y at 40 s was not typed: the run ended at 30\.000 s\n$"),
        ("a negative seed", ["--seed", "-1", "--until", "1"], 0, r"^$"),
        ("a subnormal seed", ["--seed", "1e-40", "--until", "1"], 0, r"^$"),
        ("a seed beyond a single's range", ["--seed", "1e39"], 2, r"bad --seed 1e39 \(want a finite number up to 3.4e38"),
        ("the show's own end", ["--keys", "40:x", "--keys", "41:Esc 50:Esc"], 0, r"^$"),
        ("no keys: the built-in limit", [], 3,
         r"stopped by the built-in limit of 900 s with the title still waiting for a key; end the wait with "
         r"--keys .* or stop the run with --until T"),
    ]
    os.mkdir(os.path.join(work, "d.mp4"))
    os.mkdir(os.path.join(work, "zero"))
    for what, args, status, message, *env in cases:
        result = run([renderer] + args, cwd=work, env=dict(os.environ, **env[0]) if env else None)
        text = (result.stdout if args in (["--help"], ["--version"]) else result.stderr).decode()
        check(result.returncode == status, f"{what}: status {result.returncode}, not {status}: {result.stderr!r}")
        check(re.search(message, text), f"{what}: {text!r} does not match {message!r}")
    check(os.path.exists(os.path.join(work, "frame-0020.000.png")),
          "the snapshot before the show's end was not written")
    check(not hidden(work), f"hidden files left: {hidden(work)}")
    for folder in (work, os.path.join(work, "zero")):
        picture = run([shutil.which("ffmpeg"), "-v", "error", "-i", os.path.join(folder, "frame-0000.000.png"),
                       "-f", "rawvideo", "-pix_fmt", "gray", "-"]).stdout
        check(len(picture) == 640 * 480 and not any(picture), f"the snapshot at 0 in {folder} is not the black screen")


def planted_link(renderer, work):
    """A link at a snapshot's name is replaced by the picture; what it pointed at is left alone."""
    victim = os.path.join(work, "victim")
    with open(victim, "w") as f:
        f.write("precious")
    link = os.path.join(work, "frame-0001.000.png")
    os.symlink(victim, link)
    result = run([renderer, "--until", "2", "--snap", "1", "--out", work])
    check(result.returncode == 0, f"planted link: status {result.returncode}, {result.stderr!r}")
    with open(victim) as f:
        check(f.read() == "precious", "planted link: the link's target was overwritten")
    check(not os.path.islink(link), "planted link: the link is still there")
    with open(link, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "planted link: the snapshot is not a PNG")


def small_device(work):
    """A folder on a device with room for about one snapshot: a 16 KiB tmpfs where mounting is allowed,
    else nothing (the file-size limit below stands in)."""
    folder = os.path.join(work, "small")
    os.mkdir(folder)
    if os.geteuid() == 0 and run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", folder]).returncode == 0:
        return folder, True
    return folder, False


def full_device(renderer, work):
    """A device that fills up part way: the first snapshot that does not fit stops the run with its name and
    the system's reason; the ones before it are whole, nothing is left half written."""
    folder, mounted = small_device(work)
    try:
        def limit():
            if not mounted:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (6000, 6000))
        args = [renderer, "--keys", "40:x 45:Esc", "--until", "60", "--snap", "1,2,30,50", "--out", folder]
        result = run(args, preexec_fn=limit)
        reason = "No space left on device" if mounted else "File too large"
        stderr = result.stderr.decode()
        check(result.returncode == 1, f"full device: status {result.returncode}")
        check(re.search(r"^vorkandelita-render: cannot write " + re.escape(folder) + r"/frame-\d{4}\.000\.png: "
                        + reason + "\n$", stderr), f"full device: {stderr!r}")
        names = sorted(os.listdir(folder))
        check(not hidden(folder), f"full device: left {names}")
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            check(data.startswith(b"\x89PNG") and data.endswith(b"IEND\xaeB`\x82"), f"full device: {name} is cut short")
        check(len(names) < 4, f"full device: every snapshot fitted ({names}); the device was not small enough")
        for name in names:
            os.remove(os.path.join(folder, name))
        # A video that does not fit: status 1, the reason from ffmpeg, and nothing left.
        result = run([renderer, "--until", "4", "--video", os.path.join(folder, "show.gif")], preexec_fn=limit)
        check(result.returncode == 1 and b"no video written" in result.stderr,
              f"full device, video: status {result.returncode}, {result.stderr!r}")
        check(os.listdir(folder) == [], f"full device, video: left {os.listdir(folder)}")
    finally:
        if mounted:
            run(["umount", folder])

    # What goes to standard output, on a full device or with the stream closed, is an error too: status
    # 1 and the reason, never a report lost in silence.
    for stream, args, reason in (
            ("/dev/full", ["--until", "1", "--report"], b"cannot write the report: No space left on device"),
            ("closed", ["--until", "1", "--report"], b"cannot write the report: standard output is closed"),
            ("closed", ["--help"], b"cannot write to standard output: standard output is closed"),
            ("closed", ["--version"], b"cannot write to standard output: standard output is closed")):
        with open("/dev/full", "w") as full:
            result = subprocess.run([renderer] + args, stdout=full if stream == "/dev/full" else None,
                                    preexec_fn=(lambda: os.close(1)) if stream == "closed" else None,
                                    stderr=subprocess.PIPE, timeout=60)
        check(result.returncode == 1 and reason in result.stderr,
              f"{' '.join(args)} to a {stream} standard output: status {result.returncode}, {result.stderr!r}")


def full_device_video(renderer, work, size, container, written):
    """A video of the whole show on a small device (mounted as root only). 2.2 MB hold the 1.5 MB .mp4 (4 MB
    the 2.8 MB .webm) but not its stretches and the joined file together: it is then recorded as one
    stream. 1 MB (2 MB) hold none: one line says the device is full and names the video, and nothing is
    left."""
    probe, mounted = small_device(work)
    if not mounted:
        return
    run(["umount", probe])
    what = f"the whole show as .{container} on {size}B"
    folder = os.path.join(work, f"device-{size}-{container}")
    os.mkdir(folder)
    if not check(run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder]).returncode == 0,
                 f"{what}: cannot mount"):
        return
    try:
        path = os.path.join(folder, f"show.{container}")
        result = run([renderer, "--keys", "40:x 45:Esc", "--video", path])
        stderr = result.stderr.decode()
        if written:
            check(result.returncode == 0 and os.listdir(folder) == [f"show.{container}"],
                  f"{what}: status {result.returncode}, left {os.listdir(folder)}, {stderr!r}")
        else:
            check(result.returncode == 1, f"{what}: status {result.returncode}")
            check(re.search(r"^vorkandelita-render: recording " + re.escape(path) +
                            r": No space left on device; no video written\n$", stderr), f"{what}: {stderr!r}")
            check(os.listdir(folder) == [], f"{what}: left {os.listdir(folder)}")
    finally:
        run(["umount", folder])


def dropped_keys(renderer, work):
    """Sixteen keys in the flight fill the buffer: the Escape after them is dropped, said on stderr with its
    time, and counted in the report."""
    keys = "40:x " + " ".join(["45:a"] * 16) + " 45:Esc"
    result = run([renderer, "--keys", keys, "--until", "60", "--report"])
    stderr = result.stderr.decode()
    check(result.returncode == 0, f"dropped keys: status {result.returncode}, {stderr!r}")
    check("the key Esc at 45 s was dropped: the show's key buffer already held 16 keys" in stderr,
          f"dropped keys: {stderr!r}")
    try:
        report = json.loads(result.stdout)
    except ValueError:
        report = {}
    check(report.get("keys_dropped") == 1, f"dropped keys: the report says {report.get('keys_dropped')}")
    check(report.get("ended") == "until", f"dropped keys: the run ended by {report.get('ended')}")


def replayed(renderer, args, **kwargs):
    """The renderer's status, report (or {}) and stderr for a replay."""
    result = run([renderer] + args, **kwargs)
    try:
        report = json.loads(result.stdout)
    except ValueError:
        report = {}
    return result.returncode, report, result.stderr.decode()


def kept_shows(renderer, work):
    """Replays of kept shows: one longer than the built-in limit runs to its kept end and says how that show
    ended; --until compares up to there; a snapshot at the end the report prints is the last picture; a
    replay that does not match leaves no video; odd files are read or refused as they should be."""
    long_show = os.path.join(os.path.dirname(os.path.abspath(__file__)), "long-show.json")
    with open(long_show) as f:
        text = f.read()
    status, report, stderr = replayed(renderer, ["--replay", long_show, "--report"])
    check(status == 0 and report.get("replay", {}).get("matched") is True and report.get("ended") == "closed"
          and report.get("time", 0) > 900, f"a kept show longer than 900 s: status {status}, {report}, {stderr!r}")
    end = report.get("time", 0)
    status, report, stderr = replayed(renderer, ["--replay", long_show, "--until", "5", "--report"])
    check(status == 0 and report.get("ended") == "until" and report.get("replay", {}).get("matched") is True,
          f"a replay up to --until: status {status}, {report}, {stderr!r}")
    status, _, stderr = replayed(renderer, ["--replay", long_show, "--snap", f"{end:.6f}", "--out", work])
    check(status == 0 and os.path.exists(os.path.join(work, f"frame-{int(end):04d}.{round(end * 1e6) % 1000000:06d}.png")),
          f"a snapshot at the end the report prints ({end:.6f}): status {status}, {stderr!r}, {os.listdir(work)}")

    other = os.path.join(work, "other.json")
    with open(other, "w") as f:
        f.write(re.sub(r'"last_picture": "[0-9a-f]+"', '"last_picture": "0123456789abcdef"', text))
    status, _, stderr = replayed(renderer, ["--replay", other, "--video", os.path.join(work, "other.gif")])
    check(status == 1 and "the replay did not match the kept show: " in stderr and "(kept: 0123456789abcdef)" in stderr,
          f"a replay that does not match: status {status}, {stderr!r}")
    check(not os.path.exists(os.path.join(work, "other.gif")) and not hidden(work),
          f"a replay that does not match left {os.listdir(work)}")

    for name, content in (("show=mine.json", text), ("marked.json", "\ufeff" + text)):
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(content)
        status, report, stderr = replayed(renderer, ["--replay", name, "--report"], cwd=work)
        check(status == 0 and report.get("replay", {}).get("matched") is True, f"{name}: status {status}, {stderr!r}")
    endless = os.path.join(work, "endless.json")
    with open(endless, "w") as f:
        f.write(re.sub(r'"at": \d+', '"at": 9200000000000000000', text, count=1))
    status, _, stderr = replayed(renderer, ["--replay", endless])
    check(status == 1 and "a wait's time is out of range" in stderr, f"a kept time of 9.2e18: status {status}, {stderr!r}")

    # Onto a FIFO no video is written, and the FIFO stays.
    fifo = os.path.join(work, "video.mp4")
    os.mkfifo(fifo)
    status, _, stderr = replayed(renderer, ["--replay", long_show, "--video", fifo])
    check(status == 1 and "it is a FIFO" in stderr and stat.S_ISFIFO(os.lstat(fifo).st_mode),
          f"a video onto a FIFO: status {status}, {stderr!r}")
    kept_from_fifos(renderer, work, text)


def kept_from_fifos(renderer, work, text):
    """A kept show read from a FIFO or a pipe: its writer's text replays; with no writer, each stop signal
    ends the wait at once, with 128 + its number."""
    fifo = os.path.join(work, "kept.fifo")
    os.mkfifo(fifo)
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        for source in ("fifo", "pipe"):
            stdin = subprocess.PIPE if source == "pipe" else subprocess.DEVNULL
            path = "/dev/stdin" if source == "pipe" else fifo
            child = subprocess.Popen([renderer, "--replay", path], stdin=stdin, stderr=subprocess.PIPE)
            time.sleep(0.3)  # for it to be waiting for the writer; no clock of the show's serves here
            child.send_signal(number)
            try:
                status = child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                child.kill()
                status = child.wait()
            check(status == 128 + number, f"a {source} without a writer, {signal.Signals(number).name}: status {status}")
            if child.stdin:
                child.stdin.close()
            child.stderr.close()
    child = subprocess.Popen([renderer, "--replay", fifo, "--report"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with open(fifo, "w") as f:
        f.write(text)
    out, err = child.communicate(timeout=120)
    check(child.returncode == 0 and b'"matched": true' in out, f"a kept show from a FIFO: {child.returncode}, {err!r}")


# The whole videos on small devices, one part each: each records the show from start to end.
VIDEOS = {"video_fits_mp4": ("2200k", "mp4", True), "video_fits_webm": ("4m", "webm", True),
          "no_room_mp4": ("1m", "mp4", False), "no_room_webm": ("2m", "webm", False),
          "no_room_gif": ("256k", "gif", False)}
PARTS = {"lines": command_lines, "link": planted_link, "full": full_device, "keys": dropped_keys,
         "kept": kept_shows,
         **{name: lambda renderer, work, video=video: full_device_video(renderer, work, *video)
            for name, video in VIDEOS.items()}}


def main():
    if len(sys.argv) < 2 or any(part not in PARTS for part in sys.argv[2:]):
        print(__doc__, file=sys.stderr)
        return 2
    renderer = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vk-render-")
    try:
        for name in sys.argv[2:] or PARTS:
            folder = os.path.join(work, name)
            os.mkdir(folder)
            PARTS[name](renderer, folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    return finish("renderer")


if __name__ == "__main__":
    sys.exit(main())
