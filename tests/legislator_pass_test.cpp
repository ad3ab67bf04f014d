// Tests of the legislator pass and its routines: zvecinv, qnvxi, stnderr, volume2
// and the pass's fit and check lines.
#include "legislator/legislator_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/record_format.hpp"
#include "legislator/normal_inverse.hpp"
#include "legislator/perturbation.hpp"
#include "legislator/region_extent.hpp"
#include "legislator_fixture.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using testing::PlaneFixture;
using testing::ScratchSinks;

TEST(Zvecinv, NormalsThatDoNotSpanReportTheDeviation) {
    // Every normal (1, 0): G has the eigenvalues 3 and 0, the 0 is dropped, GI G has a
    // single 1 on its diagonal.
    PlaneFixture f(2);
    f.add({1, 0}, 0.1f, 1).add({1, 0}, 0.2f, 1).add({1, 0}, 0.3f, 1);
    ScratchSinks out;
    NormalInverseWorkspace ws(2);
    std::vector<float> inverse(6, -9.0f);
    EXPECT_NEAR(zvecinv(f.planes, 3, 2, inverse.data(), out.sinks, ws), 1.0, 1e-6);
    const std::string line = " INVERSE MATRIX ERROR    1.0000";
    EXPECT_EQ(out.consoleLines(), std::vector<std::string>{line});
    EXPECT_EQ(out.log(), std::vector<std::string>{line});
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(inverse[j * 2], 1.0f / 3.0f, 1e-6);
        EXPECT_NEAR(inverse[j * 2 + 1], 0.0f, 1e-6);
    }
}

TEST(Zvecinv, OrthonormalNormalsGiveTheirTranspose) {
    PlaneFixture f(3);
    f.add({0, 1, 0}, 0.0f, 1).add({1, 0, 0}, 0.0f, 1).add({0, 0, 1}, 0.0f, 1);
    ScratchSinks out;
    NormalInverseWorkspace ws(3);
    std::vector<float> inverse(9);
    EXPECT_LT(zvecinv(f.planes, 3, 3, inverse.data(), out.sinks, ws), 1e-5);
    for (int j = 0; j < 3; ++j)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(inverse[j * 3 + a], f.planes.normal[j * 3 + a], 1e-6) << j << "," << a;
    EXPECT_TRUE(out.consoleLines().empty());
    EXPECT_TRUE(out.log().empty());
}

using zelk::testing::streamStateAfter;

TEST(Stnderr, NoStrictlyBetterPointLeavesTheLegislator) {
    // At distance 0.2 from the origin no point reaches x1 > 0.5: every trial ties.
    PlaneFixture f(2);
    f.add({1, 0}, 0.5f, 6).add({0, 1}, -0.5f, 6);
    const PlaneSet set = f.set();
    ScratchSinks out;
    PerturbationWorkspace ws(2);
    RandomStream random;
    random.seed(4711);
    float point[2] = {0.0f, 0.0f};
    EXPECT_EQ(stnderr(set, 0, f.votes.data(), point, 20, 0.2f, random, out.sinks, ws), 1);
    EXPECT_EQ(point[0], 0.0f);
    EXPECT_EQ(point[1], 0.0f);
    EXPECT_TRUE(out.log().empty());
    EXPECT_EQ(random.state(), streamStateAfter(4711, 20 * 2));
}

TEST(Stnderr, SecondImprovementStartsFromTheFirst) {
    // Both votes (x1 > 0.15, x1 > 0.3) are wrong at the origin and no point at
    // distance 0.2 from it satisfies the second, so the count can only fall 2 -> 1 -> 0,
    // the second step taken from the first improved point.
    PlaneFixture f(2);
    f.add({1, 0}, 0.15f, 6).add({1, 0}, 0.3f, 6).add({0, 1}, 0.0f, 0);
    const PlaneSet set = f.set();
    ScratchSinks out;
    PerturbationWorkspace ws(2);
    RandomStream random;
    random.seed(99);
    float point[2] = {0.0f, 0.0f};
    EXPECT_EQ(stnderr(set, 6, f.votes.data(), point, 200, 0.2f, random, out.sinks, ws), 0);
    const std::vector<std::string> log = out.log();
    ASSERT_EQ(log.size(), 2u);
    // " STNDERR CHECK", i, d, new, current (I4), then h, x, trial (F7.3 each).
    auto field = [](const std::string& s, int at, int width) { return s.substr(at, width); };
    for (const std::string& line : log) {
        ASSERT_EQ(line.size(), 14u + 16u + 5u * 7u);
        EXPECT_EQ(field(line, 0, 14), " STNDERR CHECK");
        EXPECT_EQ(field(line, 14, 4), "   7");
        EXPECT_EQ(field(line, 30, 7), "  0.200");
    }
    EXPECT_EQ(field(log[0], 22, 8), "   1   2");
    EXPECT_EQ(field(log[1], 22, 8), "   0   1");
    EXPECT_LT(std::stoi(field(log[0], 18, 4)), std::stoi(field(log[1], 18, 4)));
    EXPECT_EQ(field(log[0], 37, 14), "  0.000  0.000");
    EXPECT_EQ(field(log[1], 37, 14), field(log[0], 51, 14));
    EXPECT_GT(point[0], 0.3f);
    EXPECT_EQ(random.state(), streamStateAfter(99, 200 * 2));
}

