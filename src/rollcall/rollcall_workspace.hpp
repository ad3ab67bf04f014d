// The working tables every roll-call routine shares, built once per run, and the
// projection and sorted list of the legislators on a direction.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pair_sort.hpp"
#include "base/tables.hpp"
#include "cutpoint/bucketed_choice.hpp"
#include "cutpoint/cutpoint.hpp"
#include "numeric/svd.hpp"

namespace zelk {

// The configuration a roll call's plane is fitted to: the legislator points and
// the recorded votes, n legislators in d dimensions. Read only.
struct RollCallInputs {
    const LegislatorCoords& coords;
    const VoteMatrix& votes;
    int n;
    int d;
};

// Iterations of the cutting-plane search that the working tables hold.
inline constexpr int maxSearchIterations = 25;

// The working tables of one roll call's fit: the sorted list handed to zav1pt and
// its workspace, the projection vector, the private flag column of the searches and
// checks, the per-iteration records of search, the working points and the
// decomposition of search, the trial vectors of rsearch, the direction pair and the
// wiggle distances. Allocated once for n legislators and d dimensions; a roll call's
// work reads the shared tables and writes only these, its own row of the planes and
// its own column of the error matrix.
struct RollCallWorkspace {
    RollCallWorkspace(int n, int d);

    CutpointWorkspace cutpoint;
    // The list in ascending order of projection: projections, codes (0 -> 9),
    // legislators (0-based).
    std::vector<float> listX;
    std::vector<int> listV, listL;
    // The sort shortcut for the list (see projectAndSort); off runs rsort always.
    PairSorter listSorter;
    // The choice without the whole sort for the fits that write no flags (see
    // chooseProjected); it runs where both fastSort and cutpoint.shortcut are on.
    BucketedChoiceWorkspace buckets;
    bool fastSort = true;
    // The kernels' AVX2 bodies where the processor has them; tests switch them off
    // to hold them to the bodies built for every processor.
    bool wideVectors = true;
    // Roll call j's codes by legislator (listed as in the table), copied once while
    // the pass fits that roll call (pinnedColumn = j, see PinnedColumn), read afresh
    // by each call otherwise.
    std::vector<int32_t> column;
    int pinnedColumn = -1;
    // Each legislator's projection on the last direction projected, in legislator
    // order.
    std::vector<float> projection;

    // search: per iteration the normal (d reals), cutpoint, polarity and error count
    // (as a sort key), and the sort's companions.
    std::vector<float> iterationNormal, iterationCut, iterationErrors;
    std::vector<int> iterationBelow, iterationAbove, iterationOrder;
    // search: the working points, n x d column-major, and the next normal.
    std::vector<float> points;
    std::vector<float> nextNormal;
    SmallestSingularVector svd;

    // rsearch: perturbed, stepped and unit trial vectors.
    std::vector<float> perturbed, stepped, trial;

    // The direction pair (2d reals) of the regression direction and the checks.
    std::vector<float> pair;
    // rsearch's bound: per bin of projections the yeas (low 32 bits) and nays
    // (high 32 bits).
    std::vector<uint64_t> binCounts;
    std::vector<int> binOf;  // each legislator's bin
    // search: the working points' column sums.
    std::vector<double> columnSums;

    // Distances of the legislators from the cut, and the sort's companions.
    std::vector<float> distance;
    std::vector<int> distanceOrder;

    // The flag table of the fits whose flags nobody reads: none are written.
    static FlagTable privateFlagTable() { return FlagTable{}; }
};

// Roll call j's codes by legislator: the pinned copy, or a fresh copy in ws.column.
const int32_t* columnOf(const RollCallInputs& in, int j, RollCallWorkspace& ws);

// Roll call j's codes copied into the workspace for as long as it lives, so that
// every routine of the roll call's fit reads them from one short table.
class PinnedColumn {
  public:
    PinnedColumn(const RollCallInputs& in, int j, RollCallWorkspace& ws);
    ~PinnedColumn();
    PinnedColumn(const PinnedColumn&) = delete;
    PinnedColumn& operator=(const PinnedColumn&) = delete;

  private:
    RollCallWorkspace& ws_;
};

// The projection x . direction of every legislator (double sums, stored single) into
// ws.projection, then the list for zav1pt: the projections sorted ascending by rsort
// with the legislator numbers as companions, and the roll call's codes in the same
// order with no vote written as 9. Returns the list. With ws.fastSort the list may
// leave equal projections in another order than rsort's, but only where that cannot
// change a thing zav1pt gives (see the .cpp).
CutpointList projectAndSort(const RollCallInputs& in, int j, const float* direction,
                            RollCallWorkspace& ws);

// The same list from the projections already in ws.projection.
CutpointList sortProjected(const RollCallInputs& in, int j, RollCallWorkspace& ws);

// zav1pt's result in mode 0 for the list sortProjected would give from
// ws.projection, with its flags written into column s of `flags` where that has data:
// with the shortcuts on it is taken from the buckets that can hold it where they
// settle it (bucketedChoice), so the whole list is not sorted, and the flags are
// written in legislator order (each flag depends on its own legislator's projection
// and code alone); otherwise from the sorted list. ws.list* are then not that list.
CutpointResult chooseProjected(const RollCallInputs& in, int j, RollCallWorkspace& ws,
                               FlagTable flags = FlagTable{}, int s = 0);

// Each legislator's projection x . direction into ws.projection (legislator order).
void projectLegislators(const RollCallInputs& in, const float* direction, RollCallWorkspace& ws);

}  // namespace zelk
