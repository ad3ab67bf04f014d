// Reading a vote file at the table limits: 1899 records of 36 identifier
// characters and 21011 one-column votes.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/record_format.hpp"

namespace {

// idChars and votes must agree with the literal format (36A1,21011I1) in BM_ReadVoteFile, which
// does not follow them if they change.
constexpr int records = 1899;
constexpr int idChars = 36;
constexpr int votes = 21011;

std::string voteFile() {
    std::string text;
    // The text comes to 1899 * (36 + 21011 + 1) = 39,970,152 bytes, reserved at once.
    text.reserve(static_cast<std::size_t>(records) * (idChars + votes + 1));
    const char codes[] = "1166 9 016";
    for (int r = 0; r < records; ++r) {
        for (int c = 0; c < idChars; ++c) text += static_cast<char>('A' + (r + c) % 26);
        // The step 3 shares no factor with 10, so any ten neighbouring columns take all ten
        // characters, blanks included. Row 0 starts with the indices 0, 3, 6, 9, 2.
        for (int v = 0; v < votes; ++v) text += codes[(r * 7 + v * 3) % 10];
        text += '\n';
    }
    return text;
}

void BM_ReadVoteFile(benchmark::State& state) {
    const std::string text = voteFile();
    const zelk::RecordFormat format = zelk::RecordFormat::parse("(36A1,21011I1)");
    std::vector<char> ids(idChars);
    std::vector<int32_t> codes(votes);
    // The slots point into ids and codes, so neither vector may be resized after this. Their order
    // follows the format: 36 texts, then 21011 integers. Each record overwrites the one before.
    std::vector<zelk::ItemSlot> slots;
    for (int c = 0; c < idChars; ++c) slots.push_back(zelk::ItemSlot::text(&ids[c], 1));
    for (int v = 0; v < votes; ++v) slots.push_back(zelk::ItemSlot::integer(&codes[v]));
    for (auto _ : state) {
        // Reading uses the stream up, so each iteration needs a new one; copying the text into it
        // is not timed.
        state.PauseTiming();
        std::istringstream in(text);
        state.ResumeTiming();
        zelk::LineReader reader(in);
        int n = 0;
        while (format.read(reader, slots)) ++n;
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(codes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadVoteFile)->Unit(benchmark::kMillisecond);

void BM_WriteReportLine(benchmark::State& state) {
    const zelk::RecordFormat format = zelk::RecordFormat::parse("(I5,1X,A8,2I5,5F8.3)");
    std::string out;
    for (auto _ : state) {
        out.clear();
        // Nine items match the format's I5, A8, 2I5 and 5F8.3, while 1X takes none.
        const zelk::Item items[] = {12, "SMITH NY", 3, 400, 0.25f, -0.75f, 1.0f, 0.3333f, 12.5f};
        format.write(items, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WriteReportLine);

}  // namespace

BENCHMARK_MAIN();
