// The long layout split into sessions by --by, as a user meets it: `zelk fit` as a
// process on a small planted votes table (plain and gzipped) whose rows of five
// sessions, keyed by a session number and a chamber, come interleaved. The folders,
// the joined tables and sessions.csv with the --by columns first, the sessions in
// numeric order, the seed rule and its single-session repeat, --left-party on the
// party column, a session that stops while the others finish, folder names made safe
// and kept apart from values with path characters, the faults of the table and of
// the command line, and the index page rendered in headless Chromium.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/job_scripts.hpp"
#include "browser.hpp"
#include "io/csv.hpp"
#include "test_support.hpp"

namespace zelk::io {
namespace {

namespace fs = std::filesystem;
using zelk::testing::readFile;
using zelk::testing::TempDir;
using zelk::testing::writeFile;

// Runs a shell command, its error stream with its output.
int run(const std::string& command, std::string* out = nullptr) {
    return zelk::testing::runShell(command + " 2>&1", out);
}

// The documented seed of a --by session: 1 + (S - 1 + h) mod 2147483646, h the 64-bit
// FNV-1a hash of its values, each followed by a zero byte, mod 2147483646.
long long keyedSeed(long long seed, const std::vector<std::string>& values) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::string& v : values) {
        for (unsigned char c : v) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        h *= 0x100000001b3ull;  // the zero byte: h ^ 0 is h
    }
    return 1 + (seed - 1 + static_cast<long long>(h % 2147483646ull)) % 2147483646;
}

// One planted session: its key values, legislators and roll calls.
struct Planted {
    std::vector<std::string> key;
    int legislators, rollCalls;
};

// A long votes table of `sessions` (rows of every session interleaved, roll call by
// roll call): legislators on a line, party D from -1 to -0.2 and R from 0.2 to 1, yea (Y) on
// the side of each roll call's cut, a few absent (A). `keyHeader` names the key
// columns; key values are quoted as CSV needs. Returns the table's text.
std::string plantLong(const std::vector<std::string>& keyHeader,
                      const std::vector<Planted>& sessions, unsigned seed, bool renamed = false) {
    std::mt19937 gen(seed);
    const auto uniform = [&](double a, double b) {
        return a + (b - a) * static_cast<double>(gen() >> 8) / 16777216.0;
    };
    std::vector<std::vector<double>> x(sessions.size());
    for (size_t s = 0; s < sessions.size(); ++s)
        for (int i = 0; i < sessions[s].legislators; ++i)
            x[s].push_back((uniform(0, 1) < 0.5 ? -1 : 1) * uniform(0.2, 1));
    std::string text;
    for (const std::string& h : keyHeader) text += h + ",";
    text += "id,name,party,vote_id,code\n";
    int most = 0;
    for (const Planted& p : sessions) most = std::max(most, p.rollCalls);
    for (int j = 0; j < most; ++j)
        for (size_t s = 0; s < sessions.size(); ++s) {
            if (j >= sessions[s].rollCalls) continue;
            const double cut = uniform(-0.6, 0.6), side = uniform(0, 1) < 0.5 ? -1 : 1;
            for (int i = 0; i < sessions[s].legislators; ++i) {
                std::string line;
                for (const std::string& v : sessions[s].key) {
                    std::ostringstream field;
                    writeCsvRow(field, {v});
                    std::string f = field.str();
                    f.pop_back();  // the row's line end
                    line += f + ",";
                }
                std::string id = "m";
                id += std::to_string(i + 1);
                const double u = (x[s][i] - cut) * side + uniform(-0.15, 0.15);
                const char* code = uniform(0, 1) < 0.03 ? "A" : u > 0 ? "Y" : "N";
                const std::string name =
                    "Member " + id + (renamed ? " of " + sessions[s].key.front() : "");
                text += line + id + "," + name + "," + (x[s][i] < 0 ? "D" : "R") + ",v" +
                        std::to_string(j + 1) + "," + code + "\n";
            }
        }
    return text;
}

void writeGzip(const fs::path& path, const std::string& text) {
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);
}

