// Tests of the line search of a placement: zav0pt, the chord and qnvxixj.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "base/rsort.hpp"
#include "legislator/line_search.hpp"
#include "legislator/placement.hpp"
#include "legislator_fixture.hpp"

namespace zelk {
namespace {

using testing::PlaneFixture;

// qnvxixj one roll call at a time, each test and sum as the procedure states it,
// the list sorted by rsort and the cut chosen by zav0pt's two sorts: the reference
// the vector loops and the sort shortcut are held to.
LineSearchResult oneAtATime(const PlaneSet& set, const int32_t* votes, const float* t1,
                            const float* t2, Chord chord, float* newPoint, float* meanCorrected) {
    const int r = set.nRollCalls, d = set.nDims;
    std::vector<float> p1(r), p2(r), entry(2 * r + 1);
    std::vector<int> code(2 * r + 1);
    for (int j = 0; j < r; ++j) {
        p1[j] = static_cast<float>(projection(set.normal(j), t1, d));
        p2[j] = static_cast<float>(projection(set.normal(j), t2, d));
    }
    int count = 0;
    for (int j = 0; j < r; ++j) {
        const int v = votes[j];
        if (v == 0) continue;
        const double change = static_cast<double>(p2[j]) - p1[j];
        if (std::fabs(change) <= static_cast<double>(0.00001f)) continue;
        const float c = set.midpoint(j);
        if (p2[j] == c) continue;
        double end;
        if (v == set.codeBelow(j)) {
            end = -1.0;
        } else if (v == set.codeAbove(j)) {
            end = 1.0;
        } else {
            continue;
        }
        const float tc = static_cast<float>((static_cast<double>(c) - p1[j]) / change);
        const float tb = static_cast<float>((end - p1[j]) / change);
        const float upper = std::max(tc, tb), lower = std::min(tc, tb);
        if (chord.tMin < upper && upper < chord.tMax) {
            entry[count] = upper;
            code[count++] = 6;
        }
        if (chord.tMin < lower && lower < chord.tMax) {
            entry[count] = lower;
            code[count++] = 1;
        }
    }
    LineSearchResult result;
    if (count > 0) {
        rsort(entry.data(), count, code.data());
        Zav0ptWorkspace z(count);
        z.shortcut = false;
        result.t = zav0pt(count, entry.data(), code.data(), z);
    }
    std::vector<double> sum(d, 0.0);
    for (int j = 0; j < r; ++j) {
        const double q =
            static_cast<double>(p1[j]) + result.t * (static_cast<double>(p2[j]) - p1[j]);
        for (int l = 0; l < d; ++l) sum[l] += static_cast<double>(set.inverseColumn(j)[l]) * q;
    }
    for (int l = 0; l < d; ++l) newPoint[l] = static_cast<float>(sum[l]);
    for (int k = 0; k < d; ++k) meanCorrected[k] = 0.0f;
    for (int j = 0; j < r; ++j) {
        const int v = votes[j];
        if (v == 0) continue;
        const double s = projection(set.normal(j), newPoint, d);
        const double c = set.midpoint(j);
        if (!((s < c && v == set.codeAbove(j)) || (s > c && v == set.codeBelow(j)))) continue;
        ++result.errors;
        for (int k = 0; k < d; ++k) {
            meanCorrected[k] = static_cast<float>(
                static_cast<double>(meanCorrected[k]) +
                (static_cast<double>(newPoint[k]) + 1.5 * (c - s) * set.normal(j)[k]));
        }
    }
    for (int k = 0; k < d && result.errors > 0; ++k) {
        meanCorrected[k] =
            static_cast<float>(static_cast<double>(meanCorrected[k]) / result.errors);
    }
    return result;
}

TEST(Zav0pt, ChoosesTheCutInsideTheMostIntervals) {
    struct Case {
        const char* what;
        std::vector<float> x;
        std::vector<int> v;
        float want;
    };
    const std::vector<Case> cases = {
        // Candidates -0.2 and 0.3 both violate one entry: the one nearer the start wins.
        {"tie goes to the cut nearer 0", {-0.3f, -0.1f, 0.2f, 0.4f}, {1, 6, 1, 6}, -0.2f},
        {"mirrored tie", {-0.4f, -0.2f, 0.1f, 0.3f}, {1, 6, 1, 6}, 0.2f},
        // Every entry wants the cut below it: candidate 1 lies 0.001 below the first.
        {"cut below every entry", {0.5f, 0.7f}, {6, 6}, 0.499f},
        // Every entry wants the cut above it, but no candidate lies above the last
        // entry: the last midpoint is as far as the search goes.
        {"no cut above the last entry", {0.1f, 0.2f, 0.4f}, {1, 1, 1}, 0.3f},
        // Equal values: membership goes by position, so the order of the codes decides.
        {"equal values, 6 first", {0.5f, 0.5f}, {6, 1}, 0.499f},
        {"equal values, 1 first", {0.5f, 0.5f}, {1, 6}, 0.5f},
        {"codes other than 1 and 6 count nowhere", {-0.5f, 0.2f, 0.6f}, {9, 1, 6}, 0.4f},
    };
    for (const Case& c : cases) {
        for (bool shortcut : {true, false}) {
            Zav0ptWorkspace ws(16);
            ws.shortcut = shortcut;
            const float got = zav0pt(static_cast<int>(c.x.size()), c.x.data(), c.v.data(), ws);
            EXPECT_FLOAT_EQ(got, c.want) << c.what << (shortcut ? " (shortcut)" : " (sorts)");
        }
    }
}

TEST(Zav0pt, OnlyTheFirst101TiesCompete) {
    // 200 entries that count nowhere and one code-1 entry at the end: every candidate
    // violates that entry, so all 201 tie exactly and keep their order in the sort.
    // The cuts nearest 0 (candidates 151 and beyond) are not among the first 101, so
    // the nearest of candidates 0..100 wins: (x[99] + x[100]) / 2.
    const int n = 201;
    std::vector<float> x(n);
    std::vector<int> v(n, 9);
    for (int m = 0; m < n; ++m) x[m] = static_cast<float>(m) - 150.3f;
    v[n - 1] = 1;
    const float want = static_cast<float>((static_cast<double>(x[99]) + x[100]) * 0.5);
    for (bool shortcut : {true, false}) {
        Zav0ptWorkspace ws(n);
        ws.shortcut = shortcut;
        EXPECT_FLOAT_EQ(zav0pt(n, x.data(), v.data(), ws), want);
    }
}

TEST(Zav0pt, ShortcutAgreesWithTheSorts) {
    // Values on a coarse grid give equal values and many equal fractions.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<float> x;
    std::vector<int> v;
    for (int trial = 0; trial < 2000; ++trial) {
        const int n = 1 + static_cast<int>(next() % 40);
        x.resize(n);
        v.resize(n);
        for (int m = 0; m < n; ++m) {
            x[m] = static_cast<float>(static_cast<int>(next() % 21) - 10) * 0.1f;
            v[m] = next() % 2 ? 1 : 6;
        }
        std::sort(x.begin(), x.end());
        Zav0ptWorkspace a(n), b(n);
        b.shortcut = false;
        ASSERT_EQ(zav0pt(n, x.data(), v.data(), a), zav0pt(n, x.data(), v.data(), b))
            << "trial " << trial;
    }
}

TEST(ChordParameters, RootsOfTheUnitSphere) {
    struct Case {
        std::vector<float> t1, t2;
        float tMin, tMax;
    };
    const std::vector<Case> cases = {
        {{0.0f, 0.0f}, {0.01f, 0.0f}, -100.0f, 100.0f},
        {{0.5f, 0.0f}, {0.6f, 0.0f}, -15.0f, 5.0f},
        // A line that misses the ball still gets two values, from |discriminant|.
        {{0.0f, 2.0f}, {0.01f, 2.0f}, -173.20508f, 173.20508f},
        // Squared length 0.00001 or less: a single point.
        {{0.3f, 0.2f}, {0.3f, 0.2f}, 0.0f, 0.0f},
        {{0.007f, 0.3f}, {0.01f, 0.3f}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Chord chord = chordParameters(c.t1.data(), c.t2.data(), 2);
        EXPECT_NEAR(chord.tMin, c.tMin, 1e-3);
        EXPECT_NEAR(chord.tMax, c.tMax, 1e-3);
    }
    // Just above the single-point limit the line is a line again.
    const float t1[2] = {0.0068f, 0.3f}, t2[2] = {0.01f, 0.3f};
    EXPECT_GT(chordParameters(t1, t2, 2).tMax, 0.0f);
}

// Two planes across axis 1 that together want 0.1 < x1 < 0.4, one far below, and two
// across axis 2 that want -0.5 < x2 < 0.5.
PlaneFixture bandFixture() {
    PlaneFixture f(2);
    f.add({1, 0}, -0.5f, 6).add({1, 0}, 0.1f, 6).add({1, 0}, 0.4f, 1);
    f.add({0, 1}, 0.5f, 1).add({0, 1}, -0.5f, 6);
    return f;
}

TEST(Qnvxixj, FindsThePointInsideEveryInterval) {
    PlaneFixture f = bandFixture();
    const PlaneSet set = f.set();
    LineSearchWorkspace ws(set.nRollCalls);
    const float t1[2] = {0.0f, 0.0f}, t2[2] = {0.01f, 0.0f};
    float point[2], mean[2];
    const LineSearchResult r =
        qnvxixj(set, f.votes.data(), t1, t2, chordParameters(t1, t2, 2), point, mean, ws);
    // The band's two inner ends lie at t = 10 and 40; the cut is halfway.
    EXPECT_NEAR(r.t, 25.0f, 1e-4);
    EXPECT_EQ(r.errors, 0);
    EXPECT_NEAR(point[0], 0.25f, 1e-6);
    EXPECT_NEAR(point[1], 0.0f, 1e-6);
    EXPECT_EQ(mean[0], 0.0f);
    EXPECT_EQ(mean[1], 0.0f);
}

TEST(Qnvxixj, SinglePointLineCountsAndCorrects) {
    // A line too short to search stays at its start, where two votes are wrong: the
    // x1 < 0.4 vote (corrected to 0.6 - 1.5 * 0.2 = 0.3 along axis 1) and the
    // x2 > 0.5 vote (corrected to 0 + 1.5 * 0.5 = 0.75 along axis 2).
    PlaneFixture f(2);
    f.add({1, 0}, 0.4f, 1).add({0, 1}, 0.5f, 6);
    const PlaneSet set = f.set();
    LineSearchWorkspace ws(set.nRollCalls);
    const float t1[2] = {0.6f, 0.0f}, t2[2] = {0.602f, 0.0f};
    const Chord chord = chordParameters(t1, t2, 2);
    ASSERT_EQ(chord.tMin, 0.0f);
    ASSERT_EQ(chord.tMax, 0.0f);
    float point[2], mean[2];
    const LineSearchResult r = qnvxixj(set, f.votes.data(), t1, t2, chord, point, mean, ws);
    EXPECT_EQ(r.t, 0.0f);
    EXPECT_EQ(r.errors, 2);
    EXPECT_FLOAT_EQ(point[0], 0.6f);
    EXPECT_FLOAT_EQ(point[1], 0.0f);
    EXPECT_NEAR(mean[0], (0.3 + 0.6) / 2, 1e-6);
    EXPECT_NEAR(mean[1], 0.75 / 2, 1e-6);
}

TEST(Qnvxixj, PlaneThroughTheAimPointAddsNoEntriesButCounts) {
    // Roll call 0's plane passes exactly through t2 (p2 = c = 0.01): it adds no
    // entries, so only roll call 1's lower end (t = -50) remains and the cut falls
    // 0.001 below it. At the new point both votes are wrong.
    PlaneFixture f(2);
    f.add({1, 0}, 0.01f, 6).add({1, 0}, -0.5f, 6).add({0, 1}, 0.0f, 0);
    const PlaneSet set = f.set();
    LineSearchWorkspace ws(set.nRollCalls);
    const float t1[2] = {0.0f, 0.1f}, t2[2] = {0.01f, 0.1f};
    float point[2], mean[2];
    const LineSearchResult r =
        qnvxixj(set, f.votes.data(), t1, t2, chordParameters(t1, t2, 2), point, mean, ws);
    EXPECT_NEAR(r.t, -50.001f, 1e-4);
    EXPECT_EQ(r.errors, 2);
    EXPECT_NEAR(point[0], -0.50001f, 1e-6);
    EXPECT_NEAR(point[1], 0.1f, 1e-6);
}

TEST(Qnvxi, FinishesOnTheFirstLineWhenItClassifiesEverything) {
    PlaneFixture f = bandFixture();
    const PlaneSet set = f.set();
    PlacementWorkspace ws(set.nRollCalls, 2);
    float point[2] = {0.9f, -0.3f};
    std::vector<uint8_t> flags(set.nRollCalls, 1);
    const PlacementResult r = qnvxi(set, f.votes.data(), point, flags.data(), ws);
    EXPECT_EQ(ws.searches, 1);
    EXPECT_EQ(r.votes, 5);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.recount, 0);
    EXPECT_NEAR(point[0], 0.25f, 1e-6);
    EXPECT_NEAR(point[1], 0.0f, 1e-6);
    EXPECT_EQ(flags, std::vector<uint8_t>(set.nRollCalls, 0));
}

TEST(Qnvxi, LegislatorWithoutVotesStaysAtTheOrigin) {
    PlaneFixture f(2);
    f.add({1, 0}, 0.2f, 0).add({0, 1}, -0.2f, 0);
    const PlaneSet set = f.set();
    PlacementWorkspace ws(set.nRollCalls, 2);
    float point[2] = {0.4f, 0.4f};
    std::vector<uint8_t> flags(set.nRollCalls, 1);
    const PlacementResult r = qnvxi(set, f.votes.data(), point, flags.data(), ws);
    EXPECT_EQ(ws.searches, 1);
    EXPECT_EQ(r.votes, 0);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(point[0], 0.0f);
    EXPECT_EQ(point[1], 0.0f);
    EXPECT_EQ(flags, std::vector<uint8_t>(set.nRollCalls, 0));
}

TEST(Qnvxi, PointOutsideTheBallIsPulledBackToTheSphere) {
    // The one vote wants x1 < -0.999995. On the first line the chord ends at t = -100
    // and the vote's interval keeps only its upper end at t = -99.9995; the cut 0.001
    // below it puts the point at x1 = -1.000005, outside the ball, with no error.
    PlaneFixture f(2);
    f.add({1, 0}, -0.999995f, 1).add({0, 1}, 0.0f, 0);
    const PlaneSet set = f.set();
    PlacementWorkspace ws(set.nRollCalls, 2);
    float point[2] = {0.0f, 0.0f};
    std::vector<uint8_t> flags(set.nRollCalls, 1);
    const PlacementResult r = qnvxi(set, f.votes.data(), point, flags.data(), ws);
    EXPECT_EQ(ws.searches, 1);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.recount, 0);
    EXPECT_FLOAT_EQ(point[0], -1.0f);
    EXPECT_EQ(point[1], 0.0f);
    EXPECT_LE(std::hypot(point[0], point[1]), 1.0 + 1e-6);
}

TEST(Qnvxi, KeepsSearchingWhenNoLineClearsEveryVote) {
    // Two votes that contradict each other: one error remains wherever the point is,
    // so both starts run and the call ends after the combined search.
    PlaneFixture f = bandFixture();
    // Planes coded 6 below and 1 above: the first vote wants x1 > 0.3, the second
    // x1 < 0.2.
    f.add({1, 0}, 0.3f, 1, 6, 1);
    f.add({1, 0}, 0.2f, 6, 6, 1);
    const PlaneSet set = f.set();
    PlacementWorkspace ws(set.nRollCalls, 2);
    float point[2] = {0.0f, 0.0f};
    std::vector<uint8_t> flags(set.nRollCalls, 0);
    const PlacementResult r = qnvxi(set, f.votes.data(), point, flags.data(), ws);
    EXPECT_EQ(r.votes, 7);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.recount, 1);
    EXPECT_GT(ws.searches, 2 * 2 * 2);  // at least two sweeps of two axes per start
    EXPECT_LE(ws.searches, 2 * (5 * (15 * 2 + 1)) + 1);
    int flagged = 0;
    for (uint8_t x : flags) flagged += x;
    EXPECT_EQ(flagged, 1);
    EXPECT_GT(point[0], 0.1f);
    EXPECT_LT(point[0], 0.4f);
}

