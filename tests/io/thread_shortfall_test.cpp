// A run on a system that will not start the threads it asks for, and a run asked
// for more threads than the cores it may use: both end normally with the files of a
// one-thread run, and say so once.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/parallel.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using zelk::testing::readFile;
using zelk::testing::TempDir;
using zelk::testing::withoutClock;

struct Outcome {
    int status = -1;
    std::string err;
};

// `zelk run DIR --seed 4242 ARGS` in a child process; with `processes` > 0 the child
// first becomes an unprivileged user of its own, limited to that many processes and
// threads (a limit root itself would ignore), so that thread creation fails for real.
// The limit counts every process of the user, so the user is one that nothing else
// on the machine runs as (not `nobody`, which other programs use), picked by the
// test's process number. That user runs a copy of the program put beside DIR, so
// that the build folder (and the folders above it) need not be open to other users.
Outcome runChild(const fs::path& dir, const std::string& threads, long processes) {
    const fs::path err = dir / ".stderr";
    fs::path program = ZELK_BINARY;
    if (processes > 0) {
        program = dir.parent_path() / "zelk";
        if (!fs::exists(program)) fs::copy_file(ZELK_BINARY, program);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (processes > 0) {
            const uid_t user = static_cast<uid_t>(3000000 + getppid() % 100000);
            const rlimit limit{static_cast<rlim_t>(processes), static_cast<rlim_t>(processes)};
            if (setrlimit(RLIMIT_NPROC, &limit) != 0 || setgroups(0, nullptr) != 0 ||
                setgid(static_cast<gid_t>(user)) != 0 || setuid(user) != 0)
                _exit(90);
        }
        if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(91);
        execl(program.c_str(), program.c_str(), "run", dir.c_str(), "--seed", "4242", "--threads",
              threads.c_str(), "--quiet", static_cast<char*>(nullptr));
        _exit(92);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    Outcome out;
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    out.err = readFile(err);
    fs::remove(err);
    return out;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The files of two runs are the same but for the clock.
void expectSameFiles(const fs::path& a, const fs::path& b) {
    for (const char* f : {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})
        EXPECT_EQ(withoutClock(a / f), withoutClock(b / f)) << f;
    for (const char* f : {"legislators.csv", "rollcalls.csv"})
        EXPECT_EQ(readFile(a / f), readFile(b / f)) << f;
}

class ThreadShortfall : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadShortfall, RunsOnTheThreadsItGetsWithTheSameFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to become a user under a process limit";
    TempDir dir;
    const fs::path alone = dir.path() / "alone", limited = dir.path() / "limited";
    zelk::testing::copyGoldenCase(GetParam(), alone);
    zelk::testing::copyGoldenCase(GetParam(), limited);
    fs::permissions(limited, fs::perms::all);
    for (const auto& e : fs::directory_iterator(limited)) fs::permissions(e.path(), fs::perms::all);
    ASSERT_EQ(runChild(alone, "1", 0).status, 0);
    // Two tasks for nobody: the process and at most one thread besides it.
    const Outcome got = runChild(limited, "0", 2);
    ASSERT_EQ(got.status, 0) << got.err;
    expectSameFiles(alone, limited);
    if (zelk::usableCores() > 2) {
        EXPECT_EQ(count(got.err, "zelk: warning: the system started"), 1u) << got.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, ThreadShortfall, ::testing::Values("planted-1d", "planted-2d"),
                         zelk::testing::NameOfCase());

TEST(ThreadCount, MoreThreadsThanCoresAreCappedWithANote) {
    TempDir dir;
    const fs::path one = dir.path() / "one", many = dir.path() / "many";
    zelk::testing::copyGoldenCase("planted-2d", one);
    zelk::testing::copyGoldenCase("planted-2d", many);
    ASSERT_EQ(runChild(one, "1", 0).status, 0);
    const Outcome got = runChild(many, "4096", 0);
    ASSERT_EQ(got.status, 0) << got.err;
    expectSameFiles(one, many);
    const std::string note = "zelk: note: 4096 threads asked for, but this process may use " +
                             std::to_string(zelk::usableCores());
    EXPECT_EQ(count(got.err, note), 1u) << got.err;
}

}  // namespace
