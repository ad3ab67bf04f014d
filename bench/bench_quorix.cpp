// Timing of the starting configuration on synthetic votes: legislators at random
// points in two dimensions, roll calls as random cutting lines, one vote in ten on
// the wrong side and one cell in twelve without a vote.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/parallel.hpp"
#include "base/report.hpp"
#include "numeric/eigen.hpp"
#include "numeric/lapack_library.hpp"
#include "numeric/stepped_eigen.hpp"
#include "start/imputation.hpp"
#include "start/pair_tables.hpp"
#include "start/starting_configuration.hpp"
#include "start/trelm.hpp"

namespace {

using namespace zelk;

// points, when given, receives the legislators' points (x and y of each in turn).
VoteMatrix syntheticVotes(int n, int r, unsigned seed, std::vector<double>* points = nullptr) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x(static_cast<size_t>(n) * 2);
    for (double& v : x) v = normal(gen);
    VoteMatrix votes;
    votes.stride = r;
    votes.codes.assign(static_cast<size_t>(n) * r, 0);
    for (int i = 0; i < r; ++i) {
        const double angle = unit(gen) * 6.283185307179586;
        const double cut = 0.8 * normal(gen);
        for (int j = 0; j < n; ++j) {
            const double p = x[2 * j] * std::cos(angle) + x[2 * j + 1] * std::sin(angle);
            bool yea = p > cut;
            if (unit(gen) < 0.1) yea = !yea;
            const int32_t code = unit(gen) < 1.0 / 12 ? 0 : (yea ? 1 : 6);
            votes.codes[static_cast<size_t>(j) * r + i] = code;
        }
    }
    if (points) *points = x;
    return votes;
}

// The report files go to a scratch directory that lives as long as the benchmark.
struct Scratch {
    Scratch() {
        path = std::filesystem::temp_directory_path() /
               ("zelk-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// Arguments: legislators, roll calls, worker threads.
void BM_Quorix(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int r = static_cast<int>(state.range(1));
    const auto workers = static_cast<unsigned>(state.range(2));
    lapackLibrary();
    const VoteMatrix votes = syntheticVotes(n, r, 7);
    Scratch scratch;
    std::ostringstream console;
    ReportSinks sinks(console);
    sinks.open(scratch.path);
    std::vector<float> values, vectors;
    QuorixWorkspace ws(n, r, workers);
    for (auto _ : state) {
        quorix(votes, n, r, 2, values, vectors, sinks, ws);
        benchmark::DoNotOptimize(vectors.data());
    }
}

// Arguments: legislators, roll calls, path (0 the fastest, 1 the portable one),
// worker threads.
void BM_PairTables(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int r = static_cast<int>(state.range(1));
    const PairTablePath path = state.range(2) ? PairTablePath::Portable : PairTablePath::Fastest;
    WorkerPool pool(static_cast<unsigned>(state.range(3)));
    const VoteMatrix votes = syntheticVotes(n, r, 7);
    std::vector<float> centred(static_cast<size_t>(n) * r);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (float& c : centred) c = value(gen);
    std::vector<float> s(static_cast<size_t>(n) * n), a(static_cast<size_t>(n) * n);
    PairTableWorkspace ws(n, r);
    for (auto _ : state) {
        pairTables(votes, n, r, CentredVotes{centred.data(), nullptr, 0.0f}, s.data(), a.data(), ws,
                   pool, path);
        benchmark::DoNotOptimize(s.data());
    }
}

// A symmetric table of order n, entries uniform in (-1, 1), the same for every call.
std::vector<float> randomSymmetric(int n) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> table(static_cast<size_t>(n) * n);
    for (int c = 0; c < n; ++c)
        for (int r = c; r < n; ++r)
            table[static_cast<size_t>(c) * n + r] = table[static_cast<size_t>(r) * n + c] =
                value(gen);
    return table;
}

// The two decompositions of quorix on a symmetric table of order n: eigenvalues
// only (as for S), and eigenvalues with eigenvectors (as for B).
void BM_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool vectorsWanted = state.range(1) != 0;
    const std::vector<float> table = randomSymmetric(n);
    std::vector<float> work(table.size()), w(n), z(table.size());
    lapackLibrary();
    SymmetricEigen eigen(n);
    for (auto _ : state) {
        if (vectorsWanted) {
            eigen.decompose(n, table.data(), n, w.data(), z.data(), n);
        } else {
            state.PauseTiming();
            work = table;
            state.ResumeTiming();
            eigen.eigenvalues(n, work.data(), n, w.data());
        }
        benchmark::DoNotOptimize(w.data());
    }
}

// B's decomposition in steps, the building and turning of the vectors shared among
// the workers (the same bits as BM_Eigen's with vectors). Arguments: order, workers.
void BM_SteppedEigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto workers = static_cast<unsigned>(state.range(1));
    const std::vector<float> table = randomSymmetric(n);
    std::vector<float> w(n), z(table.size());
    lapackLibrary();
    SteppedEigen eigen(n, workers);
    WorkerPool pool(workers);
    for (auto _ : state) {
        eigen.reduce(n, table.data(), n, w.data(), z.data(), n);
        eigen.finish(pool.size(), [&](int parts, auto&& body) { pool.forEach(parts, body); });
        const int blocks = eigen.rowBlocks(pool.size());
        pool.forEach(blocks, [&](int b, unsigned worker) { eigen.turnRows(b, blocks, worker); });
        benchmark::DoNotOptimize(z.data());
    }
}

