// zav1pt, the best cutpoint of one item along a line: used by the start, the
// sharpening, the roll-call pass and its searches.
#include "cutpoint/cutpoint.hpp"

#include <algorithm>
#include <cmath>

#include "base/rsort.hpp"
#include "base/tolerances.hpp"
#include "cutpoint/tie_choice.hpp"

namespace zelk {

CutpointWorkspace::CutpointWorkspace(int capacity)
    : capacity_(capacity),
      fraction_(static_cast<size_t>(capacity)),
      cut_(static_cast<size_t>(capacity)),
      counts_(static_cast<size_t>(capacity) * 4),
      order_(static_cast<size_t>(capacity)) {}

namespace {

// Two fractions of one call closer than this are the same error count.
constexpr float tieTolerance = 0.00001f;

struct PassChoice {
    float fraction;
    float cutpoint;
    int chosen;
    int counts[4];
};

float candidateCut(const float* x, int i) {
    if (i == 0) return static_cast<float>(static_cast<double>(x[0]) - (double)firstCutOffset);
    return static_cast<float>((static_cast<double>(x[i - 1]) + x[i]) * 0.5);
}

// The candidates whose error count equals the best seen so far, in ascending
// order, kept while the scan finds them: a better count starts the list again.
// More than maxTies of them are counted but not kept (the sorts would then decide).
struct TiedCandidates {
    int count = 0;
    int at[maxTies];
    void restart() { count = 0; }
    void add(int i) {
        if (count < maxTies) at[count] = i;
        ++count;
    }
};

// Among the tied candidates, the one the sorts would choose, or -1 (see
// uniqueNearestTie). Within one call equal fractions are equal counts, and
// different counts differ by far more than the tolerance, so the tied candidates
// are those with the best count, in the order of the scan.
int nearestAmong(const TiedCandidates& tied, const float* x) {
    if (tied.count > maxTies) return -1;
    const int k = uniqueNearestTie(
        tied.count, [](int) { return true; }, [&](int m) { return candidateCut(x, tied.at[m]); });
    return k < 0 ? -1 : tied.at[k];
}

// The four counts of a candidate under the polarity of `pass` (0: 1 below, 6
// above; 1: 6 below, 1 above) from the yeas and nays below it and in all.
void countsFrom(int pass, int yeasBelow, int naysBelow, int yeas, int nays, int counts[4]) {
    const int belowA = pass == 0 ? yeasBelow : naysBelow;
    const int belowB = pass == 0 ? naysBelow : yeasBelow;
    const int allA = pass == 0 ? yeas : nays;
    const int allB = pass == 0 ? nays : yeas;
    counts[0] = belowA;
    counts[1] = belowB;
    counts[2] = allB - belowB;
    counts[3] = allA - belowA;
}

// Both polarities' choices from one scan of the error counts, where the order of
// the sorts cannot matter: under (1, 6) candidate i misclassifies the nays below it
// and the yeas above it; under (6, 1) the same candidate misclassifies exactly the
// other counted votes. settled[pass] says which choices the scan made.
void shortcutChoices(const CutpointList& list, int passes, int* errors, int* yeasBelowAt,
                     PassChoice choice[2], bool settled[2]) {
    const int n = list.n;
    const float* x = list.x;
    const int* v = list.v;
    int yeas = 0, nays = 0;
    for (int i = 0; i < n; ++i) {
        yeas += v[i] == vote::yea;
        nays += v[i] == vote::nay;
    }
    const int total = yeas + nays;
    int yeasBelow = 0, naysBelow = 0;
    int fewest = yeas, most = yeas;  // candidate 0's count
    TiedCandidates tied[2];
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            yeasBelow += v[i - 1] == vote::yea;
            naysBelow += v[i - 1] == vote::nay;
        }
        const int e = naysBelow + (yeas - yeasBelow);
        errors[i] = e;
        yeasBelowAt[i] = yeasBelow;
        if (e < fewest) {
            fewest = e;
            tied[0].restart();
        }
        if (e == fewest) tied[0].add(i);
        if (e > most) {
            most = e;
            tied[1].restart();
        }
        if (e == most) tied[1].add(i);
    }
    for (int pass = 0; pass < passes; ++pass) {
        const int chosen = nearestAmong(tied[pass], x);
        if (chosen < 0) continue;
        PassChoice& pc = choice[pass];
        const int e = pass == 0 ? fewest : total - most;
        pc.fraction = static_cast<float>(e / static_cast<double>(total));
        pc.cutpoint = candidateCut(x, chosen);
        pc.chosen = chosen;
        settled[pass] = true;
    }
    for (int pass = 0; pass < passes; ++pass) {
        if (!settled[pass]) continue;
        const int i = choice[pass].chosen;
        const int below = yeasBelowAt[i];
        countsFrom(pass, below, errors[i] - (yeas - below), yeas, nays, choice[pass].counts);
    }
}

