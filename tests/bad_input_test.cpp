// The real executable on hand-written mistakes: every one ends in a one-line
// message that names the file (and the line and field where they apply) and a
// non-zero exit status, never in a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "base/clock.hpp"
#include "base/errors.hpp"
#include "base/limits.hpp"
#include "driver/run.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using namespace zelk::testing;

// Runs the zelk executable, and in one test runZelk in-process, on spoiled, extreme or interrupted
// input and checks the exit status, the messages and the files left behind. A Scene holds a small
// valid run; a Case spoils it, and expectRefused runs the program on it and compares the result
// with what the Case expects. Processes pass through startBinary, which forks and executes, and
// then finish, which reaps the child and must come after it; runBinary joins the two with standard
// output going to a file. The kill test calls the two halves itself, because it has to read the
// console while the program is still running.
struct Outcome {
    // Also true for an exit status above 128, the value a shell or wrapper reports for a child
    // that died from a signal.
    bool signalled = false;
    // Stays -1 when the process did not exit by itself, so it cannot equal a real exit status,
    // which lies in 0 to 255.
    int status = -1;
    std::string stderrText;
    // Filled by runBinary; finish leaves it empty, since its caller may have sent standard output
    // to a pipe.
    std::string stdoutText;
    // Peak resident memory of the child as wait4 reports it, which Linux counts in kilobytes.
    long maxResidentKb = 0;
};

