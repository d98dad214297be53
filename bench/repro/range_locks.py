#!/usr/bin/env python3
"""Another program's lock on a range the run is about to use, on the demo
game (player 3 is paid second, its message going into slot 4):

slot   an exclusive lock on message slot 4 (bytes 744 to 929 of QZSMF.DAT)
log    an exclusive lock on the log from its end on (64 KiB from byte 54)

With a korvalin.exe the run goes under Wine and the lock is taken by
range_locker.exe (LockFileEx, built here with MinGW-w64), in a Wine prefix
of its own made for the purpose; otherwise the lock is an open file
description lock (F_OFD_SETLK) of this driver's. Figures: the status, the
players whose balance changed, the message slots written and the log lines
added, and the first line on standard error.

  bench/repro/range_locks.py KORVALIN_BINARY_OR_EXE
"""
import fcntl
import os
import struct
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from common import Scratch, balances, binary_from_argv, first_line, new_game, ofd_lock

SLOT = 186
CASES = {"slot": ("QZSMF.DAT", 4 * SLOT, SLOT), "log": ("QZOPENG.DAT", 54, 65536)}


def occupied(directory):
    data = Path(directory, "QZSMF.DAT").read_bytes()
    slots = []
    for n in range(1, len(data) // SLOT):
        recipient = struct.unpack_from("<h", data, n * SLOT + 161)[0]
        if recipient not in (0, -1):
            slots.append(n)
    return slots


def main():
    binary = binary_from_argv()
    windows = binary.endswith(".exe")
    with Scratch() as scratch:
        env = dict(os.environ, WINEPREFIX=str(scratch / "wineprefix"), WINEDEBUG="-all")
        if windows:
            locker = scratch / "range_locker.exe"
            subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-o", str(locker),
                            os.path.join(os.path.dirname(__file__), "range_locker.c")], check=True)
            subprocess.run(["wineboot", "-i"], env=env, capture_output=True)
        for case in sys.argv[2:] or CASES:
            name, offset, length = CASES[case]
            game = new_game(scratch / case)
            start = balances(game)
            slots = occupied(game)
            log_lines = (game / "QZOPENG.DAT").read_bytes().count(b"\r\n")
            if windows:
                holder = subprocess.Popen(["wine", str(locker), name, str(offset), str(length)], cwd=game,
                                          env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                said = holder.stdout.readline().strip()
                command = ["wine", binary]
            else:
                fd = os.open(game / name, os.O_RDWR)
                ofd_lock(fd, fcntl.F_WRLCK, offset, length)
                said = "locked"
                command = [binary]
            result = subprocess.run(command, cwd=game, env=env, capture_output=True, stdin=subprocess.DEVNULL)
            if windows:
                holder.stdin.close()
                holder.wait()
            else:
                os.close(fd)
            now = balances(game)
            paid = [n for n in now if now[n] != start.get(n, 0.0)]
            new_slots = [s for s in occupied(game) if s not in slots]
            added = (game / "QZOPENG.DAT").read_bytes().count(b"\r\n") - log_lines
            print(f"{case} ({said}): status {result.returncode}; balances changed {paid}; "
                  f"slots written {new_slots}; log lines added {added}; "
                  f"stderr: {first_line(result.stderr, 160)}")
        if windows:
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True)


main()
