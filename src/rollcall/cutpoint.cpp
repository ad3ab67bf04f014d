#include "rollcall/cutpoint.hpp"

#include <algorithm>
#include <cmath>

#include "driver/rsort.hpp"

namespace zelk {

CutpointWorkspace::CutpointWorkspace(int capacity)
    : capacity_(capacity),
      fraction_(static_cast<size_t>(capacity)),
      cut_(static_cast<size_t>(capacity)),
      counts_(static_cast<size_t>(capacity) * 4),
      order_(static_cast<size_t>(capacity)),
      tieKey_{},
      tiePlace_{},
      tieCandidate_{} {}

namespace {

// Two fractions of one call closer than this are the same error count.
constexpr float tieTolerance = 0.00001f;
// At most this many equally good candidates compete on distance from the origin.
constexpr int maxTies = 101;

struct PassChoice {
    float fraction;
    float cutpoint;
    int counts[4];
};

// The choice the sorts would make, found in one scan where the sort's order cannot
// matter: the tied candidates (within the tolerance of the smallest fraction) are a
// prefix of the sorted order, so when there are at most 101 of them they all enter
// the tie table, and a unique smallest |cutpoint| among them wins whatever their
// order. Returns -1 when the order could matter (more than 101 ties, or two tied
// candidates equally far from the origin); the caller then sorts.
int shortcutChoice(const float* fraction, const float* cut, int n, float& best) {
    float f = fraction[0];
    for (int i = 1; i < n; ++i) f = std::min(f, fraction[i]);
    best = f;
    int ties = 0;
    int chosen = -1;
    float nearest = 0.0f;
    bool unique = true;
    for (int i = 0; i < n; ++i) {
        if (static_cast<double>(fraction[i]) - f > (double)tieTolerance) continue;
        if (++ties > maxTies) return -1;
        const float a = std::fabs(cut[i]);
        if (chosen < 0 || a < nearest) {
            chosen = i;
            nearest = a;
            unique = true;
        } else if (a == nearest) {
            unique = false;
        }
    }
    return unique ? chosen : -1;
}

}  // namespace

// zav1pt: see the header. One pass per polarity; each pass scans the N candidates
// once, sorts their fractions (candidate numbers as companions) and settles ties by
// |cutpoint| through a second sort of at most 101 entries.
CutpointResult zav1pt(const CutpointList& list, int mode, int s, FlagTable flags,
                      CutpointWorkspace& ws) {
    const int n = list.n;
    const float* x = list.x;
    const int* v = list.v;
    float* fraction = ws.fraction_.data();
    float* cut = ws.cut_.data();
    int* counts = ws.counts_.data();
    int* order = ws.order_.data();

    // The cuts do not depend on the polarity: candidate 0 lies below every entry,
    // candidate i (i >= 1) halfway between entries i-1 and i.
    const int passes = mode == 1 ? 1 : 2;
    PassChoice choice[2];
    for (int pass = 0; pass < passes; ++pass) {
        const int codeA = pass == 0 ? 1 : 6;  // predicted below
        const int codeB = pass == 0 ? 6 : 1;  // predicted above
        int correctBelow = 0, errorsBelow = 0, correctAbove = 0, errorsAbove = 0;
        for (int i = 0; i < n; ++i) {
            if (v[i] == codeA) ++errorsAbove;
            if (v[i] == codeB) ++correctAbove;
        }
        const double total = static_cast<double>(correctAbove + errorsAbove);
        for (int i = 0; i < n; ++i) {
            if (i == 0) {
                cut[0] = static_cast<float>(static_cast<double>(x[0]) - (double)0.001f);
            } else {
                const int code = v[i - 1];
                if (code == codeA) {
                    ++correctBelow;
                    --errorsAbove;
                } else if (code == codeB) {
                    ++errorsBelow;
                    --correctAbove;
                }
                cut[i] = static_cast<float>((static_cast<double>(x[i - 1]) + x[i]) * 0.5);
            }
            int* c = counts + static_cast<size_t>(i) * 4;
            c[0] = correctBelow;
            c[1] = errorsBelow;
            c[2] = correctAbove;
            c[3] = errorsAbove;
            fraction[i] = static_cast<float>((errorsBelow + errorsAbove) / total);
            order[i] = i;
        }

        float best = 0.0f;
        int chosen = ws.shortcut_ ? shortcutChoice(fraction, cut, n, best) : -1;
        if (chosen < 0) {
            rsort(fraction, n, order);

            // Equally good candidates, in the order the sort left them.
            best = fraction[0];
            int ties = 1;
            ws.tieCandidate_[0] = order[0];
            for (int p = 1; p < n && ties < maxTies; ++p) {
                if (static_cast<double>(fraction[p]) - best > (double)tieTolerance) break;
                ws.tieCandidate_[ties++] = order[p];
            }
            chosen = ws.tieCandidate_[0];
            if (ties > 1) {
                for (int t = 0; t < ties; ++t) {
                    ws.tieKey_[t] = std::fabs(cut[ws.tieCandidate_[t]]);
                    ws.tiePlace_[t] = t;
                }
                rsort(ws.tieKey_, ties, ws.tiePlace_);
                chosen = ws.tieCandidate_[ws.tiePlace_[0]];
            }
        }
        PassChoice& pc = choice[pass];
        pc.fraction = best;
        pc.cutpoint = cut[chosen];
        for (int k = 0; k < 4; ++k) pc.counts[k] = counts[static_cast<size_t>(chosen) * 4 + k];
    }

    // A tie in errors goes to polarity (1, 6) whatever the cutpoints.
    const int pick = (passes == 2 && choice[1].fraction < choice[0].fraction) ? 1 : 0;
    const PassChoice& pc = choice[pick];
    CutpointResult r;
    r.cutpoint = pc.cutpoint;
    r.fraction = pc.fraction;
    r.correctBelow = pc.counts[0];
    r.errorsBelow = pc.counts[1];
    r.correctAbove = pc.counts[2];
    r.errorsAbove = pc.counts[3];
    r.codeBelow = pick == 0 ? 1 : 6;
    r.codeAbove = pick == 0 ? 6 : 1;

    // Flags by side of the stored cut; an entry exactly at the cut stays 0. In mode 1
    // the last entry is the caller's sentinel, whose flag is left alone.
    const float c = r.cutpoint;
    for (int i = 0; i < n; ++i) {
        if (mode != 1 || i != n - 1) flags.at(list.l[i], s) = 0;
        const int code = v[i];
        if (code == 9) continue;
        if (x[i] < c) {
            if (code == r.codeBelow)
                flags.at(list.l[i], s) = 0;
            else if (code == r.codeAbove)
                flags.at(list.l[i], s) = 1;
        } else if (x[i] > c) {
            if (code == r.codeAbove)
                flags.at(list.l[i], s) = 0;
            else if (code == r.codeBelow)
                flags.at(list.l[i], s) = 1;
        }
    }
    return r;
}

}  // namespace zelk
