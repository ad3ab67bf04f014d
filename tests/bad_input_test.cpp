// The real executable on hand-written mistakes: every one ends in a one-line
// message that names the file (and the line and field where they apply) and a
// non-zero exit status, never in a signal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using namespace zelk::testing;

struct Outcome {
    bool signalled = false;
    int status = -1;
    std::string stderrText;
    std::string stdoutText;
};

Outcome runBinary(const std::filesystem::path& dir) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + std::string(ZELK_BINARY) +
                            "' > stdout.txt 2> stderr.txt < /dev/null";
    const int raw = std::system(cmd.c_str());
    Outcome o;
    o.signalled = WIFSIGNALED(raw) || (WIFEXITED(raw) && WEXITSTATUS(raw) > 128);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.stderrText = readFile(dir / "stderr.txt");
    o.stdoutText = readFile(dir / "stdout.txt");
    return o;
}

const int legislators = 24;
const int rollCalls = 30;
const std::string voteFormat = "(8A1,30I1)";
const std::string legFormat = "(I5,1X,8A1,2I5,30F8.3)";

// A scratch directory with a valid two-dimensional run, which a case then spoils.
struct Scene {
    TempDir dir;
    std::string votes = syntheticVotes(legislators, rollCalls, 8);
    std::string numbers = numbersLine(2, rollCalls, 2, 8);
    std::string vf = voteFormat;
    std::string lf = legFormat;
    std::string voteName = "votes.dat";
    void write() {
        writeFile(dir.path() / "ZELKSTRT_2006.DAT", controlText(voteName, numbers, vf, lf));
        writeFile(dir.path() / "votes.dat", votes);
    }
};

std::string with(std::string line, int column, const std::string& text) {
    if (line.size() < static_cast<size_t>(column - 1 + text.size()))
        line.resize(column - 1 + text.size(), ' ');
    line.replace(column - 1, text.size(), text);
    return line;
}

// A change of the files' contents: applied, then the files are written again.
std::function<void(Scene&)> rewrite(std::function<void(Scene&)> change) {
    return [change](Scene& s) {
        change(s);
        s.write();
    };
}