std::string fitLong(const fs::path& votes, const fs::path& out, const std::string& extra) {
    return shellQuote(ZELK_BINARY) + " fit --layout long --votes " + shellQuote(votes.string()) +
           " --yea Y --nay N --missing A --quiet --out " + shellQuote(out.string()) + " " + extra;
}

// sessions.csv without its seconds column (each session's wall time).
std::vector<std::vector<std::string>> withoutSeconds(const CsvTable& t) {
    const int seconds = t.requireColumn("seconds");
    std::vector<std::vector<std::string>> rows;
    for (const CsvRow& r : t.rows) {
        rows.push_back(r.fields);
        rows.back().erase(rows.back().begin() + seconds);
    }
    return rows;
}

// Five sessions keyed by (session, chamber), given out of order; session 11 Lower has
// a code in no list on one row and stops, the others finish. `renamed`: a member's name
// says the session ("Member m1 of 9"), as when a table spells names differently.
std::string fiveSessions(bool renamed = false) {
    std::string text = plantLong({"session", "chamber"},
                                 {{{"10", "Upper"}, 30, 40},
                                  {{"9", "Lower"}, 28, 36},
                                  {{"11", "Lower"}, 30, 40},
                                  {{"9", "Upper"}, 30, 40},
                                  {{"10", "Lower"}, 26, 44}},
                                 5, renamed);
    return text + "11,Lower,m3,Member m3,D,v41,maybe\n";
}

