// rsearch: a roll call's plane refined by random perturbations, in every roll-call
// pass.
#include "rollcall/perturbation_search.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/vectors.hpp"

namespace zelk {

namespace {

// Half-width of the uniform perturbation of each coordinate, times two.
constexpr float perturbationWidth = 0.4f;

}  // namespace

PerturbationResult rsearch(float step, int j, int trials, int bestErrors, const RollCallInputs& in,
                           RollCallPlanes& planes, RandomStream& random, RollCallWorkspace& ws) {
    const int d = in.d;
    float* z = planes.normalRow(j);
    float* a = ws.perturbed.data();
    float* b = ws.stepped.data();
    float* trial = ws.trial.data();
    PerturbationResult result;
    result.errors = bestErrors;

    for (int t = 0; t < trials; ++t) {
        for (int k = 0; k < d; ++k) {
            const double u = random.next();
            a[k] = static_cast<float>(static_cast<double>(z[k]) +
                                      static_cast<double>(perturbationWidth) * (u - 0.5));
        }
        const float aLength = length(a, d);
        for (int k = 0; k < d; ++k) a[k] = static_cast<float>(static_cast<double>(a[k]) / aLength);
        double gap = 0.0;
        for (int k = 0; k < d; ++k) {
            const double g = static_cast<double>(a[k]) - z[k];
            gap += g * g;
        }
        const float delta = static_cast<float>(std::sqrt(gap));
        if (delta == 0.0f) {
            std::copy(z, z + d, b);
        } else {
            const double scale = static_cast<double>(step) / delta;
            for (int k = 0; k < d; ++k) {
                b[k] = static_cast<float>(static_cast<double>(z[k]) +
                                          scale * (static_cast<double>(a[k]) - z[k]));
            }
        }
        const float bLength = length(b, d);
        for (int k = 0; k < d; ++k) {
            trial[k] = static_cast<float>(static_cast<double>(b[k]) / bLength);
        }

        const CutpointList list = projectAndSort(in, j, trial, ws);
        const CutpointResult fit = zav1pt(list, 0, j, ws.privateFlagTable(), ws.cutpoint);
        planes.midpoint[j] = fit.cutpoint;
        if (fit.errors() < result.errors) {
            result.errors = fit.errors();
            result.accepted = true;
            result.cutpoint = fit.cutpoint;
            result.codeBelow = fit.codeBelow;
            result.codeAbove = fit.codeAbove;
            std::copy(trial, trial + d, z);
        }
    }
    return result;
}

}  // namespace zelk
