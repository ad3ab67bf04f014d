#pragma once

#include <vector>

#include "cutpoint/cutpoint.hpp"

namespace zelk {

// The counts of the best of one cut and all two-cut splits, and the results of the
// last inner zav1pt call (which is what the caller's tables at s then hold).
struct TwoCutpointResult {
    int correctLower = 0, errorsLower = 0, correctAbove = 0, errorsAbove = 0;
    CutpointResult lastInner;
    int errors() const { return errorsLower + errorsAbove; }
};

// Working tables of zav2pt, sized once for the longest list of the run.
class TwoCutpointWorkspace {
  public:
    explicit TwoCutpointWorkspace(int capacity);

  private:
    friend struct TwoCutpointErrors zav2ptErrors(const CutpointList&, int, FlagTable,
                                                 CutpointWorkspace&, TwoCutpointWorkspace&);
    friend TwoCutpointResult zav2pt(const CutpointList&, int, FlagTable, CutpointWorkspace&,
                                    TwoCutpointWorkspace&);
    std::vector<float> subX_;
    std::vector<int> subV_;
    std::vector<float> slotFraction_;
    std::vector<int> slotCounts_;  // four per slot
    std::vector<int> slotOrder_;
};

// zav2pt: whether two cutpoints (outer segments predicted one way, the middle the
// other) classify the list better than one. Slot N-1 is the single cut of the whole
// list; slot k (1..N-2) puts the first cut between positions k and k+1 and fits the
// second cut on the votes above it (slots with fewer than two such votes drop out).
// The chosen slot is the first of the slots sorted by error fraction. The flags the
// inner calls write into `flags` are meaningless afterwards. N must be at least 2.
TwoCutpointResult zav2pt(const CutpointList& list, int s, FlagTable flags, CutpointWorkspace& ws1,
                         TwoCutpointWorkspace& ws2);

// The error count of zav2pt's chosen slot, and the results of its last inner call.
struct TwoCutpointErrors {
    int errors = 0;
    CutpointResult lastInner;
};

// The same error count and last-inner-call results as zav2pt, for lists coded 1, 6
// and 9 only, in linear time: a slot's error count does not depend on which of
// several equally good second cuts its inner fit picks, and equal fractions are
// equal counts, so the chosen slot's count is the smallest slot count. The slots'
// best second cuts come from suffix minima of prefix counts; only the last inner
// call (on the last two votes of the line, or the single cut) is made.
TwoCutpointErrors zav2ptErrors(const CutpointList& list, int s, FlagTable flags,
                               CutpointWorkspace& ws1, TwoCutpointWorkspace& ws2);

}  // namespace zelk
