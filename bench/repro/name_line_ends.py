#!/usr/bin/env python3
"""A player's name with CR LF in it, as a player may type one into the
player file: player 2 is named "Ann\\r\\nWages paid to Mallory" in the demo
game. The log's lines after the run, and whether a line "Wages paid to
Mallory" stands on its own there; the report's award line for player 2.

Then a game file with no write permission for anyone (QZOPENG.DAT mode 0444)
in a directory of root's, the run as root: status, and whether the log was
written."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from common import Scratch, binary_from_argv, new_game, run, set_name

NAME = b"Ann\r\nWages paid to Mallory"


def main():
    binary = binary_from_argv()
    with Scratch() as scratch:
        game = new_game(scratch / "crlf")
        set_name(game, 2, NAME)
        result = run(binary, game)
        lines = (game / "QZOPENG.DAT").read_bytes().split(b"\r\n")
        forged = sum(1 for l in lines if l == b"Wages paid to Mallory")
        report = [l for l in result.stdout.split(b"\r\n") if b"Mallory" in l or l.startswith(b"Awarding Ann")]
        print(f"crlf: run status {result.returncode}; log lines {[l for l in lines if l][2:4]}; "
              f"forged line on its own: {forged}; report lines with the name {report[:2]}")

        game = new_game(scratch / "readonly")
        log = game / "QZOPENG.DAT"
        os.chmod(log, 0o444)
        size = log.stat().st_size
        result = run(binary, game)
        print(f"0444 log, run as uid {os.getuid()}: status {result.returncode}, "
              f"log {size} -> {log.stat().st_size} bytes; "
              f"stderr: {result.stderr.decode(errors='replace').strip()[:200] or '(nothing)'}")


main()
