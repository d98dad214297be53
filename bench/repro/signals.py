#!/usr/bin/env python3
"""Signals from outside during a run: a run is held part way (its report in
a full pipe), the signal is sent, the report is taken. For each signal: how
the process ended (status, or the signal that killed it), whether the report
has its "Interrupted before player N" line and standard error its line, and
the award lines in the report. SIGTERM is one that was deferred before; PIPE and XFSZ are ignored (the
failed write reports them), URG's default ignores it; SEGV, ABRT and SYS, a
program's own faults, keep their default and end it.
"""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
from common import BlockedRun, Scratch, binary_from_argv, new_game, status_text

SIGNALS = [("TERM", signal.SIGTERM), ("PWR", signal.SIGPWR), ("IO", signal.SIGIO),
           ("STKFLT", signal.SIGSTKFLT), ("RTMIN", signal.SIGRTMIN),
           ("RTMIN+7", signal.SIGRTMIN + 7), ("RTMAX", signal.SIGRTMAX),
           ("PIPE", signal.SIGPIPE), ("XFSZ", signal.SIGXFSZ), ("URG", signal.SIGURG),
           ("SEGV", signal.SIGSEGV), ("ABRT", signal.SIGABRT), ("SYS", signal.SIGSYS)]


def main():
    binary = binary_from_argv()
    with Scratch() as scratch:
        for name, number in SIGNALS:
            game = new_game(scratch / name, "bench", 2000, 149)
            held = BlockedRun(binary, game)
            os.kill(held.proc.pid, number)
            code, out, err = held.drain()
            interrupted = b"Interrupted before player" in out
            print(f"SIG{name} ({int(number)}): ended {status_text(code)}, "
                  f"interrupted line {'yes' if interrupted else 'no'}, "
                  f"{out.count(b'Awarding')} award lines, "
                  f"stderr: {err.decode(errors='replace').strip()[:100] or '(nothing)'}")


main()
