"""Shared helpers of the reproduction drivers in bench/repro.

Each driver takes the korvalin binary to try as its first argument, makes
its games with korvalin-gamegen of this tree's build (the same fixtures
whichever binary is tried), prints one line per figure and removes its
scratch directory.
"""
import collections
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GAMEGEN = os.environ.get("GAMEGEN", str(ROOT / "build/default/korvalin-gamegen"))
F_SETPIPE_SZ = 1031
F_OFD_SETLK = 37
F_OFD_SETLKW = 38
PLAYER_SIZE = 126
LOG = "QZOPENG.DAT"
GAME_FILES = ["QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"]


def binary_from_argv():
    """The binary named by the first argument: a build directory stands for
    its korvalin; a korvalin.exe (the Windows build) is taken as it is."""
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} KORVALIN_BINARY")
    path = os.path.abspath(sys.argv[1])
    if os.path.isdir(path):
        path = os.path.join(path, "korvalin")
    if not os.path.isfile(path) or not (path.endswith(".exe") or os.access(path, os.X_OK)):
        sys.exit(f"no korvalin binary at {path}")
    return path


class Scratch:
    def __init__(self):
        self.path = Path(tempfile.mkdtemp(prefix="korvalin-repro."))
        os.chmod(self.path, 0o755)

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def gamegen(kind, directory, *args):
    subprocess.run([GAMEGEN, kind, str(directory), *map(str, args)], check=True,
                   stdout=subprocess.DEVNULL)


def new_game(directory, kind="demo", *args):
    """A game written by korvalin-gamegen KIND into DIRECTORY; its path."""
    gamegen(kind, directory, *args)
    return Path(directory)


def ofd_lock(fd, kind, start=0, length=0, wait=False):
    """Takes (or with F_UNLCK lets go) an open file description lock on
    LENGTH bytes from START (0: to the end of the file), as another program
    would; False when another holder refuses it."""
    try:
        fcntl.fcntl(fd, F_OFD_SETLKW if wait else F_OFD_SETLK,
                    struct.pack("hhqqi4x", kind, 0, start, length, 0))
        return True
    except OSError:
        return False


def real48(six):
    """The value of a six-byte real balance."""
    exponent = six[0]
    if exponent == 0:
        return 0.0
    mantissa = int.from_bytes(six[1:6], "little")
    sign = -1.0 if mantissa & (1 << 39) else 1.0
    mantissa &= (1 << 39) - 1
    return sign * (1.0 + mantissa / float(1 << 39)) * 2.0 ** (exponent - 129)


def balances(directory):
    data = Path(directory, "MIRVAULT.DAT").read_bytes()
    return {n: real48(data[6 * n - 6:6 * n]) for n in range(1, len(data) // 6 + 1)}


def set_name(directory, player, name):
    """Writes a length-prefixed name into player's record."""
    path = Path(directory, "QZDATA.DAT")
    data = bytearray(path.read_bytes())
    at = PLAYER_SIZE * player
    data[at:at + 42] = bytes([len(name)]) + name.ljust(41, b"\0")
    path.write_bytes(bytes(data))


def run(binary, cwd, *args, timeout=120, stdin=subprocess.DEVNULL, **popen):
    return subprocess.run([binary, *args], cwd=cwd, capture_output=True,
                          timeout=timeout, stdin=stdin, **popen)


def traced(binary, cwd, *strace_args, trace="/dev/null", follow=False, **popen):
    """A run under strace with STRACE_ARGS (an -e inject=... or trace=...),
    its trace written to TRACE; following forks with FOLLOW."""
    command = ["strace", *(["-f"] if follow else []), "-o", str(trace), *strace_args, binary]
    return subprocess.run(command, cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL, **popen)


def probe_calls(binary, scratch, calls):
    """The calls named by CALLS (strace's trace=) of an undisturbed run on a
    fresh demo game in SCRATCH: for each traced line, the call's name, its
    ordinal among the calls of that name (as strace's when= counts) and the
    line. For finding the one call a later run's fault is injected into."""
    game = new_game(scratch / "probe")
    trace = scratch / "probe.strace"
    traced(binary, game, "-e", f"trace={calls}", trace=trace)
    counts = collections.Counter()
    found = []
    for line in trace.read_text().splitlines():
        name = line.split("(", 1)[0]
        counts[name] += 1
        found.append((name, counts[name], line))
    return found


class Tally:
    """The exit statuses and the award lines of a number of runs."""

    def __init__(self):
        self.statuses = collections.Counter()
        self.awards = 0

    def add(self, proc, out=None):
        self.statuses[proc.returncode] += 1
        self.awards += (proc.stdout if out is None else out).count(b"Awarding")
        return proc

    def __str__(self):
        return f"run statuses {dict(sorted(self.statuses.items()))}"


class OtherProgram:
    """This driver run again as another program, `DRIVER FLAG ARGS... STOP`,
    which acts on the game until the file STOP appears and then prints its
    figures; finish() makes STOP and returns what it printed."""

    def __init__(self, stop, flag, *args):
        self.stop = Path(stop)
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(sys.argv[0]), flag,
                                      *map(str, args), str(self.stop)],
                                     stdout=subprocess.PIPE, text=True)

    def finish(self):
        self.stop.touch()
        return self.proc.communicate()[0]


def first_line(data, width=200):
    """Standard error's (or another output's) first line, cut to WIDTH."""
    lines = data.decode(errors="replace").strip().splitlines()
    return (lines[0] if lines else "(nothing)")[:width]


class BlockedRun:
    """A run whose report goes into a 4096-byte pipe nobody reads, so that it
    stops part way through its players, holding its files and locks, until
    drain() takes the report."""

    def __init__(self, binary, cwd, *args):
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
        self.read_end = read_end
        self.proc = subprocess.Popen([binary, *args], cwd=cwd, stdout=write_end,
                                     stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        os.close(write_end)
        deadline = time.time() + 10
        while time.time() < deadline:
            if self.proc.poll() is not None:
                break
            try:
                wchan = Path(f"/proc/{self.proc.pid}/wchan").read_text()
                state = Path(f"/proc/{self.proc.pid}/stat").read_text().split()[2]
            except OSError:
                break
            if state == "S" and "pipe" in wchan:
                return
            time.sleep(0.002)
        self.blocked = False

    def drain(self):
        out = b""
        while True:
            chunk = os.read(self.read_end, 65536)
            if not chunk:
                break
            out += chunk
        os.close(self.read_end)
        err = self.proc.stderr.read()
        self.proc.wait()
        return self.proc.returncode, out, err


def status_text(code):
    return f"signal {-code}" if code < 0 else str(code)
