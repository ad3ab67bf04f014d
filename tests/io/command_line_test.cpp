// The command line as a user meets it: the zelk executable started as a process,
// its exit status, its standard output and standard error, and the files it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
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

using zelk::testing::withoutClock;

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
    zelk::testing::copyGoldenCase(GetParam(), dir.path() / "first");
    zelk::testing::copyGoldenCase(GetParam(), dir.path() / "again");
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

INSTANTIATE_TEST_SUITE_P(BothModes, SeedRepeat, ::testing::Values("planted-2d", "planted-1d"),
                         zelk::testing::NameOfCase());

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
    zelk::testing::copyGoldenCase("planted-2d", dir.path());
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
    zelk::testing::copyGoldenCase("planted-2d", dir.path() / "a");
    // script(1) gives the program a terminal; its output file is the terminal's.
    const Result tty = zelk("run a --seed 5", dir.path(), "script -qec");
    ASSERT_EQ(tty.status, 0) << tty.out;
    EXPECT_NE(tty.out.find("zelk: iteration 3 of 10"), std::string::npos) << tty.out;
    // Quiet on a terminal: no progress line and no batch console either.
    const Result quiet = zelk("run a --seed 5 --quiet", dir.path(), "script -qec");
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out.find("zelk: iteration"), std::string::npos);
    EXPECT_EQ(quiet.out.find("MACHINE PREC."), std::string::npos) << quiet.out;
}

// A small wide table that scales in one dimension: legislator i votes yea on roll
// call j when i is past j's cut; `names` replaces the first names.
std::string wideTable(const std::vector<std::string>& names = {}) {
    std::string t = "id,name";
    for (int j = 0; j < 24; ++j) t += ",r" + std::to_string(j + 1);
    t += "\n";
    for (int i = 0; i < 20; ++i) {
        std::string name = "Member ";
        name += std::to_string(i + 1);
        if (i < static_cast<int>(names.size())) name = names[i];
        std::string field = name;
        if (field.find_first_of(",\"\n") != std::string::npos) {
            field = "\"";
            for (char c : name) field += c == '"' ? std::string("\"\"") : std::string(1, c);
            field += "\"";
        }
        t.append("m").append(std::to_string(i + 1)).append(",").append(field);
        for (int j = 0; j < 24; ++j) t += (i > 2 + j % 15) != (i == 7 && j == 3) ? ",1" : ",0";
        t += "\n";
    }
    return t;
}

const char* wideCodes = " --layout wide --yea 1 --nay 0 --dims 1 --seed 3";

TEST(CommandLine, QuietPrintsNothingButErrors) {
    TempDir dir;
    zelk::testing::writeFile(dir.path() / "wide.csv", wideTable());
    const Result r =
        zelk("fit --votes wide.csv --out o --quiet" + std::string(wideCodes), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const Result run = zelk("run o --quiet --seed 3", dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
}

// Every file a command writes is compared with every file it reads, by name and by
// device and inode, before anything is written; a clash is status 1 naming both.
TEST(OutputFiles, NoCommandWritesOverAFileItReads) {
    TempDir dir;
    const fs::path d = dir.path();
    zelk::testing::writeFile(d / "wide.csv", wideTable());
    ASSERT_EQ(zelk("fit --votes wide.csv --out run --quiet" + std::string(wideCodes), d).status, 0);
    // The inputs inside the output folder, by their own names and through a hard link.
    fs::create_directories(d / "x");
    fs::copy_file(d / "wide.csv", d / "x" / "rollcalls.csv");
    fs::create_directories(d / "y");
    fs::create_hard_link(d / "wide.csv", d / "y" / "fit.json");
    zelk::testing::writeFile(d / "run" / "notes.html", "<p>mine</p>");
    struct Case {
        std::string args, input, output;
    } cases[] = {
        {"fit --votes x/rollcalls.csv --out x" + std::string(wideCodes), "x/rollcalls.csv",
         "x/rollcalls.csv"},
        {"fit --votes wide.csv --out y" + std::string(wideCodes), "wide.csv", "y/fit.json"},
        {"import --votes x/rollcalls.csv --out x --dims 1 --layout wide --yea 1 --nay 0 "
         "--members x/ZELKSTRT_2006.DAT",
         "", "x/ZELKSTRT_2006.DAT"},
        {"report run --out run/ZELK25.DAT", "run/ZELK25.DAT", "run/ZELK25.DAT"},
        {"report run --out run/legislators.csv --force", "run/legislators.csv",
         "run/legislators.csv"},
        {"report run --out run/votes.dat", "run/votes.dat", "run/votes.dat"},
    };
    for (const Case& c : cases) {
        const std::string before = readFile(d / c.output);
        const Result r = zelk(c.args, d);
        EXPECT_EQ(r.status, 1) << c.args << ": " << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.output), std::string::npos) << c.args << ": " << r.err;
        if (!c.input.empty()) {
            EXPECT_NE(r.err.find(c.input), std::string::npos) << r.err;
        }
        EXPECT_EQ(readFile(d / c.output), before) << c.args;
    }
    // A page under a name without .html only with --force; an .html name as asked.
    EXPECT_EQ(zelk("report run --out page.txt", d).status, 1);
    EXPECT_FALSE(fs::exists(d / "page.txt"));
    EXPECT_EQ(zelk("report run --out page.txt --force", d).status, 0);
    EXPECT_EQ(zelk("report run --out run/notes.html", d).status, 0);
    EXPECT_NE(readFile(d / "run" / "notes.html").find("<html"), std::string::npos);
}

