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
