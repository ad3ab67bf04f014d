// The command line as a user meets it: the zelk executable started as a process,
// its exit status, its standard output and standard error, and the files it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/csv.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using zelk::testing::lines;
using zelk::testing::readFile;
using zelk::testing::TempDir;

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs `zelk ARGS` from `cwd` with its output in files; ARGS is shell text.
Result zelk(const std::string& args, const fs::path& cwd, const std::string& wrap = "") {
    const fs::path out = cwd / ".stdout", err = cwd / ".stderr";
    std::string command = std::string(ZELK_BINARY) + " " + args;
    if (!wrap.empty()) command = wrap + " '" + command + "' /dev/null";
    const std::string shell = "cd '" + cwd.string() + "' && " + command + " >'" + out.string() +
                              "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(shell.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

const fs::path source(ZELK_SOURCE_DIR);
const fs::path sample = source / "examples" / "voteview-sample";

std::string sampleArgs(const fs::path& out) {
    return "fit --votes '" + (sample / "votes.csv").string() + "' --members '" +
           (sample / "members.csv").string() + "' --out '" + out.string() + "'";
}

void copyGoldenInput(const char* name, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(source / "tests" / "golden" / name / "input"))
        fs::copy_file(e.path(), to / e.path().filename());
}

// A report file without the lines that show the clock: the header and the closing
// time lines.
std::vector<std::string> withoutClock(const fs::path& file) {
    std::vector<std::string> out;
    const auto all = lines(readFile(file));
    for (size_t i = 1; i < all.size(); ++i) {
        const std::string& l = all[i];
        if (l.rfind(" ELAPSED TIME OF JOB", 0) == 0) continue;
        if (l.size() > 22 && l.find_first_not_of(' ') == 22) continue;
        out.push_back(l);
    }
    return out;
}

TEST(CommandLine, HelpOnEveryCommandAndVersion) {
    TempDir dir;
    const Result v = zelk("--version", dir.path());
    EXPECT_EQ(v.status, 0);
    // The version, then the LAPACK the figures are reproducible with.
    EXPECT_EQ(v.out.rfind("zelk 1.0.0\nLAPACK: ", 0), 0u) << v.out;
    for (const char* cmd : {"", "run ", "import ", "export ", "fit "}) {
        const Result h = zelk(std::string(cmd) + "--help", dir.path());
        EXPECT_EQ(h.status, 0) << cmd;
        EXPECT_NE(h.out.find("Usage"), std::string::npos) << cmd << h.out;
        EXPECT_NE(h.out.find("--help"), std::string::npos) << cmd;
    }
    EXPECT_NE(zelk("fit --help", dir.path()).out.find("--polarity"), std::string::npos);
    EXPECT_NE(zelk("run --help", dir.path()).out.find("--threads"), std::string::npos);
}

TEST(CommandLine, UsageErrorsAreOneLineAndStatusOne) {
    TempDir dir;
    const char* cases[] = {
        "bogus",
        "run --seed abc",
        "run --seed 0",
        "run --threads -2",
        "fit --votes v.csv --dims 2",
        "import --votes v.csv --dims 2 --out o --layout xml",
        "import --votes v.csv --dims 2 --out o --layout wide --congress 3 --yea 1 --nay 6",
        "export",
        "export a b",
    };
    for (const char* c : cases) {
        const Result r = zelk(c, dir.path());
        EXPECT_EQ(r.status, 1) << c;
        EXPECT_EQ(lines(r.err).size(), 1u) << c << ": " << r.err;
        EXPECT_EQ(r.err.rfind("zelk: ", 0), 0u) << c << ": " << r.err;
        EXPECT_EQ(r.out, "") << c;
    }
}

class SeedRepeat : public ::testing::TestWithParam<const char*> {};

