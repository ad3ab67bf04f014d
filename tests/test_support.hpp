// Shared helpers of the tests: scratch directories, file reading and the paths of
// the data and the program.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "driver/run.hpp"
#include "numeric/random.hpp"

namespace zelk::testing {

// A scratch directory, removed with everything in it when the test ends.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("zelk-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Runs a shell command; returns its exit status (-1 when it did not exit), its
// standard output in `out` when given.
inline int runShell(const std::string& command, std::string* out = nullptr) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int status = pclose(p);
    if (out) *out = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A clock that always shows 7 March 2006, 14.05.09.37.
class FixedClock : public Clock {
  public:
    ClockReading now() const override {
        ClockReading r;
        r.year = 2006;
        r.month = 3;
        r.day = 7;
        r.hour = 14;
        r.minute = 5;
        r.second = 9;
        r.hundredths = 37;
        return r;
    }
};

// The state of a random stream seeded with `seed` after `draws` deviates: what a
// pass that draws that many leaves it at.
inline int32_t streamStateAfter(int64_t seed, int draws) {
    RandomStream r;
    r.seed(seed);
    for (int k = 0; k < draws; ++k) r.next();
    return r.state();
}

// The shared data sets, relative to the repository root.
inline std::filesystem::path sharedData(const std::string& name) {
    return std::filesystem::path(ZELK_SOURCE_DIR) / ".." / "shared" / "data" / name;
}

}  // namespace zelk::testing

namespace zelk::testing {

// A small synthetic vote file: legislators evenly spread on a line, roll calls with
// cutpoints across it, a few votes flipped and a few missing. Each record is
// `idChars` identifier characters then one digit per roll call (1 yea, 6 nay, 9 no
// vote).
inline std::string syntheticVotes(int legislators, int rollCalls, int idChars, uint32_t seed = 1,
                                  const std::string& eol = "\n") {
    std::string out;
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < legislators; ++i) {
        std::string id(1, 'L');
        id += std::to_string(i + 1);
        id.resize(static_cast<size_t>(idChars), ' ');
        out += id;
        const double x = -1.0 + 2.0 * i / std::max(1, legislators - 1);
        for (int j = 0; j < rollCalls; ++j) {
            const double cut = -0.8 + 1.6 * ((j * 7919) % rollCalls) / std::max(1, rollCalls - 1);
            bool yea = (x > cut) == (j % 2 == 0);
            const uint32_t u = next() % 100;
            if (u < 5) yea = !yea;
            out += u >= 95 ? '9' : (yea ? '1' : '6');
        }
        out += eol;
    }
    return out;
}

// A control file: vote file name, title, line 3 and the two formats.
inline std::string controlText(const std::string& voteFile, const std::string& numbers,
                               const std::string& voteFormat, const std::string& legFormat,
                               const std::string& eol = "\n") {
    return voteFile + eol + "SYNTHETIC TEST DATA" + eol + numbers + eol + voteFormat + eol +
           legFormat + eol;
}

// Line 3 from its nine values (the cutoff as typed).
inline std::string numbersLine(int nDims, int nRollCalls, int nIterations, int nIdChars,
                               int pol1 = 1, int pol2 = 1, int minVotes = 5,
                               const std::string& cutoff = " 0.025", int maxSharpenWindow = 5) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%5d%5d%5d%5d%5d%5d%5d%6s%5d", nDims, nRollCalls, nIterations,
                  nIdChars, pol1, pol2, minVotes, cutoff.c_str(), maxSharpenWindow);
    return buf;
}

// A parameterised case's name as a test name: letters and digits kept, every other
// run of characters one '_', so that ctest lists every case by a stable, readable
// name and -R can pick it.
inline std::string caseName(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) c = '_';
    }
    out.erase(
        std::unique(out.begin(), out.end(), [](char a, char b) { return a == '_' && b == '_'; }),
        out.end());
    if (!out.empty() && out.back() == '_') out.pop_back();
    if (!out.empty() && out.front() == '_') out.erase(out.begin());
    return out;
}

// The name generator of a suite whose parameter is a case name (const char*).
struct NameOfCase {
    template <class Info>
    std::string operator()(const Info& info) const {
        return caseName(info.param);
    }
};

// The input of golden case `name` (tests/golden/NAME/input: the control file, and
// the vote file unless the case reads one from examples/, named by `voteFile`
// relative to the checkout) copied into `to`, which is created when missing.
inline void copyGoldenCase(const std::string& name, const std::filesystem::path& to,
                           const char* voteFile = nullptr) {
    const std::filesystem::path source(ZELK_SOURCE_DIR);
    std::filesystem::create_directories(to);
    for (const auto& e :
         std::filesystem::directory_iterator(source / "tests" / "golden" / name / "input"))
        std::filesystem::copy_file(e.path(), to / e.path().filename());
    if (voteFile != nullptr) {
        const std::filesystem::path from = source / voteFile;
        std::filesystem::copy_file(from, to / from.filename());
    }
}

// Golden case `name` as a finished run in `to`: its input as copyGoldenCase copies it
// and its three report files, as the run that made them left them.
inline void copyFinishedGoldenRun(const std::string& name, const std::filesystem::path& to,
                                  const char* voteFile = nullptr) {
    copyGoldenCase(name, to, voteFile);
    const std::filesystem::path golden =
        std::filesystem::path(ZELK_SOURCE_DIR) / "tests" / "golden" / name;
    for (const char* f : {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})
        std::filesystem::copy_file(golden / f, to / f);
}

// A run as the tests make it: in `dir`, on the fixed clock, with `seed` (the clock's
// seed when none), its console and error stream kept as text; `adjust` sets any
// further option. With `Reports::inMemory` the three reports are kept as text too and
// no report file is written.
enum class Reports { toFiles, inMemory };
struct QuietRun {
    int status = -1;
    std::string console, errors;
    std::string summary, log, results;  // the reports, when kept in memory
};
inline QuietRun quietRun(const std::filesystem::path& dir, std::optional<int64_t> seed,
                         const std::function<void(RunOptions&)>& adjust = {},
                         Reports reports = Reports::toFiles) {
    FixedClock clock;
    std::ostringstream summary, log, results;
    RunOptions options;
    options.workDir = dir;
    options.seed = seed;
    options.clock = &clock;
    if (reports == Reports::inMemory) options.reports = {&summary, &log, &results};
    if (adjust) adjust(options);
    const CapturedRun run = runCaptured(options);
    QuietRun out;
    out.status = run.status;
    out.console = run.console;
    out.errors = run.errors;
    out.summary = summary.str();
    out.log = log.str();
    out.results = results.str();
    return out;
}

// A report file without the lines that show the clock: the header and the closing
// time lines.
inline std::vector<std::string> withoutClock(const std::filesystem::path& file) {
    std::vector<std::string> out;
    const auto all = lines(readFile(file));
    for (size_t i = 1; i < all.size(); ++i) {
        const std::string& l = all[i];
        if (l.rfind(" ELAPSED TIME OF JOB", 0) == 0) continue;
        if (l.size() > 22 && l.find_first_not_of(' ') == 22) continue;
        out.push_back(l);
    }
    return out;
}

}  // namespace zelk::testing
