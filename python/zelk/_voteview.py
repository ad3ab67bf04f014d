"""zelk.read_voteview: the public archive's tables read by the command line's reader."""

from __future__ import annotations

import os
import tempfile
from typing import Any, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core
from . import _input

PathOrFrame = Union[str, "os.PathLike[str]", pd.DataFrame]


def _ordinal(n: int) -> str:
    suffix = "th" if 10 <= n % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th")
    return f"{n}{suffix}"


class Votes:
    """One session of the archive as the command line's import reads it.

    Attributes
    ----------
    legislators : pandas.DataFrame
        One row per legislator, in the vote file's order: ``congress``, ``chamber``,
        ``icpsr``, ``bioname``, ``party_code``, ``state_abbrev`` (and ``party_name``
        when a parties table was given).
    rollcalls : pandas.DataFrame
        One row per roll call: ``congress``, ``chamber``, ``rollnumber`` (and the
        columns of a roll-calls table when one was given).
    codes : numpy.ndarray
        The cast codes, legislators by roll calls (``uint8``: 1-3 yea, 4-6 nay, 7-9
        no vote, 0 not a member then).
    president_rows : int
        Rows of the President left out.
    title : str
        The session, as "116th House".
    """

    def __init__(self, raw: dict[str, Any], extra_rollcalls: Optional[pd.DataFrame] = None,
                 party_names: Optional[dict[str, str]] = None):
        self._raw = raw
        self.codes: np.ndarray = raw["digits"]
        self.legislators = pd.DataFrame(raw["legislator_keys"], columns=raw["legislator_header"])
        self.rollcalls = pd.DataFrame(raw["rollcall_keys"], columns=raw["rollcall_header"])
        self.president_rows = int(raw["president_rows"])
        self._extra_legislators: Optional[pd.DataFrame] = None
        if party_names is not None:
            self.legislators["party_name"] = [party_names.get(p, "")
                                              for p in self.legislators["party_code"]]
            self._extra_legislators = self.legislators[["party_name"]]
        self._extra_rollcalls = extra_rollcalls
        if extra_rollcalls is not None:
            for c in extra_rollcalls.columns:
                self.rollcalls[c] = extra_rollcalls[c].to_numpy()
        congress = self.legislators["congress"].iloc[0] if len(self.legislators) else "?"
        chamber = self.rollcalls["chamber"].iloc[0] if len(self.rollcalls) else ""
        try:
            self.title = f"{_ordinal(int(congress))} {chamber}"
        except ValueError:
            self.title = f"{congress} {chamber}"

    def _table(self) -> _input.VoteTable:
        r = self._raw
        names = [row[3] for row in r["legislator_keys"]]
        parties = [row[4] for row in r["legislator_keys"]]
        t = _input.VoteTable(
            kind="archive table", digits=self.codes, ids=list(r["ids"]), names=names,
            parties=parties, rollcalls=[row[2] for row in r["rollcall_keys"]],
            legislator_header=list(r["legislator_header"]),
            legislator_keys=[list(k) for k in r["legislator_keys"]],
            rollcall_header=list(r["rollcall_header"]),
            rollcall_keys=[list(k) for k in r["rollcall_keys"]],
            codes={"yea": [1, 2, 3], "nay": [4, 5, 6], "missing": [7, 8, 9], "absent": [0]},
            title=self.title)
        t.extra_legislators = self._extra_legislators
        t.extra_rollcalls = self._extra_rollcalls
        return t

    def __repr__(self) -> str:
        n, m = self.codes.shape
        return f"<zelk.Votes: {self.title}, {n} legislators, {m} roll calls>"


def _path(value: Optional[PathOrFrame], what: str, scratch: list[str]) -> str:
    if value is None:
        return ""
    if isinstance(value, pd.DataFrame):
        # A data frame goes through the same reader as a file.
        if not scratch:
            scratch.append(tempfile.mkdtemp(prefix="zelk-read-"))
        path = os.path.join(scratch[0], f"{what}.csv")
        value.to_csv(path, index=False)
        return path
    path = os.fspath(value)
    if not os.path.exists(path):
        raise ValueError(f"{what}: no file {path!r}")
    return path


def _chamber(chamber: Optional[str]) -> str:
    if chamber is None:
        return ""
    c = str(chamber).strip().lower()
    if c not in ("house", "senate"):
        raise ValueError(f"chamber must be 'House' or 'Senate', not {chamber!r}")
    return c.capitalize()


