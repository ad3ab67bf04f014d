// Tests of zav1pt: candidates, polarity, ties and flags, and the one-scan shortcut
// held against the full sort.
#include "cutpoint/cutpoint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/limits.hpp"

namespace zelk {
namespace {

// A list with its own flag table (rows by entry row number, three item columns; the
// item under test is column 1 so that writes to neighbouring items would show).
struct ListFixture {
    std::vector<float> x;
    std::vector<int> v;
    std::vector<int> l;
    std::vector<uint8_t> flags;
    static constexpr int items = 3;
    static constexpr int item = 1;

    ListFixture(std::vector<float> xs, std::vector<int> vs, uint8_t fill = 1)
        : x(std::move(xs)), v(std::move(vs)) {
        for (int i = 0; i < static_cast<int>(x.size()); ++i) l.push_back(i);
        flags.assign(x.size() * items, fill);
    }
    CutpointResult run(CutpointWorkspace& ws, int mode = 0) {
        const CutpointList list{x.data(), v.data(), l.data(), static_cast<int>(x.size())};
        return zav1pt(list, mode, item, FlagTable{flags.data(), items, 1}, ws);
    }
    int flag(int row) const { return flags[static_cast<size_t>(row) * items + item]; }
    int flagSum() const {
        int t = 0;
        for (size_t i = 0; i < x.size(); ++i) t += flag(static_cast<int>(i));
        return t;
    }
};

float below(float x0) {
    return static_cast<float>(static_cast<double>(x0) - (double)0.001f);
}
float half(float a, float b) {
    return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) * 0.5);
}

struct Expect {
    const char* name;
    std::vector<float> x;
    std::vector<int> v;
    float cut;
    int codeBelow, codeAbove;
    int counts[4];  // correct below, errors below, correct above, errors above
    std::vector<int> flags;
};

TEST(Zav1pt, ChoosesCutPolarityCountsAndFlags) {
    CutpointWorkspace ws(maxCutpointList);
    const std::vector<Expect> cases = {
        // Every counted vote yea: only polarity (6, 1) reaches no error, below all.
        {"unanimous yea",
         {0.1f, 0.2f, 0.3f},
         {1, 1, 1},
         below(0.1f),
         6,
         1,
         {0, 0, 3, 0},
         {0, 0, 0}},
        {"unanimous nay",
         {-0.4f, 0.2f, 0.3f},
         {6, 6, 6},
         below(-0.4f),
         1,
         6,
         {0, 0, 3, 0},
         {0, 0, 0}},
        // One error either way; polarity (6, 1) has its cut at -0.4, nearer the origin
        // than the 0.45 of polarity (1, 6), but the tie goes to (1, 6).
        {"polarity tie",
         {-0.9f, 0.1f, 0.8f},
         {6, 1, 6},
         half(0.1f, 0.8f),
         1,
         6,
         {1, 1, 1, 0},
         {1, 0, 0}},
        // Cuts -0.2 and 0.3 both leave one error: the one nearer the origin wins,
        // whichever comes first along the line.
        {"nearest origin first",
         {-0.3f, -0.1f, 0.2f, 0.4f},
         {1, 6, 1, 6},
         half(-0.3f, -0.1f),
         1,
         6,
         {1, 0, 2, 1},
         {0, 0, 1, 0}},
        {"nearest origin last",
         {-0.4f, -0.2f, 0.1f, 0.3f},
         {1, 6, 1, 6},
         half(0.1f, 0.3f),
         1,
         6,
         {2, 1, 1, 0},
         {0, 1, 0, 0}},
        {"single yea", {0.5f}, {1}, below(0.5f), 6, 1, {0, 0, 1, 0}, {0}},
        {"single nay", {0.5f}, {6}, below(0.5f), 1, 6, {0, 0, 1, 0}, {0}},
        // Non-votes (9, and any other code) count nowhere and end with flag 0.
        {"non-votes",
         {-0.5f, -0.3f, 0.0f, 0.2f, 0.6f},
         {9, 1, 0, 6, 9},
         half(0.0f, 0.2f),
         1,
         6,
         {1, 0, 1, 0},
         {0, 0, 0, 0, 0}},
        // The cut 0 lies on three equal projections: the counts (by position) see an
        // error that the flags (by value) do not.
        {"cut on equal projections",
         {0.0f, 0.0f, 0.0f},
         {6, 1, 6},
         0.0f,
         1,
         6,
         {1, 1, 1, 0},
         {0, 0, 0}},
    };
    for (const Expect& c : cases) {
        ListFixture f(c.x, c.v);
        const CutpointResult r = f.run(ws);
        EXPECT_EQ(r.cutpoint, c.cut) << c.name;
        EXPECT_EQ(r.codeBelow, c.codeBelow) << c.name;
        EXPECT_EQ(r.codeAbove, c.codeAbove) << c.name;
        EXPECT_EQ(r.correctBelow, c.counts[0]) << c.name;
        EXPECT_EQ(r.errorsBelow, c.counts[1]) << c.name;
        EXPECT_EQ(r.correctAbove, c.counts[2]) << c.name;
        EXPECT_EQ(r.errorsAbove, c.counts[3]) << c.name;
        EXPECT_EQ(r.fraction, static_cast<float>(static_cast<double>(r.errors()) / r.total()))
            << c.name;
        for (size_t i = 0; i < c.flags.size(); ++i)
            EXPECT_EQ(f.flag(static_cast<int>(i)), c.flags[i]) << c.name << " entry " << i;
        // Only the item's own column is written.
        for (size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_EQ(f.flags[i * ListFixture::items], 1) << c.name;
            EXPECT_EQ(f.flags[i * ListFixture::items + 2], 1) << c.name;
        }
    }
}

