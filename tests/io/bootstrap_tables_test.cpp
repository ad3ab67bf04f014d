// The tidy tables of a run take the bootstrap's intervals and draw shares, and only
// a bootstrap of that very run: a new run in the directory leaves them out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "planted_data.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using zelk::testing::lines;
using zelk::testing::readFile;

// Runs the executable through the shell from inside `dir`, so relative paths in `args` resolve
// there and `args` is split as shell text. Standard error goes to zelk-err.txt, which the next
// call overwrites, so it has to be read before then.
int zelkIn(const fs::path& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + std::string(ZELK_BINARY) + "' " +
                            args + " > /dev/null 2> zelk-err.txt < /dev/null";
    const int raw = std::system(cmd.c_str());
    // std::system gives a wait status, not the exit code itself; -1 stands for a shell that did
    // not exit normally.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Splits at every comma and knows no quoting, so a cell holding a comma would shift the columns
// after it. Empty cells are kept: "a,,b" gives three fields, and an empty line gives one.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// A missing name fails the test without stopping it and returns names.size(); the callers index
// with vector::at, which then throws instead of reading past the row.
size_t at(const std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    EXPECT_NE(it, names.end()) << name;
    return static_cast<size_t>(it - names.begin());
}

std::string header(const fs::path& file) {
    return lines(readFile(file)).at(0);
}

TEST(BootstrapTables, JoinedIntoLegislatorsAndRollCallsOfTheSameRun) {
    zelk::testing::TempDir tmp;
    const fs::path dir = tmp.path();
    zelk::testing::PlantOptions o;
    o.legislators = 40;
    o.rollCalls = 100;
    o.seed = 5;
    const auto set = zelk::testing::plantVotes(o);
    zelk::testing::writeFile(dir / "votes.dat", set.votes);
    zelk::testing::writeFile(dir / "ZELKSTRT_2006.DAT",
                             zelk::testing::plantedControl(set, "votes.dat", 5));
    ASSERT_EQ(zelkIn(dir, "run . --seed 11 -q"), 0) << readFile(dir / "zelk-err.txt");
    // Shows that the run alone writes no interval columns, so finding them later proves that the
    // bootstrap added them.
    ASSERT_EQ(header(dir / "legislators.csv").find("se1"), std::string::npos);
    ASSERT_EQ(zelkIn(dir, "bootstrap . --replicates 5 --seed 2"), 0)
        << readFile(dir / "zelk-err.txt");

    const std::string legs = header(dir / "legislators.csv");
    // The commas make each search match a whole column name; the last one has no closing comma, so
    // it may also end the header.
    for (const char* c :
         {",bootstrap_replicates,", ",se1,", ",p025_1,", ",p975_1,", ",se2,", ",p975_2"})
        EXPECT_NE(legs.find(c), std::string::npos) << c << " in " << legs;
    // Each kept legislator's row carries the cells of its bootstrap row.
    const auto legRows = lines(readFile(dir / "legislators.csv"));
    const auto bootRows = lines(readFile(dir / "bootstrap-legislators.csv"));
    // Rows are paired by index below, so both tables must list the same legislators in the same
    // order.
    ASSERT_EQ(legRows.size(), bootRows.size());
    const auto legNames = fields(legRows[0]), bootNames = fields(bootRows[0]);
    for (size_t r = 1; r < legRows.size(); ++r) {
        const auto leg = fields(legRows[r]), boot = fields(bootRows[r]);
        // The cells are compared as text, so they must agree in their printed digits and not just
        // in value.
        for (const char* c : {"se1", "p025_1", "p975_1", "se2", "p025_2", "p975_2"})
            EXPECT_EQ(leg.at(at(legNames, c)), boot.at(at(bootNames, c))) << c << " row " << r;
        EXPECT_EQ(leg.at(at(legNames, "bootstrap_replicates")), "5");
    }
    EXPECT_NE(header(dir / "rollcalls.csv").find(",drawn_share"), std::string::npos);

    // Another run in the directory: the bootstrap is not of it.
    ASSERT_EQ(zelkIn(dir, "run . --seed 12 -q"), 0) << readFile(dir / "zelk-err.txt");
    EXPECT_EQ(header(dir / "legislators.csv").find("se1"), std::string::npos);
    EXPECT_EQ(header(dir / "rollcalls.csv").find("drawn_share"), std::string::npos);
}

}  // namespace
