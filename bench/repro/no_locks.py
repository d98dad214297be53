#!/usr/bin/env python3
"""A file system that keeps no locks (an NFS mount without its lock
service), made by strace: the call that takes the run's lock (flock, or the
fcntl write lock far past the bank's end) fails with ENOLCK. Found from an
undisturbed traced run on a copy. Figures: the status and standard error,
and whether the game's files changed."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from common import Scratch, binary_from_argv, gamegen

GAME_FILES = ["QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"]


def run_lock_call(binary, scratch):
    game = scratch / "probe"
    gamegen("demo", game)
    trace = scratch / "probe.strace"
    subprocess.run(["strace", "-o", str(trace), "-e", "trace=fcntl,flock", binary], cwd=game,
                   capture_output=True, stdin=subprocess.DEVNULL)
    counts = {}
    for line in trace.read_text().splitlines():
        name = line.split("(", 1)[0]
        counts[name] = counts.get(name, 0) + 1
        if name == "flock" or ("F_WRLCK" in line and "l_start=9223372036854775807" in line):
            return name, counts[name], line.split(" = ")[0]
    raise SystemExit("no run lock seen")


def main():
    binary = binary_from_argv()
    with Scratch() as scratch:
        name, ordinal, call = run_lock_call(binary, scratch)
        game = scratch / "game"
        gamegen("demo", game)
        before = {f: (game / f).read_bytes() for f in GAME_FILES}
        proc = subprocess.run(["strace", "-o", "/dev/null", "-e",
                               f"inject={name}:error=ENOLCK:when={ordinal}", binary],
                              cwd=game, capture_output=True, stdin=subprocess.DEVNULL)
        changed = [f for f in GAME_FILES if (game / f).read_bytes() != before[f]]
        print(f"ENOLCK on {call}: status {proc.returncode}, files changed {changed}; "
              f"stderr: {proc.stderr.decode(errors='replace').strip()[:200]}")


main()
