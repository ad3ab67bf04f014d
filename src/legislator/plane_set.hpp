// The planes as the legislator routines read them while they are held fixed, and
// the error count of one legislator's point.
#pragma once

#include <cstdint>
#include <limits>

#include "base/fit.hpp"
#include "base/tables.hpp"
#include "numeric/vectors.hpp"

namespace zelk {

// What every legislator routine reads while the planes are held fixed: the cutting
// planes of the roll calls in use, the pseudo-inverse of their normals and the sizes.
// A placement reads these and writes only its own legislator's rows.
struct PlaneSet {
    const RollCallPlanes* planes = nullptr;
    const float* normalPseudoInverse = nullptr;  // nDims x nRollCalls, dimension fastest
    int nRollCalls = 0;
    int nDims = 0;

    const float* normal(int j) const { return planes->normalRow(j); }
    float midpoint(int j) const { return planes->midpoint[j]; }
    int codeBelow(int j) const { return planes->codeBelow[j]; }
    int codeAbove(int j) const { return planes->codeAbove[j]; }
    // Column j of the pseudo-inverse: the nDims weights of roll call j.
    const float* inverseColumn(int j) const {
        return normalPseudoInverse + static_cast<ptrdiff_t>(j) * nDims;
    }
};

// n . x accumulated in double from the single-precision components.
inline double projection(const float* n, const float* x, int d) {
    return dot(n, x, d);
}

// The errors of a legislator with vote row `votes` at the point y, counted the way
// the refinement and the pass's checks count them: a recorded vote is wrong below
// the midpoint unless it is the code below, and above it unless it is the code
// above (so a code other than 1 and 6 is wrong on both sides); a projection equal to
// the midpoint counts nothing. With a limit the count stops once it reaches the
// limit: the result is then exact below the limit and the limit otherwise, for a
// caller that only asks whether a point beats a count.
template <int D>
int countErrorsOf(const PlaneSet& set, const int32_t* votes, const float* y, int limit) {
    const int d = D > 0 ? D : set.nDims;
    int errors = 0;
    for (int j = 0; j < set.nRollCalls; ++j) {
        const int v = votes[j];
        if (v == vote::none) continue;
        const float* n = set.normal(j);
        double s = 0.0;  // n . y summed as projection() sums it
        for (int k = 0; k < d; ++k) s += static_cast<double>(n[k]) * y[k];
        const double c = set.midpoint(j);
        if (misclassified(s, c, v, set.codeBelow(j), set.codeAbove(j)) && ++errors >= limit) break;
    }
    return errors;
}

inline int countErrors(const PlaneSet& set, const int32_t* votes, const float* y,
                       int limit = std::numeric_limits<int>::max()) {
    switch (set.nDims) {
        case 1:
            return countErrorsOf<1>(set, votes, y, limit);
        case 2:
            return countErrorsOf<2>(set, votes, y, limit);
        case 3:
            return countErrorsOf<3>(set, votes, y, limit);
        default:
            return countErrorsOf<0>(set, votes, y, limit);
    }
}

}  // namespace zelk
