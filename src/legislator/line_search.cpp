// qnvxixj and zav0pt: the best point along one line for a legislator, called by
// the placement for every line it searches.
#include "legislator/line_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/limits.hpp"
#include "base/rsort.hpp"
#include "base/tolerances.hpp"

namespace zelk {

namespace {

// A line whose squared length is at most this is a single point.
constexpr float shortestChord = 0.00001f;
// A vote whose projection changes by at most this along the line never crosses its
// plane.
constexpr float smallestChange = 0.00001f;

}  // namespace

Chord chordParameters(const float* t1, const float* t2, int nDims) {
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int k = 0; k < nDims; ++k) {
        const double d = static_cast<double>(t2[k]) - t1[k];
        s1 += static_cast<double>(t1[k]) * t1[k];
        s2 += 2.0 * d * t1[k];
        s3 += d * d;
    }
    Chord chord;
    if (s3 <= static_cast<double>(shortestChord)) return chord;
    const float root = static_cast<float>(std::sqrt(std::fabs(s2 * s2 - 4.0 * s3 * (s1 - 1.0))));
    chord.tMax = static_cast<float>((root - s2) / (2.0 * s3));
    chord.tMin = static_cast<float>((-s2 - root) / (2.0 * s3));
    return chord;
}

Zav0ptWorkspace::Zav0ptWorkspace(int capacity)
    : fraction(static_cast<size_t>(std::max(capacity, 1))),
      cut(static_cast<size_t>(std::max(capacity, 1))),
      order(static_cast<size_t>(std::max(capacity, 1))) {}

namespace {

// Two error fractions of one list closer than this are equally good.
constexpr float lineTieTolerance = 0.000001f;

// The choice the two sorts would make, or -1 (see uniqueNearestTie): the ties are
// the fractions within lineTieTolerance of the smallest.
int shortcutChoice(const float* fraction, const float* cut, int n) {
    float best = fraction[0];
    for (int m = 1; m < n; ++m) best = std::min(best, fraction[m]);
    return uniqueNearestTie(
        n,
        [&](int m) {
            return !(static_cast<double>(fraction[m]) - best >
                     static_cast<double>(lineTieTolerance));
        },
        [&](int m) { return cut[m]; });
}

}  // namespace

namespace {

// zav0pt's candidates: every cut and its error fraction into ws.fraction and
// ws.cut, the candidate numbers into ws.order. Returns the counted votes.
int zav0ptCandidates(int n, const float* x, const int* v, Zav0ptWorkspace& ws) {
    float* fraction = ws.fraction.data();
    float* cut = ws.cut.data();
    int* order = ws.order.data();

    // Scanning upwards, the entry at position m - 1 moves from above the cut to below.
    int below1 = 0, below6 = 0, above1 = 0, above6 = 0;
    for (int m = 0; m < n; ++m) {
        if (v[m] == lowerEnd) ++above1;
        if (v[m] == upperEnd) ++above6;
    }
    const int counted = above1 + above6;
    for (int m = 0; m < n; ++m) {
        if (m == 0) {
            cut[0] =
                static_cast<float>(static_cast<double>(x[0]) - static_cast<double>(firstCutOffset));
        } else {
            if (v[m - 1] == lowerEnd) {
                ++below1;
                --above1;
            } else if (v[m - 1] == upperEnd) {
                ++below6;
                --above6;
            }
            cut[m] = static_cast<float>((static_cast<double>(x[m - 1]) + x[m]) * 0.5);
        }
        fraction[m] = static_cast<float>(static_cast<double>(above1 + below6) /
                                         (below1 + below6 + above1 + above6));
        order[m] = m;
    }
    return counted;
}

}  // namespace

float zav0pt(int n, const float* x, const int* v, Zav0ptWorkspace& ws) {
    const int counted = zav0ptCandidates(n, x, v, ws);
    float* fraction = ws.fraction.data();
    float* cut = ws.cut.data();
    if (ws.shortcut && counted > 0) {
        const int chosen = shortcutChoice(fraction, cut, n);
        if (chosen >= 0) return cut[chosen];
    }
    rsort(fraction, n, ws.order.data());
    return cut[nearestTie(fraction, ws.order.data(), n, lineTieTolerance, cut, ws.ties)];
}