// Starts the program in `dir` with standard input from /dev/null, standard error to
// stderr.txt there, and standard output to `out` (a file descriptor).
// A non-zero `addressSpace` limits the program's address space to that many bytes.
pid_t startBinary(const std::filesystem::path& dir, int out, rlim_t addressSpace = 0) {
    const std::string errPath = (dir / "stderr.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Set in the child after the fork, so the test process keeps its own limit; the limit
        // survives execl and so binds the program under test.
        if (addressSpace > 0) {
            const struct rlimit limit = {addressSpace, addressSpace};
            // _exit rather than exit, so that the child does not flush stream buffers or run exit
            // handlers copied from the test process. Status 127 marks a failed set-up, and being
            // below 129 it is not taken for a signal by finish.
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both files are opened before the chdir, so a relative `dir` still leads to the right
        // stderr.txt. The program itself then finds its control file by name in its working
        // directory.
        if (in < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execl(ZELK_BINARY, ZELK_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Only the parent gets here, as the child either becomes the program or leaves through _exit.
    // The caller still owns its copy of `out` and has to close it, and has to reap the pid through
    // finish.
    return pid;
}

// Blocks until the child ends, then reads the stderr.txt that startBinary had it write in the same
// `dir`. Reading after the wait means that the text is complete.
Outcome finish(const std::filesystem::path& dir, pid_t pid) {
    int raw = 0;
    struct rusage usage {};
    // A signal arriving in the test process can interrupt the wait before the child has ended, so
    // the call is repeated for that error alone.
    while (::wait4(pid, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    Outcome o;
    o.signalled = WIFSIGNALED(raw) || (WIFEXITED(raw) && WEXITSTATUS(raw) > 128);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.stderrText = readFile(dir / "stderr.txt");
    o.maxResidentKb = usage.ru_maxrss;
    return o;
}

// Standard output goes to a file and not to a pipe, so the child cannot block on a full pipe while
// this function waits for it to end.
Outcome runBinary(const std::filesystem::path& dir, rlim_t addressSpace = 0) {
    const std::string outPath = (dir / "stdout.txt").string();
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = startBinary(dir, out, addressSpace);
    ::close(out);
    Outcome o = finish(dir, pid);
    o.stdoutText = readFile(dir / "stdout.txt");
    return o;
}

// These sizes are repeated as literals elsewhere: the 30 in both formats, polarity legislator 25
// as one too many, and the count line "   24   30" in the fault test. Change them together.
const int legislators = 24;
const int rollCalls = 30;
// One record is 8 identifier characters and 30 one-digit votes, 38 columns in all, with vote k in
// column 8 + k. The column numbers expected in the messages below follow from this.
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
    // The votes go to votes.dat whatever voteName says. A case can therefore point the control
    // file at another name while the valid vote file stays in place.
    void write() {
        writeFile(dir.path() / "ZELKSTRT_2006.DAT", controlText(voteName, numbers, vf, lf));
        writeFile(dir.path() / "votes.dat", votes);
    }
};

// Overwrites `text` onto the line from a column counted from 1, leaving the length alone unless
// the text runs past the end. For example, column 36 with "0.0.25" replaces columns 36 to 41.
std::string with(std::string line, int column, const std::string& text) {
    // A shorter line is first padded with blanks, as replace needs its start inside the string:
    // six characters at column 36 need a length of 36 - 1 + 6 = 41.
    if (line.size() < static_cast<size_t>(column - 1 + text.size()))
        line.resize(column - 1 + text.size(), ' ');
    line.replace(column - 1, text.size(), text);
    return line;
}

// A change of the files' contents: applied, then the files are written again.
std::function<void(Scene&)> rewrite(std::function<void(Scene&)> change) {
    // `change` is captured by value because the returned function is stored in a Case and called
    // long after the argument is gone.
    return [change](Scene& s) {
        change(s);
        s.write();
    };
}

// A bad input: how the files are spoiled, the status, the texts the first stderr
// line must hold, and what else a case checks (the files afterwards, more lines).
struct Case {
    std::string name;
    std::function<void(Scene&)> spoil;
    int status;
    std::vector<std::string> mentions;
    // Runs last, with the scene as `spoil` left it, so it can compare files with s.votes or the
    // control lines after the change. Null means no further check.
    std::function<void(Scene&, const Outcome&)> check = nullptr;
    // The number of lines expected on stderr. `mentions` is looked up in the first line alone, so
    // it has to be at least 1.
    size_t stderrLines = 1;
};

// The one runner of every table of bad inputs: each case on a fresh scene, the run
// as a process, never a signal, the status, the number of stderr lines, the texts,
// nothing that garbles a terminal (no control byte, no raw CR), then its own check.
void expectRefused(const std::vector<Case>& table) {
    for (const Case& c : table) {
        Scene s;
        // The valid files are written before the case spoils them, so a case that touches one file
        // can rely on the other being there.
        s.write();
        c.spoil(s);
        const Outcome o = runBinary(s.dir.path());
        EXPECT_FALSE(o.signalled) << c.name;
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.stderrText;
        const auto ls = lines(o.stderrText);
        // ASSERT returns from the function, so a wrong number of lines ends the table here and
        // later cases do not run. It has to be fatal because ls[0] below needs a first line.
        ASSERT_EQ(ls.size(), c.stderrLines) << c.name << ": '" << o.stderrText << "'";
        for (const std::string& m : c.mentions)
            EXPECT_NE(ls[0].find(m), std::string::npos) << c.name << ": " << ls[0];
        for (char ch : o.stderrText) {
            // The cast keeps bytes of 128 and above, such as those of UTF-8 text, from turning
            // negative where char is signed and failing the comparison.
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 32)
                << c.name << ": byte " << static_cast<int>(ch);
        }
        if (c.check) c.check(s, o);
    }
}

// Covers the control file and its five lines, the vote file, the screening and one report file.
// Cases made with rewrite change a Scene member and write both files again; the others act on the
// files directly, because the fault cannot be expressed through those members.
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
                            "minVotes", "minorityCutoff",      "maxSharpenWindow"};
    const int columns[9] = {5, 10, 15, 20, 25, 30, 35, 41, 46};
    for (int f = 0; f < 9; ++f) {
        // The cutoff is a decimal number and not an integer, so it has its own two cases after
        // this loop.
        if (f == 7) continue;
        for (const std::string bad : {"x", "."}) {
            const int col = columns[f];
            c.push_back({std::string(names[f]) + " holds '" + bad + "'",
                         rewrite([col, bad](Scene& s) { s.numbers = with(s.numbers, col, bad); }),
                         exitBadInput,
                         {"ZELKSTRT_2006.DAT", "line 3", names[f]}});
        }
    }
    // The text fills the whole field, columns 36 to 41, so the fault stays within the cutoff and
    // the message has to name that field.
    c.push_back({"cutoff with two decimal points",
                 rewrite([](Scene& s) { s.numbers = with(s.numbers, 36, "0.0.25"); }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 3", "minorityCutoff"}});
    c.push_back({"cutoff with a letter",
                 rewrite([](Scene& s) { s.numbers = with(s.numbers, 36, " 0.0x5"); }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT", "line 3", "minorityCutoff"}});
    // Values below 1 are bad input, while 26 is well formed but above what the program can hold,
    // which has a status of its own.
    for (const auto& [value, status] :
         std::vector<std::pair<int, int>>{{0, exitBadInput}, {-2, exitBadInput}, {26, exitLimit}}) {
        // A structured binding cannot be captured by a lambda before C++20, so the value is copied
        // to a plain variable first. The same goes for `f` in the format cases below.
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
    // One more than the limit that the message must state. The cases for nIdChars (100 against 99)
    // and for vote records (1900 against 1899) are built the same way.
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
    // Only the name in the control file changes; votes.dat is still there, so the message must
    // come from the name that was asked for.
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
    // Column 7 lies in the second field, columns 6 to 10, which is why nRollCalls is the name
    // expected.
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
    // The last argument asks for at least 99 votes, and with 30 roll calls no legislator can have
    // cast that many.
    c.push_back({"screening keeps no legislator",
                 rewrite([](Scene& s) { s.numbers = numbersLine(2, rollCalls, 2, 8, 1, 1, 99); }),
                 exitBadInput,
                 {"screening", "minVotes"}});
    // One half is the largest share a minority can have, so as a cutoff it is expected to leave no
    // roll call. The leading blank fills the six-column field.
    c.push_back(
        {"screening keeps no roll call",
         rewrite([](Scene& s) { s.numbers = numbersLine(2, rollCalls, 2, 8, 1, 1, 5, " 0.500"); }),
         exitBadInput,
         {"screening", "roll call"}});
    // 25 is one past the 24 legislators of the scene.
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
    expectRefused(cases());
}

// The second round of bad inputs, one group per kind of fault: input files that the
// run would overwrite, report files that cannot all be created, lines that cannot
// be read as records, the limit of kept legislators, and readings that the record
// format rules allow but that are said as warnings.

const std::string earlier = "AN EARLIER RUN'S FILE\n";

// Leaves known text in the three report files, so that a case can tell whether a refused run
// emptied or replaced them.
void earlierRun(Scene& s) {
    for (const char* f : {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})
        writeFile(s.dir.path() / f, earlier);
}

// Makes a check that `file` still has the expected contents. `want` is called at check time with
// the spoiled scene, so a case that changed s.votes is compared with the changed text.
std::function<void(Scene&, const Outcome&)> holds(const std::string& file,
                                                  std::function<std::string(Scene&)> want) {
    return [file, want](Scene& s, const Outcome&) {
        EXPECT_EQ(readFile(s.dir.path() / file), want(s)) << file << " was changed";
    };
}

// Makes a check that the refused run left none of these files behind, not even an empty one.
std::function<void(Scene&, const Outcome&)> absent(std::vector<std::string> files) {
    return [files](Scene& s, const Outcome&) {
        for (const std::string& f : files)
            EXPECT_FALSE(std::filesystem::exists(s.dir.path() / f)) << f << " was created";
    };
}

// Lines of the vote file, changed one by one, then joined again.
std::string eachLine(const std::string& text, std::function<std::string(int, std::string)> f) {
    // `f` gets line numbers counted from 1, like those in the program's messages, and every line
    // comes back ended by a line feed.
    std::string out;
    int n = 0;
    for (const std::string& line : lines(text)) out += f(++n, line) + "\n";
    return out;
}

// Uses the same runner as the first table, but many cases also look at the files afterwards,
// because a run can report the right fault and still have destroyed its input. The cases with
// exitNormal are not refusals: the run completes and the one stderr line is a warning.
std::vector<Case> secondRound() {
    namespace fs = std::filesystem;
    std::vector<Case> c;
    const auto votesOf = [](Scene& s) { return s.votes; };

    // Control line 1 names a file the run writes: refused before any file is made.
    c.push_back({"line 1 names ZELK25.DAT",
                 [](Scene& s) {
                     s.voteName = "ZELK25.DAT";
                     s.write();
                     // The votes must really be under the report file's name, or the run could
                     // stop for a missing vote file instead.
                     writeFile(s.dir.path() / "ZELK25.DAT", s.votes);
                 },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT line 1", "vote file ZELK25.DAT is the report file ZELK25.DAT"},
                 [votesOf](Scene& s, const Outcome& o) {
                     holds("ZELK25.DAT", votesOf)(s, o);
                     absent({"ZELK21.DAT", "ZELK23.DAT"})(s, o);
                 }});
    // The names differ as text, so a plain comparison with "ZELK23.DAT" would not find the clash,
    // and opening the report file would empty the votes.
    c.push_back({"line 1 names ZELK23.DAT spelled otherwise",
                 [](Scene& s) {
                     s.voteName = "./ZELK23.DAT";
                     s.write();
                     writeFile(s.dir.path() / "ZELK23.DAT", s.votes);
                 },
                 exitBadInput,
                 {"line 1", "./ZELK23.DAT is the report file ZELK23.DAT", "another name"},
                 holds("ZELK23.DAT", votesOf)});
    // No file of that name exists yet, so the clash has to be found from the path and not from an
    // existing file.
    c.push_back({"line 1 names ZELK21.DAT by its full path, not yet there",
                 [](Scene& s) {
                     s.voteName = (s.dir.path() / "ZELK21.DAT").string();
                     s.write();
                 },
                 exitBadInput,
                 {"line 1", "is the report file ZELK21.DAT"},
                 absent({"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})});
    c.push_back({"line 1 names a link to ZELK25.DAT",
                 [](Scene& s) {
                     // The old votes.dat has to go first, as create_symlink fails when the name is
                     // taken. The link's relative target is resolved in the link's own directory.
                     fs::remove(s.dir.path() / "votes.dat");
                     writeFile(s.dir.path() / "ZELK25.DAT", s.votes);
                     fs::create_symlink("ZELK25.DAT", s.dir.path() / "votes.dat");
                 },
                 exitBadInput,
                 {"line 1", "votes.dat is the report file ZELK25.DAT", "another name"},
                 holds("ZELK25.DAT", votesOf)});
    // Two names for one file with no link to follow: neither path leads to the other, yet emptying
    // ZELK21.DAT would empty votes.dat.
    c.push_back({"line 1 names a hard link of ZELK21.DAT",
                 [](Scene& s) {
                     fs::create_hard_link(s.dir.path() / "votes.dat", s.dir.path() / "ZELK21.DAT");
                 },
                 exitBadInput,
                 {"line 1", "votes.dat is the report file ZELK21.DAT"},
                 holds("votes.dat", votesOf)});
    // The control file needs the same protection as the votes: creating ZELK23.DAT through the
    // link would overwrite it. The expected text is built again from the scene's unchanged
    // members.
    c.push_back(
        {"a report file is a link to the control file",
         [](Scene& s) { fs::create_symlink("ZELKSTRT_2006.DAT", s.dir.path() / "ZELK23.DAT"); },
         exitBadInput,
         {"report file ZELK23.DAT", "is the control file ZELKSTRT_2006.DAT"},
         holds("ZELKSTRT_2006.DAT",
               [](Scene& s) { return controlText(s.voteName, s.numbers, s.vf, s.lf); })});

    // A report file cannot be created: the others are not emptied (nor left behind).
    c.push_back({"ZELK25.DAT is a directory after an earlier run",
                 [](Scene& s) {
                     // All three files get the earlier text, then the last is replaced by a
                     // directory. A run that emptied each file as it opened it would have lost the
                     // first two before failing on the third.
                     earlierRun(s);
                     fs::remove(s.dir.path() / "ZELK25.DAT");
                     fs::create_directory(s.dir.path() / "ZELK25.DAT");
                 },
                 exitOutput,
                 {"cannot create report file ZELK25.DAT", "directory"},
                 [](Scene& s, const Outcome& o) {
                     holds("ZELK21.DAT", [](Scene&) { return earlier; })(s, o);
                     holds("ZELK23.DAT", [](Scene&) { return earlier; })(s, o);
                 }});
    // Here nothing existed before, so the refused run must also take away, or not create, the
    // report files that could have been made.
    c.push_back({"ZELK23.DAT is a directory, no earlier run",
                 [](Scene& s) { fs::create_directory(s.dir.path() / "ZELK23.DAT"); },
                 exitOutput,
                 {"cannot create report file ZELK23.DAT"},
                 absent({"ZELK21.DAT", "ZELK25.DAT"})});

    // Lines that cannot be read as records. Memory stays bounded on a line without end.
    const auto bounded = [](Scene&, const Outcome& o) {
        // The limit is 200 MB in kilobytes. Reading /dev/zero up to a line end that does not come
        // would pass it, whereas stopping at 2000000 characters stays far below.
        EXPECT_LT(o.maxResidentKb, 200 * 1024)
            << "resident memory grew to " << o.maxResidentKb << " KB";
    };
    c.push_back({"the vote file is /dev/zero",
                 rewrite([](Scene& s) { s.voteName = "/dev/zero"; }),
                 exitBadInput,
                 {"vote file /dev/zero line 1 is longer than 2000000 characters"},
                 bounded});
    c.push_back({"a vote file of 3 MB without a line end",
                 rewrite([](Scene& s) { s.votes = std::string(3000000, '1'); }),
                 exitBadInput,
                 {"vote file votes.dat line 1 is longer than 2000000 characters"},
                 bounded});
    c.push_back({"a line of 3 MB after four records",
                 rewrite([](Scene& s) {
                     s.votes = syntheticVotes(4, rollCalls, 8) + std::string(3000000, '6') + "\n" +
                               syntheticVotes(legislators, rollCalls, 8);
                 }),
                 exitBadInput,
                 {"vote file votes.dat line 5 is longer than 2000000 characters"},
                 bounded});
    c.push_back({"the control file is a link to /dev/zero",
                 [](Scene& s) {
                     std::filesystem::remove(s.dir.path() / "ZELKSTRT_2006.DAT");
                     std::filesystem::create_symlink("/dev/zero",
                                                     s.dir.path() / "ZELKSTRT_2006.DAT");
                 },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT line 1 is longer than 2000000 characters"},
                 [bounded](Scene& s, const Outcome& o) {
                     bounded(s, o);
                     absent({"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})(s, o);
                 }});
    c.push_back({"a UTF-8 byte-order mark before the vote file",
                 rewrite([](Scene& s) { s.votes = "\xEF\xBB\xBF" + s.votes; }),
                 exitBadInput,
                 {"vote file votes.dat line 1 begins with a UTF-8 byte-order mark"}});
    c.push_back({"a UTF-8 byte-order mark before the control file",
                 [](Scene& s) {
                     writeFile(s.dir.path() / "ZELKSTRT_2006.DAT",
                               "\xEF\xBB\xBF" + controlText(s.voteName, s.numbers, s.vf, s.lf));
                 },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT line 1 begins with a UTF-8 byte-order mark"},
                 absent({"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})});
    c.push_back({"control file with CR line ends",
                 [](Scene& s) {
                     writeFile(s.dir.path() / "ZELKSTRT_2006.DAT",
                               controlText(s.voteName, s.numbers, s.vf, s.lf, "\r"));
                 },
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT line 1", "carriage return", "no line feed at all",
                  "uses CR line ends"}});
    // The 8 + 30 = 38 columns of the first record are followed directly by the carriage return,
    // hence column 39.
    c.push_back(
        {"vote file with CR line ends",
         rewrite([](Scene& s) { s.votes = syntheticVotes(legislators, rollCalls, 8, 1, "\r"); }),
         exitBadInput,
         {"vote file votes.dat line 1", "column 39", "uses CR line ends"}});
    // The length 14 is given because the constructor would otherwise stop at the NUL: 9 characters
    // of "votes.dat", the NUL in column 10, then 4 of ".old".
    c.push_back({"a NUL byte inside the vote file name",
                 rewrite([](Scene& s) { s.voteName = std::string("votes.dat\0.old", 14); }),
                 exitBadInput,
                 {"ZELKSTRT_2006.DAT line 1", "NUL byte (byte 0) in column 10"}});

    // The limit of kept legislators names both files.
    c.push_back({"more than 1879 legislators kept",
                 rewrite([](Scene& s) { s.votes = syntheticVotes(1880, rollCalls, 8); }),
                 exitLimit,
                 {"screening kept 1880 legislators", "limit of 1879", "vote file votes.dat",
                  "ZELKSTRT_2006.DAT line 3"}});

    // Kept as read, with one warning each on stderr and in the log.
    const auto logged = [](const std::string& text) {
        // The same text is looked for twice, under the log's prefix in ZELK23.DAT and under the
        // console prefix on stderr, each up to its line feed, so a longer or cut message does not
        // match.
        return [text](Scene& s, const Outcome& o) {
            EXPECT_NE(readFile(s.dir.path() / "ZELK23.DAT").find(" WARNING: " + text + "\n"),
                      std::string::npos)
                << "no warning line in ZELK23.DAT";
            EXPECT_NE(o.stderrText.find("zelk: warning: " + text + "\n"), std::string::npos);
        };
    };
    c.push_back({"vote records shorter than the format reads",
                 rewrite([](Scene& s) {
                     s.votes = eachLine(s.votes, [](int n, std::string line) {
                         return n == 3 || n == 7 ? line.substr(0, line.size() - 4) : line;
                     });
                 }),
                 exitNormal,
                 {"vote file votes.dat: 2 lines end before the last column"},
                 logged("vote file votes.dat: 2 lines end before the last column that the vote "
                        "record format reads (the first is line 3); the missing columns read as "
                        "no vote")});
    c.push_back({"vote records longer than the format reads",
                 rewrite([](Scene& s) {
                     s.votes = eachLine(s.votes, [](int n, std::string line) {
                         return n == 5 ? line + "  16" : n == 6 ? line + "   " : line;
                     });
                 }),
                 exitNormal,
                 {"vote file votes.dat: 1 line holds text after"},
                 logged("vote file votes.dat: 1 line holds text after the last column that the "
                        "vote record format reads (the first is line 5); that text is not read")});
    // The last vote column in a field of 11: 10, and the ends of the 32-bit range.
    const auto wideLast = [](std::map<int, std::string> codes) {
        return rewrite([codes](Scene& s) {
            // The first 8 + 29 = 37 columns stay as they were, and the last vote moves into
            // columns 38 to 48. Eleven characters just hold "-2147483648", the longest code used.
            s.vf = "(8A1,29I1,I11)";
            s.votes = eachLine(s.votes, [codes](int n, std::string line) {
                std::string last(1, line.back());
                if (codes.count(n)) last = codes.at(n);
                line.pop_back();
                // Right-aligns the code in its field: the usual single digit gets 10 blanks before
                // it. A code longer than 11 characters would make the unsigned subtraction wrap
                // round.
                return line + std::string(11 - last.size(), ' ') + last;
            });
        });
    };
    // Kept as read, such codes are votes cast that are neither yea nor nay; here they
    // reach the fit of roll call 30, and its consistency check stops the run.
    c.push_back({"vote codes outside 0-9",
                 wideLast({{4, "10"}, {9, "2147483647"}, {12, "-2147483648"}}),
                 exitConsistency,
                 {"3 vote codes lie outside 0-9"},
                 logged("vote file votes.dat: 3 vote codes lie outside 0-9 (the first is 10, "
                        "record 4 from line 4, vote column 30); screening counts such a code as no "
                        "vote and keeps it as read"),
                 2});
    // One more than the largest 32-bit signed integer, 2147483647, which the case above still
    // accepts as a code. This one cannot be stored, so it is an error and not a warning.
    c.push_back({"a vote code beyond the 32-bit range",
                 wideLast({{4, "2147483648"}}),
                 exitBadInput,
                 {"vote file votes.dat line 4, columns 38-48", "outside the integer range"}});
    return c;
}

TEST(BadInput, SecondRoundRefusedOrWarnedAndNoFileDestroyed) {
    expectRefused(secondRound());
}

// A clock that works for the first readings and then fails with the given exception.
template <class E>
class FailingClock : public Clock {
  public:
    // `good` is the number of readings that succeed: with 3, the fourth call throws.
    explicit FailingClock(int good) : good_(good) {}
    ClockReading now() const override {
        if (calls_++ >= good_) {
            // Decided at compile time because std::bad_alloc takes no message, so the first branch
            // would not compile for it.
            if constexpr (std::is_constructible_v<E, const char*>)
                throw E("a fault planted by the test");
            else
                throw E();
        }
        return ClockReading{2006, 3, 7, 14, 5, 9, 37};
    }

  private:
    int good_;
    // Mutable because now() is const in the Clock interface but has to count its calls.
    mutable int calls_ = 0;
};

// Faults of the program itself, thrown mid-run after the report files are open:
// each ends in its own status and one line, and what was reported stays.
TEST(TopOfTheRun, EveryExceptionEndsInItsOwnStatus) {
    struct Fault {
        // A function that makes the clock, not the clock itself: the initializer list copies its
        // elements, and a unique_ptr member could not be copied.
        std::function<std::unique_ptr<Clock>()> clock;
        int status;
        std::string message;
    };
    const std::vector<Fault> faults = {
        {[] { return std::make_unique<FailingClock<std::logic_error>>(3); }, exitInternal,
         "zelk: internal error (a fault planted by the test); please report it, with the "
         "control file and the vote file of this run\n"},
        {[] { return std::make_unique<FailingClock<std::bad_alloc>>(3); }, exitMemory,
         "zelk: out of memory\n"},
    };
    for (const Fault& f : faults) {
        Scene s;
        s.write();
        // Held here for the whole iteration because the options take only a raw pointer to it.
        const auto clock = f.clock();
        std::ostringstream console, errors;
        RunOptions options;
        options.workDir = s.dir.path();
        options.seed = 4242;
        options.console = &console;
        options.errors = &errors;
        options.clock = clock.get();
        // Called in this process and not through runBinary, since a planted clock cannot be handed
        // to a separate executable.
        EXPECT_EQ(runZelk(options), f.status);
        EXPECT_EQ(errors.str(), f.message);
        EXPECT_NE(readFile(s.dir.path() / "ZELK23.DAT").find("   24   30"), std::string::npos)
            << "the count line written before the fault is lost";
    }
    // A full memory and a report file that cannot be written must be distinguishable to a calling
    // script.
    EXPECT_NE(exitMemory, exitOutput);
}

// Out of memory as a user meets it: a vote file at the table limits (160 MB of vote
// codes) read with 150 MB of address space. The sanitizers reserve far more address
// space than that for themselves, so their build skips this case.
TEST(TopOfTheRun, OutOfMemoryHasItsOwnStatus) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#else
    Scene s;
    // The vote format below spells out 21011, so it has to follow maxRollCalls if that limit
    // changes.
    s.numbers = numbersLine(2, maxRollCalls, 2, 8);
    s.vf = "(8A1,21011I1)";
    s.votes = syntheticVotes(maxLegislatorsRead, maxRollCalls, 8);
    s.write();
    // 150 << 20 is 157286400 bytes. The table at its limits has 1899 * 21011 = 39899889 codes,
    // about 159.6 million bytes at 4 bytes each, so the codes alone do not fit.
    const Outcome o = runBinary(s.dir.path(), rlim_t{150} << 20);
    EXPECT_FALSE(o.signalled);
    EXPECT_EQ(o.status, exitMemory) << o.stderrText;
    EXPECT_EQ(o.stderrText, "zelk: out of memory\n");
#endif
}

// A run killed halfway (SIGKILL, so nothing of the program runs after it) leaves in
// its report files every line that had reached the console, since each line is
// written through before the next is formed and, for a line that goes to both,
// the files are written first.
TEST(WrittenAsTheyHappen, AKilledRunKeepsEveryLineTheConsoleShowed) {
    TempDir dir;
    zelk::testing::copyGoldenCase("senate109-2d", dir.path(), "examples/senate109-2d/s109.dat");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child writes its console into the pipe. The parent has to close its own copy of the
    // write end afterwards, or the read loop below would not see the end of the stream.
    const pid_t pid = startBinary(dir.path(), pipeFds[1]);
    ::close(pipeFds[1]);

    // Read the console until the fifth legislator pass of ten, then kill the run.
    std::string console;
    int legislatorPasses = 0;
    bool killed = false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        // An interrupted read is not the end of the stream; any other error, or 0 once the writer
        // is gone, ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The search starts at the newly read part, so a marker from an earlier read is not
        // counted twice. This relies on a marker not being split between two reads, which holds
        // while the console arrives in whole lines.
        const size_t from = console.size();
        console.append(buf, static_cast<size_t>(n));
        for (size_t at = console.find("    LEGISLATORS", from); at != std::string::npos;
             at = console.find("    LEGISLATORS", at + 1))
            ++legislatorPasses;
        // The loop keeps reading after the kill, so lines still waiting in the pipe are checked
        // against the files too. The flag keeps the signal from being sent again.
        if (!killed && legislatorPasses >= 5) {
            ::kill(pid, SIGKILL);
            killed = true;
            // The console comes a line at a time (a block-buffered one would stop
            // in the middle of a line).
            EXPECT_EQ(console.back(), '\n') << "the console arrived in blocks";
        }
    }
    ::close(pipeFds[0]);
    const Outcome o = finish(dir.path(), pid);
    // A run that finished by itself would prove nothing about interrupted output, so both
    // conditions are fatal.
    ASSERT_TRUE(killed) << "the run ended before its fifth legislator pass: " << o.stderrText;
    ASSERT_TRUE(o.signalled) << "the run was not killed (status " << o.status << ")";

    std::string files;
    // The line feed before each file lets its first line match as well, since the search below
    // looks for a line with a line feed on both sides.
    for (const char* f : {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})
        files += "\n" + readFile(dir.path() / f);
    const std::vector<std::string> shown = lines(console);
    // Only the complete lines; the timing lines and the coordinate means are console only.
    const size_t complete =
        console.empty() || console.back() == '\n' ? shown.size() : shown.size() - 1;
    // Counts the lines really compared; the final check on it keeps the test from passing when
    // nearly everything was skipped or the console was almost empty.
    size_t checked = 0;
    for (size_t k = 0; k < complete; ++k) {
        const std::string& line = shown[k];
        if (line.rfind(" DATA ", 0) == 0 || line.rfind(" CLEAN ", 0) == 0 ||
            line.rfind(" EIGENV ", 0) == 0 || line.rfind(" COORDINATE MEANS", 0) == 0)
            continue;
        ++checked;
        // The check goes one way: the files may hold more than the console showed, but each
        // compared console line must be in one of them whole.
        EXPECT_NE(files.find("\n" + line + "\n"), std::string::npos)
            << "console line " << k + 1 << " is in no report file: '" << line << "'";
    }
    EXPECT_GT(checked, 60u);
}

// The counterpart to the refusals: CR LF line ends and bytes outside ASCII are accepted, and the
// identifier bytes come out unchanged.
TEST(BadInput, CrLfAndHighBytesWork) {
    Scene s;
    s.write();
    std::string votes = syntheticVotes(legislators, rollCalls, 8, 1, "\r\n");
    // Columns 3 and 4 of the first identifier. The bytes E9 C3 are not valid UTF-8, so they come
    // through only if the program copies identifiers as plain bytes.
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
    // The carriage returns of the input must be dropped with the line ends and not carried into
    // the results.
    EXPECT_EQ(results.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace zelk
