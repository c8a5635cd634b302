#!/usr/bin/python3
"""Records short stretches of the show with the renderer and checks the videos with ffprobe and ffmpeg:
H.264 and VP9 with each picture once at the moment it was shown (a variable frame rate) and stretches
joined at exact times, a GIF at a constant rate with the right number of frames, the picture the renderer
shows at a given time, a constant-rate copy made by ffmpeg for the players that need one, scaled pictures,
the umask's mode, closed standard streams, folders with "?" and "#" in their names, and no file at all
when ffmpeg cannot be run or the recording is interrupted.

    record_test.py RENDERER [PART...]

PART is closed_stdin, closed_stdout, closed_stderr or closed_all (the recorder started with those
streams closed), formats, joins or stopped; each works in a folder of its own, so parts may run side by
side. Without a PART all of them run."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from checks import check, finish


def run(args, env=None):
    return subprocess.run(args, capture_output=True, env=env, timeout=300)


def recording(renderer, folder, name, **popen):
    """Starts recording the whole show into `folder` and returns once something is being written there."""
    process = subprocess.Popen([renderer, "--keys", "45:x 57:Esc", "--video", os.path.join(folder, name)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **popen)
    deadline = time.monotonic() + 60
    while not os.listdir(folder) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    return process


def probe(path):
    out = run([shutil.which("ffprobe"), "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
               "stream=codec_name,pix_fmt,r_frame_rate,avg_frame_rate,nb_read_frames:format=duration",
               "-of", "default=noprint_wrappers=1", path]).stdout.decode()
    return dict(line.split("=", 1) for line in out.split())


def timestamps(path):
    """The moments of a video's frames, in seconds, as ffmpeg's decoder gives them."""
    out = run([shutil.which("ffprobe"), "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
               "-of", "csv=p=0", path]).stdout.decode()
    # A frame with side data has a line of its own for it.
    return [float(line.split(",")[0]) for line in out.split("\n") if line.split(",")[0]]


def check_timed(what, path, length):
    """A timed video: its moments rise, it starts with the black screen at 0 and ends at `length`."""
    times = timestamps(path)
    if not check(len(times) >= 2, f"{what}: {len(times)} frames"):
        return times
    check(all(a < b for a, b in zip(times, times[1:])), f"{what}: moments out of order")
    check(times[0] == 0 and abs(times[-1] - length) < 1e-6, f"{what}: from {times[0]} to {times[-1]} s, not 0 to {length}")
    # At most one picture a refresh of the show (60 a second), the black start and the held end.
    check(len(times) <= length * 60 + 2, f"{what}: {len(times)} frames in {length} s")
    return times


def rgb_frame(path, index=None):
    """One frame of a video (by index) or a picture, as raw RGB bytes."""
    args = [shutil.which("ffmpeg"), "-v", "error", "-i", path]
    if index is not None:
        args += ["-vf", f"select=eq(n\\,{index})", "-vsync", "0"]
    return run(args + ["-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]).stdout


def children_of(pid):
    """The processes `pid` started, from /proc (they may outlive it)."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(n) for n in f.read().split()]
    except OSError:
        pass
    return found


def run_bounded(args, limit, **popen):
    """Runs `args` for at most `limit` seconds; returns its status, or None when it had to be killed (it
    and every process it started)."""
    process = subprocess.Popen(args, **popen)
    try:
        return process.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        for child in children_of(process.pid):
            os.kill(child, signal.SIGKILL)
        process.kill()
        process.wait()
        return None


