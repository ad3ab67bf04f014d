// Opt-in: a whole run at the table limits (1879 legislators, 21011 roll calls,
// planted, 2 dimensions, 10 iterations) on the threads given as argument (0: all
// cores), and on 2 threads with 4000 roll calls, to compare the passes' cost per
// cell at the two widths, e.g.
//   taskset -c 0-1 build-test/bench_limits --benchmark_filter=BM_Limits/threads:2/
// It takes minutes, so it lives in its own program. The run is made in a child
// process, so the peak resident memory (getrusage of the child) is the run's own;
// the counters give each stage's wall seconds (see planted_run.hpp) and peak_MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "base/limits.hpp"
#include "base/parallel.hpp"
#include "planted_run.hpp"

namespace {

namespace fs = std::filesystem;

void BM_Limits(benchmark::State& state) {
    const unsigned threads = static_cast<unsigned>(state.range(0));
    const int rollCalls = static_cast<int>(state.range(1));
    const fs::path dir =
        fs::temp_directory_path() / ("zelk-bench-limits-" + std::to_string(::getpid()));
    {
        zelk::testing::PlantOptions o;
        o.legislators = zelk::maxLegislators;
        o.rollCalls = rollCalls;
        o.dims = 2;
        o.seed = 1879;
        zelk::bench::writePlanted(dir, zelk::testing::plantVotes(o), 10, 5);
    }
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            const zelk::bench::StageTimes t = zelk::bench::runPlanted(dir, threads);
            const ssize_t written =
                write(pipeEnds[1], &t, offsetof(zelk::bench::StageTimes, errors));
            _exit(t.status != 0 || written < 0 ? 1 : 0);
        }
        close(pipeEnds[1]);
        zelk::bench::StageTimes t;
        const ssize_t got = read(pipeEnds[0], &t, offsetof(zelk::bench::StageTimes, errors));
        close(pipeEnds[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the run at the limits failed");
            break;
        }
        state.SetIterationTime(t.total);
        state.counters["input_s"] = t.input;
        state.counters["eigen_s"] = t.eigen;
        state.counters["start_s"] = t.start();
        state.counters["rollcall_s"] = t.rollCallPasses;
        state.counters["legislator_s"] = t.legislatorPasses;
        state.counters["results_s"] = t.results;
        state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.counters["threads"] = zelk::workerCount(threads);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

BENCHMARK(BM_Limits)
    ->ArgNames({"threads", "rollcalls"})
    ->Args({1, zelk::maxRollCalls})
    ->Args({2, zelk::maxRollCalls})
    ->Args({0, zelk::maxRollCalls})
    ->Args({2, 4000})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
