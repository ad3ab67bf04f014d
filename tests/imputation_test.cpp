// Tests of the imputation of missing votes from the nearest neighbours.
#include "start/imputation.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "test_support.hpp"

namespace zelk {
namespace {

constexpr int Y = 1;
constexpr int N = 6;

// n legislators on the leading eigenvector at 0.1 apart (the second is 0 for all),
// so that legislator 1 sees the others nearest first in their own order. The
// remaining columns hold values that would reverse that order if they were used.
// votes[k] is legislator k+1's row; legislator 1 (row 0) did not vote anywhere.
SharedTables lineTables(const std::vector<std::vector<int32_t>>& votes) {
    SharedTables t;
    const int n = static_cast<int>(votes.size());
    const int r = static_cast<int>(votes[0].size());
    t.nLegislators = n;
    t.nRollCalls = r;
    t.nDims = 2;
    t.votes.stride = r;
    for (const auto& row : votes) t.votes.codes.insert(t.votes.codes.end(), row.begin(), row.end());
    t.startEigenvectors.assign(static_cast<size_t>(n) * n, 0.0f);
    for (int k = 0; k < n; ++k) {
        t.startEigenvectors[static_cast<size_t>(n - 1) * n + k] = 0.1f * k;
        for (int col = 0; col + 2 < n; ++col)
            t.startEigenvectors[static_cast<size_t>(col) * n + k] = 10.0f * (n - k);
    }
    return t;
}

std::vector<int32_t> impute(const SharedTables& t, int* nonVotes, std::string* console = nullptr,
                            std::string* log = nullptr, unsigned workers = 1) {
    testing::TempDir dir;
    std::ostringstream out;
    std::vector<int8_t> imputed;
    {
        ReportSinks sinks(out);
        sinks.open(dir.path());
        ImputationWorkspace ws(t.nLegislators, workers);
        *nonVotes = imputeMissingVotes(t, imputed, sinks, ws);
        sinks.flush();
    }
    if (console) *console = out.str();
    if (log) *log = testing::readFile(dir.path() / "ZELK23.DAT");
    return std::vector<int32_t>(imputed.begin(), imputed.end());
}

TEST(Imputation, NeighbourWalk) {
    // One roll call per case; the list gives neighbours 2 to 12 (legislators 2-12).
    struct Case {
        const char* what;
        std::vector<int32_t> neighbours;
        int32_t want;
    };
    const Case cases[] = {
        {"2-6 yea nay yea nay nay: stops after the sixth", {Y, N, Y, N, N, Y, Y, Y, Y, Y, Y}, N},
        {"2-5 yea nay yea nay, sixth yea: stops there", {Y, N, Y, N, Y, N, N, N, N, N, N}, Y},
        {"tie within the ten nearest", {Y, N, 0, 0, 0, 0, 0, 0, 0, N, N}, Y},
        {"no vote within the ten nearest", {0, 0, 0, 0, 0, 0, 0, 0, 0, N, N}, Y},
        {"first five without a vote: on until two votes", {0, 0, 0, 0, N, Y, Y, N, N, N, N}, Y},
        {"two votes before the sixth do not stop the walk", {N, N, Y, Y, Y, N, N, N, N, N, N}, Y},
    };
    const int r = static_cast<int>(std::size(cases));
    std::vector<std::vector<int32_t>> votes(12, std::vector<int32_t>(r, 0));
    for (int i = 0; i < r; ++i)
        for (int k = 0; k < 11; ++k) votes[k + 1][i] = cases[i].neighbours[k];
    const SharedTables t = lineTables(votes);

    int nonVotes = 0;
    const std::vector<int32_t> imputed = impute(t, &nonVotes);
    ASSERT_EQ(imputed.size(), static_cast<size_t>(12 * r));
    for (int i = 0; i < r; ++i) EXPECT_EQ(imputed[i], cases[i].want) << cases[i].what;

    int zeros = 0;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < r; ++i) {
            const int32_t code = votes[j][i];
            const int32_t got = imputed[static_cast<size_t>(j) * r + i];
            if (code == 0) {
                ++zeros;
                EXPECT_TRUE(got == Y || got == N) << "legislator " << j + 1 << " roll call " << i;
            } else {
                EXPECT_EQ(got, code);
            }
        }
    EXPECT_EQ(nonVotes, zeros);
}

TEST(Imputation, FewerThanTenLegislatorsEndAtTheLast) {
    // Neighbours 2-4: nay, yea, nay; the walk ends at the fourth, 2 nays to 1 yea.
    const SharedTables t = lineTables({{0, Y}, {N, Y}, {Y, Y}, {N, N}});
    int nonVotes = 0;
    const std::vector<int32_t> imputed = impute(t, &nonVotes);
    EXPECT_EQ(imputed[0], N);
    EXPECT_EQ(imputed[1], Y);
    EXPECT_EQ(nonVotes, 1);
}

TEST(Imputation, ReportLineCountsTheScreenedTable) {
    SharedTables t = lineTables({{0, Y, 0}, {N, Y, Y}, {Y, 0, N}});
    // Cells beyond the screened columns are not counted.
    t.nRollCalls = 2;
    int nonVotes = 0;
    std::string console, log;
    impute(t, &nonVotes, &console, &log);
    EXPECT_EQ(nonVotes, 2);
    const std::string line = " TOTAL NONMISSING AND MISSING OBSERVATIONS       4       2\n";
    EXPECT_EQ(console, line);
    EXPECT_EQ(log, line);
}

// The legislators shared among workers: the same table, count and lines as on one
// thread, on a table with non-votes scattered over most rows and eigenvector
// coordinates that tie.
TEST(Imputation, AnyNumberOfWorkersGivesTheSameTable) {
    const int n = 97, r = 40;
    std::vector<std::vector<int32_t>> votes(n, std::vector<int32_t>(r));
    uint32_t state = 99;
    for (auto& row : votes) {
        for (int32_t& v : row) {
            state = state * 1664525u + 1013904223u;
            const uint32_t k = (state >> 16) % 7;
            v = k < 3 ? Y : k < 6 ? N : 0;
        }
    }
    SharedTables t = lineTables(votes);
    for (int k = 0; k < n; ++k) {
        t.startEigenvectors[static_cast<size_t>(n - 1) * n + k] = 0.05f * static_cast<float>(k % 9);
        t.startEigenvectors[static_cast<size_t>(n - 2) * n + k] = 0.1f * static_cast<float>(k % 4);
    }
    int oneCount = 0;
    std::string oneConsole;
    const std::vector<int32_t> one = impute(t, &oneCount, &oneConsole);
    for (const unsigned workers : {2u, 3u, 8u}) {
        int count = 0;
        std::string console;
        EXPECT_EQ(impute(t, &count, &console, nullptr, workers), one) << workers;
        EXPECT_EQ(count, oneCount);
        EXPECT_EQ(console, oneConsole);
    }
    EXPECT_GT(oneCount, n * r / 10);
}

}  // namespace
}  // namespace zelk
