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
import fcntl
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from common import OtherProgram, Scratch, Tally, binary_from_argv, new_game, ofd_lock, traced


def locker(path, stop):
    fd = os.open(path, os.O_RDWR)
    holds = broken = 0
    written = b""
    while not os.path.exists(stop):
        size = os.fstat(fd).st_size
        if ofd_lock(fd, fcntl.F_WRLCK, size):
            holds += 1
            time.sleep(0.03)
            grown = os.fstat(fd).st_size
            if grown != size:
                broken += 1
                written += os.pread(fd, grown - size, size)
            ofd_lock(fd, fcntl.F_UNLCK, size)
        time.sleep(0.005)
    print(holds, broken, written.decode(errors="replace").replace("\r\n", "|"))


def main():
    if sys.argv[1] == "--locker":
        locker(sys.argv[2], sys.argv[3])
        return
    binary = binary_from_argv()
    with Scratch() as scratch:
        game = new_game(scratch / "game")
        other = OtherProgram(scratch / "stop", "--locker", game / "QZOPENG.DAT")
        tally = Tally()
        for _ in range(5):
            tally.add(traced(binary, game, "-e", "inject=pwrite64,pwritev2:delay_enter=20000",
                             follow=True))
        holds, broken, written = other.finish().split(" ", 2)
        print(f"{tally}, {tally.awards} award lines; "
              f"the other program's holds: {holds}, written into while held: {broken} "
              f"({written.strip()[:160]!r})")


main()
