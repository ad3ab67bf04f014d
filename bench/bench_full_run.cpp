// Wall time of whole runs on the bundled Senate data (109th Senate, 102 x 645):
// the one-dimensional mode with sharpening to window 5, and the two-dimensional
// mode with 10 iterations.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/run.hpp"

namespace {

// The directory name ends in the data set's name, so the two benchmarks do not share files.
// Copying with overwrite lets a directory left by an interrupted run be used again, and it happens
// before the timed loop.
void runDataSet(benchmark::State& state, const char* name) {
    const auto from = std::filesystem::path(ZELK_SOURCE_DIR) / "examples" / name;
    const auto dir = std::filesystem::temp_directory_path() / (std::string("zelk-bench-") + name);
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    for (auto _ : state) {
        // New streams for every iteration keep the run's output off the benchmark's table, and
        // leave errors holding the messages of this run alone.
        std::ostringstream console, errors;
        zelk::RunOptions options;
        options.workDir = dir;
        options.seed = 4242;
        options.console = &console;
        options.errors = &errors;
        const int status = zelk::runZelk(options);
        if (status != 0) state.SkipWithError(errors.str().c_str());
    }
    std::filesystem::remove_all(dir);
}

void BM_OneDimensionalSenate(benchmark::State& state) {
    runDataSet(state, "senate109-1d");
}
void BM_TwoDimensionalSenate(benchmark::State& state) {
    runDataSet(state, "senate109-2d");
}

// One iteration is fixed, so the library does not repeat a whole run to fill its minimum time.
BENCHMARK(BM_OneDimensionalSenate)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_TwoDimensionalSenate)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
