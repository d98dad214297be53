#!/usr/bin/env python3
"""A file system that keeps no locks (an NFS mount without its lock
service), made by strace: the call that takes the run's lock (flock, or the
fcntl write lock far past the bank's end) fails with ENOLCK. Found from an
undisturbed traced run on a copy. Figures: the status and standard error,
and whether the game's files changed."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from common import GAME_FILES, Scratch, binary_from_argv, first_line, new_game, probe_calls, traced


def run_lock_call(binary, scratch):
    for name, ordinal, line in probe_calls(binary, scratch, "fcntl,flock"):
        if name == "flock" or ("F_WRLCK" in line and "l_start=9223372036854775807" in line):
            return name, ordinal, line.split(" = ")[0]
    raise SystemExit("no run lock seen")


def main():
    binary = binary_from_argv()
    with Scratch() as scratch:
        name, ordinal, call = run_lock_call(binary, scratch)
        game = new_game(scratch / "game")
        before = {f: (game / f).read_bytes() for f in GAME_FILES}
        proc = traced(binary, game, "-e", f"inject={name}:error=ENOLCK:when={ordinal}")
        changed = [f for f in GAME_FILES if (game / f).read_bytes() != before[f]]
        print(f"ENOLCK on {call}: status {proc.returncode}, files changed {changed}; "
              f"stderr: {first_line(proc.stderr)}")


main()
