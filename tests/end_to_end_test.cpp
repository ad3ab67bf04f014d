// Whole runs of the program on the Senate data with a fixed seed and a fixed clock.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "driver/run.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using zelk::testing::lines;
using zelk::testing::readFile;
using zelk::testing::TempDir;
using zelk::testing::writeFile;

// Holds one run's exit status, its two captured streams and the full text of its three output
// files, so that two runs can be compared as plain strings. The status starts at -1 until a run
// fills it in.
struct RunOutput {
    int status = -1;
    std::string console, errors, summary, log, results;
};

// The files are read only after the run has returned. Each run needs its own directory, because
// the file names are fixed and a second run in the same place would meet the first one's files.
RunOutput runIn(const std::filesystem::path& dir, int64_t seed) {
    const zelk::testing::QuietRun run = zelk::testing::quietRun(dir, seed);
    RunOutput out;
    out.status = run.status;
    out.console = run.console;
    out.errors = run.errors;
    out.summary = readFile(dir / "ZELK21.DAT");
    out.log = readFile(dir / "ZELK23.DAT");
    out.results = readFile(dir / "ZELK25.DAT");
    return out;
}

// Copies a shared data set into a scratch directory, with line 3 of the control
// file replaced when `numbers` is given.
void prepare(const TempDir& dir, const std::string& dataSet, const std::string& numbers = "") {
    const auto from = zelk::testing::sharedData(dataSet);
    std::filesystem::copy_file(from / "s109.dat", dir.path() / "s109.dat");
    std::string control = readFile(from / "ZELKSTRT_2006.DAT");
    // With no replacement the control text goes through exactly as read. Otherwise it is split,
    // index 2 (the third line) is swapped, and it is joined again with a newline after each line,
    // so the shared control file must have at least three lines.
    if (!numbers.empty()) {
        auto ls = lines(control);
        ls[2] = numbers;
        control.clear();
        for (const auto& l : ls) control += l + "\n";
    }
    writeFile(dir.path() / "ZELKSTRT_2006.DAT", control);
}

// A line pattern that must match between `least` and `most` consecutive lines.
struct Expect {
    std::string pattern;
    // The defaults ask for exactly one line. A `least` of 0 makes the line optional, and a very
    // large `most` in effect removes the upper limit.
    int least = 1;
    int most = 1;
};

// Patterns are matched against whole lines, so the leading blank is part of the expected output.
// The date and time can be literal because the clock is fixed.
const char* headerLine = R"( 07 MARCH     2006  14\.05\.09\.37\.)";
const char* ruleLine = R"( \*{78})";
const char* closing1 = R"( {22}14\.05\.09\.37\.)";
const char* closing2 = R"( ELAPSED TIME OF JOB  14\.05\.09\.37\.)";

// Checks that the lines of `text` follow the expected sequence exactly.
void expectLineOrder(const std::string& what, const std::string& text,
                     const std::vector<Expect>& expected) {
    // Matching is greedy and does not backtrack: an entry takes lines until it reaches `most` or
    // one fails to match. An entry with a variable count must therefore not match the line meant
    // for the next entry, or it would swallow it.
    const auto ls = lines(text);
    size_t at = 0;
    for (const Expect& e : expected) {
        const std::regex re(e.pattern);
        int count = 0;
        while (count < e.most && at < ls.size() && std::regex_match(ls[at], re)) {
            ++at;
            ++count;
        }
        // A failed ASSERT leaves only this function, so the caller goes on with its other checks.
        // The message gives the line number counted from 1 and copes with text that has run out.
        ASSERT_GE(count, e.least) << what << ": line " << at + 1 << " '"
                                  << (at < ls.size() ? ls[at] : "<end>") << "' does not match '"
                                  << e.pattern << "'";
    }
    // Lines left over after the last entry are an error too; without this check, trailing output
    // would go unnoticed.
    EXPECT_EQ(at, ls.size()) << what << ": unexpected line " << at + 1 << " '"
                             << (at < ls.size() ? ls[at] : "") << "'";
}

