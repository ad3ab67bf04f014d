#pragma once
// The main public roll-call archive's tables: a votes table of many congresses and
// both chambers (congress, chamber, rollnumber, icpsr, cast_code) and its members
// table (names, parties, who is President). The votes table is read once, row by
// row, and each row goes to its chamber-session; what is kept per session is one
// small record per vote, so the cost is the sessions chosen, not the file.

#include <filesystem>
#include <string>
#include <vector>

#include "io/csv.hpp"
#include "io/import.hpp"

namespace zelk::io {

struct ArchiveRequest {
    std::filesystem::path votes;
    std::filesystem::path members;  // optional: names, parties, the President
    // Optional: the parties table (congress, chamber, party_code, party_name); its
    // names go into a party_name column after party_code.
    std::filesystem::path parties;
    // Optional: the roll-calls table (congress, chamber, rollnumber and any of date,
    // bill_number, vote_question, vote_desc); those columns go into the roll-call key
    // after rollnumber.
    std::filesystem::path rollCalls;
    CsvOptions csv;
    std::vector<long long> congresses;  // the congresses wanted; empty: every one
    std::vector<std::string> chambers;  // "House", "Senate"; empty: every chamber
    bool keepPresident = false;
    // One session wanted: without a congress (or chamber) chosen, a file that holds
    // several is refused, as the single-session import does.
    bool single = false;
};

// One chamber-session as read: the table to import, or the one-line message of the
// fault that stops this session (the others go on).
struct ArchiveSession {
    long long congress = 0;
    std::string chamber;
    long long rows = 0;  // vote rows routed to the session
    ImportTable table;
    std::string error;
    // A session of another layout, split by the values of some of its columns (--by):
    // those values, in the order of the columns; congress and chamber are then unset.
    std::vector<std::string> by;
};

// Reads the votes table once. With `single`, returns the one session or throws
// InputError as the import of one session does (several congresses or chambers
// without a choice, a congress or chamber the file does not hold, a bad field).
// Otherwise returns every chosen session that the file holds, in order of congress
// and chamber, a session with a bad row carrying its message; throws InputError
// only for a fault of the file itself (unreadable, malformed, a congress that is
// not a number, nothing chosen that the file holds). `absent` receives the chosen
// congresses the file holds no vote of.
std::vector<ArchiveSession> readArchive(const ArchiveRequest& request,
                                        std::vector<long long>* absent = nullptr);

}  // namespace zelk::io
