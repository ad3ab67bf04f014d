"""The plots, drawn with the Agg backend and saved; the yea side of a cutting line."""

from __future__ import annotations

import matplotlib.pyplot as plt
import numpy as np
import pytest

import zelk
from conftest import planted

CODES = planted(50, 150, 2, seed=8)
IDS = [f"M{k}" for k in range(50)]


@pytest.fixture(scope="module")
def fit2() -> zelk.Fit:
    import pandas as pd
    frame = pd.DataFrame(CODES)
    frame.insert(0, "id", IDS)
    frame.insert(1, "party", ["Democrat" if k % 3 else "Republican" for k in range(50)])
    return zelk.fit(frame, seed=3)


def test_the_map_is_drawn_and_saved(tmp_path, fit2):
    ax = fit2.plot(cutlines=2)
    path = tmp_path / "map.png"
    ax.figure.savefig(path)
    assert path.stat().st_size > 5000
    texts = [t.get_text() for t in ax.texts]
    assert texts.count("Yea") >= 1
    box = ax.get_legend()
    handles = getattr(box, "legend_handles", None) or box.legendHandles
    legend = {t.get_text(): h.get_color() for t, h in zip(box.get_texts(), handles)}
    assert legend == {"Democrat": "#0072B2", "Republican": "#D55E00"}
    plt.close("all")


def test_the_rank_plot_in_one_dimension(tmp_path):
    f = zelk.fit(CODES[:, :80], ids=IDS, dims=1, seed=3)
    ax = f.plot(cutlines=[f.rollcalls.loc[f.rollcalls["kept"], "rollcall"].iloc[0]],
                color_by=None)
    ax.figure.savefig(tmp_path / "ranks.png")
    assert "Yea" in [t.get_text() for t in ax.texts]
    plt.close("all")


def test_plot_arguments_are_checked(fit2):
    with pytest.raises(ValueError, match=r"dims=\(1, 3\): the fit has dimensions 1 to 2"):
        fit2.plot(dims=(1, 3))
    with pytest.raises(TypeError, match="colour"):
        fit2.plot(colour="red")
    with pytest.raises(ValueError, match="color_by='caucus'"):
        fit2.plot(color_by="caucus")
    with pytest.raises(ValueError, match="is no kept roll call"):
        fit2.plot(cutlines=["no such vote"])
    plt.close("all")


def test_the_yea_side_is_where_the_yeas_are(fit2):
    """The arrow's side (code_above or code_below is 1) holds most of the yea votes."""
    from zelk._plot import _yea_side
    leg = fit2.legislators[fit2.legislators["kept"]]
    x = leg[["coord1", "coord2"]].to_numpy()
    rows = leg["row"].to_numpy() - 1
    agree = []
    for _, rc in fit2.rollcalls[fit2.rollcalls["kept"]].iterrows():
        side = _yea_side(rc)
        votes = CODES[rows, int(rc["column"]) - 1]
        above = x @ np.array([rc["normal1"], rc["normal2"]]) > rc["midpoint"]
        on_yea_side = above if side == 1 else ~above
        agree.append(np.mean(on_yea_side[votes == 1]))
    assert np.median(agree) > 0.9