def _party_names(parties: Optional[PathOrFrame]) -> Optional[dict[str, str]]:
    if parties is None:
        return None
    frame = parties if isinstance(parties, pd.DataFrame) else pd.read_csv(
        os.fspath(parties), dtype=str, keep_default_na=False)
    for col in ("party_code", "party_name"):
        if col not in frame.columns:
            raise ValueError(f"parties: no column {col!r} (the archive's parties table has "
                             "party_code and party_name)")
    return {str(k).strip(): str(v) for k, v in zip(frame["party_code"], frame["party_name"])}


def _rollcall_columns(rollcalls: Optional[PathOrFrame], votes: Votes) -> Optional[pd.DataFrame]:
    if rollcalls is None:
        return None
    frame = rollcalls if isinstance(rollcalls, pd.DataFrame) else pd.read_csv(
        os.fspath(rollcalls), dtype=str, keep_default_na=False)
    frame = frame.astype(str)
    for col in ("congress", "chamber", "rollnumber"):
        if col not in frame.columns:
            raise ValueError(f"rollcalls: no column {col!r} (the archive's roll-calls table)")
    keys = votes.rollcalls[["congress", "chamber", "rollnumber"]].astype(str)
    extra = [c for c in frame.columns if c not in ("congress", "chamber", "rollnumber")]
    merged = keys.merge(frame.drop_duplicates(["congress", "chamber", "rollnumber"]),
                        how="left", on=["congress", "chamber", "rollnumber"])
    return merged[extra].reset_index(drop=True)


def read_voteview(votes: PathOrFrame, members: Optional[PathOrFrame] = None,
                  rollcalls: Optional[PathOrFrame] = None,
                  parties: Optional[PathOrFrame] = None,
                  congress: Union[int, Sequence[int], None] = None,
                  chamber: Optional[str] = None,
                  keep_president: bool = False) -> Union[Votes, dict[Any, Votes]]:
    """Reads the public archive's tables, as ``zelk fit --layout voteview`` does.

    Parameters
    ----------
    votes : path or pandas.DataFrame
        The archive's votes table (``congress``, ``chamber``, ``rollnumber``,
        ``icpsr``, ``cast_code``); ``.csv.gz`` where the command line reads it.
    members : path or pandas.DataFrame, optional
        The members table: names, parties, states, and who is President.
    rollcalls : path or pandas.DataFrame, optional
        The roll-calls table: its columns join ``Votes.rollcalls`` and the fit's
        ``rollcalls``.
    parties : path or pandas.DataFrame, optional
        The parties table: ``party_name`` joins the legislators.
    congress : int or list of int, optional
        The congress to read (needed when the table holds several); a list reads
        those sessions in one pass over the table and returns a dict by congress
        (by congress and chamber when no chamber is chosen and the table holds
        both).
    chamber : {"House", "Senate"}, optional
        The chamber (any case; needed when the table holds both).
    keep_president : bool, default False
        Keep the President's rows.

    Returns
    -------
    Votes or dict of Votes
        Ready for :func:`zelk.fit`.
    """
    several = congress is not None and not isinstance(congress, (int, np.integer))
    congresses = [] if congress is None else (
        [int(c) for c in congress] if several else [int(congress)])
    scratch: list[str] = []
    try:
        vpath = _path(votes, "votes", scratch)
        mpath = _path(members, "members", scratch)
        try:
            sessions = _core.read_archive(vpath, mpath, congresses,
                                          [_chamber(chamber)] if chamber else [],
                                          bool(keep_president), not several)
        except ValueError as e:
            from ._fit import in_python_words
            raise ValueError(in_python_words(str(e))) from None
    finally:
        import shutil
        for d in scratch:
            shutil.rmtree(d, ignore_errors=True)
    names = _party_names(parties)
    out: dict[Any, Votes] = {}
    one_chamber = len({s["chamber"] for s in sessions}) <= 1
    for raw in sessions:
        if raw["error"]:
            from ._fit import in_python_words
            raise ValueError(in_python_words(raw["error"]))
        v = Votes(raw, party_names=names)
        extra = _rollcall_columns(rollcalls, v)
        if extra is not None:
            v = Votes(raw, extra, names)
        out[int(raw["congress"]) if one_chamber else (int(raw["congress"]), raw["chamber"])] = v
    if not several:
        return next(iter(out.values()))
    return out