def closed_streams(renderer, work, closed):
    """Started with standard input, output or error closed, alone and together: the video's file must not
    take the closed number, where ffmpeg would be given its own input pipe as the file (both then wait
    for ever) or the file as its standard error (its warnings would land in the video). The ffmpeg run
    here first checks that its standard error is open and is not the file it writes."""
    wrappers = os.path.join(work, "wrapped-ffmpeg")
    os.mkdir(wrappers)
    with open(os.path.join(wrappers, "ffmpeg"), "w") as f:
        f.write("#!/bin/sh\n"
                "err=$(readlink /proc/$$/fd/2) || exit 97\n"
                "[ \"$err\" != \"$(readlink /proc/$$/fd/3)\" ] || exit 98\n"
                f"exec {shutil.which('ffmpeg')} \"$@\"\n")
    os.chmod(os.path.join(wrappers, "ffmpeg"), 0o755)
    env = dict(os.environ, PATH=wrappers + os.pathsep + os.environ.get("PATH", "/usr/bin"))
    # 25 s: long enough for an H.264 or VP9 video to be recorded in stretches and joined.
    for container, frames in (("gif", 1251), ("mp4", None), ("webm", None)):
        what = f"{container} with {'+'.join(map(str, closed))} closed"
        folder = os.path.join(work, f"closed-{'-'.join(map(str, closed))}-{container}")
        os.mkdir(folder)
        path = os.path.join(folder, f"c.{container}")
        status = run_bounded([renderer, "--keys", "40:x 45:Esc", "--until", "25", "--video", path], 90, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=lambda: [os.close(fd) for fd in closed])
        if not check(status == 0, f"{what}: " + ("never ended" if status is None else f"status {status}")):
            continue
        if frames is None:
            check_timed(what, path, 25)
        else:
            info = probe(path)
            check(info.get("nb_read_frames") == str(frames), f"{what}: {info.get('nb_read_frames')} frames, not {frames}")
        check(os.listdir(folder) == [f"c.{container}"], f"{what}: left {os.listdir(folder)}")


