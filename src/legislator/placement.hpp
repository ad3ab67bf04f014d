// qnvxi, the placement of one legislator, and its working tables. Runs for every
// legislator in every legislator pass.
#pragma once

#include <cstdint>
#include <vector>

#include "legislator/line_search.hpp"
#include "legislator/plane_set.hpp"

namespace zelk {

// Axis sweeps per cycle, at most.
inline constexpr int maxSweeps = 15;

// Working tables of qnvxi, allocated once per run for r roll calls and d dimensions.
class PlacementWorkspace {
  public:
    PlacementWorkspace(int nRollCalls, int nDims);
    LineSearchWorkspace line;
    std::vector<float> entry, t1, t2, first, newPoint, meanCorrected;
    std::vector<float> sweepPoint;  // maxSweeps x d: the point after each sweep
    std::vector<int> sweepErrors;   // maxSweeps x d: the errors after each axis search
    int searches = 0;               // line searches of the last call
};

struct PlacementResult {
    int votes = 0;    // recorded votes of the legislator
    int errors = 0;   // errors of the last line search made
    int recount = 0;  // errors of the flags written at the final point
};

// qnvxi: places one legislator (vote row `votes`, coordinates `point`, flag row
// `errorRow`) by line searches given the fixed planes: from the origin, then from
// the entry point, up to 5 cycles of up to 15 axis sweeps (each axis k searched on
// the line to T1 with coordinate k set to 0.01) and one search towards the mean
// corrected point; after the second start, one search on the line through the two
// results. The first search that leaves no error ends the call. A point outside
// the unit ball is then scaled onto the sphere and the flags are rewritten at it
// (wrong below the midpoint when the vote is the code above, above it when the
// vote is the code below). The caller reports a recount that differs from
// `errors`.
PlacementResult qnvxi(const PlaneSet& set, const int32_t* votes, float* point, uint8_t* errorRow,
                      PlacementWorkspace& ws);

}  // namespace zelk