// A run seeded from the clock reports its seed; a second run given that seed writes
// the same report files, line for line, but for the lines that show the clock.
TEST_P(SeedRepeat, RunWithTheReportedSeedRepeatsTheRun) {
    TempDir dir;
    copyGoldenInput(GetParam(), dir.path() / "first");
    copyGoldenInput(GetParam(), dir.path() / "again");
    const Result first = zelk("run first --quiet", dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    const auto summary = lines(readFile(dir.path() / "first" / "ZELK21.DAT"));
    ASSERT_GE(summary.size(), 2u);
    ASSERT_EQ(summary[1].rfind(" RANDOM NUMBER SEED", 0), 0u);
    const long seed = std::stol(summary[1].substr(19));
    if (seed == 0) GTEST_SKIP() << "the clock gave seed 0, which is not repeatable";
    const Result again = zelk("run again --quiet --seed " + std::to_string(seed), dir.path());
    ASSERT_EQ(again.status, 0) << again.err;
    for (const char* f : {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"}) {
        EXPECT_EQ(withoutClock(dir.path() / "first" / f), withoutClock(dir.path() / "again" / f))
            << f;
    }
    // The tables are written for every run and agree too.
    EXPECT_EQ(readFile(dir.path() / "first" / "legislators.csv"),
              readFile(dir.path() / "again" / "legislators.csv"));
}

INSTANTIATE_TEST_SUITE_P(BothModes, SeedRepeat, ::testing::Values("planted-2d", "planted-1d"));

TEST(CommandLine, FitFromTheArchiveLayoutToLegislatorsTable) {
    TempDir dir;
    const Result r = zelk(sampleArgs("out") + " --dims 2 --seed 11 --quiet", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // quiet, and standard error is not a terminal
    const io::CsvTable t = io::readCsv(dir.path() / "out" / "legislators.csv");
    ASSERT_EQ(t.rows.size(), 30u);  // the President is left out
    const int kept = t.requireColumn("kept");
    const int name = t.requireColumn("bioname");
    const int reason = t.requireColumn("drop_reason");
    EXPECT_EQ(t.rows[29].fields[name], "KIRÁLY, Dénes");
    EXPECT_EQ(t.rows[29].fields[kept], "FALSE");
    EXPECT_NE(t.rows[29].fields[reason].find("5 yea or nay votes"), std::string::npos);
    EXPECT_EQ(t.rows[0].fields[kept], "TRUE");
    EXPECT_GE(t.column("coord2"), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "fit.json"));

    // Not quiet but not on a terminal: summary lines only, no progress line.
    const Result loud = zelk(sampleArgs("out2") + " --dims 1", dir.path());
    ASSERT_EQ(loud.status, 0) << loud.err;
    EXPECT_EQ(loud.err.find('\r'), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("imported 30 legislators and 80 roll calls"), std::string::npos);
}

// The README shows the one command from the archive's layout to legislators.csv and
// the first rows it writes: the command still writes them.
TEST(CommandLine, ReadmeExampleWritesTheRowsItShows) {
    const auto readme = lines(readFile(source / "README.md"));
    size_t at = 0;
    while (at < readme.size() && readme[at].find("whose first rows are:") == std::string::npos)
        ++at;
    ASSERT_LT(at + 5, readme.size()) << "no example rows in the README";
    std::vector<std::string> shown;
    for (size_t i = at + 2; i < at + 6; ++i) shown.push_back(readme[i].substr(4));
    TempDir dir;
    const Result r =
        zelk(sampleArgs("senate") + " --congress 1 --chamber Senate --dims 2 --seed 2006 --quiet",
             dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto written = lines(readFile(dir.path() / "senate" / "legislators.csv"));
    written.resize(4);
    EXPECT_EQ(written, shown);
}

// The same votes in the three layouts give the same scaling: the archive's codes
// 1-3, 4-6, 7-9 and 0 against yea, nay and no vote listed by the user.
TEST(CommandLine, ThreeLayoutsOfTheSameVotesScaleAlike) {
    TempDir dir;
    const io::CsvTable votes = io::readCsv(sample / "votes.csv");
    const int cRoll = votes.requireColumn("rollnumber"), cId = votes.requireColumn("icpsr");
    const int cCast = votes.requireColumn("cast_code"), cChamber = votes.requireColumn("chamber");
    std::vector<std::string> ids;
    std::map<std::string, std::map<int, std::string>> cast;
    std::string longText = "id,vote_id,code\n";
    for (const io::CsvRow& row : votes.rows) {
        if (row.fields[cChamber] != "Senate") continue;
        const std::string& id = row.fields[cId];
        if (!cast.count(id)) ids.push_back(id);
        cast[id][std::stoi(row.fields[cRoll])] = row.fields[cCast];
        longText.append(id).append(",r").append(row.fields[cRoll]).append(",");
        longText.append(row.fields[cCast]).append("\n");
    }
    std::string wideText = "id";
    for (int j = 1; j <= 80; ++j) wideText.append(",r").append(std::to_string(j));
    wideText += "\n";
    for (const std::string& id : ids) {
        wideText += id;
        for (int j = 1; j <= 80; ++j) {
            wideText.append(",");
            wideText.append(cast[id].count(j) ? cast[id][j] : std::string("0"));
        }
        wideText += "\n";
    }
    zelk::testing::writeFile(dir.path() / "wide.csv", wideText);
    zelk::testing::writeFile(dir.path() / "long.csv", longText);
    const std::string codes =
        " --dims 2 --seed 9 --quiet --yea 1,2,3 --nay 4,5,6 --missing 0,7,8,9";
    ASSERT_EQ(zelk(sampleArgs("vv") + " --dims 2 --seed 9 --quiet", dir.path()).status, 0);
    ASSERT_EQ(zelk("fit --layout wide --votes wide.csv --out wide" + codes, dir.path()).status, 0);
    ASSERT_EQ(zelk("fit --layout long --votes long.csv --out long" + codes, dir.path()).status, 0);
    auto coords = [&](const char* run) {
        const io::CsvTable t = io::readCsv(dir.path() / run / "legislators.csv");
        std::vector<std::string> out;
        for (const io::CsvRow& row : t.rows)
            out.push_back(row.fields[t.requireColumn("coord1")] + " " +
                          row.fields[t.requireColumn("coord2")] + " " +
                          row.fields[t.requireColumn("errors")]);
        return out;
    };
    EXPECT_EQ(coords("vv"), coords("wide"));
    EXPECT_EQ(coords("vv"), coords("long"));
    EXPECT_EQ(withoutClock(dir.path() / "vv" / "ZELK23.DAT"),
              withoutClock(dir.path() / "wide" / "ZELK23.DAT"));
}

TEST(CommandLine, PolarityLegislatorDroppedByScreeningIsRefused) {
    TempDir dir;
    const Result r = zelk(sampleArgs("out") + " --dims 2 --polarity 10001,10030", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("--polarity 10030"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("dropped by screening"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "ZELK21.DAT"));
}

TEST(CommandLine, ExportOfARunMadeWithNoArguments) {
    TempDir dir;
    copyGoldenInput("planted-2d", dir.path());
    const Result run = zelk("", dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "legislators.csv"));  // the batch run writes no table
    const Result e = zelk("export .", dir.path());
    ASSERT_EQ(e.status, 0) << e.err;
    const io::CsvTable t = io::readCsv(dir.path() / "legislators.csv");
    EXPECT_EQ(t.header[0], "row");
    EXPECT_EQ(t.header[1], "code");
    EXPECT_EQ(t.rows.size(), 80u);
    const Result bad = zelk("export nowhere", dir.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(lines(bad.err).size(), 1u) << bad.err;
}

TEST(CommandLine, RunInADirectoryWithoutControlFile) {
    TempDir dir;
    const Result r = zelk("run .", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("ZELKSTRT_2006.DAT not found"), std::string::npos) << r.err;
}

TEST(CommandLine, ProgressLineOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    TempDir dir;
    copyGoldenInput("planted-2d", dir.path() / "a");
    // script(1) gives the program a terminal; its output file is the terminal's.
    const Result tty = zelk("run a --seed 5", dir.path(), "script -qec");
    ASSERT_EQ(tty.status, 0) << tty.out;
    EXPECT_NE(tty.out.find("zelk: iteration 3 of 10"), std::string::npos) << tty.out;
    const Result quiet = zelk("run a --seed 5 --quiet", dir.path(), "script -qec");
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out.find("zelk: iteration"), std::string::npos);
    EXPECT_NE(quiet.out.find("MACHINE PREC."), std::string::npos);
}

}  // namespace
}  // namespace zelk