namespace {

// True when the runs of equal entries whose codes differ cannot hold zav0pt's
// choice, whatever order they take: every run has identical key bits, and every
// cut inside a run of both codes misclassifies more votes than the best cut outside
// all such runs. A cut inside a run that has a ones (code 1) misclassifies at least
// the count at the run's first cut less a, since each entry that passes below the
// cut changes the count by one, down for a 1 and up for a 6. The counts at all
// other cuts do not depend on the order inside runs.
bool runsCannotDecide(const float* x, const int* v, int n) {
    int count = 0;  // at the current cut: the ones above it and the sixes below it
    for (int m = 0; m < n; ++m) count += v[m] == lowerEnd;
    int bestOutside = count, lowestInside = std::numeric_limits<int>::max();
    for (int s = 0; s < n;) {
        int e = s + 1, ones = v[s] == lowerEnd;
        bool mixed = false;
        while (e < n && x[e] == x[s]) {
            if (std::memcmp(&x[e], &x[s], sizeof(float)) != 0) return false;
            mixed = mixed || v[e] != v[s];
            ones += v[e] == lowerEnd;
            ++e;
        }
        bestOutside = std::min(bestOutside, count);  // the cut below the run
        if (mixed) lowestInside = std::min(lowestInside, count - ones);
        for (int q = s; q < e; ++q) {
            if (v[q] == lowerEnd) --count;
            if (v[q] == upperEnd) ++count;
            if (!mixed && q + 1 < e) bestOutside = std::min(bestOutside, count);
        }
        s = e;
    }
    return lowestInside > bestOutside;
}

}  // namespace

float lineCut(float* entry, int count, int* entryCode, LineSearchWorkspace& ws) {
    if (ws.fastSort && ws.entrySorter.sort(entry, count, entryCode)) {
        if (sameWithin(entry, entryCode, count)) return zav0pt(count, entry, entryCode, ws.choice);
        // Equal entries of both codes in another order than rsort's: the choice
        // is the same when no such run can hold it and the one-scan choice settles
        // it, since every candidate that could tie for best then has the same
        // count and the same cut in either order.
        if (ws.choice.shortcut && runsCannotDecide(entry, entryCode, count)) {
            const int counted = zav0ptCandidates(count, entry, entryCode, ws.choice);
            if (counted > 0) {
                const int chosen =
                    shortcutChoice(ws.choice.fraction.data(), ws.choice.cut.data(), count);
                if (chosen >= 0) return ws.choice.cut[chosen];
            }
        }
        ws.entrySorter.restore(entry, entryCode);
    }
    rsort(entry, count, entryCode);
    return zav0pt(count, entry, entryCode, ws.choice);
}

LineSearchWorkspace::LineSearchWorkspace(int nRollCalls)
    : p1(static_cast<size_t>(std::max(nRollCalls, 1))),
      p2(static_cast<size_t>(std::max(nRollCalls, 1))),
      upper(static_cast<size_t>(std::max(nRollCalls, 1))),
      lower(static_cast<size_t>(std::max(nRollCalls, 1))),
      wrong(static_cast<size_t>(std::max(nRollCalls, 1))),
      entry(static_cast<size_t>(std::max(2 * nRollCalls, 2))),
      entryCode(static_cast<size_t>(std::max(2 * nRollCalls, 2))),
      choice(std::max(2 * nRollCalls, 2)),
      entrySorter(std::max(2 * nRollCalls, 2)) {}

void sortLineEntries(float* entry, int count, int* entryCode, LineSearchWorkspace& ws) {
    // The shortcut. The list is only (value, code) pairs, and rsort leaves a
    // sorted rearrangement of them. When every run of equal values has identical
    // bits and one code, all rearrangements that sort the list are the same two
    // arrays, so the radix sort's is rsort's, byte for byte. Otherwise (or with
    // a NaN) the input is restored and rsort decides.
    bool sorted = false;
    if (ws.fastSort && ws.entrySorter.sort(entry, count, entryCode)) {
        sorted = sameWithin(entry, entryCode, count);
        if (!sorted) ws.entrySorter.restore(entry, entryCode);
    }
    if (!sorted) rsort(entry, count, entryCode);
}

