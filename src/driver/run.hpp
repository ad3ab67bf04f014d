// The run object, which owns the settings, the shared tables, the random stream,
// the clock and the report sinks, and the program's entry point.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/parallel.hpp"
#include "base/report.hpp"
#include "base/settings.hpp"
#include "base/tables.hpp"
#include "numeric/random.hpp"

namespace zelk {

// A run's input held in memory instead of the control file and the vote file: the
// settings (lines 1, 2, 4 and 5 as text, the numbers of line 3 as given, before their
// defaults) and the vote table, one row per record in the order of a vote file.
struct RunInput {
    RunSettings settings;
    std::vector<char> identifiers;  // settings.nIdChars characters per row
    std::vector<int32_t> codes;     // settings.nRollCalls vote codes (0 to 9) per row
};

// Which pass a fit figure belongs to.
enum class FitPass { RollCalls, Legislators, Sharpen, Final };

// The classification of one pass: misclassified votes among the votes counted, the
// share classified and the aggregate proportional reduction in error, as reported.
struct FitStep {
    int iteration = 0;  // the iteration, or the sharpening window
    FitPass pass = FitPass::Final;
    int errors = 0;
    int votes = 0;
    float classified = 0.0f;
    float reduction = 0.0f;
};

// What a run that ends normally leaves for a caller that keeps it in memory: the
// figures of the legislator and roll-call records of ZELK25 and the fit lines.
struct RunResults {
    int64_t seed = 0;
    int nDims = 0;
    int legislatorsRead = 0, rollCallsRead = 0;
    int minorityTotal = 0;
    // The kept legislators and roll calls by their record and column in the input
    // (1-based), in the order of the tables below.
    std::vector<int> legislatorSource, rollCallSource;
    // Per kept legislator.
    std::vector<float> coords;  // nDims per legislator, rows contiguous
    std::vector<int> legislatorErrors, legislatorVotes;
    std::vector<float> rank;           // one dimension: the rank with ties
    std::vector<int> position;         // one dimension: the place in the order by rank, 1-based
    std::vector<double> regionExtent;  // more dimensions: the reach of the region
    // Per kept roll call.
    std::vector<int> yeas, nays, rollCallErrors;
    std::vector<float> reduction;   // proportional reduction in error
    std::vector<float> midpoint;    // one dimension: the cutpoint
    std::vector<float> normal;      // nDims per roll call (more dimensions)
    std::vector<int> below, above;  // more dimensions: legislators on either side of the plane
    std::vector<int> codeBelow, codeAbove;
    std::vector<float> cutpointRank;  // one dimension: the cutpoint's place among the ranks
    std::vector<FitStep> fit;
};

// What a caller that embeds the program (the bootstrap) takes from a finished run
// besides the report files: the settings as applied, the screened votes and the
// final configuration. Filled only when the run ends normally.
struct RunCapture {
    RunSettings settings;
    int nLegislators = 0, nRollCalls = 0, nDims = 0, idChars = 0;
    std::vector<int32_t> legislatorSource;  // per kept legislator: its record, 1-based
    std::vector<int32_t> rollCallSource;    // per kept roll call: its vote column, 1-based
    std::vector<char> identifiers;          // idChars per kept legislator
    std::vector<int32_t> votes;             // legislators by roll calls: vote codes
    std::vector<float> coords;              // legislators by dims, rows contiguous
};

// Streams that take a run's three reports in place of the report files.
struct ReportStreams {
    std::ostream* summary = nullptr;  // what ZELK21.DAT would hold
    std::ostream* log = nullptr;      // what ZELK23.DAT would hold
    std::ostream* results = nullptr;  // what ZELK25.DAT would hold

    bool given() const { return summary && log && results; }
};

// How a run is started. The program itself runs in the working directory with the
// seed from the clock; a test gives a directory and a fixed seed.
struct RunOptions {
    std::filesystem::path workDir = ".";
    std::optional<int64_t> seed;  // replaces the seed from the clock when set
    std::ostream* console = &std::cout;
    std::ostream* errors = &std::cerr;
    const Clock* clock = nullptr;  // the local clock when null
    // Ends the run cleanly once screening has been reported (for tests of the input
    // stages on data at the table limits).
    bool stopAfterScreening = false;
    // When set, the run takes its settings and votes from here, not from the control
    // file and the vote file in workDir.
    const RunInput* input = nullptr;
    // When all three are set, the reports go to these streams and no report file is
    // created.
    ReportStreams reports;
    // When set, receives the results of a run that ends normally.
    RunResults* results = nullptr;
    unsigned threads = 0;  // worker threads; 0 means all cores
    // The sort shortcuts of the hot paths (each falls back to the full procedure
    // where the order of equal keys could matter). Off runs the procedure
    // everywhere: the files are the same either way, which the golden tests check.
    bool fastPaths = true;
    RunCapture* capture = nullptr;  // filled at the end of a normal run when set
    // When set, the caller may set *cancel to true from any thread to stop the run:
    // it is read between the stages and before every item of the long passes, and a
    // set flag ends the run with exitInterrupted and "zelk: the run was interrupted"
    // on the error stream (the whole contract is at CancelFlag in base/cancel.hpp).
    // Reading it changes no figure of a run that goes on.
    const std::atomic<bool>* cancel = nullptr;
};

// One run: the settings, the shared tables, the random stream, the clock and the
// report sinks. Every pass is handed what it reads and writes from here.
class Run {
  public:
    explicit Run(const RunOptions& options);

    const RunOptions& options() const { return options_; }

    RunSettings settings;
    SharedTables tables;
    RandomStream random;
    ReportSinks sinks;
    RunClock clock;
    RunResults results;
    ThreadNotice threadNotice;  // says once when the system starts fewer threads

    // Writes a timing line to the console: the label, the seconds since the start
    // (I6) and the seconds since the previous timing line (I7).
    void timingLine(const char* label);

  private:
    RunOptions options_;
    Clock systemClock_;
    int previousMark_ = 0;
};

// The whole program: set-up, input, screening, estimation, results. Returns the
// exit status; an input error is one line on options.errors.
int runZelk(const RunOptions& options);

// A run whose console and error stream are kept as text, for callers that run zelk
// inside themselves and read back what it said (the bootstrap's runs, the tests):
// `options` as given, but for its console and errors, which go to the two texts.
struct CapturedRun {
    int status = -1;
    std::string console, errors;
};
CapturedRun runCaptured(RunOptions options);

}  // namespace zelk