TEST(Zav1pt, ErrorFractionIsSinglePrecisionQuotient) {
    CutpointWorkspace ws(maxCutpointList);
    // At best one error in three votes: 1/3 rounded once.
    ListFixture f({-0.5f, 0.0f, 0.5f}, {1, 6, 1});
    const CutpointResult r = f.run(ws);
    EXPECT_EQ(r.errors(), 1);
    EXPECT_EQ(r.fraction, static_cast<float>(1.0 / 3.0));
}

TEST(Zav1pt, OnlyTheFirst101TiedCandidatesCompete) {
    // 150 entries, only the last one votes (nay): under polarity (1, 6) every
    // candidate is correct, all fractions are equal and the sort keeps them in
    // candidate order. The cuts approach the origin along the list, so the nearest
    // cut among the first 101 is candidate 101, not the overall nearest, 150.
    CutpointWorkspace ws(maxCutpointList);
    const int n = 150;
    std::vector<float> x(n);
    std::vector<int> v(n, 9);
    for (int i = 0; i < n; ++i) x[i] = -2.0f + 0.01f * static_cast<float>(i);
    v[n - 1] = 6;
    ListFixture f(x, v);
    const CutpointResult r = f.run(ws);
    EXPECT_EQ(r.codeBelow, 1);
    EXPECT_EQ(r.errors(), 0);
    EXPECT_EQ(r.cutpoint, half(x[99], x[100]));
    EXPECT_EQ(f.flagSum(), 0);
}

