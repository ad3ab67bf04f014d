// The long layout read from rows in memory (the R package's data frames) against
// the import of the same rows from a CSV file: the same legislators, roll calls and
// vote digits, and the same faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/csv.hpp"
#include "io/import.hpp"
#include "test_support.hpp"

namespace zelk::io {
namespace {

namespace fs = std::filesystem;

const char* const longCsv =
    "id,vote_id,code,party\n"
    "b,v1,Y,R\n"
    "a,v1,N,D\n"
    "b,v2,N,R\n"
    "c,v2,Y,D\n"
    "a,v3,,D\n"
    "c,v1,Y,D\n";

ImportOptions longOptions(const fs::path& votes) {
    ImportOptions o;
    o.layout = Layout::Long;
    o.votes = votes;
    o.dims = 1;
    o.minVotes = 1;
    o.yea = {"Y"};
    o.nay = {"N"};
    o.missing = {""};
    return o;
}

TEST(LongVotes, RowsInMemoryReadAsTheImportReadsTheFile) {
    zelk::testing::TempDir dir;
    zelk::testing::writeFile(dir.path() / "votes.csv", longCsv);
    importVotes(longOptions(dir.path() / "votes.csv"), dir.path() / "run");
    const CsvTable table = readCsv(dir.path() / "votes.csv");
    const LongVotes votes = readLongVotes(table, longOptions(dir.path() / "votes.csv"));

    EXPECT_EQ(votes.ids, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(votes.parties, (std::vector<std::string>{"R", "D", "D"}));
    EXPECT_EQ(votes.rollCalls, (std::vector<std::string>{"v1", "v2", "v3"}));
    EXPECT_EQ(votes.digits, (std::vector<std::string>{"160", "609", "110"}));
    // The vote file the import wrote holds the same digits after each identifier.
    std::istringstream file(zelk::testing::readFile(dir.path() / "run" / importedVoteFileName));
    std::string line;
    for (const std::string& digits : votes.digits) {
        ASSERT_TRUE(std::getline(file, line));
        EXPECT_EQ(line.substr(line.size() - digits.size()), digits);
    }
}

TEST(LongVotes, FaultsNameTheRow) {
    CsvTable table;
    table.file = "frame";
    table.header = {"id", "vote_id", "code"};
    table.rows = {{1, {"a", "v1", "Y"}}, {2, {"a", "v2", "maybe"}}, {3, {"a", "v1", "N"}}};
    const ImportOptions o = longOptions({});
    try {
        readLongVotes(table, o);
        FAIL() << "an unlisted code was taken";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "zelk: frame line 2, column code: the value 'maybe' is in none of --yea, "
                     "--nay and --missing (an empty field needs --missing '')");
    }
    table.rows[1].fields[2] = "Y";
    EXPECT_THROW(readLongVotes(table, o), InputError);  // the second vote of a on v1
}

}  // namespace
}  // namespace zelk::io