TEST(LongSessions, ByColumnsScaleEverySessionAndSayWhichStopped) {
    TempDir dir;
    const std::string table = fiveSessions();
    writeFile(dir.path() / "votes.csv", table);
    writeGzip(dir.path() / "votes.csv.gz", table);
    const size_t badLine = zelk::testing::lines(table).size();  // the last
    const std::string common = "--by session,chamber --dims 2 --seed 42 --left-party D ";
    std::string said;
    ASSERT_EQ(
        run(fitLong(dir.path() / "votes.csv", dir.path() / "plain", common + "--threads 3"), &said),
        0)
        << said;
    ASSERT_EQ(
        run(fitLong(dir.path() / "votes.csv.gz", dir.path() / "gz", common + "--threads 1"), &said),
        0)
        << said;

    const fs::path out = dir.path() / "plain";
    const CsvTable sessions = readCsv(out / "sessions.csv");
    ASSERT_GE(sessions.header.size(), 3u);
    EXPECT_EQ(sessions.header[0], "session");
    EXPECT_EQ(sessions.header[1], "chamber");
    EXPECT_EQ(sessions.header[2], "legislators_read");
    // Sorted: the session numbers by value (9 before 10), then the chamber.
    const std::vector<std::vector<std::string>> keys = {
        {"9", "Lower"}, {"9", "Upper"}, {"10", "Lower"}, {"10", "Upper"}, {"11", "Lower"}};
    ASSERT_EQ(sessions.rows.size(), keys.size());
    const int cStatus = sessions.requireColumn("status");
    const int cFolder = sessions.requireColumn("folder");
    const int cSeed = sessions.requireColumn("seed");
    const int cRule = sessions.requireColumn("polarity_rule");
    const int cParty1 = sessions.requireColumn("party1");
    const int cMedian1 = sessions.requireColumn("party1_median1");
    const int cRead = sessions.requireColumn("legislators_read");
    size_t legislators = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        const CsvRow& r = sessions.rows[k];
        const std::string name = keys[k][0] + "-" + keys[k][1];
        EXPECT_EQ(r.fields[0], keys[k][0]);
        EXPECT_EQ(r.fields[1], keys[k][1]);
        EXPECT_EQ(r.fields[cSeed], std::to_string(keyedSeed(42, keys[k]))) << name;
        if (name == "11-Lower") {
            // The bad row names the file, its line and column; no folder.
            EXPECT_NE(r.fields[cStatus].find("votes.csv line " + std::to_string(badLine) +
                                             ", column code: the value 'maybe'"),
                      std::string::npos)
                << r.fields[cStatus];
            EXPECT_FALSE(fs::exists(out / name));
            continue;
        }
        EXPECT_EQ(r.fields[cStatus], "ok") << name;
        EXPECT_EQ(r.fields[cFolder], name);
        EXPECT_EQ(r.fields[cRule], "left party D") << name;
        // The party column's D on the negative side of dimension 1.
        const double median1 = std::stod(r.fields[cMedian1]);
        EXPECT_TRUE(r.fields[cParty1] == "D" ? median1 < 0 : median1 > 0) << name;
        legislators += std::stoul(r.fields[cRead]);
        for (const char* file : {"legislators.csv", "rollcalls.csv", "report.html", "votes.dat"})
            EXPECT_TRUE(fs::exists(out / name / file)) << name << "/" << file;
    }

    // The joined tables: the sessions one after another, the --by columns first.
    const CsvTable joined = readCsv(out / "legislators.csv");
    EXPECT_EQ(joined.header[0], "session");
    EXPECT_EQ(joined.header[1], "chamber");
    EXPECT_EQ(joined.rows.size(), legislators);
    const CsvTable own = readCsv(out / "9-Upper" / "legislators.csv");
    EXPECT_EQ(joined.rows[28].fields[0], "9");
    EXPECT_EQ(joined.rows[28].fields[1], "Upper");
    EXPECT_EQ(joined.rows[28].fields[joined.column("coord1")],
              own.rows[0].fields[own.column("coord1")]);
    EXPECT_EQ(readCsv(out / "rollcalls.csv").header[0], "session");

    // The gzipped table on one thread gives the same tables as the plain on three.
    EXPECT_EQ(withoutSeconds(sessions).size(), 5u);
    auto gz = withoutSeconds(readCsv(dir.path() / "gz" / "sessions.csv"));
    auto plain = withoutSeconds(sessions);
    for (auto* rows : {&gz, &plain}) (*rows)[4][cStatus - 1].clear();  // names the file read
    EXPECT_EQ(gz, plain);
    for (const char* file : {"legislators.csv", "rollcalls.csv"})
        EXPECT_EQ(readFile(out / file), readFile(dir.path() / "gz" / file)) << file;

    // The session's rows alone, fitted as one session with its seed and polarity,
    // give the same tables.
    const CsvRow& row = sessions.rows[2];  // 10-Lower
    fs::create_directories(dir.path() / "alone");
    std::string rows = "session,chamber,id,name,party,vote_id,code\n";
    for (const std::string& line : zelk::testing::lines(table))
        if (line.rfind("10,Lower,", 0) == 0) rows += line + "\n";
    writeFile(dir.path() / "alone" / "votes.csv", rows);
    ASSERT_EQ(run(fitLong(dir.path() / "alone" / "votes.csv", dir.path() / "alone" / "out",
                          "--dims 2 --seed " + row.fields[cSeed] + " --polarity " +
                              row.fields[sessions.requireColumn("polarity")]),
                  &said),
              0)
        << said;
    for (const char* file : {"legislators.csv", "rollcalls.csv", "votes.dat"})
        EXPECT_EQ(readFile(dir.path() / "alone" / "out" / file), readFile(out / "10-Lower" / file))
            << file;
}

