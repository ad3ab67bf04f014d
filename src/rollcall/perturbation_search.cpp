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

bool cannotBeat(const RollCallInputs& in, int j, int best, RollCallWorkspace& ws) {
    const int n = in.n;
    const float* x = ws.projection.data();
    int* yeas = ws.binYeas.data();
    int* nays = ws.binNays.data();
    const int bins = static_cast<int>(ws.binYeas.size());
    float lo = x[0], hi = x[0];
    for (int i = 0; i < n; ++i) {
        if (x[i] != x[i]) return false;
        lo = std::min(lo, x[i]);
        hi = std::max(hi, x[i]);
    }
    std::fill(yeas, yeas + bins, 0);
    std::fill(nays, nays + bins, 0);
    // Bin of x: (x - lo) * scale, rounded down and capped; each step is rounded
    // and rounding keeps order, so a larger x never lands in a lower bin, and
    // equal values share one.
    const double range = static_cast<double>(hi) - lo;
    const double scale = range > 0.0 ? (bins - 1) / range : 0.0;
    int totalYeas = 0;
    for (int i = 0; i < n; ++i) {
        const int v = in.votes.code(i, j);
        if (v != vote::yea && v != vote::nay) continue;
        const double at = (static_cast<double>(x[i]) - lo) * scale;
        const int b = std::min(static_cast<int>(at), bins - 1);
        if (v == vote::yea) {
            ++yeas[b];
            ++totalYeas;
        } else {
            ++nays[b];
        }
    }
    // E at a cut: the nays below it and the yeas above it (polarity 1 below, 6
    // above); the other polarity misclassifies the other votes, total - E.
    int e = totalYeas, total = totalYeas;
    int fewest = e, most = e;
    for (int b = 0; b < bins; ++b) {
        total += nays[b];
        fewest = std::min(fewest, e - yeas[b]);
        most = std::max(most, e + nays[b]);
        e += nays[b] - yeas[b];
    }
    return fewest >= best && total - most >= best;
}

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

        projectLegislators(in, trial, ws);
        if (ws.fastSort && cannotBeat(in, j, result.errors, ws)) continue;
        const CutpointList list = sortProjected(in, j, ws);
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
