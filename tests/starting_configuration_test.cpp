// Tests of the start: the pair tables against their definition, quorix and the
// start coordinates.
#include "start/starting_configuration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "start/pair_tables.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

VoteMatrix makeVotes(const std::vector<std::vector<int32_t>>& rows) {
    VoteMatrix v;
    v.stride = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const auto& row : rows) v.codes.insert(v.codes.end(), row.begin(), row.end());
    return v;
}

// The pair tables straight from their definition, one ordered pair at a time.
void referencePairTables(const VoteMatrix& votes, int n, int r, const std::vector<float>& c,
                         std::vector<float>& s, std::vector<float>& a) {
    s.assign(static_cast<size_t>(n) * n, 0.0f);
    a.assign(static_cast<size_t>(n) * n, 0.0f);
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            int k = 0;
            int e = 0;
            double sum = 0.0;
            double all = 0.0;
            for (int i = 0; i < r; ++i) {
                const double product = static_cast<double>(c[x * r + i]) * c[y * r + i];
                all = all + product;
                if (votes.code(x, i) == 0 || votes.code(y, i) == 0) continue;
                ++k;
                if (votes.code(x, i) == votes.code(y, i)) ++e;
                sum = sum + product;
            }
            const size_t at = static_cast<size_t>(y) * n + x;
            if (k > 0) {
                s[at] = static_cast<float>(sum / k);
                const double share = 1.0 - static_cast<double>(e) / k;
                a[at] = static_cast<float>(share * share);
            } else {
                s[at] = static_cast<float>(all / r);
                a[at] = 0.25f;
            }
        }
    }
}

struct PairResult {
    std::vector<float> s, a;
};

PairResult computePairs(const VoteMatrix& votes, int n, int r, const CentredVotes& c,
                        PairTablePath path, unsigned workers) {
    PairResult out;
    out.s.assign(static_cast<size_t>(n) * n, -7.0f);
    out.a.assign(static_cast<size_t>(n) * n, -7.0f);
    PairTableWorkspace ws(n, r);
    WorkerPool pool(workers);
    pairTables(votes, n, r, c, out.s.data(), out.a.data(), ws, pool, path);
    return out;
}

PairResult computePairs(const VoteMatrix& votes, int n, int r, const std::vector<float>& c,
                        PairTablePath path, unsigned workers) {
    return computePairs(votes, n, r, CentredVotes{c.data(), nullptr, 0.0f}, path, workers);
}

bool sameBits(const std::vector<float>& x, const std::vector<float>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

// Random codes: about one in five a non-vote, the odd code 10 (equal between some
// legislators), and, with three legislators or more, legislators 1 and 3 (0-based
// 0 and 2) voting on disjoint halves, so that they have no common roll call.
VoteMatrix randomVotes(int n, int r, std::mt19937& gen) {
    std::vector<std::vector<int32_t>> rows(n, std::vector<int32_t>(r));
    std::uniform_int_distribution<int> pick(0, 9);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < r; ++i) {
            const int u = pick(gen);
            rows[j][i] = u < 2 ? 0 : (u < 6 ? 1 : 6);
            if (j % 4 == 1 && u == 9) rows[j][i] = 10;
        }
    if (n >= 3) {
        for (int i = 0; i < r; ++i) {
            if (i < r / 2)
                rows[2][i] = 0;
            else
                rows[0][i] = 0;
        }
    }
    return makeVotes(rows);
}

TEST(PairTables, ThreeLegislatorsAndAPairWithoutCommonVotes) {
    // Legislators 1-3 as in the definition; legislator 4 votes only on roll call 2,
    // where legislator 3 did not vote.
    const VoteMatrix votes = makeVotes({{1, 1}, {1, 6}, {6, 0}, {0, 1}});
    const std::vector<float> c = {0.5f, 0.25f, 0.5f, -0.75f, -0.5f, 0.125f, -0.25f, 0.25f};
    for (PairTablePath path : {PairTablePath::Fastest, PairTablePath::Portable}) {
        const PairResult p = computePairs(votes, 4, 2, c, path, 1);
        const auto A = [&](int x, int y) { return p.a[(y - 1) * 4 + (x - 1)]; };
        const auto S = [&](int x, int y) { return p.s[(y - 1) * 4 + (x - 1)]; };
        EXPECT_EQ(A(1, 2), 0.25f);
        EXPECT_EQ(A(1, 3), 1.0f);
        EXPECT_EQ(A(2, 3), 1.0f);
        EXPECT_EQ(A(3, 4), 0.25f);
        EXPECT_EQ(A(1, 4), 0.0f);
        for (int x = 1; x <= 4; ++x) EXPECT_EQ(A(x, x), 0.0f);
        EXPECT_EQ(S(1, 2), static_cast<float>((0.5 * 0.5 + 0.25 * -0.75) / 2));
        EXPECT_EQ(S(1, 3), 0.5f * -0.5f);
        // No common roll call: the mean product over both roll calls, non-vote included.
        EXPECT_EQ(S(3, 4), static_cast<float>((-0.5 * -0.25 + 0.125 * 0.25) / 2));
        for (int x = 1; x <= 4; ++x)
            for (int y = 1; y <= 4; ++y) {
                EXPECT_EQ(A(x, y), A(y, x));
                EXPECT_EQ(S(x, y), S(y, x));
            }
    }
}

