// Tests of the roll-call pass and its routines: search, rsearch, disc and the pass's
// checks and lines.
#include "rollcall/rollcall_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "iteration/loop_head.hpp"
#include "report_capture.hpp"
#include "rollcall/direction_checks.hpp"
#include "rollcall/perturbation_search.hpp"
#include "rollcall/plane_search.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using testing::recordFormatsWork;
using testing::ReportCapture;

using VoteRule = std::function<int(const float* x)>;

// A configuration with its votes, sized and prepared as the driver leaves the
// shared tables before a roll-call pass: planes allocated, imputed votes (no vote
// imputed as yea), the pseudo-inverse of the configuration.
struct Configuration {
    SharedTables t;

    Configuration(int d, const std::vector<std::vector<float>>& points,
                  const std::vector<VoteRule>& rules) {
        const int n = static_cast<int>(points.size());
        const int r = static_cast<int>(rules.size());
        t.nLegislators = n;
        t.nRollCalls = r;
        t.nDims = d;
        t.coords.dims = d;
        for (const auto& p : points) t.coords.x.insert(t.coords.x.end(), p.begin(), p.end());
        t.votes.stride = r;
        t.votes.codes.assign(static_cast<size_t>(n) * r, 0);
        t.votes.yeaCount.assign(r, 0);
        t.votes.nayCount.assign(r, 0);
        t.imputedVotes.assign(static_cast<size_t>(n) * r, 1);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < r; ++j) {
                const int v = rules[j](t.coords.row(i));
                t.votes.code(i, j) = v;
                if (v != 0) t.imputedVotes[static_cast<size_t>(i) * r + j] = static_cast<int8_t>(v);
                if (v == 1) ++t.votes.yeaCount[j];
                if (v == 6) ++t.votes.nayCount[j];
            }
        }
        t.errors.rollCalls = r;
        t.errors.flags.assign(static_cast<size_t>(n + 1) * r, 0);
        allocatePlanes();
        t.minorityTotal = 30;
    }

    // The planes as the driver sizes them: zero normals and midpoints, polarity (1, 6).
    void allocatePlanes() {
        RollCallPlanes& p = t.planes;
        const size_t r = static_cast<size_t>(t.nRollCalls);
        const size_t rd = r * static_cast<size_t>(t.nDims);
        p.dims = t.nDims;
        p.normal.assign(rd, 0.0f);
        p.previousNormal.assign(rd, 0.0f);
        p.midpoint.assign(r, 0.0f);
        p.codeBelow.assign(r, 1);
        p.codeAbove.assign(r, 6);
    }

    void invert(ReportSinks& sinks) {
        LoopHeadWorkspace ws(t.nDims);
        invertConfiguration(t.coords, t.nLegislators, t.nDims, t.iteration, t.nRollCalls,
                            t.pseudoInverse, sinks, ws);
    }

    RollCallInputs inputs() const { return {t.coords, t.votes, t.nLegislators, t.nDims}; }

    double project(int i, const float* z) const {
        double s = 0.0;
        for (int k = 0; k < t.nDims; ++k) s += static_cast<double>(t.coords.at(i, k)) * z[k];
        return static_cast<float>(s);
    }

    // Misclassified votes of roll call j under the plane (z, c, below, above).
    int errorsOf(int j, const float* z, float c, int below, int above,
                 std::vector<int>* flags = nullptr) const {
        int e = 0;
        for (int i = 0; i < t.nLegislators; ++i) {
            const int v = t.votes.code(i, j);
            const double p = project(i, z);
            const int wrong = v != 0 && ((p < c && v != below) || (p > c && v != above));
            e += wrong;
            if (flags) flags->push_back(wrong);
        }
        return e;
    }
    int planeErrors(int j, std::vector<int>* flags = nullptr) const {
        return errorsOf(j, t.planes.normalRow(j), t.planes.midpoint[j], t.planes.codeBelow[j],
                        t.planes.codeAbove[j], flags);
    }
};

std::vector<std::vector<float>> grid2() {
    std::vector<std::vector<float>> pts;
    const float g[5] = {-0.6f, -0.3f, 0.0f, 0.3f, 0.6f};
    for (float a : g)
        for (float b : g) pts.push_back({a, b});
    return pts;
}

// Separable along x1, along the diagonal, along x2 (with two non-votes), and a
// column of yeas between nays that no line separates (at best 5 errors).
std::vector<VoteRule> gridRules() {
    return {
        [](const float* x) { return x[0] < 0.1f ? 1 : 6; },
        [](const float* x) { return x[0] + x[1] > 0.05f ? 1 : 6; },
        [](const float* x) {
            if (x[0] == 0.3f && (x[1] == 0.6f || x[1] == -0.6f)) return 0;
            return x[1] > 0.2f ? 1 : 6;
        },
        [](const float* x) { return std::fabs(x[0] - 0.3f) < 0.1f ? 1 : 6; },
    };
}

