// Many chamber-sessions in one command, as a user meets it: `zelk fit` as a process
// on a small planted archive (plain and gzipped) of three congresses and both
// chambers; the run folders, the joined tables, sessions.csv, the orientation by
// --left-party, a session that stops while the others finish, the seed rule, and
// the index page rendered in headless Chromium.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "base/job_scripts.hpp"
#include "browser.hpp"
#include "io/csv.hpp"
#include "planted_archive.hpp"
#include "test_support.hpp"

namespace zelk::io {
namespace {

namespace fs = std::filesystem;
using zelk::testing::readFile;
using zelk::testing::TempDir;

// The documented seed rule of the sessions: 1 + (S - 1 + 1000 c + k) mod 2147483646,
// k = 1 House, 2 Senate.
long long sessionSeed(long long seed, long long congress, const std::string& chamber) {
    return 1 + (seed - 1 + 1000 * congress + (chamber == "House" ? 1 : 2)) % 2147483646;
}

std::string quoted(const std::string& s) {
    return shellQuote(s);
}

// Runs a shell command, its error stream with its output.
int run(const std::string& command, std::string* out = nullptr) {
    return zelk::testing::runShell(command + " 2>&1", out);
}

// The planted archive: plain tables, and votes.csv.gz beside them. A bad cast code
// in congress 82's House stops that session only.
zelk::testing::PlantedArchive writeArchive(const fs::path& dir) {
    std::string votes;
    const auto truth = zelk::testing::writeSessionArchive(dir, &votes);
    gzFile gz = gzopen((dir / "votes.csv.gz").c_str(), "wb");
    gzwrite(gz, votes.data(), static_cast<unsigned>(votes.size()));
    gzclose(gz);
    return truth;
}

std::string fit(const fs::path& dir, const std::string& votes, const std::string& out,
                const std::string& extra, int* status) {
    std::string output;
    *status = run(quoted(ZELK_BINARY) + " fit --votes " + quoted((dir / votes).string()) +
                      " --members " + quoted((dir / "members.csv").string()) + " --parties " +
                      quoted((dir / "parties.csv").string()) + " --rollcalls " +
                      quoted((dir / "rollcalls.csv").string()) +
                      " --congress 80-82 --chamber house,SENATE --dims 2 --seed 42 --quiet --out " +
                      quoted((dir / out).string()) + " " + extra,
                  &output);
    return output;
}

TEST(Sessions, OneCommandScalesEverySessionAndSaysWhichStopped) {
    TempDir dir;
    writeArchive(dir.path());
    int status = 0;
    std::string said =
        fit(dir.path(), "votes.csv", "plain", "--left-party 100 --threads 3", &status);
    ASSERT_EQ(status, 0) << said;
    said = fit(dir.path(), "votes.csv.gz", "gz", "--left-party 100 --threads 2", &status);
    ASSERT_EQ(status, 0) << said;

    const fs::path out = dir.path() / "plain";
    const CsvTable sessions = readCsv(out / "sessions.csv");
    ASSERT_EQ(sessions.rows.size(), 6u);
    const int cStatus = sessions.requireColumn("status");
    const int cFolder = sessions.requireColumn("folder");
    const int cSeed = sessions.requireColumn("seed");
    const int cMedian = sessions.requireColumn("party1_median1");
    const int cParty = sessions.requireColumn("party1_name");
    const int cRule = sessions.requireColumn("polarity_rule");
    for (const CsvRow& r : sessions.rows) {
        const std::string name = r.fields[0] + "-" + r.fields[1];
        if (name == "82-House") {
            // The bad row names its line and column; that session has no folder.
            EXPECT_NE(r.fields[cStatus].find("column cast_code: cast code 12"), std::string::npos)
                << r.fields[cStatus];
            EXPECT_FALSE(fs::exists(out / name));
            continue;
        }
        EXPECT_EQ(r.fields[cStatus], "ok") << name;
        EXPECT_EQ(r.fields[cFolder], name);
        EXPECT_EQ(r.fields[cRule], "left party 100");
        // The seed rule, and the left party on the negative side of dimension 1.
        EXPECT_EQ(r.fields[cSeed],
                  std::to_string(sessionSeed(42, std::stoll(r.fields[0]), r.fields[1])));
        const double leftMedian = std::stod(r.fields[cMedian]);
        const bool democratsFirst = r.fields[cParty] == "Democrat";
        EXPECT_EQ(democratsFirst ? leftMedian < 0 : leftMedian > 0, true) << name;
        for (const char* file : {"legislators.csv", "rollcalls.csv", "fit.json", "report.html",
                                 "ZELK25.DAT", "votes.dat"})
            EXPECT_TRUE(fs::exists(out / name / file)) << name << "/" << file;
    }
    // The joined tables: the sessions one after another, congress and chamber first.
    const CsvTable legislators = readCsv(out / "legislators.csv");
    EXPECT_EQ(legislators.header[0], "congress");
    EXPECT_EQ(legislators.header[1], "chamber");
    EXPECT_GE(legislators.column("party_name"), 0);
    // The members table's district, after the state, so that members of one state can
    // be told apart (the report page's hover shows it).
    const int district = legislators.column("district_code");
    ASSERT_EQ(district, legislators.column("state_abbrev") + 1);
    EXPECT_FALSE(legislators.rows[0].fields[static_cast<size_t>(district)].empty());
    EXPECT_EQ(legislators.rows.size(), 5u * 40u);
    const CsvTable own = readCsv(out / "80-Senate" / "legislators.csv");
    EXPECT_EQ(legislators.rows[40].fields[legislators.column("coord1")],
              own.rows[0].fields[own.column("coord1")]);

    // The roll-calls table's date, bill and question beside each roll call.
    const CsvTable calls = readCsv(out / "rollcalls.csv");
    for (const char* column : {"date", "bill_number", "vote_question", "vote_desc"})
        EXPECT_GE(calls.column(column), 0) << column;
    EXPECT_EQ(calls.rows[0].fields[calls.column("vote_desc")], "A bill, number 1");

    // The gzipped votes table gives the same files.
    for (const char* file : {"sessions.csv", "legislators.csv", "rollcalls.csv"}) {
        std::string a = readFile(out / file), b = readFile(dir.path() / "gz" / file);
        if (std::string(file) == "sessions.csv") {
            // Only the seconds differ.
            const auto dropSeconds = [](const std::string& t) {
                std::string o;
                size_t at = 0;
                while (at < t.size()) {
                    const size_t nl = t.find('\n', at);
                    std::string line = t.substr(at, nl - at);
                    // seconds is the twelfth field; no field before it is quoted.
                    size_t p = 0;
                    for (int k = 0; k < 11; ++k) p = line.find(',', p) + 1;
                    line.erase(p, line.find(',', p) - p);
                    o += line + "\n";
                    at = nl + 1;
                }
                return o;
            };
            a = dropSeconds(a);
            b = dropSeconds(b);
            // The stopped session's message names the file it read.
            for (size_t at = b.find("votes.csv.gz"); at != std::string::npos;
                 at = b.find("votes.csv.gz"))
                b.erase(at + 9, 3);
        }
        EXPECT_EQ(a, b) << file;
    }

    // The session's seed repeats its run as one session of zelk fit.
    const CsvRow& row = sessions.rows[2];  // 81-House
    ASSERT_EQ(row.fields[0] + "-" + row.fields[1], "81-House");
    const std::string polarity = row.fields[sessions.requireColumn("polarity")];
    std::string output;
    ASSERT_EQ(
        run(quoted(ZELK_BINARY) + " fit --votes " + quoted((dir.path() / "votes.csv").string()) +
                " --members " + quoted((dir.path() / "members.csv").string()) + " --parties " +
                quoted((dir.path() / "parties.csv").string()) + " --rollcalls " +
                quoted((dir.path() / "rollcalls.csv").string()) +
                " --congress 81 --chamber House --dims 2 --quiet --seed " + row.fields[cSeed] +
                " --polarity " + polarity + " --out " + quoted((dir.path() / "one").string()),
            &output),
        0)
        << output;
    for (const char* file : {"legislators.csv", "rollcalls.csv", "votes.dat"})
        EXPECT_EQ(readFile(dir.path() / "one" / file), readFile(out / "81-House" / file)) << file;

    // Faults of the command line: one line, status 1.
    for (const char* bad : {"--congress 82-80", "--chamber Lords", "--congress x",
                            "--congress 80,81 --polarity 1001"}) {
        const int s = run(quoted(ZELK_BINARY) + " fit --votes " +
                              quoted((dir.path() / "votes.csv").string()) + " --dims 1 --out " +
                              quoted((dir.path() / "bad").string()) + " " + std::string(bad),
                          &output);
        EXPECT_EQ(s, 1) << bad << ": " << output;
        EXPECT_NE(output.find("zelk: "), std::string::npos) << output;
    }
}

// A stopped batch goes on where it stopped: the rerun keeps every folder that holds a
// finished run of the same votes and settings as it is (same inode and modification
// time of every file) and says so in sessions.csv; the folders and tables it ends
// with equal those of one run done in one go.
TEST(Sessions, RerunSkipsFinishedSessionsAndEqualsOneRun) {
    TempDir dir;
    writeArchive(dir.path());
    int status = 0;
    std::string said = fit(dir.path(), "votes.csv", "resumed", "--threads 2", &status);
    ASSERT_EQ(status, 0) << said;
    const fs::path out = dir.path() / "resumed";
    ASSERT_FALSE(fs::exists(out / "82-House"));

    // The stopped session's bad row mended; one finished folder lost its session file
    // (a run that stopped after the swap of an older zelk), so it runs again.
    std::string votes = readFile(dir.path() / "votes.csv");
    const std::string bad = "82,House,61,10001,12,\n";
    ASSERT_NE(votes.find(bad), std::string::npos);
    votes.erase(votes.find(bad), bad.size());
    zelk::testing::writeFile(dir.path() / "votes.csv", votes);
    fs::remove(out / "80-House" / "ZELK.SESSION");

    struct Stamp {
        ino_t inode;
        fs::file_time_type time;
    };
    std::map<fs::path, Stamp> before;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file() && e.path().parent_path() != out) {
            struct stat st {};
            ASSERT_EQ(stat(e.path().c_str(), &st), 0);
            before[e.path()] = {st.st_ino, e.last_write_time()};
        }
    said = fit(dir.path(), "votes.csv", "resumed", "--threads 2", &status);
    ASSERT_EQ(status, 0) << said;
    said = fit(dir.path(), "votes.csv", "whole", "--threads 2", &status);
    ASSERT_EQ(status, 0) << said;