// Session values that are no folder name as they stand: each gets a folder of its
// own inside OUT, named from its value by the documented rule, and nothing is
// written outside OUT.
TEST(LongSessions, FolderNamesAreSafeAndApart) {
    TempDir dir;
    const std::string longValue(200, 'y');
    // value -> its folder: a safe value keeps its name (the first in order when two
    // differ only in case); the others take their safe form, or it followed by _2, _3.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"..", "_."},
        {"../x", "_._x"},
        {".hidden", "_hidden"},
        {"/", "_"},
        {"A", "A"},
        {"S\xc3\xa9nat", "Senat"},
        {"a", "a_2"},
        {"a/b", "a_b_2"},
        {"a\\b", "a_b_3"},
        {"a_b", "a_b"},
        {"a, b", "a__b"},
        {"index.html", "index.html_2"},
        {longValue, std::string(80, 'y')},
    };
    std::vector<Planted> planted;
    for (const auto& [value, folder] : cases) planted.push_back({{value}, 16, 24});
    writeFile(dir.path() / "votes.csv", plantLong({"sitting"}, planted, 9));
    std::set<fs::path> before;
    for (const auto& e : fs::directory_iterator(dir.path())) before.insert(e.path());
    std::string said;
    ASSERT_EQ(run(fitLong(dir.path() / "votes.csv", dir.path() / "out",
                          "--by sitting --dims 1 --seed 7 --no-report --threads 2"),
                  &said),
              0)
        << said;
    std::set<fs::path> after;
    for (const auto& e : fs::directory_iterator(dir.path())) after.insert(e.path());
    before.insert(dir.path() / "out");
    EXPECT_EQ(after, before);

    const CsvTable sessions = readCsv(dir.path() / "out" / "sessions.csv");
    ASSERT_EQ(sessions.header[0], "sitting");
    ASSERT_EQ(sessions.rows.size(), cases.size());
    const int cFolder = sessions.requireColumn("folder");
    std::set<std::string> folders;
    for (const CsvRow& r : sessions.rows) {
        // The sessions in the bytes' order; the value as the table gives it.
        auto it = std::find_if(cases.begin(), cases.end(),
                               [&](const auto& c) { return c.first == r.fields[0]; });
        ASSERT_NE(it, cases.end()) << r.fields[0];
        EXPECT_EQ(r.fields[sessions.requireColumn("status")], "ok") << r.fields[0];
        EXPECT_EQ(r.fields[cFolder], it->second) << r.fields[0];
        EXPECT_TRUE(fs::is_directory(dir.path() / "out" / it->second)) << it->second;
        EXPECT_EQ(r.fields[sessions.requireColumn("seed")],
                  std::to_string(keyedSeed(7, {it->first})));
        folders.insert(r.fields[cFolder]);
    }
    EXPECT_EQ(folders.size(), cases.size());
    EXPECT_TRUE(
        std::is_sorted(sessions.rows.begin(), sessions.rows.end(),
                       [](const CsvRow& a, const CsvRow& b) { return a.fields[0] < b.fields[0]; }));
    // The index page links each folder; the values are shown as text.
    const std::string page = readFile(dir.path() / "out" / "index.html");
    EXPECT_NE(page.find("<td class=\"l\">../x</td>"), std::string::npos);
    EXPECT_NE(page.find("<svg id=\"distance\""), std::string::npos);
    EXPECT_NE(page.find("data-series=\"all sessions\""), std::string::npos);
}

// --by columns named like columns the tables write of their own (sessions.csv's seed,
// legislators.csv's number): the key columns are written as key_<name> and the
// tables' own columns are kept.
TEST(LongSessions, KeyColumnsNamedLikeTheTablesOwnAreKeptApart) {
    TempDir dir;
    writeFile(dir.path() / "votes.csv",
              plantLong({"seed", "number"}, {{{"1", "x"}, 14, 20}, {{"2", "x"}, 14, 20}}, 4));
    std::string said;
    ASSERT_EQ(run(fitLong(dir.path() / "votes.csv", dir.path() / "out",
                          "--by seed,number --dims 1 --seed 3 --no-report"),
                  &said),
              0)
        << said;
    const CsvTable sessions = readCsv(dir.path() / "out" / "sessions.csv");
    EXPECT_EQ(sessions.header[0], "key_seed");
    EXPECT_EQ(sessions.header[1], "number");
    ASSERT_EQ(sessions.rows.size(), 2u);
    EXPECT_EQ(sessions.rows[1].fields[sessions.requireColumn("seed")],
              std::to_string(keyedSeed(3, {"2", "x"})));
    const CsvTable joined = readCsv(dir.path() / "out" / "legislators.csv");
    EXPECT_EQ(joined.header[0], "seed");
    EXPECT_EQ(joined.header[1], "key_number");
    const CsvTable own = readCsv(dir.path() / "out" / "2-x" / "legislators.csv");
    ASSERT_EQ(joined.rows.size(), 28u);
    EXPECT_EQ(joined.rows[14].fields[1], "x");
    EXPECT_EQ(joined.rows[14].fields[joined.requireColumn("number")],
              own.rows[0].fields[own.requireColumn("number")]);
}

