// A run held in memory: the table it is handed is checked as a vote file is, a
// failed run is one line on the error stream with no file written, and the results
// name the kept rows and columns of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/errors.hpp"
#include "driver/run.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

// Twelve legislators on a line, twenty roll calls cut along it, no errors; row 3
// votes too little to be kept and column 5 is unanimous.
RunInput lineInput() {
    RunInput in;
    RunSettings& s = in.settings;
    s.voteFileName = "senate";
    s.title = "a line";
    s.nDims = 2;
    s.nRollCalls = 20;
    s.nIterations = 3;
    s.nIdChars = 3;
    s.minVotes = 5;
    s.minorityCutoff = 0.05f;
    s.voteRecordFormat = "(3A1,20I1)";
    s.legislatorRecordFormat = "(I5,1X,3A1,2I5,30F8.3)";
    for (int i = 0; i < 12; ++i) {
        const char id[3] = {'L', static_cast<char>('1' + i / 10), static_cast<char>('0' + i % 10)};
        in.identifiers.insert(in.identifiers.end(), id, id + 3);
        for (int j = 0; j < 20; ++j) {
            int code = i <= (j % 10) + 1 ? 1 : 6;
            if (j == 4) code = 1;
            if (i == 2 && j > 2) code = 9;
            in.codes.push_back(code);
        }
    }
    return in;
}

struct Outcome {
    int status;
    std::string errors;
    RunResults results;
    std::string records;  // ZELK25
};

Outcome run(const RunInput& input, const std::filesystem::path& dir) {
    Outcome out;
    const zelk::testing::QuietRun run = zelk::testing::quietRun(
        dir, 17,
        [&](RunOptions& options) {
            options.input = &input;
            options.results = &out.results;
        },
        zelk::testing::Reports::inMemory);
    out.status = run.status;
    out.errors = run.errors;
    out.records = run.results;
    return out;
}

TEST(MemoryRun, ResultsNameTheKeptRowsAndColumns) {
    zelk::testing::TempDir dir;
    const Outcome out = run(lineInput(), dir.path());
    ASSERT_EQ(out.status, exitNormal) << out.errors;
    const RunResults& r = out.results;
    EXPECT_EQ(r.seed, 17);
    EXPECT_EQ(r.legislatorsRead, 12);
    EXPECT_EQ(r.rollCallsRead, 20);
    std::vector<int> rows = {1, 2};
    for (int i = 4; i <= 12; ++i) rows.push_back(i);
    EXPECT_EQ(r.legislatorSource, rows);
    ASSERT_EQ(r.rollCallSource.size(), 19u);
    EXPECT_EQ(r.rollCallSource[4], 6);  // column 5 is dropped
    EXPECT_EQ(r.coords.size(), 2 * rows.size());
    EXPECT_EQ(r.normal.size(), 2 * r.rollCallSource.size());
    EXPECT_EQ(r.regionExtent.size(), rows.size());
    // With reports in memory nothing is written to the working directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // Every vote of a perfect line is classified.
    EXPECT_EQ(r.fit.back().errors, 0);
    EXPECT_EQ(r.fit.back().classified, 1.0f);
}

// The place by rank (one dimension) and the legislators on either side of each plane
// (more) are the figures of the results file's records.
TEST(MemoryRun, PositionsAndSidesAreThoseOfTheRecords) {
    for (int dims : {1, 2}) {
        SCOPED_TRACE(dims);
        RunInput input = lineInput();
        input.settings.nDims = dims;
        zelk::testing::TempDir dir;
        const Outcome out = run(input, dir.path());
        ASSERT_EQ(out.status, exitNormal) << out.errors;
        const RunResults& r = out.results;
        const std::vector<std::string> lines = zelk::testing::lines(out.records);
        if (dims == 1) {
            // The first block of legislator records is in rank order: record k names
            // the legislator at position k.
            ASSERT_EQ(r.position.size(), r.legislatorSource.size());
            for (size_t i = 0; i < r.position.size(); ++i) {
                // Row i of lineInput is named L, then '1' + i / 10, then i % 10.
                const int row = r.legislatorSource[i] - 1;
                const char id[4] = {'L', static_cast<char>('1' + row / 10),
                                    static_cast<char>('0' + row % 10), '\0'};
                const std::string& line = lines.at(static_cast<size_t>(r.position[i]));
                EXPECT_EQ(line.compare(6, 3, id), 0) << line;
            }
            EXPECT_TRUE(r.below.empty());
        } else {
            ASSERT_EQ(r.below.size(), r.rollCallSource.size());
            for (int j = 0; j < static_cast<int>(r.below.size()); ++j) {
                char head[32];
                std::snprintf(head, sizeof head, "%5d%5d", j + 1, r.rollCallSource[j]);
                const std::string want(head);
                const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
                    return l.size() >= want.size() &&
                           std::equal(want.begin(), want.end(), l.begin());
                });
                ASSERT_NE(line, lines.end()) << head;
                EXPECT_EQ(std::atoi(line->c_str() + 22), r.below[j]) << *line;
                EXPECT_EQ(std::atoi(line->c_str() + 26), r.above[j]) << *line;
            }
            EXPECT_TRUE(r.position.empty());
        }
    }
}

TEST(MemoryRun, ABadTableIsOneLineAndNoResult) {
    struct Case {
        const char* what;
        void (*spoil)(RunInput&);
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"code out of range", [](RunInput& in) { in.codes[2 * 20 + 7] = 12; }, exitBadInput,
         "zelk: vote table row 3, column 8: code 12 is not a vote code from 0 to 9\n"},
        {"negative code", [](RunInput& in) { in.codes[0] = -1; }, exitBadInput,
         "zelk: vote table row 1, column 1: code -1 is not a vote code from 0 to 9\n"},
        {"ragged codes", [](RunInput& in) { in.codes.pop_back(); }, exitBadInput,
         "zelk: vote table of 239 codes and 36 identifier characters does not hold whole "
         "rows of 20 codes and 3 identifier characters\n"},
        {"identifiers short", [](RunInput& in) { in.identifiers.pop_back(); }, exitBadInput,
         "zelk: vote table of 240 codes and 35 identifier characters does not hold whole "
         "rows of 20 codes and 3 identifier characters\n"},
        {"no rows",
         [](RunInput& in) {
             in.codes.clear();
             in.identifiers.clear();
         },
         exitBadInput, "zelk: vote table senate holds no complete record\n"},
        {"too many dimensions", [](RunInput& in) { in.settings.nDims = 26; }, exitLimit,
         "zelk: ZELKSTRT_2006.DAT line 3: nDims 26 exceeds the limit of 25 dimensions\n"},
    };
    for (const Case& c : cases) {
        RunInput input = lineInput();
        c.spoil(input);
        zelk::testing::TempDir dir;
        const Outcome out = run(input, dir.path());
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_EQ(out.errors, c.message) << c.what;
        EXPECT_TRUE(out.results.coords.empty()) << c.what;
    }
}

}  // namespace
}  // namespace zelk