TEST(Zav1pt, ModeOneUsesFirstPolarityAndSparesTheSentinel) {
    CutpointWorkspace ws(maxCutpointList);
    // Nays then yeas: polarity (6, 1) would classify all, mode 1 may not use it.
    {
        ListFixture f({-0.6f, -0.2f, 0.2f, 0.6f, 0.7f}, {6, 6, 1, 1, 9});
        const CutpointResult r0 = f.run(ws, 0);
        EXPECT_EQ(r0.codeBelow, 6);
        EXPECT_EQ(r0.errors(), 0);
        EXPECT_EQ(f.flag(4), 0);  // mode 0 clears every entry

        ListFixture g({-0.6f, -0.2f, 0.2f, 0.6f, 0.7f}, {6, 6, 1, 1, 9});
        const CutpointResult r1 = g.run(ws, 1);
        EXPECT_EQ(r1.codeBelow, 1);
        EXPECT_EQ(r1.codeAbove, 6);
        EXPECT_EQ(r1.errors(), 2);
        EXPECT_EQ(g.flag(4), 1);  // the sentinel keeps what it had
    }
    // Unanimous yea with the sentinel: the cut between the last vote and the
    // sentinel puts every vote below, predicted yea.
    {
        ListFixture f({0.1f, 0.2f, 0.3f, 0.4f}, {1, 1, 1, 9});
        const CutpointResult r = f.run(ws, 1);
        EXPECT_EQ(r.codeBelow, 1);
        EXPECT_EQ(r.errors(), 0);
        EXPECT_EQ(r.cutpoint, half(0.3f, 0.4f));
        EXPECT_EQ(f.flag(0) + f.flag(1) + f.flag(2), 0);
        EXPECT_EQ(f.flag(3), 1);
    }
    // A classified last entry gets its flag set in mode 1.
    {
        ListFixture f({0.1f, 0.2f, 0.3f}, {1, 6, 1}, 0);
        const CutpointResult r = f.run(ws, 1);
        EXPECT_EQ(r.codeBelow, 1);
        EXPECT_EQ(r.errors(), 1);
        EXPECT_EQ(f.flagSum(), 1);
    }
}

TEST(Zav1pt, WorkspaceReuseGivesTheSameAnswer) {
    CutpointWorkspace ws(maxCutpointList);
    ListFixture big(std::vector<float>(300, 0.0f), std::vector<int>(300, 1));
    for (int i = 0; i < 300; ++i) big.x[i] = -1.0f + 0.005f * static_cast<float>(i);
    big.run(ws);
    ListFixture a({-0.3f, -0.1f, 0.2f, 0.4f}, {1, 6, 1, 6});
    CutpointWorkspace fresh(8);
    ListFixture b = a;
    const CutpointResult ra = a.run(ws), rb = b.run(fresh);
    EXPECT_EQ(ra.cutpoint, rb.cutpoint);
    EXPECT_EQ(ra.errors(), rb.errors());
    EXPECT_EQ(a.flags, b.flags);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// The one-scan choice must agree with the full sort on every kind of list: random
// projections with repeated values, ties between polarities and many tied cuts.
TEST(Zav1pt, ShortcutAgreesWithTheFullSort) {
    CutpointWorkspace fast(maxCutpointList);
    CutpointWorkspace full(maxCutpointList);
    full.shortcut = false;
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 1 + static_cast<int>(next() % 260);
        const int spread = 1 + static_cast<int>(next() % 40);
        std::vector<float> x(n);
        std::vector<int> v(n);
        for (int i = 0; i < n; ++i) {
            x[i] = (static_cast<float>(next() % spread) - spread / 2.0f) / 8.0f;
            const int kind = static_cast<int>(next() % 10);
            v[i] = kind < 4 ? 1 : kind < 8 ? 6 : 9;
        }
        v[next() % n] = 1;
        std::sort(x.begin(), x.end());
        ListFixture a(x, v), b(x, v);
        for (int mode : {0, 1}) {
            const CutpointResult ra = a.run(fast, mode);
            const CutpointResult rb = b.run(full, mode);
            ASSERT_EQ(ra.cutpoint, rb.cutpoint) << "trial " << trial << " mode " << mode;
            ASSERT_EQ(ra.fraction, rb.fraction) << "trial " << trial;
            ASSERT_EQ(ra.codeBelow, rb.codeBelow) << "trial " << trial;
            ASSERT_EQ(ra.errorsBelow, rb.errorsBelow) << "trial " << trial;
            ASSERT_EQ(ra.errorsAbove, rb.errorsAbove) << "trial " << trial;
            ASSERT_EQ(ra.correctBelow, rb.correctBelow) << "trial " << trial;
            ASSERT_EQ(a.flags, b.flags) << "trial " << trial;
        }
    }
}

}  // namespace
}  // namespace zelk