TEST(Volume2, LegislatorFarFromEveryPlaneWalksTheWholeRay) {
    // The one near plane passes through the point itself, which never stops a ray;
    // the other is 0.9 away.
    PlaneFixture f(2);
    f.add({1, 0}, 0.9f, 6).add({0, 1}, 0.0f, 1).add({0, 1}, 0.95f, 0);
    const PlaneSet set = f.set();
    for (bool screen : {true, false}) {
        ScratchSinks out;
        RegionWorkspace ws(set.nRollCalls, 2);
        ws.setScreen(screen);
        RandomStream random;
        random.seed(5);
        const float point[2] = {0.0f, 0.0f};
        const RegionReach r = volume2(set, 2, f.votes.data(), point, random, out.sinks, ws);
        EXPECT_EQ(r.steps, 501);
        EXPECT_NEAR(r.reach, 0.501f, 1e-6);
        const std::vector<std::string> log = out.log();
        ASSERT_EQ(log.size(), 100u);
        EXPECT_EQ(log[0].substr(0, 32), " MAX ITER    3  501    1 0.502  ");
        EXPECT_EQ(log[99].substr(0, 32), " MAX ITER    3  501  100 0.502  ");
        EXPECT_EQ(log[0].size(), 32u + 6u * 7u);
        EXPECT_EQ(log[0].substr(32 + 4 * 7), "  0.000  0.000");
        EXPECT_EQ(random.state(), streamStateAfter(5, 100 * 2));
    }
}

TEST(Volume2, ScreenedPlanesGiveTheSameReach) {
    // Random planes and points: testing only the planes that a walked point could
    // reach must not change any ray.
    uint32_t state = 777;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int trial = 0; trial < 20; ++trial) {
        const int d = 2 + trial % 3;
        PlaneFixture f(d);
        for (int j = 0; j < 40; ++j) {
            std::vector<float> n(d);
            double squared = 0.0;
            for (float& c : n) {
                c = uniform() - 0.5f;
                squared += static_cast<double>(c) * c;
            }
            const float length = static_cast<float>(std::sqrt(squared));
            for (float& c : n) c /= length;
            f.planes.normal.insert(f.planes.normal.end(), n.begin(), n.end());
            f.planes.midpoint.push_back(uniform() - 0.5f);
            f.planes.codeBelow.push_back(1);
            f.planes.codeAbove.push_back(6);
            f.votes.push_back(uniform() < 0.8f ? 1 : 0);
        }
        const PlaneSet set = f.set();
        std::vector<float> point(d);
        for (float& c : point) c = (uniform() - 0.5f) * 0.8f;
        RegionReach got[2];
        for (int screen = 0; screen < 2; ++screen) {
            ScratchSinks out;
            RegionWorkspace ws(set.nRollCalls, d);
            ws.setScreen(screen == 1);
            RandomStream random;
            random.seed(1000 + trial);
            got[screen] = volume2(set, 0, f.votes.data(), point.data(), random, out.sinks, ws);
        }
        EXPECT_EQ(got[0].reach, got[1].reach) << "trial " << trial;
        EXPECT_EQ(got[0].steps, got[1].steps) << "trial " << trial;
    }
}

// Two legislators, two roll calls, two dimensions; legislator 2 has no vote.
SharedTables smallTables() {
    SharedTables t;
    t.nLegislators = 2;
    t.nRollCalls = 2;
    t.nDims = 2;
    t.votes.stride = 2;
    t.votes.idChars = 2;
    t.votes.codes = {6, 1, 0, 0};
    t.votes.identifiers = {'A', 'B', 'C', 'D'};
    t.coords.dims = 2;
    t.coords.x = {0.0f, 0.0f, 0.1f, 0.2f};
    t.planes.dims = 2;
    t.planes.normal = {1, 0, 0, 1};
    t.planes.midpoint = {0.9f, -0.8f};
    t.planes.codeBelow = {1, 1};
    t.planes.codeAbove = {6, 6};
    t.errors.rollCalls = 2;
    t.errors.flags.assign(4, 0);
    t.tally.legislatorErrors = {1, 0};
    t.tally.legislatorVotes = {2, 0};
    return t;
}

