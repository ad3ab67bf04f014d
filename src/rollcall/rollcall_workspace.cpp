// The roll-call pass's working tables and the projection of the legislators on a
// direction, used by every roll-call routine.
#include "rollcall/rollcall_workspace.hpp"

#include <algorithm>

#include "base/rsort.hpp"
#include "numeric/vectors.hpp"
#include "numeric/wide_vectors.hpp"

namespace zelk {

RollCallWorkspace::RollCallWorkspace(int n, int d)
    : cutpoint(n + 1),
      listX(static_cast<size_t>(n)),
      listV(static_cast<size_t>(n)),
      listL(static_cast<size_t>(n)),
      listSorter(n),
      buckets(n),
      column(static_cast<size_t>(n)),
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
      binCounts(static_cast<size_t>(std::max(n, 1))),
      binOf(static_cast<size_t>(std::max(n, 1))),
      columnSums(static_cast<size_t>(d)),
      distance(static_cast<size_t>(n)),
      distanceOrder(static_cast<size_t>(n)) {}

namespace {

void copyColumn(const RollCallInputs& in, int j, RollCallWorkspace& ws) {
    for (int i = 0; i < in.n; ++i) ws.column[i] = in.votes.code(i, j);
}

// x . direction of every legislator, D components (0: d of them), each product
// and the sum in double from 0 as dot() forms them.
template <int D>
[[gnu::always_inline]] inline void projectBody(const float* x, const float* direction, int n, int d,
                                               float* out) {
    const int dims = D > 0 ? D : d;
    for (int i = 0; i < n; ++i) {
        const float* row = x + static_cast<size_t>(i) * dims;
        double s = 0.0;
        for (int k = 0; k < dims; ++k) s += static_cast<double>(row[k]) * direction[k];
        out[i] = static_cast<float>(s);
    }
}

template <int D>
void projectBuilt(const float* x, const float* direction, int n, int d, float* out) {
    projectBody<D>(x, direction, n, d, out);
}

#if defined(ZELK_HAVE_AVX2_BODIES)
template <int D>
[[gnu::target("avx2")]] void projectAvx2(const float* x, const float* direction, int n, int d,
                                         float* out) {
    projectBody<D>(x, direction, n, d, out);
}
#endif

template <int D>
void projectOn(const float* x, const float* direction, int n, int d, float* out, bool wide) {
#if defined(ZELK_HAVE_AVX2_BODIES)
    if (wide && processorHasAvx2()) return projectAvx2<D>(x, direction, n, d, out);
#endif
    (void)wide;
    projectBuilt<D>(x, direction, n, d, out);
}

}  // namespace

const int32_t* columnOf(const RollCallInputs& in, int j, RollCallWorkspace& ws) {
    if (ws.pinnedColumn != j) copyColumn(in, j, ws);
    return ws.column.data();
}

PinnedColumn::PinnedColumn(const RollCallInputs& in, int j, RollCallWorkspace& ws) : ws_(ws) {
    copyColumn(in, j, ws);
    ws.pinnedColumn = j;
}

PinnedColumn::~PinnedColumn() {
    ws_.pinnedColumn = -1;
}

void projectLegislators(const RollCallInputs& in, const float* direction, RollCallWorkspace& ws) {
    const float* x = in.coords.x.data();
    float* out = ws.projection.data();
    switch (in.d) {
        case 1:
            return projectOn<1>(x, direction, in.n, in.d, out, ws.wideVectors);
        case 2:
            return projectOn<2>(x, direction, in.n, in.d, out, ws.wideVectors);
        case 3:
            return projectOn<3>(x, direction, in.n, in.d, out, ws.wideVectors);
        default:
            return projectOn<0>(x, direction, in.n, in.d, out, ws.wideVectors);
    }
}

CutpointList projectAndSort(const RollCallInputs& in, int j, const float* direction,
                            RollCallWorkspace& ws) {
    projectLegislators(in, direction, ws);
    return sortProjected(in, j, ws);
}

CutpointList sortProjected(const RollCallInputs& in, int j, RollCallWorkspace& ws) {
    const int n = in.n;
    const int32_t* column = columnOf(in, j, ws);
    // The shortcut. zav1pt reads the list's x and v by position for everything it
    // chooses (cut, counts, polarity) and uses l only to say whose flag it writes,
    // and each flag depends on that entry's own x and v alone (its side of the cut
    // by value, an entry at the cut keeping 0). When every run of equal projections
    // has identical bits and one code, any order of the run gives the same x and v
    // arrays as rsort's, so the same choice, and each legislator the same flag; the
    // differing order of l within such runs is then invisible. Otherwise (or with a
    // NaN) rsort decides on the projections in legislator order, as without the
    // shortcut.
    bool sorted = false;
    if (ws.fastSort) {
        for (int i = 0; i < n; ++i) ws.listL[i] = i;
        if (ws.listSorter.sortGathered(ws.projection.data(), n, ws.listL.data(), ws.listX.data())) {
            for (int p = 0; p < n; ++p) ws.listV[p] = vote::listCode(column[ws.listL[p]]);
            sorted = sameWithin(ws.listX.data(), ws.listV.data(), n);
        }
    }
    if (!sorted) {
        for (int i = 0; i < n; ++i) {
            ws.listX[i] = ws.projection[i];
            ws.listL[i] = i;
        }
        rsort(ws.listX.data(), n, ws.listL.data());
        for (int p = 0; p < n; ++p) ws.listV[p] = vote::listCode(column[ws.listL[p]]);
    }
    return CutpointList{ws.listX.data(), ws.listV.data(), ws.listL.data(), n};
}

CutpointResult chooseProjected(const RollCallInputs& in, int j, RollCallWorkspace& ws,
                               FlagTable flags, int s) {
    CutpointResult r;
    const int32_t* column = columnOf(in, j, ws);
    if (ws.fastSort && ws.cutpoint.shortcut &&
        bucketedChoice(ws.projection.data(), column, in.n, ws.buckets, r)) {
        if (flags.data != nullptr) {
            // zav1pt's flags: a vote for the code predicted on the other side of the
            // cut; none at the cut, for no vote or for any other code.
            const float c = r.cutpoint;
            const float* p = ws.projection.data();
            for (int i = 0; i < in.n; ++i) {
                const float x = p[i];
                const int32_t v = column[i];
                flags.at(i, s) = static_cast<uint8_t>(((x < c) & (v == r.codeAbove)) |
                                                      ((x > c) & (v == r.codeBelow)));
            }
        }
        return r;
    }
    return zav1pt(sortProjected(in, j, ws), 0, s, flags, ws.cutpoint);
}

}  // namespace zelk
