// Whole runs on a House-sized planted set (450 legislators, 950 roll calls, 5 %
// flipped and 5 % missing votes): two dimensions with 10 iterations, and one
// dimension with sharpening to window 5, each on 1, 2 and all threads (0), and on
// one thread without the sort shortcuts.
// Wall time; the counters give the stages in seconds (see planted_run.hpp).
// For thread figures that mean something on a shared machine, pin the cores:
//   taskset -c 0-7 build-test/bench_planted
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "base/parallel.hpp"
#include "planted_run.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& houseDir(int dims) {
    static const fs::path dirs[2] = {
        fs::temp_directory_path() / ("zelk-bench-house-1d-" + std::to_string(::getpid())),
        fs::temp_directory_path() / ("zelk-bench-house-2d-" + std::to_string(::getpid()))};
    static bool written[2] = {false, false};
    const int k = dims == 1 ? 0 : 1;
    if (!written[k]) {
        zelk::testing::PlantOptions o;
        o.legislators = 450;
        o.rollCalls = 950;
        o.dims = dims;
        o.seed = 450950;
        zelk::bench::writePlanted(dirs[k], zelk::testing::plantVotes(o), 10, 5);
        written[k] = true;
    }
    return dirs[k];
}

void report(benchmark::State& state, const zelk::bench::StageTimes& t) {
    state.counters["start_s"] = t.start();
    state.counters["eigen_s"] = t.eigen;
    state.counters["rollcall_s"] = t.rollCallPasses;
    state.counters["legislator_s"] = t.legislatorPasses;
    state.counters["results_s"] = t.results;
}

void BM_House(benchmark::State& state, int dims) {
    const fs::path& dir = houseDir(dims);
    const unsigned threads = static_cast<unsigned>(state.range(0));
    zelk::bench::StageTimes t;
    for (auto _ : state) {
        t = zelk::bench::runPlanted(dir, threads, state.range(1) != 0);
        if (t.status != 0) state.SkipWithError(t.errors.c_str());
        state.SetIterationTime(t.total);
    }
    state.counters["threads"] = zelk::workerCount(threads);
    report(state, t);
}

void BM_House2D(benchmark::State& state) {
    BM_House(state, 2);
}
void BM_House1D(benchmark::State& state) {
    BM_House(state, 1);
}

// Arguments: threads (0: all cores), sort shortcuts (1 on, 0 off).
void houseArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"threads", "shortcuts"})
        ->Args({1, 1})
        ->Args({2, 1})
        ->Args({0, 1})
        ->Args({1, 0})
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
}
BENCHMARK(BM_House2D)->Apply(houseArguments);
BENCHMARK(BM_House1D)->Apply(houseArguments);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    for (const char* d : {"1d", "2d"}) {
        fs::remove_all(fs::temp_directory_path() / ("zelk-bench-house-" + std::string(d) + "-" +
                                                    std::to_string(::getpid())),
                       ec);
    }
    return 0;
}
