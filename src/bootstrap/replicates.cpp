/*
 * Sets up and runs a bootstrap whose steps hand data on through the run directory. The main run is
 * first repeated in folder 0 and must reproduce the finished run's records; its kept votes, its
 * control file and a plan are then stored. Each replicate rereads that stored state, builds a
 * resampled vote matrix, runs the whole program on it and writes its outcome to its own folder.
 * The threaded driver hands out replicate numbers from one atomic counter. Workers share just that
 * counter and a few locals under a mutex, so prepare must have finished before replicates start.
 */
#include "bootstrap/replicates.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "base/parallel.hpp"
#include "driver/control_file.hpp"
#include "driver/finished_run.hpp"
#include "driver/run.hpp"

namespace zelk::bootstrap {

namespace fs = std::filesystem;

namespace {

// The files a run of the program writes in its folder, and those a replicate adds.
constexpr const char* runFiles[] = {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT", runDigestName,
                                    "console.txt"};
// Because the result file is in this list, a rerun clears the old result before it starts, and a
// replicate stopped halfway does not pass for a finished one.
constexpr const char* replicateInputs[] = {resultFile, replicateVotes, controlFileName};

// Removal is best effort: the error code is dropped, so a missing file or folder does not stop the
// caller.
template <size_t N>
void removeFiles(const fs::path& folder, const char* const (&names)[N]) {
    for (const char* name : names) {
        std::error_code ec;
        fs::remove(folder / name, ec);
    }
}

}  // namespace

// Order matters here: inputs are checked, folder 0 is filled, the rerun is compared, and the plan
// is written last. An exception at an earlier step therefore leaves an existing plan.txt as it
// was.
void prepare(const fs::path& dir, int64_t replicates, const int64_t* seed, std::ostream& out,
             const std::atomic<bool>* cancel) {
    if (!fs::is_directory(dir))
        throw BootstrapError("zelk: " + dir.string() + " is not a directory");
    if (replicates < 1 || replicates > maxReplicates) {
        throw BootstrapError("zelk: --replicates must be between 1 and " +
                             std::to_string(maxReplicates));
    }
    const FinishedRun run = readFinishedRun(dir);
    const int64_t runSeed = run.seed;
    const int64_t bootSeed = seed ? *seed : runSeed;
    // Checked after the fallback, so a seed taken from the finished run must fit as well; the
    // replicate rule needs S below 2^31.
    if (bootSeed < 0 || bootSeed > 2147483647) {
        throw BootstrapError("zelk: --seed must be between 0 and 2147483647");
    }
    if (run.controlLines.empty())
        throw BootstrapError("zelk: " + (dir / controlFileName).string() + " not found");
    const std::vector<std::string>& lines = run.controlLines;
    const std::string voteName =
        trimRight(lines[0].substr(0, std::min<size_t>(64, lines[0].size())));
    // The name counts from the run directory; an absolute path replaces that directory when
    // joined.
    const fs::path voteFile = dir / voteName;
    if (!fs::exists(voteFile)) {
        throw BootstrapError("zelk: vote file " + voteFile.string() + " (line 1 of " +
                             (dir / controlFileName).string() + ") not found");
    }
    const fs::path zero = replicateDir(dir, 0);
    makeDirs(zero);
    const std::string localName = fs::path(voteName).filename().string();
    {
        std::error_code ec;
        fs::copy_file(voteFile, zero / localName, fs::copy_options::overwrite_existing, ec);
        if (ec)
            throw BootstrapError("zelk: cannot copy " + voteFile.string() + ": " + ec.message());
    }
    std::string control = localName + "\n";
    for (size_t k = 1; k < lines.size(); ++k) control += lines[k] + "\n";
    writeWhole(zero / controlFileName, control);

    RunCapture capture;
    RunOptions o;
    o.workDir = zero;
    o.seed = runSeed;
    o.capture = &capture;
    o.cancel = cancel;
    const CapturedRun again = runCaptured(o);
    if (again.status == exitInterrupted) {
        removeFiles(zero, runFiles);
        throw RunInterrupted();
    }
    // Written before the status is tested, so a rerun that fails still leaves its console text to
    // read.
    writeWhole(zero / "console.txt", again.console);
    if (again.status != 0) {
        throw BootstrapError("zelk: the main run did not run again in " + zero.string() + ": " +
                             lastLine(again.errors));
    }
    // Equal records show that control file, votes and seed still belong to the finished run;
    // otherwise replicates would be measured against a different configuration.
    if (resultRecords(dir / "ZELK25.DAT") != resultRecords(zero / "ZELK25.DAT")) {
        throw BootstrapError("zelk: the run in " + dir.string() +
                             " is not the one its control file, "
                             "vote file and seed " +
                             std::to_string(runSeed) + " give (ZELK25.DAT differs from " +
                             (zero / "ZELK25.DAT").string() + "); run it again first");
    }
    writeMain(zero, capture);
    makeDirs(replicatesDir(dir) / "logs");
    writePlan(dir, Plan{run.digest, bootSeed, replicates});
    out << "zelk bootstrap: main run (seed " << runSeed << ") checked; " << capture.nLegislators
        << " legislators, " << capture.nRollCalls << " roll calls, " << capture.nDims
        << (capture.nDims == 1 ? " dimension" : " dimensions") << "; bootstrap seed " << bootSeed
        << ", " << replicates << " replicates\n";
}

ReplicateResult runReplicate(const fs::path& dir, int64_t b, const std::atomic<bool>* cancel) {
    const Plan plan = readPlan(dir);
    if (b < 1 || b > plan.replicates) {
        throw BootstrapError("zelk: replicate " + std::to_string(b) + " is not in the plan (1 to " +
                             std::to_string(plan.replicates) + ")");
    }
    const MainRun main = readMain(dir);
    // The main run's control lines, as DIR/replicates/0/ keeps them.
    const std::vector<std::string> lines = readLines(replicateDir(dir, 0) / controlFileName);
    if (lines.size() < 5)
        throw BootstrapError("zelk: " + (replicateDir(dir, 0) / controlFileName).string() +
                             " is incomplete: start with zelk bootstrap DIR --replicates B");
    const int n = main.nLegislators, r = main.nRollCalls, d = main.nDims;
    const std::vector<std::string> kept = readLines(replicateDir(dir, 0) / keptFile);
    if (static_cast<int>(kept.size()) != n) {
        throw BootstrapError("zelk: " + (replicateDir(dir, 0) / keptFile).string() +
                             " does not hold the " + std::to_string(n) + " kept legislators");
    }
    // The draw depends on plan seed, b and r alone, so neither thread nor order of execution
    // changes it.
    const ReplicateDraw draw = drawReplicate(plan.seed, b, r);

    const fs::path folder = replicateDir(dir, b);
    // What an earlier run of this replicate wrote goes; nothing else in the folder is
    // touched.
    removeFiles(folder, replicateInputs);
    removeFiles(folder, runFiles);
    makeDirs(folder);

    // Vote file: the kept legislators in the main order, each drawn roll call as often
    // as it was drawn, in the main order of the roll calls.
    std::string votes;
    // Exact size: the counts add up to r, so each record has idChars + r characters and a newline.
    votes.reserve(static_cast<size_t>(n) * (main.idChars + r + 1));
    for (int i = 0; i < n; ++i) {
        const std::string& line = kept[static_cast<size_t>(i)];
        // The loop below indexes up to column idChars + r - 1, so a shorter line must be refused
        // first.
        if (static_cast<int>(line.size()) != main.idChars + r) {
            throw BootstrapError("zelk: " + (replicateDir(dir, 0) / keptFile).string() + " line " +
                                 std::to_string(i + 1) + " has the wrong length");
        }
        votes.append(line, 0, static_cast<size_t>(main.idChars));
        // Counts 2, 0, 1 turn the votes "169" into "119": an undrawn roll call disappears and a
        // repeated one stands side by side.
        for (int j = 0; j < r; ++j)
            votes.append(static_cast<size_t>(draw.counts[static_cast<size_t>(j)]),
                         line[static_cast<size_t>(main.idChars + j)]);
        votes += '\n';
    }
    writeWhole(folder / replicateVotes, votes);
    // Control file: the main run's lines, with the vote file, the roll-call count
    // (line 3, columns 6 to 10) and the vote record format made for this file.
    std::string line3 = lines[2];
    // Padding to ten columns makes the replacement of columns 6 to 10 valid on a short line.
    if (line3.size() < 10) line3.resize(10, ' ');
    char count[8];
    std::snprintf(count, sizeof count, "%5d", r);
    // With r = 120 the field becomes "  120", and the rest of the line keeps its place.
    line3.replace(5, 5, count);
    std::string format = "(";
    // For idChars = 36 and r = 120 the format is "(36A1,120I1)"; without identifier columns it is
    // "(120I1)".
    if (main.idChars > 0) format += std::to_string(main.idChars) + "A1,";
    format += std::to_string(r) + "I1)";
    writeWhole(folder / controlFileName, std::string(replicateVotes) + "\n" + lines[1] + "\n" +
                                             line3 + "\n" + format + "\n" + lines[4] + "\n");

    RunCapture capture;
    RunOptions o;
    o.workDir = folder;
    o.seed = draw.runSeed;
    o.threads = 1;  // replicates run side by side, one thread each
    o.capture = &capture;
    o.cancel = cancel;
    const CapturedRun run = runCaptured(o);
    const int status = run.status;
    if (status == exitInterrupted) {
        removeFiles(folder, replicateInputs);
        removeFiles(folder, runFiles);
        throw RunInterrupted();
    }

    ReplicateResult res;
    res.replicate = b;
    res.runSeed = draw.runSeed;
    res.status = status;
    res.ok = status == 0;
    res.counts = draw.counts;
    res.present.assign(static_cast<size_t>(n), 0);
    res.coords.assign(static_cast<size_t>(n) * d, 0.0f);
    if (!res.ok) {
        res.message = lastLine(run.errors);
        if (res.message.empty()) res.message = "exit status " + std::to_string(status);
        for (char& c : res.message)
            if (c == '\n' || c == '\r') c = ' ';
    } else {
        for (int i = 0; i < capture.nLegislators; ++i) {
            // Source records are 1-based in this replicate's vote file, whose order is that of the
            // main kept legislators, so k is the main index. With d = 2, source record 3 gives k =
            // 2 and fills coords[4] and coords[5].
            const int k = capture.legislatorSource[static_cast<size_t>(i)] - 1;
            res.present[static_cast<size_t>(k)] = 1;
            for (int m = 0; m < d; ++m)
                res.coords[static_cast<size_t>(k) * d + m] =
                    capture.coords[static_cast<size_t>(i) * d + m];
        }
    }
    writeWhole(folder / "console.txt", run.console);
    // Written last, after the run has ended and its console text is stored. A failed run is
    // recorded too, with zero legislators and roll calls.
    writeResult(dir, res, plan, res.ok ? capture.nLegislators : 0, res.ok ? capture.nRollCalls : 0);
    return res;
}

void runReplicates(const fs::path& dir, int threads, std::ostream& out) {
    const Plan plan = readPlan(dir);
    // The cores this process may use (its affinity mask), the threads asked for
    // capped there, and never more than the replicates.
    unsigned workers = workerCount(threads > 0 ? static_cast<unsigned>(threads) : 0u);
    // The minimum is taken in 64 bits, before narrowing, so a large replicate count is not cut.
    workers =
        static_cast<unsigned>(std::min<int64_t>(static_cast<int64_t>(workers), plan.replicates));
    std::atomic<int64_t> next{1};
    std::mutex lock;
    std::string firstError;
    int64_t failed = 0;
    {
        // Leaving this block joins the threads, which is why firstError can be read afterwards
        // without the lock.
        std::vector<std::jthread> pool;
        auto work = [&] {
            for (;;) {
                // Each number is handed out once, and a worker that finishes early simply takes
                // the next one.
                const int64_t b = next.fetch_add(1);
                if (b > plan.replicates) return;
                try {
                    // A run that ends with a nonzero status is a result, not an exception, so the
                    // remaining replicates go on.
                    if (!runReplicate(dir, b).ok) {
                        std::lock_guard<std::mutex> g(lock);
                        ++failed;
                    }
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> g(lock);
                    if (firstError.empty()) firstError = e.what();
                    // Moves the counter past the end: the other workers finish the replicate in
                    // hand and then stop. The first message is kept and thrown after the join.
                    next.store(plan.replicates + 1);
                    return;
                }
            }
        };
        // A thread the system will not start leaves its replicates to the others;
        // this thread works too, so every replicate runs.
        unsigned started = 1;
        for (; started < workers; ++started) {
            try {
                // The thread gets its own copy of the closure, so it does not matter that `work`
                // is destroyed before the pool joins; the variables it refers to outlive both.
                pool.emplace_back(work);
            } catch (const std::system_error&) {
                break;
            }
        }
        if (started < workers) {
            out << "zelk bootstrap: the system started " << started << " of " << workers
                << " threads\n";
            // The closing message then reports the threads that really ran.
            workers = started;
        }
        work();
    }
    if (!firstError.empty()) throw BootstrapError(firstError);
    out << "zelk bootstrap: " << plan.replicates << " replicates run on " << workers
        << (workers == 1 ? " thread" : " threads") << "\n";
}

}  // namespace zelk::bootstrap