// Splits on white space, so two columns printed without a blank between them come back as one
// field.
std::vector<std::string> fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string f;
    while (in >> f) out.push_back(f);
    return out;
}

// The roll-call records of the results file: lines of 5+5+4+4+4 ... columns that
// start with the roll-call number.
int errorColumn(const std::string& line) {
    // The error count is the fifth field: 5+5+4+4 = 18 columns come before it and it is 4 wide.
    // Cutting by column still works when neighbouring numbers touch, and stoi skips the padding
    // blanks.
    return std::stoi(line.substr(18, 4));
}

TEST(EndToEnd, OneDimensionalSenate) {
    // Two scratch directories with the same data and seed must give identical text in all outputs.
    // That is why only the first run's files are examined in detail below.
    TempDir a, b;
    prepare(a, "senate109-1d");
    prepare(b, "senate109-1d");
    const RunOutput first = runIn(a.path(), 12345);
    const RunOutput second = runIn(b.path(), 12345);
    ASSERT_EQ(first.status, exitNormal) << first.errors;
    EXPECT_EQ(first.errors, "");
    EXPECT_EQ(first.console, second.console);
    EXPECT_EQ(first.summary, second.summary);
    EXPECT_EQ(first.log, second.log);
    EXPECT_EQ(first.results, second.results);

    // The first form of roll-call line carries the label and the second starts with at least 18
    // blanks instead. They are joined by alternation with the legislator form into one entry of 9
    // to 24 lines, so the order inside that block is not checked.
    const std::string rc1 = R"( *\d+ ROLL CALLS   1 +\d+ +\d+ +[-0-9.]+ +[-0-9.]+ +[-0-9.]+)";
    const std::string rc2 = R"( {18} +\d+ {17} +[-0-9.]+ +[-0-9.]+)";
    const std::string leg = R"( *\d+ LEGISLATORS  1 +\d+ +\d+( +[-0-9.]+){4})";
    expectLineOrder("ZELK21", first.summary,
                    {{headerLine},
                     {R"( RANDOM NUMBER SEED     12345)"},
                     {".*", 5, 5},
                     {ruleLine},
                     {"(" + rc1 + ")|(" + rc2 + ")|(" + leg + ")", 9, 24},
                     {R"( SHARPEN         [2-5] +\d+ +\d+)", 4, 4},
                     {R"( L-PERMUTATIONS  5 +\d+ +\d+( +[-0-9.]+){3})"},
                     {closing1},
                     {closing2}});

    // The log prints more numbers per line than the summary: four instead of three after the
    // roll-call counts, and seven instead of four for legislators. The unlabelled form is shared
    // by both files.
    const std::string logRc1 = R"( *\d+ ROLL CALLS   1 +\d+ +\d+( +[-0-9.]+){4})";
    const std::string logLeg = R"( *\d+ LEGISLATORS  1 +\d+ +\d+( +[-0-9.]+){7})";
    expectLineOrder(
        "ZELK23", first.log,
        {{headerLine},
         {R"(  102  645)"},
         {R"( ROLL-CALLS READ= +645  NUMBER REJECTED= +\d+  NUMBER ACCEPTED= +\d+  CUTOFF= 0\.025)"},
         {R"( LEGISLATORS READ= 102  NUMBER REJECTED= +\d+  NUMBER ACCEPTED= +\d+  CUTOFF=  20)"},
         {"  DISTRIBUTION OF SCALABLE ROLL CALLS"},
         {R"( +\d+ \d\d - [0-9. ]{5} +\d+ +[0-9.]+)", 10, 10},
         {R"( AVERAGE MAJORITY MARGIN=  +\d+ +\d+ +[0-9.]+)"},
         {R"(( +[-0-9.]+){3})"},
         {R"( PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=    1  +\d+ +-?\d+     0)", 2, 2},
         {R"( +\d+( +[-0-9.]+){6})", 20, 20},
         {R"(   1 +[-0-9.]+)"},
         {R"( TOTAL NONMISSING AND MISSING OBSERVATIONS +\d+ +\d+)"},
         {"(" + logRc1 + ")|(" + rc2 + ")|(" + logLeg + ")", 9, 24},
         {R"( R-SQUARED BEFORE & AFTER TRELM +[-0-9.]+)"},
         {R"( L-PERMUTATIONS  5 +\d+ +\d+( +[-0-9.]+){3})"},
         {closing1},
         {closing2}});

    // Results: legislators by rank, rule, in order, rule, roll calls, rule, by rank.
    const auto res = lines(first.results);
    // Guards the indexing of `res[0]` and stops early on a file too short to hold a header, three
    // rules and any records.
    ASSERT_GT(res.size(), 4u);
    EXPECT_TRUE(std::regex_match(res[0], std::regex(headerLine)));
    std::vector<size_t> rules;
    for (size_t k = 0; k < res.size(); ++k)
        if (std::regex_match(res[k], std::regex(ruleLine))) rules.push_back(k);
    ASSERT_EQ(rules.size(), 3u);
    // Index 0 is the header, so the first section runs from 1 to `rules[0] - 1`; a first rule at
    // index 11 would mean 10 records. The later sections leave out the rule on either side, and
    // the last one runs to the end of the file.
    const size_t nLeg = rules[0] - 1;
    EXPECT_EQ(rules[1] - rules[0] - 1, nLeg);
    const size_t nRc = rules[2] - rules[1] - 1;
    EXPECT_EQ(res.size() - rules[2] - 1, nRc);

    // The L-PERMUTATIONS error total is the sum of the roll-call records' errors.
    long long recount = 0;
    // The third and fourth sections list the same roll calls in different orders, so both must
    // have the same error total.
    for (size_t k = rules[1] + 1; k < rules[2]; ++k) recount += errorColumn(res[k]);
    long long recountByRank = 0;
    for (size_t k = rules[2] + 1; k < res.size(); ++k) recountByRank += errorColumn(res[k]);
    EXPECT_EQ(recount, recountByRank);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(first.summary, m, std::regex(R"( L-PERMUTATIONS  5 +(\d+) +(\d+))")));
    EXPECT_EQ(std::stoll(m[1]), recount);
    // ... and the sum of the legislator records' errors.
    long long byLegislator = 0;
    for (size_t k = 1; k < rules[0]; ++k) {
        // The first 42 columns are cut off before splitting, so the number of words in them cannot
        // shift the fields. The error count is then the first field.
        const auto f = fields(res[k].substr(5 + 1 + 36));
        byLegislator += std::stoll(f[0]);
    }
    EXPECT_EQ(byLegislator, recount);

    // The console has its own sequence: no seed line and no rule, but extra DATA, CLEAN, EIGENV
    // and COORDINATE MEANS lines.
    expectLineOrder("console", first.console,
                    {{headerLine},
                     {".*", 5, 5},
                     {R"( DATA      +\d+ +\d+)"},
                     {R"( AVERAGE MAJORITY MARGIN=  +\d+ +\d+ +[0-9.]+)"},
                     {R"( CLEAN     +\d+ +\d+)"},
                     {R"(( +[-0-9.]+){3})"},
                     {R"( PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=.*)", 2, 2},
                     {R"( +\d+( +[-0-9.]+){6})", 20, 20},
                     {R"( EIGENV    +\d+ +\d+)"},
                     {R"( COORDINATE MEANS +[-0-9.]+)"},
                     {R"( TOTAL NONMISSING AND MISSING OBSERVATIONS +\d+ +\d+)"},
                     {R"( *\d+ ROLL CALLS .*| *\d+ LEGISLATORS .*| {18} .*)", 9, 24},
                     {R"( SHARPEN         [2-5] +\d+ +\d+)", 4, 4},
                     {R"( L-PERMUTATIONS  5 +\d+ +\d+( +[-0-9.]+){3})"},
                     {closing1},
                     {closing2}});
}

