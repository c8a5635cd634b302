"""A virtual X display for the end-to-end tests: starts Xvfb, types keys through XTEST, and reads a window's
picture back as the viewer sees it. Standard library only; the X work is done by Xvfb, xdotool and xwd."""

import array
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib


class Failure(Exception):
    pass


def need(program):
    path = shutil.which(program)
    if not path:
        raise Failure(f"{program} is not installed (cmake/install-packages installs it)")
    return path


class Display:
    """An Xvfb server on a free display number, stopped on exit."""

    def __init__(self, width=1600, height=1200):
        self.width, self.height = width, height
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            [need("Xvfb"), "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.xdotool, self.xwd = need("xdotool"), need("xwd")

    def close(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, *args, check=True):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result

    def windows_named(self, name):
        """The visible windows whose title is `name`, alone or followed by " — " and more (the cartoon's
        title names the keys of the scene playing)."""
        result = self.run(self.xdotool, "search", "--onlyvisible", "--name", f"^{name}( |$)", check=False)
        return [int(w) for w in result.stdout.split()]

    def geometry(self, window):
        out = self.run(self.xdotool, "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def focus(self, window):
        self.run(self.xdotool, "windowfocus", "--sync", str(window))

    def key(self, name):
        """One press and release through XTEST, as a keyboard makes them, into the focused window."""
        self.run(self.xdotool, "key", "--clearmodifiers", name)

    def shot(self, window):
        """The window's pixels, or None once the window is gone."""
        result = subprocess.run([self.xwd, "-silent", "-id", str(window)], env=self.env, capture_output=True,
                                timeout=60)
        if result.returncode != 0 or len(result.stdout) < 100:
            return None
        return Shot.from_xwd(result.stdout)

    def root_window(self):
        """The root window's id."""
        return int(self.run("xwininfo", "-root").stdout.split("Window id:")[1].split()[0], 16)

    def pictures_seen(self, window, accept, wanted=3, within=60, each_round=lambda: None):
        """How many different pictures the window showed, looked at twice a second until `wanted` of them
        came or `within` seconds passed. Only the shots `accept` takes count (it is handed None for a
        window that could not be read, and may raise); `each_round` runs before each look (and may raise
        when what draws into the window has gone). Pictures are told apart by every seventh pixel of the
        top left 800 x 600."""
        pictures = set()
        end = time.monotonic() + within
        while len(pictures) < wanted and time.monotonic() < end:
            each_round()
            shot = self.shot(window)
            if accept(shot):
                pictures.add(tuple(shot.at(x, y) for x in range(0, 800, 7) for y in range(0, 600, 7)))
            time.sleep(0.5)
        return len(pictures)


class Shot:
    """A screenshot: rows of 0xRRGGBB integers."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows
        self.taken = time.monotonic()

    @staticmethod
    def from_xwd(data):
        header = struct.unpack(">25I", data[:100])
        header_size, version, pixmap_format, depth, width, height = header[:6]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        red_mask, green_mask, blue_mask, ncolours = header[14], header[15], header[16], header[19]
        if version != 7 or pixmap_format != 2 or bits_per_pixel != 32 or (red_mask, green_mask, blue_mask) != (
                0xFF0000, 0xFF00, 0xFF):
            raise Failure(f"unexpected xwd picture: version {version}, format {pixmap_format}, depth {depth}, "
                          f"{bits_per_pixel} bits a pixel")
        start = header_size + 12 * ncolours
        pixels = bytearray()
        for y in range(height):
            pixels += data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
        # The byte above the 24 colour bits is padding; clear it so pixels compare by colour alone.
        pad = 3 if byte_order == 0 else 0
        pixels[pad::4] = bytes(len(pixels) // 4)
        values = array.array("I", pixels)
        if (byte_order == 0) != (sys.byteorder == "little"):
            values.byteswap()
        rows = [values[y * width:(y + 1) * width] for y in range(height)]
        return Shot(width, height, rows)

    def at(self, x, y):
        return self.rows[y][x]

    def downscaled(self, scale):
        """The screen picture behind a window scaled by `scale`, or a reason why it is not sharp."""
        if self.width % scale or self.height % scale:
            return None, f"{self.width} x {self.height} is not a multiple of {scale}"
        for y in range(self.height):
            if self.rows[y] != self.rows[y - y % scale]:
                return None, f"row {y} differs from row {y - y % scale}: not a whole-factor scale"
        picture = []
        for y in range(0, self.height, scale):
            row = self.rows[y]
            small = row[::scale]
            for j in range(1, scale):
                if row[j::scale] != small:
                    return None, f"columns of row {y} are not in blocks of {scale}: not sharp"
            picture.append(small)
        shot = Shot(self.width // scale, self.height // scale, picture)
        shot.taken = self.taken
        return shot, None

    def colours(self, left=0, top=0, right=None, bottom=None):
        right = self.width - 1 if right is None else right
        bottom = self.height - 1 if bottom is None else bottom
        found = set()
        for y in range(top, bottom + 1):
            found.update(self.rows[y][left:right + 1])
        return found

    def count(self, colour, left=0, top=0, right=None, bottom=None):
        right = self.width - 1 if right is None else right
        bottom = self.height - 1 if bottom is None else bottom
        return sum(self.rows[y][left:right + 1].count(colour) for y in range(top, bottom + 1))

    def save_png(self, path):
        raw = bytearray()
        for row in self.rows:
            raw.append(0)
            for v in row:
                raw += bytes(((v >> 16) & 255, (v >> 8) & 255, v & 255))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 6))
                    + chunk(b"IEND", b""))
