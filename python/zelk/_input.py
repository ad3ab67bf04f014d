"""Every input kind turned into one vote table in the vote file's digits.

The digits are those of the command line's import: 1 yea, 6 nay, 9 no vote, 0 not a
member (a table of the archive keeps its cast codes 0 to 9, which the core reads the
same way: 1-3 yea, 4-6 nay, 7-9 no vote). The table is one ``uint8`` matrix,
legislators by roll calls, filled column by column: it is the only copy of the votes
that the package makes.
"""

from __future__ import annotations

import math
import warnings
from dataclasses import dataclass, field
from typing import Any, Iterable, Optional, Sequence

import numpy as np
import pandas as pd

YEA, NAY, MISSING, ABSENT = 1, 6, 9, 0

# The codes of the archive's cast_code and of the command line's vote files.
ARCHIVE_CODES = {1: YEA, 2: YEA, 3: YEA, 4: NAY, 5: NAY, 6: NAY, 7: MISSING, 8: MISSING,
                 9: MISSING, 0: ABSENT}

# The columns of the long layout and of the archive's votes table.
LONG_VOTE_ID, LONG_CODE = "vote_id", "code"
VOTEVIEW_COLUMNS = ("congress", "chamber", "rollnumber", "icpsr", "cast_code")


@dataclass
class VoteTable:
    """A vote table ready for the import writer."""

    kind: str
    digits: np.ndarray                      # uint8, legislators by roll calls
    ids: list[str]
    names: list[str]
    parties: list[str]
    rollcalls: list[str]
    legislator_header: list[str]
    legislator_keys: list[list[str]]
    rollcall_header: list[str]
    rollcall_keys: list[list[str]]
    codes: dict[str, list[Any]] = field(default_factory=dict)
    extra_legislators: Optional[pd.DataFrame] = None   # detected text columns
    extra_rollcalls: Optional[pd.DataFrame] = None
    title: str = ""


def _as_list(value: Any) -> Optional[list[Any]]:
    if value is None:
        return None
    if isinstance(value, (str, bytes, bool, int, float, np.generic)):
        return [value]
    return list(value)


def _is_number(v: Any) -> bool:
    return isinstance(v, (int, float, np.integer, np.floating)) and not isinstance(v, bool)


def _number_of(v: Any) -> Optional[float]:
    """A code as a number: numbers themselves, and text that reads as a number."""
    if isinstance(v, (bool, np.bool_)):
        return None
    if _is_number(v):
        return float(v)
    if isinstance(v, str):
        try:
            return float(v.strip())
        except ValueError:
            return None
    return None


def _text_keys(v: Any) -> list[str]:
    """The spellings a code matches in a text column (trimmed, any case): a number
    matches its integer value written either way ("1" and "1.0")."""
    x = _number_of(v)
    keys = [str(v).strip().lower()]
    if x is not None and math.isfinite(x) and x == int(x):
        keys += [str(int(x)), f"{int(x)}.0"]
    return keys


class CodeLists:
    """What each code means: the user's yea, nay and missing over the defaults."""

    def __init__(self, yea: Any, nay: Any, missing: Any):
        self.yea = _as_list(yea)
        self.nay = _as_list(nay)
        self.missing = _as_list(missing)
        for name, lst in (("yea", self.yea), ("nay", self.nay), ("missing", self.missing)):
            if lst is not None and len(lst) == 0:
                raise ValueError(f"{name} must name at least one code")
        seen: dict[str, str] = {}
        for name, lst in (("yea", self.yea), ("nay", self.nay), ("missing", self.missing)):
            for v in lst or []:
                for k in _text_keys(v)[:1]:
                    if k in seen and seen[k] != name:
                        raise ValueError(f"the code {v!r} is given in {seen[k]} and in {name}")
                    seen[k] = name
        self.user_given = any(x is not None for x in (self.yea, self.nay, self.missing))

    def numeric_map(self, pscl: bool) -> dict[float, int]:
        """Number code to digit for numeric votes: the defaults (pscl's 1 and 0, or the
        archive's cast codes), where a code the user names takes the user's meaning and
        a missing list replaces the default no-vote and not-member codes."""
        if pscl:
            base: dict[float, int] = {1.0: YEA, 0.0: NAY}
        else:
            base = {float(k): v for k, v in ARCHIVE_CODES.items()}
        if self.missing is not None:
            base = {k: v for k, v in base.items() if v in (YEA, NAY)}
        for lst, digit in ((self.yea, YEA), (self.nay, NAY), (self.missing, MISSING)):
            for v in lst or []:
                x = _number_of(v)
                if x is not None and not math.isnan(x):
                    base[x] = digit
        return base

    def text_map(self) -> dict[str, int]:
        out: dict[str, int] = {}
        for lst, digit in ((self.missing, MISSING), (self.yea, YEA), (self.nay, NAY)):
            for v in lst or []:
                for k in _text_keys(v):
                    out[k] = digit
        return out

    def used(self, numeric_map: Optional[dict[float, int]], text_map: Optional[dict[str, int]]
             ) -> dict[str, list[Any]]:
        def back(m: dict[Any, int], d: int) -> list[Any]:
            return sorted((int(k) if isinstance(k, float) and k == int(k) else k)
                          for k, v in m.items() if v == d)
        m: dict[Any, int] = dict(numeric_map or {})
        m.update(text_map or {})
        return {"yea": back(m, YEA), "nay": back(m, NAY), "missing": back(m, MISSING) + ["NaN"],
                "absent": back(m, ABSENT)}


