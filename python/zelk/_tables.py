"""The command line's tidy tables read back with their types.

``legislators.csv`` and ``rollcalls.csv`` are written by the command line's own export
in the run directory; here they become data frames: ``kept`` boolean, counts integer
(pandas' nullable ``Int64`` where a dropped row has none), coordinates and shares
``float64`` with NaN where a row has none, identifiers and names as text exactly as
the file holds them.
"""

from __future__ import annotations

import csv
import json
import os
import re
from typing import Any

import numpy as np
import pandas as pd

# Columns that every row has.
_ALWAYS_INT = {"row", "column", "yeas_read", "nays_read"}
# Counts that only kept rows have.
_KEPT_INT = {"number", "position", "errors", "votes", "yeas", "nays", "code_below",
             "code_above", "below", "above", "bootstrap_replicates"}
_FLOAT = re.compile(r"^(rank|reach|classified|pre|midpoint|cutpoint_rank|coord\d+|normal\d+)$")
_TEXT = {"code", "drop_reason"}


def read_table(path: str, key_columns: int) -> pd.DataFrame:
    """Reads one tidy table; the `key_columns` after the first are the user's."""
    raw = pd.read_csv(path, dtype=str, keep_default_na=False, na_filter=False,
                      encoding="utf-8")
    out: dict[str, Any] = {}
    for k, col in enumerate(raw.columns):
        v = raw[col]
        if 1 <= k <= key_columns or col in _TEXT:
            out[col] = v.astype(object)
        elif col == "kept":
            out[col] = (v == "TRUE").to_numpy()
        elif col in _ALWAYS_INT:
            out[col] = v.astype(np.int64).to_numpy()
        elif col in _KEPT_INT:
            out[col] = pd.array(pd.to_numeric(v.mask(v == "")), dtype="Int64")
        elif _FLOAT.match(col):
            out[col] = pd.to_numeric(v.mask(v == "")).astype(np.float64).to_numpy()
        else:
            # A bootstrap's standard errors and percentiles, and any column the export
            # adds later: numbers where every field reads as one, else text.
            num = pd.to_numeric(v.mask(v == ""), errors="coerce")
            out[col] = num.astype(np.float64).to_numpy() if not (
                num.isna() & (v != "")).any() else v.astype(object)
    return pd.DataFrame(out, columns=list(raw.columns))


def header(path: str) -> list[str]:
    """The header line of a CSV table."""
    with open(path, newline="", encoding="utf-8") as f:
        return next(csv.reader(f))


def read_fit(path: str) -> dict[str, Any]:
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def fit_frame(info: dict[str, Any]) -> pd.DataFrame:
    """The fit per pass and the final fit, one row each (fit.json's passes and final)."""
    rows = [dict(p) for p in info.get("passes", [])]
    final = dict(info.get("final", {}))
    final["kind"] = "final"
    rows.append(final)
    frame = pd.DataFrame(rows)
    first = [c for c in ("kind", "pass", "errors", "votes", "error_fraction",
                         "correct_fraction", "pre") if c in frame.columns]
    frame = frame[first + [c for c in frame.columns if c not in first]]
    if "pass" in frame.columns:
        frame["pass"] = pd.array(frame["pass"], dtype="Int64")
    return frame


def run_files(directory: str) -> dict[str, str]:
    return {name: os.path.join(directory, name) for name in
            ("ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT", "legislators.csv", "rollcalls.csv",
             "fit.json", "legislator_key.csv", "rollcall_key.csv")}