// Random tables with non-votes, the odd code 10 (equal between some legislators),
// a pair of legislators without a common roll call and awkward sizes around the
// tile and block edges: both paths, on one worker or several, must give the
// definition's values bit for bit.
TEST(PairTables, FastAndPortablePathsMatchTheDefinitionBitForBit) {
    std::mt19937 gen(20240611);
    struct Size {
        int n, r;
    };
    for (Size size : {Size{1, 5}, Size{5, 63}, Size{13, 64}, Size{17, 129}, Size{50, 300},
                      Size{26, 1100}, Size{200, 70}}) {
        const int n = size.n;
        const int r = size.r;
        const VoteMatrix votes = randomVotes(n, r, gen);
        std::vector<float> c(static_cast<size_t>(n) * r);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (float& x : c) x = value(gen);
        for (size_t i = 0; i < c.size(); i += 7) c[i] = 0.0f;

        std::vector<float> wantS, wantA;
        referencePairTables(votes, n, r, c, wantS, wantA);
        for (PairTablePath path : {PairTablePath::Fastest, PairTablePath::Portable}) {
            for (unsigned workers : {1u, 2u, 5u}) {
                const PairResult got = computePairs(votes, n, r, c, path, workers);
                EXPECT_TRUE(sameBits(got.s, wantS))
                    << "S differs, n=" << n << " r=" << r << " workers=" << workers;
                EXPECT_TRUE(sameBits(got.a, wantA))
                    << "A differs, n=" << n << " r=" << r << " workers=" << workers;
            }
        }
        if (n >= 3) {
            EXPECT_EQ(wantA[2 * n + 0], 0.25f);
        }
    }
}

// The centred votes formed block by block from the yea shares give the tables of
// the whole centred table, on one worker or several. The shares include 0 and 1
// (a nay or a yea centred to a signed zero) and the sizes cross tile and block
// edges, with a pair without a common roll call, whose sums take the filled
// non-votes.
TEST(PairTables, CentredPerBlockMatchesTheWholeTable) {
    std::mt19937 gen(77);
    struct Size {
        int n, r;
    };
    for (Size size : {Size{3, 7}, Size{25, 513}, Size{40, 1300}}) {
        const int n = size.n;
        const int r = size.r;
        const VoteMatrix votes = randomVotes(n, r, gen);
        std::uniform_real_distribution<float> share(0.0f, 1.0f);
        std::vector<float> yeaShare(static_cast<size_t>(r));
        for (float& p : yeaShare) p = share(gen);
        yeaShare[0] = 0.0f;
        yeaShare[r - 1] = 1.0f;
        const float fill = 0.6180339f;
        std::vector<float> whole(static_cast<size_t>(n) * r);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < r; ++j)
                whole[static_cast<size_t>(i) * r + j] =
                    centredVote(votes.code(i, j), yeaShare[j], fill);
        std::vector<float> wantS, wantA;
        referencePairTables(votes, n, r, whole, wantS, wantA);
        for (PairTablePath path : {PairTablePath::Fastest, PairTablePath::Portable}) {
            for (unsigned workers : {1u, 3u}) {
                const PairResult got = computePairs(
                    votes, n, r, CentredVotes{nullptr, yeaShare.data(), fill}, path, workers);
                EXPECT_TRUE(sameBits(got.s, wantS))
                    << "S differs, n=" << n << " r=" << r << " workers=" << workers;
                EXPECT_TRUE(sameBits(got.a, wantA))
                    << "A differs, n=" << n << " r=" << r << " workers=" << workers;
            }
        }
    }
}

