"""Each input kind and layout, the codes, and the errors as a Python user meets them."""

from __future__ import annotations

import re
import warnings

import numpy as np
import pandas as pd
import pytest

import zelk
from conftest import EXAMPLES, planted

CODES = planted(40, 120, 2, seed=3)          # 1 yea, 6 nay, 9 missing
IDS = [f"L{k:02d}" for k in range(40)]
PARTIES = ["D" if k % 2 else "R" for k in range(40)]
COLUMNS = [f"rc{j + 1}" for j in range(120)]


def wide(values: np.ndarray) -> pd.DataFrame:
    frame = pd.DataFrame(values, columns=COLUMNS)
    frame.insert(0, "id", IDS)
    frame.insert(1, "party", PARTIES)
    return frame


def long(values: np.ndarray) -> pd.DataFrame:
    rows = [(IDS[i], COLUMNS[j], values[i, j]) for i in range(40) for j in range(120)]
    return pd.DataFrame(rows, columns=["id", "vote_id", "code"])


yes_no = np.where(CODES == 1, " Yea", np.where(CODES == 6, "nay", ""))
as_bool = pd.DataFrame({c: pd.array(np.where(CODES[:, j] == 9, None, CODES[:, j] == 1),
                                    dtype="boolean") for j, c in enumerate(COLUMNS)})
as_bool.insert(0, "id", IDS)
pscl = np.where(CODES == 1, 1.0, np.where(CODES == 6, 0.0, np.nan))

# Every kind and layout of the same votes: the same fit for the same seed.
KINDS = {
    "wide, archive codes": lambda: zelk.fit(wide(CODES), seed=11),
    "wide, floats with NaN": lambda: zelk.fit(wide(np.where(CODES == 9, np.nan, CODES)
                                                   .astype(float)), seed=11),
    "wide, words": lambda: zelk.fit(wide(yes_no), seed=11, yea="yea", nay="NAY"),
    "wide, boolean with NA": lambda: zelk.fit(as_bool, seed=11),
    "wide, pscl 0/1": lambda: zelk.fit(wide(pscl), seed=11),
    "wide, index as id": lambda: zelk.fit(pd.DataFrame(CODES, index=pd.Index(IDS, name="id"),
                                                       columns=COLUMNS), seed=11),
    "wide, 0/1 named": lambda: zelk.fit(wide(np.where(CODES == 6, 0, CODES)), seed=11,
                                        yea=1, nay=0),
    "long, detected": lambda: zelk.fit(long(CODES), seed=11),
    "long, named columns": lambda: zelk.fit(
        long(yes_no).rename(columns={"id": "who", "vote_id": "bill", "code": "cast"}),
        layout="long", id="who", vote_id="bill", code="cast", yea=["yea"], nay=["nay"],
        seed=11),
    "array with ids": lambda: zelk.fit(CODES, ids=IDS, seed=11),
    "boolean array": lambda: zelk.fit(CODES == 1, ids=IDS, seed=11),
}


@pytest.fixture(scope="module")
def reference() -> zelk.Fit:
    return KINDS["wide, archive codes"]()


@pytest.mark.parametrize("kind", [k for k in KINDS if k != "wide, archive codes"])
def test_every_kind_gives_the_same_fit(kind, reference):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        got = KINDS[kind]()
    # The boolean array has no missing votes, so its counts differ; the rest agree
    # cell for cell.
    if kind == "boolean array":
        assert got.legislators["kept"].all()
        return
    cols = ["kept", "yeas_read", "nays_read", "coord1", "coord2", "errors", "votes"]
    pd.testing.assert_frame_equal(got.legislators[cols], reference.legislators[cols])
    assert list(got.legislators.iloc[:, 1].astype(str)) == IDS
    assert got.rollcalls["kept"].sum() == reference.rollcalls["kept"].sum()