struct Case {
    std::string name;
    std::function<void(Scene&)> spoil;
    int status;
    std::vector<std::string> mentions;  // texts the message must hold
};

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"no control file",
                 [](Scene& s) { std::filesystem::remove(s.dir.path() / "ZELKSTRT_2006.DAT"); },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "not found"}});
    c.push_back({"control file a directory",
                 [](Scene& s) {
                     std::filesystem::remove(s.dir.path() / "ZELKSTRT_2006.DAT");
                     std::filesystem::create_directory(s.dir.path() / "ZELKSTRT_2006.DAT");
                 },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "directory"}});
    c.push_back({"empty control file",
                 [](Scene& s) { writeFile(s.dir.path() / "ZELKSTRT_2006.DAT", ""); },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "five"}});
    c.push_back({"three control lines",
                 [](Scene& s) {
                     writeFile(s.dir.path() / "ZELKSTRT_2006.DAT",
                               "votes.dat\nTITLE\n" + s.numbers + "\n");
                 },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "five"}});
    const char* names[9] = {"nDims",    "nRollCalls",          "nIterations",
                            "nIdChars", "polarityLegislator1", "polarityLegislator2",
                            "minVotes", "minorityCutoff",      "nSharpen"};
    const int columns[9] = {5, 10, 15, 20, 25, 30, 35, 41, 46};
    for (int f = 0; f < 9; ++f) {
        if (f == 7) continue;
        for (const std::string bad : {"x", "."}) {
            const int col = columns[f];
            c.push_back({std::string(names[f]) + " holds '" + bad + "'",
                         rewrite([col, bad](Scene& s) { s.numbers = with(s.numbers, col, bad); }),
                         exitBadInput,
                         {"ZELKSTRT_2006.DAT", "line 3", names[f]}});
        }
    }
    c.push_back({"cutoff with two decimal points",
                 rewrite([](Scene& s) { s.numbers = with(s.numbers, 36, "0.0.25"); }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 3", "minorityCutoff"}});
    c.push_back({"cutoff with a letter",
                 rewrite([](Scene& s) { s.numbers = with(s.numbers, 36, " 0.0x5"); }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 3", "minorityCutoff"}});
    for (const auto& [value, status] :
         std::vector<std::pair<int, int>>{{0, exitBadInput}, {-2, exitBadInput}, {26, exitLimit}}) {
        const int v = value;
        c.push_back({"nDims " + std::to_string(v),
                     rewrite([v](Scene& s) { s.numbers = numbersLine(v, rollCalls, 2, 8); }),
                     status,
                     {"ZELKSTRT_2006.DAT", "nDims"}});
    }
    c.push_back({"nRollCalls 0",
                 rewrite([](Scene& s) { s.numbers = numbersLine(2, 0, 2, 8); }),
                 exitBadInput,
                 {"nRollCalls"}});
    c.push_back({"nRollCalls 21012",
                 rewrite([](Scene& s) { s.numbers = numbersLine(2, 21012, 2, 8); }),
                 exitLimit,
                 {"nRollCalls", "21011"}});
    c.push_back({"nIdChars 0",
                 rewrite([](Scene& s) { s.numbers = numbersLine(2, rollCalls, 2, 0); }),
                 exitBadInput,
                 {"nIdChars"}});
    c.push_back({"nIdChars 100",
                 rewrite([](Scene& s) { s.numbers = numbersLine(2, rollCalls, 2, 100); }),
                 exitLimit,
                 {"nIdChars", "99"}});
    c.push_back({"nIterations 0 in two dimensions",
                 rewrite([](Scene& s) { s.numbers = numbersLine(2, rollCalls, 0, 8); }),
                 exitBadInput,
                 {"nIterations"}});
    c.push_back({"vote file missing",
                 rewrite([](Scene& s) { s.voteName = "nothere.dat"; }),
                 exitBadInput,
                 {"nothere.dat", "not found"}});
    c.push_back({"vote file empty",
                 rewrite([](Scene& s) { s.votes = ""; }),
                 exitBadInput,
                 {"votes.dat", "no complete record"}});
    c.push_back({"vote file a directory",
                 rewrite([](Scene& s) {
                     s.voteName = "adir";
                     std::filesystem::create_directory(s.dir.path() / "adir");
                 }),
                 exitBadInput,
                 {"adir"}});
    for (const auto& [name, fmt] : std::vector<std::pair<std::string, std::string>>{
             {"unbalanced parentheses", "(8A1,30I1"},
             {"unknown descriptor", "(8A1,30Q1)"},
             {"repeat count 0", "(8A1,0I1)"},
             {"literal never closes", "(8A1,'abc,30I1)"}}) {
        const std::string f = fmt;
        c.push_back({"vote format: " + name,
                     rewrite([f](Scene& s) { s.vf = f; }),
                     exitBadInput,
                     {"ZELKSTRT_2006.DAT", "line 4"}});
    }
    c.push_back({"vote format for fewer columns than the data",
                 rewrite([](Scene& s) { s.vf = "(8A1,20I1)"; }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 4", "30 integer vote codes"}});
    c.push_back({"vote format for fewer columns, going on in a group",
                 rewrite([](Scene& s) { s.vf = "(8A1,(20I1))"; }),
                 exitBadInput,
                 {"votes.dat", "line 2", "begun on line 1", "line 4"}});
    c.push_back({"vote format reading identifiers as numbers",
                 rewrite([](Scene& s) { s.vf = "(8I1,30I1)"; }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 4"}});
    c.push_back({"four control lines",
                 [](Scene& s) {
                     writeFile(s.dir.path() / "ZELKSTRT_2006.DAT",
                               "votes.dat\nTITLE\n" + s.numbers + "\n" + s.vf + "\n");
                 },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "five"}});
    c.push_back({"blank vote file name",
                 rewrite([](Scene& s) { s.voteName = ""; }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 1"}});
    c.push_back({"a tab in line 3",
                 rewrite([](Scene& s) { s.numbers = with(s.numbers, 7, "\t"); }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 3", "nRollCalls", "tab"}});
    c.push_back({"legislator format that cannot take the items",
                 rewrite([](Scene& s) { s.lf = "(I5,1X,8I1,2I5,30F8.3)"; }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 5"}});
    c.push_back({"letters in a vote field",
                 rewrite([](Scene& s) { s.votes[3 * (8 + rollCalls + 1) + 12] = 'y'; }),
                 exitBadInput,
                 {"votes.dat", "line 4", "columns 13-13"}});
    c.push_back({"more records than 1899",
                 rewrite([](Scene& s) { s.votes = syntheticVotes(1900, rollCalls, 8); }),
                 exitLimit,
                 {"votes.dat", "1899"}});
    c.push_back({"more than 1879 legislators kept",
                 rewrite([](Scene& s) { s.votes = syntheticVotes(1880, rollCalls, 8); }),
                 exitLimit,
                 {"1879"}});
    c.push_back({"screening keeps no legislator",
                 rewrite([](Scene& s) { s.numbers = numbersLine(2, rollCalls, 2, 8, 1, 1, 99); }),
                 exitBadInput,
                 {"screening", "minVotes"}});
    c.push_back(
        {"screening keeps no roll call",
         rewrite([](Scene& s) { s.numbers = numbersLine(2, rollCalls, 2, 8, 1, 1, 5, " 0.500"); }),
         exitBadInput,
         {"screening", "roll call"}});
    c.push_back({"polarity legislator beyond the kept",
                 rewrite([](Scene& s) { s.numbers = numbersLine(2, rollCalls, 2, 8, 25); }),
                 exitBadInput,
                 {"polarityLegislator1"}});
    c.push_back({"report file cannot be created",
                 [](Scene& s) { std::filesystem::create_directory(s.dir.path() / "ZELK21.DAT"); },
                 exitOutput,
                 {"ZELK21.DAT"}});
    return c;
}

TEST(BadInput, EveryMistakeGetsAOneLineMessage) {
    for (const Case& c : cases()) {
        Scene s;
        s.write();
        c.spoil(s);
        const Outcome o = runBinary(s.dir.path());
        EXPECT_FALSE(o.signalled) << c.name;
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.stderrText;
        const auto ls = lines(o.stderrText);
        ASSERT_EQ(ls.size(), 1u) << c.name << ": '" << o.stderrText << "'";
        for (const std::string& m : c.mentions)
            EXPECT_NE(ls[0].find(m), std::string::npos) << c.name << ": " << ls[0];
    }
}

TEST(BadInput, CrLfAndHighBytesWork) {
    Scene s;
    s.write();
    std::string votes = syntheticVotes(legislators, rollCalls, 8, 1, "\r\n");
    votes[2] = static_cast<char>(0xE9);  // an accented letter in Latin-1
    votes[3] = static_cast<char>(0xC3);
    writeFile(s.dir.path() / "votes.dat", votes);
    writeFile(s.dir.path() / "ZELKSTRT_2006.DAT",
              controlText("votes.dat", s.numbers, voteFormat, legFormat, "\r\n"));
    const Outcome o = runBinary(s.dir.path());
    EXPECT_FALSE(o.signalled);
    ASSERT_EQ(o.status, 0) << o.stderrText;
    const std::string results = readFile(s.dir.path() / "ZELK25.DAT");
    EXPECT_NE(results.find(std::string("L1") + static_cast<char>(0xE9) + static_cast<char>(0xC3)),
              std::string::npos);
    EXPECT_EQ(results.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace zelk