    const CsvTable resumed = readCsv(out / "sessions.csv");
    const CsvTable whole = readCsv(dir.path() / "whole" / "sessions.csv");
    const int cSkipped = resumed.requireColumn("skipped");
    const int cSeconds = resumed.requireColumn("seconds");
    ASSERT_EQ(resumed.rows.size(), 6u);
    ASSERT_EQ(whole.rows.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        const CsvRow& r = resumed.rows[k];
        const std::string name = r.fields[0] + "-" + r.fields[1];
        const bool ranAgain = name == "82-House" || name == "80-House";
        EXPECT_EQ(r.fields[cSkipped], ranAgain ? "" : "already done") << name;
        EXPECT_EQ(whole.rows[k].fields[cSkipped], "") << name;
        // Every figure as the run in one go gives it, the seconds aside.
        for (size_t c = 0; c < r.fields.size(); ++c) {
            if (static_cast<int>(c) == cSkipped || static_cast<int>(c) == cSeconds) continue;
            EXPECT_EQ(r.fields[c], whole.rows[k].fields[c]) << name << " " << resumed.header[c];
        }
        for (const char* file : {"legislators.csv", "rollcalls.csv", "votes.dat"})
            EXPECT_EQ(readFile(out / name / file), readFile(dir.path() / "whole" / name / file))
                << name << "/" << file;
        if (ranAgain) continue;
        for (const auto& e : fs::directory_iterator(out / name)) {
            const auto it = before.find(e.path());
            ASSERT_NE(it, before.end()) << e.path();
            struct stat st {};
            ASSERT_EQ(stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, it->second.inode) << e.path();
            EXPECT_TRUE(e.last_write_time() == it->second.time) << e.path();
        }
    }
    for (const char* file : {"legislators.csv", "rollcalls.csv"})
        EXPECT_EQ(readFile(out / file), readFile(dir.path() / "whole" / file)) << file;
}

TEST(Sessions, IndexPageShowsTheSessionsOverTime) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    writeArchive(dir.path());
    int status = 0;
    const std::string said = fit(dir.path(), "votes.csv", "out", "--no-report", &status);
    ASSERT_EQ(status, 0) << said;
    const fs::path page = dir.path() / "out" / "index.html";
    const zelk::testing::Browser browser(dir.path());
    const std::string dom = browser.dom(page);
    ASSERT_FALSE(dom.empty());
    // One line per chamber in the distance chart, four in the fit chart.
    const size_t distance = dom.find("id=\"distance\"");
    const size_t fitChart = dom.find("id=\"fit\"");
    ASSERT_NE(distance, std::string::npos);
    ASSERT_NE(fitChart, std::string::npos);
    const auto count = [&](size_t from, size_t to, const std::string& what) {
        int n = 0;
        for (size_t at = dom.find(what, from); at < to; at = dom.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(distance, fitChart, "class=\"series\""), 2);
    EXPECT_NE(dom.find("data-series=\"House\""), std::string::npos);
    EXPECT_EQ(count(fitChart, dom.find("id=\"sessions\""), "class=\"series\""), 4);
    // The table: a row per session, a link to each report page, the stopped one said.
    EXPECT_EQ(count(0, dom.size(), "<tr class=\"ok\">"), 5);
    EXPECT_EQ(count(0, dom.size(), "<tr class=\"stopped\">"), 1);
    EXPECT_NE(dom.find("href=\"81-Senate/report.html\""), std::string::npos);
    EXPECT_NE(dom.find("Democrat, Republican"), std::string::npos);
    browser.screenshot(page, "", fs::current_path() / "report-screenshots" / "sessions-index.png",
                       1400, 900);
}

// One map over time (--align). A planted archive whose members drift slowly in one
// common space and are partly replaced between sessions, and whose session 83-House
// stops: the run with --align against the same run without it.
struct AlignedRun {
    fs::path out;
    CsvTable sessions, legislators;
};

// Writes the planted archive into `dir` (a bad cast code stops `stopped`, "" none).
zelk::testing::PlantedArchive alignmentArchive(const fs::path& dir, int sessions, int members,
                                               double replaced, const std::string& stopped) {
    zelk::testing::ArchiveOptions o;
    o.firstCongress = 80;
    o.sessions = sessions;
    o.chambers = {"House", "Senate"};
    o.members = members;
    o.rollCalls = 100;
    o.replacedShare = replaced;
    o.seed = 5;
    std::map<std::string, std::string> text;
    const auto truth = zelk::testing::plantArchive(
        o, [&](const std::string& name, const std::string& piece) { text[name] += piece; });
    if (!stopped.empty()) text["votes.csv"] += stopped + ",House,101,10001,12,\n";
    for (const auto& [name, body] : text) zelk::testing::writeFile(dir / name, body);
    return truth;
}

int alignedFit(const fs::path& dir, const std::string& out, const std::string& extra,
               std::string* said) {
    return run(quoted(ZELK_BINARY) + " fit --votes " + quoted((dir / "votes.csv").string()) +
                   " --members " + quoted((dir / "members.csv").string()) +
                   " --seed 3 --threads 4 --quiet --out " + quoted((dir / out).string()) + " " +
                   extra,
               said);
}

// The multiple correlation of y with the columns `x` (and a constant): how well one
// affine map of the pooled positions recovers y.
double multipleCorrelation(const std::vector<std::vector<double>>& x,
                           const std::vector<double>& y) {
    const size_t p = x.front().size() + 1, n = y.size();
    std::vector<std::vector<double>> a(p, std::vector<double>(p + 1, 0.0));
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> r = x[i];
        r.push_back(1.0);
        for (size_t j = 0; j < p; ++j) {
            for (size_t k = 0; k < p; ++k) a[j][k] += r[j] * r[k];
            a[j][p] += r[j] * y[i];
        }
    }
    for (size_t j = 0; j < p; ++j)  // Gauss-Jordan; the normal matrix is positive definite
        for (size_t r = 0; r < p; ++r) {
            if (r == j) continue;
            const double f = a[r][j] / a[j][j];
            for (size_t k = j; k <= p; ++k) a[r][k] -= f * a[j][k];
        }
    std::vector<double> fitted(n);
    double my = 0, mf = 0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j + 1 < p; ++j) fitted[i] += a[j][p] / a[j][j] * x[i][j];
        fitted[i] += a[p - 1][p] / a[p - 1][p - 1];
        my += y[i] / n;
        mf += fitted[i] / n;
    }
    double sfy = 0, sff = 0, syy = 0;
    for (size_t i = 0; i < n; ++i) {
        sfy += (fitted[i] - mf) * (y[i] - my);
        sff += (fitted[i] - mf) * (fitted[i] - mf);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sfy / std::sqrt(sff * syy);
}

