#!/usr/bin/env python3
"""Another program's lock on a player record, taken while a run is between
looking at the record and reading it. Every pread64 of the run is delayed
20 ms by strace; meanwhile another program keeps taking a write lock on
player 3's record (F_OFD_SETLK on its 126 bytes), writes a half-made record
under it (the name "TORN"), holds it 40 ms, puts the record back, lets the
lock go and waits 10 ms.

Twenty runs of the demo game, one after the other. Figures: the runs'
statuses, the holds taken, and the award lines that name "TORN" (the run
paid from a record another program held locked mid-update)."""
import fcntl
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from common import PLAYER_SIZE, OtherProgram, Scratch, Tally, binary_from_argv, new_game, ofd_lock, traced

PLAYER = 3


def lock(fd, kind):
    return ofd_lock(fd, kind, PLAYER * PLAYER_SIZE, PLAYER_SIZE)


def locker(path, stop):
    fd = os.open(path, os.O_RDWR)
    at = PLAYER * PLAYER_SIZE
    good = os.pread(fd, PLAYER_SIZE, at)
    torn = bytes([4]) + b"TORN" + good[5:]
    holds = 0
    while not os.path.exists(stop):
        if lock(fd, fcntl.F_WRLCK):
            holds += 1
            os.pwrite(fd, torn, at)
            time.sleep(0.04)
            os.pwrite(fd, good, at)
            lock(fd, fcntl.F_UNLCK)
        time.sleep(0.01)
    print(holds)


def main():
    if sys.argv[1] == "--locker":
        locker(sys.argv[2], sys.argv[3])
        return
    binary = binary_from_argv()
    with Scratch() as scratch:
        game = new_game(scratch / "game")
        other = OtherProgram(scratch / "stop", "--locker", game / "QZDATA.DAT")
        tally = Tally()
        torn = 0
        for _ in range(20):
            proc = tally.add(traced(binary, game, "-e", "inject=pread64:delay_enter=20000", follow=True))
            torn += proc.stdout.count(b"Awarding TORN")
        holds = other.finish().strip()
        print(f"{tally}, {tally.awards} award lines; "
              f"the other program's holds: {holds}; award lines naming TORN: {torn}")


main()