// The lines of one multi-dimensional run in the order each file must show them.
struct MultiDimensionalOrder {
    int dims;
    // This is the number of ROLL CALLS lines counted in the summary. The log and console sequences
    // are built from the same number, so the three outputs must agree on how many rounds were
    // made.
    int iterations;

    // The blank after the dimension keeps a 2 from matching a longer number such as 20.
    std::string rc() const { return R"( *\d+ ROLL CALLS  +)" + std::to_string(dims) + " .*"; }
    std::string leg() const { return R"(    LEGISLATORS  +)" + std::to_string(dims) + " .*"; }

    std::vector<Expect> summary() const {
        std::vector<Expect> e = {
            {headerLine}, {R"( RANDOM NUMBER SEED .*)"}, {".*", 5, 5}, {ruleLine}};
        // Each round gives one roll-call line and one legislator line, with any number of the
        // notice lines between them.
        for (int it = 0; it < iterations; ++it) {
            e.push_back({rc()});
            e.push_back({" HEY THESE ARE NOT EQUAL!", 0, 100000});
            e.push_back({leg()});
        }
        e.push_back({R"( MEAN VOLUME LEG\.( +[0-9.]+){2})"});
        e.push_back(
            {R"( MACHINE PREC\.  +)" + std::to_string(dims) + R"( +\d+ +\d+( +[-0-9.]+){3})", 2,
             2});
        e.push_back({closing1});
        e.push_back({closing2});
        return e;
    }

