#!/usr/bin/python3
"""Checks that the web build of the show presents the same pictures at the same moments as the native
build: both play the same runs on the headless host (the web one under node) and print a hash of every
presented picture, and the two lists must be equal.

    same_pictures.py SOURCE_DIR NATIVE_BUILD_DIR WEB_DRIVER.js

The native driver is built in NATIVE_BUILD_DIR (configured there when it is not, or does not build
the driver), so the check needs no other build to exist."""

import fcntl
import os
import re
import shutil
import subprocess
import sys

# (start time of day in seconds, seed or "-" for the clock's, key script, time limit in seconds)
RUNS = [
    ("43200", "-", "70:x 80:? 81:x 90:Esc", "900"),
    ("43200", "-", "40:x 41:Esc 50:Esc", "900"),
    # Over midnight, the credit line, the arrows and a credit in the flight.
    ("86390", "-", "1:x 2:? 3:x 4:x 10:Left 12:Right 14:? 15:x 16:Esc 40:x 41:x", "900"),
    ("3600.5", "12345.5", "5:x 6:x 9:B 12:x 13:? 14:x", "900"),
    # Cut off by the limit while the flight waits.
    ("0", "7", "30:x 31:x", "45"),
    # A hill's column whose cosine two C libraries round to different floats, one pixel apart.
    ("24050.46", "70742", "12.13:x 14.82:? 15.22:Left", "300"),
]


def native_driver(source, build):
    """Builds the native driver, or says why it cannot."""
    if not shutil.which("c++"):
        sys.exit("same pictures: no native C++ compiler to build the native side with (cmake/install-packages)")
    os.makedirs(build, exist_ok=True)
    # The tree may be another build's, lent to the web build (cmake/build_machine_tools.cmake): its lock
    # keeps two builds out of it at once, and it is configured only as far as the driver needs.
    with open(os.path.join(build, ".build-lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        configure = configure_command(source, build)
        if configure:
            done = subprocess.run(configure, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if done.returncode != 0:
                sys.exit(f"same pictures: cannot configure the native build in {build}:\n{done.stdout}")
        done = subprocess.run(["cmake", "--build", build, "--target", "vorkandelita-show-hashes"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit(f"same pictures: cannot build the native driver in {build}:\n{done.stdout}")
    return [os.path.join(build, "vorkandelita-show-hashes")]


def configure_command(source, build):
    """How to configure the native tree so that it builds the driver: from nothing, or, for a tree that
    does not build it (made before the option, or without the tests), with the option alone added, which
    changes nothing else of it; nothing for a tree that builds it."""
    cache = os.path.join(build, "CMakeCache.txt")
    if not os.path.exists(cache):
        return ["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                "-DBUILD_TESTING=OFF", "-DVK_SHOW_HASHES=ON", "-DVK_INSTALL=OFF"]
    with open(cache, encoding="utf-8", errors="replace") as f:
        if re.search(r"^(BUILD_TESTING|VK_SHOW_HASHES):BOOL=ON$", f.read(), re.MULTILINE):
            return None
    return ["cmake", "-S", source, "-B", build, "-DVK_SHOW_HASHES=ON"]


def hashes(command, run):
    done = subprocess.run(command + list(run), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=300)
    if done.returncode != 0:
        sys.exit(f"same pictures: {' '.join(command)} failed with status {done.returncode}: {done.stderr}")
    return done.stdout.splitlines()


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, build, web_driver = (os.path.abspath(a) for a in sys.argv[1:])
    native = native_driver(source, build)
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        sys.exit("same pictures: node is not installed")
    # Node 20's fetch cannot load a local .wasm; without it the module reads the file.
    web = [node, "--no-experimental-fetch", web_driver]
    failed = False
    for run in RUNS:
        a, b = hashes(native, run), hashes(web, run)
        what = f"start {run[0]} s, seed {run[1]}, keys \"{run[2]}\", until {run[3]} s"
        if a == b:
            print(f"same: {what}: {len(a) - 1} pictures, {a[-1]}")
            continue
        failed = True
        first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        print(f"DIFFERENT: {what}: native {len(a)} lines, web {len(b)}; first difference at line {first + 1}: "
              f"native {a[first] if first < len(a) else 'nothing'}, web {b[first] if first < len(b) else 'nothing'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