// Legislators on a line, every roll call cutting between two neighbours: the
// squared disagreement shares are squared distances on the line, so the leading
// eigenvector of the double-centred table is the centred line itself and the other
// eigenvalues vanish.
TEST(Quorix, PerfectScaleGivesTheLineAsLeadingEigenvector) {
    const int n = 8;
    const int r = 14;
    std::vector<std::vector<int32_t>> rows(n, std::vector<int32_t>(r));
    for (int i = 0; i < r; ++i) {
        const int cut = i % (n - 1);  // legislators 0..cut vote yea
        for (int j = 0; j < n; ++j) rows[j][i] = j <= cut ? 1 : 6;
    }
    const VoteMatrix votes = makeVotes(rows);
    testing::TempDir dir;
    std::ostringstream console;
    ReportSinks sinks(console);
    sinks.open(dir.path());
    std::vector<float> values, vectors;
    QuorixWorkspace ws(n, r);
    quorix(votes, n, r, 2, values, vectors, sinks, ws);
    ASSERT_EQ(values.size(), static_cast<size_t>(n));
    ASSERT_EQ(vectors.size(), static_cast<size_t>(n) * n);
    for (int k = 1; k < n; ++k) EXPECT_LE(values[k - 1], values[k]);
    EXPECT_GT(values[n - 1], 0.1f);
    for (int k = 0; k < n - 1; ++k) EXPECT_NEAR(values[k], 0.0f, 1e-5f);
    const float* lead = vectors.data() + static_cast<size_t>(n - 1) * n;
    double norm = 0.0;
    for (int j = 0; j < n; ++j) norm += (j - 3.5) * (j - 3.5);
    const double sign = lead[0] < 0 ? -1.0 : 1.0;
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(lead[j] * sign, -(j - 3.5) / std::sqrt(norm), 1e-5) << "legislator " << j;
}

// Start eigenvectors of four legislators (columns ascending): coordinate 1 is
// column 4, coordinate 2 column 3.
SharedTables startTables(int d, float firstOfLegislator2, float secondOfLegislator3) {
    SharedTables t;
    t.nLegislators = 4;
    t.nRollCalls = 1;
    t.nDims = d;
    t.startEigenvectors = {0.1f,
                           0.2f,
                           0.3f,
                           0.4f,
                           -0.5f,
                           0.6f,
                           -0.7f,
                           0.8f,
                           0.9f,
                           -1.0f,
                           secondOfLegislator3,
                           1.2f,  //
                           -1.3f,
                           firstOfLegislator2,
                           1.5f,
                           -1.6f};
    return t;
}

TEST(StartCoordinates, PolarityOfTheFirstTwoDimensions) {
    struct Case {
        int d;
        float first, second;  // coordinate 1 of legislator 2, coordinate 2 of legislator 3
        bool flipFirst, flipSecond;
    };
    const Case cases[] = {
        {2, 0.25f, 0.5f, true, false},    {2, -0.25f, -0.5f, false, true},
        {2, 0.0f, 0.0f, false, false},    {2, 0.25f, -0.5f, true, true},
        {1, -0.25f, -0.5f, false, false}, {1, 0.25f, -0.5f, true, false},
        {3, 0.25f, -0.5f, true, true},
    };
    for (const Case& c : cases) {
        SharedTables t = startTables(c.d, c.first, c.second);
        const std::vector<float> before = t.startEigenvectors;
        testing::TempDir dir;
        std::ostringstream console;
        ReportSinks sinks(console);
        sinks.open(dir.path());
        startCoordinates(t, 2, 3, sinks);
        ASSERT_EQ(t.coords.dims, c.d);
        ASSERT_EQ(t.coords.x.size(), static_cast<size_t>(4 * c.d));
        for (int col = 0; col < 4; ++col) {
            const bool flipped = (col == 3 && c.flipFirst) || (col == 2 && c.flipSecond);
            for (int j = 0; j < 4; ++j) {
                const float want = flipped ? -before[col * 4 + j] : before[col * 4 + j];
                EXPECT_EQ(t.startEigenvector(j, col), want) << "d=" << c.d << " col " << col;
            }
        }
        for (int k = 0; k < c.d; ++k)
            for (int j = 0; j < 4; ++j) EXPECT_EQ(t.coords.at(j, k), t.startEigenvector(j, 3 - k));
        ASSERT_EQ(t.firstCoordCopy.size(), 4u);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t.firstCoordCopy[j], t.coords.at(j, 0));
        EXPECT_LE(t.coords.at(1, 0), 0.0f);
        if (c.d >= 2) {
            EXPECT_GE(t.coords.at(2, 1), 0.0f);
        }
    }
}

