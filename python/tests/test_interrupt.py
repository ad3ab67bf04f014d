"""Ctrl-C stops a run within a second or two and leaves the session as it was."""

from __future__ import annotations

import os
import signal
import threading
import time

import pytest

import zelk
from conftest import planted


@pytest.mark.parametrize("dims, n, m", [(2, 300, 2000), (1, 800, 4000)])
def test_ctrl_c_stops_a_long_run(dims, n, m, tmp_path):
    # Six to ten seconds on one thread if it were let run.
    codes = planted(n, m, dims, seed=1)
    sent = []

    def interrupt() -> None:
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(1.0, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            zelk.fit(codes, dims=dims, threads=1, seed=3, out=tmp_path / "run")
        stopped = time.monotonic()
    finally:
        timer.cancel()
    assert sent and stopped - sent[0] < 2.0
    # The stopped run wrote no tables, and the next run goes as usual.
    assert not (tmp_path / "run" / "legislators.csv").exists()
    small = zelk.fit(codes[:40, :120], dims=dims, seed=3)
    assert small.legislators["kept"].any()


def _interrupt_when(ready, delay: float, sent: list) -> threading.Thread:
    """A thread that sends SIGINT to this process `delay` seconds after `ready()`."""

    def watch() -> None:
        deadline = time.monotonic() + 60
        while not ready() and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(delay)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread


def test_ctrl_c_stops_the_bootstrap_inside_its_runs(tmp_path):
    # One replicate on one thread takes six to ten seconds; the main run, run again
    # first, takes all cores. A Ctrl-C in either stops within two seconds.
    fit = zelk.fit(planted(300, 2000, 2, seed=1), dims=2, seed=3, out=tmp_path / "run")
    run = tmp_path / "run"
    tables = {name: (run / name).read_bytes() for name in ("legislators.csv", "rollcalls.csv")}
    columns = list(fit.legislators.columns)
    plan = run / "replicates" / "plan.txt"

    # Where the signal comes, when, the folder whose run it stops and the files that
    # must not be left there (the main run's folder keeps its copy of the votes).
    report = ["ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT", "result.txt"]
    cases = [("the main run again", lambda: True, 0.3, "0", report),
             ("replicate 1", plan.exists, 0.5, "1", report + ["votes.dat", "ZELKSTRT_2006.DAT"])]
    for where, ready, delay, folder, files in cases:
        sent: list = []
        watcher = _interrupt_when(ready, delay, sent)
        with pytest.raises(KeyboardInterrupt):
            zelk.bootstrap(fit, replicates=2, seed=5, threads=1)
        stopped = time.monotonic()
        watcher.join()
        assert sent and stopped - sent[0] < 2.0, where
        # Nothing half-written: the stopped run's files are gone, the tables are
        # those of the fit, and the fit has no bootstrap columns.
        left = run / "replicates" / folder
        assert not [f for f in files if (left / f).exists()], where
        assert not (run / "bootstrap-legislators.csv").exists(), where
        assert {name: (run / name).read_bytes() for name in tables} == tables, where
        assert list(fit.legislators.columns) == columns, where
    assert plan.exists()  # the second case stopped after the main run was checked

    # The next bootstrap goes as usual.
    small = zelk.fit(planted(40, 120, 2, seed=2), dims=2, seed=3)
    zelk.bootstrap(small, replicates=2, seed=5)
    assert "se1" in small.legislators.columns
