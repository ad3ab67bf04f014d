// Tests of the one-dimensional passes: perm, sharpen, trelm's stop rule and the
// ranks of the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/rsort.hpp"
#include "cutpoint/voter_list.hpp"
#include "driver/results.hpp"
#include "sharpening/sharpen.hpp"
#include "sharpening/window_errors.hpp"
#include "start/trelm.hpp"

namespace zelk {
namespace {

TEST(Perm, CycleOfThreeInOrder) {
    int a[3] = {1, 2, 3};
    int c[3] = {0, 0, 0};
    const std::vector<std::array<int, 3>> want = {{2, 1, 3}, {1, 3, 2}, {3, 1, 2},
                                                  {2, 3, 1}, {3, 2, 1}, {1, 2, 3}};
    for (size_t call = 0; call < want.size(); ++call) {
        perm(3, a, c);
        EXPECT_EQ((std::array<int, 3>{a[0], a[1], a[2]}), want[call]) << "call " << call + 1;
        EXPECT_EQ(c[0] == 0, call + 1 == want.size()) << "call " << call + 1;
    }
}

TEST(Perm, EveryWindowSizeVisitsEveryPermutationOnceEndingWithTheStart) {
    for (int p = 2; p <= sharpenWindowLimit; ++p) {
        int a[5] = {1, 2, 3, 4, 5};
        int c[5] = {0, 0, 0, 0, 0};
        std::set<std::vector<int>> seen;
        int calls = 0;
        do {
            perm(p, a, c);
            seen.insert(std::vector<int>(a, a + p));
            ++calls;
        } while (c[0] != 0 && calls < 1000);
        int factorial = 1;
        for (int k = 2; k <= p; ++k) factorial *= k;
        EXPECT_EQ(calls, factorial) << "p=" << p;
        EXPECT_EQ(static_cast<int>(seen.size()), factorial) << "p=" << p;
        for (int k = 0; k < p; ++k) EXPECT_EQ(a[k], k + 1) << "p=" << p;
    }
}

// The window summary of one roll call by a scan of the whole line, the definition
// the sliding form is held against. codeAt(k) gives the mapped vote (1, 6 or
// anything else, not counted) of the legislator at place k (0..n-1); the window
// holds places offset..offset+p-1.
template <class CodeAt>
WindowSummary summarizeWindow(int n, int offset, int p, CodeAt codeAt) {
    // One scan, without branches on the votes: f is E less the yea count (E at the
    // cut below everyone is the yea count; each yea passed lowers E, each nay
    // raises it), so its extremes can be taken before the yea count is known. A
    // place without a counted vote leaves f, and so its extremes, as they were.
    int yeas = 0, total = 0, f = 0, fMin = 0, fMax = 0, voters = 0;
    auto pass = [&](int k) {
        const int c = codeAt(k);
        const int yea = c == 1, nay = c == 6;
        yeas += yea;
        total += yea + nay;
        f += nay - yea;
        return yea + nay;
    };
    for (int k = 0; k < offset; ++k) {
        pass(k);
        fMin = f < fMin ? f : fMin;
        fMax = f > fMax ? f : fMax;
    }
    const int fBase = f;
    for (int k = offset; k < offset + p; ++k) voters += pass(k);
    // The cut after the window's last voter is outside it whatever the order.
    fMin = f < fMin ? f : fMin;
    fMax = f > fMax ? f : fMax;
    for (int k = offset + p; k < n; ++k) {
        pass(k);
        fMin = f < fMin ? f : fMin;
        fMax = f > fMax ? f : fMax;
    }
    WindowSummary s;
    s.total = total;
    s.base = yeas + fBase;
    s.outMin = yeas + fMin;
    s.outMax = yeas + fMax;
    s.voters = voters;
    return s;
}

// The window count against a full fit of every order: random lines of yeas, nays
// and absences (runs of one vote, windows at both ends, windows with no or one
// voter, positions tied), every window size and every order perm visits. The count
// must equal the errors zav1pt reports on the reordered line, sorted or by its
// shortcut.
TEST(WindowErrors, EqualsAFullFitForEveryOrderOfTheWindow) {
    std::mt19937 rng(20261224);
    const int cap = 40;
    CutpointWorkspace sorted(cap + 1), shortcut(cap + 1);
    sorted.shortcut = false;
    std::vector<float> x(cap + 1), places(cap);
    std::vector<int> v(cap + 1), l(cap + 1), order(cap), trial(cap);
    std::vector<uint8_t> flags(cap + 1);
    const FlagTable own{flags.data(), 1, 0};
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        const int n = 3 + static_cast<int>(rng() % (cap - 2));
        const int p = 2 + static_cast<int>(rng() % (std::min(n - 1, sharpenWindowLimit) - 1));
        const int offset = static_cast<int>(rng() % (n - p + 1));
        // Mostly one side at each end, as a fitted line has it, with noise.
        const int absentPercent = static_cast<int>(rng() % 60);
        std::vector<int> code(n);
        for (int i = 0; i < n; ++i) {
            if (static_cast<int>(rng() % 100) < absentPercent) {
                code[i] = 9;
            } else {
                const bool low = i < n / 2;
                code[i] = (rng() % 100 < 80) == low ? 1 : 6;
            }
        }
        if (std::count(code.begin(), code.end(), 1) == 0 ||
            std::count(code.begin(), code.end(), 6) == 0)
            continue;
        for (int k = 0; k < n; ++k) places[k] = static_cast<float>(k / 3);  // tied places
        std::iota(order.begin(), order.begin() + n, 0);
        std::shuffle(order.begin(), order.begin() + n, rng);
        const WindowSummary s =
            summarizeWindow(n, offset, p, [&](int k) { return code[order[k]]; });
        int8_t window[sharpenWindowLimit];
        for (int m = 0; m < p; ++m) window[m] = static_cast<int8_t>(code[order[offset + m]]);
        int a[sharpenWindowLimit], c[sharpenWindowLimit];
        std::iota(a, a + p, 1);
        c[0] = 0;
        do {
            perm(p, a, c);
            std::copy(order.begin(), order.begin() + n, trial.begin());
            int8_t codes[sharpenWindowLimit];
            for (int m = 0; m < p; ++m) {
                trial[offset + m] = order[offset + a[m] - 1];
                codes[m] = window[a[m] - 1];
            }
            const CutpointList list = voterList(
                n, trial.data(), places.data(), [&](int leg) { return code[leg]; }, x.data(),
                v.data(), l.data());
            const int full = zav1pt(list, 0, 0, own, sorted).errors();
            ASSERT_EQ(zav1pt(list, 0, 0, own, shortcut).errors(), full);
            ASSERT_EQ(windowErrors(s, codes, p), full)
                << "round " << round << " n=" << n << " p=" << p << " offset=" << offset;
            if (s.voters >= 2) {
                PatternExtremes table[windowPatterns];
                patternExtremes(p, a, table);
                ASSERT_EQ(windowErrorsFrom(s, table[windowPattern(window, p)]), full)
                    << "round " << round << " n=" << n << " p=" << p << " offset=" << offset;
            }
            ++checked;
        } while (c[0] != 0);
    }
    EXPECT_GT(checked, 10000);
}

// The sliding summary against a scan of the whole line at every offset, while
// windows are reordered behind it as taken windows are: the votes of a random
// window's places are shuffled before the next offset, and now and then places far
// apart are swapped, which must be met by a restart.
TEST(WindowErrors, SlidingSummaryEqualsAScanOfTheLine) {
    std::mt19937 rng(1224);
    for (int round = 0; round < 400; ++round) {
        const int n = 3 + static_cast<int>(rng() % 120);
        const int p = 2 + static_cast<int>(rng() % (std::min(n - 1, sharpenWindowLimit) - 1));
        std::vector<int8_t> row(n);
        for (int8_t& c : row) c = static_cast<int8_t>(rng() % 3 == 0 ? 9 : rng() % 2 ? 1 : 6);
        const int block = 1 + static_cast<int>(rng() % 9);
        std::vector<int> sMin(block), sMax(block);
        SlidingWindow w;
        int blockAt = 0;
        bool restart = true;
        for (int offset = 0; offset < n - p; ++offset) {
            if (restart) {
                w = restartWindow(row.data(), n, offset);
            } else {
                slideWindow(w, row.data(), offset);
            }
            if (restart || offset >= blockAt + block) {
                blockAt = offset;
                suffixExtremes(w, row.data(), n, blockAt + p, std::min(block, n - p - blockAt),
                               sMin.data(), sMax.data());
            }
            const WindowSummary got = slidingSummary(
                w, row.data(), offset, p, sMin[offset - blockAt], sMax[offset - blockAt]);
            const WindowSummary want =
                summarizeWindow(n, offset, p, [&](int k) { return int{row[k]}; });
            ASSERT_EQ(got.total, want.total) << "round " << round << " offset " << offset;
            ASSERT_EQ(got.base, want.base) << "round " << round << " offset " << offset;
            ASSERT_EQ(got.outMin, want.outMin) << "round " << round << " offset " << offset;
            ASSERT_EQ(got.outMax, want.outMax) << "round " << round << " offset " << offset;
            ASSERT_EQ(got.voters, want.voters) << "round " << round << " offset " << offset;
            restart = false;
            if (rng() % 3 == 0) std::shuffle(row.begin() + offset, row.begin() + offset + p, rng);
            if (rng() % 10 == 0) {
                std::swap(row[rng() % n], row[rng() % n]);
                restart = true;
            }
        }
    }
}

// The whole sharpening with the window count against the same passes refitting
// every order: random one-dimensional tables whose positions repeat (so that a
// taken window can move tied legislators across its edge), windows 2 to 5 in turn
// as a run takes them. Positions, midpoints, side codes and every flag must agree
// bit for bit, on one thread and on three.
TEST(Sharpen, WindowCountGivesTheRefitsResults) {
    std::mt19937 rng(4711);
    for (int round = 0; round < 30; ++round) {
        const int n = 8 + static_cast<int>(rng() % 40);
        const int r = 5 + static_cast<int>(rng() % 30);
        SharedTables base;
        base.nLegislators = n;
        base.nRollCalls = r;
        base.nDims = 1;
        base.votes.stride = r;
        base.votes.codes.assign(static_cast<size_t>(n) * r, 0);
        base.coords.dims = 1;
        base.coords.x.resize(n);
        for (int i = 0; i < n; ++i) {
            base.coords.x[i] = static_cast<float>(static_cast<int>(rng() % 12) - 6) / 6.0f;
        }
        for (int j = 0; j < r; ++j) {
            const float cut = static_cast<float>(static_cast<int>(rng() % 11) - 5) / 6.0f;
            for (int i = 0; i < n; ++i) {
                const bool yea = (base.coords.x[i] < cut) != (rng() % 6 == 0);
                base.votes.code(i, j) = rng() % 7 == 0 ? 0 : yea ? 1 : 6;
            }
        }
        base.planes.midpoint.assign(r, 0.0f);
        base.line.codeBelow.assign(r, 1);
        base.line.codeAbove.assign(r, 6);
        base.errors.rollCalls = r;
        base.errors.flags.assign(static_cast<size_t>(n + 1) * r, 0);
        // The flags of each roll call's best cut along the start, as the passes
        // before the sharpening leave them.
        {
            std::vector<float> places(base.coords.x);
            std::vector<int> order(n);
            std::iota(order.begin(), order.end(), 0);
            rsort(places.data(), n, order.data());
            std::vector<float> x(n + 1);
            std::vector<int> v(n + 1), l(n + 1);
            CutpointWorkspace cw(n + 1);
            for (int j = 0; j < r; ++j) {
                int voters = 0;
                for (int i = 0; i < n; ++i) voters += vote::lineCode(base.votes.code(i, j)) != 9;
                if (voters == 0) continue;
                const CutpointList list = voterList(
                    n, order.data(), places.data(),
                    [&](int leg) { return vote::lineCode(base.votes.code(leg, j)); }, x.data(),
                    v.data(), l.data());
                const CutpointResult fit =
                    zav1pt(list, 0, j, base.errors.byLegislatorAndRollCall(), cw);
                base.planes.midpoint[j] = fit.cutpoint;
            }
        }
        for (unsigned threads : {1u, 3u}) {
            SharedTables counted = base, refitted = base;
            SharpenWorkspace a(counted, threads), b(refitted, threads);
            b.setShortcuts(false);
            for (int p = 2; p <= sharpenWindowLimit; ++p) {
                sharpen(p, counted, a);
                sharpen(p, refitted, b);
                ASSERT_EQ(0, std::memcmp(counted.coords.x.data(), refitted.coords.x.data(),
                                         sizeof(float) * n))
                    << "round " << round << " p " << p;
                ASSERT_EQ(0, std::memcmp(counted.planes.midpoint.data(),
                                         refitted.planes.midpoint.data(), sizeof(float) * r))
                    << "round " << round << " p " << p;
                ASSERT_EQ(counted.line.codeBelow, refitted.line.codeBelow);
                ASSERT_EQ(counted.line.codeAbove, refitted.line.codeAbove);
                ASSERT_EQ(counted.errors.flags, refitted.errors.flags)
                    << "round " << round << " p " << p;
            }
        }
    }
}

// The iterations a pass runs for a sequence of classified fractions, one per
// legislator phase.
int iterationsRun(const std::vector<float>& fractions) {
    TrelmStopRule rule;
    int iterations = 0;
    for (float f : fractions) {
        ++iterations;
        if (!rule.another(2 * iterations, f)) break;
    }
    return iterations;
}

TEST(TrelmStopRule, RunsThreeToEightIterations) {
    struct Case {
        const char* what;
        std::vector<float> fractions;
        int iterations;
    };
    const std::vector<Case> cases = {
        {"flat from the start: never before iteration 3, then one more",
         {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f},
         4},
        {"gain of at most 0.0001 from 2 to 3 stops after 4",
         {0.80f, 0.90f, 0.90005f, 0.95f, 0.96f, 0.97f, 0.98f, 0.99f},
         4},
        {"a fall counts as settled", {0.80f, 0.90f, 0.85f, 0.95f, 0.96f, 0.97f, 0.98f, 0.99f}, 4},
        {"never settles: eight iterations",
         {0.80f, 0.81f, 0.82f, 0.83f, 0.84f, 0.85f, 0.86f, 0.87f},
         8},
        {"settles between 5 and 6: stops after 7",
         {0.80f, 0.81f, 0.82f, 0.83f, 0.84f, 0.84f, 0.90f, 0.95f},
         7},
        {"settles between 7 and 8: the limit of 8 holds",
         {0.80f, 0.81f, 0.82f, 0.83f, 0.84f, 0.85f, 0.86f, 0.86f},
         8},
    };
    for (const Case& c : cases) EXPECT_EQ(iterationsRun(c.fractions), c.iterations) << c.what;
}

// What trelm leaves behind: its totals, positions, cutpoints, side codes, flags and
// report lines.
struct TrelmOutcome {
    TrelmTotals totals;
    std::vector<float> positions, cutpoints;
    std::vector<int> codeBelow, codeAbove;
    std::vector<uint8_t> flags;
    std::string console, summary, log;
};

TrelmOutcome runTrelm(const SharedTables& base, unsigned workers) {
    SharedTables t = base;
    std::ostringstream console, summary, log, results;
    ReportSinks sinks(console);
    sinks.attach(summary, log, results);
    TrelmWorkspace ws(t.nLegislators, t.nRollCalls, workers);
    TrelmOutcome out;
    out.totals = trelm(t, out.positions, sinks, ws);
    sinks.flush();
    out.cutpoints = t.line.lineCutpoint;
    out.codeBelow = t.line.codeBelow;
    out.codeAbove = t.line.codeAbove;
    out.flags = t.errors.flags;
    out.console = console.str();
    out.summary = summary.str();
    out.log = log.str();
    return out;
}

// trelm shares the roll calls and the legislators of each phase among its workers:
// a table big enough that every worker takes items, with noisy votes, absences and
// some one-sided roll calls, in one and two dimensions (whose report lines differ),
// must give the same positions, cutpoints, codes, flags, totals and lines bit for
// bit on one, two and three workers.
TEST(Trelm, SameResultsOnOneTwoAndThreeWorkers) {
    const int n = 240, r = 900;
    std::mt19937 rng(1879);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    SharedTables base;
    base.nLegislators = n;
    base.nRollCalls = r;
    base.votes.stride = r;
    base.votes.codes.assign(static_cast<size_t>(n) * r, 0);
    std::vector<float> truth(n);
    for (float& p : truth) p = unit(rng);
    for (int j = 0; j < r; ++j) {
        const float cut = 0.8f * unit(rng);
        const bool oneSided = j % 37 == 5;
        for (int i = 0; i < n; ++i) {
            const bool yea = oneSided || ((truth[i] < cut) != (rng() % 8 == 0));
            // Codes 1-3 are yeas and 4-6 nays; 0 and 7-9 no vote.
            base.votes.code(i, j) = rng() % 10 == 0 ? static_cast<int32_t>(rng() % 4 == 0 ? 9 : 0)
                                    : yea           ? static_cast<int32_t>(1 + rng() % 3)
                                                    : static_cast<int32_t>(4 + rng() % 3);
        }
    }
    base.firstCoordCopy.resize(n);
    for (int i = 0; i < n; ++i) base.firstCoordCopy[i] = 0.5f * (truth[i] + 0.6f * unit(rng));
    base.errors.rollCalls = r;
    base.errors.flags.assign(static_cast<size_t>(n + 1) * r, 0);
    for (int d : {1, 2}) {
        base.nDims = d;
        const TrelmOutcome one = runTrelm(base, 1);
        ASSERT_GE(one.totals.phases.size(), 6u);
        ASSERT_FALSE(one.console.empty());
        for (unsigned workers : {2u, 3u}) {
            const TrelmOutcome many = runTrelm(base, workers);
            const std::string what =
                "d " + std::to_string(d) + ", " + std::to_string(workers) + " workers";
            ASSERT_EQ(0,
                      std::memcmp(one.positions.data(), many.positions.data(), sizeof(float) * n))
                << what;
            ASSERT_EQ(0,
                      std::memcmp(one.cutpoints.data(), many.cutpoints.data(), sizeof(float) * r))
                << what;
            EXPECT_EQ(one.codeBelow, many.codeBelow) << what;
            EXPECT_EQ(one.codeAbove, many.codeAbove) << what;
            EXPECT_EQ(one.flags, many.flags) << what;
            EXPECT_EQ(one.totals.voteTotal, many.totals.voteTotal) << what;
            EXPECT_EQ(one.totals.majorityTotal, many.totals.majorityTotal) << what;
            ASSERT_EQ(one.totals.phases.size(), many.totals.phases.size()) << what;
            for (size_t p = 0; p < one.totals.phases.size(); ++p) {
                EXPECT_EQ(one.totals.phases[p].errors, many.totals.phases[p].errors) << what;
                EXPECT_EQ(one.totals.phases[p].votes, many.totals.phases[p].votes) << what;
            }
            EXPECT_EQ(one.console, many.console) << what;
            EXPECT_EQ(one.summary, many.summary) << what;
            EXPECT_EQ(one.log, many.log) << what;
        }
    }
}

TEST(OneDimensionalRanks, TiesShareTheirMeanPlace) {
    const float sorted[] = {0.1f, 0.1f, 0.3f};
    float rank[3];
    tiedRanks(sorted, 3, rank);
    EXPECT_FLOAT_EQ(rank[0], 1.5f);
    EXPECT_FLOAT_EQ(rank[1], 1.5f);
    EXPECT_FLOAT_EQ(rank[2], 3.0f);

    const float close[] = {0.5f, 0.500004f, 0.7f, 0.70002f};
    float r2[4];
    tiedRanks(close, 4, r2);
    EXPECT_FLOAT_EQ(r2[0], 1.5f);
    EXPECT_FLOAT_EQ(r2[1], 1.5f);
    EXPECT_FLOAT_EQ(r2[2], 3.0f);
    EXPECT_FLOAT_EQ(r2[3], 4.0f);
}

TEST(OneDimensionalRanks, CutpointRankPositions) {
    const float sorted[] = {0.1f, 0.1f, 0.3f};
    float rank[3];
    tiedRanks(sorted, 3, rank);
    struct Case {
        float cut;
        float want;
    };
    for (const Case& c : {Case{0.2f, 2.25f}, Case{-1.0f, 1.5f}, Case{0.5f, 3.0f}, Case{0.3f, 3.0f},
                          Case{0.1f, 1.5f}}) {
        EXPECT_FLOAT_EQ(cutpointRankPosition(sorted, rank, 3, c.cut), c.want) << c.cut;
    }
}

}  // namespace
}  // namespace zelk
