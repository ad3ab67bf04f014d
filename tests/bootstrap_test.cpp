// The roll-call bootstrap: the replicate rule, the alignment, and the commands as a
// user runs them (local runs on any thread count, single replicates, the GNU parallel
// plan, failed replicates, the coverage of the intervals on planted data).
#include "bootstrap/bootstrap.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "bootstrap_coverage.hpp"
#include "planted_data.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using zelk::bootstrap::alignToMain;
using zelk::bootstrap::drawReplicate;
using zelk::testing::readFile;
using zelk::testing::TempDir;
using zelk::testing::writeFile;

TEST(BootstrapDraw, FollowsTheRuleFromSeedAndReplicateAlone) {
    const auto a = drawReplicate(15000, 7, 520);
    const auto again = drawReplicate(15000, 7, 520);
    EXPECT_EQ(a.runSeed, again.runSeed);
    EXPECT_EQ(a.counts, again.counts);
    EXPECT_EQ(std::accumulate(a.counts.begin(), a.counts.end(), 0), 520);
    EXPECT_GE(a.runSeed, 1);
    EXPECT_LE(a.runSeed, 2147483646);
    // Neighbouring replicates and neighbouring seeds draw differently.
    EXPECT_NE(drawReplicate(15000, 8, 520).counts, a.counts);
    EXPECT_NE(drawReplicate(15001, 7, 520).counts, a.counts);
    // About 1 - 1/e of the roll calls are drawn at least once.
    const auto drawn = std::count_if(a.counts.begin(), a.counts.end(), [](int c) { return c > 0; });
    EXPECT_NEAR(static_cast<double>(drawn) / 520, 0.632, 0.05);
    // The rule is documented and replicates are rerun from it elsewhere: its first
    // outputs are pinned (SplitMix64 from S * 2^32 + b).
    const auto pinned = drawReplicate(1, 1, 4);
    uint64_t s = 0x100000001ull;
    auto next = [&s] {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    EXPECT_EQ(pinned.runSeed, static_cast<int64_t>(1 + next() % 2147483646ull));
    std::vector<int> counts(4, 0);
    for (int k = 0; k < 4; ++k) ++counts[static_cast<size_t>(next() >> 62)];
    EXPECT_EQ(pinned.counts, counts);
}

// A configuration turned by a known orthogonal matrix (and reflected), scaled and
// shifted comes back onto the original by the similarity alignment; the rotation
// alone brings back only what is turned about the origin. Absent legislators take
// no part in the fit but are moved with the others.
TEST(BootstrapAlign, UndoesTurnsScalesAndShifts) {
    using zelk::bootstrap::Alignment;
    struct Case {
        const char* name;
        int dims;
        std::vector<double> q;  // row-major d x d orthogonal
        double scale;
        double shift;  // added to every coordinate
    };
    const double c = std::cos(0.7), s = std::sin(0.7);
    const std::vector<Case> cases = {
        {"1-D reversed", 1, {-1}, 1, 0},
        {"1-D kept", 1, {1}, 1, 0},
        {"2-D rotation", 2, {c, -s, s, c}, 1, 0},
        {"2-D reflection", 2, {c, s, s, -c}, 1, 0},
        {"3-D rotation and reflection", 3, {c, -s, 0, s, c, 0, 0, 0, -1}, 1, 0},
        {"1-D reversed, shrunk and shifted", 1, {-1}, 0.6, 0.2},
        {"2-D turned, grown and shifted", 2, {c, -s, s, c}, 1.7, -0.3},
        {"3-D reflected, shrunk and shifted", 3, {c, -s, 0, s, c, 0, 0, 0, -1}, 0.5, 0.1},
    };
    const int n = 12;
    for (const Case& k : cases) {
        const int d = k.dims;
        std::vector<float> main(static_cast<size_t>(n) * d);
        for (int i = 0; i < n; ++i)
            for (int m = 0; m < d; ++m)
                main[static_cast<size_t>(i * d + m)] =
                    static_cast<float>(std::sin(1.3 * i + 2.1 * m + 0.4) * 0.8);
        std::vector<float> moved(main.size());
        for (int i = 0; i < n; ++i)
            for (int m = 0; m < d; ++m) {
                double t = 0;
                for (int l = 0; l < d; ++l)
                    t += main[static_cast<size_t>(i * d + l)] * k.q[static_cast<size_t>(l * d + m)];
                moved[static_cast<size_t>(i * d + m)] = static_cast<float>(k.scale * t + k.shift);
            }
        std::vector<char> present(static_cast<size_t>(n), 1);
        present[3] = 0;
        for (int m = 0; m < d; ++m) moved[static_cast<size_t>(3 * d + m)] = 5.0f;  // not in the fit
        const bool turnedOnly = k.scale == 1 && k.shift == 0;
        for (const Alignment a : {Alignment::Similarity, Alignment::Rotation}) {
            std::vector<float> x = moved;
            alignToMain(x, main, present, n, d, a);
            double worst = 0;
            for (int i = 0; i < n; ++i) {
                if (i == 3) continue;
                for (int m = 0; m < d; ++m)
                    worst = std::max(
                        worst,
                        std::fabs(static_cast<double>(x[static_cast<size_t>(i * d + m)] -
                                                      main[static_cast<size_t>(i * d + m)])));
            }
            const char* how = a == Alignment::Similarity ? "similarity" : "rotation";
            if (a == Alignment::Similarity || turnedOnly) {
                EXPECT_LT(worst, 1e-5) << k.name << ", " << how;
            } else {
                EXPECT_GT(worst, 0.05) << k.name << ", " << how;
            }
        }
    }
}

TEST(BootstrapQuantile, InterpolatesBetweenOrderStatistics) {
    const std::vector<double> v = {1, 2, 3, 4, 5};
    EXPECT_DOUBLE_EQ(zelk::bootstrap::quantileSorted(v, 0.0), 1);
    EXPECT_DOUBLE_EQ(zelk::bootstrap::quantileSorted(v, 1.0), 5);
    EXPECT_DOUBLE_EQ(zelk::bootstrap::quantileSorted(v, 0.5), 3);
    EXPECT_DOUBLE_EQ(zelk::bootstrap::quantileSorted(v, 0.025), 1.1);
    EXPECT_DOUBLE_EQ(zelk::bootstrap::quantileSorted({7}, 0.975), 7);
    EXPECT_TRUE(std::isnan(zelk::bootstrap::quantileSorted({}, 0.5)));
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome zelkIn(const fs::path& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + std::string(ZELK_BINARY) + "' " +
                            args + " > zelk-out.txt 2> zelk-err.txt < /dev/null";
    const int raw = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = readFile(dir / "zelk-out.txt");
    o.err = readFile(dir / "zelk-err.txt");
    fs::remove(dir / "zelk-out.txt");
    fs::remove(dir / "zelk-err.txt");
    return o;
}

// A finished plain run of a planted set in `dir`.
zelk::testing::PlantedSet plantedRun(const fs::path& dir, int legislators, int rollCalls, int dims,
                                     uint64_t seed, int iterations = 5) {
    zelk::testing::PlantOptions o;
    o.legislators = legislators;
    o.rollCalls = rollCalls;
    o.dims = dims;
    o.seed = seed;
    const auto set = zelk::testing::plantVotes(o);
    fs::create_directories(dir);
    writeFile(dir / "votes.dat", set.votes);
    writeFile(dir / "ZELKSTRT_2006.DAT",
              zelk::testing::plantedControl(set, "votes.dat", iterations));
    const std::string cmd = "cd '" + dir.string() + "' && '" + std::string(ZELK_BINARY) +
                            "' > /dev/null 2>&1 < /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return set;
}

const std::vector<std::string> tables = {"bootstrap.csv", "bootstrap-legislators.csv",
                                         "bootstrap-rollcalls.csv", "bootstrap-replicates.csv"};

void expectSameTables(const fs::path& a, const fs::path& b, const std::string& what) {
    for (const std::string& t : tables) {
        ASSERT_TRUE(fs::exists(a / t)) << a / t;
        ASSERT_TRUE(fs::exists(b / t)) << b / t;
        EXPECT_EQ(readFile(a / t), readFile(b / t)) << t << ": " << what;
    }
}

void copyRun(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const char* f :
         {"votes.dat", "ZELKSTRT_2006.DAT", "ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})
        fs::copy_file(from / f, to / f);
}

// Local runs on one and on three threads, one replicate run again by itself and the
// GNU parallel plan run task by task all give the same tables, byte for byte.
TEST(BootstrapCommand, SameTablesOnAnyThreadCountAndThroughAPlan) {
    TempDir tmp;
    const fs::path one = tmp.path() / "one", three = tmp.path() / "three",
                   planned = tmp.path() / "planned";
    plantedRun(one, 40, 100, 2, 5);
    copyRun(one, three);
    copyRun(one, planned);

    const Outcome a = zelkIn(one, "bootstrap . --replicates 7 --seed 99 --threads 1");
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_NE(a.out.find("7 replicates, 0 failed"), std::string::npos) << a.out;
    const Outcome b = zelkIn(three, "bootstrap . --replicates 7 --seed 99 --threads 3");
    ASSERT_EQ(b.status, 0) << b.err;
    expectSameTables(one, three, "1 thread against 3");

    // The long table has every legislator of every replicate; each roll call's drawn
    // share is a multiple of 1/7.
    EXPECT_EQ(zelk::testing::lines(readFile(one / "bootstrap.csv")).size(), 1u + 7 * 40);
    EXPECT_EQ(zelk::testing::lines(readFile(one / "bootstrap-rollcalls.csv")).size(), 1u + 100);

    const std::string before = readFile(one / "replicates/4/result.txt");
    const Outcome r = zelkIn(one, "replicate . 4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(one / "replicates/4/result.txt"), before);

    const Outcome p = zelkIn(planned, "bootstrap . --replicates 7 --seed 99 --plan parallel");
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_FALSE(fs::exists(planned / "bootstrap.csv"));
    const auto jobs = zelk::testing::lines(readFile(planned / "bootstrap.jobs"));
    ASSERT_EQ(jobs.size(), 7u);
    // Collecting before every task has run names the missing replicates.
    const Outcome early = zelkIn(planned, "bootstrap . --collect");
    EXPECT_EQ(early.status, 1);
    EXPECT_NE(early.err.find("7 of 7 replicates have no result yet (1 2 3 4 5 6 7)"),
              std::string::npos)
        << early.err;
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
        ASSERT_EQ(std::system((*it + " > /dev/null").c_str()), 0) << *it;
    const Outcome c = zelkIn(planned, "bootstrap . --collect");
    ASSERT_EQ(c.status, 0) << c.err;
    expectSameTables(one, planned, "local run against the parallel plan");
}

TEST(BootstrapCommand, RefusesWhatItCannotUse) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run";
    plantedRun(dir, 40, 100, 2, 5);
    struct Case {
        std::string args, message;
    };
    // Usage errors are one line on standard error, worded by the command-line parser;
    // what the bootstrap itself finds wrong is named.
    const std::vector<Case> cases = {
        {"bootstrap", ""},
        {"bootstrap . --replicates", ""},
        {"bootstrap . --replicates x", ""},
        {"bootstrap . --replicates 0", ""},
        {"bootstrap . --replicates 3 --plan pbs", ""},
        {"bootstrap . --replicates 3 --frobnicate", ""},
        {"replicate .", ""},
        // A replicate number, count or seed is a plain decimal: no empty word read as
        // 0, no base prefix read as 16.
        {"replicate . ''", "plain decimal"},
        {"replicate . 0x10", "plain decimal"},
        {"bootstrap . --replicates 0x10", "plain decimal"},
        {"bootstrap . --replicates 3 --seed ' 7'", "plain decimal"},
        {"bootstrap .", "--replicates B is missing"},
        {"bootstrap nowhere --replicates 3", "is not a directory"},
        {"bootstrap . --collect", "plan.txt not found"},
        {"replicate . 1", "plan.txt not found"},
    };
    for (const Case& k : cases) {
        const Outcome o = zelkIn(dir, k.args);
        EXPECT_EQ(o.status, 1) << k.args;
        EXPECT_EQ(zelk::testing::lines(o.err).size(), 1u) << k.args << ": " << o.err;
        EXPECT_NE(o.err.find(k.message), std::string::npos) << k.args << ": " << o.err;
    }
    EXPECT_EQ(zelkIn(dir, "bootstrap --help").status, 0);

    // Results that the control file, vote file and seed do not give are refused.
    const std::string results = readFile(dir / "ZELK25.DAT");
    std::string changed = results;
    changed[changed.size() - 3] = changed[changed.size() - 3] == '1' ? '2' : '1';
    writeFile(dir / "ZELK25.DAT", changed);
    const Outcome o = zelkIn(dir, "bootstrap . --replicates 2");
    EXPECT_EQ(o.status, 1);
    // The run's digest names the file that changed; without the digest the main run
    // made again shows the difference.
    EXPECT_NE(o.err.find("ZELK25.DAT has changed since the run"), std::string::npos) << o.err;
    const std::string digest = readFile(dir / "ZELK.DIGEST");
    fs::remove(dir / "ZELK.DIGEST");
    const Outcome again = zelkIn(dir, "bootstrap . --replicates 2");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("ZELK25.DAT differs"), std::string::npos) << again.err;
    EXPECT_FALSE(fs::exists(dir / "bootstrap.csv"));
    writeFile(dir / "ZELK.DIGEST", digest);

    // More replicates than the bound, refused before anything is written.
    fs::remove_all(dir / "replicates");
    const Outcome many = zelkIn(dir, "bootstrap . --replicates 100001 --plan slurm");
    EXPECT_EQ(many.status, 1);
    EXPECT_NE(many.err.find("100000"), std::string::npos) << many.err;
    EXPECT_FALSE(fs::exists(dir / "replicates"));
    EXPECT_FALSE(fs::exists(dir / "bootstrap.sbatch"));

    writeFile(dir / "ZELK25.DAT", results);
    ASSERT_EQ(zelkIn(dir, "bootstrap . --replicates 2 --plan slurm").status, 0);
    EXPECT_EQ(zelkIn(dir, "replicate . 3").status, 1);
    const std::string script = readFile(dir / "bootstrap.sbatch");
    EXPECT_NE(script.find("#SBATCH --array=1-2\n"), std::string::npos) << script;
    EXPECT_NE(
        script.find(" replicate '" + fs::canonical(dir).string() + "' \"$SLURM_ARRAY_TASK_ID\""),
        std::string::npos)
        << script;
}

// Replicates that are not this run's, not this replicate's, or not whole are
// refused by --collect, naming the replicate and what is wrong; so is the whole
// bootstrap once the main run has been made again.
TEST(BootstrapCommand, CollectRefusesResultsThatAreNotOfThisRun) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run";
    plantedRun(dir, 30, 80, 2, 7);
    ASSERT_EQ(zelkIn(dir, "bootstrap . --replicates 4 --seed 5 --plan parallel").status, 0);
    for (int b = 1; b <= 4; ++b)
        ASSERT_EQ(zelkIn(dir, "replicate . " + std::to_string(b)).status, 0);
    ASSERT_EQ(zelkIn(dir, "bootstrap . --collect").status, 0);
    const fs::path r3 = dir / "replicates/3/result.txt", r4 = dir / "replicates/4/result.txt";
    const std::string third = readFile(r3), fourth = readFile(r4);
    const auto cut = [](const std::string& text, size_t lineCount) {
        size_t at = 0;
        for (size_t k = 0; k < lineCount; ++k) at = text.find('\n', at) + 1;
        return text.substr(0, at);
    };
    std::string edited = fourth;
    const size_t counts = edited.find("\ncounts ") + 8;
    edited[counts] = edited[counts] == '1' ? '2' : '1';
    struct Case {
        const char* name;
        std::string fourthText, message;
    };
    const std::vector<Case> cases = {
        {"replicate 3 copied as 4", third, "is the result of replicate 3, not of replicate 4"},
        {"draw counts edited", edited, "cut or has been edited"},
        {"cut after 4 legislators", cut(fourth, 13) + "check 0000000000000000\n",
         "cut or has been edited"},
        {"cut mid-line", fourth.substr(0, fourth.size() / 2), "cut or has been edited"},
    };
    for (const Case& k : cases) {
        writeFile(r4, k.fourthText);
        const Outcome o = zelkIn(dir, "bootstrap . --collect");
        EXPECT_EQ(o.status, 1) << k.name;
        EXPECT_NE(o.err.find("replicates/4/result.txt"), std::string::npos) << k.name << o.err;
        EXPECT_NE(o.err.find(k.message), std::string::npos) << k.name << ": " << o.err;
    }
    writeFile(r4, fourth);
    ASSERT_EQ(zelkIn(dir, "bootstrap . --collect").status, 0);

    // The main run made again (another seed): the old replicates are refused, and no
    // table is rewritten from them.
    const std::string tables = readFile(dir / "bootstrap-legislators.csv");
    ASSERT_EQ(zelkIn(dir, "run . --seed 12345 --no-tables --quiet").status, 0);
    const Outcome stale = zelkIn(dir, "bootstrap . --collect");
    EXPECT_EQ(stale.status, 1);
    EXPECT_NE(stale.err.find("has changed since the bootstrap was planned"), std::string::npos)
        << stale.err;
    EXPECT_EQ(stale.out.find("take the standard errors"), std::string::npos) << stale.out;
    EXPECT_FALSE(fs::exists(dir / "bootstrap-legislators.csv"));
    EXPECT_EQ(readFile(dir / "bootstrap-legislators.csv.stale"), tables);
}

// A bootstrap of a run that did not finish says so; a replicate run again removes
// only what it writes from its folder.
TEST(BootstrapCommand, UnfinishedRunAndUserFilesInReplicateFolders) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run";
    plantedRun(dir, 30, 80, 2, 7);
    const std::string summary = readFile(dir / "ZELK21.DAT");
    writeFile(dir / "ZELK21.DAT", summary.substr(0, summary.size() / 2));
    const Outcome o = zelkIn(dir, "bootstrap . --replicates 2");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("did not finish"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir / "replicates"));
    writeFile(dir / "ZELK21.DAT", summary);

    ASSERT_EQ(zelkIn(dir, "bootstrap . --replicates 2 --plan parallel").status, 0);
    ASSERT_EQ(zelkIn(dir, "replicate . 1").status, 0);
    writeFile(dir / "replicates/1/notes.txt", "mine");
    ASSERT_EQ(zelkIn(dir, "replicate . 1").status, 0);
    EXPECT_EQ(readFile(dir / "replicates/1/notes.txt"), "mine");
}

