#pragma once
// A nonparametric bootstrap over roll calls. Replicate b of a bootstrap with seed S
// draws the main run's kept roll calls with replacement, as many as were kept, and
// runs the whole program on that matrix with the main run's settings. The draws and
// the replicate's run seed come from S and b alone (see ReplicateDraw), so any
// replicate can be run again by itself, on any machine, with the same numbers.
//
// Layout of a bootstrap in a run directory DIR (a finished run: control file, vote
// file, "ZELK21.DAT", "ZELK25.DAT"):
//   DIR/replicates/plan.txt     seed and replicate count
//   DIR/replicates/0/           the main run again with its own seed, kept votes
//                               ("kept.dat"), main configuration ("main.txt")
//   DIR/replicates/b/           replicate b: its vote and control files, its report
//                               files and "result.txt" (status, message, draws,
//                               coordinates); written by that replicate only
//   DIR/bootstrap*.csv          the tables, made from the replicate folders
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk::bootstrap {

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

// The main run as the replicates see it: settings lines, kept votes and the final
// configuration, from DIR/replicates/0/.
struct MainRun {
    int nLegislators = 0, nRollCalls = 0, nDims = 0, idChars = 0;
    std::vector<std::string> identifiers;   // as in the vote file, padded
    std::vector<int32_t> legislatorSource;  // record in the vote file, 1-based
    std::vector<int32_t> rollCallSource;    // column in the vote file, 1-based
    std::vector<float> coords;              // legislators by dims
};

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

// What went wrong, in one line naming the file; the command's exit status is 1.
class BootstrapError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Runs the main run again into DIR/replicates/0/ with the seed in DIR's
// "ZELK21.DAT", checks that its results file equals DIR's, and keeps what the
// replicates need. Writes DIR/replicates/plan.txt with the bootstrap seed (the main
// run's seed unless `seed` is given) and the replicate count.
void prepare(const std::filesystem::path& dir, int64_t replicates, const int64_t* seed,
             std::ostream& out);

// Runs replicate b (1..B of the plan) into DIR/replicates/b/, replacing what was there.
// Reads the plan, DIR/replicates/0/ and DIR's control file; writes nothing else.
ReplicateResult runReplicate(const std::filesystem::path& dir, int64_t b);

// Runs replicates 1..B on `threads` threads (0: all cores); each replicate is one run
// on one thread, so the results do not depend on the thread count.
void runReplicates(const std::filesystem::path& dir, int threads, std::ostream& out);

// Reads every replicate folder of the plan and writes the tables: "bootstrap.csv"
// (replicate, legislator, aligned coordinates; in one dimension also the rank),
// "bootstrap-legislators.csv" (per legislator: main coordinates, standard errors,
// 2.5 % and 97.5 % percentiles; in one dimension also of the rank),
// "bootstrap-rollcalls.csv" (per roll call: share of replicates that drew it) and
// "bootstrap-replicates.csv" (per replicate: seed, status, message). A replicate
// folder without a result stops the collection with the list of missing ones.
// Returns the number of failed replicates.
int collect(const std::filesystem::path& dir, std::ostream& out);

// Alignment to the main configuration, over the legislators present in both
// (`present`, one flag per legislator; x and main are legislators by dims).
// One dimension: the sign whose ranks agree with the main ranks (positive rank
// correlation). More dimensions: the orthogonal rotation-and-reflection R that
// minimises |x R - main| (from the SVD of x'main, LAPACK sgesvd). x is replaced by
// x R.
void alignToMain(std::vector<float>& x, const std::vector<float>& main,
                 const std::vector<char>& present, int n, int dims);

// The p-quantile (0..1) of sorted values, linear between order statistics
// (position p (m - 1) of m values, 0-based).
double quantileSorted(const std::vector<double>& sorted, double p);

// What `zelk bootstrap` is asked to do.
struct BootstrapRequest {
    std::filesystem::path dir;
    int64_t replicates = -1;  // required unless collectOnly
    bool haveSeed = false;
    int64_t seed = 0;
    int threads = 0;
    std::string plan;  // "", "slurm" or "parallel"
    bool collectOnly = false;
};

// Runs a request: prepare, then the replicates and the collection, or the plan's job
// script; or the collection alone. `program` is the zelk that the job scripts run.
// Throws BootstrapError.
void runBootstrap(const BootstrapRequest& request, const std::string& program, std::ostream& out);

// A directory by its absolute name, without a trailing separator.
std::filesystem::path directoryPath(const std::string& arg);

// The running program's own path (for the job scripts), argv[0] made absolute when
// /proc/self/exe cannot be read.
std::string programPath(const char* argv0);

// The command lines: `bootstrap DIR --replicates B [--seed S] [--threads N]
// [--plan slurm|parallel]`, `bootstrap DIR --collect` and `replicate DIR b`.
// `args` holds the words after the command name. Returns the exit status.
int bootstrapCommand(const std::vector<std::string>& args, const std::string& program,
                     std::ostream& out, std::ostream& err);
int replicateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zelk::bootstrap
