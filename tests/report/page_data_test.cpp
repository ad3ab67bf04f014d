// The data the HTML report is drawn from: built from the golden Senate runs through
// the finished-run reader and checked against the report lines they came from; the party
// sources; the JSON that carries it into the page.
#include "report/page_data.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "base/errors.hpp"
#include "io/csv.hpp"
#include "io/import.hpp"
#include "io/key_tables.hpp"
#include "report/report_builder.hpp"
#include "report/synthetic_run.hpp"
#include "test_support.hpp"

namespace zelk::report {
namespace {

namespace fs = std::filesystem;
using zelk::testing::TempDir;

// A finished golden run in `dir`: its control file, vote file and report files.
void copyGolden(const fs::path& dir, const char* name, const char* example) {
    const std::string votes = std::string("examples/") + example + "/s109.dat";
    zelk::testing::copyFinishedGoldenRun(name, dir, votes.c_str());
}

PageData senate(const fs::path& dir, const char* name, const char* example,
                const ReportOptions& options) {
    copyGolden(dir, name, example);
    return buildPageData(io::readRun(dir), options);
}

ReportOptions partyColumns(const std::string& text) {
    ReportOptions o;
    parsePartyColumns(text, o);
    return o;
}

TEST(ReportPageData, TwoDimensionalSenateRun) {
    TempDir dir;
    const PageData p = senate(dir.path(), "senate109-2d", "senate109-2d", partyColumns("11-13"));
    EXPECT_EQ(p.title, "US SENATE 2005-2006 TWO DIMENSIONS");
    EXPECT_EQ(p.seed, "4242");
    EXPECT_EQ(p.dims, 2);
    EXPECT_EQ(p.legislatorsKept, 102);
    ASSERT_EQ(p.legislators.size(), 102u);
    // "    1 999109900 200 BUSH                      5   81   0.938   0.227  -0.472   0.523"
    const Legislator& bush = p.legislators[0];
    EXPECT_EQ(bush.id, "999109900 200 BUSH");
    EXPECT_EQ(bush.errors, 5);
    EXPECT_EQ(bush.votes, 81);
    EXPECT_FLOAT_EQ(bush.rate, 0.938f);
    ASSERT_EQ(bush.coords.size(), 2u);
    EXPECT_FLOAT_EQ(bush.coords[0], -0.472f);
    EXPECT_FLOAT_EQ(bush.coords[1], 0.523f);
    EXPECT_EQ(p.parties[static_cast<size_t>(bush.party)].label, "Republican");

    // Parties by size: 56 of code 200, 45 of 100, Jeffords (328) alone; the archive's
    // codes shown by their names, in the usual colours.
    ASSERT_EQ(p.parties.size(), 3u);
    const std::tuple<const char*, const char*, int, const char*> parties[] = {
        {"Republican", "200", 56, "#C8102E"},
        {"Democrat", "100", 45, "#0072B2"},
        {"Independent", "328", 1, "#009E73"}};
    for (size_t k = 0; k < 3; ++k) {
        const auto& [label, code, n, colour] = parties[k];
        EXPECT_EQ(p.parties[k].label, label);
        EXPECT_EQ(p.parties[k].code, code);
        EXPECT_EQ(p.parties[k].count, n);
        EXPECT_EQ(p.parties[k].colour, colour);
    }
    EXPECT_EQ(p.partySource, "identifier columns 11-13");

    // Kept and dropped roll calls together name every vote column once.
    ASSERT_EQ(p.rollCalls.size(), 520u);
    EXPECT_EQ(p.droppedRollCalls.size(), 125u);
    std::set<std::string> ids;
    for (const RollCall& r : p.rollCalls) ids.insert(r.id);
    for (const Dropped& d : p.droppedRollCalls) {
        ids.insert(d.id);
        EXPECT_FALSE(d.reason.empty()) << d.id;
    }
    EXPECT_EQ(ids.size(), 645u);
    // "    1    2  86  13   9  85  17 1 6  0.308  0.351  0.999 -0.050"
    const RollCall& first = p.rollCalls[0];
    EXPECT_EQ(first.id, "2");
    EXPECT_EQ(first.yeas, 86);
    EXPECT_EQ(first.nays, 13);
    EXPECT_EQ(first.errors, 9);
    EXPECT_FLOAT_EQ(first.pre, 0.308f);
    EXPECT_FLOAT_EQ(first.midpoint, 0.351f);
    ASSERT_EQ(first.normal.size(), 2u);
    EXPECT_FLOAT_EQ(first.normal[1], -0.050f);
    EXPECT_EQ(first.codeBelow, 1);
    EXPECT_EQ(first.codeAbove, 6);

    ASSERT_EQ(p.fit.size(), 20u);
    EXPECT_EQ(p.fit[0].pass, "ROLL CALLS");
    EXPECT_EQ(p.fit[19].pass, "LEGISLATORS");
    EXPECT_EQ(p.fit[19].iteration, 10);
    EXPECT_EQ(p.fit[19].errors, 3577);
    ASSERT_EQ(p.finalFit.size(), 1u);
    EXPECT_EQ(p.finalFit[0].errors, 3577);
    EXPECT_EQ(p.finalFit[0].votes, 50884);
    EXPECT_FLOAT_EQ(p.finalFit[0].apre, 0.80386f);
    ASSERT_EQ(p.eigenvalues.size(), 20u);
    EXPECT_FLOAT_EQ(p.eigenvalues[0], 11.8427f);
    EXPECT_FLOAT_EQ(p.eigenvalues[19], 0.0420f);

    // The JSON in the page holds the same, one column per field, each figure with
    // the digits of the results file.
    const std::string json = pageJson(p);
    EXPECT_NE(json.find("\"x\":[[-0.472,"), std::string::npos);
    const auto j = nlohmann::json::parse(json);
    ASSERT_EQ(j["legislators"]["x"].size(), 2u);
    EXPECT_EQ(j["legislators"]["x"][1].size(), 102u);
    EXPECT_EQ(j["legislators"]["x"][1][0].get<float>(), 0.523f);
    EXPECT_EQ(j["rollCalls"]["id"].size(), 520u);
    EXPECT_EQ(j["rollCalls"]["normal"][1].size(), 520u);
    EXPECT_EQ(j["rollCalls"]["below"][0], 1);
    EXPECT_EQ(j["parties"][2]["label"], "Independent");
    EXPECT_EQ(j["parties"][2]["code"], "328");
    // The header: the polarity legislators by name, the record formats apart, the date
    // readable.
    EXPECT_EQ(p.date, "7 March 2006, 14:05:09") << p.date;
    EXPECT_EQ(j["droppedRollCalls"].size(), 125u);
}

TEST(ReportPageData, OneDimensionalSenateRun) {
    TempDir dir;
    const PageData p = senate(dir.path(), "senate109-1d", "senate109-1d", ReportOptions{});
    EXPECT_EQ(p.dims, 1);
    ASSERT_EQ(p.legislators.size(), 102u);
    // By rank: "    1 150396100 200 MCCAIN ... 1.000"; in legislator order Bush has 44.
    ASSERT_EQ(p.legislators[0].coords.size(), 1u);
    EXPECT_FLOAT_EQ(p.legislators[0].coords[0], 44.0f);
    EXPECT_EQ(p.legislators[0].errors, 8);
    // "    1    2  86  13   9  0.308 1 6    88.500": the cutpoint's rank position.
    EXPECT_FLOAT_EQ(p.rollCalls[0].midpoint, 88.5f);
    EXPECT_TRUE(p.rollCalls[0].normal.empty());
    EXPECT_EQ(p.rollCalls[0].codeBelow, 1);
    // Without party columns or a key table every legislator is of one party.
    ASSERT_EQ(p.parties.size(), 1u);
    EXPECT_EQ(p.parties[0].count, 102);
    EXPECT_EQ(p.parties[0].colour, "#4D4D4D") << "no party's colour without parties";
    // Sixteen trelm lines, then the sharpening windows 2 to 5, which give no APRE.
    ASSERT_EQ(p.fit.size(), 20u);
    EXPECT_EQ(p.fit[16].pass, "SHARPEN");
    EXPECT_EQ(p.fit[16].iteration, 2);
    EXPECT_EQ(p.fit[19].errors, 4233);
    EXPECT_TRUE(std::isnan(p.fit[19].apre));
    EXPECT_EQ(p.finalFit[0].pass, "L-PERMUTATIONS");
    EXPECT_EQ(p.finalFit[0].errors, 4233);

    const auto j = nlohmann::json::parse(pageJson(p));
    EXPECT_FALSE(j["rollCalls"].contains("normal"));
    EXPECT_TRUE(j["fit"][19]["apre"].is_null());
    EXPECT_EQ(j["legislators"]["x"].size(), 1u);
}

// A bootstrap of the run in its directory: the page data carries each kept
// legislator's interval as bootstrap-legislators.csv gives it (in one dimension of
// the rank, the scale the page draws), and the replicate and failure counts of
// bootstrap-replicates.csv; a bootstrap of another run (its copy of the results file
// differs) is not shown.
TEST(ReportPageData, BootstrapIntervals) {
    for (const auto& [golden, example, dims] :
         {std::tuple{"senate109-2d", "senate109-2d", 2}, {"senate109-1d", "senate109-1d", 1}}) {
        SCOPED_TRACE(golden);
        TempDir dir;
        copyGolden(dir.path(), golden, example);
        EXPECT_FALSE(buildPageData(io::readRun(dir.path()), ReportOptions{}).bootstrap);
        const std::string cmd = "'" + std::string(ZELK_BINARY) + "' bootstrap '" +
                                dir.path().string() +
                                "' --replicates 3 --seed 1 --threads 4 >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // One replicate marked failed, to see it counted.
        const fs::path reps = dir.path() / "bootstrap-replicates.csv";
        std::string text = zelk::testing::readFile(reps);
        const size_t at = text.find("\n2,");
        ASSERT_NE(at, std::string::npos);
        text.replace(text.find(",ok,", at), 4, ",failed,");
        zelk::testing::writeFile(reps, text);

        const PageData p = buildPageData(io::readRun(dir.path()), ReportOptions{});
        ASSERT_TRUE(p.bootstrap);
        EXPECT_EQ(p.bootstrapReplicates, 3);
        EXPECT_EQ(p.bootstrapFailed, 1);
        const io::CsvTable t = io::readCsv(dir.path() / "bootstrap-legislators.csv");
        ASSERT_EQ(t.rows.size(), p.legislators.size());
        std::vector<int> low, high;
        if (dims == 1) {
            low = {t.column("rank_p025")};
            high = {t.column("rank_p975")};
        } else {
            low = {t.column("p025_1"), t.column("p025_2")};
            high = {t.column("p975_1"), t.column("p975_2")};
        }
        const int n = t.column("replicates");
        for (size_t i = 0; i < p.legislators.size(); ++i) {
            const Legislator& l = p.legislators[i];
            const std::vector<std::string>& f = t.rows[i].fields;
            ASSERT_EQ(f[0], std::to_string(i + 1));
            ASSERT_EQ(l.low.size(), static_cast<size_t>(dims));
            ASSERT_EQ(l.high.size(), static_cast<size_t>(dims));
            EXPECT_EQ(l.replicates, std::stoi(f[static_cast<size_t>(n)])) << i;
            for (size_t k = 0; k < low.size(); ++k) {
                EXPECT_DOUBLE_EQ(l.low[k], std::stod(f[static_cast<size_t>(low[k])])) << i;
                EXPECT_DOUBLE_EQ(l.high[k], std::stod(f[static_cast<size_t>(high[k])])) << i;
                EXPECT_LE(l.low[k], l.high[k]) << i;
            }
        }
        const auto j = nlohmann::json::parse(pageJson(p));
        EXPECT_EQ(j["bootstrap"]["replicates"], 3);
        EXPECT_EQ(j["bootstrap"]["failed"], 1);
        ASSERT_EQ(j["legislators"]["low"].size(), static_cast<size_t>(dims));
        EXPECT_EQ(j["legislators"]["high"][0].size(), p.legislators.size());

        // The run in the directory is not the one the bootstrap was made of.
        const fs::path copy = dir.path() / "replicates" / "0" / "ZELK25.DAT";
        zelk::testing::writeFile(copy, zelk::testing::readFile(copy) + " \n");
        const PageData q = buildPageData(io::readRun(dir.path()), ReportOptions{});
        EXPECT_FALSE(q.bootstrap);
        EXPECT_TRUE(q.legislators[0].low.empty());
        const auto k = nlohmann::json::parse(pageJson(q));
        EXPECT_FALSE(k.contains("bootstrap"));
        EXPECT_FALSE(k["legislators"].contains("low"));
    }
}

// Names and parties from the key table that import writes beside the vote file;
// the party columns, when given, take precedence.
TEST(ReportPageData, PartyAndNamesFromTheKeyTable) {
    TempDir dir;
    copyGolden(dir.path(), "senate109-2d", "senate109-2d");
    const FinishedRun before = io::readRun(dir.path());
    {
        // The columns that import writes for the archive's layout.
        std::ofstream key(dir.path() / io::legislatorKeyName);
        key << "row,code,congress,chamber,icpsr,bioname,party_code,state_abbrev\n";
        for (const RunLegislator& l : before.legislators)
            key << l.row << "," << l.code << ",109,Senate," << l.code.substr(3, 5) << ",\"Senator "
                << l.row << ", Jr.\"," << (l.row % 3 == 0 ? "Green" : "Blue") << ",XX\n";
        std::ofstream calls(dir.path() / io::rollCallKeyName);
        calls << "column,congress,chamber,rollnumber\n";
        for (const RunRollCall& c : before.rollCalls)
            calls << c.column << ",109,Senate,S-" << c.column << "\n";
    }
    const FinishedRun run = io::readRun(dir.path());
    const PageData p = buildPageData(run, ReportOptions{});
    EXPECT_EQ(p.partySource, "key table column party_code");
    ASSERT_EQ(p.parties.size(), 2u);
    EXPECT_EQ(p.parties[0].label, "Blue");
    EXPECT_EQ(p.parties[0].count, 68);
    EXPECT_EQ(p.parties[1].count, 34);
    EXPECT_EQ(p.legislators[2].name, "Senator 3, Jr.");
    EXPECT_EQ(p.parties[static_cast<size_t>(p.legislators[2].party)].label, "Green");
    EXPECT_EQ(p.rollCalls[0].id, "S-2");
    EXPECT_EQ(p.droppedRollCalls[0].id, "S-1");

    const PageData q = buildPageData(run, partyColumns("11-13"));
    EXPECT_EQ(q.parties[0].label, "Republican");
}

// The archive's layout with the columns the archive helpers add: the party's name
// from party_name, state and district, the roll calls' date and question; the title
// from the congress and chamber; the polarity legislator by name.
TEST(ReportPageData, ArchiveKeyTableNamesPartiesStatesAndVotes) {
    TempDir dir;
    copyGolden(dir.path(), "senate109-2d", "senate109-2d");
    const FinishedRun before = io::readRun(dir.path());
    {
        std::ofstream key(dir.path() / io::legislatorKeyName);
        key << "row,code,congress,chamber,icpsr,bioname,party_code,state_abbrev,district_code,"
               "party_name\n";
        for (const RunLegislator& l : before.legislators) {
            const bool dem = l.code.substr(10, 3) == "100";
            key << l.row << "," << l.code << ",109,Senate," << 1000 + l.row << ",\"LEE, Member "
                << l.row << "\"," << (dem ? 100 : 200) << ",CA," << l.row % 4 << ","
                << (dem ? "Democratic Party" : "Republican Party") << "\n";
        }
        std::ofstream calls(dir.path() / io::rollCallKeyName);
        calls << "column,congress,chamber,rollnumber,date,vote_question,vote_desc\n";
        for (const RunRollCall& c : before.rollCalls)
            calls << c.column << ",109,Senate," << c.column << ",2005-01-0" << c.column % 9 + 1
                  << ",On Passage,\"A bill, number " << c.column << "\"\n";
    }
    const FinishedRun run = io::readRun(dir.path());
    PageData p = buildPageData(run, ReportOptions{});
    EXPECT_EQ(p.title, "US SENATE 2005-2006 TWO DIMENSIONS") << "the run's own title is kept";
    EXPECT_EQ(p.partySource, "key table column party_code (named by party_name)");
    ASSERT_EQ(p.parties.size(), 2u);
    EXPECT_EQ(p.parties[0].label, "Republican Party");
    EXPECT_EQ(p.parties[0].colour, "#C8102E");
    EXPECT_EQ(p.parties[1].label, "Democratic Party");
    EXPECT_EQ(p.parties[1].colour, "#0072B2");
    const Legislator& third = p.legislators[2];
    EXPECT_EQ(third.id, "1003");
    EXPECT_EQ(third.name, "LEE, Member 3");
    EXPECT_EQ(third.state, "CA");
    EXPECT_EQ(third.district, "3");
    EXPECT_EQ(p.rollCalls[0].date, "2005-01-03");
    EXPECT_EQ(p.rollCalls[0].question, "On Passage");
    EXPECT_EQ(p.rollCalls[0].description, "A bill, number 2");
    // The polarity legislators (kept ordinals 1 and 1 in the control file) by name.
    EXPECT_EQ(p.settings[3].second, "LEE, Member 1 (1001)");
    for (const auto& [k, v] : p.settings) EXPECT_EQ(k.find("format"), std::string::npos) << k;
    ASSERT_EQ(p.formats.size(), 4u);
    EXPECT_EQ(p.formats[2].second, "(36A1,645I1)");
    const auto j = nlohmann::json::parse(pageJson(p));
    EXPECT_EQ(j["legislators"]["state"][2], "CA");
    EXPECT_EQ(j["rollCalls"]["question"][0], "On Passage");
    // Without those columns the page carries no empty ones.
    const auto g = nlohmann::json::parse(pageJson(buildPageData(before, ReportOptions{})));
    EXPECT_FALSE(g["rollCalls"].contains("question"));
}

// The title: the one given, the run's own, or for the import's default title what
// the roll-call key table tells.
TEST(ReportPageData, TitleFromTheData) {
    struct Case {
        const char* runTitle;
        std::vector<std::string> keyColumns, key;  // the roll calls' key columns, one row
        int dims;
        const char* given;
        const char* title;
    };
    const Case cases[] = {
        {"IMPORT OF votes.csv",
         {"congress", "chamber", "rollnumber"},
         {"116", "House", "3"},
         2,
         "",
         "116th House, 2 dimensions"},
        {"IMPORT OF votes.csv",
         {"congress", "chamber", "rollnumber"},
         {"101", "Senate", "3"},
         1,
         "",
         "101st Senate, 1 dimension"},
        {"IMPORT OF votes.csv",
         {"congress", "chamber", "rollnumber"},
         {"112", "Senate", "3"},
         1,
         "",
         "112th Senate, 1 dimension"},
        {"IMPORT OF votes.csv",
         {"congress", "chamber", "rollnumber"},
         {"102", "House", "1"},
         3,
         "",
         "102nd House, 3 dimensions"},
        {"IMPORT OF wide.csv", {"rollcall"}, {"V1"}, 2, "", "wide.csv, 2 dimensions"},
        {"IMPORT OF votes.csv",
         {"congress", "chamber", "rollnumber"},
         {"116", "House", "3"},
         2,
         "  The 116th House ",
         "The 116th House"},
        {"US SENATE 2005-2006", {}, {}, 2, "", "US SENATE 2005-2006"},
    };
    for (const Case& c : cases) {
        FinishedRun run;
        run.title = c.runTitle;
        run.voteFile = "votes.dat";
        run.settings.nDims = c.dims;
        run.rollCallKeyColumns = c.keyColumns;
        run.rollCalls.resize(2);
        for (auto& r : run.rollCalls) r.key = c.key;
        ReportOptions o;
        o.title = c.given;
        EXPECT_EQ(pageTitle(run, o), c.title) << c.runTitle << " / " << c.given;
    }
}

// The run header's date, ordinals and the page's numbers as a reader reads them.
TEST(ReportPageData, ReadableDatesOrdinalsAndNumbers) {
    for (const auto& [header, shown] :
         {std::pair{" 25 DECEMBER 2026 23.08.32.85.", "25 December 2026, 23:08:32"},
          {" 07 MARCH     2006  14.05.09.37.", "7 March 2006, 14:05:09"},
          {"  not a date  ", "not a date"},
          {" 41 MARCH 2006 14.05.09.37.", "41 MARCH 2006 14.05.09.37."}})
        EXPECT_EQ(readableDate(header), shown) << header;
    for (const auto& [n, shown] : {std::pair{"1", "1st"},
                                   {"2", "2nd"},
                                   {"3", "3rd"},
                                   {"4", "4th"},
                                   {"11", "11th"},
                                   {"12", "12th"},
                                   {"13", "13th"},
                                   {"21", "21st"},
                                   {"111", "111th"},
                                   {"112", "112th"},
                                   {"122", "122nd"},
                                   {"x", "x"}})
        EXPECT_EQ(ordinal(n), shown) << n;
    for (const auto& [v, d, shown] : {std::tuple{-0.0004, 3, "0.000"},
                                      {-0.0, 3, "0.000"},
                                      {-0.0006, 3, "-0.001"},
                                      {-0.4, 0, "0"},
                                      {0.5004, 3, "0.500"},
                                      {-12.25, 1, "-12.2"}})
        EXPECT_EQ(fixedDecimals(v, d), shown) << v;
}

// A page records the options it was made with, and they are read back from it, so
// that the page written again after a bootstrap keeps its title and party.
TEST(ReportPageData, PageRecordsTheOptionsItWasMadeWith) {
    TempDir dir;
    copyGolden(dir.path(), "senate109-2d", "senate109-2d");
    ReportOptions o = partyColumns("11-13");
    parseNameColumns("15-36", o);
    o.title = "The \"109th\" Senate </script>";
    const fs::path page = writeReport(dir.path(), o);
    const ReportOptions back = optionsOfPage(page);
    EXPECT_EQ(back.title, o.title);
    EXPECT_EQ(back.partyFirst, 11);
    EXPECT_EQ(back.partyLast, 13);
    EXPECT_EQ(back.nameFirst, 15);
    EXPECT_EQ(back.nameLast, 36);
    // With the name columns the identifier shown is the rest of the identifier.
    const PageData p = buildPageData(io::readRun(dir.path()), back);
    EXPECT_EQ(p.legislators[0].name, "BUSH");
    EXPECT_EQ(p.legislators[0].id, "999109900 200");
    EXPECT_EQ(p.settings[3].second, "BUSH (999109900 200)");
    // A page without the record, or no page, gives the defaults.
    for (const char* text : {"<html>an older page</html>",
                             "<script type=\"application/json\" id=\"zelk-data\">{bad</script>"}) {
        zelk::testing::writeFile(page, text);
        const ReportOptions d = optionsOfPage(page);
        EXPECT_EQ(d.partyFirst, 0);
        EXPECT_EQ(d.title, "");
    }
    EXPECT_EQ(optionsOfPage(dir.path() / "none.html").partyFirst, 0);
}

TEST(ReportPageData, PartyColumnsOption) {
    struct Case {
        const char* text;
        int first, last;  // 0, 0: refused
    };
    for (const Case& c : {Case{"11-13", 11, 13}, Case{"7", 7, 7}, Case{"1-36", 1, 36},
                          Case{"13-11", 0, 0}, Case{"0-3", 0, 0}, Case{"a-b", 0, 0},
                          Case{"3-", 0, 0}, Case{"3-4x", 0, 0}, Case{"", 0, 0}}) {
        ReportOptions o;
        if (c.first == 0) {
            EXPECT_THROW(parsePartyColumns(c.text, o), io::InputError) << c.text;
        } else {
            EXPECT_NO_THROW(parsePartyColumns(c.text, o)) << c.text;
            EXPECT_EQ(o.partyFirst, c.first) << c.text;
            EXPECT_EQ(o.partyLast, c.last) << c.text;
        }
    }
    // Columns beyond the 36 identifier characters of the run are refused by name.
    TempDir dir;
    copyGolden(dir.path(), "senate109-2d", "senate109-2d");
    const FinishedRun run = io::readRun(dir.path());
    try {
        buildPageData(run, partyColumns("35-37"));
        ADD_FAILURE() << "party columns beyond the identifier were taken";
    } catch (const io::InputError& e) {
        EXPECT_NE(std::string(e.what()).find("have 36 characters"), std::string::npos) << e.what();
    }
}

// Parties in order of size, ties by label; a colour and a shape each; beyond the
// palette one grey "other".
TEST(ReportPageData, PartyPalette) {
    PageData p;
    std::vector<std::string> labels;
    // Nine parties: "p1" has 1 member, ..., "p9" has 9; plus a tie of "a" and "b".
    for (int k = 1; k <= 9; ++k)
        for (int m = 0; m < k; ++m) labels.push_back(std::string(1, 'p').append(std::to_string(k)));
    p.legislators.resize(labels.size());
    assignParties(p, labels);
    ASSERT_EQ(p.parties.size(), 7u);
    EXPECT_EQ(p.parties[0].label, "p9");
    EXPECT_EQ(p.parties[5].label, "p4");
    EXPECT_EQ(p.parties[6].label, "other");
    EXPECT_EQ(p.parties[6].count, 1 + 2 + 3);
    std::set<std::string> colours, shapes;
    for (size_t k = 0; k + 1 < p.parties.size(); ++k) {
        colours.insert(p.parties[k].colour);
        shapes.insert(p.parties[k].shape);
    }
    EXPECT_EQ(colours.size(), 6u);
    EXPECT_EQ(shapes.size(), 6u);
    EXPECT_EQ(p.legislators.back().party, 0);   // a "p9"
    EXPECT_EQ(p.legislators.front().party, 6);  // the "p1" is in "other"

    // A party keeps its colour from page to page whatever others are on it; the two
    // US parties and independents always have theirs.
    const auto coloursOf = [](std::vector<std::string> labels) {
        PageData q;
        q.legislators.resize(labels.size());
        assignParties(q, labels);
        std::map<std::string, std::string> out;
        for (const Party& party : q.parties) out[party.label] = party.colour;
        return out;
    };
    const auto some = coloursOf({"Labour", "Labour", "Greens", "Liberal"});
    const auto others = coloursOf({"Greens", "Liberal", "Liberal", "Labour", "Labour", "Labour"});
    EXPECT_EQ(some, others);
    const auto us = coloursOf({"R", "D", "D", "Whig", "328"});
    EXPECT_EQ(us.at("D"), "#0072B2");
    EXPECT_EQ(us.at("R"), "#C8102E");
    EXPECT_EQ(us.at("Independent"), "#009E73");
    EXPECT_EQ(coloursOf({"Democrat"}).at("Democrat"), "#0072B2");
    EXPECT_EQ(coloursOf({"republican", "100"}).at("republican"), "#C8102E");

    std::vector<std::string> tie = {"b", "a", "b", "a"};
    p.legislators.assign(4, Legislator{});
    assignParties(p, tie);
    ASSERT_EQ(p.parties.size(), 2u);
    EXPECT_EQ(p.parties[0].label, "a");
    EXPECT_EQ(p.legislators[0].party, 1);
}

// Text from the run goes into a <script> element: it cannot end the element, open a
// comment, or carry bytes that are not UTF-8; values that are not numbers are null.
TEST(ReportPageData, JsonEscaping) {
    PageData p;
    p.dims = 2;
    p.title = "</script><!-- & \"quoted\"\\ caf\xC3\xA9 \xFF\xC3 line\xE2\x80\xA8sep\ttab\x01";
    p.legislators.resize(1);
    p.legislators[0].id = "</SCRIPT>";
    p.legislators[0].coords = {NAN, INFINITY};
    assignParties(p, {});
    const std::string json = pageJson(p);
    EXPECT_EQ(json.find("</"), std::string::npos);
    EXPECT_EQ(json.find("<!--"), std::string::npos);
    EXPECT_EQ(json.find('\xFF'), std::string::npos);
    EXPECT_EQ(json.find("\xE2\x80\xA8"), std::string::npos);
    const auto j = nlohmann::json::parse(json);
    EXPECT_EQ(j["title"],
              "</script><!-- & \"quoted\"\\ caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD "
              "line\xE2\x80\xA8sep\ttab\x01");
    EXPECT_EQ(j["legislators"]["id"][0], "</SCRIPT>");
    EXPECT_TRUE(j["legislators"]["x"][0][0].is_null());
    EXPECT_TRUE(j["legislators"]["x"][1][0].is_null());

    // The page holds the data exactly once, in its data element.
    const std::string page = renderPage(p);
    EXPECT_EQ(page.find("{{ZELK_DATA}}"), std::string::npos);
    const size_t at = page.find(json);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(page.rfind("<script type=\"application/json\" id=\"zelk-data\">", at),
              std::string::npos);
}

// The page is written through a temporary file: a run that cannot be read, or a
// page that cannot be written, leaves an earlier page as it was.
TEST(ReportPageData, FailedReportKeepsTheEarlierPage) {
    TempDir dir;
    copyGolden(dir.path(), "senate109-2d", "senate109-2d");
    const fs::path page = dir.path() / reportPageName;
    zelk::testing::writeFile(page, "earlier page");
    std::string results = zelk::testing::readFile(dir.path() / "ZELK25.DAT");
    zelk::testing::writeFile(dir.path() / "ZELK25.DAT", results.substr(0, results.size() / 2));
    EXPECT_THROW(writeReport(dir.path(), ReportOptions{}), RunError);
    EXPECT_EQ(zelk::testing::readFile(page), "earlier page");
    EXPECT_FALSE(fs::exists(dir.path() / "report.html.part"));

    zelk::testing::writeFile(dir.path() / "ZELK25.DAT", results);
    ReportOptions o;
    o.out = dir.path() / "no-such-folder" / "page.html";
    try {
        writeReport(dir.path(), o);
        ADD_FAILURE() << "a page in a missing folder was written";
    } catch (const RunError& e) {
        EXPECT_EQ(e.status(), exitOutput);
        EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos) << e.what();
    }
    EXPECT_EQ(writeReport(dir.path(), ReportOptions{}), page);
    EXPECT_NE(zelk::testing::readFile(page).find("US SENATE 2005-2006"), std::string::npos);
}

// A run at the table limits, 1879 legislators by 21011 roll calls (result files
// written directly): every point and every roll call is in the page, which stays
// well under 20 MB.
TEST(ReportPageData, TableLimitsRun) {
    TempDir dir;
    zelk::testing::writeSyntheticRun(dir.path(), {1879, 21011, 2});
    const FinishedRun run = io::readRun(dir.path());
    const PageData p = buildPageData(run, partyColumns("7"));
    EXPECT_EQ(p.legislators.size(), 1879u);
    EXPECT_EQ(p.rollCalls.size(), 21011u);
    EXPECT_EQ(p.rollCalls.back().id, "21011");
    ASSERT_EQ(p.parties.size(), 3u);
    const std::string page = renderPage(p);
    EXPECT_LT(page.size(), 20u * 1000 * 1000);
    const auto j = nlohmann::json::parse(pageJson(p));
    EXPECT_EQ(j["rollCalls"]["normal"][0].size(), 21011u);
}

}  // namespace
}  // namespace zelk::report
