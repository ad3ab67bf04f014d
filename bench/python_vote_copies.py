"""How many copies of the vote matrix the Python package holds while it writes a run.

    build-python/venv/bin/python bench/python_vote_copies.py [--legislators 1800]
        [--rollcalls 20000]

zelk.fit turns its input into one matrix of vote digits (one byte a vote) and hands
it to the import writer, which writes the vote file from it row by row; the core then
reads its own tables from that file. This measures the process's peak resident memory
while the run folder is written (the kernel's high-water mark, reset just before),
against the size of the matrix: a rise near zero means the matrix is not copied again
on its way to the vote file.
"""

from __future__ import annotations

import argparse
import os
import tempfile

import numpy as np

from zelk import _core


def high_water_kb() -> int:
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM in /proc/self/status")


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--legislators", type=int, default=1800)
    p.add_argument("--rollcalls", type=int, default=20000)
    a = p.parse_args()
    n, m = a.legislators, a.rollcalls
    rng = np.random.default_rng(1)
    digits = np.empty((n, m), dtype=np.uint8)
    for i in range(n):
        digits[i] = rng.choice(np.array([1, 6, 9], dtype=np.uint8), size=m, p=[0.45, 0.45, 0.1])
    ids = [f"L{i}" for i in range(n)]
    settings = {"votes_name": "votes", "dims": 2, "iterations": 10, "min_votes": 10,
                "cutoff": "0.025", "window": 5, "polarity": [], "title": "copies"}
    with tempfile.TemporaryDirectory() as t:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        before = high_water_kb()
        _core.write_run(os.path.join(t, "run"), settings, ids, ids, [], [[] for _ in ids], [],
                        [[] for _ in range(m)], digits)
        rise = (high_water_kb() - before) / 1e3
    matrix = digits.nbytes / 1e6
    print(f"{n} x {m}: vote matrix {matrix:.1f} MB; peak rise while the run folder is "
          f"written {rise:.1f} MB = {rise / matrix:.2f} matrices beyond the caller's")


if __name__ == "__main__":
    main()
