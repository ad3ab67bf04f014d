// Tests of the two-cutpoint count: zav2pt's slots and last inner call, and
// zav2ptErrors held against it.
#include "cutpoint/two_cutpoint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/limits.hpp"
#include "two_cutpoint_reference.hpp"

namespace zelk {
namespace {

struct TwoCutFixture {
    std::vector<float> x;
    std::vector<int> v;
    std::vector<int> l;
    std::vector<uint8_t> flags;

    TwoCutFixture(std::vector<float> xs, std::vector<int> vs) : x(std::move(xs)), v(std::move(vs)) {
        // Row numbers run backwards so that "the first m rows" and "the rows of the
        // sublist's entries" differ.
        const int n = static_cast<int>(x.size());
        for (int i = 0; i < n; ++i) l.push_back(n - 1 - i);
        flags.assign(x.size(), 1);
    }
    TwoCutpointResult run(CutpointWorkspace& ws1, TwoCutpointTables& ws2) {
        const CutpointList list{x.data(), v.data(), l.data(), static_cast<int>(x.size())};
        return zav2pt(list, 0, FlagTable{flags.data(), 1, 0}, ws1, ws2);
    }
};

float below(float x0) {
    return static_cast<float>(static_cast<double>(x0) - (double)0.001f);
}

struct Case {
    const char* name;
    std::vector<float> x;
    std::vector<int> v;
    int counts[4];  // correct lower, errors lower, correct above, errors above
};

TEST(Zav2pt, ReturnsTheCountsOfTheBestSlot) {
    CutpointWorkspace ws1(maxCutpointList);
    TwoCutpointTables ws2(maxCutpointList);
    const std::vector<Case> cases = {
        // Only the single-cut slot exists.
        {"two entries", {0.1f, 0.2f}, {6, 1}, {1, 0, 1, 0}},
        // Yeas in the middle: one cut leaves two errors; nay | yea | nay none, with
        // the first cut after position 2 (lower part: 2 nays correct, then 3 yeas
        // correct below the second cut).
        {"yeas in the middle",
         {-0.6f, -0.4f, -0.2f, 0.0f, 0.2f, 0.4f, 0.6f},
         {6, 6, 1, 1, 1, 6, 6},
         {5, 0, 2, 0}},
        // One cut separates: every two-cut slot is worse.
        {"separable", {-0.3f, -0.1f, 0.1f, 0.3f}, {1, 1, 6, 6}, {2, 0, 2, 0}},
        // Only one vote after position 1: every two-cut slot drops out.
        {"dropped slots", {-0.3f, -0.1f, 0.1f, 0.3f, 0.5f}, {1, 9, 6, 9, 9}, {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        TwoCutFixture f(c.x, c.v);
        const TwoCutpointResult r = f.run(ws1, ws2);
        EXPECT_EQ(r.correctLower, c.counts[0]) << c.name;
        EXPECT_EQ(r.errorsLower, c.counts[1]) << c.name;
        EXPECT_EQ(r.correctAbove, c.counts[2]) << c.name;
        EXPECT_EQ(r.errorsAbove, c.counts[3]) << c.name;
    }
}

TEST(Zav2pt, CallerSeesTheLastInnerCall) {
    CutpointWorkspace ws1(maxCutpointList);
    TwoCutpointTables ws2(maxCutpointList);
    // The last qualifying split is k = 5: the sublist is the two nays at 0.4 and
    // 0.6, which polarity (1, 6) classifies below both.
    TwoCutFixture f({-0.6f, -0.4f, -0.2f, 0.0f, 0.2f, 0.4f, 0.6f}, {6, 6, 1, 1, 1, 6, 6});
    const TwoCutpointResult r = f.run(ws1, ws2);
    EXPECT_EQ(r.errors(), 0);
    EXPECT_EQ(r.lastInner.cutpoint, below(0.4f));
    EXPECT_EQ(r.lastInner.codeBelow, 1);
    EXPECT_EQ(r.lastInner.codeAbove, 6);
    EXPECT_EQ(r.lastInner.correctAbove, 2);
    EXPECT_EQ(r.lastInner.total(), 2);
    EXPECT_EQ(r.lastInner.fraction, 0.0f);
    // That call wrote the rows of the first two entries (rows 6 and 5), whose
    // votes it never saw; the single cut (polarity (1, 6) at 0.3) had flagged the
    // nay of entry 1 (row 6) as an error.
    EXPECT_EQ(f.flags[6], 0);
    EXPECT_EQ(f.flags[5], 0);

    // With no qualifying split the single cut is the last call.
    TwoCutFixture g({-0.3f, -0.1f, 0.1f, 0.3f, 0.5f}, {1, 9, 6, 9, 9});
    const TwoCutpointResult s = g.run(ws1, ws2);
    EXPECT_EQ(s.lastInner.cutpoint, 0.0f);
    EXPECT_EQ(s.lastInner.codeBelow, 1);
    EXPECT_EQ(s.lastInner.total(), 2);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// The linear-time count must give zav2pt's error count and last inner call on any
// list of 1, 6 and 9 codes.
TEST(Zav2pt, LinearCountAgreesWithTheFullFit) {
    CutpointWorkspace ws1(600);
    TwoCutpointTables full2(600);
    TwoCutpointWorkspace ws2(600);
    std::vector<uint8_t> flags(600 * 2, 0);
    uint32_t state = 99;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        const int n = 2 + static_cast<int>(next() % 120);
        std::vector<float> x(n);
        std::vector<int> v(n), l(n);
        const int spread = 1 + static_cast<int>(next() % 30);
        for (int i = 0; i < n; ++i) {
            x[i] = static_cast<float>(next() % spread) / 7.0f - 1.0f;
            const int k = static_cast<int>(next() % 10);
            v[i] = k < 4 ? 1 : k < 8 ? 6 : 9;
            l[i] = i;
        }
        std::sort(x.begin(), x.end());
        const CutpointList list{x.data(), v.data(), l.data(), n};
        const FlagTable table{flags.data(), 1, 0};
        const TwoCutpointResult full = zav2pt(list, 0, table, ws1, full2);
        const TwoCutpointErrors fast = zav2ptErrors(list, 0, table, ws1, ws2);
        ASSERT_EQ(fast.errors, full.errors()) << "trial " << trial;
        ASSERT_EQ(fast.lastInner.cutpoint, full.lastInner.cutpoint) << "trial " << trial;
        const float ff = fast.lastInner.fraction, gf = full.lastInner.fraction;
        ASSERT_TRUE(ff == gf || (std::isnan(ff) && std::isnan(gf))) << "trial " << trial;
        ASSERT_EQ(fast.lastInner.errorsBelow, full.lastInner.errorsBelow) << "trial " << trial;
        ASSERT_EQ(fast.lastInner.correctAbove, full.lastInner.correctAbove) << "trial " << trial;
        ASSERT_EQ(fast.lastInner.codeBelow, full.lastInner.codeBelow) << "trial " << trial;
    }
}

}  // namespace
}  // namespace zelk