// The line search against the same procedure one roll call at a time, bit for bit,
// with and without the sort shortcuts, in the AVX-512 and AVX2 bodies (where the
// processor has them) and the one built for every processor, on a first line and a
// second one from its new point, in 1, 2, 3 and 5 dimensions: random planes
// and votes (none, either code, a code that is neither), planes through the aim
// point, normals almost square to the line, lines too short to search and lines
// that leave the ball.
TEST(Qnvxixj, VectorLoopsGiveTheOneAtATimeBits) {
    std::mt19937 gen(77);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int d : {1, 2, 3, 5}) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("dims " + std::to_string(d) + " round " + std::to_string(round));
            const int r = 20 + static_cast<int>(gen() % 400);
            std::vector<float> t1(d), t2(d);
            const float step = round % 4 == 0 ? 0.001f : round % 4 == 1 ? 2.0f : 0.3f;
            for (int k = 0; k < d; ++k) {
                t1[k] = u(gen) * 0.5f / std::sqrt(static_cast<float>(d));
                t2[k] = t1[k] + u(gen) * step;
            }
            PlaneFixture f(d);
            const Chord ends = chordParameters(t1.data(), t2.data(), d);
            for (int j = 0; j < r; ++j) {
                std::vector<float> n(d);
                double len = 0;
                for (int k = 0; k < d; ++k) len += (n[k] = u(gen)) * static_cast<double>(n[k]);
                if (d > 1 && j % 17 == 3) {  // almost square to the line
                    n.assign(d, 0.0f);
                    n[0] = t2[1] - t1[1];
                    n[1] = -(t2[0] - t1[0]) + 1e-7f * static_cast<float>(j % 3);
                    len = static_cast<double>(n[0]) * n[0] + static_cast<double>(n[1]) * n[1];
                }
                for (int k = 0; k < d; ++k) n[k] = static_cast<float>(n[k] / std::sqrt(len));
                float c = u(gen) * 0.6f;
                if (j % 13 == 5) c = static_cast<float>(projection(n.data(), t2.data(), d));
                if (j % 7 == 2) {
                    // The plane crosses the line within a few ulps of an end of the
                    // chord, so the crossing lies just inside, at or just outside it.
                    const float at = j % 2 == 0 ? ends.tMin : ends.tMax;
                    std::vector<float> x(d);
                    for (int k = 0; k < d; ++k) x[k] = t1[k] + at * (t2[k] - t1[k]);
                    c = static_cast<float>(projection(n.data(), x.data(), d));
                    for (int k = 0; k < static_cast<int>(j % 5); ++k) {
                        c = std::nextafter(c, j % 3 == 0 ? 2.0f : -2.0f);
                    }
                }
                const int votes[] = {0, 1, 6, 6, 1, 9};
                const int v = votes[gen() % 6];
                const bool flip = gen() % 2;
                f.planes.normal.insert(f.planes.normal.end(), n.begin(), n.end());
                f.planes.midpoint.push_back(c);
                f.planes.codeBelow.push_back(flip ? 6 : 1);
                f.planes.codeAbove.push_back(flip ? 1 : 6);
                f.votes.push_back(v);
            }
            const PlaneSet set = f.set();
            const Chord chord = chordParameters(t1.data(), t2.data(), d);
            std::vector<float> wantPoint(d), wantMean(d);
            const LineSearchResult want = oneAtATime(set, f.votes.data(), t1.data(), t2.data(),
                                                     chord, wantPoint.data(), wantMean.data());
            // The second line starts at the first line's new point (whose projections
            // the search keeps) and aims at the first line's start.
            std::vector<float> wantPoint2(d), wantMean2(d);
            const Chord chord2 = chordParameters(wantPoint.data(), t1.data(), d);
            const LineSearchResult want2 =
                oneAtATime(set, f.votes.data(), wantPoint.data(), t1.data(), chord2,
                           wantPoint2.data(), wantMean2.data());
            for (int variant = 0; variant < 5; ++variant) {
                // The shortcuts and the processor's widest body; no shortcuts; the
                // shortcuts and the body built for every processor; the shortcuts and
                // the AVX2 body; the shortcuts without the bucketed cut.
                const bool fast = variant != 1;
                LineSearchWorkspace ws(r);
                ws.fastSort = fast;
                ws.choice.shortcut = fast;
                ws.wideVectors = variant != 2;
                ws.widestVectors = variant != 3;
                ws.bucketCut = variant != 4;
                std::vector<float> point(d), mean(d);
                const LineSearchResult got = qnvxixj(set, f.votes.data(), t1.data(), t2.data(),
                                                     chord, point.data(), mean.data(), ws);
                EXPECT_EQ(std::memcmp(&got.t, &want.t, sizeof(float)), 0) << got.t << " " << want.t;
                EXPECT_EQ(got.errors, want.errors);
                EXPECT_EQ(std::memcmp(point.data(), wantPoint.data(), d * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(mean.data(), wantMean.data(), d * sizeof(float)), 0);
                const std::vector<float> from = point;
                const LineSearchResult got2 = qnvxixj(set, f.votes.data(), from.data(), t1.data(),
                                                      chord2, point.data(), mean.data(), ws);
                EXPECT_EQ(std::memcmp(&got2.t, &want2.t, sizeof(float)), 0);
                EXPECT_EQ(got2.errors, want2.errors);
                EXPECT_EQ(std::memcmp(point.data(), wantPoint2.data(), d * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(mean.data(), wantMean2.data(), d * sizeof(float)), 0);
            }
        }
    }
}