// Faults of the table and the command line: one line naming what is wrong, status 1,
// and no table written.
TEST(LongSessions, FaultsAreOneLine) {
    TempDir dir;
    const std::string table =
        plantLong({"session", "chamber"}, {{{"1", "Upper"}, 12, 16}, {{"2", "Upper"}, 12, 16}}, 3);
    writeFile(dir.path() / "votes.csv", table);
    writeFile(dir.path() / "empty.csv", table + ",Upper,m1,Member m1,D,v99,Y\n");
    writeFile(dir.path() / "control.csv", table + "1\x01,Upper,m1,Member m1,D,v99,Y\n");
    std::string noParty;
    for (const std::string& line : zelk::testing::lines(table)) {
        // The party column dropped: session,chamber,id,name | party | vote_id,code.
        size_t at = 0;
        for (int k = 0; k < 4; ++k) at = line.find(',', at) + 1;
        noParty += line.substr(0, at) + line.substr(line.find(',', at) + 1) + "\n";
    }
    writeFile(dir.path() / "noparty.csv", noParty);
    const int lineOfEmpty = static_cast<int>(zelk::testing::lines(table).size()) + 1;
    struct Case {
        const char* votes;
        std::string options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"votes.csv", "--by sess",
         "line 1: no column 'sess' (a session column of --by); the columns are session"},
        {"votes.csv", "--by session,session", "--by names the column 'session' twice"},
        {"votes.csv", "--by id",
         "--by id: the column of the legislator, the roll call or the vote cannot"},
        {"votes.csv", "--by session,", "--by 'session,': column names separated by commas"},
        {"empty.csv", "--by session",
         "line " + std::to_string(lineOfEmpty) +
             ", column session: empty where --by needs the value that names the row's session"},
        {"control.csv", "--by session",
         "line " + std::to_string(lineOfEmpty) +
             ", column session: '1?' holds a control character (byte 0x01)"},
        {"noparty.csv", "--by session --left-party D",
         "--left-party needs the legislators' parties: "},
        {"votes.csv", "--by session --polarity m1", "--polarity names legislators of one"},
        {"votes.csv", "--by session --align-to 2", "--align-to names a congress of the archive"},
    };
    for (const Case& c : cases) {
        std::string said;
        const fs::path out = dir.path() / "out";
        const int status = run(fitLong(dir.path() / c.votes, out, "--dims 1 " + c.options), &said);
        EXPECT_EQ(status, 1) << c.options << ": " << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << c.options << ": " << said;
        EXPECT_EQ(zelk::testing::lines(said).size(), 1u) << said;
        EXPECT_FALSE(fs::exists(out / "sessions.csv")) << c.options;
    }
    // The archive's layout, the wide layout and import refuse --by.
    for (const std::string& command :
         {shellQuote(ZELK_BINARY) + " fit --votes " +
              shellQuote((dir.path() / "votes.csv").string()) + " --by session --dims 1 --out " +
              shellQuote((dir.path() / "v").string()),
          shellQuote(ZELK_BINARY) + " fit --layout wide --votes " +
              shellQuote((dir.path() / "votes.csv").string()) +
              " --yea Y --nay N --by session --dims 1 --out " +
              shellQuote((dir.path() / "w").string()),
          shellQuote(ZELK_BINARY) + " import --layout long --votes " +
              shellQuote((dir.path() / "votes.csv").string()) +
              " --yea Y --nay N --by session --dims 1 --out " +
              shellQuote((dir.path() / "i").string())}) {
        std::string said;
        EXPECT_EQ(run(command, &said), 1) << said;
        EXPECT_NE(said.find("--by"), std::string::npos) << said;
    }
}