// A folder holding a file under one of zelk's names that zelk did not write is
// refused unless --force; zelk's own files are replaced by the next command.
TEST(OutputFiles, FilesZelkDidNotWriteAreReplacedOnlyWithForce) {
    TempDir dir;
    const fs::path d = dir.path();
    zelk::testing::writeFile(d / "wide.csv", wideTable());
    const std::string fit = "fit --votes wide.csv --quiet" + std::string(wideCodes);
    ASSERT_EQ(zelk(fit + " --out run", d).status, 0);
    ASSERT_EQ(zelk(fit + " --out run", d).status, 0) << "a second fit replaces its own files";
    ASSERT_EQ(zelk("export run", d).status, 0);
    ASSERT_EQ(zelk("report run", d).status, 0);
    // A new folder holding the user's file, or the run's file replaced or edited.
    struct Case {
        const char* folder;
        const char* file;
        std::string args;
    } cases[] = {
        {"mine1", "legislators.csv", fit + " --out mine1"},
        {"mine2", "report.html", fit + " --out mine2"},
        {"mine3", "ZELKSTRT_2006.DAT",
         "import --votes wide.csv --out mine3 --dims 1 --layout wide --yea 1 --nay 0"},
        {"run", "fit.json", "export run"},
        {"run", "report.html", "report run"},
        {"run", "rollcalls.csv", "run run --seed 3 --quiet"},
        {"run", "bootstrap-legislators.csv", "bootstrap run --replicates 2 --threads 1"},
        {"run", "bootstrap.jobs", "bootstrap run --replicates 2 --plan parallel"},
    };
    for (const Case& c : cases) {
        const fs::path target = d / c.folder / c.file;
        fs::create_directories(target.parent_path());
        if (fs::exists(target)) {
            // Edited in place (one line more, as an editor saves it).
            zelk::testing::writeFile(target, readFile(target) + "edited\n");
        } else {
            zelk::testing::writeFile(target, "the user's own\n");
        }
        const std::string before = readFile(target);
        const Result r = zelk(c.args, d);
        EXPECT_EQ(r.status, 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(target), before) << c.args;
        const Result forced = zelk(c.args + " --force", d);
        EXPECT_EQ(forced.status, 0) << c.args << ": " << forced.err;
        EXPECT_NE(readFile(target), before) << c.args;
        // Written by zelk now: the next command replaces it without --force.
        EXPECT_EQ(zelk(c.args, d).status, 0) << c.args;
    }
}

// fit.json: every fraction by the shortest text that reads back as the stored
// single-precision value; an export or a bootstrap that rewrites it keeps what it does
// not replace, the stage timings of the same run among them.
TEST(CommandLine, FitJsonShortestNumbersAndWhatARewriteKeeps) {
    TempDir dir;
    const fs::path d = dir.path();
    const Result r = zelk(sampleArgs("out") + " --dims 2 --seed 11 --quiet --chamber senate", d);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(d / "out" / "fit.json");
    // A number is a line's value; a whole value shows as "2.0" for "2".
    const std::regex number(R"(^\s*(?:"[^"]*": )?(-?[0-9][0-9.eE+-]*),?$)");
    int fractions = 0;
    for (const std::string& line : lines(text)) {
        std::smatch m;
        if (!std::regex_match(line, m, number)) continue;
        std::string token = m[1].str();
        if (token.find_first_of(".eE") == std::string::npos) continue;
        if (token.size() > 2 && token.compare(token.size() - 2, 2, ".0") == 0)
            token.resize(token.size() - 2);
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, std::stof(token));
        EXPECT_EQ(token, std::string(buf, end.ptr)) << line;
        ++fractions;
    }
    EXPECT_GT(fractions, 20);
    EXPECT_NE(text.find("\"import_seconds\""), std::string::npos);
    // A member another command added, and the timings of the fit, survive an export.
    std::string added = text;
    added.insert(added.rfind('}'), ",\n  \"note\": \"kept\"\n");
    zelk::testing::writeFile(d / "out" / "fit.json", added);
    ASSERT_EQ(zelk("export out --force", d).status, 0);
    const std::string again = readFile(d / "out" / "fit.json");
    EXPECT_NE(again.find("\"note\": \"kept\""), std::string::npos) << again;
    EXPECT_NE(again.find("\"import_seconds\""), std::string::npos) << again;
    EXPECT_NE(again.find("\"passes\""), std::string::npos);
}

