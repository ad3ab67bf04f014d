// Tests of screening: which legislators and roll calls are kept, and its lines.
#include "driver/screening.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support.hpp"

namespace zelk {
namespace {

using zelk::testing::TempDir;

// A screening fixture: rows of vote codes given as strings of digits.
struct Screened {
    SharedTables tables;
    std::ostringstream console;
    TempDir dir;
    ReportSinks sinks{console};

    Screened(const std::vector<std::string>& rows, float cutoff, int minVotes) {
        const int r = static_cast<int>(rows[0].size());
        tables.nLegislators = static_cast<int>(rows.size());
        tables.nRollCalls = r;
        tables.votes.stride = r;
        tables.votes.idChars = 2;
        for (size_t i = 0; i < rows.size(); ++i) {
            for (char ch : rows[i]) tables.votes.codes.push_back(ch == 'X' ? 10 : ch - '0');
            tables.votes.identifiers.push_back('A');
            tables.votes.identifiers.push_back(static_cast<char>('a' + i));
        }
        sinks.open(dir.path());
        clean(cutoff, minVotes, tables, sinks);
        sinks.flush();
    }
    std::string log() { return zelk::testing::readFile(dir.path() / "ZELK23.DAT"); }
};

TEST(Screening, KeepsByStrictThresholdsAndRecodes) {
    // Legislator 1 has 3 yea-plus-nay votes (= minVotes, dropped); codes 7-9 and 0
    // count as neither.
    const Screened s({"1140799", "2356001", "4561234", "6X16123"}, 0.005f, 3);
    EXPECT_EQ(s.tables.nLegislators, 3);
    EXPECT_EQ(s.tables.votes.identifier(0)[1], 'b');
    // Columns 5 and 6 hold yeas only (judged on every row as read) and are dropped.
    ASSERT_EQ(s.tables.nRollCalls, 5);
    EXPECT_EQ(s.tables.votes.rollCallSource, (std::vector<int32_t>{1, 2, 3, 4, 7}));
    const std::vector<int32_t> row0(s.tables.votes.row(0), s.tables.votes.row(0) + 5);
    EXPECT_EQ(row0, (std::vector<int32_t>{1, 1, 6, 6, 1}));
    const std::vector<int32_t> row2(s.tables.votes.row(2), s.tables.votes.row(2) + 5);
    EXPECT_EQ(row2, (std::vector<int32_t>{6, 10, 1, 6, 1}));
    EXPECT_EQ(s.tables.votes.yeaCount[0], 1);
    EXPECT_EQ(s.tables.votes.nayCount[0], 2);
}

TEST(Screening, CutoffComparesWithTheSinglePrecisionConstant) {
    // 1 nay among 200 votes is a share of exactly 0.005: kept, since 0.005f < 0.005.
    // 1 of 40 is exactly 0.025: dropped under 0.025f, which lies above 0.025.
    // A third roll call, 2 of 40, is kept by both.
    std::vector<std::string> rows(200, std::string("111"));
    rows[0] = "666";
    rows[1][2] = '6';
    for (int i = 40; i < 200; ++i) rows[i][1] = rows[i][2] = '0';
    const Screened a(rows, 0.005f, 0);
    EXPECT_EQ(a.tables.nRollCalls, 3);
    const Screened b(rows, 0.025f, 0);
    ASSERT_EQ(b.tables.nRollCalls, 1);
    EXPECT_EQ(b.tables.votes.rollCallSource[0], 3);
}

TEST(Screening, LopsidednessBinsUseTheSinglePrecisionBounds) {
    // Majorities of 11, 13 and 19 out of 20 and 7, 9 out of 10.
    auto column = [](int yeas, int total) {
        std::string c(20, '0');
        for (int i = 0; i < total; ++i) c[i] = i < yeas ? '1' : '6';
        return c;
    };
    const std::vector<std::string> cols = {column(11, 20), column(13, 20), column(19, 20),
                                           column(7, 10), column(9, 10)};
    std::vector<std::string> rows(20, std::string(5, '0'));
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 20; ++i) rows[i][j] = cols[j][i];
    Screened s(rows, 0.005f, 0);
    const std::string log = s.log();
    EXPECT_NE(log.find("   1 50 - 55       1  0.200"), std::string::npos) << log;
    EXPECT_NE(log.find("   4 66 - 70       1  0.200"), std::string::npos) << log;
    EXPECT_NE(log.find("   5 71 - 75       1  0.200"), std::string::npos) << log;
    EXPECT_NE(log.find("   9 91 - 95       1  0.200"), std::string::npos) << log;
    EXPECT_NE(log.find("  10 96 - 99.5     1  0.200"), std::string::npos) << log;
    EXPECT_NE(log.find(" AVERAGE MAJORITY MARGIN=       59      80  0.73750"), std::string::npos)
        << log;
}

TEST(Screening, BinFractionKeepsTheReciprocalInDoublePrecision) {
    // 9 of 80 kept roll calls in one bin: 0.1125 computed in double rounds to a
    // single just below it (0.112); a single-precision reciprocal would give 0.113.
    std::vector<std::string> rows(20, std::string(80, '1'));
    for (int j = 0; j < 80; ++j) {
        const int nays = j < 9 ? 9 : 1;
        for (int i = 0; i < nays; ++i) rows[i][j] = '6';
    }
    Screened s(rows, 0.005f, 0);
    EXPECT_EQ(s.tables.nRollCalls, 80);
    const std::string log = s.log();
    EXPECT_NE(log.find("   1 50 - 55       9  0.112"), std::string::npos) << log;
}

TEST(Screening, NothingKeptShowsZeroCounts) {
    Screened s({"11", "66"}, 0.005f, 5);
    EXPECT_EQ(s.tables.nLegislators, 0);
    EXPECT_EQ(s.tables.nRollCalls, 0);
    const auto lines = zelk::testing::lines(s.log());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              " ROLL-CALLS READ=       2  NUMBER REJECTED=       0  NUMBER ACCEPTED=       0  "
              "CUTOFF= 0.005");
    EXPECT_EQ(lines[1],
              " LEGISLATORS READ=   2  NUMBER REJECTED=   2  NUMBER ACCEPTED=   0  CUTOFF=   5");
}

}  // namespace
}  // namespace zelk
