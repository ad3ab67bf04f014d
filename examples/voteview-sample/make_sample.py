#!/usr/bin/env python3
"""Writes the small made-up sample in the archive's long layout: votes.csv and
members.csv of a fictional 30-seat Senate of congress 1 with 80 roll calls.

Every name and vote here is invented for zelk's examples and tests; no real data
is used. The sample is part of zelk and carries its terms. Run it again to get the
same files (the random stream is seeded).
"""
import csv
import math
import random

rng = random.Random(20061)
first = ["Ana", "Ben", "Chloé", "Dario", "Eva", "Frank", "Greta", "Hugo", "Iris", "Jonas",
         "Karin", "Luis", "Maja", "Niko", "Olga", "Pál", "Quinn", "Rosa", "Sven", "Tomás",
         "Una", "Viktor", "Wanda", "Xavier", "Yusuf", "Zoë", "Åsa", "Björn", "Célia", "Dénes"]
last = ["Núñez", "Müller", "O'Brien", "Smith, Jr.", "García", "Kowalski", "Dubois", "Rossi",
        "Novák", "Jensen", "Öztürk", "Silva", "Brown", "Lund", "Petrov", "Szabó", "Moreau",
        "Costa", "Berg", "Ibáñez", "Fischer", "Horváth", "Lopes", "Young", "Kaya", "Weiß",
        "Ström", "Nagy", "Faure", "Király"]
states = ["AA", "AB", "AC", "AD", "AE", "AF", "AG", "AH", "AI", "AJ", "AK", "AL", "AM", "AN",
          "AO"]

members = []
for k in range(30):
    party = 100 if k % 2 == 0 else 200
    # Party 100 on the left of dimension 1; dimension 2 spreads both parties.
    x = (-0.45 if party == 100 else 0.45) + rng.gauss(0, 0.2)
    y = rng.uniform(-0.6, 0.6)
    members.append({"icpsr": 10001 + k, "name": f"{last[k].upper()}, {first[k]}",
                    "party": party, "state": states[k // 2], "x": x, "y": y})
# The last member leaves early: five votes only, so screening drops it.
president = {"icpsr": 99901, "name": "PRESIDENT, Fictional", "party": 200, "state": "USA",
             "x": 0.5, "y": 0.1}

rolls = []
for r in range(80):
    angle = rng.uniform(-0.5, 0.5) if r % 4 else rng.uniform(1.2, 1.9)
    rolls.append((math.cos(angle), math.sin(angle), rng.uniform(-0.5, 0.5), rng.random() < 0.5))


def cast(m, roll):
    nx, ny, c, yea_above = roll
    s = m["x"] * nx + m["y"] * ny - c
    yea = (s > 0) == yea_above
    if rng.random() < 0.06:
        yea = not yea
    if rng.random() < 0.04:
        return 9
    if rng.random() < 0.02:
        return 7
    return (1 if yea else 6) if rng.random() < 0.9 else (2 if yea else 4)


with open("votes.csv", "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["congress", "chamber", "rollnumber", "icpsr", "cast_code", "prob"])
    for r, roll in enumerate(rolls, start=1):
        for k, m in enumerate(members):
            if k == 29 and r > 5:
                continue  # no longer a member: no row
            w.writerow([1, "Senate", r, m["icpsr"], cast(m, roll), ""])
        if r % 10 == 0:
            w.writerow([1, "President", r, president["icpsr"], cast(president, roll), ""])

with open("members.csv", "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["congress", "chamber", "icpsr", "state_abbrev", "party_code", "bioname"])
    w.writerow([1, "President", president["icpsr"], president["state"], president["party"],
                president["name"]])
    for m in members:
        w.writerow([1, "Senate", m["icpsr"], m["state"], m["party"], m["name"]])