// The imputation after quorix: one neighbour order per legislator with a non-vote,
// then the walk for every non-vote. Arguments: legislators, roll calls, workers.
void BM_Imputation(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int r = static_cast<int>(state.range(1));
    SharedTables tables;
    tables.nLegislators = n;
    tables.nRollCalls = r;
    tables.nDims = 2;
    tables.votes = syntheticVotes(n, r, 7);
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> value(-0.1f, 0.1f);
    tables.startEigenvectors.resize(static_cast<size_t>(n) * n);
    for (float& e : tables.startEigenvectors) e = value(gen);
    Scratch scratch;
    std::ostringstream console;
    ReportSinks sinks(console);
    sinks.open(scratch.path);
    ImputationWorkspace ws(n, static_cast<unsigned>(state.range(2)));
    for (auto _ : state) {
        const int nonVotes = imputeMissingVotes(tables, tables.imputedVotes, sinks, ws);
        benchmark::DoNotOptimize(nonVotes);
    }
}

// The one-dimensional start on the synthetic votes, from the first coordinate of
// the legislators' points with some noise (as quorix would give it), over the tables
// the driver sets up before it. Arguments: legislators, roll calls, worker threads.
void BM_Trelm(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int r = static_cast<int>(state.range(1));
    const auto workers = static_cast<unsigned>(state.range(2));
    SharedTables tables;
    tables.nLegislators = n;
    tables.nRollCalls = r;
    tables.nDims = 2;
    std::vector<double> points;
    tables.votes = syntheticVotes(n, r, 7, &points);
    std::mt19937 gen(13);
    std::normal_distribution<double> noise(0.0, 0.3);
    tables.firstCoordCopy.resize(n);
    for (int i = 0; i < n; ++i)
        tables.firstCoordCopy[i] = static_cast<float>(0.3 * (points[2 * i] + noise(gen)));
    tables.errors.rollCalls = r;
    tables.errors.flags.assign(static_cast<size_t>(n + 1) * r, 0);
    Scratch scratch;
    std::ostringstream console;
    ReportSinks sinks(console);
    sinks.open(scratch.path);
    std::vector<float> positions;
    TrelmWorkspace ws(n, r, workers);
    size_t phases = 0;
    for (auto _ : state) {
        const TrelmTotals totals = trelm(tables, positions, sinks, ws);
        phases = totals.phases.size();
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["phases"] = static_cast<double>(phases);
}

}  // namespace

BENCHMARK(BM_Quorix)
    ->Args({100, 600, 1})
    ->Args({500, 5000, 1})
    ->Args({1000, 10000, 1})
    ->Args({1000, 10000, 2})
    ->Unit(benchmark::kMillisecond);
// The table limits on one and two workers; wall time is what the run waits for.
BENCHMARK(BM_Quorix)
    ->Args({1879, 21011, 1})
    ->Args({1879, 21011, 2})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PairTables)
    ->Args({500, 5000, 0, 1})
    ->Args({500, 5000, 1, 1})
    ->Args({1879, 21011, 0, 1})
    ->Args({1879, 21011, 1, 1})
    ->Args({1879, 21011, 0, 2})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Eigen)->Args({450, 1})->Args({1879, 0})->Args({1879, 1})->Iterations(1)->Unit(
    benchmark::kSecond);
BENCHMARK(BM_SteppedEigen)
    ->Args({450, 1})
    ->Args({450, 4})
    ->Args({1879, 1})
    ->Args({1879, 2})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The table limits on one, two and four workers.
BENCHMARK(BM_Trelm)
    ->Args({1879, 21011, 1})
    ->Args({1879, 21011, 2})
    ->Args({1879, 21011, 4})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_Imputation)
    ->Args({1879, 21011, 1})
    ->Args({1879, 21011, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
