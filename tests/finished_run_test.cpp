// The finished-run reader on the golden runs: every figure it gives is checked against the
// report lines it came from, and against what screening decided.
#include "driver/finished_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/errors.hpp"
#include "driver/run.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using zelk::testing::TempDir;

// Runs one golden case in `dir` with the golden seed.
void runGolden(const fs::path& dir, const char* name, const char* voteFile) {
    zelk::testing::copyGoldenCase(name, dir, voteFile);
    const zelk::testing::QuietRun run = zelk::testing::quietRun(dir, 4242);
    // ASSERT_EQ needs a function returning void, so the run cannot be handed back from here; the
    // callers read its files from `dir` instead.
    ASSERT_EQ(run.status, 0) << run.errors;
}

TEST(FinishedRun, MultiDimensionalSenateRun) {
    TempDir dir;
    runGolden(dir.path(), "senate109-2d", "examples/senate109-2d/s109.dat");
    const FinishedRun run = readFinishedRun(dir.path());
    EXPECT_EQ(run.seed, 4242);
    EXPECT_EQ(run.settings.nDims, 2);
    EXPECT_EQ(run.title, "US SENATE 2005-2006 TWO DIMENSIONS");
    EXPECT_EQ(run.legislatorsRead, 102);
    EXPECT_EQ(run.legislatorsKept, 102);
    EXPECT_EQ(run.rollCallsRead, 645);
    EXPECT_EQ(run.rollCallsKept, 520);
    ASSERT_EQ(run.legislators.size(), 102u);
    // Roll calls that screening dropped keep their entry, so the size is the 645 read and not the
    // 520 kept. The size checks are fatal because elements are indexed below.
    ASSERT_EQ(run.rollCalls.size(), 645u);
    // "    1 999109900 200 BUSH                      5   81   0.938   0.227  -0.472   0.523"
    const RunLegislator& bush = run.legislators[0];
    EXPECT_TRUE(bush.kept);
    EXPECT_EQ(bush.code, "999109900 200 BUSH");
    EXPECT_EQ(bush.errors, 5);
    EXPECT_EQ(bush.votes, 81);
    // This is the share of votes classified correctly as the report prints it: 1 - 5/81 = 0.9383,
    // shown as 0.938. The reader gives the printed figure, so the expected values here carry three
    // decimals only.
    EXPECT_FLOAT_EQ(bush.classified, 0.938f);
    EXPECT_FLOAT_EQ(bush.reach, 0.227f);
    ASSERT_EQ(bush.coords.size(), 2u);
    EXPECT_FLOAT_EQ(bush.coords[0], -0.472f);
    EXPECT_FLOAT_EQ(bush.coords[1], 0.523f);
    int keptCalls = 0;
    for (const RunRollCall& r : run.rollCalls) {
        keptCalls += r.kept;
        if (!r.kept) {
            EXPECT_FALSE(r.dropReason.empty());
            // A dropped roll call must have a minority of at most 2.5 percent of its yeas and
            // nays. With 100 votes, 98 to 2 passes (2 <= 2.5) and 97 to 3 would fail; a call with
            // no votes passes as 0 <= 0.
            EXPECT_LE(std::min(r.yeasRead, r.naysRead), 0.025 * (r.yeasRead + r.naysRead));
        } else {
            EXPECT_EQ(r.normal.size(), 2u);
            EXPECT_GE(r.normal[0], 0.0f);  // the records are oriented
        }
    }
    EXPECT_EQ(keptCalls, 520);
    // 10 iterations, a roll-call line and a legislator line each.
    ASSERT_EQ(run.passes.size(), 20u);
    // The two kinds alternate and passes count from 1, so index 0 is the first roll-call line and
    // index 19 the legislator line of pass 10.
    EXPECT_EQ(run.passes[0].kind, PassFit::Kind::RollCalls);
    EXPECT_EQ(run.passes[0].errors, 3889);
    EXPECT_EQ(run.passes[19].kind, PassFit::Kind::Legislators);
    EXPECT_EQ(run.passes[19].pass, 10);
    EXPECT_FLOAT_EQ(run.passes[19].r, 0.99974f);
    // The closing figures are held apart from the passes, whose count stays at 20.
    EXPECT_EQ(run.final.errors, 3577);
    EXPECT_EQ(run.final.votes, 50884);
    EXPECT_FLOAT_EQ(run.final.pre, 0.80386f);
    EXPECT_FLOAT_EQ(run.final.meanReach, 0.0071f);
    ASSERT_EQ(run.eigenvalues.size(), 20u);
    EXPECT_FLOAT_EQ(run.eigenvalues[0].doubleCentred, 11.8427f);
    EXPECT_FLOAT_EQ(run.eigenvalues[19].agreementCumulative, 82.4669f);
    EXPECT_EQ(run.start.hour, 14);
    EXPECT_EQ(run.end.hundredths, 37);
}

TEST(FinishedRun, OneDimensionalRun) {
    TempDir dir;
    runGolden(dir.path(), "planted-1d", nullptr);
    const FinishedRun run = readFinishedRun(dir.path());
    EXPECT_TRUE(run.oneDimensional());
    int kept = 0;
    for (const RunLegislator& l : run.legislators) {
        if (!l.kept) continue;
        ++kept;
        // Numbers run over the kept legislators alone: if the second one read were dropped, the
        // third would carry number 2.
        EXPECT_EQ(l.number, kept);
        EXPECT_GE(l.position, 1);
        EXPECT_GE(l.rank, 1.0f);
    }
    EXPECT_EQ(kept, run.legislatorsKept);
    // Positions by rank are a permutation of 1..kept.
    std::vector<int> seen(kept + 1, 0);
    // Slot 0 stays unused so that a position serves directly as the index. With `kept` legislators
    // counted, a 1 in every other slot rules out both a shared position and a gap.
    for (const RunLegislator& l : run.legislators)
        if (l.kept) ++seen[l.position];
    for (int k = 1; k <= kept; ++k) EXPECT_EQ(seen[k], 1) << k;
    ASSERT_FALSE(run.passes.empty());
    EXPECT_EQ(run.passes.back().kind, PassFit::Kind::Sharpen);
    EXPECT_EQ(run.passes.back().pass, 5);
    for (const RunRollCall& r : run.rollCalls) {
        if (r.kept) {
            EXPECT_GT(r.rankPosition, 0.0f);
        }
    }
}

TEST(FinishedRun, UnfinishedRunIsRefusedWithTheFile) {
    TempDir dir;
    runGolden(dir.path(), "planted-2d", nullptr);
    const fs::path results = dir.path() / "ZELK25.DAT";
    std::string text = zelk::testing::readFile(results);
    // The run itself succeeded and its other files stay whole, so a refusal can only come from the
    // half of this file that was cut away.
    zelk::testing::writeFile(results, text.substr(0, text.size() / 2));
    try {
        readFinishedRun(dir.path());
        // Reached only when nothing was thrown; without it, a reader that accepted the cut file
        // would pass the test.
        FAIL() << "a cut results file was read";
    } catch (const RunError& e) {
        EXPECT_NE(std::string(e.what()).find("ZELK25.DAT"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("did not finish"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace zelk