TEST(RegionExtent, RecordsAndMeanVolume) {
    SharedTables t = smallTables();
    ScratchSinks out;
    RandomStream random;
    random.seed(3);
    LegislatorContext context(2, 2, 2);
    // The user's format ends before the coordinates: they revert to the last group.
    const RecordFormat format = RecordFormat::parse("(I3,2A1,2I3,2F7.3/(2F7.3))");
    regionExtent(t, format, random, out.sinks, context);
    // Every legislator draws 100 rays of 2 deviates, whatever its walks hit.
    EXPECT_EQ(random.state(), streamStateAfter(3, 2 * 100 * 2));
    // Both legislators lie more than 0.501 from every plane and from the sphere.
    EXPECT_EQ(out.results(), (std::vector<std::string>{
                                 "  1AB  1  2  0.500  0.501",
                                 "  0.000  0.000",
                                 "  2CD  0  0  0.000  0.501",
                                 "  0.100  0.200",
                             }));
    // Every legislator took 501 steps: no correlation with the radius.
    EXPECT_EQ(out.summary(), std::vector<std::string>{" MEAN VOLUME LEG.   0.5010   0.0000"});
    EXPECT_EQ(out.consoleLines(), std::vector<std::string>{" MEAN VOLUME LEG.   0.5010   0.0000"});
    const std::vector<std::string> log = out.log();
    ASSERT_EQ(log.size(), 201u);
    EXPECT_EQ(log[200], " MEAN VOLUME LEG.   0.5010   0.0000 501.0000   0.0000   0.0000");
}

// Three legislators in two dimensions and four roll calls that every legislator's
// votes can satisfy: a band across each axis.
SharedTables passTables() {
    SharedTables t;
    t.nLegislators = 3;
    t.nRollCalls = 4;
    t.nDims = 2;
    t.votes.stride = 4;
    t.votes.idChars = 0;
    // Roll calls: x1 vs 0.1, x1 vs 0.4, x2 vs -0.5, x2 vs 0.5.
    t.votes.codes = {
        6, 1, 6, 1,  // 0.1 < x1 < 0.4
        1, 1, 6, 6,  // x1 < 0.1, x2 > 0.5
        6, 6, 0, 1,  // x1 > 0.4, x2 < 0.5
    };
    t.coords.dims = 2;
    t.coords.x = {0.3f, 0.3f, -0.2f, 0.1f, 0.5f, -0.5f};
    t.planes.dims = 2;
    t.planes.normal = {1, 0, 1, 0, 0, 1, 0, 1};
    t.planes.midpoint = {0.1f, 0.4f, -0.5f, 0.5f};
    t.planes.codeBelow = {1, 1, 1, 1};
    t.planes.codeAbove = {6, 6, 6, 6};
    t.errors.rollCalls = 4;
    t.errors.flags.assign(12, 1);
    t.minorityTotal = 4;
    return t;
}

TEST(LegislatorPass, PlacesEveryLegislatorAndReportsTheFit) {
    SharedTables t = passTables();
    ScratchSinks out;
    RandomStream random;
    random.seed(17);
    LegislatorContext context(3, 4, 2);

    t.iteration = 1;
    EXPECT_EQ(legislatorPass(t, 2, random, out.sinks, context), 0);
    EXPECT_EQ(t.tally.legislatorVotes, (std::vector<int>{4, 4, 3}));
    EXPECT_EQ(t.tally.legislatorErrors, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(t.errors.total(3, 4), 0);
    EXPECT_EQ(random.state(), streamStateAfter(17, 0));  // no refinement before the last pass
    // The first pass has no previous configuration to agree with.
    const std::string first =
        "    LEGISLATORS  2       0      11  0.00000  1.00000  1.00000  0.00000";
    EXPECT_EQ(out.summary(), std::vector<std::string>{first});
    EXPECT_EQ(out.consoleLines(), std::vector<std::string>{first});

    // The last pass refines every legislator: 20 searches of 20 draws of 2 deviates.
    t.iteration = 2;
    EXPECT_EQ(legislatorPass(t, 2, random, out.sinks, context), 0);
    EXPECT_EQ(random.state(), streamStateAfter(17, 3 * 20 * 20 * 2));
    const std::vector<std::string> summary = out.summary();
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1], "    LEGISLATORS  2       0      11  0.00000  1.00000  1.00000  1.00000");
    EXPECT_EQ(out.log(), (std::vector<std::string>{
                             " ERROR LEGISLATORS       1   2       0      11   0.00000   1.00000"
                             "   1.00000   0.00000",
                             " ERROR ON CLASSIFICATION CHECKS - LEGS  2   1       0       0",
                             " ERROR LEGISLATORS       2   2       0      11   0.00000   1.00000"
                             "   1.00000   1.00000",
                             " ERROR ON CLASSIFICATION CHECKS - LEGS  2   2       0       0",
                         }));
}

