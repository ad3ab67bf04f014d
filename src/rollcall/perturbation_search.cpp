// rsearch: a roll call's plane refined by random perturbations, in every roll-call
// pass.
#include "rollcall/perturbation_search.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/vectors.hpp"
#include "numeric/wide_vectors.hpp"

namespace zelk {

namespace {

// Half-width of the uniform perturbation of each coordinate, times two.
constexpr float perturbationWidth = 0.4f;

}  // namespace

namespace {

// The smallest and largest of x[0..n-1]; false when one is not a number.
[[gnu::always_inline]] inline bool rangeBody(const float* x, int n, float& lo, float& hi) {
    float l = x[0], h = x[0];
    bool notNumber = false;
    for (int i = 0; i < n; ++i) {
        notNumber |= x[i] != x[i];
        l = x[i] < l ? x[i] : l;
        h = x[i] > h ? x[i] : h;
    }
    lo = l;
    hi = h;
    return !notNumber;
}

// The bin of each x: (x - lo) * scale, rounded down and capped.
[[gnu::always_inline]] inline void binBody(const float* x, int n, float lo, double scale, int bins,
                                           int* binOf) {
    for (int i = 0; i < n; ++i) {
        const double at = (static_cast<double>(x[i]) - lo) * scale;
        binOf[i] = std::min(static_cast<int>(at), bins - 1);
    }
}

// The bins of x[0..n-1] into binOf, as above, bins of their values' range; false
// when a value is not a number.
[[gnu::always_inline]] inline bool binsBody(const float* x, int n, int bins, int* binOf) {
    float lo = 0.0f, hi = 0.0f;
    if (!rangeBody(x, n, lo, hi)) return false;
    // Each step is rounded and rounding keeps order, so a larger x never lands in
    // a lower bin, and equal values share one.
    const double range = static_cast<double>(hi) - lo;
    const double scale = range > 0.0 ? (bins - 1) / range : 0.0;
    binBody(x, n, lo, scale, bins, binOf);
    return true;
}

bool binsBuilt(const float* x, int n, int bins, int* binOf) {
    return binsBody(x, n, bins, binOf);
}

#if defined(ZELK_HAVE_AVX2_BODIES)
[[gnu::target("avx2")]] bool binsAvx2(const float* x, int n, int bins, int* binOf) {
    return binsBody(x, n, bins, binOf);
}
#endif

bool binsOf(const float* x, int n, int bins, int* binOf, bool wide) {
#if defined(ZELK_HAVE_AVX2_BODIES)
    if (wide && processorHasAvx2()) return binsAvx2(x, n, bins, binOf);
#endif
    (void)wide;
    return binsBuilt(x, n, bins, binOf);
}

}  // namespace

bool cannotBeat(const RollCallInputs& in, int j, int best, RollCallWorkspace& ws) {
    const int n = in.n;
    const float* x = ws.projection.data();
    const int32_t* v = columnOf(in, j, ws);
    uint64_t* counts = ws.binCounts.data();
    int* binOf = ws.binOf.data();
    // Half as many bins as legislators: the bound rules out nearly as many trials
    // as with one bin each, at half the bins to clear and walk.
    const int bins = std::max(n / 2, 1);
    if (!binsOf(x, n, bins, binOf, ws.wideVectors)) return false;
    std::fill(counts, counts + bins, 0);
    uint64_t all = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t one = static_cast<uint64_t>(v[i] == vote::yea) |
                             (static_cast<uint64_t>(v[i] == vote::nay) << 32);
        counts[binOf[i]] += one;
        all += one;
    }
    const int totalYeas = static_cast<int>(static_cast<uint32_t>(all));
    const int total = totalYeas + static_cast<int>(all >> 32);
    // E at a cut: the nays below it and the yeas above it (polarity 1 below, 6
    // above); the other polarity misclassifies the other votes, total - E.
    int e = totalYeas;
    int fewest = e, most = e;
    for (int b = 0; b < bins; ++b) {
        const int yeas = static_cast<int>(static_cast<uint32_t>(counts[b]));
        const int nays = static_cast<int>(counts[b] >> 32);
        fewest = std::min(fewest, e - yeas);
        most = std::max(most, e + nays);
        e += nays - yeas;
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
        const CutpointResult fit = chooseProjected(in, j, ws);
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