def _where(kind: str, row_label: str, column: str) -> str:
    return f"{kind}: legislator {row_label!r}, column {column!r}"


def _shown(v: Any) -> str:
    text = repr(v)
    return text if len(text) <= 60 else text[:57] + "..."


def _map_numeric(values: np.ndarray, mapping: dict[float, int], out: np.ndarray,
                 kind: str, column: str, labels: Sequence[str], lists: CodeLists) -> None:
    """Writes the digits of one numeric column into `out`; refuses unknown codes."""
    x = values.astype(np.float64, copy=False)
    done = np.isnan(x)
    out[done] = MISSING
    for code, digit in mapping.items():
        hit = x == code
        out[hit] = digit
        done |= hit
    if not done.all():
        i = int(np.flatnonzero(~done)[0])
        bad = int(x[i]) if x[i] == int(x[i]) else float(x[i])
        raise ValueError(
            f"{_where(kind, labels[i], column)}: the code {bad} is in none of yea "
            f"({_codes(mapping, YEA)}), nay ({_codes(mapping, NAY)}) and missing "
            f"({_codes(mapping, MISSING, ABSENT)}); "
            f"{int((~done).sum())} cells of this column hold such codes")


def _codes(mapping: dict[Any, int], *digits: int) -> str:
    keys = [k for k, d in mapping.items() if d in digits]
    shown = [str(int(k)) if isinstance(k, float) and k == int(k) else str(k) for k in keys]
    return ", ".join(sorted(shown)) if shown else "none"


def _map_text(values: np.ndarray, mapping: dict[str, int], out: np.ndarray, kind: str,
              column: str, labels: Sequence[str]) -> None:
    s = pd.Series(values, dtype=object)
    na = s.isna().to_numpy()
    keys = s.where(~na, "").astype(str).str.strip().str.lower()
    digits = keys.map(mapping)
    empty = (keys == "").to_numpy()
    digits = digits.where(~(na | empty), MISSING)
    bad = digits.isna().to_numpy()
    if bad.any():
        i = int(np.flatnonzero(bad)[0])
        raise ValueError(
            f"{_where(kind, labels[i], column)}: the value {_shown(values[i])} is in none of "
            f"yea, nay and missing ({int(bad.sum())} cells of this column); "
            "give its meaning in yea=, nay= or missing=, or name a column of names or "
            "parties by name= or party=")
    out[:] = digits.to_numpy(dtype=np.uint8)


def _is_text(series: pd.Series) -> bool:
    return not (pd.api.types.is_numeric_dtype(series) or pd.api.types.is_bool_dtype(series))


def _column_kind(series: pd.Series) -> str:
    return _dtype_kind(series.dtype, series.to_numpy)


def _dtype_kind(dtype: Any, values: Any) -> str:
    """bool, number or text, from the dtype; `values()` gives an object column's
    values, read only when the dtype does not tell."""
    if pd.api.types.is_bool_dtype(dtype) or isinstance(dtype, pd.BooleanDtype):
        return "bool"
    if pd.api.types.is_numeric_dtype(dtype):
        return "number"
    # Object columns of True/False/None (booleans with missing values).
    if pd.api.types.is_object_dtype(dtype):
        v = [x for x in values() if x is not None and not (isinstance(x, float) and
                                                            math.isnan(x))]
        if v and all(isinstance(x, (bool, np.bool_)) for x in v):
            return "bool"
    return "text"


