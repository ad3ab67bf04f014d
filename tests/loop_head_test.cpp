// Tests of the head of the multi-dimensional loop: restart, normalisation and the
// pseudo-inverse of the configuration.
#include "iteration/loop_head.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "report_capture.hpp"

namespace zelk {
namespace {

using testing::recordFormatsWork;
using testing::ReportCapture;

// Values run legislator by legislator: with d = 2, entries 0 and 1 are the first legislator's two
// coordinates and entries 2 and 3 the second's. The caller must pass a multiple of d values, as
// nothing here checks it.
LegislatorCoords makeCoords(int d, const std::vector<float>& values) {
    LegislatorCoords c;
    c.dims = d;
    c.x = values;
    return c;
}

TEST(LoopHead, RestartTakesTheLargestEigenvectorsFirst) {
    SharedTables t;
    t.nLegislators = 3;
    t.nDims = 2;
    // Column k of the eigenvectors holds 10k + row.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) t.startEigenvectors.push_back(10.0f * col + row);
    // No eigenvector entry is negative, so a coordinate that the restart failed to write would
    // still show -1.
    t.coords = makeCoords(2, std::vector<float>(6, -1.0f));
    restartConfiguration(t);
    for (int i = 0; i < 3; ++i) {
        // Dimension 0 comes from the last column (20, 21, 22) and dimension 1 from the one before
        // it; column 0 is left over because only two dimensions are asked for.
        EXPECT_EQ(t.coords.at(i, 0), 20.0f + i);
        EXPECT_EQ(t.coords.at(i, 1), 10.0f + i);
    }
}

TEST(LoopHead, NormaliseCentresAndFitsTheUnitSphere) {
    ReportCapture report("normalise");
    LegislatorCoords c =
        makeCoords(2, {0.5f, 1.0f, 2.5f, -1.0f, -0.5f, 0.25f, 1.5f, 2.0f, 0.0f, -0.75f});
    normaliseConfiguration(c, 5, 2, report.sinks);
    double biggest = 0.0;
    for (int k = 0; k < 2; ++k) {
        double mean = 0.0;
        for (int i = 0; i < 5; ++i) mean += c.at(i, k);
        EXPECT_NEAR(mean / 5, 0.0, 1e-7);
    }
    for (int i = 0; i < 5; ++i) {
        // Squared in double, so that the check adds no single-precision rounding of its own.
        biggest = std::max(biggest, static_cast<double>(c.at(i, 0)) * c.at(i, 0) +
                                        static_cast<double>(c.at(i, 1)) * c.at(i, 1));
    }
    EXPECT_NEAR(biggest, 1.0, 1e-6);
    // The numeric checks come before this skip, so they count even when the log line can't be
    // compared.
    if (!recordFormatsWork()) GTEST_SKIP() << "record formats not available yet";
    // Means (0.8, 0.3); the farthest point (2.5, -1.0) less the mean has squared
    // length 1.7^2 + 1.3^2 = 4.58.
    const auto log = report.lines("ZELK23.DAT");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], " MAXIMUM SQUARED  4.580");
}

TEST(LoopHead, PseudoInverseOfAWellConditionedConfiguration) {
    ReportCapture report("invert");
    const int n = 4, d = 3;
    LegislatorCoords c = makeCoords(
        d, {0.5f, 0.1f, -0.2f, -0.3f, 0.6f, 0.1f, 0.2f, -0.4f, 0.7f, -0.1f, 0.2f, -0.5f});
    LoopHeadWorkspace ws(d);
    std::vector<float> pinv;
    invertConfiguration(c, n, d, 1, 10, pinv, report.sinks, ws);
    // The vector goes in empty and must come back with n * d entries; stopping here on a mismatch
    // keeps the loop below within bounds.
    ASSERT_EQ(pinv.size(), static_cast<size_t>(n * d));
    // (X'X)^-1 X' X = I.
    for (int k = 0; k < d; ++k) {
        for (int l = 0; l < d; ++l) {
            double s = 0.0;
            // The result is stored like the coordinates, d entries per legislator, so entry (k, l)
            // of the product sums over legislators i.
            for (int i = 0; i < n; ++i) s += pinv[i * d + k] * c.at(i, l);
            EXPECT_NEAR(s, k == l ? 1.0 : 0.0, 1e-4) << k << "," << l;
        }
    }
    EXPECT_TRUE(report.consoleLines().empty());
}

TEST(LoopHead, EigenvalueOfExactlyTheFloorIsDropped) {
    // X'X = diag(1, 0.0001): the second direction is left out, the inverse misses
    // the identity by 1 and the error line is written (iteration, rolls + 1, error).
    struct Case {
        float second;
        bool dropped;
    };
    // The second eigenvalue is the square of the coordinate: 0.01 gives 0.0001, right on the
    // floor, and 0.0102 gives 0.00010404, just above it.
    for (const Case& cs : {Case{0.01f, true}, Case{0.0102f, false}}) {
        ReportCapture report("floor");
        LegislatorCoords c = makeCoords(2, {1.0f, 0.0f, 0.0f, cs.second});
        LoopHeadWorkspace ws(2);
        std::vector<float> pinv;
        invertConfiguration(c, 2, 2, 3, 7, pinv, report.sinks, ws);
        if (cs.dropped) {
            // The smaller eigenvalue comes first. It must equal the floor exactly in float, or
            // this case would not test the boundary.
            ASSERT_EQ(ws.values[0], 0.0001f);
        }
        EXPECT_EQ(pinv[0 * 2 + 0], 1.0f);
        if (cs.dropped) {
            EXPECT_EQ(pinv[1 * 2 + 1], 0.0f);
        } else {
            // For a diagonal X the inverse holds reciprocals, here about 98.04.
            EXPECT_NEAR(pinv[1 * 2 + 1], 1.0 / 0.0102, 1e-2);
        }
        // Moves on instead of skipping the test, so that the second case still gets its numeric
        // checks.
        if (!recordFormatsWork()) continue;
        const auto console = report.consoleLines();
        const auto log = report.lines("ZELK23.DAT");
        if (cs.dropped) {
            ASSERT_EQ(console.size(), 1u);
            EXPECT_EQ(console[0], " INVERSE MATRIX ERROR   3    8    1.0000");
            EXPECT_EQ(log, console);
        } else {
            EXPECT_TRUE(console.empty());
            EXPECT_TRUE(log.empty());
        }
    }
}

}  // namespace
}  // namespace zelk
