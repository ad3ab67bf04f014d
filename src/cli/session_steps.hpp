#pragma once
// The steps of one session of a many-session fit, shared by the run on local workers
// (sessions.cpp) and by the planned tasks and their collection (session_plans.cpp):
// a session's import staged in a folder of its own, the check that its folder already
// holds the same finished run, the run of the staged import and its swap into place,
// and the tables and page made of every session's row.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/sessions.hpp"
#include "io/voteview.hpp"

namespace zelk::cli {

// What tells a session from the others of its command: the names of the columns that
// key it, as the user's table names them (congress and chamber for the archive's
// layout), and this session's values of them. The tables beside the sessions start
// with these columns, the index page draws the sessions over the first, and the
// session's folder is named from the values.
struct SessionKey {
    std::vector<std::string> columns;
    std::vector<std::string> values;
};

// The key of one chamber-session of the archive's layout.
SessionKey archiveSessionKey(long long congress, const std::string& chamber);

// What sessions.csv says of one session.
struct SessionRow {
    SessionKey key;
    // The archive's chamber-session (its seed rule and chains go by these); 0 and
    // empty for a session of another layout.
    long long congress = 0;
    std::string chamber;
    std::string folder;
    int legislatorsRead = 0, legislatorsKept = 0, rollCallsRead = 0, rollCallsKept = 0;
    int errors = 0, votes = 0;
    float classified = 0, apre = 0;
    int64_t seed = 0;
    double seconds = 0;
    std::string polarity, polarityRule;
    std::string party[2], partyName[2];
    std::vector<double> median[2];
    double distance = NAN;
    std::string status;
    bool ok = false;
    bool skipped = false;  // its folder already held this run (same votes and settings)
    size_t cells = 0;
};

// The file a session's folder keeps once its run has finished there: the hash of
// each file the import wrote (the votes and settings the run was made from), whether
// the folder holds the report page, then the seed, the seconds the session took and
// the run digest. A rerun that imports the same files keeps the folder as it is.
inline constexpr const char* sessionInputName = "ZELK.SESSION";

// The lines of the session file that name the run's input, from the import staged in
// `stage`: each file's hash, and whether the folder gets the report page.
std::string sessionInput(const std::filesystem::path& stage, bool report);

// The rows of the sessions read, before any has run: key, folder, seed, sizes, and
// the message of a session the reading stopped. Folders that hold files zelk did not
// write are refused unless q.force.
std::vector<SessionRow> sessionRows(const SessionsRequest& q,
                                    const std::vector<io::ArchiveSession>& sessions,
                                    int64_t baseSeed);

// Names the rows' folders from their keys, one folder per session: the values joined
// by '-', accents dropped, every character but A-Z a-z 0-9 . _ - made '_', a leading
// '.' made '_' (no hidden folder, never "." or ".."), at most 80 characters. Names
// are told apart without regard to case, so that the folders survive a copy onto a
// file system that ignores it; none is the name of a file beside the sessions. A
// session whose values are already such a name keeps it; the others take that name
// in their order, or when it is taken, the name followed by _2, _3, ... (the first
// free).
void nameSessionFolders(std::vector<SessionRow>& rows);

// The row positions, the largest session (legislators x roll calls) first.
std::vector<size_t> largestFirst(const std::vector<SessionRow>& rows);

// Imports session `s` into `stage` (replaced) with the request's settings and its
// polarity rule; the table is released once written. Sets the row's polarity and
// rule; returns the input lines of its session file. Throws for a fault.
std::string stageSession(const SessionsRequest& q, io::ArchiveSession& s, SessionRow& row,
                         const std::filesystem::path& stage);

// Whether OUT/<folder> already holds a finished run made from `input` (and with the
// row's seed when `checkSeed`): then the row takes its figures, seed and seconds and
// is marked skipped, and the folder is left as it is.
bool alreadyDone(const std::filesystem::path& out, bool checkSeed, SessionRow& row,
                 const std::string& input);

// Runs the import staged in `stage` on one thread with the row's seed, writes its
// tables (and report page unless `noReport`) and session file, and puts the folder in
// place of OUT/<folder>; the row's seconds count from `start`. A run that stops leaves the old
// folder and the row says why. `folderFiles` are the names zelk writes in a session folder. Throws
// for a fault of the output.
void runStaged(const std::filesystem::path& out, const std::filesystem::path& stage, bool noReport,
               const std::vector<std::string>& folderFiles, const std::string& input,
               SessionRow& row, std::chrono::steady_clock::time_point start);

// The folder files of a request: the names of a run folder and the session file.
std::vector<std::string> sessionFolderFiles(const SessionsRequest& q);

// Reads the sessions of the request from the votes table (once), after checking the
// settings and that the files beside the sessions may be written; says on `err` what
// was read (unless q.quiet).
std::vector<io::ArchiveSession> readSessions(const SessionsRequest& q, std::ostream& err);

// The files beside the sessions: sessions.csv, the joined legislators.csv and
// rollcalls.csv and the page index.html, each replaced whole. With `align` (--align:
// the request's alignment), the sessions are carried into one frame per chamber from
// their legislators tables: the joined legislators.csv takes aligned1 ... alignedD and
// sessions.csv each link's columns.
void writeOverview(const std::filesystem::path& out, const std::vector<SessionRow>& rows, int dims,
                   bool partyNames, const AlignmentChoice* align = nullptr);

// The names of the files writeOverview writes.
const std::vector<std::string>& overviewFileNames();

// `x` with at most `decimals` decimals, trailing zeros dropped, never "-0"; empty when
// not finite.
std::string sessionNumber(double x, int decimals);

// The base seed of a request: --seed, or one from the clock.
int64_t baseSeedOf(const SessionsRequest& q);

}  // namespace zelk::cli
