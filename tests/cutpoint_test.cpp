// Tests of zav1pt: candidates, polarity, ties and flags, and the one-scan shortcut
// held against the full sort.
#include "cutpoint/cutpoint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/limits.hpp"
#include "base/rsort.hpp"
#include "base/vote_codes.hpp"
#include "cutpoint/bucketed_choice.hpp"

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

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The choice from the buckets held to zav1pt on the whole list sorted by rsort
// (without the one-scan shortcut), every field bit for bit, wherever it settles;
// over lists in legislator order of every kind the roll-call searches can hand it.
// Continuous projections around a cut with errors near it (the usual case), and
// with no vote, codes outside 0-9, one-sided and lopsided votes; coarse grids whose
// equal values share a code or mix codes, both zeros; magnitudes near the ends of
// the range, subnormals, infinities and NaNs; alternating codes (hundreds of tied
// cuts); short lists. The continuous kinds must mostly settle, or the comparison
// would say little.
TEST(Zav1pt, BucketedChoiceIsTheFullSortsChoice) {
    CutpointWorkspace full(maxCutpointList);
    full.shortcut = false;
    BucketedChoiceWorkspace buckets(4000);
    std::mt19937 gen(2024);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    constexpr int kinds = 9;
    int settled[kinds] = {}, tried[kinds] = {};
    for (int trial = 0; trial < 2700; ++trial) {
        const int kind = trial % kinds;
        const int n = trial < 40 ? 60 + trial : 64 + static_cast<int>(gen() % 2000);
        const float cut = 0.5f * unit(gen);
        const float noise = 0.02f + 0.2f * (unit(gen) + 1.0f);
        std::vector<float> x(n);
        std::vector<int32_t> code(n);
        for (int i = 0; i < n; ++i) {
            float value = unit(gen);
            switch (kind) {
                case 3:  // a coarse grid, one code per value
                case 4:  // a coarse grid, codes mixed
                    value = std::round(value * 16.0f) / 16.0f;
                    if (value == 0.0f && gen() % 2) value = -0.0f;
                    break;
                case 5:  // huge magnitudes
                    value *= 1e37f;
                    break;
                case 6:  // tiny and subnormal magnitudes, now and then not finite
                    value *= 1e-38f;
                    if (gen() % 997 == 0) value = gen() % 2 ? inf : std::nanf("");
                    break;
                default:
                    break;
            }
            x[i] = value;
            const bool yeaSide = value + noise * unit(gen) < cut;
            int32_t c = yeaSide ? vote::yea : vote::nay;
            if (kind == 3) {
                const uint32_t k = bitsOf(value) % 5;
                c = k < 2 ? vote::yea : k < 4 ? vote::nay : vote::none;
            }
            if (kind == 1 && gen() % 5 == 0) c = gen() % 9 == 0 ? 12 : vote::none;
            if (kind == 2) c = gen() % 20 == 0 ? vote::nay : vote::yea;  // lopsided
            if (kind == 7) c = i % 2 ? vote::yea : vote::nay;            // alternating
            if (kind == 8 && gen() % 50 == 0) c = vote::none;
            code[i] = c;
        }
        if (kind == 7) std::sort(x.begin(), x.end());
        if (kind == 2 && trial % 4 == 2) std::fill(code.begin(), code.end(), vote::yea);

        CutpointResult got;
        got.cutpoint = 12345.0f;
        ++tried[kind];
        bool finite = true;
        for (const float value : x) finite = finite && std::fabs(value) <= 3.4e38f;
        if (!finite) {
            // The sort decides where a value is not finite.
            ASSERT_FALSE(bucketedChoice(x.data(), code.data(), n, buckets, got));
            continue;
        }

        // The full procedure: rsort on legislator order, then zav1pt.
        std::vector<float> sx = x;
        std::vector<int> l(n), v(n);
        for (int i = 0; i < n; ++i) l[i] = i;
        rsort(sx.data(), n, l.data());
        for (int p = 0; p < n; ++p) v[p] = vote::listCode(code[l[p]]);
        const CutpointResult want =
            zav1pt(CutpointList{sx.data(), v.data(), l.data(), n}, 0, 0, FlagTable{}, full);

        if (!bucketedChoice(x.data(), code.data(), n, buckets, got)) {
            ASSERT_EQ(got.cutpoint, 12345.0f) << "trial " << trial;
            continue;
        }
        ++settled[kind];
        ASSERT_FALSE(kind == 7 && n > 250) << "hundreds of tied cuts: the sort decides";
        ASSERT_EQ(bitsOf(got.cutpoint), bitsOf(want.cutpoint)) << "trial " << trial;
        ASSERT_EQ(bitsOf(got.fraction), bitsOf(want.fraction)) << "trial " << trial;
        ASSERT_EQ(got.codeBelow, want.codeBelow) << "trial " << trial;
        ASSERT_EQ(got.codeAbove, want.codeAbove) << "trial " << trial;
        ASSERT_EQ(got.correctBelow, want.correctBelow) << "trial " << trial;
        ASSERT_EQ(got.errorsBelow, want.errorsBelow) << "trial " << trial;
        ASSERT_EQ(got.correctAbove, want.correctAbove) << "trial " << trial;
        ASSERT_EQ(got.errorsAbove, want.errorsAbove) << "trial " << trial;
    }
    // Two cuts tie for fewest errors at -1 and +1: no unique nearest, so the sort's
    // order decides and the buckets must not.
    std::vector<float> x(64);
    std::vector<int32_t> code(64);
    for (int i = 0; i < 64; ++i) {
        x[i] = static_cast<float>(i) - 31.5f;
        code[i] = i <= 30 || i == 32 ? vote::yea : vote::nay;
    }
    std::vector<int> shuffled(64);
    for (int i = 0; i < 64; ++i) shuffled[i] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), gen);
    std::vector<float> sx(64);
    std::vector<int32_t> sc(64);
    for (int i = 0; i < 64; ++i) {
        sx[i] = x[shuffled[i]];
        sc[i] = code[shuffled[i]];
    }
    CutpointResult got;
    EXPECT_FALSE(bucketedChoice(sx.data(), sc.data(), 64, buckets, got));
    code[32] = vote::nay;  // now -1 alone has the fewest
    for (int i = 0; i < 64; ++i) sc[i] = code[shuffled[i]];
    ASSERT_TRUE(bucketedChoice(sx.data(), sc.data(), 64, buckets, got));
    EXPECT_EQ(got.cutpoint, -1.0f);
    EXPECT_EQ(got.errors(), 0);

    for (const int kind : {0, 1, 5, 8}) {
        EXPECT_GT(settled[kind], tried[kind] * 3 / 4) << "kind " << kind;
    }
    EXPECT_GT(settled[3], 0);
}

}  // namespace
}  // namespace zelk
