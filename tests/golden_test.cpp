// Golden runs: every report file and the console of a few whole runs, with a fixed
// seed and clock, compared byte for byte with the files kept in tests/golden/.
// Any change to a printed figure shows here first. To write the files anew after a
// change that is meant to alter them, run scripts/update-golden.sh and review the
// diff before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>

#include "base/errors.hpp"
#include "driver/control_file.hpp"
#include "driver/run.hpp"
#include "driver/vote_input.hpp"
#include "numeric/lapack_library.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using zelk::testing::readFile;
using zelk::testing::TempDir;
using zelk::testing::writeFile;

constexpr int64_t goldenSeed = 4242;

struct GoldenCase {
    const char* name;      // folder under tests/golden/
    const char* voteFile;  // taken from the case's input/ folder, or from examples/ when set
};

const GoldenCase goldenCases[] = {
    {"senate109-2d", "examples/senate109-2d/s109.dat"},
    {"senate109-1d", "examples/senate109-1d/s109.dat"},
    {"senate109-3d", "examples/senate109-2d/s109.dat"},
    {"planted-2d", nullptr},
    {"planted-1d", nullptr},
};

const char* const reportFiles[] = {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"};

// How a golden case is run: the worker threads (0: every core) and the sort
// shortcuts on or off. Every way must write the same files.
struct RunMode {
    unsigned threads;
    bool fastPaths;
    const char* name;
};

// ctest shows a case and a mode by their names.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const RunMode& m, std::ostream* os) {
    *os << m.name;
}

const RunMode runModes[] = {
    {1, true, "threads1"},
    {2, true, "threads2"},
    {0, true, "allThreads"},
    {1, false, "threads1NoShortcuts"},
    {2, false, "threads2NoShortcuts"},
    {0, false, "allThreadsNoShortcuts"},
};

class Golden : public ::testing::TestWithParam<std::tuple<GoldenCase, RunMode>> {};

