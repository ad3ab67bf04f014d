// A run folder as the commands share it: the run's digest ties its report files to
// the control file and vote file beside them, one command runs in a folder at a
// time, and a run that does not finish leaves no table that looks current.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using zelk::testing::readFile;
using zelk::testing::TempDir;
using zelk::testing::writeFile;

struct Result {
    int status = -1;
    std::string err;
};

Result zelk(const std::string& args, const fs::path& cwd) {
    const fs::path err = cwd / ".stderr";
    const std::string shell = "cd '" + cwd.string() + "' && " + std::string(ZELK_BINARY) + " " +
                              args + " >/dev/null 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(shell.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readFile(err);
    fs::remove(err);
    return r;
}

// The planted two-dimensional golden case, run with its tables.
void finishedRun(const fs::path& dir) {
    zelk::testing::copyGoldenCase("planted-2d", dir);
    ASSERT_EQ(zelk("run . --seed 4242 --quiet", dir).status, 0);
}

// Export and the report refuse report files that another control file or vote file
// now stands beside (an import into a finished run, before it was run again).
TEST(RunFolder, ExportAndReportRefuseReportsOfOtherInput) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run";
    finishedRun(dir);
    const std::string control = readFile(dir / "ZELKSTRT_2006.DAT");
    ASSERT_EQ(zelk("export .", dir).status, 0);
    // A changed title changes no count: only the digest tells the files apart.
    std::string retitled = control;
    retitled.replace(retitled.find('\n') + 1, 3, "NEW");
    // The vote file's last vote turned, which leaves the counts of screening alike.
    const std::string voteName = control.substr(0, control.find_first_of(" \n"));
    const std::string original = readFile(dir / voteName);
    std::string votes = original;
    const size_t last = votes.find_last_of("16");
    votes[last] = votes[last] == '1' ? '6' : '1';
    struct Case {
        const char* file;
        std::string text, original;
    };
    const std::vector<Case> cases = {{"ZELKSTRT_2006.DAT", retitled, control},
                                     {voteName.c_str(), votes, original}};
    for (const Case& k : cases) {
        writeFile(dir / k.file, k.text);
        for (const char* command : {"export .", "report ."}) {
            const Result r = zelk(command, dir);
            EXPECT_EQ(r.status, 1) << command << " " << k.file;
            EXPECT_NE(r.err.find(std::string(k.file) + " has changed since the run"),
                      std::string::npos)
                << command << ": " << r.err;
        }
        writeFile(dir / k.file, k.original);
    }
    EXPECT_EQ(zelk("export .", dir).status, 0);
}

// While one command holds the folder, a second run there is refused, naming it.
TEST(RunFolder, SecondRunInTheSameFolderIsRefused) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run";
    finishedRun(dir);
    const std::string results = readFile(dir / "ZELK25.DAT");
    const int fd = ::open((dir / ".zelk.lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const Result r = zelk("run . --seed 1 --quiet", dir);
    ::close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("another zelk command is running in " + dir.string()), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir / "ZELK25.DAT"), results);
    EXPECT_EQ(zelk("run . --seed 1 --quiet", dir).status, 0);
}

// A run that does not finish leaves the earlier tables and page as *.stale, never
// under their own names; a run that finishes replaces the tables and keeps only
// the page of the earlier run stale.
TEST(RunFolder, RunThatDoesNotFinishLeavesNoCurrentLookingTables) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run";
    finishedRun(dir);
    ASSERT_EQ(zelk("report .", dir).status, 0);
    const std::string table = readFile(dir / "legislators.csv");
    const std::string control = readFile(dir / "ZELKSTRT_2006.DAT");
    writeFile(dir / "ZELKSTRT_2006.DAT", control.substr(0, control.find('\n') + 1));
    const Result failed = zelk("run . --seed 1 --quiet", dir);
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.err.find("the run did not finish"), std::string::npos) << failed.err;
    for (const char* name : {"legislators.csv", "rollcalls.csv", "fit.json", "report.html"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
        EXPECT_TRUE(fs::exists(dir / (std::string(name) + ".stale"))) << name;
    }
    EXPECT_EQ(readFile(dir / "legislators.csv.stale"), table);
    EXPECT_NE(zelk("export .", dir).status, 0);

    writeFile(dir / "ZELKSTRT_2006.DAT", control);
    ASSERT_EQ(zelk("run . --seed 4242 --quiet", dir).status, 0);
    EXPECT_EQ(readFile(dir / "legislators.csv"), table);
    EXPECT_FALSE(fs::exists(dir / "legislators.csv.stale"));
    EXPECT_TRUE(fs::exists(dir / "report.html.stale"));
}

}  // namespace
}  // namespace zelk