    std::vector<Expect> log() const {
        // Five or six trailing numbers are accepted, so one column may be absent from a line.
        const std::string wide = R"( +\d+ +\d+ +\d+ +\d+( +[-0-9.]+){5,6})";
        std::vector<Expect> e = {
            {headerLine},
            {R"(  102  645)"},
            {R"( ROLL-CALLS READ=.*)"},
            {R"( LEGISLATORS READ=.*)"},
            {"  DISTRIBUTION OF SCALABLE ROLL CALLS"},
            {R"( +\d+ \d\d - [0-9. ]{5} +\d+ +[0-9.]+)", 10, 10},
            {R"( AVERAGE MAJORITY MARGIN= .*)"},
            {R"(( +[-0-9.]+){3})"},
            {R"( PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE= +)" + std::to_string(dims) + " .*", 2,
             2},
            {R"( +\d+( +[-0-9.]+){6})", 20, 20},
            {R"( +\d+( +[-0-9.]+){)" + std::to_string(dims) + "}", dims, dims},
            {R"( TOTAL NONMISSING AND MISSING OBSERVATIONS +\d+ +\d+)"},
            {"(" + wide + R"()|( {17} +\d+ +[-0-9.]+ {7} +[-0-9.]+))", 9, 24},
            {R"( R-SQUARED BEFORE & AFTER TRELM +[-0-9.]+)"}};
        // Counting starts at 1 because the first and last rounds each print a line of their own:
        // MAXIMUM SQUARED only in the first, ERROR FROM DISC CHECKS only in the last. With a
        // single round both appear in it.
        for (int it = 1; it <= iterations; ++it) {
            if (it == 1) e.push_back({R"( MAXIMUM SQUARED +[0-9.]+)"});
            e.push_back({R"( INVERSE MATRIX ERROR.*)", 0, 1});
            e.push_back({R"( ERROR IN ROLL CALL CLASS\. \(PRECISION\).*)", 0, 100000});
            e.push_back({R"( MEAN WIGGLE CUTTING PLANES  .*)"});
            if (it == iterations) e.push_back({R"( ERROR FROM DISC CHECKS( +\d+){4})"});
            e.push_back({R"( CLASSIFICATION RCS   .*)"});
            e.push_back({R"( ERROR ROLL CALLS     .*)"});
            // The inverse matrix message may come up to twice a round, once before the roll-call
            // step and once after it, so it has two optional entries.
            e.push_back({R"( INVERSE MATRIX ERROR +[0-9.]+)", 0, 1});
            e.push_back({R"( STNDERR CHECK.*)", 0, 100000});
            e.push_back({R"( ERROR LEGISLATORS     .*)"});
            e.push_back({R"( ERROR ON CLASSIFICATION CHECKS - LEGS  +)" + std::to_string(dims) +
                         R"( +\d+ +\d+ +\d+)"});
        }
        e.push_back({R"( MAX ITER.*)", 0, 1000000});
        e.push_back({R"( MEAN VOLUME LEG\.( +[-0-9.]+){5})"});
        e.push_back({R"( MACHINE PREC\. .*)", 2, 2});
        e.push_back({closing1});
        e.push_back({closing2});
        return e;
    }

