// The legislator side on a synthetic chamber the size of the 109th Senate
// (102 legislators, 645 roll calls, 2 dimensions): one ordinary pass, one last pass
// with the refinement, and the region extent; and one ordinary pass at the table
// limits' width. The planes are drawn at random and the
// votes follow them with a few flipped, so placements are close to real ones.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/record_format.hpp"
#include "legislator/legislator_pass.hpp"

namespace {

zelk::SharedTables chamber(int n, int r, int d) {
    uint32_t state = 20240601;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    zelk::SharedTables t;
    t.nLegislators = n;
    t.nRollCalls = r;
    t.nDims = d;
    t.coords.dims = d;
    t.coords.x.resize(static_cast<size_t>(n) * d);
    for (float& x : t.coords.x) x = (uniform() - 0.5f) * 1.2f;
    t.planes.dims = d;
    t.planes.normal.resize(static_cast<size_t>(r) * d);
    for (int j = 0; j < r; ++j) {
        float* v = t.planes.normalRow(j);
        double squared = 0.0;
        for (int k = 0; k < d; ++k) {
            v[k] = uniform() - 0.5f;
            squared += static_cast<double>(v[k]) * v[k];
        }
        const float length = static_cast<float>(std::sqrt(squared));
        for (int k = 0; k < d; ++k) v[k] /= length;
        t.planes.midpoint.push_back((uniform() - 0.5f) * 0.8f);
        t.planes.codeBelow.push_back(1);
        t.planes.codeAbove.push_back(6);
    }
    t.votes.stride = r;
    t.votes.idChars = 1;
    t.votes.identifiers.assign(n, 'X');
    t.votes.codes.resize(static_cast<size_t>(n) * r);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < r; ++j) {
            double s = 0.0;
            for (int k = 0; k < d; ++k)
                s += static_cast<double>(t.planes.normalRow(j)[k]) * t.coords.at(i, k);
            bool below = s < t.planes.midpoint[j];
            const float u = uniform();
            if (u < 0.05f) below = !below;
            t.votes.code(i, j) = u > 0.97f ? 0 : (below ? 1 : 6);
        }
    }
    t.errors.rollCalls = r;
    t.errors.flags.assign(static_cast<size_t>(n) * r, 0);
    t.minorityTotal = n * r / 4;
    return t;
}

// A scratch directory for the report files, removed at the end.
struct Scratch {
    Scratch()
        : path(std::filesystem::temp_directory_path() /
               ("zelk-bench-legislator-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void runPass(benchmark::State& state, bool last, int n = 102, int r = 645) {
    const int d = 2;
    const Scratch scratch;
    for (auto _ : state) {
        state.PauseTiming();
        zelk::SharedTables t = chamber(n, r, d);
        std::ostringstream console;
        zelk::ReportSinks sinks(console);
        sinks.open(scratch.path);
        zelk::RandomStream random;
        random.seed(4242);
        zelk::LegislatorContext context(n, r, d);
        t.iteration = last ? 2 : 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(zelk::legislatorPass(t, 2, random, sinks, context));
    }
}

void BM_LegislatorPass(benchmark::State& state) {
    runPass(state, false);
}
void BM_LastLegislatorPass(benchmark::State& state) {
    runPass(state, true);
}

// One ordinary pass of 192 legislators at the table limits' width (21011 roll
// calls), one thread: the per-legislator tables no longer fit in the caches there.
void BM_LegislatorPassWide(benchmark::State& state) {
    runPass(state, false, 192, 21011);
}

void BM_RegionExtent(benchmark::State& state) {
    const int n = 102, r = 645, d = 2;
    const Scratch scratch;
    for (auto _ : state) {
        state.PauseTiming();
        zelk::SharedTables t = chamber(n, r, d);
        std::ostringstream console;
        zelk::ReportSinks sinks(console);
        sinks.open(scratch.path);
        zelk::RandomStream random;
        random.seed(4242);
        zelk::LegislatorContext context(n, r, d);
        t.iteration = 1;
        zelk::legislatorPass(t, 2, random, sinks, context);
        const zelk::RecordFormat format = zelk::RecordFormat::parse("(I5,1X,A1,2I5,4F8.3)");
        state.ResumeTiming();
        zelk::regionExtent(t, format, random, sinks, context);
    }
}

BENCHMARK(BM_LegislatorPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastLegislatorPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegislatorPassWide)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RegionExtent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
