#!/usr/bin/env python3
"""A log line cut short by the file size limit, and a line another program
appends while the run is about to take the torn line out again.

The demo game's log is filled to 10 bytes under 8 KiB and the run gets a
file size limit of 8 KiB (RLIMIT_FSIZE; the other program has none), so
player 2's log line is torn after 10 bytes and the run stops with 61.
strace delays one call of the run by 300 ms; the other program, as soon as
the log reaches 8 KiB (the torn bytes are in), appends "OTHER LINE" CR LF
with O_APPEND. The call delayed:

retry     the write of the rest of the line that follows the torn one (and
          fails): the other program's line is in before the run looks at
          the log's size to decide whether to take the torn bytes out
truncate  the ftruncate itself; the other program waits 100 ms after the
          torn bytes are in, so its line comes after the run has looked at
          the size and before the ftruncate

Figures: the run's status, the log's size, whether the other program's line
and the torn bytes are still in the log."""
import os
import resource
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from common import Scratch, binary_from_argv, first_line, new_game, probe_calls, traced

LIMIT = 8192
OTHER = b"OTHER LINE\r\n"


def first_log_write(binary, scratch):
    """The name of the call that writes the first log line and its ordinal
    among the calls of that name, from an undisturbed run on a copy."""
    for name, ordinal, line in probe_calls(binary, scratch, "pwrite64,pwritev2"):
        if "Wages paid" in line:
            return name, ordinal
    raise SystemExit("no log write seen")


def main():
    binary = binary_from_argv()
    with Scratch() as scratch:
        name, ordinal = first_log_write(binary, scratch)
        for case in sys.argv[2:] or ["retry", "truncate"]:
            inject = (f"inject={name}:delay_enter=300000:when={ordinal + 1}" if case == "retry"
                      else "inject=ftruncate:delay_enter=300000")
            one_case(binary, scratch / case, case, inject, 0.0 if case == "retry" else 0.1)


def one_case(binary, game, case, inject, wait):
    new_game(game)
    log = game / "QZOPENG.DAT"
    log.write_bytes(b"x" * (LIMIT - 12) + b"\r\n")
    appended = []

    def other():
        deadline = time.time() + 10
        while time.time() < deadline:
            if log.stat().st_size >= LIMIT:
                time.sleep(wait)
                fd = os.open(log, os.O_WRONLY | os.O_APPEND)
                os.write(fd, OTHER)
                os.close(fd)
                appended.append(True)
                return
            time.sleep(0.0005)

    thread = threading.Thread(target=other)
    thread.start()
    limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))
    proc = traced(binary, game, "-e", inject, preexec_fn=limit)
    thread.join()
    data = log.read_bytes()
    print(f"{case}: run status {proc.returncode}; other line appended: {bool(appended)}; log {len(data)} bytes; "
          f"other line in it: {data.count(OTHER)}; torn bytes 'Wages paid' in it: {data.count(b'Wages paid')}; "
          f"stderr: {first_line(proc.stderr, 120)}")


main()
