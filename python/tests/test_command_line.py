"""zelk.fit against the command line: the golden Senate runs' figures, and on planted
sets the very tables `zelk fit` writes, in both modes; the bootstrap too."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import zelk
from conftest import GOLDEN, planted_frame

GOLDEN_SEED = 4242


def fit_lines(summary: str) -> list[str]:
    """The fit lines of a run summary: from the rule after the settings to the line
    before the closing times."""
    lines = summary.splitlines()
    start = next(k for k, line in enumerate(lines) if line.startswith(" *****"))
    end = next(k for k, line in enumerate(lines) if "ELAPSED TIME OF JOB" in line)
    return lines[start:end - 1]


def golden_records(case: str, dims: int) -> np.ndarray:
    """The legislators' coordinates (in one dimension the ranks) of a golden results
    file, in the input's order (in one dimension the block after the one by rank)."""
    lines = (GOLDEN / case / "ZELK25.DAT").read_text().splitlines()[1:]
    if dims == 1:
        lines = lines[next(k for k, line in enumerate(lines) if line.startswith(" ***")):]
    rows = [line for line in lines if re.match(r"^\s+\d+ ", line)]
    return np.array([[float(v) for v in line.split()[-dims:]] for line in rows])


@pytest.mark.parametrize("case, dims", [("senate109-2d", 2), ("senate109-1d", 1)])
def test_the_senate_example_gives_the_golden_figures(senate, case, dims):
    ids, codes = senate
    f = zelk.fit(codes, ids=ids, dims=dims, min_votes=20, cutoff=0.025, seed=GOLDEN_SEED)
    assert f.seed == GOLDEN_SEED
    assert fit_lines(f.reports()["ZELK21.DAT"]) == fit_lines(
        (GOLDEN / case / "ZELK21.DAT").read_text())
    kept = f.legislators[f.legislators["kept"]]
    want = golden_records(case, dims)
    got = kept[["coord1", "coord2"] if dims == 2 else ["rank"]].to_numpy()
    assert got.shape == want[: len(kept)].shape
    # Five decimals here, three in the golden records.
    assert np.abs(got - want[: len(kept)]).max() <= 0.0005 + 1e-9
    final = f.fit.iloc[-1]
    last = fit_lines((GOLDEN / case / "ZELK21.DAT").read_text())[-1].split()
    assert final["kind"] == "final"
    assert [str(final["errors"]), str(final["votes"])] == last[-5:-3]


@pytest.mark.parametrize("case, dims", [("planted-2d", 2), ("planted-1d", 1)])
def test_the_tables_are_those_of_zelk_fit(tmp_path, zelk_program, case, dims):
    frame = planted_frame(case)
    csv = tmp_path / "votes.csv"
    frame.to_csv(csv, index=False)
    cli = tmp_path / "cli"
    subprocess.run([zelk_program, "fit", "--layout", "wide", "--votes", str(csv), "--dims",
                    str(dims), "--out", str(cli), "--seed", str(GOLDEN_SEED), "--yea", "1",
                    "--nay", "6", "--missing", "9,0", "--quiet"], check=True)
    f = zelk.fit(pd.read_csv(csv), dims=dims, seed=GOLDEN_SEED, yea=1, nay=6, missing=[9, 0],
                 out=tmp_path / "py")
    for table in ("legislators.csv", "rollcalls.csv"):
        assert (tmp_path / "py" / table).read_bytes() == (cli / table).read_bytes(), table
    # And the data frames hold what pandas reads from the command line's table.
    want = pd.read_csv(cli / "legislators.csv", keep_default_na=False, na_values=[""])
    assert list(f.legislators.columns) == list(want.columns)
    for col in want.columns:
        got = f.legislators[col]
        if want[col].dtype.kind in "fi" and got.dtype != object:
            np.testing.assert_array_equal(got.astype(float).to_numpy(),
                                          want[col].astype(float).to_numpy(), err_msg=col)
        else:
            assert list(got.astype(str).replace("nan", "")) == list(
                want[col].astype(str).replace("nan", "")), col


def test_the_bootstrap_is_that_of_zelk_bootstrap(tmp_path, zelk_program):
    frame = planted_frame("planted-2d")
    csv = tmp_path / "votes.csv"
    frame.to_csv(csv, index=False)
    cli = tmp_path / "cli"
    subprocess.run([zelk_program, "fit", "--layout", "wide", "--votes", str(csv), "--dims", "2",
                    "--out", str(cli), "--seed", "77", "--yea", "1", "--nay", "6",
                    "--missing", "9,0", "--quiet"], check=True)
    subprocess.run([zelk_program, "bootstrap", str(cli), "--replicates", "6", "--seed", "5",
                    "--threads", "2"], check=True, stdout=subprocess.DEVNULL)
    f = zelk.fit(frame, dims=2, seed=77, yea=1, nay=6, missing=[9, 0], out=tmp_path / "py")
    same = zelk.bootstrap(f, replicates=6, seed=5, threads=3)
    assert same is f
    for table in ("legislators.csv", "rollcalls.csv", "bootstrap-legislators.csv"):
        assert (tmp_path / "py" / table).read_bytes() == (cli / table).read_bytes(), table
    se = [c for c in f.legislators.columns if c.startswith("se")]
    assert se and f.legislators[se[0]].dtype == np.float64
    assert f.legislators.loc[f.legislators["kept"], se[0]].notna().all()
    assert "with bootstrap" in repr(f)