def _bool_digits(values: Any, out: np.ndarray) -> None:
    s = pd.Series(values, dtype=object)
    na = s.isna().to_numpy()
    t = s.where(~na, False).astype(bool).to_numpy()
    out[:] = np.where(na, MISSING, np.where(t, YEA, NAY))


def _pscl_coding(columns: Iterable[np.ndarray]) -> bool:
    """Whether numeric votes hold only 0, 1 and NaN (the coding of pscl's data)."""
    for v in columns:
        x = v.astype(np.float64, copy=False)
        x = x[~np.isnan(x)]
        if x.size and not np.isin(x, (0.0, 1.0)).all():
            return False
    return True


PSCL_NOTE = ("zelk: the votes hold only 0, 1 and missing values: taken as 1 yea, 0 nay, "
             "NaN missing (give yea= and nay= for another reading)")


def _clean_label(v: Any) -> str:
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return ""
    if isinstance(v, (float, np.floating)) and float(v) == int(v):
        return str(int(v))
    return str(v).strip()


def _unique_ids(ids: list[str], kind: str) -> None:
    seen: dict[str, int] = {}
    for i, v in enumerate(ids):
        if v == "":
            raise ValueError(f"{kind}: legislator {i + 1} has an empty identifier")
        if v in seen:
            raise ValueError(f"{kind}: the identifier {v!r} is given twice (rows {seen[v] + 1} "
                             f"and {i + 1})")
        seen[v] = i


def _check_control(text: str, what: str, kind: str) -> str:
    for ch in text:
        if ord(ch) < 32 or ord(ch) == 127:
            raise ValueError(f"{kind}: a {what} holds the control character {ch!r}: {text!r}")
    return text


def from_matrix(votes: np.ndarray, ids: Optional[Sequence[Any]], lists: CodeLists,
                rollcalls: Optional[Sequence[Any]] = None) -> VoteTable:
    """A 2-D numpy array, legislators by roll calls."""
    if votes.ndim != 2:
        raise ValueError(f"votes: a 2-D array is needed (legislators by roll calls), not "
                         f"{votes.ndim}-D")
    n, m = votes.shape
    if n == 0 or m == 0:
        raise ValueError("votes holds no votes")
    labels = [str(i + 1) for i in range(n)] if ids is None else [_clean_label(v) for v in ids]
    if len(labels) != n:
        raise ValueError(f"ids: {len(labels)} identifiers for {n} rows of votes")
    _unique_ids(labels, "ids")
    calls = [str(j + 1) for j in range(m)] if rollcalls is None else [str(v) for v in rollcalls]
    digits = np.empty((n, m), dtype=np.uint8)
    kind = "bool" if votes.dtype == bool else "number" if np.issubdtype(
        votes.dtype, np.number) else "text"
    nmap: Optional[dict[float, int]] = None
    tmap: Optional[dict[str, int]] = None
    if kind == "bool":
        if lists.user_given:
            raise ValueError("yea, nay and missing do not apply to a boolean array (True yea, "
                             "False nay)")
        _bool_digits(votes.ravel(), digits.reshape(-1))
    elif kind == "number":
        pscl = not lists.user_given and _pscl_coding([votes])
        if pscl:
            warnings.warn(PSCL_NOTE, stacklevel=4)
        nmap = lists.numeric_map(pscl)
        for j in range(m):
            _map_numeric(votes[:, j], nmap, digits[:, j], "votes", calls[j], labels, lists)
    else:
        if lists.yea is None or lists.nay is None:
            raise ValueError("votes holds text codes: give yea= and nay= (and missing=) so that "
                             "every code's meaning is chosen, not guessed")
        tmap = lists.text_map()
        for j in range(m):
            _map_text(votes[:, j], tmap, digits[:, j], "votes", calls[j], labels)
    return _table("numpy array", digits, labels, [""] * n, [""] * n, calls, "id",
                  lists.used(nmap, tmap) if kind != "bool" else
                  {"yea": [True], "nay": [False], "missing": ["NaN"], "absent": []})


def _table(kind: str, digits: np.ndarray, ids: list[str], names: list[str], parties: list[str],
           calls: list[str], id_name: str, codes: dict[str, list[Any]],
           rollcall_header: str = "rollcall") -> VoteTable:
    return VoteTable(
        kind=kind, digits=digits, ids=ids, names=names, parties=parties, rollcalls=calls,
        legislator_header=[id_name, "name", "party"],
        legislator_keys=[[i, nm, p] for i, nm, p in zip(ids, names, parties)],
        rollcall_header=[rollcall_header], rollcall_keys=[[c] for c in calls], codes=codes)


