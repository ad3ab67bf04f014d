// stnderr, the refinement of a point by random trials, and its working tables. Runs
// in the last iteration's legislator pass.
#pragma once

#include <cstdint>
#include <vector>

#include "base/record_format.hpp"
#include "base/report.hpp"
#include "legislator/plane_set.hpp"
#include "numeric/random.hpp"

namespace zelk {

// Working tables of stnderr for d dimensions, allocated once per run.
class PerturbationWorkspace {
  public:
    explicit PerturbationWorkspace(int nDims);
    std::vector<float> trial, direction;
    std::vector<Item> items;  // the items of one " STNDERR CHECK" line
};

// stnderr: probes `draws` random trial points at distance h around legislator i's
// point (vote row `votes`) and moves the point to every trial point that is strictly
// better than the current count; later trials are drawn around the moved point.
// Each direction takes nDims deviates, uniform on (-1, 1) per coordinate, scaled to
// length h; trial points may leave the unit ball. Errors are counted as countErrors
// does. Each improvement writes " STNDERR CHECK" (i 1-based, the draw number from 2
// on, the new and the current count, h, the point and the trial point) to ZELK23.
// Returns the count at the point on return.
int stnderr(const PlaneSet& set, int i, const int32_t* votes, float* point, int draws, float h,
            RandomStream& random, ReportSinks& sinks, PerturbationWorkspace& ws);

}  // namespace zelk
