// The cost of writing every report line through to its file and flushing the
// console after every line, against the block-buffered streams it replaces. Each
// iteration writes one pass line (" ROLL CALLS" layout) to ZELK21.DAT and to the
// console (here a file stream on /dev/null, as std::cout is on a file or a pipe).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/record_format.hpp"
#include "base/report.hpp"

namespace {

namespace fs = std::filesystem;

const zelk::RecordFormat& passLine() {
    static const zelk::RecordFormat f =
        zelk::RecordFormat::parse("(I3,' ROLL CALLS',I4,2I8,3F9.5,10X,F8.5)");
    return f;
}

fs::path scratch() {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("zelk-bench-" + std::to_string(rd()));
    fs::create_directories(dir);
    return dir;
}

// As a run writes now: through ReportSinks, one write per line, console flushed.
void BM_LinesWrittenThrough(benchmark::State& state) {
    const fs::path dir = scratch();
    std::ofstream console("/dev/null");
    {
        zelk::ReportSinks sinks(console);
        sinks.open(dir);
        int k = 0;
        for (auto _ : state) {
            ++k;
            sinks.write({zelk::Sink::Summary, zelk::Sink::Console}, passLine(),
                        {k % 100, 2, 3889, 50884, 0.07643f, 0.92357f, 0.78675f, 0.99413f});
        }
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(dir);
}
BENCHMARK(BM_LinesWrittenThrough);

// As a run wrote before: the same line formatted, then into block-buffered streams.
void BM_LinesBlockBuffered(benchmark::State& state) {
    const fs::path dir = scratch();
    std::ofstream console("/dev/null");
    {
        std::ofstream summary(dir / "ZELK21.DAT", std::ios::binary);
        std::string line;
        int k = 0;
        for (auto _ : state) {
            ++k;
            line.clear();
            const zelk::Item items[] = {k % 100,  2,        3889,     50884,
                                        0.07643f, 0.92357f, 0.78675f, 0.99413f};
            passLine().write(items, line);
            summary.write(line.data(), static_cast<std::streamsize>(line.size()));
            console.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(dir);
}
BENCHMARK(BM_LinesBlockBuffered);

}  // namespace

BENCHMARK_MAIN();