TEST(LegislatorPass, RefinementLowersTheFinalTotalOnly) {
    // Legislator 3 now wants x1 < 0.1 and x1 > 0.4, so one error must remain. Its
    // last line search runs along axis 2 from x2 = 0.49999 with a single entry, the
    // crossing of x2 < 0.5, coded 1: the only candidate lies below it and puts the
    // point just above 0.5, a second error. The refinement of the last pass finds the
    // point with one error; the fit line keeps the placement's 2, the check line
    // and the flags the refined 1.
    SharedTables t = passTables();
    t.votes.codes[8 + 0] = 1;  // x1 < 0.1
    t.votes.codes[8 + 1] = 6;  // x1 > 0.4
    ScratchSinks out;
    RandomStream random;
    random.seed(17);
    LegislatorContext context(3, 4, 2);
    t.iteration = 1;
    EXPECT_EQ(legislatorPass(t, 1, random, out.sinks, context), 1);
    EXPECT_EQ(t.tally.legislatorErrors, (std::vector<int>{0, 0, 1}));
    // f = 2/11, 1 - f, (M - E1)/M = 2/4, r = 0.
    EXPECT_EQ(out.summary(),
              std::vector<std::string>{
                  "    LEGISLATORS  2       2      11  0.18182  0.81818  0.50000  0.00000"});
    const std::vector<std::string> log = out.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].substr(0, 30), " STNDERR CHECK   3   4   1   2");
    EXPECT_EQ(log[2], " ERROR ON CLASSIFICATION CHECKS - LEGS  2   1       1       1");
    EXPECT_EQ(t.errors.at(2, 0) + t.errors.at(2, 1) + t.errors.at(2, 3), 1);
}

TEST(LegislatorPass, OtherVoteCodesCountOnlyInTheChecks) {
    // A code 5 is neither side's code: the placement and its flags ignore it, the
    // refinement counts it wrong on both sides (so never improves on it), and the
    // pass's check counts it.
    SharedTables t = passTables();
    t.votes.codes[2] = 5;
    ScratchSinks out;
    RandomStream random;
    random.seed(17);
    LegislatorContext context(3, 4, 2);
    t.iteration = 1;
    EXPECT_EQ(legislatorPass(t, 1, random, out.sinks, context), 0);
    EXPECT_EQ(t.tally.legislatorVotes, (std::vector<int>{4, 4, 3}));
    EXPECT_EQ(out.log().back(), " ERROR ON CLASSIFICATION CHECKS - LEGS  2   1       1       0");
}

TEST(LegislatorPass, PullBackThatChangesTheCountIsReported) {
    // One legislator whose placement ends just outside the ball with two errors;
    // scaled back onto the sphere it has one. The summary gets the warning before the
    // pass line, the fit keeps the search's 2, the flags hold the recount's 1.
    SharedTables t;
    t.nLegislators = 1;
    t.nRollCalls = 2;
    t.nDims = 2;
    t.votes.stride = 2;
    t.votes.codes = {1, 1};
    t.coords.dims = 2;
    t.coords.x = {0.0f, 0.0f};
    t.planes.dims = 2;
    t.planes.normal = {0.41689232f, -0.908955872f, 0.0584391579f, 0.998290956f};
    t.planes.midpoint = {0.414659262f, -0.760385513f};
    t.planes.codeBelow = {1, 1};
    t.planes.codeAbove = {6, 6};
    t.errors.rollCalls = 2;
    t.errors.flags.assign(2, 0);
    t.minorityTotal = 1;
    ScratchSinks out;
    RandomStream random;
    LegislatorContext context(1, 2, 2);
    t.iteration = 1;
    EXPECT_EQ(legislatorPass(t, 3, random, out.sinks, context), 1);
    EXPECT_EQ(out.summary(),
              (std::vector<std::string>{
                  " HEY THESE ARE NOT EQUAL!",
                  "    LEGISLATORS  2       2       2  1.00000  0.00000 -1.00000  0.00000",
              }));
    EXPECT_EQ(t.tally.legislatorErrors, std::vector<int>{1});
    const double length = std::hypot(t.coords.x[0], t.coords.x[1]);
    EXPECT_NEAR(length, 1.0, 1e-6);
    EXPECT_EQ(out.log().back(), " ERROR ON CLASSIFICATION CHECKS - LEGS  2   1       1       2");
}

}  // namespace
}  // namespace zelk