// The side of its session's every cutting plane each placed member is on, from its
// own point and plane and from the aligned ones: the carrying moves points and planes
// together, so the predicted votes agree (members within a hair of a plane aside).
// Returns the number of member-roll call pairs compared.
int expectAlignedPlanesKeepEverySide(const fs::path& out, int dims) {
    const CsvTable legislators = readCsv(out / "legislators.csv");
    const CsvTable rollCalls = readCsv(out / "rollcalls.csv");
    const auto number = [](const CsvRow& r, int c) { return std::stod(r.fields[c]); };
    const std::string own = dims == 1 ? "rank" : "coord1";
    const int cOwn = legislators.requireColumn(own);
    const int cAligned = legislators.requireColumn("aligned1");
    std::map<std::string, std::vector<const CsvRow*>> members;
    for (const CsvRow& r : legislators.rows)
        if (!r.fields[cOwn].empty() && !r.fields[cAligned].empty())
            members[r.fields[0] + "-" + r.fields[1]].push_back(&r);
    const int cBelow = rollCalls.requireColumn("code_below");
    const int cAbove = rollCalls.requireColumn("code_above");
    int compared = 0;
    for (const CsvRow& rc : rollCalls.rows) {
        const std::string session = rc.fields[0] + "-" + rc.fields[1];
        if (dims == 1) {
            const int cCut = rollCalls.requireColumn("cutpoint_rank");
            const int cAlignedCut = rollCalls.requireColumn("aligned_cutpoint");
            if (rc.fields[cAlignedCut].empty()) continue;
            const double cut = number(rc, cCut), alignedCut = number(rc, cAlignedCut);
            for (const CsvRow* m : members[session]) {
                const double x = number(*m, cOwn), xa = number(*m, cAligned);
                if (std::abs(x - cut) < 1e-3 || std::abs(xa - alignedCut) < 1e-4) continue;
                const std::string& vote = rc.fields[x > cut ? cAbove : cBelow];
                const std::string& carried = rc.fields[rollCalls.requireColumn(
                    xa > alignedCut ? "aligned_code_above" : "aligned_code_below")];
                EXPECT_EQ(vote, carried) << session << " roll call " << rc.fields[2];
                ++compared;
            }
            continue;
        }
        const int cMid = rollCalls.requireColumn("midpoint");
        const int cNormal = rollCalls.requireColumn("normal1");
        const int cAlignedMid = rollCalls.requireColumn("aligned_midpoint");
        const int cAlignedNormal = rollCalls.requireColumn("aligned_normal1");
        if (rc.fields[cAlignedMid].empty()) continue;
        // A turn keeps the normal's length.
        double length = 0, carriedLength = 0;
        for (int k = 0; k < dims; ++k) {
            length += std::pow(number(rc, cNormal + k), 2);
            carriedLength += std::pow(number(rc, cAlignedNormal + k), 2);
        }
        EXPECT_NEAR(carriedLength, length, 1e-5) << session;
        for (const CsvRow* m : members[session]) {
            double margin = -number(rc, cMid), carried = -number(rc, cAlignedMid);
            for (int k = 0; k < dims; ++k) {
                margin += number(rc, cNormal + k) * number(*m, cOwn + k);
                carried += number(rc, cAlignedNormal + k) * number(*m, cAligned + k);
            }
            if (std::abs(margin) < 1e-3) continue;
            EXPECT_EQ(margin > 0, carried > 0) << session << " roll call " << rc.fields[2];
            ++compared;
        }
    }
    return compared;
}

