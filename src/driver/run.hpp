// The run object, which owns the settings, the shared tables, the random stream,
// the clock and the report sinks, and the program's entry point.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <vector>

#include "base/clock.hpp"
#include "base/report.hpp"
#include "base/settings.hpp"
#include "base/tables.hpp"
#include "numeric/random.hpp"

namespace zelk {

// What a caller that embeds the program (the bootstrap) takes from a finished run
// besides the report files: the settings as applied, the screened votes and the
// final configuration. Filled only when the run ends normally.
struct RunCapture {
    RunSettings settings;
    int nLegislators = 0, nRollCalls = 0, nDims = 0, idChars = 0;
    std::vector<int32_t> legislatorSource;  // per kept legislator: its record, 1-based
    std::vector<int32_t> rollCallSource;    // per kept roll call: its vote column, 1-based
    std::vector<char> identifiers;          // idChars per kept legislator
    std::vector<int32_t> votes;             // legislators by roll calls: 1, 6 or 0
    std::vector<float> coords;              // legislators by dims, rows contiguous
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
    unsigned threads = 0;  // worker threads; 0 means all cores
    // The sort shortcuts of the hot paths (each falls back to the full procedure
    // where the order of equal keys could matter). Off runs the procedure
    // everywhere: the files are the same either way, which the golden tests check.
    bool fastPaths = true;
    RunCapture* capture = nullptr;  // filled at the end of a normal run when set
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

}  // namespace zelk
