"""zelk.fit, the Fit it returns, and zelk.bootstrap."""

from __future__ import annotations

import os
import re
import shutil
import tempfile
import warnings
import weakref
from typing import Any, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core
from . import _input
from . import _tables
from ._voteview import Votes

# The command line's defaults (zelk fit --help): one set for every interface.
DEFAULT_MIN_VOTES = 10
DEFAULT_CUTOFF = 0.005
DEFAULT_ITERATIONS = 10
DEFAULT_WINDOW = 5
MAX_DIMS = 25
SEED_RANGE = (1, 2147483646)
BOOTSTRAP_SEED_RANGE = (0, 2147483647)

# The import's and the run's words for the settings, in the words of zelk.fit.
_ARGUMENT_NAMES = [("--polarity", "polarity"), ("--min-votes", "min_votes"),
                   ("--cutoff", "cutoff"), ("--dims", "dims"), ("--iterations", "iterations"),
                   ("--window", "window"), ("--yea", "yea"), ("--nay", "nay"),
                   ("--missing", "missing"), ("--id-column", "id"), ("--name-column", "name"),
                   ("--party-column", "party"), ("--congress", "congress"),
                   ("--chamber", "chamber"), ("--replicates", "replicates"),
                   ("--seed", "seed"), ("--threads", "threads")]

VotesInput = Union[pd.DataFrame, np.ndarray, Votes]


def in_python_words(message: str) -> str:
    """A message of the core or the import with its option names as arguments."""
    for option, argument in _ARGUMENT_NAMES:
        message = message.replace(option, argument)
    return message


