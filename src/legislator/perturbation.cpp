// stnderr: a legislator's point refined by random trials, in the last iteration's
// refinement.
#include "legislator/perturbation.hpp"

#include <algorithm>
#include <cmath>

#include "legislator/line_search.hpp"

namespace zelk {

// Searches at random for a nearby point with fewer errors, keeping the best found in the caller's
// array. Each draw builds a trial from the current point, counts its errors and, on a lower count,
// logs it and makes it the new centre. A call takes draws x nDims deviates from the stream whether
// or not trials succeed.
PerturbationWorkspace::PerturbationWorkspace(int nDims)
    : trial(static_cast<size_t>(nDims)), direction(static_cast<size_t>(nDims)) {
    // Four integers, h and two points make up one line, for example 9 items in two dimensions.
    items.reserve(static_cast<size_t>(5 + 2 * nDims));
}

int stnderr(const PlaneSet& set, int i, const int32_t* votes, float* point, int draws, float h,
            RandomStream& random, ReportSinks& sinks, PerturbationWorkspace& ws) {
    // Room for h and two points of up to 44 coordinates on one line.
    static const RecordFormat line = RecordFormat::parse("(' STNDERR CHECK',4I4,90F7.3)");
    const int d = set.nDims;
    float* trial = ws.trial.data();
    float* g = ws.direction.data();

    std::copy(point, point + d, trial);
    int current = countErrorsAt(set, votes, trial);
    for (int draw = 2; draw <= draws + 1; ++draw) {
        double squared = 0.0;
        for (int k = 0; k < d; ++k) {
            const float u = random.next();
            g[k] = static_cast<float>(2.0 * (static_cast<double>(u) - 0.5));
            squared += static_cast<double>(g[k]) * g[k];
        }
        const float length = static_cast<float>(std::sqrt(squared));
        const double reciprocal = 1.0 / static_cast<double>(length);
        for (int k = 0; k < d; ++k) {
            // Dividing by the length makes the step exactly h up to rounding: g = (0.3, 0.4) has
            // length 0.5, so h = 0.1 gives offsets (0.06, 0.08).
            const float offset = static_cast<float>(reciprocal * g[k] * h);
            trial[k] = static_cast<float>(static_cast<double>(offset) + point[k]);
        }
        // Only a count below the current one is used.
        const int count = countErrorsAt(set, votes, trial, current);
        if (count < current) {
            // The line is built before the update because it shows the old point and count beside
            // the new ones.
            ws.items.clear();
            for (int v : {i + 1, draw, count, current}) ws.items.emplace_back(v);
            ws.items.emplace_back(h);
            for (int k = 0; k < d; ++k) ws.items.emplace_back(point[k]);
            for (int k = 0; k < d; ++k) ws.items.emplace_back(trial[k]);
            sinks.write(Sink::Log, line, std::span<const Item>(ws.items));
            current = count;
            std::copy(trial, trial + d, point);
        }
    }
    return current;
}

}  // namespace zelk