// Report lines of a run of quorix or of the follow-up, captured from the console and
// the log file.
struct Captured {
    std::vector<std::string> console, log;
};

template <class F>
Captured capture(F&& body) {
    testing::TempDir dir;
    std::ostringstream out;
    {
        ReportSinks sinks(out);
        sinks.open(dir.path());
        body(sinks);
        sinks.flush();
    }
    return {testing::lines(out.str()),
            testing::lines(testing::readFile(dir.path() / "ZELK23.DAT"))};
}

TEST(Quorix, ReportLines) {
    // The perfect scale again: every yea share averages one half.
    const int n = 8;
    const int r = 14;
    std::vector<std::vector<int32_t>> rows(n, std::vector<int32_t>(r));
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < n; ++j) rows[j][i] = j <= i % (n - 1) ? 1 : 6;
    const VoteMatrix votes = makeVotes(rows);
    std::vector<float> values, vectors;
    QuorixWorkspace ws(n, r);
    const Captured c =
        capture([&](ReportSinks& s) { quorix(votes, n, r, 3, values, vectors, s, ws); });
    const std::string routine =
        " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=    3    8    0     0";
    // Console: statistics, the two routine lines, one table row per legislator (n < 20).
    ASSERT_EQ(c.console.size(), 3u + n);
    EXPECT_EQ(c.console[0], "    0.5000    0.5000    0.5000");
    EXPECT_EQ(c.console[1], routine);
    EXPECT_EQ(c.console[2], routine);
    for (int k = 1; k <= n; ++k) {
        ASSERT_EQ(c.console[2 + k].size(), 64u);
        EXPECT_EQ(c.console[2 + k].substr(0, 4), std::string(3, ' ') + char('0' + k));
    }
    EXPECT_EQ(c.console[3].substr(4, 10), "    0.8571");  // 42 / 49
    EXPECT_EQ(c.log, c.console);
}

// quorix on several workers (the pair tables shared, the two decompositions side
// by side) writes the same eigenvalues, eigenvectors and report lines, bit for
// bit and in the same order, as on one.
TEST(Quorix, SameResultsOnAnyNumberOfWorkers) {
    std::mt19937 gen(4242);
    const int n = 61;
    const int r = 700;
    const VoteMatrix votes = randomVotes(n, r, gen);
    std::vector<float> oneValues, oneVectors;
    QuorixWorkspace one(n, r, 1);
    const Captured want =
        capture([&](ReportSinks& s) { quorix(votes, n, r, 2, oneValues, oneVectors, s, one); });
    ASSERT_EQ(want.console.size(), 23u);
    for (unsigned workers : {2u, 3u}) {
        std::vector<float> values, vectors;
        QuorixWorkspace ws(n, r, workers);
        const Captured got =
            capture([&](ReportSinks& s) { quorix(votes, n, r, 2, values, vectors, s, ws); });
        EXPECT_TRUE(sameBits(values, oneValues)) << workers << " workers";
        EXPECT_TRUE(sameBits(vectors, oneVectors)) << workers << " workers";
        EXPECT_EQ(got.console, want.console) << workers << " workers";
        EXPECT_EQ(got.log, want.log) << workers << " workers";
    }
}

TEST(StartCoordinates, MeansAndCrossProductLines) {
    SharedTables t;
    t.nLegislators = 4;
    t.nDims = 2;
    t.startEigenvectors.assign(16, 0.0f);
    const float second[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    const float first[4] = {0.5f, -0.5f, 0.5f, 0.5f};
    for (int j = 0; j < 4; ++j) {
        t.startEigenvectors[2 * 4 + j] = second[j];
        t.startEigenvectors[3 * 4 + j] = first[j];
    }
    const Captured c = capture([&](ReportSinks& s) { startCoordinates(t, 2, 1, s); });
    EXPECT_EQ(c.console, std::vector<std::string>{" COORDINATE MEANS  0.250  0.000"});
    EXPECT_EQ(c.log, (std::vector<std::string>{"   1  1.000 -0.500", "   2 -0.500  1.000"}));
}

}  // namespace
}  // namespace zelk