// Text the user gave (names, identifiers) that a spreadsheet would evaluate gets a
// leading apostrophe in the tidy tables; numbers keep their sign.
TEST(CommandLine, SpreadsheetFormulasInNamesAreNotEvaluated) {
    TempDir dir;
    zelk::testing::writeFile(
        dir.path() / "wide.csv",
        wideTable({"=HYPERLINK(\"http://x\",\"y\")", "+SUM(A1)", "-5", "@cmd", "Plain", "-1.5e3"}));
    const Result r =
        zelk("fit --votes wide.csv --out o --quiet" + std::string(wideCodes), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const io::CsvTable t = io::readCsv(dir.path() / "o" / "legislators.csv");
    const int name = t.requireColumn("name");
    const std::vector<std::string> want = {
        "'=HYPERLINK(\"http://x\",\"y\")", "'+SUM(A1)", "-5", "'@cmd", "Plain", "-1.5e3"};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(t.rows[i].fields[name], want[i]);
    // Numbers in the table's own columns stay numbers.
    EXPECT_EQ(t.rows[0].fields[t.requireColumn("rank")].find('\''), std::string::npos);
}

TEST(CommandLine, FitWritesTheReportPageAndChamberInAnyCase) {
    TempDir dir;
    const Result r = zelk(sampleArgs("a") + " --dims 1 --chamber SENATE --seed 2", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.path() / "a" / "report.html"));
    EXPECT_NE(r.err.find("report.html"), std::string::npos) << r.err;
    const Result no =
        zelk(sampleArgs("b") + " --dims 1 --chamber house --no-report --quiet", dir.path());
    EXPECT_NE(no.status, 0);  // the sample holds no House votes
    EXPECT_NE(no.err.find("'House'"), std::string::npos) << no.err;
    ASSERT_EQ(
        zelk(sampleArgs("c") + " --dims 1 --chamber senate --no-report --quiet", dir.path()).status,
        0);
    EXPECT_FALSE(fs::exists(dir.path() / "c" / "report.html"));
    // --help says where the polarity legislator goes and that the choice moves the fit.
    const std::string help = zelk("fit --help", dir.path()).out;
    for (const char* words : {"negative side of dimension 1", "usual", "fit slightly"})
        EXPECT_NE(help.find(words), std::string::npos) << words;
}

