// The legislator side's working tables, kept from pass to pass and sized once per
// run.
#pragma once

#include <vector>

#include "base/record_format.hpp"
#include "legislator/legislator_pass.hpp"
#include "legislator/normal_inverse.hpp"
#include "legislator/perturbation.hpp"
#include "legislator/placement.hpp"
#include "legislator/region_extent.hpp"

namespace zelk {

// Everything the legislator side keeps from call to call, sized once per run.
struct LegislatorContext::Tables {
    Tables(int n, int r, int d, unsigned workers);

    NormalInverseWorkspace inverse;
    // What one worker thread of the pass uses.
    struct Worker {
        Worker(int r, int d) : placement(r, d), perturbation(d), region(r, d) {}
        PlacementWorkspace placement;
        PerturbationWorkspace perturbation;
        RegionWorkspace region;
    };
    std::vector<Worker> workers;
    // Per legislator: the placement, the errors after the refinement, and the report
    // lines its refinement or region walk wrote, replayed in legislator order.
    std::vector<PlacementResult> placed;
    std::vector<int> finalErrors;
    std::vector<ReportSinks> lines;
    // Per legislator: its flags as the pass leaves them, and its votes wrong by more
    // than the check's margin (the classification check), summed in legislator order.
    std::vector<int> flagged, checkErrors;

    // The configuration as the previous pass left it, for the agreement figure.
    std::vector<float> previousCoords;
    bool havePrevious = false;

    // Region extent: per legislator, the reach, the steps and the radius.
    std::vector<double> reach, steps, radius;
    std::vector<Item> recordItems;
};

}  // namespace zelk
