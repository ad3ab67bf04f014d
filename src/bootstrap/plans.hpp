#pragma once
// What `zelk bootstrap` is asked to do, and the plans that run the replicates
// elsewhere: a job script for a Slurm array or a task list for GNU parallel, each
// task running `zelk replicate DIR b`.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "bootstrap/alignment.hpp"

namespace zelk::bootstrap {

struct BootstrapRequest {
    std::filesystem::path dir;
    int64_t replicates = -1;  // required unless collectOnly
    bool haveSeed = false;
    int64_t seed = 0;
    int threads = 0;
    std::string plan;  // "", "slurm" or "parallel"
    bool collectOnly = false;
    Alignment alignment = Alignment::Similarity;  // of the replicates, when collected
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

}  // namespace zelk::bootstrap