def usable_cores() -> int:
    """The cores this process may run on (its affinity mask)."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return max(1, os.cpu_count() or 1)


def _whole(value: Any, what: str, low: int, high: int) -> int:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        if isinstance(value, (float, np.floating)) and float(value).is_integer():
            value = int(value)
        else:
            raise ValueError(f"{what} must be a whole number from {low} to {high}, not "
                             f"{value!r}")
    value = int(value)
    if not low <= value <= high:
        raise ValueError(f"{what} must be from {low} to {high}, not {value}")
    return value


def _threads(threads: Optional[int]) -> int:
    cores = usable_cores()
    if threads is None:
        return cores
    t = _whole(threads, "threads", 0, 1 << 20)
    if t == 0:
        return cores
    if t > cores:
        warnings.warn(f"zelk: threads={t} is more than the {cores} cores this process may use: "
                      f"{cores} are used", stacklevel=3)
        return cores
    return t


def _cutoff(cutoff: Any) -> str:
    if isinstance(cutoff, (bool, np.bool_)) or not isinstance(
            cutoff, (int, float, np.integer, np.floating)):
        raise ValueError(f"cutoff must be a number from 0 to below 0.5, not {cutoff!r}")
    c = float(cutoff)
    if not 0.0 <= c < 0.5:
        raise ValueError(f"cutoff must be a minority share from 0 to below 0.5, not {c}")
    if abs(round(c, 3) - c) > 1e-9:
        raise ValueError(f"cutoff {c} has more than three decimals")
    if c < DEFAULT_CUTOFF:
        warnings.warn(f"zelk: cutoff {c} is raised to {DEFAULT_CUTOFF}, the least minority "
                      "share the run takes", stacklevel=3)
    return repr(round(c, 3))


def _polarity(polarity: Any) -> list[str]:
    if polarity is None:
        return []
    items = [polarity] if isinstance(polarity, (str, int, np.integer, float)) else list(polarity)
    if not 1 <= len(items) <= 2:
        raise ValueError("polarity takes one or two legislator identifiers")
    return [_input._clean_label(v) for v in items]


def _table_for(votes: Any, lists: _input.CodeLists, layout: Optional[str], id: Optional[str],
               name: Optional[str], party: Optional[str], ids: Optional[Sequence[Any]],
               vote_id: Optional[str], code: Optional[str]) -> _input.VoteTable:
    if layout not in (None, "wide", "long"):
        raise ValueError(f"layout must be 'wide' or 'long' (or None to detect), not {layout!r}")
    if isinstance(votes, Votes):
        if lists.user_given:
            raise ValueError("yea, nay and missing apply to the wide and long layouts, not to "
                             "the archive's tables (their cast codes are fixed)")
        return votes._table()
    if isinstance(votes, np.ndarray):
        return _input.from_matrix(votes, ids, lists)
    if isinstance(votes, pd.DataFrame):
        if ids is not None:
            raise ValueError("ids= applies to an array; a data frame names its identifiers "
                             "by id=")
        if layout is None and _input.is_voteview(votes):
            from ._voteview import read_voteview
            return read_voteview(votes)._table()
        if layout == "long" or (layout is None and _input.is_long(votes, id, vote_id, code)):
            return _input.from_long(votes, lists, id, vote_id, code, name, party)
        return _input.from_wide(votes, lists, id, name, party)
    raise TypeError("votes must be a pandas DataFrame (wide or long layout), a 2-D numpy "
                    f"array or the result of zelk.read_voteview, not {type(votes).__name__}")


class Fit:
    """A finished zelk run: the tables, the fit and the run's own files.

    Attributes
    ----------
    legislators : pandas.DataFrame
        One row per legislator of the input, kept or dropped: the columns of the
        command line's ``legislators.csv`` (``row``, the identifier, ``name`` and
        ``party`` columns, ``code``, ``kept``, ``drop_reason``, ``yeas_read``,
        ``nays_read``, ``number``, ``coord1`` ... ``coordD`` and ``reach`` in two or
        more dimensions, ``rank`` and ``position`` in one, ``errors``, ``votes``,
        ``classified``; after :func:`zelk.bootstrap` also the standard errors and
        percentiles). Coordinates are ``float64`` with NaN for dropped legislators.
    rollcalls : pandas.DataFrame
        One row per roll call, the columns of ``rollcalls.csv``.
    fit : pandas.DataFrame
        The classification per pass and, last, the final fit (``kind == "final"``).
    seed : int
        The seed of the run's random stream; ``zelk.fit(..., seed=fit.seed)`` repeats it.
    settings : dict
        The settings as the run applied them, and the codes read as yea, nay, missing.
    console : str
        What the run wrote to its console.
    info : dict
        The whole of the command line's ``fit.json``.
    directory : str
        The run directory (the command line's ``--out``): a temporary one, removed with
        the Fit, unless ``out=`` named one.
    """

    def __init__(self, directory: str, table: _input.VoteTable, settings: dict[str, Any],
                 console: str, temporary: bool):
        self.directory = directory
        self.console = console
        self._table_kind = table.kind
        self._extra = table.extra_legislators
        self._extra_rollcalls = table.extra_rollcalls
        if temporary:
            self._cleanup = weakref.finalize(self, shutil.rmtree, directory, True)
        self.info = _tables.read_fit(os.path.join(directory, "fit.json"))
        self.seed = int(self.info["seed"])
        applied = self.info["settings"]
        self.settings = {
            "dims": applied["dims"], "polarity": settings["polarity_ids"],
            "polarity_ordinals": [applied["polarity1"], applied["polarity2"]],
            "min_votes": applied["min_votes"], "cutoff": applied["cutoff"],
            "iterations": applied["iterations"], "window": applied["window"],
            "threads": settings["threads"], "input": table.kind, "codes": table.codes,
        }
        self.fit = _tables.fit_frame(self.info)
        self._read_tables()
        self.bootstrap_console: Optional[str] = None

    def _read_tables(self) -> None:
        d = self.directory
        leg_keys = len(_tables.header(os.path.join(d, "legislator_key.csv"))) - 2
        rc_keys = len(_tables.header(os.path.join(d, "rollcall_key.csv"))) - 1
        leg = _tables.read_table(os.path.join(d, "legislators.csv"), leg_keys)
        rc = _tables.read_table(os.path.join(d, "rollcalls.csv"), rc_keys)
        for frame, extra in ((leg, self._extra), (rc, self._extra_rollcalls)):
            if extra is not None:
                for c in extra.columns:
                    frame[c if c not in frame.columns else "key_" + c] = extra[c].to_numpy()
        self.legislators = leg
        self.rollcalls = rc
        # The roll calls' own label: the last of their key columns (the wide table's
        # column name, the long table's vote_id, the archive's rollnumber).
        self.rollcall_label = str(rc.columns[max(rc_keys, 1)])

    @property
    def dims(self) -> int:
        """The number of dimensions of the fit."""
        return int(self.settings["dims"])

    def reports(self) -> dict[str, str]:
        """The run's three report files as text.

        Returns
        -------
        dict
            ``{"ZELK21.DAT": summary, "ZELK23.DAT": log, "ZELK25.DAT": records}``.
        """
        out = {}
        for name in ("ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"):
            with open(os.path.join(self.directory, name), encoding="ascii",
                      errors="replace") as f:
                out[name] = f.read()
        return out

    def plot(self, ax: Any = None, dims: tuple[int, int] = (1, 2), cutlines: Any = None,
             color_by: Optional[str] = "party") -> Any:
        """Draws the legislators (and chosen cutting lines) with matplotlib.

        Parameters
        ----------
        ax : matplotlib.axes.Axes, optional
            The axes to draw on; a new figure when None.
        dims : tuple of two ints, default (1, 2)
            The two dimensions to draw (two or more dimensions).
        cutlines : None, int or sequence, optional
            Roll calls whose cutting line is drawn, labelled, with an arrow to the
            yea side: their ``number`` (kept ordinal) or their identifier in
            ``rollcalls``; an int k draws the k kept roll calls with the largest
            proportional reduction in error.
        color_by : str or None, default "party"
            The legislators' column that chooses colour and marker (the report
            page's colours: Democrats blue, Republicans red, else the colour-blind
            palette in order of size); for the archive's tables "party" is
            ``party_name`` when a parties table was read, else ``party_code``.
            None draws one colour.

        Returns
        -------
        matplotlib.axes.Axes

        Notes
        -----
        In one dimension the plot is the rank plot: legislators by rank, one lane
        per party, cutpoints as vertical lines.
        """
        from ._plot import plot_fit
        return plot_fit(self, ax=ax, dims=dims, cutlines=cutlines, color_by=color_by)

    def __repr__(self) -> str:
        f = self.info["final"]
        c = self.info["counts"]
        mode = "1 dimension" if self.dims == 1 else f"{self.dims} dimensions"
        boot = " with bootstrap" if any(
            col.startswith("se") for col in self.legislators.columns) else ""
        return (f"<zelk.Fit{boot}: {mode}; {c['legislators_kept']} of {c['legislators_read']} "
                f"legislators and {c['rollcalls_kept']} of {c['rollcalls_read']} roll calls "
                f"kept; {f['errors']} of {f['votes']} votes misclassified "
                f"({100 * f['correct_fraction']:.2f} % classified, APRE {f['pre']:.3f}); "
                f"seed {self.seed}>")


def fit(votes: VotesInput, dims: int = 2, *, polarity: Any = None,
        min_votes: int = DEFAULT_MIN_VOTES, cutoff: float = DEFAULT_CUTOFF,
        iterations: int = DEFAULT_ITERATIONS, window: int = DEFAULT_WINDOW,
        seed: Optional[int] = None, threads: Optional[int] = None, yea: Any = None,
        nay: Any = None, missing: Any = None, id: Optional[str] = None,
        name: Optional[str] = None, party: Optional[str] = None, layout: Optional[str] = None,
        ids: Optional[Sequence[Any]] = None, vote_id: Optional[str] = None,
        code: Optional[str] = None, title: Optional[str] = None,
        out: Union[str, os.PathLike[str], None] = None) -> Fit:
    """Scales roll-call votes: legislators as points, roll calls as cutting planes.

    The run is the command line's ``zelk fit`` on the same votes: the same import,
    the same core, the same tables, the same figures for the same seed on any number
    of threads.

    Parameters
    ----------
    votes : pandas.DataFrame, numpy.ndarray or zelk.Votes
        A data frame in the wide layout (one row per legislator, one column per roll
        call holding numbers, booleans or coded text; the columns named by ``id``,
        ``name`` and ``party``, or called so, are not votes, nor is any other text
        column unless the codes are words), a data frame in the long layout (one row
        per legislator and roll call, recognised by its ``id``, ``vote_id`` and
        ``code`` columns, or ``layout="long"``), a 2-D array (legislators by roll
        calls, identifiers in ``ids``) or the result of :func:`zelk.read_voteview`.
    dims : int, default 2
        Dimensions of the space, 1 to 25.
    polarity : str or sequence of up to two str, optional
        Legislator identifiers: the first is placed on the negative side of dimension
        1, the second on the positive side of dimension 2; each must survive
        screening. By default the first kept legislator. The choice changes the
        search and so the fit slightly, not only its sign.
    min_votes : int, default 10
        Legislators with this many yea and nay votes or fewer are dropped (0 takes 10).
    cutoff : float, default 0.005
        Roll calls whose minority share is this or less are dropped (at most three
        decimals; below 0.005 is raised to 0.005, with a warning).
    iterations : int, default 10
        Iterations of the estimation in two or more dimensions.
    window : int, default 5
        One dimension: the largest sharpening window, 1 to 5.
    seed : int, optional
        Seed of the random stream, 1 to 2147483646; by default from the clock. The
        seed used is ``Fit.seed``.
    threads : int, optional
        Worker threads; by default (or 0) every core the process may use, and never
        more. The figures do not depend on it.
    yea, nay, missing : code or list of codes, optional
        What the codes mean. Numbers match by value (``1.0`` is ``1``), text trimmed
        and in any case; NaN, None and empty text are missing. A code named here
        means that whatever the defaults say. Defaults: booleans True yea, False
        nay; numbers holding only 0 and 1 pscl's coding (1 yea, 0 nay, with a
        warning); other numbers the archive's cast codes (1-3 yea, 4-6 nay, 7-9 no
        vote, 0 not a member; a ``missing`` list replaces 7-9 and 0). Text codes
        need ``yea`` and ``nay``.
    id, name, party : str, optional
        Columns of the identifier, the name and the party (default: the columns
        ``id``, ``name``, ``party`` when present; without an identifier column, a
        data frame's index when it is not the default one, else the first text
        column, else the row number).
    layout : {"wide", "long"}, optional
        The data frame's layout, when its columns do not tell.
    ids : sequence, optional
        An array's legislator identifiers (default 1 to n).
    vote_id, code : str, optional
        The long layout's roll-call and vote columns (default ``vote_id``, ``code``).
    title : str, optional
        The run's title line.
    out : path, optional
        The run directory to write (the command line's ``--out``): the vote and
        control files, the report files and the tidy tables are left there. By
        default a temporary directory that lives as long as the Fit.

    Returns
    -------
    Fit

    Raises
    ------
    ValueError
        Bad input: a setting out of range, an unknown code, a polarity legislator
        that screening drops, a table beyond the core's limits.
    RuntimeError
        The run stopped at a consistency check.
    KeyboardInterrupt
        Ctrl-C: the run stops at its next check, within a second or two.
    """
    d = _whole(dims, "dims", 1, MAX_DIMS)
    mv = _whole(min_votes, "min_votes", 0, 99999)
    if mv == 0:
        warnings.warn(f"zelk: min_votes 0 takes the default of {DEFAULT_MIN_VOTES}",
                      stacklevel=2)
    it = _whole(iterations, "iterations", 1, 99999)
    w = _whole(window, "window", 1, 5)
    cut = _cutoff(cutoff)
    if seed is not None:
        seed = _whole(seed, "seed", *SEED_RANGE)
    nthreads = _threads(threads)
    pol = _polarity(polarity)
    lists = _input.CodeLists(yea, nay, missing)
    table = _table_for(votes, lists, layout, id, name, party, ids, vote_id, code)

    temporary = out is None
    if temporary:
        directory = tempfile.mkdtemp(prefix="zelk-")
    else:
        directory = os.fspath(out)
        os.makedirs(directory, exist_ok=True)
    settings = {"votes_name": "votes", "dims": d, "iterations": it, "min_votes": mv,
                "cutoff": cut, "window": w, "polarity": pol,
                "title": title if title is not None else (table.title or
                                                          f"zelk.fit on a {table.kind}")}
    try:
        try:
            _core.write_run(directory, settings, table.ids, table.names,
                            table.legislator_header, table.legislator_keys,
                            table.rollcall_header, table.rollcall_keys, table.digits)
            # The run reads its votes from the vote file; the table is not needed again.
            digits_shape = table.digits.shape
            table.digits = np.empty((0, digits_shape[1]), dtype=np.uint8)
            console = _core.run_and_export(directory, seed, nthreads)
        except ValueError as e:
            raise ValueError(in_python_words(str(e))) from None
        except RuntimeError as e:
            raise RuntimeError(in_python_words(str(e))) from None
    except BaseException:
        if temporary:
            shutil.rmtree(directory, ignore_errors=True)
        raise
    return Fit(directory, table, {"polarity_ids": pol, "threads": nthreads}, console, temporary)


def bootstrap(fit: Fit, replicates: int = 100, seed: Optional[int] = None,
              threads: Optional[int] = None) -> Fit:
    """Standard errors and intervals by the bootstrap over roll calls.

    Replicate b draws the fit's kept roll calls with replacement and runs the same
    estimate; each replicate is aligned to the fit and summarised, as ``zelk
    bootstrap`` does: the numbers are the command line's for the same seed, on any
    number of threads.

    Parameters
    ----------
    fit : Fit
        The fit to bootstrap; its ``legislators`` and ``rollcalls`` take the new
        columns (standard errors, 2.5 % and 97.5 % percentiles, draw shares).
    replicates : int, default 100
        Number of replicates B, 1 to 100000.
    seed : int, optional
        Bootstrap seed, 0 to 2147483647; by default the fit's seed.
    threads : int, optional
        Replicates run at once; by default every core the process may use.

    Returns
    -------
    Fit
        The same fit, with the bootstrap's columns.
    """
    if not isinstance(fit, Fit):
        raise TypeError(f"fit must be a zelk.Fit, not {type(fit).__name__}")
    b = _whole(replicates, "replicates", 1, _core.MAX_REPLICATES)
    if seed is not None:
        seed = _whole(seed, "seed", *BOOTSTRAP_SEED_RANGE)
    nthreads = _threads(threads)
    try:
        fit.bootstrap_console = _core.bootstrap(fit.directory, b, seed, nthreads)
    except ValueError as e:
        raise ValueError(in_python_words(str(e))) from None
    except RuntimeError as e:
        raise RuntimeError(in_python_words(re.sub(r"^zelk bootstrap: ", "zelk: ",
                                                  str(e)))) from None
    fit._read_tables()
    path = os.path.join(fit.directory, "bootstrap-replicates.csv")
    fit.bootstrap_replicates = pd.read_csv(path) if os.path.exists(path) else None
    return fit
