#!/usr/bin/env python3
"""Checks the tidy tables of a finished run against its report files.

Usage: check_tables.py RUN_DIR

legislators.csv and rollcalls.csv are read with Python's csv module, ZELK25.DAT by
the fixed columns of its record formats, and every kept row must carry the figures
of its record; the dropped rows must be those that ZELK23.DAT counts as rejected,
and fit.json must show the seed of ZELK21.DAT. When pandas or R is installed, both
tables must also load with one call (pandas.read_csv, read.csv).
"""
import csv
import json
import math
import os
import re
import subprocess
import sys


def fail(msg):
    print("check_tables: " + msg, file=sys.stderr)
    sys.exit(1)


def fields(fmt):
    """The (kind, width) fields of a record format of I, F, A and X descriptors."""
    out = []
    for rep, kind, width in re.findall(r"(\d*)([IFAX])(\d*)(?:\.\d+)?", fmt.strip()[1:-1]):
        n = int(rep) if rep else 1
        if kind == "X":
            out.append(("X", n))
        else:
            out.extend([(kind, int(width))] * n)
    return out


def read_record(line, fmt_fields, n_items):
    """The first n_items values of a line under fields; A1 runs join into one text."""
    pos, values, text = 0, [], None
    for kind, width in fmt_fields:
        if len(values) + (text is not None) >= n_items and kind != "A":
            break
        piece = line[pos:pos + (width if kind != "X" else width)]
        pos += width
        if kind == "X":
            continue
        if kind == "A":
            text = (text or "") + piece
            continue
        if text is not None:
            values.append(text.rstrip())
            text = None
        if len(values) >= n_items:
            break
        values.append(int(piece) if kind == "I" else float(piece))
    if text is not None:
        values.append(text.rstrip())
    return values


def close(a, b, decimals):
    return abs(float(a) - float(b)) <= 0.51 * 10 ** -decimals + 1e-6 * abs(float(b))