// The new point's sums in roll-call order, as the procedure states them.
std::vector<float> rebuiltInOrder(const std::vector<float>& p1, const std::vector<float>& p2,
                                  double t, const std::vector<float>& columns, int d) {
    std::vector<double> sum(d, 0.0);
    for (size_t j = 0; j < p1.size(); ++j) {
        const double q = static_cast<double>(p1[j]) + t * (static_cast<double>(p2[j]) - p1[j]);
        for (int l = 0; l < d; ++l) sum[l] += static_cast<double>(columns[j * d + l]) * q;
    }
    return std::vector<float>(sum.begin(), sum.end());
}

// The new point rebuilt in another order against the sums in roll-call order, in
// every body the processor has, in 1, 2, 3 and 5 dimensions: typical columns and
// projections; component 0 summed to within a few double ulps of a value halfway
// between two singles (the order decides the rounding: the bounded order must give
// way); large terms that cancel to a small sum; terms that are all zero; denormal
// terms; terms that overflow. Both outcomes of the bound must occur.
TEST(RebuildLinePoint, AnyOrderItTakesGivesTheInOrderBits) {
    std::mt19937 gen(4099);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    enum Case { typical, halfway, cancelling, zeros, denormal, overflowing, caseCount };
    int bounded = 0, inOrder = 0;
    for (int d : {1, 2, 3, 5}) {
        for (int c = 0; c < caseCount; ++c) {
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE("dims " + std::to_string(d) + " case " + std::to_string(c) +
                             " round " + std::to_string(round));
                const int r = round == 0 ? 5 : 17 + static_cast<int>(gen() % 900);
                std::vector<float> p1(r), p2(r), columns(static_cast<size_t>(r) * d);
                double t = u(gen) * 2.0;
                for (int j = 0; j < r; ++j) {
                    p1[j] = u(gen) * 0.8f;
                    p2[j] = u(gen) * 0.8f;
                    for (int l = 0; l < d; ++l) columns[j * d + l] = u(gen) * 2.0f / r;
                }
                if (c == halfway && r >= 3) {
                    // t = 0 makes every term a product of two singles; the last three
                    // columns of component 0 are 1, with projections that bring the sum
                    // in order to halfway between 0.3f and the single above it.
                    t = 0.0;
                    for (int j = r - 3; j < r; ++j) {
                        for (int l = 0; l < d; ++l) columns[j * d + l] = l == 0 ? 1.0f : 0.0f;
                    }
                    const float low = 0.3f;
                    const double target =
                        (static_cast<double>(low) + std::nextafter(low, 1.0f)) * 0.5;
                    for (int j = r - 3; j < r; ++j) {
                        double sum = 0.0;
                        for (int k = 0; k < j; ++k) {
                            sum += static_cast<double>(columns[k * d]) * p1[k];
                        }
                        p1[j] = static_cast<float>(target - sum);
                    }
                } else if (c == cancelling) {
                    for (int j = 0; j < r; ++j) {
                        for (int l = 0; l < d; ++l) {
                            columns[j * d + l] = (j % 2 == 0 ? 1.0f : -1.0f) *
                                                 (1e5f + static_cast<float>(gen() % 1000));
                        }
                    }
                } else if (c == zeros) {
                    t = 0.0;
                    for (int j = 0; j < r; ++j) p1[j] = j % 3 == 0 ? -0.0f : 0.0f;
                } else if (c == denormal) {
                    t = 1e-300;
                    std::fill(p1.begin(), p1.end(), 0.0f);
                    for (float& x : columns) x *= 1e-20f;
                } else if (c == overflowing) {
                    t = round % 2 == 0 ? 1e300 : -1e300;
                    for (int j = 0; j < r; ++j) p2[j] = p1[j] + (j % 2 == 0 ? 1e30f : -1e30f);
                }
                const std::vector<float> want = rebuiltInOrder(p1, p2, t, columns, d);
                for (LineSearchBody body :
                     {LineSearchBody::widest, LineSearchBody::wide, LineSearchBody::portable}) {
                    std::vector<float> got(d, 7.0f);
                    const bool settled = rebuildLinePoint(p1.data(), p2.data(), t, columns.data(),
                                                          r, d, got.data(), body);
                    (settled ? bounded : inOrder) += 1;
                    EXPECT_EQ(std::memcmp(got.data(), want.data(), d * sizeof(float)), 0)
                        << "body " << static_cast<int>(body) << ": " << got[0] << " " << want[0];
                    if (c == halfway && r >= 3) {
                        EXPECT_FALSE(settled);
                    }
                }
            }
        }
    }
    EXPECT_GT(bounded, 0);
    EXPECT_GT(inOrder, 0);
}