TEST_P(Golden, ReportFilesAndConsoleAreUnchanged) {
    const GoldenCase& c = std::get<0>(GetParam());
    const RunMode& mode = std::get<1>(GetParam());
    const fs::path source(ZELK_SOURCE_DIR);
    const fs::path golden = source / "tests" / "golden" / c.name;
    TempDir dir;
    zelk::testing::copyGoldenCase(c.name, dir.path(), c.voteFile);
    const zelk::testing::QuietRun run =
        zelk::testing::quietRun(dir.path(), goldenSeed, [&](RunOptions& options) {
            options.threads = mode.threads;
            options.fastPaths = mode.fastPaths;
        });
    ASSERT_EQ(run.status, exitNormal) << run.errors;
    EXPECT_EQ(run.errors, "");

    // The files are written anew from the plain run only.
    if (std::getenv("ZELK_UPDATE_GOLDEN") != nullptr && mode.threads == 1 && mode.fastPaths) {
        for (const char* f : reportFiles) writeFile(golden / f, readFile(dir.path() / f));
        writeFile(golden / "console.txt", run.console);
        GTEST_SKIP() << "golden files of " << c.name << " written anew";
    }
    for (const char* f : reportFiles) {
        const std::string want = readFile(golden / f);
        ASSERT_FALSE(want.empty()) << "no golden " << f << " for " << c.name;
        EXPECT_TRUE(readFile(dir.path() / f) == want)
            << c.name << "/" << f << " (" << mode.name
            << ") differs from the golden file; run scripts/update-golden.sh "
            << "and read the diff (the files were made with reference LAPACK 3.11.0; this "
            << "run has " << lapackLibrary().describe() << ")";
    }
    EXPECT_TRUE(run.console == readFile(golden / "console.txt"))
        << c.name << " (" << mode.name << ") console differs from the golden console.txt";
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden,
                         ::testing::Combine(::testing::ValuesIn(goldenCases),
                                            ::testing::ValuesIn(runModes)),
                         [](const ::testing::TestParamInfo<std::tuple<GoldenCase, RunMode>>& info) {
                             return zelk::testing::caseName(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The same runs held in memory: the settings and the vote table handed over as they
// were read, the reports kept as text. Every report and the console must equal the
// golden files, and the results must be those of the records in ZELK25.
class GoldenInMemory : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenInMemory, GivesTheSameReportsAndResults) {
    const GoldenCase& c = GetParam();
    const fs::path source(ZELK_SOURCE_DIR);
    const fs::path golden = source / "tests" / "golden" / c.name;
    std::istringstream control(readFile(golden / "input" / controlFileName));
    std::string lines[5];
    for (std::string& line : lines) std::getline(control, line);

    RunInput input;
    RunSettings& s = input.settings;
    s.voteFileName = lines[0];
    s.title = lines[1];
    readControlNumbers(lines[2], s);
    s.voteRecordFormat = lines[3];
    s.legislatorRecordFormat = lines[4];
    std::string name = controlLine(lines[0]);
    while (name.back() == ' ') name.pop_back();
    const fs::path votePath = c.voteFile != nullptr ? source / c.voteFile : golden / "input" / name;
    std::istringstream voteText(readFile(votePath));
    std::ostringstream ignored;
    ReportSinks scratch(ignored);
    scratch.attach(ignored, ignored, ignored);
    VoteMatrix table;
    readVoteMatrix(voteText, name, s, table, scratch);
    input.identifiers = table.identifiers;
    input.codes = table.codes;

    RunResults results;
    const zelk::testing::QuietRun run = zelk::testing::quietRun(
        "/nonexistent",  // nothing may be read or written there
        goldenSeed,
        [&](RunOptions& options) {
            options.input = &input;
            options.results = &results;
        },
        zelk::testing::Reports::inMemory);
    ASSERT_EQ(run.status, exitNormal) << run.errors;
    EXPECT_TRUE(run.summary == readFile(golden / "ZELK21.DAT")) << c.name << " ZELK21";
    EXPECT_TRUE(run.log == readFile(golden / "ZELK23.DAT")) << c.name << " ZELK23";
    EXPECT_TRUE(run.results == readFile(golden / "ZELK25.DAT")) << c.name << " ZELK25";
    EXPECT_TRUE(run.console == readFile(golden / "console.txt")) << c.name << " console";

    // The results against the records: the kept legislators in ZELK25's legislator
    // order (the first block in more dimensions, the second in one) carry their
    // first coordinate as the record's last-but-(nDims-1) field.
    const int n = static_cast<int>(results.legislatorSource.size());
    const int d = results.nDims;
    ASSERT_EQ(results.seed, goldenSeed);
    ASSERT_EQ(results.coords.size(), static_cast<size_t>(n) * d);
    ASSERT_EQ(results.midpoint.size(), results.rollCallSource.size());
    ASSERT_FALSE(results.fit.empty());
    EXPECT_EQ(results.fit.back().pass, FitPass::Final);
    std::istringstream recordLines(run.results);
    std::string line;
    std::getline(recordLines, line);  // header
    if (d == 1) {
        for (int k = 0; k <= n; ++k) std::getline(recordLines, line);  // by rank, then the rule
    }
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(std::getline(recordLines, line));
        std::istringstream fields(line.substr(line.size() - 8 * static_cast<size_t>(d)));
        float first = 0.0f;
        fields >> first;
        if (d == 1) {
            EXPECT_NEAR(results.rank[i], first, 0.0005f) << c.name << " legislator " << i + 1;
        } else {
            EXPECT_NEAR(results.coords[static_cast<size_t>(i) * d], first, 0.0005f)
                << c.name << " legislator " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, GoldenInMemory, ::testing::ValuesIn(goldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return zelk::testing::caseName(info.param.name);
                         });

}  // namespace
}  // namespace zelk
