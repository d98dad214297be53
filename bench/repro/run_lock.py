#!/usr/bin/env python3
"""One run per game by every path.

rename    a run is held part way (its report in a full pipe); KORVALIN.CFG is
          saved anew by rename, as editors and sed -i do; a second run starts
rewrite   the same with KORVALIN.CFG deleted and written anew
bank      the same with MIRVAULT.DAT saved anew by rename (a copy of it as it
          stands while the run is held); the held run's later deposits go to
          the old, unlinked file, so "times paid" counts the second run's
nodes     8 node directories, each with its own KORVALIN.CFG and symbolic
          links to one shared game; 20 rounds of 8 runs at once (160 runs)
hardlinks the same with hard links, 20 rounds of 8

For each: the statuses, players paid twice (rename, rewrite) or the deposits
counted from the balances against the award lines of the reports and the log
lines written (nodes, hardlinks).
"""
import collections
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from common import GAME_FILES, BlockedRun, Scratch, Tally, balances, binary_from_argv, new_game, run, status_text


def awards(binary, scratch):
    """Each player's award from one undisturbed run on a fresh copy."""
    ref = new_game(scratch / "reference", "bench", 2000, 149)
    before = balances(ref)
    run(binary, ref)
    after = balances(ref)
    return before, {n: after[n] - before[n] for n in after if after[n] != before[n]}


def times_paid(start, award, directory):
    now = balances(directory)
    counts = collections.Counter(round((now[n] - start[n]) / award[n]) for n in award)
    return dict(sorted(counts.items()))


def replaced_config(binary, scratch, how):
    start, award = awards(binary, scratch)
    game = new_game(scratch / how, "bench", 2000, 149)
    first = BlockedRun(binary, game)
    config = game / "KORVALIN.CFG"
    text = config.read_bytes()
    if how == "bank":
        bank = game / "MIRVAULT.DAT"
        (game / "MIRVAULT.DAT.new").write_bytes(bank.read_bytes())
        os.rename(game / "MIRVAULT.DAT.new", bank)
    elif how == "rename":
        (game / "KORVALIN.CFG.new").write_bytes(text)
        os.rename(game / "KORVALIN.CFG.new", config)
    else:
        config.unlink()
        config.write_bytes(text)
    second = run(binary, game)
    code, out, err = first.drain()
    paid = times_paid(start, award, game)
    print(f"{how}: held run {status_text(code)} ({out.count(b'Awarding')} award lines), "
          f"second run {status_text(second.returncode)} ({second.stdout.count(b'Awarding')} award lines); "
          f"players by times paid {paid}; second run stderr: "
          f"{second.stderr.decode(errors='replace').strip()[:160]!r}")


def node_games(binary, scratch, link):
    start, award = awards(binary, scratch)
    shared = new_game(scratch / f"shared-{link}", "bench", 2000, 149)
    nodes = []
    for i in range(8):
        node = scratch / f"node{i}-{link}"
        node.mkdir()
        shutil.copy(shared / "KORVALIN.CFG", node / "KORVALIN.CFG")
        for name in GAME_FILES:
            if link == "symlinks":
                os.symlink(shared / name, node / name)
            else:
                os.link(shared / name, node / name)
        nodes.append(node)
    tally = Tally()
    stopped_after_paying = 0
    for _ in range(20):
        procs = [subprocess.Popen([binary], cwd=node, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
                 for node in nodes]
        for proc in procs:
            out, _ = proc.communicate()
            tally.add(proc, out)
            if proc.returncode != 0 and b"Awarding" in out:
                stopped_after_paying += 1
    now = balances(shared)
    deposits = sum(round((now[n] - start[n]) / award[n]) for n in award)
    log_lines = (shared / "QZOPENG.DAT").read_bytes().count(b"\r\n")
    print(f"{link}: 160 runs, statuses {dict(sorted(tally.statuses.items()))}, "
          f"{stopped_after_paying} stopped with a failure after paying some players; "
          f"deposits {deposits}, award lines {tally.awards}, log lines {log_lines} "
          f"(one run's worth is 149)")


def main():
    binary = binary_from_argv()
    cases = sys.argv[2:] or ["rename", "rewrite", "bank", "nodes", "hardlinks"]
    with Scratch() as scratch:
        for case in cases:
            sub = scratch / case
            sub.mkdir()
            if case in ("rename", "rewrite", "bank"):
                replaced_config(binary, sub, case)
            else:
                node_games(binary, sub, "symlinks" if case == "nodes" else "hardlinks")


main()