// --align with --by: a chain per chamber in the order of the session numbers, each from
// its last session that ended normally; a stopped session is passed over; members
// matched by their identifier though their names differ between sessions. The
// sessions' own tables are those of the run without --align.
TEST(LongSessions, AlignChainsEachChamberInSessionOrder) {
    TempDir dir;
    writeFile(dir.path() / "votes.csv", fiveSessions(true));
    std::string said;
    for (const char* out : {"plain", "aligned"})
        ASSERT_EQ(run(fitLong(dir.path() / "votes.csv", dir.path() / out,
                              std::string("--by session,chamber --dims 2 --seed 5 --no-report ") +
                                  (out == std::string("aligned") ? "--align" : "")),
                      &said),
                  0)
            << said;
    const CsvTable sessions = readCsv(dir.path() / "aligned" / "sessions.csv");
    const int cOnto = sessions.requireColumn("aligned_onto");
    const int cStatus = sessions.requireColumn("align_status");
    // session, chamber -> onto, status
    const std::vector<std::vector<std::string>> want = {
        {"9", "Lower", "10-Lower", "aligned"},
        {"9", "Upper", "10-Upper", "aligned"},
        {"10", "Lower", "", "reference"},
        {"10", "Upper", "", "reference"},
        {"11", "Lower", "", "not aligned: the session stopped"},
    };
    ASSERT_EQ(sessions.rows.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        const CsvRow& r = sessions.rows[k];
        EXPECT_EQ(r.fields[0], want[k][0]);
        EXPECT_EQ(r.fields[1], want[k][1]);
        EXPECT_EQ(r.fields[cOnto], want[k][2]) << want[k][0] << "-" << want[k][1];
        EXPECT_EQ(r.fields[cStatus], want[k][3]) << want[k][0] << "-" << want[k][1];
        if (want[k][3] != "aligned") continue;
        EXPECT_GE(std::stoi(r.fields[sessions.requireColumn("shared_members")]), 20);
    }
    // The reference keeps its own positions; each session's files are unchanged.
    const CsvTable joined = readCsv(dir.path() / "aligned" / "legislators.csv");
    const int cAligned = joined.requireColumn("aligned1");
    for (const CsvRow& r : joined.rows) {
        if (r.fields[0] != "10" || r.fields[1] != "Upper" || r.fields[cAligned].empty()) continue;
        EXPECT_EQ(std::stod(r.fields[cAligned]), std::stod(r.fields[joined.column("coord1")]));
    }
    for (const char* folder : {"9-Lower", "10-Upper"})
        EXPECT_EQ(readFile(dir.path() / "aligned" / folder / "legislators.csv"),
                  readFile(dir.path() / "plain" / folder / "legislators.csv"))
            << folder;
}

TEST(LongSessions, IndexPageDrawsTheSessionsOverTheFirstColumn) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    writeFile(dir.path() / "votes.csv", fiveSessions());
    std::string said;
    ASSERT_EQ(run(fitLong(dir.path() / "votes.csv", dir.path() / "out",
                          "--by session,chamber --dims 2 --seed 3 --no-report"),
                  &said),
              0)
        << said;
    const std::string dom =
        zelk::testing::Browser(dir.path()).dom(dir.path() / "out" / "index.html");
    ASSERT_FALSE(dom.empty());
    const size_t distance = dom.find("id=\"distance\"");
    const size_t fitChart = dom.find("id=\"fit\"");
    const size_t table = dom.find("id=\"sessions\"");
    ASSERT_NE(distance, std::string::npos);
    ASSERT_NE(fitChart, std::string::npos);
    ASSERT_NE(table, std::string::npos);
    const auto count = [&](size_t from, size_t to, const std::string& what) {
        int n = 0;
        for (size_t at = dom.find(what, from); at < to; at = dom.find(what, at + 1)) ++n;
        return n;
    };
    // A line per chamber over the session numbers; classification and APRE of each.
    EXPECT_EQ(count(distance, fitChart, "class=\"series\""), 2);
    EXPECT_NE(dom.find("data-series=\"Lower\""), std::string::npos);
    EXPECT_EQ(count(fitChart, table, "class=\"series\""), 4);
    EXPECT_EQ(count(distance, fitChart, "<circle"), 4);
    EXPECT_NE(dom.find(">session</text>"), std::string::npos);
    // The table: the --by columns first, a row per session, links, the stopped one.
    EXPECT_NE(dom.find("<th>session</th><th class=\"l\">chamber</th><th>legislators</th>"),
              std::string::npos);
    EXPECT_EQ(count(table, dom.size(), "<tr class=\"ok\">"), 4);
    EXPECT_EQ(count(table, dom.size(), "<tr class=\"stopped\">"), 1);
    EXPECT_NE(dom.find("href=\"10-Upper/report.html\""), std::string::npos);
}

}  // namespace
}  // namespace zelk::io