// A run folder whose name holds a space, a percent sign, quotes and command
// substitutions: the job lines and the Slurm script run the replicates and nothing
// else. A name with a line end is refused for a plan before anything is written.
TEST(BootstrapCommand, PlansQuoteEveryPath) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run 100% $(touch injected) `touch injected`";
    plantedRun(dir, 30, 80, 2, 7);
    ASSERT_EQ(zelkIn(dir, "bootstrap . --replicates 2 --seed 3 --plan parallel").status, 0);
    for (const std::string& job : zelk::testing::lines(readFile(dir / "bootstrap.jobs"))) {
        writeFile(tmp.path() / "job.sh", job + "\n");
        ASSERT_EQ(
            std::system(("cd '" + tmp.path().string() + "' && bash job.sh > /dev/null").c_str()), 0)
            << job;
    }
    EXPECT_EQ(zelkIn(dir, "bootstrap . --collect").status, 0);
    EXPECT_FALSE(fs::exists(tmp.path() / "injected"));
    EXPECT_FALSE(fs::exists(dir / "injected"));

    ASSERT_EQ(zelkIn(dir, "bootstrap . --replicates 2 --seed 3 --plan slurm").status, 0);
    const std::string script = readFile(dir / "bootstrap.sbatch");
    // sbatch reads the quoted value and turns %% into one %.
    EXPECT_NE(script.find("#SBATCH --output=\"" + tmp.path().string() + "/run 100%% "),
              std::string::npos)
        << script;
    // Every line that is not a directive names the folder only in single quotes.
    const std::string quoted = std::string("'").append(tmp.path().string()).append("/run 100%");
    for (const std::string& line : zelk::testing::lines(script)) {
        if (line.rfind("#SBATCH", 0) == 0 || line.find("run 100%") == std::string::npos) continue;
        EXPECT_NE(line.find(quoted), std::string::npos) << line;
    }
    writeFile(tmp.path() / "task.sh",
              "cd '" + tmp.path().string() + "' && SLURM_ARRAY_TASK_ID=2 bash \"$1\"\n");
    ASSERT_EQ(std::system(("bash '" + (tmp.path() / "task.sh").string() + "' '" +
                           (dir / "bootstrap.sbatch").string() + "' > /dev/null")
                              .c_str()),
              0);
    EXPECT_FALSE(fs::exists(tmp.path() / "injected"));

    const fs::path newline = tmp.path() / "two\nlines";
    plantedRun(newline, 30, 80, 2, 7);
    for (const char* plan : {"slurm", "parallel"}) {
        const Outcome o = zelkIn(newline, std::string("bootstrap . --replicates 2 --plan ") + plan);
        EXPECT_EQ(o.status, 1) << plan;
        EXPECT_NE(o.err.find("two\\x0Alines"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("control character"), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(newline / "replicates")) << plan;
    }
}