    std::vector<Expect> console() const {
        std::vector<Expect> e = {{headerLine},
                                 {".*", 5, 5},
                                 {R"( DATA      +\d+ +\d+)"},
                                 {R"( AVERAGE MAJORITY MARGIN= .*)"},
                                 {R"( CLEAN     +\d+ +\d+)"},
                                 {R"(( +[-0-9.]+){3})"},
                                 {R"( PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=.*)", 2, 2},
                                 {R"( +\d+( +[-0-9.]+){6})", 20, 20},
                                 {R"( EIGENV    +\d+ +\d+)"},
                                 {R"( COORDINATE MEANS( +[-0-9.]+){)" + std::to_string(dims) + "}"},
                                 {R"( TOTAL NONMISSING AND MISSING OBSERVATIONS +\d+ +\d+)"},
                                 {R"( +\d+ +\d+ +\d+ +\d+( +[-0-9.]+){5,6}| {17} .*)", 9, 24}};
        // The same inverse matrix message can stand before the roll-call line and again before the
        // legislator line. The classification notices may repeat freely but only between those two
        // lines.
        for (int it = 0; it < iterations; ++it) {
            e.push_back({R"( INVERSE MATRIX ERROR.*)", 0, 1});
            e.push_back({rc()});
            e.push_back({R"( INVERSE MATRIX ERROR.*)", 0, 1});
            e.push_back({R"( ERROR2 IN LEGISLATOR CLASSIFICATION.*)", 0, 100000});
            e.push_back({leg()});
        }
        e.push_back({R"( MEAN VOLUME LEG\.( +[-0-9.]+){2})"});
        e.push_back({R"( MACHINE PREC\. .*)", 2, 2});
        e.push_back({closing1});
        e.push_back({closing2});
        return e;
    }
};

