// search: a roll call's plane improved from the legislators it misclassifies, when
// the first fit leaves errors.
#include "rollcall/plane_search.hpp"

#include <algorithm>

#include "base/fit.hpp"
#include "base/rsort.hpp"

namespace zelk {

int chooseIteration(float* errorCounts, int* order, int iterations) {
    rsort(errorCounts, iterations, order);
    int place = 0;
    while (place + 1 < iterations && errorCounts[place + 1] == errorCounts[0]) ++place;
    return order[place];
}

namespace {

// The working points of searchDirection in D dimensions (0: d), column-major, with
// each column's sum in double added in legislator order as the points are formed.
template <int D>
void workingPoints(const RollCallInputs& in, const int32_t* v, const float* z, float c,
                   int codeBelow, int codeAbove, const float* p, float* pts, double* sums) {
    const int n = in.n;
    const int d = D > 0 ? D : in.d;
    for (int k = 0; k < d; ++k) sums[k] = 0.0;
    const float* coords = in.coords.x.data();
    for (int i = 0; i < n; ++i) {
        // misclassified(p[i], c, v[i], codeBelow, codeAbove, OtherCode::passedOver),
        // written with & and | so that the loop does not branch on the side of the
        // cut a legislator lies on, which in legislator order is anyone's guess.
        const float s = p[i];
        const int code = v[i];
        const bool wrong = ((s < c) & (code == codeAbove)) | ((s > c) & (code == codeBelow));
        const float* x = coords + static_cast<size_t>(i) * d;
        const double shift = static_cast<double>(c) - p[i];
        for (int k = 0; k < d; ++k) {
            const float moved = static_cast<float>(static_cast<double>(x[k]) + shift * z[k]);
            const float value = wrong ? x[k] : moved;
            pts[static_cast<size_t>(k) * n + i] = value;
            sums[k] += value;
        }
    }
}

}  // namespace

void searchDirection(int j, const RollCallInputs& in, const float* z, float c, int codeBelow,
                     int codeAbove, RollCallWorkspace& ws) {
    const int n = in.n;
    const int d = in.d;
    // Working points: the misclassified stay where they are, everyone else
    // (classified correctly, without a vote, or on the plane) drops its foot on
    // the plane. Stored column-major for the decomposition.
    const int32_t* v = columnOf(in, j, ws);
    const float* p = ws.projection.data();
    float* pts = ws.points.data();
    double* sums = ws.columnSums.data();
    switch (d) {
        case 1:
            workingPoints<1>(in, v, z, c, codeBelow, codeAbove, p, pts, sums);
            break;
        case 2:
            workingPoints<2>(in, v, z, c, codeBelow, codeAbove, p, pts, sums);
            break;
        case 3:
            workingPoints<3>(in, v, z, c, codeBelow, codeAbove, p, pts, sums);
            break;
        default:
            workingPoints<0>(in, v, z, c, codeBelow, codeAbove, p, pts, sums);
            break;
    }
    for (int k = 0; k < d; ++k) {
        float* col = pts + static_cast<size_t>(k) * n;
        const float mean = static_cast<float>(sums[k] / n);
        for (int i = 0; i < n; ++i) col[i] = static_cast<float>(static_cast<double>(col[i]) - mean);
    }
    // A decomposition that cannot run (fewer legislators than dimensions) leaves
    // the normal as it is; one that does not converge hands back what it has.
    std::copy(z, z + d, ws.nextNormal.data());
    ws.svd.compute(n, d, pts, n, ws.nextNormal.data());
}

SearchResult search(int j, int iterations, const RollCallInputs& in, RollCallPlanes& planes,
                    RollCallWorkspace& ws, const CutpointResult* firstFit) {
    const int d = in.d;
    iterations = std::clamp(iterations, 1, maxSearchIterations);
    float* z = planes.normalRow(j);
    int votes = 0;

    for (int t = 0; t < iterations; ++t) {
        float* recorded = ws.iterationNormal.data() + static_cast<size_t>(t) * d;
        std::copy(z, z + d, recorded);

        // The first normal's list and fit may be the caller's own: the same
        // normal gives the same list, and zav1pt's choice does not depend on the
        // flags it writes. The search reads only the fit, so the later ones need
        // not sort the whole list (chooseProjected).
        CutpointResult fit;
        if (t == 0 && firstFit != nullptr) {
            fit = *firstFit;
        } else {
            projectLegislators(in, z, ws);
            fit = chooseProjected(in, j, ws);
        }
        const float c = fit.cutpoint;
        planes.midpoint[j] = c;
        ws.iterationCut[t] = c;
        ws.iterationBelow[t] = fit.codeBelow;
        ws.iterationAbove[t] = fit.codeAbove;
        ws.iterationErrors[t] = static_cast<float>(fit.errors());
        ws.iterationOrder[t] = t;
        votes = fit.total();

        if (fit.errors() == 0) return SearchResult{0, votes, fit.codeBelow, fit.codeAbove};
        if (t == iterations - 1) break;

        searchDirection(j, in, z, c, fit.codeBelow, fit.codeAbove, ws);
        std::copy(ws.nextNormal.data(), ws.nextNormal.data() + d, z);
    }

    // No plane without error: the fewest errors, the last of them in rsort's order.
    const int chosen =
        chooseIteration(ws.iterationErrors.data(), ws.iterationOrder.data(), iterations);
    const float* best = ws.iterationNormal.data() + static_cast<size_t>(chosen) * d;
    std::copy(best, best + d, z);
    planes.midpoint[j] = ws.iterationCut[chosen];
    projectLegislators(in, z, ws);
    return SearchResult{static_cast<int>(ws.iterationErrors[0]), votes, ws.iterationBelow[chosen],
                        ws.iterationAbove[chosen]};
}

}  // namespace zelk
