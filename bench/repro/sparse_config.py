#!/usr/bin/env python3
"""A KORVALIN.CFG of 8 GiB that is a hole of 00h bytes with the seven lines
at its end (a sparse file: it takes no disk space). For --check and a run:
the status, the seconds taken and the first line on standard error."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from common import Scratch, binary_from_argv, first_line, new_game, run

SIZE = 8 << 30


def main():
    binary = binary_from_argv()
    with Scratch() as scratch:
        game = new_game(scratch / "game")
        config = game / "KORVALIN.CFG"
        text = config.read_bytes()
        with open(config, "r+b") as f:
            f.truncate(0)
            f.seek(SIZE - len(text))
            f.write(text)
        for args in (["--check"], []):
            start = time.monotonic()
            try:
                result = run(binary, game, *args, timeout=200)
                status = result.returncode
                err = first_line(result.stderr)
                paid = result.stdout.count(b"Awarding")
            except Exception as e:  # the timeout
                status, err, paid = "timeout", str(e)[:200], 0
            took = time.monotonic() - start
            print(f"{' '.join(args) or 'run'}: status {status} after {took:.2f} s, {paid} award lines; "
                  f"stderr: {err}")


main()