// A legislator with barely enough votes drops out of some replicates; as the
// polarity legislator its absence stops those runs. They are recorded as failed with
// the run's message, counted in the summary, and the others go on.
TEST(BootstrapCommand, RecordsFailedReplicatesWithTheirMessage) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run";
    zelk::testing::PlantOptions o;
    o.legislators = 40;
    o.rollCalls = 100;
    o.dims = 2;
    o.seed = 5;
    auto set = zelk::testing::plantVotes(o);
    // The last legislator votes on the first 13 roll calls only (minVotes is 10).
    auto rows = zelk::testing::lines(set.votes);
    std::string& last = rows.back();
    for (size_t j = 8 + 13; j < last.size(); ++j) last[j] = '9';
    std::string votes;
    for (const auto& r : rows) votes += r + "\n";
    fs::create_directories(dir);
    writeFile(dir / "votes.dat", votes);
    std::string control = zelk::testing::plantedControl(set, "votes.dat", 5);
    // Line 3, field 5 (columns 21 to 25): polarity legislator 1 is the last one.
    const size_t line3 = control.find('\n', control.find('\n') + 1) + 1;
    control.replace(line3 + 20, 5, "   40");
    writeFile(dir / "ZELKSTRT_2006.DAT", control);
    ASSERT_EQ(zelkIn(dir, "").status, 0);

    const Outcome b = zelkIn(dir, "bootstrap . --replicates 12 --seed 3 --threads 4");
    ASSERT_EQ(b.status, 0) << b.err;
    const auto rowsOut = zelk::testing::lines(readFile(dir / "bootstrap-replicates.csv"));
    int failed = 0;
    for (const auto& r : rowsOut) {
        if (r.find(",failed,") == std::string::npos) continue;
        ++failed;
        EXPECT_NE(r.find("polarityLegislator1 40 is beyond the 39 legislators"), std::string::npos)
            << r;
    }
    ASSERT_GT(failed, 0);
    ASSERT_LT(failed, 12);
    EXPECT_NE(b.out.find("12 replicates, " + std::to_string(failed) + " failed"), std::string::npos)
        << b.out;
    // The long table holds the successful replicates only.
    EXPECT_EQ(zelk::testing::lines(readFile(dir / "bootstrap.csv")).size(),
              1u + static_cast<size_t>(12 - failed) * 40);
}

