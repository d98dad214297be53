#!/usr/bin/env python3
"""Another program appending to QZOPENG.DAT while runs write to it.

dos    it appends as a DOS program does: under a write lock on the whole log
       (taken waiting, F_OFD_SETLKW) it writes its line over the final 1Ah
       among the last 128 bytes, or at the end when there is none, and a new
       1Ah after it, then waits half a millisecond
plain  it appends with O_APPEND and no lock

dos-held  ten rounds: a run held part way (its report in a full pipe), one
       line appended DOS-style while it is held, the run let go

Otherwise ten runs of a game with 149 paid players go one after the other while it
appends. Then: of the runs' lines (award lines in their reports) and of the
other program's, how many are in the log before its first 1Ah (what a reader
that stops at the mark sees) and how many anywhere in it.
"""
import fcntl
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from common import BlockedRun, OtherProgram, Scratch, Tally, binary_from_argv, new_game, ofd_lock, run

EOF_MARK = b"\x1a"


def dos_append(fd, line):
    ofd_lock(fd, fcntl.F_WRLCK, wait=True)
    size = os.fstat(fd).st_size
    tail_at = max(0, size - 128)
    tail = os.pread(fd, size - tail_at, tail_at)
    mark = tail.rfind(EOF_MARK)
    at = tail_at + mark if mark >= 0 else size
    os.pwrite(fd, line + EOF_MARK, at)
    ofd_lock(fd, fcntl.F_UNLCK, wait=True)


def held_rounds(binary, scratch):
    """Ten rounds of: a run held part way, one DOS-style line appended while it
    is held, the run let go."""
    game = new_game(scratch / "dos-held", "bench", 2000, 149)
    log = game / "QZOPENG.DAT"
    fd = os.open(log, os.O_RDWR)
    tally = Tally()
    for i in range(10):
        held = BlockedRun(binary, game)
        dos_append(fd, b"OTHER %06d\r\n" % i)
        _, out, _ = held.drain()
        tally.add(held.proc, out)
    os.close(fd)
    report("dos-held", log.read_bytes(), tally, 10)


def report(mode, data, tally, other_lines):
    visible = data.split(EOF_MARK)[0]
    print(f"{mode}: {tally}; "
          f"run lines: {tally.awards} written, {visible.count(b'Wages paid to')} visible before the first 1Ah, "
          f"{data.count(b'Wages paid to')} in the file; "
          f"other program's lines: {other_lines} written, {visible.count(b'OTHER ')} visible, "
          f"{data.count(b'OTHER ')} in the file; 1Ah bytes in the log: {data.count(EOF_MARK)}")


def append_loop(mode, path, stop):
    count = 0
    fd = os.open(path, (os.O_RDWR if mode == "dos" else os.O_WRONLY | os.O_APPEND))
    while not os.path.exists(stop):
        line = b"OTHER %06d\r\n" % count
        if mode == "plain":
            os.write(fd, line)
        else:
            dos_append(fd, line)
            time.sleep(0.0005)
        count += 1
    print(count)


def main():
    if sys.argv[1] == "--append":
        append_loop(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    binary = binary_from_argv()
    modes = sys.argv[2:] or ["dos-held", "dos", "plain"]
    with Scratch() as scratch:
        for mode in modes:
            if mode == "dos-held":
                held_rounds(binary, scratch)
                continue
            game = new_game(scratch / mode, "bench", 2000, 149)
            log = game / "QZOPENG.DAT"
            other = OtherProgram(scratch / f"stop-{mode}", "--append", mode, log)
            while log.stat().st_size == 0:
                time.sleep(0.001)
            tally = Tally()
            for _ in range(10):
                tally.add(run(binary, game))
            other_lines = int(other.finish())
            report(mode, log.read_bytes(), tally, other_lines)


main()
