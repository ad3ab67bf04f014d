"""Shared fixtures: the checkout's examples and golden runs, the command line, and
small planted vote tables."""

from __future__ import annotations

import os
import shutil
from pathlib import Path

import matplotlib
import numpy as np
import pandas as pd
import pytest

matplotlib.use("Agg")

ROOT = Path(__file__).resolve().parents[2]
GOLDEN = ROOT / "tests" / "golden"
EXAMPLES = ROOT / "examples"


def vote_file(path: Path, id_chars: int) -> tuple[list[str], np.ndarray]:
    """A vote file's identifiers and its codes as a matrix."""
    lines = path.read_text().splitlines()
    ids = [line[:id_chars].strip() for line in lines]
    codes = np.array([[int(c) for c in line[id_chars:]] for line in lines], dtype=np.int64)
    return ids, codes


@pytest.fixture(scope="session")
def senate() -> tuple[list[str], np.ndarray]:
    """The bundled 109th Senate: 102 legislators by 645 roll calls, codes 0 to 9."""
    return vote_file(EXAMPLES / "senate109-2d" / "s109.dat", 36)


def planted_frame(case: str) -> pd.DataFrame:
    """A golden planted set as the wide table a user would hand to `zelk fit`."""
    ids, codes = vote_file(GOLDEN / case / "input" / "votes.dat", 8)
    frame = pd.DataFrame(codes, columns=[f"v{j + 1}" for j in range(codes.shape[1])])
    frame.insert(0, "id", ids)
    frame.insert(1, "party", ["A" if k % 3 else "B" for k in range(len(ids))])
    return frame


@pytest.fixture(scope="session")
def zelk_program() -> str:
    """The command line: ZELK_PROGRAM, or the checkout's build-test/ or build/."""
    for candidate in (os.environ.get("ZELK_PROGRAM"), ROOT / "build-test" / "zelk",
                      ROOT / "build" / "zelk", shutil.which("zelk")):
        if candidate and Path(candidate).is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    pytest.skip("the zelk program is not built (set ZELK_PROGRAM)")


def planted(n: int, m: int, dims: int, seed: int, missing: float = 0.05,
            flip: float = 0.05) -> np.ndarray:
    """Planted votes in the vote file's codes (1 yea, 6 nay, 9 missing)."""
    rng = np.random.default_rng(seed)
    x = rng.uniform(-1, 1, (n, dims)) * 0.7
    normal = rng.normal(size=(m, dims))
    normal /= np.linalg.norm(normal, axis=1, keepdims=True)
    mid = rng.uniform(-0.5, 0.5, m)
    yea = (x @ normal.T - mid) > 0
    yea ^= rng.random((n, m)) < flip
    codes = np.where(yea, 1, 6)
    codes[rng.random((n, m)) < missing] = 9
    return codes