TEST(Sessions, AlignCarriesEverySessionIntoTheReferenceFrame) {
    TempDir dir;
    const auto truth = alignmentArchive(dir.path(), 6, 60, 0.15, "83");
    std::map<std::pair<std::string, std::string>, const double*> planted;
    for (const auto& s : truth.sessions)
        for (size_t i = 0; i < s.icpsr.size(); ++i)
            planted[{std::to_string(s.congress) + "-" + s.chamber, std::to_string(s.icpsr[i])}] =
                &s.points[i * 2];
    std::string said;
    ASSERT_EQ(alignedFit(dir.path(), "aligned",
                         "--congress 80-85 --chamber House,Senate --dims 2 --align", &said),
              0)
        << said;
    ASSERT_EQ(
        alignedFit(dir.path(), "plain", "--congress 80-85 --chamber House,Senate --dims 2", &said),
        0)
        << said;
    const fs::path aligned = dir.path() / "aligned", plain = dir.path() / "plain";

    // Without --align neither table has the alignment's columns; the sessions' own
    // files are the same either way.
    const CsvTable plainSessions = readCsv(plain / "sessions.csv");
    const CsvTable plainLegislators = readCsv(plain / "legislators.csv");
    for (const char* column : {"aligned_onto", "shared_members", "align_residual", "align_status"})
        EXPECT_LT(plainSessions.column(column), 0) << column;
    EXPECT_LT(plainLegislators.column("aligned1"), 0);
    for (const char* name : {"80-House", "84-House", "85-Senate"})
        for (const char* file : {"legislators.csv", "rollcalls.csv", "votes.dat"})
            EXPECT_EQ(readFile(aligned / name / file), readFile(plain / name / file))
                << name << "/" << file;

    // The joined tables: the plain ones, and the aligned columns after theirs.
    const CsvTable legislators = readCsv(aligned / "legislators.csv");
    const CsvTable rollCalls = readCsv(aligned / "rollcalls.csv");
    const std::pair<const CsvTable*, std::vector<std::string>> joined[] = {
        {&legislators, {"aligned1", "aligned2"}},
        {&rollCalls, {"aligned_midpoint", "aligned_normal1", "aligned_normal2"}}};
    for (const auto& [table, extra] : joined) {
        const CsvTable plainTable =
            readCsv(plain / (table == &legislators ? "legislators.csv" : "rollcalls.csv"));
        ASSERT_EQ(table->header.size(), plainTable.header.size() + extra.size());
        EXPECT_EQ(std::vector<std::string>(table->header.end() - extra.size(), table->header.end()),
                  extra);
        ASSERT_EQ(table->rows.size(), plainTable.rows.size());
        for (size_t i = 0; i < table->rows.size(); ++i) {
            std::vector<std::string> f = table->rows[i].fields;
            f.resize(f.size() - extra.size());
            ASSERT_EQ(f, plainTable.rows[i].fields) << i;
        }
    }
    // The reference's planes are its own; every aligned session's planes keep each
    // member on its side.
    for (const CsvRow& r : rollCalls.rows) {
        if (r.fields[0] != "85" || r.fields[rollCalls.requireColumn("midpoint")].empty()) continue;
        EXPECT_EQ(r.fields[rollCalls.requireColumn("aligned_midpoint")],
                  r.fields[rollCalls.requireColumn("midpoint")]);
        EXPECT_EQ(r.fields[rollCalls.requireColumn("aligned_normal2")],
                  r.fields[rollCalls.requireColumn("normal2")]);
    }
    EXPECT_GT(expectAlignedPlanesKeepEverySide(aligned, 2), 10000);

    // The links: each chamber its own chain from its last session; the stopped
    // session passed over.
    const CsvTable sessions = readCsv(aligned / "sessions.csv");
    const int cOnto = sessions.requireColumn("aligned_onto");
    const int cShared = sessions.requireColumn("shared_members");
    const int cResidual = sessions.requireColumn("align_residual");
    const int cScale = sessions.requireColumn("align_scale");
    const int cAlign = sessions.requireColumn("align_status");
    ASSERT_EQ(sessions.rows.size(), 12u);
    for (const CsvRow& r : sessions.rows) {
        const int congress = std::stoi(r.fields[0]);
        const std::string& chamber = r.fields[1];
        const std::string name = r.fields[0] + "-" + chamber;
        if (name == "83-House") {
            EXPECT_EQ(r.fields[cAlign], "not aligned: the session stopped");
            EXPECT_EQ(r.fields[cOnto], "");
            continue;
        }
        if (congress == 85) {
            EXPECT_EQ(r.fields[cAlign], "reference") << name;
            EXPECT_EQ(r.fields[cOnto], "") << name;
            EXPECT_EQ(r.fields[cScale], "1") << name;
            continue;
        }
        EXPECT_EQ(r.fields[cAlign], "aligned") << name;
        const int onto = name == "82-House" ? 84 : congress + 1;
        EXPECT_EQ(r.fields[cOnto], std::to_string(onto) + "-" + chamber) << name;
        EXPECT_GE(std::stoi(r.fields[cShared]), 20) << name;
        EXPECT_LE(std::stoi(r.fields[cShared]), 60) << name;
        // In the reference's units: the planted points lie within the unit circle.
        const double residual = std::stod(r.fields[cResidual]);
        EXPECT_GT(residual, 0.02) << name;
        EXPECT_LT(residual, 0.3) << name;
        EXPECT_GT(std::stod(r.fields[cScale]), 0.6) << name;
        EXPECT_LT(std::stod(r.fields[cScale]), 1.6) << name;
    }

    // How well the positions of all sessions, pooled per chamber, recover the planted
    // points by one affine map: the aligned ones well; the sessions' own ones no
    // better, and much worse where the sessions' frames differ (here the House's).
    const int cIcpsr = legislators.requireColumn("icpsr");
    const int cCoord = legislators.requireColumn("coord1");
    const int cAligned = legislators.requireColumn("aligned1");
    for (const std::string chamber : {"House", "Senate"}) {
        std::vector<std::vector<double>> a, own;
        std::vector<double> t[2];
        for (const CsvRow& r : legislators.rows) {
            if (r.fields[1] != chamber || r.fields[cCoord].empty()) continue;
            const std::string name = r.fields[0] + "-" + chamber;
            ASSERT_FALSE(r.fields[cAligned].empty()) << name;
            a.push_back({std::stod(r.fields[cAligned]), std::stod(r.fields[cAligned + 1])});
            own.push_back({std::stod(r.fields[cCoord]), std::stod(r.fields[cCoord + 1])});
            const double* x = planted.at({name, r.fields[cIcpsr]});
            t[0].push_back(x[0]);
            t[1].push_back(x[1]);
            if (r.fields[0] == "85") {  // the reference's aligned positions are its own
                for (int k = 0; k < 2; ++k)
                    EXPECT_EQ(std::stof(r.fields[cAligned + k]), std::stof(r.fields[cCoord + k]));
            }
        }
        for (int k = 0; k < 2; ++k) {
            const double ra = multipleCorrelation(a, t[k]), ro = multipleCorrelation(own, t[k]);
            std::cout << "[ figures  ] " << chamber << " dimension " << k + 1
                      << ": correlation with the planted points, pooled over 6 sessions: "
                      << "aligned " << ra << ", the sessions' own " << ro << "\n";
            EXPECT_GT(ra, 0.95) << chamber << " " << k + 1;
            EXPECT_GT(ra, ro - 0.01) << chamber << " " << k + 1;
        }
    }

    // In one dimension the ranks are carried over, onto the reference's ranks; here
    // from a reference in the middle of the chain, both ways.
    ASSERT_EQ(alignedFit(dir.path(), "one",
                         "--congress 80-85 --chamber Senate --dims 1 --align-to 82", &said),
              0)
        << said;
    const CsvTable oneSessions = readCsv(dir.path() / "one" / "sessions.csv");
    for (const CsvRow& r : oneSessions.rows) {
        const int congress = std::stoi(r.fields[0]);
        const int cOneOnto = oneSessions.requireColumn("aligned_onto");
        EXPECT_EQ(r.fields[oneSessions.requireColumn("align_status")],
                  congress == 82 ? "reference" : "aligned");
        const std::string onto =
            congress == 82
                ? ""
                : std::to_string(congress < 82 ? congress + 1 : congress - 1) + "-Senate";
        EXPECT_EQ(r.fields[cOneOnto], onto);
    }
    EXPECT_GT(expectAlignedPlanesKeepEverySide(dir.path() / "one", 1), 5000);
    // The House's sessions come out of their runs with the line either way round, so
    // some links reverse it, and their cutpoints' sides trade places.
    ASSERT_EQ(alignedFit(dir.path(), "oneHouse",
                         "--congress 80-85 --chamber House --dims 1 --align", &said),
              0)
        << said;
    EXPECT_GT(expectAlignedPlanesKeepEverySide(dir.path() / "oneHouse", 1), 3000);
    const CsvTable houseRollCalls = readCsv(dir.path() / "oneHouse" / "rollcalls.csv");
    std::set<std::string> reversed;
    for (const CsvRow& r : houseRollCalls.rows)
        if (r.fields[houseRollCalls.requireColumn("aligned_code_below")] !=
            r.fields[houseRollCalls.requireColumn("code_below")])
            reversed.insert(r.fields[0]);
    EXPECT_FALSE(reversed.empty());
    const CsvTable one = readCsv(dir.path() / "one" / "legislators.csv");
    std::vector<std::vector<double>> a, own;
    std::vector<double> t;
    for (const CsvRow& r : one.rows) {
        if (r.fields[one.requireColumn("rank")].empty()) continue;
        a.push_back({std::stod(r.fields[one.requireColumn("aligned1")])});
        own.push_back({std::stod(r.fields[one.requireColumn("rank")])});
        t.push_back(planted.at({r.fields[0] + "-Senate", r.fields[one.requireColumn("icpsr")]})[0]);
    }
    const double ra = multipleCorrelation(a, t), ro = multipleCorrelation(own, t);
    std::cout << "[ figures  ] one dimension, Senate: correlation with the planted dimension 1, "
                 "pooled over 6 sessions: aligned "
              << ra << ", the sessions' own ranks " << ro << "\n";
    EXPECT_GT(ra, 0.9);
    EXPECT_GT(ra, ro - 0.01);
}