def test_a_long_table_without_a_row_is_not_a_member():
    """No row for a legislator and roll call reads as the archive's 0 (not a member),
    not as a missing vote, as in the command line's import."""
    # The first legislator votes on every roll call, so that the roll calls keep
    # their order (the long layout takes them in the order they first appear).
    codes = CODES.copy()
    codes[0, codes[0] == 9] = 1
    frame = long(codes)
    got = zelk.fit(frame[frame["code"] != 9], seed=11)
    want = zelk.fit(wide(np.where(codes == 9, 0, codes)), seed=11)
    cols = ["kept", "coord1", "coord2", "errors", "votes"]
    pd.testing.assert_frame_equal(got.legislators[cols], want.legislators[cols])


def test_tables_keep_their_types(reference):
    leg, rc = reference.legislators, reference.rollcalls
    assert leg["kept"].dtype == bool and rc["kept"].dtype == bool
    for col in ("coord1", "coord2", "reach", "classified"):
        assert leg[col].dtype == np.float64
    assert str(leg["errors"].dtype) == "Int64"
    assert list(leg.columns[:4]) == ["row", "id", "name", "party"]
    assert list(rc.columns[:3]) == ["column", "rollcall", "kept"]
    assert rc.loc[~rc["kept"], "midpoint"].isna().all()
    assert reference.fit["kind"].iloc[-1] == "final"
    text = repr(reference)
    assert "2 dimensions" in text and f"seed {reference.seed}" in text
    reports = reference.reports()
    assert reports["ZELK21.DAT"].startswith(" ") and "MACHINE PREC." in reports["ZELK21.DAT"]


def test_pscl_coding_is_said_once():
    with pytest.warns(UserWarning, match="1 yea, 0 nay") as seen:
        zelk.fit(wide(pscl), seed=11)
    assert len([w for w in seen if "1 yea, 0 nay" in str(w.message)]) == 1


def test_read_voteview_from_paths_and_frames():
    votes = EXAMPLES / "voteview-sample" / "votes.csv"
    members = EXAMPLES / "voteview-sample" / "members.csv"
    by_path = zelk.read_voteview(votes, members=members, chamber="senate")
    by_frame = zelk.read_voteview(pd.read_csv(votes), members=pd.read_csv(members),
                                  chamber="Senate")
    assert by_path.codes.shape == by_frame.codes.shape
    assert by_path.president_rows > 0
    assert "NÚÑEZ, Ana" in set(by_path.legislators["bioname"])
    parties = pd.DataFrame({"party_code": ["100", "200"], "party_name": ["Democrat",
                                                                         "Republican"]})
    v = zelk.read_voteview(votes, members=members, parties=parties)
    f = zelk.fit(v, dims=1, seed=5)
    assert {"icpsr", "bioname", "party_code", "party_name"} <= set(f.legislators.columns)
    assert f.settings["input"] == "archive table"

def test_read_voteview_gzipped_and_several_sessions(tmp_path):
    import gzip
    votes = pd.read_csv(EXAMPLES / "voteview-sample" / "votes.csv")
    members = pd.read_csv(EXAMPLES / "voteview-sample" / "members.csv")
    both = pd.concat([votes, votes.assign(congress=2)])
    path = tmp_path / "votes.csv.gz"
    with gzip.open(path, "wt", encoding="utf-8") as f:
        both.to_csv(f, index=False)
    sessions = zelk.read_voteview(path, members=pd.concat([members, members.assign(congress=2)]),
                                  congress=[1, 2])
    assert list(sessions) == [1, 2]
    assert sessions[2].title == "2nd Senate"
    np.testing.assert_array_equal(sessions[1].codes, sessions[2].codes)
    with pytest.raises(ValueError, match="congress"):
        zelk.read_voteview(path)


