"""Fit.plot: the map of the report page drawn with matplotlib."""

from __future__ import annotations

import math
from typing import TYPE_CHECKING, Any, Optional

import numpy as np
import pandas as pd

if TYPE_CHECKING:
    from ._fit import Fit

# The report page's colour-blind palette (Okabe-Ito without the yellow), each colour
# with its own marker, and the grey of the rest.
PALETTE = [("#0072B2", "o"), ("#D55E00", "s"), ("#009E73", "^"), ("#E69F00", "D"),
           ("#CC79A7", "v"), ("#56B4E9", "P"), ("#000000", "X")]
OTHER = ("#999999", "o")
# The usual colours of the two US parties, by name or by the archive's party code.
USUAL = {"democrat": 0, "democratic": 0, "democratic party": 0, "d": 0, "dem": 0, "100": 0,
         "republican": 1, "republican party": 1, "r": 1, "rep": 1, "gop": 1, "200": 1}


def party_styles(labels: list[str]) -> dict[str, tuple[str, str]]:
    """Colour and marker per party: Democrats blue and Republicans red where the
    labels are the common ones, the other parties the palette in order of size."""
    counts = pd.Series(labels).value_counts(sort=True)
    order = list(counts.index)
    styles: dict[str, tuple[str, str]] = {}
    taken: set[int] = set()
    for label in order:
        k = USUAL.get(str(label).strip().lower())
        if k is not None and k not in taken:
            styles[label] = PALETTE[k]
            taken.add(k)
    free = [k for k in range(len(PALETTE)) if k not in taken]
    rest = [label for label in order if label not in styles]
    if len(rest) > len(free):
        named, other = rest[:len(free) - 1], rest[len(free) - 1:]
    else:
        named, other = rest, []
    for label, k in zip(named, free):
        styles[label] = PALETTE[k]
    for label in other:
        styles[label] = OTHER
    return styles


def _chosen_rollcalls(fit: "Fit", cutlines: Any) -> list[int]:
    """Rows of fit.rollcalls for the cutting lines asked for."""
    rc = fit.rollcalls
    kept = rc.index[rc["kept"]]
    if cutlines is None:
        return []
    if isinstance(cutlines, (int, np.integer)) and not isinstance(cutlines, bool):
        k = int(cutlines)
        if k < 0:
            raise ValueError("cutlines must be a count of at least 0 or a list of roll calls")
        return list(rc.loc[kept].sort_values("pre", ascending=False, kind="stable")
                    .index[:k])
    if isinstance(cutlines, (str, float)):
        cutlines = [cutlines]
    key = fit.rollcall_label
    rows = []
    for c in cutlines:
        hit = rc.index[(rc[key].astype(str) == str(c)) & rc["kept"]]
        if len(hit) == 0 and isinstance(c, (int, np.integer)):
            hit = rc.index[rc["number"] == int(c)]
        if len(hit) == 0:
            raise ValueError(f"cutlines: {c!r} is no kept roll call (give its {key!r} or its "
                             "number among the kept)")
        rows.append(int(hit[0]))
    return rows


def _yea_side(row: pd.Series) -> int:
    if row["code_above"] == 1:
        return 1
    if row["code_below"] == 1:
        return -1
    return 0