// Too few shared members break the chain there; --align-to picks the reference; faults
// of the options are one line and status 1.
TEST(Sessions, AlignChainBreaksWhereTooFewMembersAreShared) {
    TempDir dir;
    alignmentArchive(dir.path(), 4, 40, 0.75, "");
    std::string said;
    ASSERT_EQ(alignedFit(dir.path(), "out",
                         "--congress 80-83 --chamber House --dims 2 --align-to 82", &said),
              0)
        << said;
    const CsvTable sessions = readCsv(dir.path() / "out" / "sessions.csv");
    const int cShared = sessions.requireColumn("shared_members");
    const int cAlign = sessions.requireColumn("align_status");
    ASSERT_EQ(sessions.rows.size(), 4u);
    EXPECT_EQ(sessions.rows[0].fields[cAlign], "not aligned: beyond the broken link at 81-House");
    for (const int k : {1, 3}) {
        const std::string& status = sessions.rows[k].fields[cAlign];
        const int shared = std::stoi(sessions.rows[k].fields[cShared]);
        EXPECT_LT(shared, 20);
        EXPECT_EQ(status, "not aligned: " + std::to_string(shared) +
                              " members shared with 82-House, fewer than the 20 needed; the "
                              "chain breaks here");
    }
    EXPECT_EQ(sessions.rows[2].fields[cAlign], "reference");
    const CsvTable legislators = readCsv(dir.path() / "out" / "legislators.csv");
    const int cAligned = legislators.requireColumn("aligned1");
    const int cCoord = legislators.requireColumn("coord1");
    for (const CsvRow& r : legislators.rows)
        EXPECT_EQ(r.fields[cAligned].empty(), r.fields[0] != "82" || r.fields[cCoord].empty())
            << r.fields[0] << " " << r.fields[cAligned];

    for (const char* bad : {"--congress 80-83 --chamber House --dims 2 --align-to 99",
                            "--congress 81 --chamber House --dims 2 --align"}) {
        EXPECT_EQ(alignedFit(dir.path(), "bad", bad, &said), 1) << bad << ": " << said;
        EXPECT_NE(said.find("zelk: "), std::string::npos) << said;
        EXPECT_NE(said.find("--align"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// The bundled examples put into the archive's layout: the made-up sample Senate of
// congress 1 (already in it) and the 109th Senate's vote records (one line a member:
// icpsr in columns 1-5, state 6-7, district 8-9, party 10-13, name 15-36, then one
// cast code per roll call) as congress 109, in one votes table, gzipped. One command
// scales both, and the sample's session is the sample's own single-session fit.
TEST(Sessions, BundledExamplesInTheArchiveLayout) {
    TempDir dir;
    const fs::path sample = fs::path(ZELK_SOURCE_DIR) / "examples" / "voteview-sample";
    std::string votes = readFile(sample / "votes.csv"), members = readFile(sample / "members.csv");
    ASSERT_EQ(members.substr(0, members.find('\n')),
              "congress,chamber,icpsr,state_abbrev,party_code,bioname");
    int records = 0;
    for (const std::string& line : zelk::testing::lines(
             readFile(fs::path(ZELK_SOURCE_DIR) / "examples" / "senate109-2d" / "s109.dat"))) {
        ASSERT_EQ(line.size(), 36u + 645u);
        const auto field = [&](size_t from, size_t n) {
            std::string f = line.substr(from, n);
            f.erase(0, f.find_first_not_of(' '));
            f.erase(f.find_last_not_of(' ') + 1);
            return f;
        };
        const std::string icpsr = field(0, 5), state = field(5, 2);
        const std::string chamber = state == "99" ? "President" : "Senate";
        members += "109," + chamber + "," + icpsr + "," + state + "," + field(9, 4) + ",\"" +
                   field(14, 22) + "\"\n";
        for (size_t j = 0; j < 645; ++j)
            if (line[36 + j] != '0')
                votes += "109," + chamber + "," + std::to_string(j + 1) + "," + icpsr + "," +
                         line[36 + j] + ",\n";
        ++records;
    }
    ASSERT_EQ(records, 102);
    zelk::testing::writeFile(dir.path() / "members.csv", members);
    gzFile gz = gzopen((dir.path() / "votes.csv.gz").c_str(), "wb");
    gzwrite(gz, votes.data(), static_cast<unsigned>(votes.size()));
    gzclose(gz);

    std::string said;
    const std::string zelk = quoted(ZELK_BINARY) + " fit --members " +
                             quoted((dir.path() / "members.csv").string()) + " --dims 2 --quiet";
    ASSERT_EQ(run(zelk + " --votes " + quoted((dir.path() / "votes.csv.gz").string()) +
                      " --congress 1,109 --chamber Senate --left-party 100 --align --seed 7 "
                      "--out " +
                      quoted((dir.path() / "out").string()),
                  &said),
              0)
        << said;
    const CsvTable sessions = readCsv(dir.path() / "out" / "sessions.csv");
    ASSERT_EQ(sessions.rows.size(), 2u);
    const CsvRow &first = sessions.rows[0], &senate109 = sessions.rows[1];
    for (const CsvRow* r : {&first, &senate109})
        EXPECT_EQ(r->fields[sessions.requireColumn("status")], "ok") << r->fields[0];
    // The President's record is left out, as the archive's President rows are.
    EXPECT_EQ(senate109.fields[sessions.requireColumn("legislators_read")], "101");
    EXPECT_EQ(senate109.fields[sessions.requireColumn("rollcalls_read")], "645");
    EXPECT_GT(std::stod(senate109.fields[sessions.requireColumn("classified")]), 0.9);
    // Two centuries apart no member is shared: the chain breaks at once.
    EXPECT_EQ(senate109.fields[sessions.requireColumn("align_status")], "reference");
    EXPECT_EQ(first.fields[sessions.requireColumn("align_status")],
              "not aligned: 0 members shared with 109-Senate, fewer than the 20 needed; the "
              "chain breaks here");

    ASSERT_EQ(run(quoted(ZELK_BINARY) + " fit --votes " + quoted((sample / "votes.csv").string()) +
                      " --members " + quoted((sample / "members.csv").string()) +
                      " --congress 1 --chamber Senate --dims 2 --quiet --seed " +
                      first.fields[sessions.requireColumn("seed")] + " --polarity " +
                      first.fields[sessions.requireColumn("polarity")] + " --out " +
                      quoted((dir.path() / "one").string()),
                  &said),
              0)
        << said;
    for (const char* file : {"legislators.csv", "rollcalls.csv", "votes.dat"})
        EXPECT_EQ(readFile(dir.path() / "one" / file),
                  readFile(dir.path() / "out" / "1-Senate" / file))
            << file;
}

}  // namespace
}  // namespace zelk::io