using zelk::testing::streamStateAfter;

TEST(RollCallPass, PlanesErrorsAndErrorMatrixAgreeWithARecount) {
    ReportCapture report("pass");
    Configuration cfg(2, grid2(), gridRules());
    SharedTables& t = cfg.t;
    const int n = t.nLegislators, r = t.nRollCalls;
    RollCallContext context(n, r, 2);
    RandomStream random;
    random.seed(12345);
    RollCallPassTotals lastTotals;

    for (int iteration = 1; iteration <= 2; ++iteration) {
        t.iteration = iteration;
        cfg.invert(report.sinks);
        const RollCallPassTotals totals = rollCallPass(t, 2, random, report.sinks, context);
        lastTotals = totals;
        EXPECT_EQ(random.state(), streamStateAfter(12345, iteration * r * 25 * 2));

        int recount = 0;
        for (int j = 0; j < r; ++j) {
            const float* z = t.planes.normalRow(j);
            EXPECT_NEAR(std::hypot(z[0], z[1]), 1.0, 1e-6) << "roll call " << j;
            std::vector<int> flags;
            const int e = cfg.planeErrors(j, &flags);
            EXPECT_EQ(e, j == 3 ? 5 : 0) << "roll call " << j << " iteration " << iteration;
            for (int i = 0; i < n; ++i) EXPECT_EQ(t.errors.at(i, j), flags[i]) << i << "," << j;
            recount += e;
        }
        EXPECT_EQ(totals.errorTotal, recount);
        EXPECT_EQ(totals.recountTotal, recount);
        EXPECT_EQ(totals.postSearchTotal, recount);
        EXPECT_EQ(totals.voteTotal, n * r - 2);
        EXPECT_EQ(t.planes.previousNormal, t.planes.normal);
        if (iteration == 1) {
            EXPECT_EQ(totals.checkTotal, recount);
            EXPECT_EQ(totals.changeMeasure, 0.0f);
            // The start normals are the regression directions, first coordinate >= 0.
            for (int j = 0; j < 3; ++j) EXPECT_GE(t.planes.normalRow(j)[0], 0.0f);
        } else {
            EXPECT_EQ(totals.checkTotal, 0);
            EXPECT_EQ(totals.discTotals[1], recount);  // the roll calls' own normals
            EXPECT_EQ(totals.discTotals[0], 5);        // the regression directions
            EXPECT_NEAR(totals.changeMeasure, 1.0, 1e-6);
        }
    }

    if (!recordFormatsWork()) GTEST_SKIP() << "record formats not available yet";
    const auto log = report.lines("ZELK23.DAT");
    const auto summary = report.lines("ZELK21.DAT");
    const auto console = report.consoleLines();
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(console, summary);
    EXPECT_EQ(summary[0], std::string("  1 ROLL CALLS   2       5      98") +
                              "  0.05102  0.94898  0.83333" + std::string(9, ' ') + "  0.00000");
    // Iteration 1: wiggle, classification, error lines; the last iteration adds the
    // direction checks after the wiggle.
    ASSERT_EQ(log.size(), 7u);
    // Wiggles 0.3, 0.2121, 0.2070 (the two non-votes tilt the third normal) and 0.002
    // (the band's cut lies just below the line).
    EXPECT_EQ(log[0], " MEAN WIGGLE CUTTING PLANES        0.1803    0.1094");
    EXPECT_EQ(log[1], " CLASSIFICATION RCS      2   1       5       5");
    EXPECT_EQ(log[2].rfind(" ERROR ROLL CALLS        1   2       5      98", 0), 0u);
    EXPECT_EQ(log[3].rfind(" MEAN WIGGLE CUTTING PLANES    ", 0), 0u);
    // The turned regression directions miss some votes of the diagonal roll call.
    char disc[64];
    std::snprintf(disc, sizeof disc, " ERROR FROM DISC CHECKS       5       5%8d       5",
                  lastTotals.discTotals[2]);
    EXPECT_GT(lastTotals.discTotals[2], 5);
    EXPECT_EQ(log[4], disc);
    EXPECT_EQ(log[5], " CLASSIFICATION RCS      2   2       0       5");
    EXPECT_EQ(log[6].rfind(" ERROR ROLL CALLS        2   2       5      98", 0), 0u);
}

