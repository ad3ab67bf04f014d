// zav2ptErrors, the count of the best of one and two cuts along the line, and its
// working tables. Used by the one-dimensional start for every roll call.
#pragma once

#include <vector>

#include "cutpoint/cutpoint.hpp"

namespace zelk {

// Working tables of zav2ptErrors, sized once for the longest list of the run: the
// sublist of one inner call, and the yeas and nays below each position.
struct TwoCutpointWorkspace {
    explicit TwoCutpointWorkspace(int capacity);

    std::vector<float> subX;
    std::vector<int> subV;
    std::vector<int> prefix;  // 2 x (capacity + 1)
};

// The error count of the best of one cut and all two-cut splits, and the results of
// the last inner zav1pt call of the full fit (which is what the caller's tables at s
// then hold).
struct TwoCutpointErrors {
    int errors = 0;
    CutpointResult lastInner;
};

// zav2ptErrors: whether two cutpoints (outer segments predicted one way, the middle
// the other) classify the list better than one, as the count of the best. The full
// fit (kept with the tests as zav2pt) tries slot N-1, the single cut of the whole
// list, and slots k (1..N-2) that put the first cut between positions k and k+1 and
// fit the second on the votes above it, and takes the first of the slots sorted by
// error fraction. This gives its error count and last-inner-call results for lists
// coded 1, 6 and 9 only, in linear time: a slot's error count does not depend on which of
// several equally good second cuts its inner fit picks, and equal fractions are
// equal counts, so the chosen slot's count is the smallest slot count. The slots'
// best second cuts come from suffix minima of prefix counts; only the last inner
// call (on the last two votes of the line, or the single cut) is made. The flags
// the calls write into `flags` are meaningless afterwards. N must be at least 2.
TwoCutpointErrors zav2ptErrors(const CutpointList& list, int s, FlagTable flags,
                               CutpointWorkspace& ws1, TwoCutpointWorkspace& ws2);

}  // namespace zelk