def formats(renderer, work):
    """The three containers at their moments, a constant-rate copy, scaled videos, and GIF frames against
    the snapshots."""
    # Four seconds of the title: H.264 and VP9 with a frame for each picture, a GIF at 50 a second.
    for name, codec, frames in (("title.mp4", "h264", None), ("title.webm", "vp9", None), ("title.gif", "gif", 201)):
        path = os.path.join(work, name)
        result = run([renderer, "--until", "4", "--video", path])
        if not check(result.returncode == 0 and os.path.exists(path),
                     f"{name}: status {result.returncode}, {result.stderr.decode().strip()}"):
            continue
        info = probe(path)
        check(info.get("codec_name") == codec, f"{name}: codec {info.get('codec_name')}")
        if frames is None:
            check_timed(name, path, 4)
            check(info.get("pix_fmt") == "yuv420p", f"{name}: pixel format {info.get('pix_fmt')}")
            continue
        check(info.get("r_frame_rate") == "50/1" and info.get("avg_frame_rate") == "50/1",
              f"{name}: frame rate {info.get('r_frame_rate')} / {info.get('avg_frame_rate')}, not 50")
        check(info.get("nb_read_frames") == str(frames), f"{name}: {info.get('nb_read_frames')} frames, not {frames}")
        duration = float(info.get("duration", "0"))
        check(abs(duration - 4) < 0.05, f"{name}: lasts {duration} s, not 4")

    # Each frame of the .mp4 is the picture on show at its moment: closer to the renderer's snapshot
    # just after it than to the one just before (the picture before it, were it early or late).
    mp4 = os.path.join(work, "title.mp4")
    if os.path.exists(mp4):
        times = timestamps(mp4)
        picks = [k for k in range(len(times) // 4, len(times) - 1, max(1, len(times) // 8))][:6]
        # Whole milliseconds, as the snapshots are named: within 1 ms after the moment, 1 to 2 ms before.
        after_ms = {k: int(times[k] * 1000) + 1 for k in picks}
        snaps = sorted(set(after_ms.values()) | {ms - 2 for ms in after_ms.values()})
        result = run([renderer, "--until", "4", "--snap", ",".join(f"{ms / 1000:.3f}" for ms in snaps), "--out", work])
        if check(result.returncode == 0, f"snapshots at the .mp4's moments: {result.stderr!r}"):
            for k in picks:
                frame = rgb_frame(mp4, index=k)
                def distance(ms):
                    picture = rgb_frame(os.path.join(work, f"frame-{ms / 1000:08.3f}.png"))
                    check(len(picture) == len(frame) == 640 * 480 * 3, f"title.mp4: frame {k} or its snapshot")
                    return sum(abs(a - b) for a, b in zip(frame, picture))
                after, before = distance(after_ms[k]), distance(after_ms[k] - 2)
                check(after < before, f"title.mp4: frame {k} at {times[k]} s is not the picture shown then "
                                      f"({after} from it, {before} from the one before)")
        # Players that need a constant rate get one from ffmpeg: every 1/60 s, the picture on show.
        constant = os.path.join(work, "constant.mp4")
        result = run([shutil.which("ffmpeg"), "-v", "error", "-i", mp4, "-fps_mode", "cfr", "-r", "60", constant])
        if check(result.returncode == 0, f"a constant-rate copy: {result.stderr!r}"):
            info = probe(constant)
            check(info.get("r_frame_rate") == "60/1" and abs(int(info.get("nb_read_frames", "0")) - 241) <= 1,
                  f"constant.mp4: {info.get('r_frame_rate')}, {info.get('nb_read_frames')} frames")
    # A GIF keeps the colours exactly: its frame at 3.5 s is the renderer's snapshot at 3.5 s.
    gif = os.path.join(work, "title.gif")
    result = run([renderer, "--until", "4", "--snap", "3.5", "--out", work])
    if os.path.exists(gif) and check(result.returncode == 0, "the snapshot run failed"):
        snapshot = rgb_frame(os.path.join(work, "frame-0003.500.png"))
        frame = rgb_frame(gif, index=175)
        check(len(snapshot) == 640 * 480 * 3, "the snapshot did not decode")
        check(frame == snapshot, "the GIF's frame at 3.5 s is not the picture on show at 3.5 s")
        check(rgb_frame(gif, index=0) == bytes(640 * 480 * 3), "the first frame is not the black screen")

    # Scaled: each pixel of the show a 2 x 2 block. A GIF's frame is exactly the snapshot made twice as
    # large, and the file's mode follows the umask.
    scaled = os.path.join(work, "scaled.gif")
    old = os.umask(0o027)
    result = run([renderer, "--until", "4", "--scale", "2", "--video", scaled])
    os.umask(old)
    snapshot = os.path.join(work, "frame-0003.500.png")
    if check(result.returncode == 0 and os.path.exists(scaled), f"scaled.gif: {result.stderr!r}") and \
            os.path.exists(snapshot):
        check(os.stat(scaled).st_mode & 0o777 == 0o640, f"scaled.gif: mode {os.stat(scaled).st_mode:o}")
        picture, doubled = rgb_frame(snapshot), bytearray()
        for y in range(480):
            row = picture[y * 1920:(y + 1) * 1920]
            doubled += b"".join(row[x:x + 3] * 2 for x in range(0, 1920, 3)) * 2
        check(rgb_frame(scaled, index=175) == bytes(doubled), "scaled.gif: frame 175 is not the snapshot doubled")


def joins(renderer, work):
    """Videos recorded in stretches and joined, in folders with awkward names."""
    # Long enough to be recorded in stretches side by side and joined (on a machine with four cores or
    # more): the joins put every frame at its own moment, as one stream on one CPU does, with a frame
    # more where a stretch starts. A newline and quotes in the name cannot make the join read other files.
    with open(os.path.join(work, "x.mp4"), "wb") as f:
        f.write(b"not this one")
    path = os.path.join(work, "joined\nfile 'x.mp4'\n.mp4")
    single = os.path.join(work, "single.mp4")
    result = run([renderer, "--until", "25", "--video", path])
    alone = run([shutil.which("taskset"), "-c", "0", renderer, "--until", "25", "--video", single])
    if check(result.returncode == 0 and os.path.exists(path), f"joined.mp4: status {result.returncode}, "
                                                              f"{result.stderr.decode().strip()}") and \
            check(alone.returncode == 0, f"single.mp4: {alone.stderr!r}"):
        joined, one = set(check_timed("joined.mp4", path, 25)), set(check_timed("single.mp4", single, 25))
        check(one <= joined and len(joined - one) <= 7,
              f"joined.mp4: moments missing {sorted(one - joined)[:5]}, more {sorted(joined - one)[:8]}")
        os.unlink(single)
    check(not [n for n in os.listdir(work) if n.startswith(".")], f"hidden files left: {os.listdir(work)}")
    # A "?" or "#" in the folder's name is no query or fragment of an address to the join.
    for folder in ("q?x", "h#y", "p%3Fz"):
        os.mkdir(os.path.join(work, folder))
        path = os.path.join(work, folder, "v.mp4")
        result = run([renderer, "--until", "25", "--video", path])
        if check(result.returncode == 0 and os.path.exists(path),
                 f"{folder}/v.mp4: status {result.returncode}, {result.stderr.decode().strip()}"):
            check_timed(f"{folder}/v.mp4", path, 25)
        check(os.listdir(os.path.join(work, folder)) == ["v.mp4"],
              f"{folder}: left {os.listdir(os.path.join(work, folder))}")


def stopped(renderer, work):
    """Signals, nohup, no ffmpeg, and a name that cannot be recorded."""
    # Interrupted: ffmpeg is stopped, every hidden file and folder removed, and the status is 128 + N,
    # with no word from ffmpeg. SIGINT goes to the whole process group, as a Ctrl-C at a terminal does.
    for number, name, whole_group in ((signal.SIGTERM, "show.mp4", False), (signal.SIGINT, "show.webm", True),
                                      (signal.SIGHUP, "show.gif", False)):
        folder = os.path.join(work, f"stopped-{number}")
        os.mkdir(folder)
        process = recording(renderer, folder, name, start_new_session=True)
        started = bool(os.listdir(folder))
        if whole_group:
            os.killpg(process.pid, number)
        else:
            process.send_signal(number)
        _, stderr = process.communicate(timeout=60)
        check(started, f"interrupted {name}: nothing was being written")
        check(process.returncode == 128 + number,
              f"interrupted {name} by {number}: status {process.returncode}, {stderr!r}")
        check(os.listdir(folder) == [], f"interrupted {name}: left {os.listdir(folder)}")
        lines = stderr.decode().splitlines()
        check(len(lines) == 1 and lines[0].startswith("vorkandelita-render: stopped by"),
              f"interrupted {name}: said {lines}")
    # Started with SIGHUP ignored, as nohup starts a program: a hangup does not stop the recording.
    folder = os.path.join(work, "nohup")
    os.mkdir(folder)
    process = recording(renderer, folder, "show.gif",
                        preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    process.send_signal(signal.SIGHUP)
    # The whole show is recorded: a bound against a hang only, well within the test's own limit, since on
    # two loaded cores under the sanitizers it takes minutes.
    _, stderr = process.communicate(timeout=500)
    check(process.returncode == 0 and os.listdir(folder) == ["show.gif"],
          f"nohup: status {process.returncode}, left {os.listdir(folder)}, {stderr!r}")

    # No ffmpeg on the PATH: a clear error, status 1, and nothing left in the directory.
    empty = os.path.join(work, "empty")
    os.mkdir(empty)
    result = run([renderer, "--until", "2", "--video", os.path.join(empty, "show.mp4")],
                 env=dict(os.environ, PATH=empty))
    check(result.returncode == 1, f"without ffmpeg: status {result.returncode}")
    check(b"ffmpeg" in result.stderr, f"without ffmpeg: the message does not name it: {result.stderr!r}")
    check(os.listdir(empty) == [], f"without ffmpeg: left {os.listdir(empty)}")

    # A name the renderer cannot record is a usage error, before anything runs.
    result = run([renderer, "--until", "2", "--video", os.path.join(empty, "show.avi")])
    check(result.returncode == 2 and os.listdir(empty) == [], f"a .avi name: status {result.returncode}")


PARTS = {"closed_stdin": lambda renderer, work: closed_streams(renderer, work, (0,)),
         "closed_stdout": lambda renderer, work: closed_streams(renderer, work, (1,)),
         "closed_stderr": lambda renderer, work: closed_streams(renderer, work, (2,)),
         "closed_all": lambda renderer, work: closed_streams(renderer, work, (0, 1, 2)),
         "formats": formats, "joins": joins, "stopped": stopped}


def main():
    if len(sys.argv) < 2 or any(part not in PARTS for part in sys.argv[2:]):
        print(__doc__, file=sys.stderr)
        return 2
    renderer = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vk-record-")
    try:
        for name in sys.argv[2:] or PARTS:
            folder = os.path.join(work, name)
            os.mkdir(folder)
            PARTS[name](renderer, folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    return finish("recording")


if __name__ == "__main__":
    sys.exit(main())
