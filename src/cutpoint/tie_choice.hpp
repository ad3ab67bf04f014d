// The choice among equally good cuts, shared by the cutpoint of one roll call
// (zav1pt) and the cut along a legislator's line (zav0pt): the cut nearest the
// origin among at most the first 101 tied candidates in the sort's order.
#pragma once

#include <cmath>

#include "base/rsort.hpp"

namespace zelk {

// At most this many equally good candidates compete on distance from the origin.
inline constexpr int maxTies = 101;

// The tie table: the tied candidates, their distances from the origin and the
// places the second sort leaves them in.
struct TieTable {
    float key[maxTies] = {};
    int place[maxTies] = {};
    int candidate[maxTies] = {};
};

// The choice the two sorts would make, found in one scan where their order cannot
// matter: the tied candidates form a prefix of the sorted order, so with at most 101
// of them all enter the tie table, and a unique smallest |cut| among them wins in any
// order. isTied(m) says whether candidate m (0..n-1) is tied for best, cutOf(m) is
// its cut. Returns -1 when the order could matter (more than 101 ties, or two tied
// cuts equally far from the origin); the caller then sorts.
template <class IsTied, class CutOf>
int uniqueNearestTie(int n, IsTied isTied, CutOf cutOf) {
    int ties = 0;
    int chosen = -1;
    float nearest = 0.0f;
    bool unique = true;
    for (int m = 0; m < n; ++m) {
        if (!isTied(m)) continue;
        if (++ties > maxTies) return -1;
        const float a = std::fabs(cutOf(m));
        if (chosen < 0 || a < nearest) {
            chosen = m;
            nearest = a;
            unique = true;
        } else if (a == nearest) {
            unique = false;
        }
    }
    return unique ? chosen : -1;
}

// The choice by the two sorts: `fraction` (n >= 1 entries) is sorted ascending with
// its candidates in `order`. The candidates whose fraction exceeds the best by no
// more than `tolerance`, at most the first 101 of them, are sorted again by |cut|
// (cut indexed by candidate); the first in that order wins. Returns the candidate.
inline int nearestTie(const float* fraction, const int* order, int n, float tolerance,
                      const float* cut, TieTable& table) {
    const float best = fraction[0];
    int ties = 1;
    table.candidate[0] = order[0];
    for (int p = 1; p < n && ties < maxTies; ++p) {
        if (static_cast<double>(fraction[p]) - best > static_cast<double>(tolerance)) break;
        table.candidate[ties++] = order[p];
    }
    if (ties == 1) return table.candidate[0];
    for (int t = 0; t < ties; ++t) {
        table.key[t] = std::fabs(cut[table.candidate[t]]);
        table.place[t] = t;
    }
    rsort(table.key, ties, table.place);
    return table.candidate[table.place[0]];
}

}  // namespace zelk
