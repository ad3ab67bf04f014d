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

void searchDirection(int j, const RollCallInputs& in, const float* z, float c, int codeBelow,
                     int codeAbove, RollCallWorkspace& ws) {
    const int n = in.n;
    const int d = in.d;
    // Working points: the misclassified stay where they are, everyone else
    // (classified correctly, without a vote, or on the plane) drops its foot on
    // the plane. Stored column-major for the decomposition.
    const float* p = ws.projection.data();
    float* pts = ws.points.data();
    for (int i = 0; i < n; ++i) {
        const int v = in.votes.code(i, j);
        const bool wrong = misclassified(p[i], c, v, codeBelow, codeAbove, OtherCode::passedOver);
        const float* x = in.coords.row(i);
        if (wrong) {
            for (int k = 0; k < d; ++k) pts[static_cast<size_t>(k) * n + i] = x[k];
        } else {
            const double shift = static_cast<double>(c) - p[i];
            for (int k = 0; k < d; ++k) {
                pts[static_cast<size_t>(k) * n + i] =
                    static_cast<float>(static_cast<double>(x[k]) + shift * z[k]);
            }
        }
    }
    for (int k = 0; k < d; ++k) {
        float* col = pts + static_cast<size_t>(k) * n;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += col[i];
        const float mean = static_cast<float>(sum / n);
        for (int i = 0; i < n; ++i) col[i] = static_cast<float>(static_cast<double>(col[i]) - mean);
    }
    // A decomposition that cannot run (fewer legislators than dimensions) leaves
    // the normal as it is; one that does not converge hands back what it has.
    std::copy(z, z + d, ws.nextNormal.data());
    ws.svd.compute(n, d, pts, n, ws.nextNormal.data());
}

SearchResult search(int j, int iterations, const RollCallInputs& in, RollCallPlanes& planes,
                    RollCallWorkspace& ws) {
    const int d = in.d;
    iterations = std::clamp(iterations, 1, maxSearchIterations);
    float* z = planes.normalRow(j);
    int votes = 0;

    for (int t = 0; t < iterations; ++t) {
        float* recorded = ws.iterationNormal.data() + static_cast<size_t>(t) * d;
        std::copy(z, z + d, recorded);

        const CutpointList list = projectAndSort(in, j, z, ws);
        const CutpointResult fit = zav1pt(list, 0, j, ws.privateFlagTable(), ws.cutpoint);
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
