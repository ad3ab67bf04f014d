"""zelk.fit against `zelk fit`, side by side in one run, on a House-sized wide table.

    build-python/venv/bin/python bench/python_fit.py build-test/zelk [--threads 4]
        [--legislators 440] [--rollcalls 1000] [--dims 2] [--repeats 3]

Both run the same votes with the same seed and settings: the command line from the
wide CSV (its whole process: start, import, run, export), the package from the same
table as a pandas data frame (conversion, run directory, run, tables read back).
Prints the wall times (median of the repeats, the two taken in turn, which first
alternating), their ratio and the median of the ratios pair by pair, the core's own
run time on each side (fit.json) and what lies outside it, the CPU time of each,
the final fit of each (which must agree figure for figure), and the package's
memory beyond the core: the peak of what Python allocates during zelk.fit
(tracemalloc, numpy's arrays included) against one copy of the vote matrix in the
vote file's one byte a vote.
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import resource
import time
import tracemalloc

import numpy as np
import pandas as pd

import zelk


def planted(n: int, m: int, dims: int, seed: int) -> pd.DataFrame:
    """Planted votes (5 % flipped, 5 % missing) as a wide data frame of codes 1, 6, 9."""
    rng = np.random.default_rng(seed)
    x = rng.uniform(-1, 1, (n, dims)) * 0.7
    normal = rng.normal(size=(m, dims))
    normal /= np.linalg.norm(normal, axis=1, keepdims=True)
    yea = (x @ normal.T - rng.uniform(-0.5, 0.5, m)) > 0
    yea ^= rng.random((n, m)) < 0.05
    codes = np.where(yea, 1, 6)
    codes[rng.random((n, m)) < 0.05] = 9
    frame = pd.DataFrame(codes, columns=[f"rc{j + 1}" for j in range(m)])
    frame.insert(0, "id", [f"M{i + 1:04d}" for i in range(n)])
    frame.insert(1, "party", np.where(x[:, 0] < 0, "Democrat", "Republican"))
    return frame


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("program", help="the zelk program")
    p.add_argument("--legislators", type=int, default=440)
    p.add_argument("--rollcalls", type=int, default=1000)
    p.add_argument("--dims", type=int, default=2)
    p.add_argument("--threads", type=int, default=4)
    p.add_argument("--repeats", type=int, default=5)
    p.add_argument("--seed", type=int, default=4242)
    a = p.parse_args()

    frame = planted(a.legislators, a.rollcalls, a.dims, seed=7)
    work = tempfile.mkdtemp(prefix="zelk-bench-")
    csv = os.path.join(work, "votes.csv")
    frame.to_csv(csv, index=False)
    settings = dict(dims=a.dims, seed=a.seed, threads=a.threads, yea=1, nay=6, missing=9)

    cli_times, py_times = [], []
    cli_core, py_core = [], []
    cli_cpu, py_cpu = [], []
    cli_fit = py_fit = None
    same = True
    for k in range(a.repeats):
        out = os.path.join(work, f"cli{k}")

        def command_line() -> None:
            nonlocal cli_fit
            start = time.perf_counter()
            used = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run([a.program, "fit", "--layout", "wide", "--votes", csv, "--dims",
                            str(a.dims), "--out", out, "--seed", str(a.seed), "--threads",
                            str(a.threads), "--yea", "1", "--nay", "6", "--missing", "9",
                            "--quiet"], check=True, stdout=subprocess.DEVNULL)
            cli_times.append(time.perf_counter() - start)
            now = resource.getrusage(resource.RUSAGE_CHILDREN)
            cli_cpu.append(now.ru_utime + now.ru_stime - used.ru_utime - used.ru_stime)
            with open(os.path.join(out, "fit.json"), encoding="utf-8") as f:
                cli_fit = json.load(f)
            cli_core.append(cli_fit["timings"]["run_seconds"])

        def package() -> str:
            nonlocal py_fit
            start = time.perf_counter()
            used = resource.getrusage(resource.RUSAGE_SELF)
            fit = zelk.fit(frame, **settings)
            py_times.append(time.perf_counter() - start)
            now = resource.getrusage(resource.RUSAGE_SELF)
            py_cpu.append(now.ru_utime + now.ru_stime - used.ru_utime - used.ru_stime)
            py_fit = fit.info
            py_core.append(py_fit["timings"]["run_seconds"])
            with open(os.path.join(fit.directory, "legislators.csv"), "rb") as f:
                return f.read()

        # The two in turn, which goes first alternating, so that neither always
        # meets the machine as the other left it.
        if k % 2 == 0:
            command_line()
            table = package()
        else:
            table = package()
            command_line()
        with open(os.path.join(out, "legislators.csv"), "rb") as f:
            same = same and f.read() == table

    # The memory of the input stage, where a copy of the votes could be made: the
    # data frame turned into the vote digits (the one copy the package keeps until
    # the run directory is written; it is released before the core runs).
    from zelk import _input
    tracemalloc.start()
    table = _input.from_wide(frame, _input.CodeLists(1, 6, 9), None, None, None)
    _, convert_peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    del table
    tracemalloc.start()
    fit = zelk.fit(frame, **settings)
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    del fit
    matrix = a.legislators * a.rollcalls

    cli_t, py_t = statistics.median(cli_times), statistics.median(py_times)
    print(f"{a.legislators} x {a.rollcalls}, {a.dims} dimensions, {a.threads} threads, "
          f"seed {a.seed}, {a.repeats} repeats")
    print(f"{'':28s}{'zelk fit':>14s}{'zelk.fit':>14s}")
    print(f"{'wall seconds (median)':28s}{cli_t:14.3f}{py_t:14.3f}")
    print(f"all repeats, zelk fit: {' '.join(f'{t:.2f}' for t in cli_times)}")
    print(f"all repeats, zelk.fit: {' '.join(f'{t:.2f}' for t in py_times)}")
    for key in ("errors", "votes", "correct_fraction", "pre"):
        print(f"{'final ' + key:28s}{cli_fit['final'][key]:>14}{py_fit['final'][key]:>14}")
    cli_c, py_c = statistics.median(cli_core), statistics.median(py_core)
    print(f"{'core run seconds (median)':28s}{cli_c:14.3f}{py_c:14.3f}")
    print(f"{'outside the core (median)':28s}"
          f"{statistics.median(w - c for w, c in zip(cli_times, cli_core)):14.3f}"
          f"{statistics.median(w - c for w, c in zip(py_times, py_core)):14.3f}")
    print(f"all repeats, core of zelk fit: {' '.join(f'{t:.2f}' for t in cli_core)}")
    print(f"all repeats, core of zelk.fit: {' '.join(f'{t:.2f}' for t in py_core)}")
    print(f"core of zelk.fit / core of zelk fit: {py_c / cli_c:.3f}")
    print(f"{'CPU seconds (median)':28s}{statistics.median(cli_cpu):14.3f}"
          f"{statistics.median(py_cpu):14.3f}")
    pairs = [p / c for p, c in zip(py_times, cli_times)]
    print(f"per-pair ratios of the wall times: {' '.join(f'{r:.3f}' for r in pairs)}; "
          f"median {statistics.median(pairs):.3f}")
    print(f"CPU time ratio (medians): "
          f"{statistics.median(py_cpu) / statistics.median(cli_cpu):.3f}")
    print(f"zelk.fit / zelk fit: {py_t / cli_t:.3f} (goal: at most 1.05)")
    print(f"legislators.csv identical: {same}")
    print(f"vote matrix at one byte a vote: {matrix / 1e6:.2f} MB (the data frame itself "
          f"holds {frame.memory_usage(deep=False).sum() / 1e6:.2f} MB)")
    print(f"Python-side peak of the conversion: {convert_peak / 1e6:.2f} MB = "
          f"{convert_peak / matrix:.2f} vote matrices")
    print(f"Python-side peak of the whole zelk.fit (tables read back included): "
          f"{peak / 1e6:.2f} MB = {peak / matrix:.2f} vote matrices")
    ok = same and cli_fit["final"] == py_fit["final"]
    import shutil
    shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