TEST(RollCallPass, DrawsTwentyFiveTrialsPerDimensionAndRollCall) {
    ReportCapture report("draws");
    std::vector<std::vector<float>> pts;
    for (const auto& p : grid2()) pts.push_back({p[0], p[1], 0.1f * p[0] * p[1] + 0.05f * p[1]});
    Configuration cfg(3, pts, gridRules());
    cfg.t.iteration = 1;
    cfg.invert(report.sinks);
    RollCallContext context(cfg.t.nLegislators, cfg.t.nRollCalls, 3);
    RandomStream random;
    random.seed(777);
    rollCallPass(cfg.t, 5, random, report.sinks, context);
    EXPECT_EQ(random.state(), streamStateAfter(777, cfg.t.nRollCalls * 25 * 3));
}

TEST(SearchDirection, ThinnestDirectionOfTheWorkingPoints) {
    // Every vote is on the wrong side of z = (1, 0, 0), c = 0.3, so every legislator
    // keeps its point: a cloud spread in x1 and x3 within the plane x2 = 0.5, away
    // from the origin (only once centred is it thinnest along x2).
    std::vector<std::vector<float>> pts;
    for (int a = -2; a <= 2; ++a)
        for (int b = -2; b <= 2; ++b) {
            if (a == 0) continue;
            const float x1 = 0.3f + 0.4f * a;
            pts.push_back({x1, 0.5f, -0.2f + 0.3f * b});
        }
    // Nays below x1 = 0.3 and yeas above, where polarity (1, 6) predicts the reverse.
    Configuration cfg(3, pts, {[](const float* x) { return x[0] < 0.3f ? 6 : 1; }});
    RollCallWorkspace ws(cfg.t.nLegislators, 3);
    const float z[3] = {1.0f, 0.0f, 0.0f};
    const RollCallInputs in = cfg.inputs();
    projectLegislators(in, z, ws);
    searchDirection(0, in, z, 0.3f, 1, 6, ws);
    EXPECT_NEAR(std::fabs(ws.nextNormal[1]), 1.0, 1e-5);

    // A cloud spread in all three coordinates whose votes the plane gets right
    // (one legislator without a vote): every point drops onto the plane x1 = 0.3,
    // which makes z itself the thinnest direction.
    std::vector<std::vector<float>> solid;
    for (int a = -2; a <= 2; ++a)
        for (int b = -2; b <= 2; ++b)
            for (int c = -1; c <= 1; ++c)
                solid.push_back({0.3f + 0.2f * a + 0.01f * b, 0.2f * b, 0.25f * c - 0.1f});
    Configuration right(3, solid, {[](const float* x) {
                            if (x[1] == 0.0f && x[2] == -0.1f) return 0;
                            return x[0] < 0.3f ? 1 : 6;
                        }});
    RollCallWorkspace ws2(right.t.nLegislators, 3);
    const RollCallInputs in2 = right.inputs();
    projectLegislators(in2, z, ws2);
    searchDirection(0, in2, z, 0.3f, 1, 6, ws2);
    EXPECT_NEAR(std::fabs(ws2.nextNormal[0]), 1.0, 1e-5);
}