namespace {

// n . x in double, as projection() sums it, over a dimension count known when
// compiled (D > 0) or given (D = 0).
template <int D>
[[gnu::always_inline]] inline double projectionOf(const float* n, const float* x, int d) {
    if constexpr (D == 0) {
        return projection(n, x, d);
    } else {
        double s = 0.0;
        for (int k = 0; k < D; ++k) s += static_cast<double>(n[k]) * x[k];
        return s;
    }
}

// The body of qnvxixj for D dimensions (0: any count, read from the set). Every
// sum is formed in the same order whatever D, so all bodies give the same bits;
// a fixed D only lets the compiler keep the sums in registers.
template <int D>
[[gnu::always_inline]] inline LineSearchResult lineSearch(const PlaneSet& set, const int32_t* votes,
                                                          const float* t1, const float* t2,
                                                          Chord chord, float* newPoint,
                                                          float* meanCorrected,
                                                          LineSearchWorkspace& ws) {
    const int r = set.nRollCalls;
    const int d = D > 0 ? D : set.nDims;
    float* p1 = ws.p1.data();
    float* p2 = ws.p2.data();
    for (int j = 0; j < r; ++j) {
        p1[j] = static_cast<float>(projectionOf<D>(set.normal(j), t1, d));
        p2[j] = static_cast<float>(projectionOf<D>(set.normal(j), t2, d));
    }

    // Each vote is classified correctly between the crossing of its plane (t_c) and
    // the end of its correct side (t_b). Only the ends strictly inside the chord are
    // kept, upper end first. The two divisions of every roll call come first, in a
    // loop the compiler runs in vector registers (each the same division and
    // rounding as one at a time); the tests and the gathering of the kept ends, in
    // roll-call order, follow without branches.
    const float* midpoint = set.planes->midpoint.data();
    const int* codeBelow = set.planes->codeBelow.data();
    const int* codeAbove = set.planes->codeAbove.data();
    float* upperAt = ws.upper.data();
    float* lowerAt = ws.lower.data();
    for (int j = 0; j < r; ++j) {
        const double change = static_cast<double>(p2[j]) - p1[j];
        const double end = 1.0 - 2.0 * (votes[j] == codeBelow[j]);  // -1 below, +1 above
        const float tc = static_cast<float>((static_cast<double>(midpoint[j]) - p1[j]) / change);
        const float tb = static_cast<float>((end - p1[j]) / change);
        upperAt[j] = std::max(tc, tb);
        lowerAt[j] = std::min(tc, tb);
    }
    float* entry = ws.entry.data();
    int* entryCode = ws.entryCode.data();
    int count = 0;
    const float tMin = chord.tMin, tMax = chord.tMax;
    for (int j = 0; j < r; ++j) {
        const int v = votes[j];
        const double change = static_cast<double>(p2[j]) - p1[j];
        const int used = (v != vote::none) &
                         !(std::fabs(change) <= static_cast<double>(smallestChange)) &
                         !(p2[j] == midpoint[j]) & ((v == codeBelow[j]) | (v == codeAbove[j]));
        const float up = upperAt[j], low = lowerAt[j];
        entry[count] = up;
        entryCode[count] = upperEnd;
        count += used & (tMin < up) & (up < tMax);
        entry[count] = low;
        entryCode[count] = lowerEnd;
        count += used & (tMin < low) & (low < tMax);
    }

    LineSearchResult result;
    if (count > 0) {
        result.t = lineCut(entry, count, entryCode, ws);
    }

    // The point at t rebuilt from its projections on every normal.
    double sum[D > 0 ? D : maxDims] = {};
    const double t = result.t;
    for (int j = 0; j < r; ++j) {
        const double q = static_cast<double>(p1[j]) + t * (static_cast<double>(p2[j]) - p1[j]);
        const float* column = set.inverseColumn(j);
        for (int l = 0; l < d; ++l) sum[l] += static_cast<double>(column[l]) * q;
    }
    for (int l = 0; l < d; ++l) newPoint[l] = static_cast<float>(sum[l]);

    // Errors at the new point, and each wrong vote's point carried across its plane:
    // which votes are wrong is found for all roll calls first (no branches), the
    // corrections are then summed over them in roll-call order.
    int* wrong = ws.wrong.data();
    for (int j = 0; j < r; ++j) {
        const int v = votes[j];
        const double s = projectionOf<D>(set.normal(j), newPoint, d);
        const double c = midpoint[j];
        // misclassified(s, c, v, below, above, OtherCode::passedOver), without
        // branches; a vote not recorded (0) is never the code below or above.
        wrong[j] = ((v != vote::none) &
                    (((s < c) & (v == codeAbove[j])) | ((s > c) & (v == codeBelow[j]))));
    }
    for (int k = 0; k < d; ++k) meanCorrected[k] = 0.0f;
    int errors = 0;
    for (int j = 0; j < r; ++j) {
        if (!wrong[j]) continue;
        const float* n = set.normal(j);
        const double s = projectionOf<D>(n, newPoint, d);
        const double c = midpoint[j];
        ++errors;
        const double shift = 1.5 * (c - s);
        for (int k = 0; k < d; ++k) {
            meanCorrected[k] =
                static_cast<float>(static_cast<double>(meanCorrected[k]) +
                                   (static_cast<double>(newPoint[k]) + shift * n[k]));
        }
    }
    if (errors > 0) {
        for (int k = 0; k < d; ++k) {
            meanCorrected[k] = static_cast<float>(static_cast<double>(meanCorrected[k]) / errors);
        }
    }
    result.errors = errors;
    return result;
}

// The body compiled twice: for the processor the build targets, and (GCC on
// x86-64) for processors with AVX2, chosen when the program runs. Each value is
// formed by the same IEEE operations in the same order in both (the build keeps
// floating-point contraction off, and AVX2 brings no fused multiply-add), so the
// wider registers change the speed and never the bits.
template <int D>
LineSearchResult lineSearchBuilt(const PlaneSet& set, const int32_t* votes, const float* t1,
                                 const float* t2, Chord chord, float* newPoint,
                                 float* meanCorrected, LineSearchWorkspace& ws) {
    return lineSearch<D>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZELK_LINE_SEARCH_AVX2 1
template <int D>
[[gnu::target("avx2")]] LineSearchResult lineSearchAvx2(const PlaneSet& set, const int32_t* votes,
                                                        const float* t1, const float* t2,
                                                        Chord chord, float* newPoint,
                                                        float* meanCorrected,
                                                        LineSearchWorkspace& ws) {
    return lineSearch<D>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
}

bool processorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

template <int D>
LineSearchResult lineSearchOn(const PlaneSet& set, const int32_t* votes, const float* t1,
                              const float* t2, Chord chord, float* newPoint, float* meanCorrected,
                              LineSearchWorkspace& ws) {
#if defined(ZELK_LINE_SEARCH_AVX2)
    if (ws.wideVectors && processorHasAvx2()) {
        return lineSearchAvx2<D>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
    }
#endif
    return lineSearchBuilt<D>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
}

}  // namespace

bool lineSearchHasWideBody() {
#if defined(ZELK_LINE_SEARCH_AVX2)
    return processorHasAvx2();
#else
    return false;
#endif
}

LineSearchResult qnvxixj(const PlaneSet& set, const int32_t* votes, const float* t1,
                         const float* t2, Chord chord, float* newPoint, float* meanCorrected,
                         LineSearchWorkspace& ws) {
    switch (set.nDims) {
        case 1:
            return lineSearchOn<1>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
        case 2:
            return lineSearchOn<2>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
        case 3:
            return lineSearchOn<3>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
        default:
            return lineSearchOn<0>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
    }
}

}  // namespace zelk
