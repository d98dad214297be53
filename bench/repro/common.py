"""Shared helpers of the reproduction drivers in bench/repro.

Each driver takes the korvalin binary to try as its first argument, makes
its games with korvalin-gamegen of this tree's build (the same fixtures
whichever binary is tried), prints one line per figure and removes its
scratch directory.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GAMEGEN = os.environ.get("GAMEGEN", str(ROOT / "build/default/korvalin-gamegen"))
F_SETPIPE_SZ = 1031
PLAYER_SIZE = 126
LOG = "QZOPENG.DAT"


def binary_from_argv():
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} KORVALIN_BINARY")
    path = os.path.abspath(sys.argv[1])
    if os.path.isdir(path):
        path = os.path.join(path, "korvalin")
    if not os.access(path, os.X_OK):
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


def run(binary, cwd, *args, timeout=120, stdin=subprocess.DEVNULL):
    return subprocess.run([binary, *args], cwd=cwd, capture_output=True,
                          timeout=timeout, stdin=stdin)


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