// 95 % intervals from 200 replicates on a small planted set (40 x 100, two
// dimensions), each replicate aligned by the similarity transform and the planted
// points placed onto the main configuration by a turn, a scale and a shift: 95 and
// 100 % of the intervals cover their planted point here (turned only, without the
// scale and shift, 48 and 58 %). The band is loose
// around the nominal 95 %: a misaligned replicate or an interval of the wrong
// legislator brings it far below, and the width bounds keep an interval from
// covering by being wide.
TEST(BootstrapCoverage, IntervalsCoverThePlantedPoints) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "run";
    const auto set = plantedRun(dir, 40, 100, 2, 5);
    const Outcome b = zelkIn(dir, "bootstrap . --replicates 200 --seed 1 --threads 4");
    ASSERT_EQ(b.status, 0) << b.err;
    const auto c = zelk::testing::plantedCoverage(dir, set);
    ASSERT_EQ(c.legislators, 40);
    for (size_t k = 0; k < c.share.size(); ++k) {
        EXPECT_GE(c.share[k], 0.80) << "dimension " << k + 1;
        EXPECT_LE(c.share[k], 1.00) << "dimension " << k + 1;
        EXPECT_GT(c.meanWidth[k], 0.05) << "dimension " << k + 1;
        EXPECT_LT(c.meanWidth[k], 0.8) << "dimension " << k + 1;
    }
}

}  // namespace
