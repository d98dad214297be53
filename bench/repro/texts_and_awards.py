#!/usr/bin/env python3
"""Configurations that --check should flag and whose run should stop before
paying a player it cannot finish. On the demo game (player 3 has a balance
of 0; players 2 and 3 are paid first):

long-log   a log line of 32,760 bytes with @ (any name of more than 7 bytes
           takes it past the 32,767-byte bound)
long-msg   a message of 32,764 bytes with @: an award text of more than 3 bytes
           takes it past the bound (player 2 gets 2500, player 3 1302.5)
huge       a fixed award of 1E308, beyond what a balance can hold
tiny       a fixed award of 1E-40, which a zero balance cannot take

For each: the status of --check and its warning lines, the status of the
run, its lines on standard error, and what it changed (balances, message
file, log).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from common import Scratch, balances, binary_from_argv, new_game, run

CASES = {
    "long-log": ["0", "500", "XP", "2.5", "100", "Your wages of @ credits are in the bank.",
                 "A" * 32759 + "@"],
    "long-msg": ["0", "500", "XP", "2.5", "100", "A" * 32763 + "@", "Wages paid to @"],
    "huge": ["0", "500", "SET", "0", "1E308", "Your wages of @ credits are in the bank.",
             "Wages paid to @"],
    "tiny": ["0", "500", "SET", "0", "1E-40", "Your wages of @ credits are in the bank.",
             "Wages paid to @"],
}


def short(text):
    text = text.decode(errors="replace").strip()
    return " | ".join(line[:150] for line in text.splitlines()) or "(nothing)"


def main():
    binary = binary_from_argv()
    with Scratch() as scratch:
        for name in sys.argv[2:] or CASES:
            game = new_game(scratch / name)
            (game / "KORVALIN.CFG").write_bytes("\r\n".join(CASES[name]).encode() + b"\r\n")
            check = run(binary, game, "--check")
            warnings = [l for l in check.stderr.decode(errors="replace").splitlines()]
            start = balances(game)
            files = {f: (game / f).read_bytes() for f in ("QZSMF.DAT", "QZOPENG.DAT")}
            result = run(binary, game)
            now = balances(game)
            changed = [n for n in now if now[n] != start.get(n, 0.0)]
            rewritten = [f for f in files if (game / f).read_bytes() != files[f]]
            print(f"{name}: --check status {check.returncode}, {len(warnings)} lines on stderr "
                  f"{[w[:110] for w in warnings if 'warning' in w or 'error' in w.lower()][:2]}; "
                  f"run status {result.returncode}, "
                  f"players paid (balance changed) {changed}, files changed {rewritten}; "
                  f"run stderr: {short(result.stderr)[:300]}")


main()
