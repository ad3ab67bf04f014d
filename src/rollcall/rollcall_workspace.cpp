// The roll-call pass's working tables and the projection of the legislators on a
// direction, used by every roll-call routine.
#include "rollcall/rollcall_workspace.hpp"

#include <algorithm>

#include "base/rsort.hpp"
#include "numeric/vectors.hpp"

namespace zelk {

RollCallWorkspace::RollCallWorkspace(int n, int d)
    : cutpoint(n + 1),
      listX(static_cast<size_t>(n)),
      listV(static_cast<size_t>(n)),
      listL(static_cast<size_t>(n)),
      listSorter(n),
      projection(static_cast<size_t>(n)),
      iterationNormal(static_cast<size_t>(maxSearchIterations) * d),
      iterationCut(maxSearchIterations),
      iterationErrors(maxSearchIterations),
      iterationBelow(maxSearchIterations),
      iterationAbove(maxSearchIterations),
      iterationOrder(maxSearchIterations),
      points(static_cast<size_t>(n) * d),
      nextNormal(static_cast<size_t>(d)),
      svd(n, d),
      perturbed(static_cast<size_t>(d)),
      stepped(static_cast<size_t>(d)),
      trial(static_cast<size_t>(d)),
      pair(static_cast<size_t>(2) * d),
      binYeas(static_cast<size_t>(std::max(n, 1))),
      binNays(static_cast<size_t>(std::max(n, 1))),
      distance(static_cast<size_t>(n)),
      distanceOrder(static_cast<size_t>(n)) {}

void projectLegislators(const RollCallInputs& in, const float* direction, RollCallWorkspace& ws) {
    for (int i = 0; i < in.n; ++i) {
        ws.projection[i] = static_cast<float>(dot(in.coords.row(i), direction, in.d));
    }
}

CutpointList projectAndSort(const RollCallInputs& in, int j, const float* direction,
                            RollCallWorkspace& ws) {
    projectLegislators(in, direction, ws);
    return sortProjected(in, j, ws);
}

CutpointList sortProjected(const RollCallInputs& in, int j, RollCallWorkspace& ws) {
    for (int i = 0; i < in.n; ++i) {
        ws.listX[i] = ws.projection[i];
        ws.listL[i] = i;
    }
    // The shortcut. zav1pt reads the list's x and v by position for everything it
    // chooses (cut, counts, polarity) and uses l only to say whose flag it writes,
    // and each flag depends on that entry's own x and v alone (its side of the cut
    // by value, an entry at the cut keeping 0). When every run of equal projections
    // has identical bits and one code, any order of the run gives the same x and v
    // arrays as rsort's, so the same choice, and each legislator the same flag; the
    // differing order of l within such runs is then invisible. Otherwise (or with a
    // NaN) the input is restored and rsort decides, as without the shortcut.
    bool sorted = false;
    if (ws.fastSort && ws.listSorter.sort(ws.listX.data(), in.n, ws.listL.data())) {
        for (int p = 0; p < in.n; ++p) ws.listV[p] = vote::listCode(in.votes.code(ws.listL[p], j));
        sorted = sameWithin(ws.listX.data(), ws.listV.data(), in.n);
        if (!sorted) ws.listSorter.restore(ws.listX.data(), ws.listL.data());
    }
    if (!sorted) {
        rsort(ws.listX.data(), in.n, ws.listL.data());
        for (int p = 0; p < in.n; ++p) ws.listV[p] = vote::listCode(in.votes.code(ws.listL[p], j));
    }
    return CutpointList{ws.listX.data(), ws.listV.data(), ws.listL.data(), in.n};
}

}  // namespace zelk
