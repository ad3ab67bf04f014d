// The roll-call pass's kernels held to the procedures they replace, written here one
// legislator at a time as they stood: the same bits out, with the AVX2 bodies and
// with the bodies built for every processor, on clouds with repeated coordinates,
// both zeros, votes of every code and, now and then, a point that is not a number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/fit.hpp"
#include "base/pair_sort.hpp"
#include "base/rsort.hpp"
#include "numeric/svd.hpp"
#include "numeric/vectors.hpp"
#include "rollcall/perturbation_search.hpp"
#include "rollcall/plane_search.hpp"
#include "rollcall/rollcall_workspace.hpp"

namespace zelk {
namespace {

std::vector<uint32_t> bitsOf(const float* v, int n) {
    std::vector<uint32_t> b(static_cast<size_t>(n));
    if (n > 0) std::memcpy(b.data(), v, static_cast<size_t>(n) * sizeof(float));
    return b;
}

// n legislators in d dimensions: coordinates on a grid (so projections repeat) or
// spread, codes of every kind, with several roll calls so that a column is strided.
struct Cloud {
    LegislatorCoords coords;
    VoteMatrix votes;
    int n = 0, d = 0;
    RollCallInputs inputs() const { return {coords, votes, n, d}; }
};

Cloud makeCloud(std::mt19937& gen, int n, int d, bool grid, bool withNaN) {
    Cloud c;
    c.n = n;
    c.d = d;
    c.coords.dims = d;
    c.coords.x.resize(static_cast<size_t>(n) * d);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float& x : c.coords.x) {
        if (grid) {
            const int a = static_cast<int>(gen() % 9) - 4;
            x = a == 0 && gen() % 2 ? -0.0f : 0.25f * static_cast<float>(a);
        } else {
            x = u(gen);
        }
        // Now and then a coordinate far smaller than the rest, so that a column's
        // sum must be taken in order.
        if (gen() % 64 == 0) x = 1e-9f * x;
    }
    if (withNaN) c.coords.x[gen() % c.coords.x.size()] = std::numeric_limits<float>::quiet_NaN();
    const int rollCalls = 3;
    c.votes.stride = rollCalls;
    c.votes.codes.resize(static_cast<size_t>(n) * rollCalls);
    static const int32_t anyCode[] = {1, 6, 0, 1, 6, 1, 6, 12};
    for (int32_t& v : c.votes.codes) v = anyCode[gen() % 8];
    return c;
}

std::vector<float> unitDirection(std::mt19937& gen, int d) {
    std::normal_distribution<float> g;
    std::vector<float> z(static_cast<size_t>(d));
    for (float& x : z) x = g(gen);
    const float len = length(z.data(), d);
    for (float& x : z) x = static_cast<float>(static_cast<double>(x) / len);
    return z;
}

// The bound as it was: yeas and nays counted per bin, one legislator at a time.
bool cannotBeatAsItWas(const RollCallInputs& in, int j, int best, const float* x) {
    // Half as many bins as legislators, as the pass takes them.
    const int n = in.n;
    const int bins = std::max(n / 2, 1);
    std::vector<int> yeas(static_cast<size_t>(bins)), nays(static_cast<size_t>(bins));
    float lo = x[0], hi = x[0];
    for (int i = 0; i < n; ++i) {
        if (x[i] != x[i]) return false;
        lo = std::min(lo, x[i]);
        hi = std::max(hi, x[i]);
    }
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

// The working points and their centring as they were: points first, then each
// column summed and centred.
std::vector<float> workingPointsAsTheyWere(int j, const RollCallInputs& in, const float* z, float c,
                                           int codeBelow, int codeAbove, const float* p) {
    const int n = in.n;
    const int d = in.d;
    std::vector<float> pts(static_cast<size_t>(n) * d);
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
        float* col = pts.data() + static_cast<size_t>(k) * n;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += col[i];
        const float mean = static_cast<float>(sum / n);
        for (int i = 0; i < n; ++i) col[i] = static_cast<float>(static_cast<double>(col[i]) - mean);
    }
    return pts;
}

// Projections, the bound and the working points, each against the way it was, in
// 1 to 5 dimensions, with both bodies.
TEST(RollCallKernels, ProjectionBoundAndWorkingPointsKeepTheirBits) {
    std::mt19937 gen(41);
    int skipped = 0, fitted = 0;
    for (int round = 0; round < 600; ++round) {
        const int d = 1 + round % 5;
        const int n = 1 + static_cast<int>(gen() % 300);
        const Cloud cloud = makeCloud(gen, n, d, round % 3 == 0, round % 17 == 0);
        const RollCallInputs in = cloud.inputs();
        const int j = static_cast<int>(gen() % 3);
        const std::vector<float> z = unitDirection(gen, d);
        for (const bool wide : {true, false}) {
            RollCallWorkspace ws(n, d);
            ws.wideVectors = wide;
            projectLegislators(in, z.data(), ws);
            std::vector<float> want(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                want[i] = static_cast<float>(dot(cloud.coords.row(i), z.data(), d));
            }
            ASSERT_EQ(bitsOf(ws.projection.data(), n), bitsOf(want.data(), n)) << round;

            for (const int best : {0, 1, n / 8, n / 4, n / 3, n / 2, n}) {
                const bool got = cannotBeat(in, j, best, ws);
                ASSERT_EQ(got, cannotBeatAsItWas(in, j, best, want.data()))
                    << "round " << round << " best " << best;
                skipped += got;
                fitted += !got;
            }

            // The cut at a legislator's projection (some points on the plane) or
            // between two, either polarity.
            const float c = ws.projection[gen() % n] + (round % 2 ? 0.0f : 0.01f);
            const int below = round % 4 < 2 ? vote::yea : vote::nay;
            const int above = below == vote::yea ? vote::nay : vote::yea;
            searchDirection(j, in, z.data(), c, below, above, ws);
            std::vector<float> pts =
                workingPointsAsTheyWere(j, in, z.data(), c, below, above, want.data());
            // The decomposition overwrites the points: its vector shows them.
            SmallestSingularVector svd(n, d);
            std::vector<float> normal(z);
            svd.compute(n, d, pts.data(), n, normal.data());
            ASSERT_EQ(bitsOf(ws.nextNormal.data(), d), bitsOf(normal.data(), d)) << round;
        }
    }
    // Both answers of the bound are exercised.
    EXPECT_GT(skipped, 100);
    EXPECT_GT(fitted, 100);
}

// The list of a workspace that sorted others before, along directions that turn a
// little or a lot from one list to the next, is the list a fresh workspace gives and
// the one without the shortcut, in x and v; every legislator appears once in l.
TEST(RollCallKernels, ListOfAUsedWorkspaceIsTheFreshList) {
    std::mt19937 gen(43);
    for (int round = 0; round < 60; ++round) {
        const int d = 1 + round % 3;
        const int n = 2 + static_cast<int>(gen() % 500);
        const Cloud cloud = makeCloud(gen, n, d, round % 3 == 0, false);
        const RollCallInputs in = cloud.inputs();
        RollCallWorkspace carried(n, d), full(n, d);
        full.fastSort = false;
        std::vector<float> z = unitDirection(gen, d);
        const float turn = round % 2 ? 0.002f : 0.3f;
        for (int step = 0; step < 12; ++step) {
            const int j = step % 3;
            RollCallWorkspace fresh(n, d);
            const CutpointList a = projectAndSort(in, j, z.data(), carried);
            const CutpointList b = projectAndSort(in, j, z.data(), fresh);
            const CutpointList c = projectAndSort(in, j, z.data(), full);
            ASSERT_EQ(bitsOf(a.x, n), bitsOf(b.x, n));
            ASSERT_EQ(bitsOf(a.x, n), bitsOf(c.x, n));
            ASSERT_EQ(std::vector<int>(a.v, a.v + n), std::vector<int>(c.v, c.v + n));
            std::vector<int> seen(a.l, a.l + n);
            std::sort(seen.begin(), seen.end());
            for (int i = 0; i < n; ++i) ASSERT_EQ(seen[i], i);
            std::normal_distribution<float> g;
            for (float& x : z) x += turn * g(gen);
            const float len = length(z.data(), d);
            for (float& x : z) x = static_cast<float>(static_cast<double>(x) / len);
        }
    }
}

// The plane search handed the caller's first fit ends where it ends when it fits
// that first list itself: the same planes, result and projections.
TEST(RollCallKernels, SearchFromTheCallersFirstFitEndsTheSame) {
    std::mt19937 gen(47);
    for (int round = 0; round < 40; ++round) {
        const int d = 1 + round % 3;
        const int n = 20 + static_cast<int>(gen() % 200);
        const Cloud cloud = makeCloud(gen, n, d, round % 4 == 0, false);
        const RollCallInputs in = cloud.inputs();
        const int j = round % 3;
        const std::vector<float> z = unitDirection(gen, d);
        RollCallPlanes planes[2];
        SearchResult result[2];
        std::vector<float> projection[2];
        for (int way = 0; way < 2; ++way) {
            RollCallPlanes& pl = planes[way];
            pl.dims = d;
            pl.normal.assign(static_cast<size_t>(3) * d, 0.0f);
            pl.previousNormal = pl.normal;
            pl.midpoint.assign(3, 0.0f);
            pl.codeBelow.assign(3, vote::yea);
            pl.codeAbove.assign(3, vote::nay);
            std::copy(z.begin(), z.end(), pl.normalRow(j));
            RollCallWorkspace ws(n, d);
            const CutpointResult first =
                zav1pt(projectAndSort(in, j, z.data(), ws), 0, j, FlagTable{}, ws.cutpoint);
            result[way] = search(j, 25, in, pl, ws, way == 0 ? &first : nullptr);
            projection[way].assign(ws.projection.begin(), ws.projection.begin() + n);
        }
        EXPECT_EQ(result[0].errors, result[1].errors);
        EXPECT_EQ(result[0].votes, result[1].votes);
        EXPECT_EQ(result[0].codeBelow, result[1].codeBelow);
        EXPECT_EQ(result[0].codeAbove, result[1].codeAbove);
        EXPECT_EQ(bitsOf(planes[0].normal.data(), 3 * d), bitsOf(planes[1].normal.data(), 3 * d));
        EXPECT_EQ(bitsOf(planes[0].midpoint.data(), 3), bitsOf(planes[1].midpoint.data(), 3));
        EXPECT_EQ(bitsOf(projection[0].data(), n), bitsOf(projection[1].data(), n));
    }
}

// The choice with its flags, as the roll-call fit takes it (from the buckets where
// they settle it, the flags then written in legislator order), against zav1pt on
// the list without any shortcut: the same result bit for bit and the same flag
// column, the neighbouring columns untouched; on clouds spread and on grids (ties,
// both zeros), with codes of every kind, along many directions.
TEST(RollCallKernels, ChoiceWithFlagsIsTheFullSortsChoice) {
    std::mt19937 gen(53);
    int bucketed = 0;
    for (int round = 0; round < 300; ++round) {
        const int d = 1 + round % 3;
        const int n = 64 + static_cast<int>(gen() % 1900);
        const Cloud cloud = makeCloud(gen, n, d, round % 5 == 0, false);
        const RollCallInputs in = cloud.inputs();
        const int j = round % 3;
        const std::vector<float> z = unitDirection(gen, d);
        RollCallWorkspace fast(n, d), full(n, d);
        full.fastSort = false;
        full.cutpoint.shortcut = false;
        std::vector<uint8_t> fastFlags(static_cast<size_t>(n) * 3, 7), fullFlags = fastFlags;
        projectLegislators(in, z.data(), fast);
        const CutpointResult a = chooseProjected(in, j, fast, FlagTable{fastFlags.data(), 3, 1}, j);
        const CutpointResult b = zav1pt(projectAndSort(in, j, z.data(), full), 0, j,
                                        FlagTable{fullFlags.data(), 3, 1}, full.cutpoint);
        ASSERT_EQ(bitsOf(&a.cutpoint, 1), bitsOf(&b.cutpoint, 1)) << "round " << round;
        ASSERT_EQ(bitsOf(&a.fraction, 1), bitsOf(&b.fraction, 1)) << "round " << round;
        ASSERT_EQ(a.codeBelow, b.codeBelow) << "round " << round;
        ASSERT_EQ(a.correctBelow, b.correctBelow) << "round " << round;
        ASSERT_EQ(a.errorsBelow, b.errorsBelow) << "round " << round;
        ASSERT_EQ(a.correctAbove, b.correctAbove) << "round " << round;
        ASSERT_EQ(a.errorsAbove, b.errorsAbove) << "round " << round;
        ASSERT_EQ(fastFlags, fullFlags) << "round " << round;
        // Whether the buckets settled it: a fit whose list was not sorted leaves the
        // workspace's list alone.
        bucketed += fast.listL[0] == 0 && fast.listL[n - 1] == 0;
    }
    EXPECT_GT(bucketed, 100);

    // A cut that lands exactly on a projection (between 1 and the next float up,
    // rounded to even): that legislator keeps flag 0 whatever its vote.
    Cloud cloud;
    cloud.n = 64;
    cloud.d = 1;
    cloud.coords.dims = 1;
    cloud.votes.stride = 3;
    cloud.votes.codes.assign(64 * 3, vote::none);
    for (int i = 0; i < 64; ++i) {
        float x = i < 30 ? static_cast<float>(i - 32) : static_cast<float>(i - 30);
        int32_t code = i < 31 ? vote::yea : vote::nay;
        if (i == 30) x = 1.0f;
        if (i == 31) x = std::nextafter(1.0f, 2.0f);
        cloud.coords.x.push_back(x);
        cloud.votes.codes[static_cast<size_t>(i) * 3] = code;
    }
    const RollCallInputs in = cloud.inputs();
    const float z[1] = {1.0f};
    RollCallWorkspace fast(64, 1), full(64, 1);
    full.fastSort = false;
    full.cutpoint.shortcut = false;
    std::vector<uint8_t> fastFlags(64 * 3, 7), fullFlags = fastFlags;
    projectLegislators(in, z, fast);
    const CutpointResult a = chooseProjected(in, 0, fast, FlagTable{fastFlags.data(), 3, 1}, 0);
    const CutpointResult b = zav1pt(projectAndSort(in, 0, z, full), 0, 0,
                                    FlagTable{fullFlags.data(), 3, 1}, full.cutpoint);
    ASSERT_EQ(a.cutpoint, 1.0f);
    EXPECT_EQ(b.cutpoint, 1.0f);
    EXPECT_EQ(fast.listL[63], 0);  // settled by the buckets
    EXPECT_EQ(fastFlags, fullFlags);
}

}  // namespace
}  // namespace zelk
