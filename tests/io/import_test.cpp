// Import of the three input layouts: what reaches the vote file, the control file
// and the key tables, and the faults a user meets, each named by file, line and
// column.
#include "io/import.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/csv.hpp"
#include "test_support.hpp"

namespace zelk::io {
namespace {

namespace fs = std::filesystem;
using zelk::testing::lines;
using zelk::testing::readFile;
using zelk::testing::TempDir;
using zelk::testing::writeFile;

// Twelve legislators on a line, ten roll calls: legislator k votes yea on roll call
// j when k > j + 1, so every roll call splits them and nobody is dropped.
std::string wideVotes(const std::string& yea = "Y", const std::string& nay = "N") {
    std::string s = "id,name,party";
    for (int j = 1; j <= 10; ++j) s += ",rc" + std::to_string(j);
    s += "\n";
    for (int k = 1; k <= 12; ++k) {
        // Legislators 1 to 6 get party A and 7 to 12 get B. The conditional needs its parentheses,
        // as + binds tighter than ?:.
        s += "L" + std::to_string(k) + ",Name " + std::to_string(k) + "," + (k > 6 ? "B" : "A");
        // L1 votes nay throughout, as 1 > j + 1 never holds; L3 votes yea on rc1 alone (3 > 2);
        // L12 votes yea on all ten (12 > 11 at j = 10). The digit strings expected in the tests
        // below follow from this.
        for (int j = 1; j <= 10; ++j) s += "," + (k > j + 1 ? yea : nay);
        s += "\n";
    }
    return s;
}

// A valid starting point that the tests change one setting at a time. With ten votes each, the
// legislators of wideVotes are all above minVotes 5. The empty text in missing makes an empty cell
// a missing vote instead of an unknown code.
ImportOptions wideOptions(const fs::path& votes) {
    ImportOptions o;
    o.votes = votes;
    o.layout = Layout::Wide;
    o.dims = 1;
    o.minVotes = 5;
    o.yea = {"Y"};
    o.nay = {"N"};
    o.missing = {"", "NA"};
    return o;
}

// Returns an empty string when the import succeeds, and in that case the output files have been
// written to out. Only InputError is caught; any other exception fails the calling test.
std::string errorOf(const ImportOptions& o, const fs::path& out) {
    try {
        importVotes(o, out);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

TEST(ImportWide, WritesVoteFileControlFileAndKeys) {
    TempDir dir;
    writeFile(dir.path() / "wide.csv", wideVotes());
    const ImportSummary s = importVotes(wideOptions(dir.path() / "wide.csv"), dir.path() / "run");
    EXPECT_EQ(s.legislators, 12);
    EXPECT_EQ(s.rollCalls, 10);
    const auto control = lines(readFile(dir.path() / "run" / "ZELKSTRT_2006.DAT"));
    ASSERT_EQ(control.size(), 5u);
    EXPECT_EQ(control[0], "votes.dat");
    // The width is that of the longest identifier: "L12 Name 12".
    EXPECT_EQ(s.idChars, 11);
    // The line is compared with its padding, because the numbers stand in fixed columns.
    EXPECT_EQ(control[2], "    1   10   10   11    1    1    5 0.005    5");
    // A Fortran format: 11 single characters for the identifier, then 10 one-digit integers for
    // the roll calls. It has to agree with idChars and rollCalls, or the votes would be read from
    // the wrong columns.
    EXPECT_EQ(control[3], "(11A1,10I1)");
    const auto votes = lines(readFile(dir.path() / "run" / "votes.dat"));
    ASSERT_EQ(votes.size(), 12u);
    // A yea is written as 1 and a nay as 6. "L1 Name 1" has 9 characters and is padded with two
    // blanks to 11; "L12 Name 12" fills the width, so its votes follow with no gap.
    EXPECT_EQ(votes[0], "L1 Name 1  6666666666");
    EXPECT_EQ(votes[11], "L12 Name 121111111111");
    const CsvTable key = readCsv(dir.path() / "run" / "legislator_key.csv");
    EXPECT_EQ(key.header, (std::vector<std::string>{"row", "code", "id", "name", "party"}));
    // Index 6 is the seventh legislator, as the row column counts from 1. The code here is without
    // the padding it has in the vote file.
    EXPECT_EQ(key.rows[6].fields,
              (std::vector<std::string>{"7", "L7 Name 7", "L7", "Name 7", "B"}));
    const CsvTable calls = readCsv(dir.path() / "run" / "rollcall_key.csv");
    EXPECT_EQ(calls.rows[9].fields, (std::vector<std::string>{"10", "rc10"}));
}

TEST(ImportWide, UtfEightNamesAndQuotedCommasKeepTheColumns) {
    TempDir dir;
    std::string s = wideVotes();
    // A name with two-byte and three-byte characters, quoted with a comma inside.
    const std::string plain = "L3,Name 3,A";
    // The searched text occurs once, at the start of the row for L3. The new name needs its
    // quotes, or its comma would add a field to the row.
    s.replace(s.find(plain), plain.size(), "L3,\"Müller–Łódź, Zoë\",A");
    writeFile(dir.path() / "wide.csv", s);
    const ImportSummary r = importVotes(wideOptions(dir.path() / "wide.csv"), dir.path() / "run");
    const auto votes = lines(readFile(dir.path() / "run" / "votes.dat"));
    // Every record is exactly as wide as the format says, whatever the bytes of the name.
    for (const std::string& v : votes)
        EXPECT_EQ(v.size(), static_cast<size_t>(r.idChars + 10)) << v;
    // Each character becomes one byte: ü, ó and ë lose their accents, while the dash, Ł and ź
    // become '?'. That makes 19 characters, the longest code here, so idChars is 19 and each
    // record has 19 + 10 = 29 bytes.
    EXPECT_EQ(votes[2].substr(0, r.idChars), "L3 Muller??od?, Zoe");
    EXPECT_EQ(votes[2].substr(r.idChars), "1666666666");
    const CsvTable key = readCsv(dir.path() / "run" / "legislator_key.csv");
    // The key table keeps the name as it was given, so the replaced letters can be looked up
    // there.
    EXPECT_EQ(key.rows[2].fields[3], "Müller–Łódź, Zoë");
}

TEST(ImportWide, UnCodingIsTheUsersChoice) {
    TempDir dir;
    // 1 yes, 2 abstain, 3 no: with 2 unlisted the abstention is refused, not read as yea.
    std::string s = wideVotes("1", "3");
    s.replace(s.find(",3\n"), 3, ",2\n");
    writeFile(dir.path() / "un.csv", s);
    ImportOptions o = wideOptions(dir.path() / "un.csv");
    o.yea = {"1"};
    o.nay = {"3"};
    // This also removes the empty text and "NA" set by wideOptions, so that no list covers the 2.
    o.missing = {};
    const std::string e = errorOf(o, dir.path() / "run");
    EXPECT_NE(e.find("un.csv line 2, column rc10: the value '2' is in none of"), std::string::npos)
        << e;
    // The refusal must come before the vote file is written, so that no partial output can be
    // taken for a result.
    EXPECT_FALSE(fs::exists(dir.path() / "run" / "votes.dat"));
    o.missing = {"2"};
    importVotes(o, dir.path() / "run");
    // The vote digits start after the 11 identifier characters: nine nays as 6, then the
    // abstention, now listed as missing, as 9.
    EXPECT_EQ(lines(readFile(dir.path() / "run" / "votes.dat"))[0].substr(11), "6666666669");
}

struct FaultCase {
    const char* name;
    Layout layout;
    const char* votes;
    const char* want;  // part of the message
};
// ctest shows a case by its name.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

const FaultCase faults[] = {
    {"wide: missing identifier column", Layout::Wide, "who,rc1\nA,Y\n",
     "votes.csv line 1: no column 'id'"},
    {"wide: bad code", Layout::Wide, "id,rc1,rc2\nA,Y,N\nB,Y,maybe\n",
     "votes.csv line 3, column rc2: the value 'maybe'"},
    {"wide: repeated identifier", Layout::Wide, "id,rc1\nA,Y\nA,N\n",
     "votes.csv line 3, column id: identifier 'A' appears again (first on line 2)"},
    {"wide: row too short", Layout::Wide, "id,rc1,rc2\nA,Y\n", "votes.csv line 2: 2 fields"},
    {"wide: unclosed quote", Layout::Wide, "id,rc1\n\"A,Y\nB,N\n", "not closed"},
    {"long: missing code column", Layout::Long, "id,vote_id\nA,1\n",
     "votes.csv line 1: no column 'code'"},
    {"long: bad code", Layout::Long, "id,vote_id,code\nA,1,Y\nA,2,7\n",
     "votes.csv line 3, column code: the value '7'"},
    {"long: second vote", Layout::Long, "id,vote_id,code\nA,1,Y\nB,1,N\nA,1,N\n",
     "votes.csv line 4: a second vote of 'A' on '1' (the first is on line 2)"},
    {"voteview: missing column", Layout::Voteview,
     "congress,chamber,rollnumber,icpsr\n1,Senate,1,5\n",
     "votes.csv line 1: no column 'cast_code'"},
    {"voteview: bad cast code", Layout::Voteview,
     "congress,chamber,rollnumber,icpsr,cast_code\n1,Senate,1,5,1\n1,Senate,1,6,12\n",
     "votes.csv line 3, column cast_code: cast code 12 is not one of 0 to 9"},
    {"voteview: not a number", Layout::Voteview,
     "congress,chamber,rollnumber,icpsr,cast_code\n1,Senate,x,5,1\n",
     "votes.csv line 2, column rollnumber: 'x' is not a whole number"},
    {"voteview: two congresses", Layout::Voteview,
     "congress,chamber,rollnumber,icpsr,cast_code\n1,Senate,1,5,1\n2,Senate,1,5,1\n",
     "holds congresses 1, 2: choose one with --congress"},
    {"voteview: not UTF-8", Layout::Voteview,
     "congress,chamber,rollnumber,icpsr,cast_code\n1,Sen\xe9te,1,5,1\n",
     "votes.csv line 2: byte 6 of the line is not UTF-8"},
};

class ImportFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ImportFaults, NameTheFileLineAndColumn) {
    const FaultCase& c = GetParam();
    TempDir dir;
    writeFile(dir.path() / "votes.csv", c.votes);
    ImportOptions o = wideOptions(dir.path() / "votes.csv");
    o.layout = c.layout;
    // The assignment runs from right to left and empties all three lists, so the Voteview cases
    // start without the Y and N codes of the other layouts.
    if (c.layout == Layout::Voteview) o.yea = o.nay = o.missing = {};
    const std::string e = errorOf(o, dir.path() / "run");
    EXPECT_NE(e.find(c.want), std::string::npos) << c.name << ": " << e;
    // A message has to stay on one line, even when it quotes a value from the file.
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
    // A refused import must not leave a control file, in whichever layout the fault was found.
    EXPECT_FALSE(fs::exists(dir.path() / "run" / "ZELKSTRT_2006.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImportFaults, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to be unique. The case names hold colons,
                             // blanks and hyphens, so they can't be passed on as they are.
                             return zelk::testing::caseName(info.param.name);
                         });

TEST(ImportLong, AbsentRowsAreNoVoteAndOrderIsFirstAppearance) {
    TempDir dir;
    // The columns are not in the order of the fault cases above, so they must be found by name. B
    // comes before A in the rows and keeps that place in the output, where sorting would swap
    // them.
    writeFile(dir.path() / "long.csv",
              "vote_id,id,code,name\nv1,B,yes,\"Ødegård, Kari\"\nv1,A,no,Ann\n"
              "v2,A,yes,Ann\nv3,B,abstain,\"Ødegård, Kari\"\n");
    ImportOptions o = wideOptions(dir.path() / "long.csv");
    o.layout = Layout::Long;
    o.yea = {"yes"};
    o.nay = {"no"};
    o.missing = {"abstain"};
    // A legislator needs more than minVotes yea or nay votes to be kept. The 5 from wideOptions
    // would drop both: A has two such votes and B has one, as an abstention does not count.
    o.minVotes = 1;
    o.polarity = {"A"};
    const ImportSummary s = importVotes(o, dir.path() / "run");
    // B has one yea or nay vote, not more than minVotes 1: A is the first kept.
    EXPECT_EQ(s.polarity1, 1);
    const auto votes = lines(readFile(dir.path() / "run" / "votes.dat"));
    ASSERT_EQ(votes.size(), 2u);
    // B voted yes on v1 (1), has no row for v2 (0) and abstained on v3 (9), which gives 109. A
    // voted no, then yes, and has no row for v3: 610. An absent row and a listed missing code thus
    // stay distinct.
    EXPECT_EQ(votes[0], "B Odegard, Kari109");
    EXPECT_EQ(votes[1], "A Ann          610");
    const CsvTable key = readCsv(dir.path() / "run" / "legislator_key.csv");
    EXPECT_EQ(key.rows[0].fields[3], "Ødegård, Kari");
    o.polarity = {"B"};
    EXPECT_NE(errorOf(o, dir.path() / "run")
                  .find("--polarity B: legislator B (B Odegard, Kari) "
                        "is dropped by screening: 1 yea or nay votes"),
              std::string::npos);
}

TEST(ImportVoteview, FiltersDropThePresidentAndMapPolarityToKeptOrdinals) {
    const fs::path sample = fs::path(ZELK_SOURCE_DIR) / "examples" / "voteview-sample";
    TempDir dir;
    // Built from the defaults, not from wideOptions, so the default minVotes applies; the message
    // expected further down shows it as 10.
    ImportOptions o;
    o.votes = sample / "votes.csv";
    o.members = sample / "members.csv";
    o.dims = 2;
    o.congress = 1;
    o.chamber = "Senate";
    o.polarity = {"10003", "10002"};
    const ImportSummary s = importVotes(o, dir.path() / "run");
    EXPECT_EQ(s.legislators, 30);
    EXPECT_EQ(s.rollCalls, 80);
    EXPECT_EQ(s.droppedPresidentRows, 8);
    // The identifiers are turned into ordinals in the order given, not sorted: 10003 becomes 3 and
    // 10002 becomes 2.
    EXPECT_EQ(s.polarity1, 3);
    EXPECT_EQ(s.polarity2, 2);
    const CsvTable key = readCsv(dir.path() / "run" / "legislator_key.csv");
    EXPECT_EQ(key.rows[3].fields[5], "SMITH, JR., Dario");
    EXPECT_EQ(key.rows[3].fields[6], "200");

    // Keeping the president adds one legislator, 30 to 31; the 8 dropped rows above are his votes,
    // not 8 people. The import goes into the same directory again, so existing output must not
    // stop it.
    o.keepPresident = true;
    o.polarity = {};
    EXPECT_EQ(importVotes(o, dir.path() / "run").legislators, 31);

    // The member who left after five roll calls is dropped by screening.
    o.keepPresident = false;
    o.polarity = {"10030"};
    const std::string e = errorOf(o, dir.path() / "other");
    EXPECT_NE(e.find("--polarity 10030: legislator 10030 (10030 KIRALY, Denes) is dropped by "
                     "screening: 5 yea or nay votes, more than 10 needed"),
              std::string::npos)
        << e;
    // An unknown identifier has its own message, so a typing error is not mistaken for a
    // legislator dropped by screening.
    o.polarity = {"4242"};
    EXPECT_NE(errorOf(o, dir.path() / "other").find("no legislator with that identifier"),
              std::string::npos);
}

TEST(ImportSettings, CutoffAndCountsAreChecked) {
    TempDir dir;
    writeFile(dir.path() / "wide.csv", wideVotes());
    ImportOptions o = wideOptions(dir.path() / "wide.csv");
    // The cutoff is held as text, so its decimals can be counted as typed: 0.0255 has four and is
    // refused, not rounded.
    o.cutoff = "0.0255";
    EXPECT_NE(errorOf(o, dir.path() / "run").find("more than three decimals"), std::string::npos);
    // The upper bound is exclusive, so 0.5 itself is refused.
    o.cutoff = "0.5";
    EXPECT_NE(errorOf(o, dir.path() / "run").find("below 0.5"), std::string::npos);
    // Each setting is made valid again before the next is broken, so that the message found
    // belongs to the new fault.
    o.cutoff = "0.025";
    o.dims = 26;
    EXPECT_NE(errorOf(o, dir.path() / "run").find("--dims 26"), std::string::npos);
    o.dims = 2;
    // nay still holds "N" from wideOptions, so the code would count as both yea and nay.
    o.yea = {"Y", "N"};
    EXPECT_NE(errorOf(o, dir.path() / "run").find("in another list"), std::string::npos);
}

}  // namespace
}  // namespace zelk::io