# Bad input: ValueError in the words of zelk.fit, before or from the core.
BAD = [
    (lambda: zelk.fit(wide(np.where(CODES == 9, 42, CODES))), r"legislator 'L\d\d', column "
     r"'rc\d+': the code 42 is in none of yea"),
    (lambda: zelk.fit(wide(yes_no)), r"the columns 'rc1', 'rc2', 'rc3', ... hold text; if "
     r"they are votes, give yea= and nay="),
    (lambda: zelk.fit(wide(np.where(CODES == 9, "maybe", yes_no)), yea="yea", nay="nay"),
     r"legislator 'L\d\d', column 'rc\d+': the value 'maybe' is in none of yea, nay"),
    (lambda: zelk.fit(wide(CODES), dims=26), r"dims must be from 1 to 25"),
    (lambda: zelk.fit(wide(CODES), window=0), r"window must be from 1 to 5"),
    (lambda: zelk.fit(wide(CODES), cutoff=0.0125), r"cutoff 0.0125 has more than three"),
    (lambda: zelk.fit(wide(CODES), seed=0), r"seed must be from 1 to 2147483646"),
    (lambda: zelk.fit(wide(CODES), min_votes=1e10), r"min_votes must be from 0 to 99999"),
    (lambda: zelk.fit(wide(CODES), polarity="nobody"), r"^zelk: polarity nobody: no "
     r"legislator with that identifier"),
    (lambda: zelk.fit(wide(CODES), yea=1, nay=1), r"given in yea and in nay"),
    (lambda: zelk.fit(long(CODES).iloc[[0, 1, 0]]), r"row 3: a second vote of 'L00'"),
    (lambda: zelk.fit(pd.concat([wide(CODES).iloc[:2], wide(CODES).iloc[:1]])),
     r"the identifier 'L00' is given twice"),
    (lambda: zelk.fit(wide(CODES), name="nom"), r"name='nom': votes has no such column"),
    (lambda: zelk.fit(CODES, ids=IDS[:3]), r"ids: 3 identifiers for 40 rows"),
    (lambda: zelk.bootstrap(zelk.fit(wide(CODES), seed=11), replicates=200000),
     r"^replicates must be from 1 to 100000, not 200000"),
    (lambda: zelk.bootstrap(zelk.fit(wide(CODES), seed=11), seed=-1),
     r"^seed must be from 0 to 2147483647"),
]


@pytest.mark.parametrize("call, message", BAD)
def test_bad_input_is_a_value_error(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert re.search(message, str(e.value)), str(e.value)
    assert "--" not in str(e.value)


def test_a_polarity_legislator_that_screening_drops():
    codes = CODES.copy()
    codes[5, :] = 9
    codes[5, :4] = 1
    with pytest.raises(ValueError, match=r"polarity L05: legislator L05 .* is dropped by "
                       r"screening: 4 yea or nay votes.*\(min_votes\)"):
        zelk.fit(wide(codes), polarity="L05")
    # Named by a kept legislator, the polarity ordinals count the kept only.
    f = zelk.fit(wide(codes), polarity=["L07", "L09"], seed=2)
    assert f.settings["polarity_ordinals"] == [7, 9]
    leg = f.legislators.set_index("id")
    assert not leg.loc["L05", "kept"] and leg.loc["L05", "drop_reason"] != ""
    assert leg.loc["L07", "coord1"] < 0 and leg.loc["L09", "coord2"] > 0


def test_the_seed_is_reproduced():
    first = zelk.fit(wide(CODES), dims=1)
    again = zelk.fit(wide(CODES), dims=1, seed=first.seed, threads=1)
    pd.testing.assert_frame_equal(first.legislators, again.legislators)
    pd.testing.assert_frame_equal(first.rollcalls, again.rollcalls)
    assert first.settings["threads"] >= 1 and again.settings["threads"] == 1


def test_a_run_directory_is_left_where_asked(tmp_path):
    f = zelk.fit(wide(CODES), seed=11, out=tmp_path / "run")
    for name in ("votes.dat", "ZELKSTRT_2006.DAT", "ZELK25.DAT", "legislators.csv",
                 "fit.json"):
        assert (tmp_path / "run" / name).is_file()
    del f
    assert (tmp_path / "run" / "legislators.csv").is_file()
    temporary = zelk.fit(wide(CODES), seed=11).directory
    import gc
    gc.collect()
    import os
    assert not os.path.exists(temporary)


def test_core_statuses_become_python_exceptions():
    from zelk import _core
    for status, kind in ((1, ValueError), (2, ValueError), (3, RuntimeError),
                         (4, OSError), (5, MemoryError), (6, RuntimeError)):
        with pytest.raises(kind, match="the message"):
            _core._raise_for_status(status, "zelk: the message")