// How the import reads what spreadsheets, pandas and R write: a number code by its
// value ("1.0" is 1), a cast code of 1.0; and what it refuses, in one line naming the
// file, line and column: a table with no rows, control characters in a name, text in
// a roll-call column (a mistyped --name-column).
TEST(CommandLine, ImportReadsCodesByValueAndRefusesWhatWouldMislead) {
    TempDir dir;
    const fs::path d = dir.path();
    std::string pandas = wideTable();
    for (size_t at = 0; (at = pandas.find(",1", at)) != std::string::npos; at += 4)
        if (at + 2 == pandas.size() || pandas[at + 2] == ',' || pandas[at + 2] == '\n')
            pandas.replace(at, 2, ",1.0");
    zelk::testing::writeFile(d / "pandas.csv", pandas);
    zelk::testing::writeFile(d / "cast.csv",
                             "congress,chamber,rollnumber,icpsr,cast_code\n"
                             "1,Senate,1,11,1.0\n1,Senate,1,12,6.00\n");
    zelk::testing::writeFile(d / "header.csv", "congress,chamber,rollnumber,icpsr,cast_code\n");
    zelk::testing::writeFile(d / "chamber.csv", std::string("congress,chamber,rollnumber,icpsr,"
                                                            "cast_code\n1,S\0nate,1,11,1\n",
                                                            60));
    zelk::testing::writeFile(d / "nul.csv", wideTable({"Ann", std::string("B\0b", 3)}));
    zelk::testing::writeFile(d / "newline.csv", wideTable({"Ann", "Bob\nJr"}));
    const std::string wide = " --layout wide --yea 1 --nay 0 --dims 1 --quiet --no-report";
    const Result good = zelk("fit --votes pandas.csv --out p" + wide, d);
    EXPECT_EQ(good.status, 0) << good.err;
    // pandas' to_csv and R's write.csv: a first column without a name, the row index.
    std::string indexed;
    int k = 0;
    for (const std::string& line : lines(pandas)) {
        indexed += (k == 0 ? std::string() : std::to_string(k)) + "," + line + "\n";
        ++k;
    }
    zelk::testing::writeFile(d / "indexed.csv", indexed);
    const Result index =
        zelk("import --votes indexed.csv --out i --layout wide --yea 1 --nay 0 --dims 1", d);
    EXPECT_EQ(index.status, 0) << index.err;
    EXPECT_NE(index.err.find("24 roll calls"), std::string::npos) << index.err;
    EXPECT_NE(index.err.find("row index"), std::string::npos) << index.err;
    EXPECT_EQ(zelk("import --votes cast.csv --dims 1 --out c --quiet", d).status, 0);
    const auto cast = lines(readFile(d / "c" / "votes.dat"));
    ASSERT_EQ(cast.size(), 2u);
    EXPECT_EQ(cast[0].back(), '1');
    EXPECT_EQ(cast[1].back(), '6');
    struct Case {
        std::string args;
        std::vector<std::string> said;
    } cases[] = {
        {"import --votes header.csv --dims 1 --out h", {"header.csv", "no rows"}},
        {"import --votes chamber.csv --dims 1 --out h",
         {"chamber.csv line 2, column chamber", "control character"}},
        {"fit --votes nul.csv --out n" + wide,
         {"nul.csv line 3, column name", "control character"}},
        {"fit --votes newline.csv --out l" + wide,
         {"newline.csv line 3, column name", "control character"}},
        {"fit --votes pandas.csv --out t --name-column nam" + wide,
         {"column name", "holds text", "--name-column"}},
    };
    for (const Case& c : cases) {
        const Result r = zelk(c.args, d);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(lines(r.err).size(), 1u) << c.args << ": " << r.err;
        for (const std::string& words : c.said)
            EXPECT_NE(r.err.find(words), std::string::npos) << c.args << ": " << r.err;
    }
}

// A link planted at a table's temporary name is neither followed nor replaced.
TEST(OutputFiles, TemporaryNamesNeverFollowALink) {
    TempDir dir;
    const fs::path d = dir.path();
    zelk::testing::writeFile(d / "wide.csv", wideTable());
    ASSERT_EQ(zelk("fit --votes wide.csv --out run --quiet" + std::string(wideCodes), d).status, 0);
    zelk::testing::writeFile(d / "victim.txt", "untouched\n");
    fs::create_symlink(d / "victim.txt", d / "run" / ".rollcalls.csv.tmp");
    fs::create_symlink(d / "absent.txt", d / "run" / ".legislators.csv.tmp");
    const Result r = zelk("export run", d);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "victim.txt"), "untouched\n");
    EXPECT_FALSE(fs::exists(d / "absent.txt"));
    EXPECT_TRUE(fs::is_symlink(d / "run" / ".rollcalls.csv.tmp"));
    EXPECT_EQ(readFile(d / "run" / "rollcalls.csv").rfind("column,rollcall,kept", 0), 0u);
    for (const auto& e : fs::directory_iterator(d / "run"))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// A file that cannot be written says why, and the earlier table stays as it was.
TEST(OutputFiles, AWriteThatFailsGivesTheReason) {
    TempDir dir;
    const fs::path d = dir.path();
    zelk::testing::writeFile(d / "wide.csv", wideTable());
    ASSERT_EQ(zelk("fit --votes wide.csv --out run --quiet" + std::string(wideCodes), d).status, 0);
    const std::string before = readFile(d / "run" / "rollcalls.csv");
    // A file-size limit of 1 KiB stands in for a full disk.
    const std::string command = "cd '" + d.string() +
                                "' && bash -c 'ulimit -f 1; trap \"\" XFSZ; " + ZELK_BINARY +
                                " export run' 2>err.txt";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readFile(d / "err.txt");
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": File too large"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(d / "run" / "rollcalls.csv"), before);
}

}  // namespace
}  // namespace zelk
