#pragma once
// The files of a bootstrap in a run directory DIR (a finished run: control file, vote
// file, report files), each written by one step and read by the next:
//   DIR/replicates/plan.txt     seed and replicate count
//   DIR/replicates/0/           the main run again with its own seed, kept votes
//                               ("kept.dat"), main configuration ("main.txt")
//   DIR/replicates/b/           replicate b: its vote and control files, its report
//                               files and "result.txt" (status, message, draws,
//                               coordinates); written by that replicate only
//   DIR/bootstrap*.csv          the tables, made from the replicate folders
// and the replicate rule, by which a replicate's draws come from the bootstrap seed
// and its number alone.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/staged_files.hpp"

namespace zelk {
struct RunCapture;
}

namespace zelk::bootstrap {

// What went wrong, in one line naming the file; the command's exit status is 1.
class BootstrapError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* keptFile = "kept.dat";
inline constexpr const char* resultFile = "result.txt";
inline constexpr const char* replicateVotes = "votes.dat";

std::filesystem::path replicatesDir(const std::filesystem::path& dir);
std::filesystem::path replicateDir(const std::filesystem::path& dir, int64_t b);

// The replicate rule. A SplitMix64 generator starts from the state
// S * 2^32 + b (S in 0..2^31-1, b in 1..2^31-1). Its first output u gives the run
// seed 1 + (u mod 2147483646); each of the next R outputs u gives one drawn roll
// call, floor(u * R / 2^64) (0-based among the R kept roll calls, in the main run's
// order). `counts[j]` is how often kept roll call j was drawn.
struct ReplicateDraw {
    int64_t runSeed = 0;
    std::vector<int> counts;
};
ReplicateDraw drawReplicate(int64_t seed, int64_t replicate, int rollCalls);

// The largest replicate count a bootstrap takes.
inline constexpr int64_t maxReplicates = 100000;

// DIR/replicates/plan.txt: the digest of the run it bootstraps (FinishedRun::digest),
// the bootstrap seed and the replicate count.
struct Plan {
    std::string run;
    int64_t seed = 0, replicates = 0;
};
Plan readPlan(const std::filesystem::path& dir);
void writePlan(const std::filesystem::path& dir, const Plan& plan);

// The main run as the replicates see it: settings lines, kept votes and the final
// configuration, from DIR/replicates/0/.
struct MainRun {
    int nLegislators = 0, nRollCalls = 0, nDims = 0, idChars = 0;
    std::vector<std::string> identifiers;   // as in the vote file, padded
    std::vector<int32_t> legislatorSource;  // record in the vote file, 1-based
    std::vector<int32_t> rollCallSource;    // column in the vote file, 1-based
    std::vector<float> coords;              // legislators by dims
};
// Writes kept.dat and main.txt of the main run captured in `c` into `folder`.
void writeMain(const std::filesystem::path& folder, const RunCapture& c);
MainRun readMain(const std::filesystem::path& dir);

// One replicate as its folder keeps it.
struct ReplicateResult {
    int64_t replicate = 0, runSeed = 0;
    bool ok = false;
    int status = 0;
    std::string message;      // why the run failed; empty when it did not
    std::vector<int> counts;  // draws per kept roll call of the main run
    // Coordinates per main legislator (legislators by dims); a legislator that the
    // replicate's screening dropped is absent.
    std::vector<char> present;
    std::vector<float> coords;
};
// Writes DIR/replicates/b/result.txt: the plan's run digest and seed, the result, the
// counts of legislators and roll calls the replicate's run kept, and a last line
// that checks all the others.
void writeResult(const std::filesystem::path& dir, const ReplicateResult& result, const Plan& plan,
                 int legislators, int rollCalls);
// Reads replicate b's result of a plan whose main run has n legislators, r roll
// calls and d dimensions. Refuses, naming the file and what is wrong, a result cut
// or edited, of another run, of another replicate or seed, or whose draws are not
// those the rule gives.
ReplicateResult readResult(const std::filesystem::path& dir, int64_t b, const Plan& plan, int n,
                           int r, int d);

// Whole files: read, read as lines (CR LF taken as LF), written through a temporary
// name and renamed over the old one, so that a failed write leaves the earlier file.
std::string readWhole(const std::filesystem::path& file);
std::vector<std::string> readLines(const std::filesystem::path& file);
void writeWhole(const std::filesystem::path& file, const std::string& text);
// A file written as it is made, through the one staged writer of every command: into
// a new temporary file beside it (never a file or link already there), renamed over
// the target by commit; a file not committed is removed. A failed write throws the
// staged writer's RunError, naming the file and the system's reason.
class StagedFile {
  public:
    explicit StagedFile(const std::filesystem::path& target) : out_(&files_.open(target)) {}
    void write(std::string_view text) { *out_ << text; }
    void commit() {
        files_.close();
        files_.commit();
    }

  private:
    StagedFiles files_;
    std::ostream* out_;
};
void makeDirs(const std::filesystem::path& d);

// Texts of the tables and messages.
std::string trimRight(std::string s);
std::string exact(float v);                     // reads back as the same float
std::string fixed(double v, int decimals = 6);  // "NA" when not finite, no "-0"
std::string csvText(const std::string& s);      // quoted when it must be
std::string lastLine(const std::string& text);  // the last non-empty line
int64_t parseInteger(const std::string& text, const std::string& what);

}  // namespace zelk::bootstrap
