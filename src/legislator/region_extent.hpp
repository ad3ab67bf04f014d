// volume2, which measures how far a legislator's region reaches, and its working
// tables. Runs once, after the last iteration.
#pragma once

#include <cstdint>
#include <vector>

#include "base/record_format.hpp"
#include "base/report.hpp"
#include "legislator/plane_set.hpp"
#include "numeric/random.hpp"

namespace zelk {

// Rays per legislator and walk steps per ray.
inline constexpr int regionRays = 100;
inline constexpr int regionSteps = 500;
// The first step along a ray, and each further step.
inline constexpr float rayFirstStep = 0.002f;
inline constexpr float rayStep = 0.001f;

// Working tables of volume2 for r roll calls and d dimensions, allocated once per run.
class RegionWorkspace {
  public:
    RegionWorkspace(int nRollCalls, int nDims);
    // Tests turn the plane screen off to compare it with testing every plane.
    void setScreen(bool on) { screen = on; }

    std::vector<float> direction, walked;
    // The legislator's voted planes: n . x, and their distance from the point along
    // the normal, nearest first (the screen).
    std::vector<double> start;
    struct Gap {
        double key;
        int j;
    };
    std::vector<Gap> gaps;
    std::vector<Item> items;  // the items of one " MAX ITER" line
    bool screen = true;
};

struct RegionReach {
    float reach = 0.0f;  // the farthest stop over the rays
    int steps = 0;       // the most steps a ray took (501: a ray that never stopped)
};

// volume2: walks 100 random rays (nDims deviates each, uniform on (-0.5, 0.5) per
// coordinate, normalised) out from legislator i's point in steps of 0.001 from
// 0.002, each up to the first walked point outside the unit ball or beyond the plane
// of a roll call the legislator voted on (strictly: a point whose projection equals
// the midpoint does not stop it). A ray that runs 500 steps writes " MAX ITER" to
// ZELK23 and counts 501 steps.
RegionReach volume2(const PlaneSet& set, int i, const int32_t* votes, const float* point,
                    RandomStream& random, ReportSinks& sinks, RegionWorkspace& ws);

}  // namespace zelk