// The choice of one polarity by the two sorts: every candidate's counts and error
// fraction in one scan, the fractions sorted (candidate numbers as companions), ties
// settled by |cutpoint|.
PassChoice sortedChoice(const CutpointList& list, int pass, float* fraction, float* cut,
                        int* counts, int* order, TieTable& ties) {
    const int n = list.n;
    const float* x = list.x;
    const int* v = list.v;
    const int codeA = pass == 0 ? vote::yea : vote::nay;  // predicted below
    const int codeB = pass == 0 ? vote::nay : vote::yea;  // predicted above
    int correctBelow = 0, errorsBelow = 0, correctAbove = 0, errorsAbove = 0;
    for (int i = 0; i < n; ++i) {
        if (v[i] == codeA) ++errorsAbove;
        if (v[i] == codeB) ++correctAbove;
    }
    const double total = static_cast<double>(correctAbove + errorsAbove);
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            cut[0] = static_cast<float>(static_cast<double>(x[0]) - (double)firstCutOffset);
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

    rsort(fraction, n, order);
    const int chosen = nearestTie(fraction, order, n, tieTolerance, cut, ties);
    PassChoice pc;
    pc.fraction = fraction[0];
    pc.cutpoint = cut[chosen];
    pc.chosen = chosen;
    for (int k = 0; k < 4; ++k) pc.counts[k] = counts[static_cast<size_t>(chosen) * 4 + k];
    return pc;
}

// Flags by side of the stored cut; an entry exactly at the cut stays 0. In mode 1
// the last entry is the caller's sentinel, whose flag is left alone.
void writeFlags(const CutpointList& list, int mode, int s, const CutpointResult& r,
                FlagTable flags) {
    const int n = list.n;
    const float* x = list.x;
    const int* v = list.v;
    const float c = r.cutpoint;
    for (int i = 0; i < n; ++i) {
        if (mode != 1 || i != n - 1) flags.at(list.l[i], s) = 0;
        const int code = v[i];
        if (code == vote::noneInList) continue;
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
}

}  // namespace

// zav1pt: see the header. One choice per polarity, from the one-scan shortcut where
// it settles the choice and from the two sorts otherwise; the polarity with the
// smaller fraction wins, a tie going to (1, 6) whatever the cutpoints.
CutpointResult zav1pt(const CutpointList& list, int mode, int s, FlagTable flags,
                      CutpointWorkspace& ws) {
    const int passes = mode == 1 ? 1 : 2;
    PassChoice choice[2];
    bool settled[2] = {false, false};
    if (ws.shortcut) {
        shortcutChoices(list, passes, ws.counts_.data(), ws.order_.data(), choice, settled);
    }
    for (int pass = 0; pass < passes; ++pass) {
        if (settled[pass]) continue;
        choice[pass] = sortedChoice(list, pass, ws.fraction_.data(), ws.cut_.data(),
                                    ws.counts_.data(), ws.order_.data(), ws.ties_);
    }

    const int pick = (passes == 2 && choice[1].fraction < choice[0].fraction) ? 1 : 0;
    const PassChoice& pc = choice[pick];
    CutpointResult r;
    r.cutpoint = pc.cutpoint;
    r.fraction = pc.fraction;
    r.correctBelow = pc.counts[0];
    r.errorsBelow = pc.counts[1];
    r.correctAbove = pc.counts[2];
    r.errorsAbove = pc.counts[3];
    r.codeBelow = pick == 0 ? vote::yea : vote::nay;
    r.codeAbove = pick == 0 ? vote::nay : vote::yea;
    if (flags.data != nullptr) writeFlags(list, mode, s, r, flags);
    return r;
}

}  // namespace zelk
