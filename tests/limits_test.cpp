// Data exactly at the table limits gets through input and screening; one beyond
// each limit ends with that limit's message and the limit exit status.
#include "base/limits.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "driver/run.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using zelk::testing::readFile;
using zelk::testing::TempDir;
using zelk::testing::writeFile;

// A vote file of `records` records of `idChars` identifier characters and `columns`
// one-digit codes. The first `dropped` records whose number is 45 modulo 90 cast no
// vote (code 9), so that screening drops them; every other record votes on every
// roll call, about two in five yea, so that screening keeps every roll call.
std::string limitVotes(int records, int columns, int idChars, int dropped) {
    std::string out;
    out.reserve(static_cast<size_t>(records) * (idChars + columns + 1));
    char id[128];
    int toDrop = dropped;
    for (int i = 0; i < records; ++i) {
        std::snprintf(id, sizeof id, "L%d", i + 1);
        std::string ident(id);
        // Filled out with the alphabet so that every one of the characters is read.
        for (size_t k = ident.size(); k < static_cast<size_t>(idChars); ++k)
            ident += static_cast<char>('A' + k % 26);
        ident.resize(static_cast<size_t>(idChars));
        out += ident;
        const bool silent = toDrop > 0 && i % 90 == 45;
        if (silent) {
            --toDrop;
            out.append(static_cast<size_t>(columns), '9');
        } else {
            for (int j = 0; j < columns; ++j) out += (i * 7 + j * 3) % 5 < 2 ? '1' : '6';
        }
        out += '\n';
    }
    return out;
}

struct Outcome {
    int status = -1;
    std::string errors, log;
};

Outcome runOn(const TempDir& dir, bool stopAfterScreening) {
    std::ostringstream console, errors;
    RunOptions options;
    options.workDir = dir.path();
    options.seed = 4711;
    options.console = &console;
    options.errors = &errors;
    options.stopAfterScreening = stopAfterScreening;
    Outcome o;
    o.status = runZelk(options);
    o.errors = errors.str();
    o.log = readFile(dir.path() / "ZELK23.DAT");
    return o;
}

void writeRun(const TempDir& dir, const std::string& numbers, const std::string& voteFormat,
              const std::string& legislatorFormat, const std::string& votes) {
    writeFile(dir.path() / "ZELKSTRT_2006.DAT",
              zelk::testing::controlText("votes.dat", numbers, voteFormat, legislatorFormat));
    writeFile(dir.path() / "votes.dat", votes);
}

// Built with snprintf: GCC 12 gives a false -Wrestrict on "(" + std::to_string(...).
std::string voteFormat(int idChars, int columns) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%dA1,%dI1)", idChars, columns);
    return buf;
}

std::string legislatorFormat(int idChars) {
    // Position, identifier, errors, votes, classified fraction, reach, 25 coordinates.
    char buf[64];
    std::snprintf(buf, sizeof buf, "(I5,1X,%dA1,2I5,27F8.3)", idChars);
    return buf;
}

// 1899 records of 99 identifier characters and 21011 vote columns, 20 of them
// dropped by screening: every table that input and screening fill is full.
TEST(Limits, RecordsColumnsAndIdentifiersAtTheLimits) {
    TempDir dir;
    const int dropped = maxLegislatorsRead - maxLegislators;
    writeRun(dir, zelk::testing::numbersLine(2, maxRollCalls, 1, maxIdChars),
             voteFormat(maxIdChars, maxRollCalls), legislatorFormat(maxIdChars),
             limitVotes(maxLegislatorsRead, maxRollCalls, maxIdChars, dropped));
    const Outcome o = runOn(dir, true);
    ASSERT_EQ(o.status, exitNormal) << o.errors;
    EXPECT_EQ(o.errors, "");
    EXPECT_NE(o.log.find("\n 189921011\n"), std::string::npos) << o.log;
    EXPECT_NE(o.log.find(" ROLL-CALLS READ=   21011  NUMBER REJECTED=       0  NUMBER "
                         "ACCEPTED=   21011  CUTOFF= 0.025\n"),
              std::string::npos)
        << o.log;
    EXPECT_NE(o.log.find(" LEGISLATORS READ=1899  NUMBER REJECTED=  20  NUMBER ACCEPTED=1879  "
                         "CUTOFF=   5\n"),
              std::string::npos)
        << o.log;
    EXPECT_NE(o.log.find(" AVERAGE MAJORITY MARGIN= "), std::string::npos) << o.log;
}

struct Beyond {
    const char* name;
    int dims, records, columns, idChars, dropped;
    std::vector<std::string> mentions;  // texts the message must hold
};

TEST(Limits, OneBeyondEachLimitGetsItsMessage) {
    const std::vector<Beyond> cases = {
        {"1900 records", 2, maxLegislatorsRead + 1, 30, 8, 21, {"votes.dat", "1899"}},
        {"1880 legislators kept", 2, maxLegislatorsRead, 30, 8, 19, {"screening", "1879"}},
        {"21012 vote columns", 2, 40, maxRollCalls + 1, 8, 0, {"nRollCalls", "21011"}},
        {"100 identifier characters", 2, 40, 30, maxIdChars + 1, 0, {"nIdChars", "99"}},
        {"26 dimensions", maxDims + 1, 40, 30, 8, 0, {"nDims", "25"}},
    };
    for (const Beyond& c : cases) {
        TempDir dir;
        writeRun(dir, zelk::testing::numbersLine(c.dims, c.columns, 1, c.idChars),
                 voteFormat(c.idChars, c.columns), legislatorFormat(c.idChars),
                 limitVotes(c.records, c.columns, c.idChars, c.dropped));
        const Outcome o = runOn(dir, true);
        EXPECT_EQ(o.status, exitLimit) << c.name << ": " << o.errors;
        const auto ls = zelk::testing::lines(o.errors);
        ASSERT_EQ(ls.size(), 1u) << c.name << ": '" << o.errors << "'";
        for (const std::string& m : c.mentions)
            EXPECT_NE(ls[0].find(m), std::string::npos) << c.name << ": " << ls[0];
        // Nothing beyond a limit is estimated.
        EXPECT_EQ(o.log.find("PERFORMANCE INDEX"), std::string::npos) << c.name;
    }
}

// 25 dimensions on a small matrix: the whole program, one iteration.
TEST(Limits, TwentyFiveDimensionsOnASmallMatrix) {
    TempDir dir;
    writeRun(dir, zelk::testing::numbersLine(maxDims, 60, 1, 8), voteFormat(8, 60),
             legislatorFormat(8), limitVotes(40, 60, 8, 0));
    const Outcome o = runOn(dir, false);
    ASSERT_EQ(o.status, exitNormal) << o.errors;
    EXPECT_EQ(o.errors, "");
    const std::string results = readFile(dir.path() / "ZELK25.DAT");
    // One record per legislator, each with 25 coordinates.
    int records = 0;
    for (const std::string& line : zelk::testing::lines(results))
        if (line.size() == 5 + 1 + 8 + 10 + 27 * 8 && line.substr(0, 5) != "     ") ++records;
    EXPECT_EQ(records, 40) << results;
}

}  // namespace
}  // namespace zelk
