// The sessions of a many-session fit planned as tasks and collected, as a user meets
// them: `zelk fit ... --plan parallel` as a process on a small planted archive, the
// task list run a few lines at a time, `zelk fit --out OUT --collect`; against the
// same command run here. A task not yet run, a task that stops, a rerun task, files
// zelk did not write, and the faults of the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "base/job_scripts.hpp"
#include "io/csv.hpp"
#include "planted_archive.hpp"
#include "test_support.hpp"

namespace zelk::io {
namespace {

namespace fs = std::filesystem;
using zelk::testing::lines;
using zelk::testing::readFile;
using zelk::testing::TempDir;

struct Outcome {
    int status = -1;
    std::string said;  // standard output and error
};

Outcome run(const std::string& command) {
    Outcome o;
    o.status = zelk::testing::runShell(command + " 2>&1", &o.said);
    return o;
}

// Three congresses, both chambers; a bad cast code stops 82-House when it is read.
void writeArchive(const fs::path& dir) {
    zelk::testing::writeSessionArchive(dir);
}

// The fit command of the archive in `dir` writing `out`, without its last options.
std::string fitCommand(const fs::path& dir, const fs::path& out) {
    return shellQuote(ZELK_BINARY) + " fit --votes " + shellQuote((dir / "votes.csv").string()) +
           " --members " + shellQuote((dir / "members.csv").string()) + " --parties " +
           shellQuote((dir / "parties.csv").string()) +
           " --congress 80-82 --chamber House,Senate --dims 2 --seed 42 --left-party 100 --out " +
           shellQuote(out.string());
}

std::string collect(const fs::path& out) {
    return shellQuote(ZELK_BINARY) + " fit --out " + shellQuote(out.string()) + " --collect";
}

// sessions.csv without its seconds column (the wall time of each session).
std::string withoutSeconds(const fs::path& file) {
    const CsvTable t = readCsv(file);
    const int seconds = t.requireColumn("seconds");
    std::string text;
    for (const CsvRow& r : t.rows) {
        for (size_t c = 0; c < r.fields.size(); ++c)
            if (static_cast<int>(c) != seconds) text += r.fields[c] + "|";
        text += "\n";
    }
    return text;
}

// The task that runs a session, from the plan's table.
std::string taskOf(const fs::path& out, const std::string& folder) {
    const CsvTable t = readCsv(out / "session-tasks" / "tasks.csv");
    for (const CsvRow& r : t.rows)
        if (r.fields[t.requireColumn("folder")] == folder) return r.fields[t.requireColumn("task")];
    return "";
}

std::map<std::string, std::string> rowsByFolder(const fs::path& file, const char* column) {
    const CsvTable t = readCsv(file);
    const int c = t.requireColumn(column);
    std::map<std::string, std::string> out;
    for (const CsvRow& r : t.rows) out[r.fields[0] + "-" + r.fields[1]] = r.fields[c];
    return out;
}

// A plan run a few tasks at a time gives the local run's tables byte for byte, the
// seconds aside (with --align, the aligned positions and the links too); a collection
// before every task has ended says which are missing, collects the others and ends
// with status 1; a task run again keeps its folder.
TEST(SessionPlans, ParallelPlanThenCollectEqualsTheLocalRun) {
    TempDir dir;
    writeArchive(dir.path());
    const fs::path local = dir.path() / "local";
    // A folder name with a space, a single quote and a percent sign.
    const fs::path planned = dir.path() / "it's 100% planned";
    Outcome o = run(fitCommand(dir.path(), local) + " --align --threads 3 --quiet");
    ASSERT_EQ(o.status, 0) << o.said;
    o = run(fitCommand(dir.path(), planned) + " --align --plan parallel");
    ASSERT_EQ(o.status, 0) << o.said;
    EXPECT_NE(o.said.find("planned 6 sessions"), std::string::npos) << o.said;
    // Nothing is run by the plan.
    EXPECT_FALSE(fs::exists(planned / "80-House"));
    EXPECT_FALSE(fs::exists(planned / "sessions.csv"));
    const std::vector<std::string> tasks = lines(readFile(planned / "sessions.jobs"));
    ASSERT_EQ(tasks.size(), 6u);
    for (size_t t = 0; t < tasks.size(); ++t)
        EXPECT_EQ(tasks[t], shellQuote(ZELK_BINARY) + " session " + shellQuote(planned.string()) +
                                " " + std::to_string(t + 1));

    // Half of the tasks, one line at a time as the shell runs them.
    for (size_t t = 0; t < 3; ++t) {
        o = run(tasks[t]);
        ASSERT_EQ(o.status, 0) << tasks[t] << ": " << o.said;
    }
    o = run(collect(planned));
    EXPECT_EQ(o.status, 1) << o.said;
    EXPECT_NE(o.said.find("have no result yet (tasks"), std::string::npos) << o.said;
    const auto early = rowsByFolder(planned / "sessions.csv", "status");
    int missing = 0, ok = 0;
    for (const auto& [name, status] : early) {
        const bool ran = std::stoi(taskOf(planned, name)) <= 3;
        if (name == "82-House") continue;
        EXPECT_EQ(status == "ok", ran) << name << ": " << status;
        EXPECT_EQ(status.find("has not finished") != std::string::npos, !ran) << name;
        missing += !ran;
        ok += ran;
    }
    EXPECT_EQ(ok + missing, 5);
    EXPECT_GE(missing, 2);
    // 82-House stopped when it was read: its row says so whether its task ran or not.
    EXPECT_NE(early.at("82-House").find("cast code 12"), std::string::npos);

    // The rest side by side, as xargs -P runs the list.
    o = run("tail -n +4 " + shellQuote((planned / "sessions.jobs").string()) +
            " | xargs -d '\\n' -n 1 -P 3 sh -c");
    ASSERT_EQ(o.status, 0) << o.said;
    o = run(collect(planned));
    ASSERT_EQ(o.status, 0) << o.said;
    for (const char* file : {"legislators.csv", "rollcalls.csv", "index.html"})
        EXPECT_EQ(readFile(planned / file), readFile(local / file)) << file;
    EXPECT_EQ(withoutSeconds(planned / "sessions.csv"), withoutSeconds(local / "sessions.csv"));
    for (const char* name : {"80-House", "81-Senate", "82-Senate"})
        for (const char* file : {"legislators.csv", "rollcalls.csv", "votes.dat"})
            EXPECT_EQ(readFile(planned / name / file), readFile(local / name / file))
                << name << "/" << file;
    EXPECT_FALSE(fs::exists(planned / "82-House"));

    // A task run again finds its session finished and leaves the folder as it is.
    struct stat before {
    }, after{};
    ASSERT_EQ(stat((planned / "80-House" / "votes.dat").c_str(), &before), 0);
    o = run(tasks[std::stoul(taskOf(planned, "80-House")) - 1]);
    ASSERT_EQ(o.status, 0) << o.said;
    EXPECT_NE(o.said.find("already done"), std::string::npos) << o.said;
    ASSERT_EQ(stat((planned / "80-House" / "votes.dat").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // The same command with --collect collects too.
    o = run(fitCommand(dir.path(), planned) + " --align --collect --quiet");
    ASSERT_EQ(o.status, 0) << o.said;
    EXPECT_GE(readCsv(planned / "legislators.csv").column("aligned2"), 0);
    const auto skipped = rowsByFolder(planned / "sessions.csv", "skipped");
    for (const auto& [name, mark] : skipped)
        EXPECT_EQ(mark, name == "80-House" ? "already done" : "") << name;
}

// A task whose session stops says why in its row, as the local run's row does, and
// the others are collected; the same plan made again and run keeps the finished
// sessions and runs the stopped one.
TEST(SessionPlans, ATaskThatStopsIsSaidInItsRow) {
    TempDir dir;
    writeArchive(dir.path());
    const fs::path out = dir.path() / "out";
    Outcome o = run(fitCommand(dir.path(), out) + " --plan parallel --quiet");
    ASSERT_EQ(o.status, 0) << o.said;
    // 81-Senate's staged import damaged after the plan was made.
    const std::string task = taskOf(out, "81-Senate");
    const fs::path staged = out / "session-tasks" / task / "votes.dat";
    ASSERT_TRUE(fs::exists(staged));
    zelk::testing::writeFile(staged, readFile(staged) + "X");
    o = run("sh " + shellQuote((out / "sessions.jobs").string()));
    ASSERT_EQ(o.status, 0) << o.said;
    o = run(collect(out));
    ASSERT_EQ(o.status, 0) << o.said;
    const auto status = rowsByFolder(out / "sessions.csv", "status");
    int stopped = 0;
    for (const auto& [name, text] : status) {
        if (text == "ok") continue;
        ++stopped;
        if (name != "82-House") {
            EXPECT_EQ(name, "81-Senate");
            EXPECT_NE(text.find("was changed since the plan was made"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(stopped, 2);

    // Planned again: every finished session is already done, the stopped one runs.
    o = run(fitCommand(dir.path(), out) + " --plan parallel --quiet");
    ASSERT_EQ(o.status, 0) << o.said;
    o = run("sh " + shellQuote((out / "sessions.jobs").string()));
    ASSERT_EQ(o.status, 0) << o.said;
    EXPECT_NE(o.said.find("zelk session " + task + " (81-Senate): ok"), std::string::npos)
        << o.said;
    o = run(collect(out) + " --quiet");
    ASSERT_EQ(o.status, 0) << o.said;
    const auto again = rowsByFolder(out / "sessions.csv", "status");
    const auto skipped = rowsByFolder(out / "sessions.csv", "skipped");
    int done = 0;
    for (const auto& [name, text] : again) {
        EXPECT_EQ(text == "ok", name != "82-House") << name << ": " << text;
        done += skipped.at(name) == "already done";
    }
    EXPECT_EQ(done, 4);
}

// A stopped session's message quotes the votes file, whose name here is Latin-1, not
// UTF-8: the plan stays readable to every task and to the collection, and the tables
// and the index page show the byte as \xE9, the local run's and the collected alike.
TEST(SessionPlans, AMessageThatIsNotUtf8KeepsThePlanReadable) {
    TempDir dir;
    writeArchive(dir.path());
    const std::string latin1 = "v\xE9tes.csv";
    fs::copy_file(dir.path() / "votes.csv", dir.path() / latin1);
    const auto command = [&](const fs::path& out) {
        std::string c = fitCommand(dir.path(), out);
        const std::string plain = shellQuote((dir.path() / "votes.csv").string());
        return c.replace(c.find(plain), plain.size(), shellQuote((dir.path() / latin1).string()));
    };
    const fs::path local = dir.path() / "local", planned = dir.path() / "planned";
    Outcome o = run(command(local) + " --quiet");
    ASSERT_EQ(o.status, 0) << o.said;
    o = run(command(planned) + " --plan parallel --quiet");
    ASSERT_EQ(o.status, 0) << o.said;
    o = run("sh " + shellQuote((planned / "sessions.jobs").string()));
    ASSERT_EQ(o.status, 0) << o.said;
    o = run(collect(planned));
    ASSERT_EQ(o.status, 0) << o.said;
    EXPECT_EQ(withoutSeconds(planned / "sessions.csv"), withoutSeconds(local / "sessions.csv"));
    EXPECT_EQ(readFile(planned / "index.html"), readFile(local / "index.html"));
    const std::string stopped = rowsByFolder(local / "sessions.csv", "status").at("82-House");
    EXPECT_NE(stopped.find("v\\xE9tes.csv"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("cast code 12"), std::string::npos) << stopped;
    EXPECT_EQ(firstBadUtf8(readFile(local / "index.html")), std::string_view::npos);
}

// The plan and the collection write only files zelk wrote before, or with --force.
TEST(SessionPlans, PlanAndCollectRefuseFilesZelkDidNotWrite) {
    TempDir dir;
    writeArchive(dir.path());
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    zelk::testing::writeFile(out / "sessions.jobs", "mine\n");
    Outcome o = run(fitCommand(dir.path(), out) + " --plan parallel --quiet");
    EXPECT_EQ(o.status, 1) << o.said;
    EXPECT_NE(o.said.find("sessions.jobs"), std::string::npos) << o.said;
    EXPECT_EQ(readFile(out / "sessions.jobs"), "mine\n");
    EXPECT_FALSE(fs::exists(out / "session-tasks"));
    o = run(fitCommand(dir.path(), out) + " --plan parallel --quiet --force");
    ASSERT_EQ(o.status, 0) << o.said;

    // A table of the user's where the collection writes.
    zelk::testing::writeFile(out / "sessions.csv", "mine\n");
    o = run(collect(out));
    EXPECT_EQ(o.status, 1) << o.said;
    EXPECT_NE(o.said.find("sessions.csv"), std::string::npos) << o.said;
    EXPECT_EQ(readFile(out / "sessions.csv"), "mine\n");
    // A plan folder whose plan zelk did not write is not replaced.
    zelk::testing::writeFile(out / "session-tasks" / "plan.txt", "mine\n");
    o = run(fitCommand(dir.path(), out) + " --plan slurm --quiet");
    EXPECT_EQ(o.status, 1) << o.said;
    EXPECT_EQ(readFile(out / "session-tasks" / "plan.txt"), "mine\n");
    EXPECT_FALSE(fs::exists(out / "sessions.sbatch"));
}

// The sessions of a long table split by --by and aligned, planned and collected: key
// values with a comma and a percent sign come back whole, and the tables equal the
// local run's.
TEST(SessionPlans, ByColumnsPlanAndCollectAsHere) {
    TempDir dir;
    // Three sessions of 24 legislators and 30 roll calls on a line, a few votes turned.
    std::string table = "term,house,id,party,vote_id,code\n";
    const char* terms[] = {"\"2019, spring\"", "2020", "\"100%\""};
    for (int s = 0; s < 3; ++s)
        for (int j = 0; j < 30; ++j)
            for (int i = 0; i < 24; ++i) {
                const double x = -1 + 2.0 * i / 23, cut = -0.8 + 1.6 * ((j * 7 + s) % 30) / 29;
                const bool turned = (i * 7 + j * 3 + s) % 13 == 0;
                table += std::string(terms[s]) + ",Lower,m" + std::to_string(i) + "," +
                         (x < 0 ? "D" : "R") + ",v" + std::to_string(j) + "," +
                         ((x > cut) != turned ? "Y" : "N") + "\n";
            }
    zelk::testing::writeFile(dir.path() / "long.csv", table);
    const auto fit = [&](const std::string& out, const std::string& extra) {
        return shellQuote(ZELK_BINARY) + " fit --layout long --votes " +
               shellQuote((dir.path() / "long.csv").string()) +
               " --yea Y --nay N --by term,house --dims 2 --seed 5 --left-party D --align --quiet "
               "--out " +
               shellQuote((dir.path() / out).string()) + " " + extra;
    };
    Outcome o = run(fit("local", "--threads 2"));
    ASSERT_EQ(o.status, 0) << o.said;
    o = run(fit("planned", "--plan parallel"));
    ASSERT_EQ(o.status, 0) << o.said;
    o = run("sh " + shellQuote((dir.path() / "planned" / "sessions.jobs").string()));
    ASSERT_EQ(o.status, 0) << o.said;
    o = run(collect(dir.path() / "planned"));
    ASSERT_EQ(o.status, 0) << o.said;
    for (const char* file : {"legislators.csv", "rollcalls.csv", "index.html"})
        EXPECT_EQ(readFile(dir.path() / "planned" / file), readFile(dir.path() / "local" / file))
            << file;
    EXPECT_EQ(withoutSeconds(dir.path() / "planned" / "sessions.csv"),
              withoutSeconds(dir.path() / "local" / "sessions.csv"));
    // --align went with the plan: the collected table has the aligned coordinates.
    EXPECT_GE(readCsv(dir.path() / "planned" / "legislators.csv").column("aligned1"), 0);
    const CsvTable sessions = readCsv(dir.path() / "planned" / "sessions.csv");
    ASSERT_EQ(sessions.rows.size(), 3u);
    std::vector<std::string> keys;
    for (const CsvRow& r : sessions.rows) {
        keys.push_back(r.fields[0]);
        EXPECT_EQ(r.fields[sessions.requireColumn("status")], "ok") << r.fields[0];
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"100%", "2019, spring", "2020"}));
}

// Faults of the plan's commands: one line, a non-zero status, nothing written.
TEST(SessionPlans, FaultsOfTheCommandLine) {
    TempDir dir;
    writeArchive(dir.path());
    const fs::path out = dir.path() / "out";
    const std::string zelk = shellQuote(ZELK_BINARY);
    const std::string where = shellQuote(out.string());
    const std::string votes = " --votes " + shellQuote((dir.path() / "votes.csv").string());
    const struct {
        std::string command, says;
    } faults[] = {
        {zelk + " fit" + votes + " --congress 80 --chamber House --dims 1 --out " + where +
             " --plan slurm",
         "one session runs with zelk fit alone"},
        {zelk + " fit" + votes + " --congress 80-81 --dims 1 --threads 2 --out " + where +
             " --plan parallel",
         "each planned task runs one session"},
        {zelk + " fit" + votes + " --congress 80-81 --dims 1 --out " + where + " --plan pbs",
         "--plan"},
        {zelk + " fit --out " + where + " --plan slurm --collect", "give one of them"},
        {zelk + " fit" + votes + " --congress 80-81 --dims 1 --out " +
             shellQuote((dir.path() / "new\nline").string()) + " --plan parallel",
         "holds a control character"},
        {zelk + " fit --out " + where + " --collect", "plan.txt not found"},
        {zelk + " session " + where + " 1", "plan.txt not found"},
        {zelk + " fit --congress 80-81 --out " + where, "--votes is required"},
        {zelk + " fit" + votes + " --congress 80-81 --out " + where, "--dims is required"},
        {zelk + " session " + where + " 0", "not in range"},
    };
    for (const auto& f : faults) {
        const Outcome o = run(f.command);
        EXPECT_NE(o.status, 0) << f.command;
        EXPECT_NE(o.said.find(f.says), std::string::npos) << f.command << ": " << o.said;
        EXPECT_EQ(o.said.find('\n'), o.said.size() - 1) << o.said;
        EXPECT_FALSE(fs::exists(out / "session-tasks")) << f.command;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "new\nline"));
    // A plan made, then collected by another command, or a task it does not have.
    Outcome o = run(zelk + " fit" + votes + " --congress 80-81 --dims 1 --quiet --out " + where +
                    " --plan parallel");
    ASSERT_EQ(o.status, 0) << o.said;
    o = run(zelk + " fit" + votes + " --congress 80-81 --dims 2 --out " + where + " --collect");
    EXPECT_EQ(o.status, 1) << o.said;
    EXPECT_NE(o.said.find("were planned by another command"), std::string::npos) << o.said;
    o = run(zelk + " session " + where + " 5");
    EXPECT_EQ(o.status, 1) << o.said;
    EXPECT_NE(o.said.find("numbered 1 to 4"), std::string::npos) << o.said;
}

}  // namespace
}  // namespace zelk::io
