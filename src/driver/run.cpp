// The run: set-up, input, screening, the start, the passes and the results, in
// that order, with every working table built once.
#include "driver/run.hpp"

#include <algorithm>
#include <fstream>
#include <new>
#include <sstream>

#include "base/cancel.hpp"
#include "base/errors.hpp"
#include "base/fit.hpp"
#include "base/limits.hpp"
#include "base/parallel.hpp"
#include "driver/control_file.hpp"
#include "driver/finished_run.hpp"
#include "driver/results.hpp"
#include "driver/screening.hpp"
#include "driver/vote_input.hpp"
#include "iteration/loop_head.hpp"
#include "legislator/legislator_pass.hpp"
#include "legislator/region_extent.hpp"
#include "numeric/lapack_library.hpp"
#include "rollcall/rollcall_pass.hpp"
#include "sharpening/sharpen.hpp"
#include "start/imputation.hpp"
#include "start/starting_configuration.hpp"
#include "start/trelm.hpp"

namespace zelk {

Run::Run(const RunOptions& options)
    : sinks(*options.console),
      clock(options.clock ? *options.clock : systemClock_),
      threadNotice(options.errors),
      options_(options) {}

void Run::timingLine(const char* label) {
    static const RecordFormat format = RecordFormat::parse("(A10,I6,I7)");
    const int now = clock.cputim();
    sinks.write(Sink::Console, format, {label, now, now - previousMark_});
    previousMark_ = now;
}

namespace {

// What screening left must fit the estimation tables and give the passes
// something to work on.
void checkScreened(const Run& run, const std::string& voteFile) {
    const SharedTables& t = run.tables;
    const RunSettings& s = run.settings;
    if (t.nLegislators > maxLegislators) {
        throw RunError(exitLimit, "zelk: screening kept " + std::to_string(t.nLegislators) +
                                      " legislators, more than the limit of " +
                                      std::to_string(maxLegislators) + " (vote file " + voteFile +
                                      "; minVotes " + std::to_string(s.minVotes) + " in " +
                                      controlFileName +
                                      " line 3: a larger value drops more legislators)");
    }
    if (t.nLegislators < 2) {
        throw RunError(exitBadInput, "zelk: screening kept " + std::to_string(t.nLegislators) +
                                         " legislators; at least 2 are needed (minVotes " +
                                         std::to_string(s.minVotes) + " in " + controlFileName +
                                         " line 3)");
    }
    if (t.nRollCalls < 1) {
        throw RunError(exitBadInput, "zelk: screening kept no roll call (minorityCutoff in " +
                                         std::string(controlFileName) + " line 3)");
    }
    const int n = t.nLegislators;
    if (s.polarityLegislator1 > n || (s.nDims > 1 && s.polarityLegislator2 > n)) {
        const int which = s.polarityLegislator1 > n ? 1 : 2;
        const int value = which == 1 ? s.polarityLegislator1 : s.polarityLegislator2;
        throw RunError(exitBadInput, std::string("zelk: ") + controlFileName +
                                         " line 3: polarityLegislator" + std::to_string(which) +
                                         " " + std::to_string(value) + " is beyond the " +
                                         std::to_string(n) + " legislators kept by screening");
    }
}

// The estimation tables, sized from the screened data once for the whole run.
void allocateTables(SharedTables& t) {
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    t.coords.dims = d;
    t.coords.x.assign(static_cast<size_t>(n) * d, 0.0f);
    t.planes.dims = d;
    t.planes.normal.assign(static_cast<size_t>(r) * d, 0.0f);
    t.planes.previousNormal.assign(static_cast<size_t>(r) * d, 0.0f);
    t.planes.midpoint.assign(r, 0.0f);
    t.planes.codeBelow.assign(r, vote::yea);
    t.planes.codeAbove.assign(r, vote::nay);
    // One spare row takes the flags of the sentinel entries that close the
    // one-dimensional lists; it is never read.
    t.errors.rollCalls = r;
    t.errors.flags.assign(static_cast<size_t>(n + 1) * r, 0);
    t.tally.legislatorErrors.assign(n, 0);
    t.tally.legislatorVotes.assign(n, 0);
    t.pseudoInverse.assign(static_cast<size_t>(d) * n, 0.0f);
    t.normalPseudoInverse.assign(static_cast<size_t>(r) * d, 0.0f);
}

void capture(const Run& run, RunCapture& out) {
    const SharedTables& t = run.tables;
    const int n = t.nLegislators, r = t.nRollCalls;
    out.settings = run.settings;
    out.nLegislators = n;
    out.nRollCalls = r;
    out.nDims = t.nDims;
    out.idChars = t.votes.idChars;
    out.legislatorSource = t.votes.legislatorSource;
    out.rollCallSource = t.votes.rollCallSource;
    out.identifiers.assign(t.votes.identifiers.begin(),
                           t.votes.identifiers.begin() + static_cast<ptrdiff_t>(n) * out.idChars);
    out.votes.resize(static_cast<size_t>(n) * r);
    for (int i = 0; i < n; ++i)
        std::copy_n(t.votes.row(i), r, out.votes.begin() + static_cast<ptrdiff_t>(i) * r);
    out.coords.assign(t.coords.x.begin(), t.coords.x.begin() + static_cast<ptrdiff_t>(n) * t.nDims);
}

// The fit of a pass of the iterations as its report line shows it: the roll-call
// pass shows the share classified by its recount and the reduction by its errors.
FitStep fitStep(int iteration, FitPass pass, int errors, int votes, int recount,
                int minorityTotal) {
    const FitFigures shares =
        fitFigures(recount, votes, minorityTotal, ClassifiedFrom::storedShare);
    float reduction =
        fitFigures(errors, votes, minorityTotal, ClassifiedFrom::storedShare).reduction;
    if (pass == FitPass::RollCalls && votes == 0) reduction = 0.0f;
    return {iteration, pass, errors, votes, shares.classified, reduction};
}

// The run's worker count: the threads asked for, capped at the cores the process
// may use (said once on the error stream when capped), all of them when none is
// asked for.
unsigned runWorkers(Run& run) {
    const unsigned asked = run.options().threads;
    const unsigned workers = workerCount(asked);
    if (asked > workers && run.options().errors) {
        *run.options().errors << "zelk: note: " << asked << " threads asked for, but this "
                              << "process may use " << workers
                              << (workers == 1 ? " core" : " cores") << "; the run uses " << workers
                              << "\n";
    }
    return workers;
}

// The sharpening passes of a one-dimensional run: windows 2 to maxSharpenWindow in
// turn, each with its " SHARPEN       " line and fit step.
void sharpeningPasses(Run& run, SharpenWorkspace& work) {
    SharedTables& t = run.tables;
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int cells = n * r - t.nonVoteCount;
    static const RecordFormat sharpenLine = RecordFormat::parse("(' SHARPEN       ',I3,2I8)");
    for (int window = 2; window <= run.settings.maxSharpenWindow; ++window) {
        sharpen(window, t, work);
        const int total = static_cast<int>(t.errors.total(n, r));
        run.sinks.write({Sink::Console, Sink::Summary}, sharpenLine, {window, total, cells});
        const FitFigures fit = fitFigures(total, cells, t.minorityTotal, ClassifiedFrom::counts);
        run.results.fit.push_back(
            {window, FitPass::Sharpen, total, cells, fit.classified, fit.reduction});
    }
}

// The stage list of a run, in the order it takes them: the votes, screening, the
// start (pair tables and decomposition, imputation, trelm), then in one dimension
// the sharpening passes and the results, in more the iterations of the roll-call
// and legislator passes, the region extent and the results; last the closing lines.
// A vote file is read through its record format; a run held in memory takes its
// vote table as it stands.
void estimate(Run& run, std::istream* voteFile) {
    SharedTables& t = run.tables;
    const RunSettings& s = run.settings;
    const RunInput* input = run.options().input;
    // The caller's stop request, read here between the stages and by the passes
    // before each of their items.
    const CancelFlag cancel(run.options().cancel);
    t.nRollCalls = s.nRollCalls;
    t.nDims = s.nDims;

    std::string name = s.voteFileName;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    t.nLegislators =
        input ? takeVoteTable(*input, s, t.votes, run.sinks)
              : readVoteMatrix(*voteFile, name, s, t.votes, run.sinks, run.options().errors);
    run.timingLine(" DATA     ");
    const bool empty = t.nLegislators == 0;
    RunResults& results = run.results;
    results.nDims = s.nDims;
    results.legislatorsRead = t.nLegislators;
    results.rollCallsRead = t.nRollCalls;

    clean(s.minorityCutoff, s.minVotes, t, run.sinks);
    run.timingLine(" CLEAN    ");
    if (empty) {
        throw RunError(exitBadInput, std::string("zelk: vote ") + (input ? "table " : "file ") +
                                         name + " holds no complete record");
    }
    results.legislatorSource.assign(t.votes.legislatorSource.begin(),
                                    t.votes.legislatorSource.end());
    results.rollCallSource.assign(t.votes.rollCallSource.begin(), t.votes.rollCallSource.end());
    checkScreened(run, name);
    if (run.options().stopAfterScreening) return;
    cancel.poll();
    allocateTables(t);

    // Every pass's working tables are built here, once, as its stage begins, and
    // handed in; no pass allocates its own. Every parallel stage shares its items
    // among the same number of workers.
    const unsigned workers = runWorkers(run);
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    {
        QuorixWorkspace quorixWork(n, r, workers, &run.threadNotice);
        quorixWork.pairs.cancel = cancel;
        quorix(t.votes, n, r, d, t.startEigenvalues, t.startEigenvectors, run.sinks, quorixWork);
    }
    run.timingLine(" EIGENV   ");
    cancel.poll();
    startCoordinates(t, s.polarityLegislator1, s.polarityLegislator2, run.sinks);

    {
        ImputationWorkspace imputationWork(n, workers, &run.threadNotice);
        t.nonVoteCount = imputeMissingVotes(t, t.imputedVotes, run.sinks, imputationWork);
    }

    std::vector<float> positions;
    {
        cancel.poll();
        TrelmWorkspace trelmWork(n, r, workers, &run.threadNotice);
        trelmWork.cancel = cancel;
        const TrelmTotals totals = trelm(t, positions, run.sinks, trelmWork);
        t.minorityTotal = totals.voteTotal - totals.majorityTotal;
        results.minorityTotal = t.minorityTotal;
        if (t.nDims == 1) {
            for (const TrelmTotals::Phase& p : totals.phases) {
                const FitPass pass =
                    p.halfStep % 2 == 1 ? FitPass::RollCalls : FitPass::Legislators;
                results.fit.push_back(
                    {p.halfStep, pass, p.errors, p.votes, p.classified, p.reduction});
            }
        }
    }
    adoptTrelmPositions(t, positions, run.sinks);
    cancel.poll();

    ResultsWorkspace resultsWork(n, r, d, t.votes.idChars);
    if (t.nDims == 1) {
        SharpenWorkspace sharpenWork(t, workers, &run.threadNotice);
        sharpenWork.setShortcuts(run.options().fastPaths);
        sharpenWork.cancel = cancel;
        sharpeningPasses(run, sharpenWork);
        oneDimensionalResults(run, resultsWork);
    } else {
        restartConfiguration(t);
        LoopHeadWorkspace loopHead(d);
        RollCallContext rollCalls(n, r, d, workers);
        LegislatorContext legislators(n, r, d, workers);
        rollCalls.threadNotice = &run.threadNotice;
        legislators.threadNotice = &run.threadNotice;
        rollCalls.setShortcuts(run.options().fastPaths);
        legislators.setShortcuts(run.options().fastPaths);
        rollCalls.cancel = cancel;
        legislators.cancel = cancel;
        for (int iteration = 1; iteration <= s.nIterations; ++iteration) {
            cancel.poll();
            t.iteration = iteration;
            if (iteration == 1) normaliseConfiguration(t.coords, n, d, run.sinks);
            invertConfiguration(t.coords, n, d, iteration, r, t.pseudoInverse, run.sinks, loopHead);
            const RollCallPassTotals pass =
                rollCallPass(t, s.nIterations, run.random, run.sinks, rollCalls);
            t.lastRollCallVoteTotal = pass.voteTotal;
            results.fit.push_back(fitStep(iteration, FitPass::RollCalls, pass.errorTotal,
                                          pass.voteTotal, pass.recountTotal, t.minorityTotal));
            const long long flags =
                legislatorPass(t, s.nIterations, run.random, run.sinks, legislators);
            results.fit.push_back(fitStep(iteration, FitPass::Legislators,
                                          legislators.placementErrors, legislators.placementVotes,
                                          legislators.placementErrors, t.minorityTotal));
            if (flags == 0) break;
        }
        cancel.poll();
        const RecordFormat legislatorFormat = RecordFormat::parse(s.legislatorRecordFormat);
        regionExtent(t, legislatorFormat, run.random, run.sinks, legislators);
        multiDimensionalResults(run, legislators, resultsWork);
    }
    closingLines(run);
    if (run.options().capture) capture(run, *run.options().capture);
}

}  // namespace

int runZelk(const RunOptions& options) {
    std::ostream& errors = *options.errors;
    try {
        // Before any decomposition: the library is looked up and its own threads pinned.
        lapackLibrary();
        // A run from the files of its directory keeps a digest of them once it has
        // ended normally (driver/finished_run.hpp); until then there is none.
        const bool fromFiles = !options.input && !options.reports.given();
        if (fromFiles) removeRunDigest(options.workDir);
        std::string voteFileName;
        {
            Run run(options);
            try {
                // Set-up: the control file read whole, then the report files opened,
                // the settings echoed (the vote file opened once line 1 is), and checked.
                std::ifstream voteFile;
                if (options.input) {
                    openReports(run);
                    setUpRun(run, *options.input);
                } else {
                    const ControlFile control = readControlFile(options.workDir);
                    openReports(run);
                    takeVoteFileName(run, control);
                    voteFile = openVoteFile(run, control);
                    setUpRun(run, control);
                }
                estimate(run, &voteFile);
                run.sinks.flush();
                if (options.results) *options.results = std::move(run.results);
            } catch (const ConsistencyStop& stop) {
                // The console line is written; the report files end where the run stopped.
                run.sinks.flush();
                errors << "zelk: the run stopped at a consistency check: " << stop.what() << '\n';
                return stop.status();
            } catch (...) {
                try {
                    run.sinks.flush();
                } catch (...) {
                }
                throw;
            }
            voteFileName = run.settings.voteFileName;
        }
        // The report files are closed: their digest is that of the finished run.
        if (fromFiles) {
            while (!voteFileName.empty() && voteFileName.back() == ' ') voteFileName.pop_back();
            writeRunDigest(options.workDir, voteFileName);
        }
        return exitNormal;
    } catch (const RunError& e) {
        errors << e.what() << '\n';
        return e.status();
    } catch (const std::bad_alloc&) {
        errors << "zelk: out of memory\n";
        return exitMemory;
    } catch (const std::exception& e) {
        std::string what = e.what();
        std::replace(what.begin(), what.end(), '\n', ' ');
        errors << "zelk: internal error (" << what << "); please report it, with the control "
               << "file and the vote file of this run\n";
        return exitInternal;
    } catch (...) {
        errors << "zelk: internal error (an unknown exception); please report it, with the "
               << "control file and the vote file of this run\n";
        return exitInternal;
    }
}

CapturedRun runCaptured(RunOptions options) {
    std::ostringstream console, errors;
    options.console = &console;
    options.errors = &errors;
    CapturedRun out;
    out.status = runZelk(options);
    out.console = console.str();
    out.errors = errors.str();
    return out;
}

}  // namespace zelk