TEST(Search, ChoosesTheLastPlaceOfTheSmallestCount) {
    struct Case {
        std::vector<float> counts;
        int chosen;
    };
    const std::vector<Case> cases = {
        {std::vector<float>(25, 4.0f), 24},  // equal keys stay in order: the last wins
        {{3, 2, 2, 5}, 2},
        {{1, 3, 2, 4}, 0},  // the entry plane
        {{7}, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> keys = c.counts;
        std::vector<int> order(keys.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        EXPECT_EQ(chooseIteration(keys.data(), order.data(), static_cast<int>(keys.size())),
                  c.chosen);
    }
}

TEST(Search, FindsTheSeparatingPlaneFromAPoorEntryNormal) {
    Configuration cfg(2, grid2(), {[](const float* x) { return x[1] > 0.1f ? 1 : 6; }});
    RollCallWorkspace ws(cfg.t.nLegislators, 2);
    float* z = cfg.t.planes.normalRow(0);
    z[0] = 0.8f;
    z[1] = 0.6f;
    const SearchResult s = search(0, 25, cfg.inputs(), cfg.t.planes, ws);
    EXPECT_EQ(s.votes, 25);
    EXPECT_EQ(s.errors, cfg.errorsOf(0, z, cfg.t.planes.midpoint[0], s.codeBelow, s.codeAbove));
    EXPECT_EQ(s.errors, 0);
    // The projection vector belongs to the result's normal.
    for (int i = 0; i < cfg.t.nLegislators; ++i) EXPECT_EQ(ws.projection[i], cfg.project(i, z));
}

TEST(Rsearch, DrawsExactlyTrialsTimesDimensionsAndKeepsTheBest) {
    // A separable roll call whose normal starts tilted away from (0, 1, 0).
    std::vector<std::vector<float>> pts;
    for (const auto& p : grid2()) pts.push_back({p[0], p[1], 0.2f * p[0] - 0.1f * p[1]});
    Configuration cfg(3, pts, {[](const float* x) { return x[1] > 0.1f ? 1 : 6; }});
    RollCallWorkspace ws(cfg.t.nLegislators, 3);
    float* z = cfg.t.planes.normalRow(0);
    const float start[3] = {0.6f, 0.64f, 0.48f};
    std::copy(start, start + 3, z);
    cfg.t.planes.midpoint[0] = 0.123f;
    const int entryErrors = cfg.errorsOf(0, z, 0.0f, 1, 6) + 100;  // surely beaten

    {
        // Nothing beats 0: the normal stays; without the shortcuts every trial is
        // fitted, and the midpoint holds the last trial's cut.
        ws.fastSort = false;
        RandomStream random;
        random.seed(99);
        const PerturbationResult p =
            rsearch(0.2f, 0, 25, 0, cfg.inputs(), cfg.t.planes, random, ws);
        EXPECT_FALSE(p.accepted);
        EXPECT_EQ(p.errors, 0);
        EXPECT_EQ(random.state(), streamStateAfter(99, 75));
        EXPECT_TRUE(std::equal(start, start + 3, z));
        EXPECT_NE(cfg.t.planes.midpoint[0], 0.123f);
        ws.fastSort = true;
    }
    {
        RandomStream random;
        random.seed(99);
        const PerturbationResult p =
            rsearch(0.2f, 0, 25, entryErrors, cfg.inputs(), cfg.t.planes, random, ws);
        EXPECT_EQ(random.state(), streamStateAfter(99, 75));
        ASSERT_TRUE(p.accepted);
        EXPECT_LT(p.errors, entryErrors);
        EXPECT_NEAR(std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]), 1.0, 1e-6);
        EXPECT_EQ(p.errors, cfg.errorsOf(0, z, p.cutpoint, p.codeBelow, p.codeAbove));
    }
    {
        // One trial: the accepted normal is the unit vector of a point at distance 0.2
        // from the start, so it is turned, by an angle whose sine is at most 0.2.
        std::copy(start, start + 3, z);
        RandomStream random;
        random.seed(5);
        const PerturbationResult p =
            rsearch(0.2f, 0, 1, entryErrors, cfg.inputs(), cfg.t.planes, random, ws);
        ASSERT_TRUE(p.accepted);
        const double cosine = z[0] * start[0] + z[1] * start[1] + z[2] * start[2];
        EXPECT_LT(cosine, 1.0 - 1e-6);
        EXPECT_GE(cosine, std::sqrt(1.0 - 0.04) - 1e-6);
    }
}

TEST(DirectionChecks, TurnedDirectionKeepsTheHigherCoordinates) {
    // Votes split by the plane whose normal is u turned by 10 degrees in the plane of
    // its first two coordinates, u3 kept. u itself misclassifies some votes.
    const float u[3] = {0.8f, 0.0f, 0.6f};
    const float t[3] = {0.9848078f * 0.8f, 0.1736482f * 0.8f, 0.6f};
    std::vector<std::vector<float>> pts;
    for (int a = -3; a <= 3; ++a)
        for (int b = -3; b <= 3; ++b)
            for (int c = -1; c <= 1; ++c)
                pts.push_back({0.15f * a, 0.15f * b + 0.01f * a, 0.1f * c + 0.003f * b});
    Configuration cfg(3, pts, {[&t](const float* x) {
                          const double s = t[0] * x[0] + t[1] * x[1] + t[2] * x[2];
                          return s > 0.0101 ? 1 : 6;
                      }});
    RollCallWorkspace ws(cfg.t.nLegislators, 3);
    std::fill(ws.pair.begin(), ws.pair.end(), 0.0f);
    std::copy(u, u + 3, ws.pair.begin() + 3);
    const float normal[3] = {0.0f, 1.0f, 0.0f};
    const DirectionCounts counts = directionChecks(0, cfg.inputs(), normal, ws);
    EXPECT_GT(counts.regression, 0);
    EXPECT_EQ(counts.turned, 0);
    EXPECT_GT(counts.normal, 0);
    // disc uses the second half of the pair as it stands: no rescaling.
    EXPECT_EQ(ws.pair[3], static_cast<float>(0.9848078 * 0.8f - 0.1736482 * 0.0f));
    EXPECT_EQ(ws.pair[5], 0.6f);
}

}  // namespace
}  // namespace zelk
