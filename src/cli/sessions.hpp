#pragma once
// Many chamber-sessions of the archive's layout in one command: the votes table read
// once and split, every session scaled in its own run folder OUT/<congress>-<chamber>/
// (side by side, one session per worker, the largest first, each run on one
// thread), and beside them the sessions' summary (sessions.csv), their tables one
// after another (legislators.csv, rollcalls.csv) and one page over time
// (index.html). With --align the joined legislators table also holds every
// session's positions carried into one frame per chamber (cli/session_alignment.hpp).
//
// Seeds: session (congress c, chamber k) runs with the seed
//     1 + (S - 1 + 1000 c + k) mod 2147483646,   k = 1 House, 2 Senate, 3 other,
// where S is --seed (or the clock's seed when none is given); sessions.csv prints
// each. `zelk run OUT/<c>-<k>` with that seed, or a single-session `zelk fit` with
// it, gives the same files again.
//
// The long layout splits into sessions with --by COLUMN[,COLUMN]: one session per
// distinct value (or values) of those columns, in sorted order (each column by number
// when every value in it is a number, else by text), named in the tables as the
// table names the columns. Such a session runs with the seed
//     1 + (S - 1 + h) mod 2147483646,
// where h is the 64-bit FNV-1a hash of the session's values, each followed by a zero
// byte, taken mod 2147483646: it depends on the session's own values only, not on
// the other sessions or the threads. A fit of the session's rows alone with that seed
// gives the same tables.
//
// Rerunning a command goes on where a stopped one ended: a session whose folder holds
// a finished run (its run digest intact) made from the same imported files and
// report choice, and with the same seed when --seed names one, is kept as it is;
// sessions.csv marks it "already done" (column skipped) with the figures read back
// from that run. A folder is replaced only by a run that finished.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/session_alignment.hpp"
#include "io/import.hpp"

namespace zelk::cli {

struct SessionsRequest {
    io::ImportOptions import;           // the tables and the settings of every session's run
    std::vector<long long> congresses;  // empty: every congress of the votes table
    std::vector<std::string> chambers;  // empty: every chamber
    // The long layout: the columns whose values name the sessions (--by); empty for the
    // archive's layout.
    std::vector<std::string> by;
    std::filesystem::path out;
    int64_t seed = 0;
    bool haveSeed = false;
    unsigned threads = 0;  // sessions at once; 0: every core the process may use
    bool quiet = false;
    bool force = false;
    bool noReport = false;
    std::string leftParty;  // party code placed on the negative side of dimension 1
    bool align = false;     // the sessions carried into one frame per chamber
    AlignmentChoice alignment;
    // The names of the files a run folder holds, as the single-session fit writes them.
    std::vector<std::string> runFileNames;
};

// The session seed of the rule above.
int64_t sessionSeed(int64_t seed, long long congress, const std::string& chamber);

// The seed of a --by session with the values `values` (the rule above).
int64_t keyedSessionSeed(int64_t seed, const std::vector<std::string>& values);

// "80-118", "93,95,110-118": the congresses, in the order given, each once. Throws
// InputError naming --congress for anything else.
std::vector<long long> parseCongressList(const std::string& text);
// "House,Senate", in any case: the chambers as the archive spells them. Throws
// InputError naming --chamber for any other.
std::vector<std::string> parseChamberList(const std::string& text);

// Runs the request; returns the exit status (0 when every session ended normally or
// with its row in sessions.csv saying why it stopped). Throws InputError or
// RunError for a fault of the tables or the output folder.
int runSessions(const SessionsRequest& request, std::ostream& err);

// The name of the overview page beside the sessions.
inline constexpr const char* sessionsPageName = "index.html";

}  // namespace zelk::cli
