#pragma once
// The runs of a bootstrap: the main run again (its check and the plan), each
// replicate, and the replicates side by side on threads. Replicate b of a bootstrap
// with seed S draws the main run's kept roll calls with replacement, as many as were
// kept, and runs the whole program on that matrix with the main run's settings.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <ostream>

#include "bootstrap/replicate_files.hpp"

namespace zelk::bootstrap {

// Runs the main run again into DIR/replicates/0/ with the seed of DIR's finished run,
// checks that its results equal DIR's, and keeps what the replicates need. Writes
// DIR/replicates/plan.txt with the bootstrap seed (the main run's seed unless `seed`
// is given) and the replicate count.
//
// `cancel`, when given, stops the run as RunOptions::cancel stops a run (a front end
// that embeds the bootstrap sets it from any thread): the run's report files, cut
// where it stood, are removed, plan.txt is left as it was, and RunInterrupted is
// thrown.
void prepare(const std::filesystem::path& dir, int64_t replicates, const int64_t* seed,
             std::ostream& out, const std::atomic<bool>* cancel = nullptr);

// Runs replicate b (1..B of the plan) into DIR/replicates/b/, replacing what was there.
// Reads the plan and DIR/replicates/0/; writes nothing else. A set `cancel` stops the
// replicate's run within one item of its passes; what the replicate had written is
// removed (the folder holds no result, as before the replicate ran) and
// RunInterrupted is thrown.
ReplicateResult runReplicate(const std::filesystem::path& dir, int64_t b,
                             const std::atomic<bool>* cancel = nullptr);

// Runs replicates 1..B on `threads` threads (0: all cores); each replicate is one run
// on one thread, so the results do not depend on the thread count.
void runReplicates(const std::filesystem::path& dir, int threads, std::ostream& out);

}  // namespace zelk::bootstrap