def is_long(frame: pd.DataFrame, id: Optional[str], vote_id: Optional[str],
            code: Optional[str]) -> bool:
    cols = set(map(str, frame.columns))
    return ((id or "id") in cols and (vote_id or LONG_VOTE_ID) in cols
            and (code or LONG_CODE) in cols)


def is_voteview(frame: pd.DataFrame) -> bool:
    return set(VOTEVIEW_COLUMNS) <= set(map(str, frame.columns))


def from_wide(frame: pd.DataFrame, lists: CodeLists, id: Optional[str], name: Optional[str],
              party: Optional[str]) -> VoteTable:
    """One row per legislator, one column per roll call."""
    frame = frame.copy(deep=False)
    frame.columns = [str(c) for c in frame.columns]
    cols = list(frame.columns)
    for arg, value in (("id", id), ("name", name), ("party", party)):
        if value is not None and value not in cols:
            raise ValueError(f"{arg}={value!r}: votes has no such column (its first columns "
                             f"are {', '.join(map(repr, cols[:8]))})")
    n = len(frame)
    if n == 0:
        raise ValueError("votes holds no legislator")
    id_col = id if id is not None else ("id" if "id" in cols else None)
    name_col = name if name is not None else ("name" if "name" in cols else None)
    party_col = party if party is not None else ("party" if "party" in cols else None)
    named = {c for c in (id_col, name_col, party_col) if c is not None}
    text_codes = any(_number_of(v) is None for v in (lists.yea or []) + (lists.nay or []))
    # Text columns are not votes unless the codes are words.
    # The columns by position, without building a Series for each.
    position = {c: k for k, c in enumerate(cols)}
    if len(position) != len(cols):
        raise ValueError("votes: a column name is given twice")
    dtypes = frame.dtypes.to_numpy()

    def column(c: str) -> np.ndarray:
        return frame.iloc[:, position[c]].to_numpy()

    kinds = {c: _dtype_kind(dtypes[position[c]], lambda c=c: column(c)) for c in cols}
    extra = [c for c in cols if c not in named and not text_codes and kinds[c] == "text"]
    if id_col is None:
        if not isinstance(frame.index, pd.RangeIndex):
            labels = [_clean_label(v) for v in frame.index]
            id_name = str(frame.index.name) if frame.index.name is not None else "id"
        elif extra:
            id_col = extra.pop(0)
        else:
            labels = [str(i + 1) for i in range(n)]
            id_name = "id"
    if id_col is not None:
        labels = [_clean_label(v) for v in frame[id_col]]
        id_name = id_col
    _unique_ids(labels, f"votes, column {id_name!r}" if id_col else "votes")
    vote_cols = [c for c in cols if c not in named and c not in extra and c != id_col]
    if not vote_cols:
        if extra:
            shown = ", ".join(repr(c) for c in extra[:3]) + (", ..." if len(extra) > 3 else "")
            raise ValueError(f"votes: no roll-call column: the columns {shown} hold text; if "
                             "they are votes, give yea= and nay= (and missing=) for their codes")
        raise ValueError("votes: no roll-call column besides the legislators' columns")
    names = [_check_control(_clean_label(v), "name", "votes") for v in frame[name_col]] \
        if name_col else [""] * n
    parties = [_clean_label(v) for v in frame[party_col]] if party_col else [""] * n
    numeric = [c for c in vote_cols if kinds[c] == "number"]
    if any(kinds[c] == "text" for c in vote_cols) and (lists.yea is None or lists.nay is None):
        c = next(c for c in vote_cols if kinds[c] == "text")
        raise ValueError(f"votes: column {c!r} holds text codes: give yea= and nay= (and "
                         "missing=) so that every code's meaning is chosen, not guessed")
    pscl = not lists.user_given and bool(numeric) and _pscl_coding(
        column(c) for c in numeric)
    if pscl:
        warnings.warn(PSCL_NOTE, stacklevel=4)
    nmap = lists.numeric_map(pscl) if numeric else None
    tmap = lists.text_map() if any(kinds[c] == "text" for c in vote_cols) else None
    digits = np.empty((n, len(vote_cols)), dtype=np.uint8)
    for j, c in enumerate(vote_cols):
        values = column(c)
        if kinds[c] == "bool":
            _bool_digits(values, digits[:, j])
        elif kinds[c] == "number":
            assert nmap is not None
            _map_numeric(values, nmap, digits[:, j], "votes", c, labels, lists)
        else:
            assert tmap is not None
            _map_text(values, tmap, digits[:, j], "votes", c, labels)
    t = _table("wide data frame", digits, labels, names, parties, vote_cols, id_name,
               lists.used(nmap, tmap))
    if extra:
        t.extra_legislators = frame[extra].reset_index(drop=True)
    return t