def main(run):
    def path(name):
        return os.path.join(run, name)

    control = open(path("ZELKSTRT_2006.DAT"), encoding="ascii").read().splitlines()
    dims, n_calls_read, id_chars = int(control[2][0:5]), int(control[2][5:10]), int(control[2][15:20])
    leg_fields = fields(control[4])
    log = open(path("ZELK23.DAT"), encoding="ascii").read().splitlines()
    leg_line = next(l for l in log if l.startswith(" LEGISLATORS READ="))
    call_line = next(l for l in log if l.startswith(" ROLL-CALLS READ="))
    n_kept = int(leg_line[62:66])
    r_kept = int(call_line[69:77])
    results = open(path("ZELK25.DAT"), encoding="ascii").read().splitlines()[1:]

    with open(path("legislators.csv"), newline="", encoding="utf-8") as f:
        legislators = list(csv.DictReader(f))
    with open(path("rollcalls.csv"), newline="", encoding="utf-8") as f:
        rollcalls = list(csv.DictReader(f))
    kept = [l for l in legislators if l["kept"] == "TRUE"]
    kept_calls = [r for r in rollcalls if r["kept"] == "TRUE"]
    if len(kept) != n_kept or len(kept_calls) != r_kept:
        fail(f"kept {len(kept)} legislators and {len(kept_calls)} roll calls in the tables, "
             f"{n_kept} and {r_kept} in ZELK23.DAT")
    if len(rollcalls) != n_calls_read:
        fail(f"{len(rollcalls)} roll calls in rollcalls.csv, {n_calls_read} vote columns read")
    for l in legislators:
        if (l["kept"] == "FALSE") != bool(l["drop_reason"]):
            fail(f"legislator row {l['row']}: kept {l['kept']} with reason '{l['drop_reason']}'")

    cutoff = json.load(open(path("fit.json"), encoding="utf-8"))["settings"]["cutoff"]
    for r in rollcalls:
        if (r["kept"] == "FALSE") != bool(r["drop_reason"]):
            fail(f"roll call column {r['column']}: kept {r['kept']} with reason '{r['drop_reason']}'")
        if r["kept"] == "FALSE" and r["yeas_read"] and r["nays_read"]:
            y, n = int(r["yeas_read"]), int(r["nays_read"])
            if y + n and min(y, n) / (y + n) > cutoff + 1e-9:
                fail(f"roll call column {r['column']} dropped with minority share above the cutoff")

    one_dim = dims == 1
    n_items = 1 + 1 + 4 + (0 if one_dim else dims)
    if one_dim:
        by_rank = [read_record(x, leg_fields, n_items) for x in results[:n_kept]]
        in_order = [read_record(x, leg_fields, n_items) for x in results[n_kept + 1:2 * n_kept + 1]]
        position = {}
        for rec in by_rank:
            position.setdefault((rec[1], rec[5]), []).append(rec[0])
        call_records = results[2 * n_kept + 2:2 * n_kept + 2 + r_kept]
        call_fields = fields("(2I5,3I4,F7.3,2I2,F10.3)")
    else:
        in_order = [read_record(x, leg_fields, n_items) for x in results[:n_kept]]
        call_records = results[n_kept:n_kept + r_kept]
        call_fields = fields(f"(2I5,5I4,2I2,{dims + 2}F7.3)")
    decimals = [int(d) for d in re.findall(r"F\d+\.(\d+)", control[4])]
    for rec, row in zip(in_order, kept):
        number, code, errors, votes, classified, fourth = rec[:6]
        if int(row["number"]) != number or row["code"] != code:
            fail(f"legislator {number} '{code}' is '{row['code']}' number {row['number']}")
        if int(row["errors"]) != errors or int(row["votes"]) != votes:
            fail(f"legislator {number}: errors/votes {row['errors']}/{row['votes']}")
        if not close(row["classified"], classified, decimals[0]):
            fail(f"legislator {number}: classified {row['classified']} vs {classified}")
        if one_dim:
            if not close(row["rank"], fourth, decimals[-1]):
                fail(f"legislator {number}: rank {row['rank']} vs {fourth}")
            if int(row["position"]) not in position[(code, fourth)]:
                fail(f"legislator {number}: position {row['position']}")
        else:
            if not close(row["reach"], fourth, decimals[0]):
                fail(f"legislator {number}: reach {row['reach']} vs {fourth}")
            for k in range(dims):
                if not close(row[f"coord{k + 1}"], rec[6 + k], decimals[0]):
                    fail(f"legislator {number}: coord{k + 1} {row[f'coord{k + 1}']} vs {rec[6 + k]}")
    for line, row in zip(call_records, kept_calls):
        rec = read_record(line, call_fields, 999)
        if int(row["column"]) != rec[1] or int(row["number"]) != rec[0]:
            fail(f"roll call {rec[0]}: column {row['column']} vs {rec[1]}")
        if [int(row[c]) for c in ("yeas", "nays", "errors")] != rec[2:5]:
            fail(f"roll call {rec[0]}: counts differ")
        if one_dim:
            pre, below, above, place = rec[5], rec[6], rec[7], rec[8]
            if not close(row["cutpoint_rank"], place, 3):
                fail(f"roll call {rec[0]}: cutpoint rank {row['cutpoint_rank']} vs {place}")
        else:
            below, above, pre, midpoint = rec[7], rec[8], rec[9], rec[10]
            if [int(row["below"]), int(row["above"])] != rec[5:7]:
                fail(f"roll call {rec[0]}: sides differ")
            if not close(row["midpoint"], midpoint, 3):
                fail(f"roll call {rec[0]}: midpoint {row['midpoint']} vs {midpoint}")
            for k in range(dims):
                if not close(row[f"normal{k + 1}"], rec[11 + k], 3):
                    fail(f"roll call {rec[0]}: normal{k + 1} differs")
        if not close(row["pre"], pre, 3) or [int(row["code_below"]), int(row["code_above"])] != [below, above]:
            fail(f"roll call {rec[0]}: pre or codes differ")

    summary = open(path("ZELK21.DAT"), encoding="ascii").read().splitlines()
    fit = json.load(open(path("fit.json"), encoding="utf-8"))
    if fit["seed"] != int(summary[1][19:]):
        fail(f"fit.json seed {fit['seed']} vs {summary[1]}")
    final = [l for l in summary if l.startswith(" MACHINE PREC.") or l.startswith(" L-PERMUTATIONS")][-1]
    if fit["final"]["errors"] != int(final[18:26]) or fit["final"]["votes"] != int(final[26:34]):
        fail(f"fit.json final {fit['final']} vs {final}")

    checked = ["csv"]
    try:
        import pandas
        legs = pandas.read_csv(path("legislators.csv"))
        calls = pandas.read_csv(path("rollcalls.csv"))
        if len(legs) != len(legislators) or len(calls) != len(rollcalls):
            fail("pandas.read_csv gives other row counts")
        if legs["kept"].dtype != bool:
            fail(f"pandas reads kept as {legs['kept'].dtype}")
        checked.append("pandas")
    except ImportError:
        pass
    try:
        script = ("x <- read.csv('legislators.csv'); y <- read.csv('rollcalls.csv'); "
                  f"stopifnot(nrow(x) == {len(legislators)}, nrow(y) == {len(rollcalls)}, "
                  "is.logical(x$kept), is.numeric(x$errors))")
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        r = subprocess.run(["Rscript", "-e", script], cwd=run, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            fail("read.csv: " + r.stderr.strip())
        checked.append("R")
    except FileNotFoundError:
        pass
    print(f"check_tables: {run}: {len(legislators)} legislators, {len(rollcalls)} roll calls "
          f"agree with the report files ({', '.join(checked)})")


if __name__ == "__main__":
    main(sys.argv[1])
