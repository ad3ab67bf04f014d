// Wall time of whole bootstraps (the main run checked again, the replicates on the
// given threads, the tables): the two-dimensional Senate example (102 x 645, 10
// iterations) with 100 replicates, and a House-sized planted set (440 x 1000, two
// dimensions, 10 iterations) with 4 replicates (per-replicate cost) and with 100.
// Arguments: replicates, threads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bootstrap/bootstrap.hpp"
#include "driver/run.hpp"
#include "planted_data.hpp"

namespace {

namespace fs = std::filesystem;

// A finished run in `dir`.
bool finishRun(const fs::path& dir, std::string& message) {
    std::ostringstream console, errors;
    zelk::RunOptions options;
    options.workDir = dir;
    // The seed is fixed, so the random draws of the run that the bootstrap builds on do not differ
    // from one launch of the benchmark to the next.
    options.seed = 4242;
    options.console = &console;
    options.errors = &errors;
    const int status = zelk::runZelk(options);
    message = errors.str();
    return status == 0;
}

// The caller must have put the input files in dir. The main run is made once, before the timed
// loop, so its cost stays out of the reading, and a failed one skips the benchmark with the run's
// own error text. At the end dir is deleted.
void bootstrapIn(benchmark::State& state, const fs::path& dir) {
    std::string message;
    if (!finishRun(dir, message)) {
        state.SkipWithError(message.c_str());
        return;
    }
    zelk::bootstrap::BootstrapRequest q;
    q.dir = dir;
    // The two arguments come in the order of Args: {100, 4} is 100 replicates on 4 threads.
    q.replicates = state.range(0);
    q.threads = static_cast<int>(state.range(1));
    q.haveSeed = true;
    q.seed = 1;
    for (auto _ : state) {
        std::ostringstream out;
        zelk::bootstrap::runBootstrap(q, "zelk", out);
    }
    state.counters["replicates"] = static_cast<double>(state.range(0));
    state.counters["threads"] = static_cast<double>(state.range(1));
    fs::remove_all(dir);
}

void BM_BootstrapSenate2d(benchmark::State& state) {
    const auto from = fs::path(ZELK_SOURCE_DIR) / "examples" / "senate109-2d";
    const auto dir = fs::temp_directory_path() / "zelk-bench-bootstrap-senate";
    // The directory has to start empty, because copy_file without an overwrite option throws when
    // the target exists.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(from))
        fs::copy_file(entry.path(), dir / entry.path().filename());
    bootstrapIn(state, dir);
}

void BM_BootstrapHouseSized(benchmark::State& state) {
    const auto dir = fs::temp_directory_path() / "zelk-bench-bootstrap-house";
    fs::remove_all(dir);
    fs::create_directories(dir);
    zelk::testing::PlantOptions o;
    o.legislators = 440;
    o.rollCalls = 1000;
    o.dims = 2;
    o.seed = 7;
    const auto set = zelk::testing::plantVotes(o);
    // The temporary stream is closed at the end of the statement, so the votes are on disk before
    // the run reads them. The control text names the same file, votes.dat.
    std::ofstream(dir / "votes.dat", std::ios::binary) << set.votes;
    std::ofstream(dir / "ZELKSTRT_2006.DAT", std::ios::binary)
        << zelk::testing::plantedControl(set, "votes.dat", 10);
    bootstrapIn(state, dir);
}

BENCHMARK(BM_BootstrapSenate2d)
    ->Args({100, 2})
    ->Args({100, 4})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
// The two rows separate fixed cost from replicate cost: the difference of their times divided by
// 96 is the time per added replicate. Real time is used because the default CPU time covers the
// main thread, not the workers.
BENCHMARK(BM_BootstrapHouseSized)
    ->Args({4, 2})
    ->Args({100, 2})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
