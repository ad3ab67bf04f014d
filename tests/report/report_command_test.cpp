// `zelk report` as a process: help, the page's path on success, and one line with
// the conventional status for each way it can fail.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/job_scripts.hpp"
#include "test_support.hpp"

namespace zelk::report {
namespace {

namespace fs = std::filesystem;
using zelk::testing::TempDir;

// Each test copies a finished golden run into its own temporary directory, builds a shell command
// around the zelk binary and checks what the process leaves behind. For `zelk report`, zelkReport
// sends the two output streams to separate files and brings them back with the exit status in a
// Result. The tests for success also look at the page on disk, and there the order of calls
// matters, because later steps write over or depend on the page left by earlier ones.
struct Result {
    int status = -1;
    std::string out, err;
};

// A path in single quotes for the shell.
std::string q(const fs::path& p) {
    return shellQuote(p.string());
}

// The args go into the command as they are, so one string can carry several options; callers must
// quote each path in it with q. The two capture files have fixed names and are overwritten by each
// call that shares a scratch directory, which is why their text is read into the Result before
// returning.
Result zelkReport(const std::string& args, const fs::path& scratch) {
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    std::string command = q(ZELK_BINARY);
    command.append(" report ")
        .append(args)
        .append(" >")
        .append(q(out))
        .append(" 2>")
        .append(q(err));
    const int raw = std::system(command.c_str());
    Result r;
    // std::system gives a wait status, not the exit code: on Linux an exit with 4 arrives as 1024.
    // A shell that could not be started or did not exit normally gives -1, which matches no
    // expected status.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = zelk::testing::readFile(out);
    r.err = zelk::testing::readFile(err);
    return r;
}

void copySenateRun(const fs::path& dir) {
    zelk::testing::copyFinishedGoldenRun("senate109-2d", dir, "examples/senate109-2d/s109.dat");
}

// Counts newline characters, so a message without a final newline counts as 0 lines and fails a
// check for 1.
size_t lineCount(const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

TEST(ReportCommand, WritesThePageAndNamesIt) {
    TempDir dir;
    const fs::path run = dir.path() / "run";
    copySenateRun(run);
    const Result help = zelkReport("--help", dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--party-columns"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--out"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--title"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--name-columns"), std::string::npos) << help.out;

    const Result ok = zelkReport(q(run).append(" --party-columns 11-13"), dir.path());
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, (run / "report.html").string() + "\n");
    EXPECT_EQ(ok.err, "");
    EXPECT_TRUE(fs::exists(run / "report.html"));

    const fs::path elsewhere = dir.path() / "senate.html";
    const Result out = zelkReport(q(run).append(" --out ").append(q(elsewhere)), dir.path());
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(fs::exists(elsewhere));

    // --title names the page and its tab; markup in it stays text.
    const Result titled =
        zelkReport(q(run).append(" --title 'Senate <109th> & after'"), dir.path());
    EXPECT_EQ(titled.status, 0) << titled.err;
    // This run wrote over the page of the first call, which had no --title, so finding the escaped
    // title also shows that the page was replaced.
    EXPECT_NE(zelk::testing::readFile(run / "report.html")
                  .find("<title>Senate &lt;109th&gt; &amp; after</title>"),
              std::string::npos);
}

// `zelk bootstrap` writes the run's page again when zelk wrote it, and leaves a
// report.html of the user's as it is, saying so; a run without a page gets none.
TEST(ReportCommand, BootstrapWritesOnlyItsOwnPageAgain) {
    TempDir dir;
    const fs::path run = dir.path() / "run";
    copySenateRun(run);
    const auto bootstrap = [&] {
        const fs::path out = dir.path() / "boot.txt";
        // The order of the redirections matters: 2>&1 after the file sends both streams there,
        // while before it stderr would stay on the test's own output.
        const std::string command = q(ZELK_BINARY) + " bootstrap " + q(run) +
                                    " --replicates 2 --seed 1 --threads 2 >" + q(out) + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return zelk::testing::readFile(out);
    };
    const fs::path page = run / "report.html";
    EXPECT_EQ(bootstrap().find("report.html"), std::string::npos);
    EXPECT_FALSE(fs::exists(page));

    zelk::testing::writeFile(page, "the user's own page");
    const std::string left = bootstrap();
    EXPECT_NE(left.find(page.string() + " left as it was: "), std::string::npos) << left;
    EXPECT_EQ(zelk::testing::readFile(page), "the user's own page");

    // With the user's text gone, the report below makes a page of zelk's own, the one kind that
    // bootstrap rewrites.
    fs::remove(page);
    ASSERT_EQ(zelkReport(q(run), dir.path()).status, 0);
    const std::string again = bootstrap();
    EXPECT_NE(again.find(page.string() + " written again, with the intervals"), std::string::npos)
        << again;
    // The 2 is the --replicates value in the lambda above; change both together.
    EXPECT_NE(zelk::testing::readFile(page).find("\"bootstrap\":{\"replicates\":2"),
              std::string::npos);
}

TEST(ReportCommand, FailuresAreOneLineWithTheirStatus) {
    TempDir dir;
    const fs::path run = dir.path() / "run";
    copySenateRun(run);
    struct Case {
        std::string args;
        int status;
        const char* says;
    };
    const std::string r = q(run);
    for (const Case& c : {
             // The statuses differ by cause: 1 for a bad run or option, 4 for a page that cannot
             // be created, here because the directory "no" does not exist. The second path exists
             // but is only the parent of the run. Identifiers have 36 characters, so 15-37 ends
             // one past the last.
             Case{q(dir.path() / "nothing"), 1, "not found"},
             Case{q(dir.path()), 1, "ZELK21.DAT"},
             Case{r + " --party-columns 11_13", 1, "--party-columns 11_13"},
             Case{r + " --party-columns 30-40", 1, "have 36 characters"},
             Case{r + " --name-columns 15-37", 1, "--name-columns 15-37: the identifiers"},
             Case{r + " --name-columns x", 1, "--name-columns x"},
             Case{r + " --out " + q(dir.path() / "no" / "page.html"), 4, "cannot create"},
             Case{r + " --colour red", 1, "--colour"},
         }) {
        const Result res = zelkReport(c.args, dir.path());
        EXPECT_EQ(res.status, c.status) << c.args << "\n" << res.err;
        EXPECT_EQ(lineCount(res.err), 1u) << c.args << "\n" << res.err;
        EXPECT_NE(res.err.find(c.says), std::string::npos) << c.args << "\n" << res.err;
        // A failed run must leave stdout empty, so a caller reading the page's path from there
        // gets none.
        EXPECT_EQ(res.out, "") << c.args;
    }
}

}  // namespace
}  // namespace zelk::report
