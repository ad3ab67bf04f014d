#pragma once
// Whole runs on planted data for the benchmarks: the data set is written to a
// scratch directory, the run's console is stamped line by line with the wall clock,
// and the stages are read off the stamps: input (DATA, CLEAN), the eigenvectors of
// the start (EIGENV), the rest of the start (to the last line before the first
// roll-call pass), every roll-call pass (to its " ROLL CALLS" line), every
// legislator pass (to its " LEGISLATORS" line), and the results.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "driver/control_file.hpp"
#include "driver/run.hpp"
#include "planted_data.hpp"

namespace zelk::bench {

// A console that keeps every line with the wall time at which it was finished.
class StampedConsole : public std::streambuf {
  public:
    using Clock = std::chrono::steady_clock;
    StampedConsole() : start_(Clock::now()) {}
    struct Line {
        double seconds;
        std::string text;
    };
    const std::vector<Line>& lines() const { return lines_; }
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  protected:
    int_type overflow(int_type ch) override {
        if (ch == traits_type::eof()) return 0;
        if (ch == '\n') {
            lines_.push_back({elapsed(), current_});
            current_.clear();
        } else {
            current_ += static_cast<char>(ch);
        }
        return ch;
    }

  private:
    Clock::time_point start_;
    std::string current_;
    std::vector<Line> lines_;
};

struct StageTimes {
    double input = 0, eigen = 0, startRest = 0, rollCallPasses = 0, legislatorPasses = 0,
           results = 0, total = 0;
    int status = 0;
    std::string errors;
    double start() const { return eigen + startRest; }
    double passes() const { return rollCallPasses + legislatorPasses; }
};

inline bool has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

inline StageTimes stagesOf(const StampedConsole& console, double total) {
    StageTimes t;
    t.total = total;
    double previous = 0, clean = 0, eigen = 0;
    bool inPasses = false;
    double lastPassEnd = 0;
    for (const auto& line : console.lines()) {
        const double s = line.seconds;
        if (has(line.text, " CLEAN ")) {
            clean = s;
            t.input = s;
        } else if (has(line.text, " EIGENV ")) {
            eigen = s;
            t.eigen = s - clean;
        } else if (has(line.text, " ROLL CALLS ")) {
            if (!inPasses) t.startRest = previous - eigen;
            inPasses = true;
            t.rollCallPasses += s - previous;
            lastPassEnd = s;
        } else if (has(line.text, "    LEGISLATORS")) {
            t.legislatorPasses += s - previous;
            lastPassEnd = s;
        }
        previous = s;
    }
    if (!inPasses) t.startRest = previous - eigen;  // one dimension: no pass lines
    t.results = total - (inPasses ? lastPassEnd : previous);
    return t;
}

// Writes the planted set and its control file into dir.
inline void writePlanted(const std::filesystem::path& dir, const zelk::testing::PlantedSet& p,
                         int iterations, int maxSharpenWindow) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "votes.dat", std::ios::binary) << p.votes;
    std::ofstream(dir / zelk::controlFileName, std::ios::binary) << zelk::testing::plantedControl(
        p, "votes.dat", iterations, 10, " 0.025", maxSharpenWindow);
}

inline StageTimes runPlanted(const std::filesystem::path& dir, unsigned threads,
                             bool fastPaths = true) {
    StampedConsole stamps;
    std::ostream console(&stamps);
    std::ostringstream errors;
    RunOptions options;
    options.workDir = dir;
    options.seed = 4242;
    options.console = &console;
    options.errors = &errors;
    options.threads = threads;
    options.fastPaths = fastPaths;
    const int status = runZelk(options);
    StageTimes t = stagesOf(stamps, stamps.elapsed());
    t.status = status;
    t.errors = errors.str();
    return t;
}

}  // namespace zelk::bench