def from_long(frame: pd.DataFrame, lists: CodeLists, id: Optional[str], vote_id: Optional[str],
              code: Optional[str], name: Optional[str], party: Optional[str]) -> VoteTable:
    """One row per legislator and roll call: legislators and roll calls in the order
    they first appear, as the command line's import of the long layout reads them."""
    frame = frame.copy(deep=False)
    frame.columns = [str(c) for c in frame.columns]
    id_col, vote_col, code_col = id or "id", vote_id or LONG_VOTE_ID, code or LONG_CODE
    for arg, col in (("id", id_col), ("vote_id", vote_col), ("code", code_col)):
        if col not in frame.columns:
            raise ValueError(f"votes (long layout): no column {col!r} ({arg}=); the columns are "
                             f"{', '.join(map(repr, list(frame.columns)[:12]))}")
    for arg, value in (("name", name), ("party", party)):
        if value is not None and value not in frame.columns:
            raise ValueError(f"{arg}={value!r}: votes has no such column")
    name_col = name or ("name" if "name" in frame.columns else None)
    party_col = party or ("party" if "party" in frame.columns else None)
    if len(frame) == 0:
        raise ValueError("votes holds no vote")
    who = frame[id_col].map(_clean_label)
    which = frame[vote_col].map(_clean_label)
    for col, s in ((id_col, who), (vote_col, which)):
        if (s == "").any():
            r = int(np.flatnonzero((s == "").to_numpy())[0])
            raise ValueError(f"votes, row {r + 1}, column {col!r}: empty identifier")
    li, ids = pd.factorize(who, sort=False)
    vi, calls = pd.factorize(which, sort=False)
    pair = pd.Series(li.astype(np.int64) * len(calls) + vi)
    dup = pair.duplicated().to_numpy()
    if dup.any():
        r = int(np.flatnonzero(dup)[0])
        first = int(np.flatnonzero((pair == pair[r]).to_numpy())[0])
        raise ValueError(f"votes, row {r + 1}: a second vote of {who.iloc[r]!r} on "
                         f"{which.iloc[r]!r} (the first is in row {first + 1})")
    values = frame[code_col].to_numpy()
    kind = _column_kind(frame[code_col])
    cells = np.empty(len(frame), dtype=np.uint8)
    labels = list(who)
    nmap: Optional[dict[float, int]] = None
    tmap: Optional[dict[str, int]] = None
    if kind == "bool":
        _bool_digits(values, cells)
        codes = {"yea": [True], "nay": [False], "missing": ["NaN"], "absent": []}
    elif kind == "number":
        pscl = not lists.user_given and _pscl_coding([values])
        if pscl:
            warnings.warn(PSCL_NOTE, stacklevel=4)
        nmap = lists.numeric_map(pscl)
        _map_numeric(values, nmap, cells, "votes", code_col, labels, lists)
        codes = lists.used(nmap, None)
    else:
        if lists.yea is None or lists.nay is None:
            raise ValueError(f"votes: column {code_col!r} holds text codes: give yea= and nay= "
                             "(and missing=) so that every code's meaning is chosen, not guessed")
        tmap = lists.text_map()
        _map_text(values, tmap, cells, "votes", code_col, labels)
        codes = lists.used(None, tmap)
    digits = np.zeros((len(ids), len(calls)), dtype=np.uint8)
    digits[li, vi] = cells
    first = pd.Series(np.arange(len(frame))).groupby(li).first().to_numpy()
    names = [_check_control(_clean_label(frame[name_col].iloc[k]), "name", "votes")
             for k in first] if name_col else [""] * len(ids)
    parties = [_clean_label(frame[party_col].iloc[k]) for k in first] if party_col \
        else [""] * len(ids)
    return _table("long data frame", digits, [str(v) for v in ids], names, parties,
                  [str(v) for v in calls], id_col, codes, rollcall_header=vote_col)
