// zav1pt, the best cutpoint of one item along a line, its lists, results and
// working tables. Every pass that fits a cut along a line calls it.
#pragma once

#include <vector>

#include "base/tables.hpp"
#include "cutpoint/tie_choice.hpp"

namespace zelk {

// A list handed to the cutpoint routine: n entries in ascending order of x, with
// their vote codes v (1 yea, 6 nay, anything else is counted nowhere; callers write
// no vote as 9) and the flag-table rows l they belong to.
struct CutpointList {
    const float* x = nullptr;
    const int* v = nullptr;
    const int* l = nullptr;
    int n = 0;
};

// What zav1pt chose: the cutpoint, its error fraction, its four counts and the
// polarity (code predicted below, code predicted above).
struct CutpointResult {
    float cutpoint = 0.0f;
    float fraction = 0.0f;
    int correctBelow = 0, errorsBelow = 0, correctAbove = 0, errorsAbove = 0;
    int codeBelow = 1, codeAbove = 6;
    int errors() const { return errorsBelow + errorsAbove; }
    int total() const { return correctBelow + errorsBelow + correctAbove + errorsAbove; }
};

// Working tables of zav1pt, sized once for the longest list of the run.
class CutpointWorkspace {
  public:
    explicit CutpointWorkspace(int capacity);
    int capacity() const { return capacity_; }
    // The one-scan shortcut (off: the full sort everywhere, as the tests compare).
    // Like every shortcut switch of a workspace it is a plain member; the stage
    // contexts' setShortcuts sets them all.
    bool shortcut = true;

  private:
    friend CutpointResult zav1pt(const CutpointList&, int, int, FlagTable, CutpointWorkspace&);
    int capacity_;
    std::vector<float> fraction_, cut_;
    std::vector<int> counts_;  // four per candidate
    std::vector<int> order_;
    TieTable ties_;
};

// zav1pt: the optimal cutpoint of one item along a line.
// Candidates: x[0] - 0.001, then the midpoints of neighbouring entries; candidate i
// (i >= 1, halfway between x[i-1] and x[i]) puts entries 0..i-1 below the cut (by
// position, not value). Mode 0 tries polarity
// (1 below, 6 above) then (6, 1) and keeps the first unless the second has a smaller
// error fraction; mode 1 tries (1, 6) only. Within a polarity the fewest errors win;
// among ties (within 0.00001 in fraction, at most the first 101 in the sort's order)
// the cutpoint nearest the origin wins, equal distances by the sort's order.
// Flags: flags.at(l[i], s) is cleared for every entry (mode 1: every entry but the
// last, the caller's sentinel) and set to 1 where the entry's vote is on the wrong
// side of the cut; an entry exactly at the cut keeps 0. A table without data (a
// caller that reads no flags) is left unwritten.
// The caller stores the cutpoint where it keeps item s's cut.
CutpointResult zav1pt(const CutpointList& list, int mode, int s, FlagTable flags,
                      CutpointWorkspace& ws);

}  // namespace zelk