// `numbers` replaces the third control line, or leaves it alone when empty. `dims` must agree with
// the dimension the control file asks for, since the patterns, field counts and record widths
// below are all worked out from it.
void multiDimensionalRun(const std::string& numbers, int dims) {
    TempDir a, b;
    prepare(a, "senate109-2d", numbers);
    prepare(b, "senate109-2d", numbers);
    const RunOutput first = runIn(a.path(), 777);
    ASSERT_EQ(first.status, exitNormal) << first.errors;
    EXPECT_EQ(first.errors, "");
    const RunOutput second = runIn(b.path(), 777);
    EXPECT_EQ(first.console, second.console);
    EXPECT_EQ(first.summary, second.summary);
    EXPECT_EQ(first.log, second.log);
    EXPECT_EQ(first.results, second.results);

    // The number of rounds depends on the data, so it is counted from the summary before the
    // expected sequences are built. Each matching line adds 1, and the total must lie between 1
    // and 10.
    int iterations = 0;
    const std::regex rcLine(R"( *\d+ ROLL CALLS .*)");
    for (const auto& l : lines(first.summary)) iterations += std::regex_match(l, rcLine);
    ASSERT_GE(iterations, 1);
    ASSERT_LE(iterations, 10);
    const MultiDimensionalOrder order{dims, iterations};
    expectLineOrder("ZELK21", first.summary, order.summary());
    expectLineOrder("ZELK23", first.log, order.log());
    expectLineOrder("console", first.console, order.console());

    // Results: the header, one record per legislator, one per roll call.
    const auto res = lines(first.results);
    ASSERT_GT(res.size(), 102u);
    EXPECT_TRUE(std::regex_match(res[0], std::regex(headerLine)));
    int legislators = 0;
    long long legislatorErrors = 0;
    std::vector<std::vector<double>> points;
    size_t k = 1;
    std::smatch m;
    // No rule separates the two kinds of record in this file, so the accepted count from the log
    // tells where the legislators end.
    ASSERT_TRUE(
        std::regex_search(first.log, m, std::regex(R"(LEGISLATORS READ=.*ACCEPTED= *(\d+))")));
    const int kept = std::stoi(m[1]);
    // `k` is declared outside the loop because it must stop on the first roll-call record, where
    // the next loop takes over.
    for (; k < res.size() && legislators < kept; ++k) {
        const auto f = fields(res[k].substr(42));
        // A record has four fields and then one coordinate per dimension, so 6 fields in two
        // dimensions and 7 in three. The errors are in field 0 and the coordinates start at field
        // 4.
        ASSERT_EQ(static_cast<int>(f.size()), 4 + dims) << res[k];
        legislatorErrors += std::stoll(f[0]);
        std::vector<double> x;
        for (int d = 0; d < dims; ++d) x.push_back(std::stod(f[4 + d]));
        points.push_back(x);
        ++legislators;
        // Checked after the increment, because the record numbers in the first five columns start
        // at 1.
        EXPECT_EQ(std::stoi(res[k].substr(0, 5)), legislators);
    }
    EXPECT_EQ(legislators, 102);
    long long rollCallErrors = 0;
    int rollCalls = 0;
    for (; k < res.size(); ++k) {
        // After 34 columns come `dims + 2` fields of 7 columns: 62 characters in two dimensions,
        // 69 in three.
        ASSERT_EQ(res[k].size(), static_cast<size_t>(34 + 7 * (dims + 2))) << res[k];
        rollCallErrors += errorColumn(res[k]);
        ++rollCalls;
        // The normals are oriented: first component not negative.
        EXPECT_NE(res[k][34 + 14 + 1], '-') << res[k];
    }
    EXPECT_GT(rollCalls, 400);

    // Both MACHINE PREC. lines carry the final error count, which the roll-call
    // records and the legislator records both add up to.
    std::string rest = first.summary;
    std::vector<long long> precision;
    const std::regex pl(R"( MACHINE PREC\. +\d+ +(\d+) +(\d+))");
    // Each search goes on from the text after the previous match. The number has to be read before
    // `rest` is replaced, because `m` points into the old text.
    while (std::regex_search(rest, m, pl)) {
        precision.push_back(std::stoll(m[1]));
        rest = m.suffix();
    }
    ASSERT_EQ(precision.size(), 2u);
    EXPECT_EQ(precision[0], precision[1]);
    EXPECT_EQ(precision[1], rollCallErrors);
    EXPECT_EQ(legislatorErrors, rollCallErrors);

    // Every point lies within the unit ball (up to the three printed decimals) but
    // those the last-iteration refinement moved.
    std::vector<bool> refined(legislators + 1, false);
    const std::regex stnderr(R"( STNDERR CHECK *(\d+).*)");
    for (const auto& l : lines(first.log)) {
        if (std::regex_match(l, m, stnderr)) refined[std::stoi(m[1])] = true;
    }
    for (int i = 0; i < legislators; ++i) {
        // `points` is indexed from 0 while the log numbers start at 1, hence the `i + 1`.
        if (refined[i + 1]) continue;
        double r2 = 0;
        for (double c : points[i]) r2 += c * c;
        // Rounding to three decimals can move each coordinate by up to 0.0005, and so the length
        // by up to 0.0005 times the square root of `dims`: about 0.0007 in two dimensions and
        // 0.0009 in three.
        EXPECT_LE(std::sqrt(r2), 1.0 + 0.0005 * std::sqrt(dims)) << "legislator " << i + 1;
    }
}

TEST(EndToEnd, TwoDimensionalSenate) {
    // The empty string keeps the control file of the shared data set as it is.
    multiDimensionalRun("", 2);
}

TEST(EndToEnd, ThreeDimensionalSenate) {
    // The replacement line begins with 3, matching the `dims` argument; the two have to be changed
    // together.
    multiDimensionalRun("    3  645    5   36    1    1   20 0.025    5", 3);
}

}  // namespace
}  // namespace zelk