def plot_fit(fit: "Fit", ax: Any = None, dims: Any = (1, 2), cutlines: Any = None,
             color_by: Optional[str] = "party") -> Any:
    import matplotlib.pyplot as plt
    from matplotlib.lines import Line2D

    leg = fit.legislators[fit.legislators["kept"]]
    if color_by == "party" and "party" not in leg.columns:
        # The archive's tables name the party by code, and by name with a parties table.
        color_by = next((c for c in ("party_name", "party_code") if c in leg.columns), None)
    if color_by is not None and color_by not in leg.columns:
        raise ValueError(f"color_by={color_by!r}: the legislators have no such column")
    labels = (["all"] * len(leg) if color_by is None
              else [str(v) if str(v) != "" else "unknown" for v in leg[color_by]])
    styles = party_styles(labels)
    made = ax is None
    if made:
        _, ax = plt.subplots(figsize=(6.5, 6.5) if fit.dims > 1 else (8, 3.5))
    rows = _chosen_rollcalls(fit, cutlines)
    key = fit.rollcall_label
    if fit.dims == 1:
        x = leg["rank"].to_numpy()
        lanes = list(styles)
        lane = {p: k for k, p in enumerate(lanes)}
        y = np.array([lane[p] for p in labels], dtype=float)
        for p in lanes:
            sel = np.array([q == p for q in labels])
            colour, marker = styles[p]
            ax.scatter(x[sel], y[sel], c=colour, marker=marker, s=22, alpha=0.85,
                       edgecolors="white", linewidths=0.5, label=p)
        for r in rows:
            rc = fit.rollcalls.loc[r]
            cut = float(rc["cutpoint_rank"])
            ax.axvline(cut, color="#1a1a1a", lw=1.6)
            side = _yea_side(rc)
            top = len(lanes) - 0.4
            if side != 0:
                span = max(1.0, 0.06 * len(x))
                ax.annotate("", xy=(cut + side * span, top), xytext=(cut, top),
                            arrowprops={"arrowstyle": "->", "color": "#1a1a1a", "lw": 1.5})
                ax.text(cut + side * span * 1.15, top, "Yea", ha="left" if side > 0 else "right",
                        va="center", fontweight="bold")
            ax.text(cut, -0.8, str(rc[key]), ha="center", va="top", fontsize=8)
        ax.set_yticks(range(len(lanes)), lanes)
        ax.set_ylim(-1.2, len(lanes) + 0.2)
        ax.set_xlabel("rank")
        ax.set_title(f"{len(leg)} legislators by rank")
        if made:
            ax.figure.tight_layout()
        return ax

    if not (isinstance(dims, (tuple, list)) and len(dims) == 2):
        raise ValueError("dims must be a pair of dimensions, as (1, 2)")
    a, b = (int(v) for v in dims)
    for v in (a, b):
        if not 1 <= v <= fit.dims:
            raise ValueError(f"dims={tuple(dims)}: the fit has dimensions 1 to {fit.dims}")
    if a == b:
        raise ValueError("dims must name two different dimensions")
    x = leg[f"coord{a}"].to_numpy()
    y = leg[f"coord{b}"].to_numpy()
    t = np.linspace(0, 2 * math.pi, 361)
    ax.plot(np.cos(t), np.sin(t), color="#bbbbbb", lw=1)
    for p, (colour, marker) in styles.items():
        sel = np.array([q == p for q in labels])
        ax.scatter(x[sel], y[sel], c=colour, marker=marker, s=24, alpha=0.9,
                   edgecolors="white", linewidths=0.5, label=p)
    for r in rows:
        rc = fit.rollcalls.loc[r]
        na, nb, c = float(rc[f"normal{a}"]), float(rc[f"normal{b}"]), float(rc["midpoint"])
        length = math.hypot(na, nb)
        if not length > 1e-9 or abs(c) / length >= 1:
            continue  # the line does not cross the circle in these dimensions
        ux, uy, d0 = na / length, nb / length, c / length
        hw = math.sqrt(1 - d0 * d0)
        fx, fy = ux * d0, uy * d0
        ax.plot([fx - uy * hw, fx + uy * hw], [fy + ux * hw, fy - ux * hw], color="#1a1a1a",
                lw=1.8)
        side = _yea_side(rc)
        if side != 0:
            ax.annotate("", xy=(fx + side * ux * 0.16, fy + side * uy * 0.16), xytext=(fx, fy),
                        arrowprops={"arrowstyle": "->", "color": "#1a1a1a", "lw": 1.5})
            ax.text(fx + side * ux * 0.25, fy + side * uy * 0.25, "Yea", ha="center",
                    va="center", fontweight="bold")
        ax.text(fx + uy * hw, fy - ux * hw, f" {rc[key]}", fontsize=8, ha="left", va="center")
    ax.set_aspect("equal")
    ax.set_xlim(-1.08, 1.08)
    ax.set_ylim(-1.08, 1.08)
    ax.set_xlabel(f"dimension {a}")
    ax.set_ylabel(f"dimension {b}")
    if len(styles) > 1:
        handles = [Line2D([], [], ls="", marker=m, color=c, label=p)
                   for p, (c, m) in styles.items()]
        ax.legend(handles=handles, loc="lower right", fontsize=8, frameon=False)
    if made:
        ax.figure.tight_layout()
    return ax
