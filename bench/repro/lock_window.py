#!/usr/bin/env python3
"""Another program's lock on the log's end, taken while a run is between
looking at the end and writing its line. Every pwrite64 and pwritev2 of the
run is delayed 20 ms by strace (the window made wide); meanwhile another
program keeps taking a write lock on the log from its end on (F_OFD_SETLK,
start at the size it sees, to the end of the file), holds it 30 ms, looks
whether the file grew while it held the lock, lets it go and waits 5 ms.

Five runs of the demo game, one after the other. Figures: the runs'
statuses, their award lines, the holds taken, and the holds during which a
line was written into the locked range (and the bytes so written)."""
import collections
import fcntl
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from common import Scratch, binary_from_argv, gamegen

F_OFD_SETLK = 37


def lock(fd, kind, start):
    try:
        fcntl.fcntl(fd, F_OFD_SETLK, struct.pack("hhqqi4x", kind, 0, start, 0, 0))
        return True
    except OSError:
        return False


def locker(path, stop):
    fd = os.open(path, os.O_RDWR)
    holds = broken = 0
    written = b""
    while not os.path.exists(stop):
        size = os.fstat(fd).st_size
        if lock(fd, fcntl.F_WRLCK, size):
            holds += 1
            time.sleep(0.03)
            grown = os.fstat(fd).st_size
            if grown != size:
                broken += 1
                written += os.pread(fd, grown - size, size)
            lock(fd, fcntl.F_UNLCK, size)
        time.sleep(0.005)
    print(holds, broken, written.decode(errors="replace").replace("\r\n", "|"))


def main():
    if sys.argv[1] == "--locker":
        locker(sys.argv[2], sys.argv[3])
        return
    binary = binary_from_argv()
    with Scratch() as scratch:
        game = scratch / "game"
        gamegen("demo", game)
        stop = scratch / "stop"
        other = subprocess.Popen([sys.executable, __file__, "--locker", str(game / "QZOPENG.DAT"), str(stop)],
                                 stdout=subprocess.PIPE, text=True)
        statuses = collections.Counter()
        awards = 0
        for _ in range(5):
            proc = subprocess.run(["strace", "-f", "-o", "/dev/null",
                                   "-e", "inject=pwrite64,pwritev2:delay_enter=20000", binary],
                                  cwd=game, capture_output=True, stdin=subprocess.DEVNULL)
            statuses[proc.returncode] += 1
            awards += proc.stdout.count(b"Awarding")
        stop.touch()
        holds, broken, written = other.communicate()[0].split(" ", 2)
        print(f"run statuses {dict(sorted(statuses.items()))}, {awards} award lines; "
              f"the other program's holds: {holds}, written into while held: {broken} "
              f"({written.strip()[:160]!r})")


main()