// The error count 16 roll calls at a time against the one at a time, in 1, 2, 3 and
// 5 dimensions and at every limit from 1 to past the count, and so the check's count
// beyond a margin and the placement's flags: random planes, votes (none, either
// code, a code that is neither), and planes through the point.
TEST(CountErrors, SixteenAtATimeGivesTheOneAtATimeCount) {
    std::mt19937 gen(91);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int d : {1, 2, 3, 5}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("dims " + std::to_string(d) + " round " + std::to_string(round));
            const int r = 20 + static_cast<int>(gen() % 300);
            std::vector<float> y(d);
            for (int k = 0; k < d; ++k) y[k] = u(gen) * 0.5f;
            PlaneFixture f(d);
            for (int j = 0; j < r; ++j) {
                std::vector<float> n(d);
                for (int k = 0; k < d; ++k) n[k] = u(gen);
                float c = u(gen) * 0.6f;
                if (j % 11 == 4) c = static_cast<float>(projection(n.data(), y.data(), d));
                const int votes[] = {0, 1, 6, 6, 1, 9};
                const bool flip = gen() % 2;
                f.planes.normal.insert(f.planes.normal.end(), n.begin(), n.end());
                f.planes.midpoint.push_back(c);
                f.planes.codeBelow.push_back(flip ? 6 : 1);
                f.planes.codeAbove.push_back(flip ? 1 : 6);
                f.votes.push_back(votes[gen() % 6]);
            }
            const PlaneSet set = f.set();
            // The check beyond a margin and the placement's flags, one at a time as
            // the procedure states them, against 16 at a time and the one-at-a-time
            // loop of the same routine.
            for (const double margin : {0.0, 0.001, 0.3}) {
                int want = 0;
                for (int j = 0; j < r; ++j) {
                    if (f.votes[j] == 0) continue;
                    want += misclassifiedBeyond(margin, projection(set.normal(j), y.data(), d),
                                                set.midpoint(j), f.votes[j], set.codeBelow(j),
                                                set.codeAbove(j));
                }
                EXPECT_EQ(countErrorsBeyond(set, f.votes.data(), y.data(), margin), want);
                EXPECT_EQ(countErrorsBeyond(set, f.votes.data(), y.data(), margin, false), want);
            }
            std::vector<uint8_t> wantFlags(r, 0);
            int wantWrong = 0, wantRecorded = 0;
            for (int j = 0; j < r; ++j) {
                if (f.votes[j] == 0) continue;
                ++wantRecorded;
                if (misclassified(projection(set.normal(j), y.data(), d),
                                  static_cast<double>(set.midpoint(j)), f.votes[j],
                                  set.codeBelow(j), set.codeAbove(j), OtherCode::passedOver)) {
                    wantFlags[j] = 1;
                    ++wantWrong;
                }
            }
            for (const bool wide : {true, false}) {
                std::vector<uint8_t> flags(r, 7);
                int recorded = -1;
                EXPECT_EQ(
                    flagWrongVotes(set, f.votes.data(), y.data(), flags.data(), recorded, wide),
                    wantWrong);
                EXPECT_EQ(recorded, wantRecorded);
                EXPECT_EQ(flags, wantFlags);
            }
            const int all = countErrors(set, f.votes.data(), y.data());
            EXPECT_EQ(countErrorsAt(set, f.votes.data(), y.data()), all);
            for (int limit = 1; limit <= all + 1; ++limit) {
                EXPECT_EQ(countErrorsAt(set, f.votes.data(), y.data(), limit),
                          countErrors(set, f.votes.data(), y.data(), limit));
                EXPECT_EQ(countErrorsAt(set, f.votes.data(), y.data(), limit, false),
                          countErrors(set, f.votes.data(), y.data(), limit));
            }
        }
    }
}

}  // namespace
}  // namespace zelk
