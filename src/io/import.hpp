#pragma once
// Import: the field's vote tables (CSV) into a run directory. Writes the vote file
// (ASCII identifiers in a width computed from the data, one digit per roll call),
// the control file and the two key tables that map every vote-file row and column
// back to the user's identifiers, names and parties.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/limits.hpp"
#include "io/csv.hpp"

namespace zelk::io {

inline constexpr const char* importedVoteFileName = "votes.dat";
// The key tables that import writes beside the vote file.
inline constexpr const char* legislatorKeyName = "legislator_key.csv";
inline constexpr const char* rollCallKeyName = "rollcall_key.csv";

enum class Layout {
    Voteview,  // long votes table and members table of the main public roll-call archive
    Wide,      // one row per legislator, one column per roll call
    Long,      // one row per legislator and roll call
};

struct ImportOptions {
    std::filesystem::path votes;
    std::filesystem::path members;  // optional except for names in the voteview layout
    Layout layout = Layout::Voteview;
    CsvOptions csv;  // the tables' delimiter (both tables)

    // Voteview layout.
    std::optional<int> congress;
    std::string chamber;              // "House" or "Senate"; empty when the file holds one
    std::filesystem::path parties;    // the parties table: party names (optional)
    std::filesystem::path rollCalls;  // the roll-calls table: dates, bills, questions (optional)
    bool keepPresident = false;

    // Wide and long layouts.
    std::string idColumn = "id";           // the legislator's identifier
    std::string nameColumn = "name";       // taken when present
    std::string partyColumn = "party";     // taken when present
    std::string voteIdColumn = "vote_id";  // long: the roll call's identifier
    std::string codeColumn = "code";       // long: the vote
    std::vector<std::string> yea, nay, missing;

    // Control line 3 and the title.
    int dims = 0;
    int iterations = 10;
    int minVotes = 10;
    std::string cutoff = "0.005";               // as typed; at most three decimals
    int maxSharpenWindow = sharpenWindowLimit;  // --window
    std::vector<std::string> polarity;          // identifiers (or row numbers prefixed with '#')
    std::string title;
};

struct ImportSummary {
    int legislators = 0;
    int rollCalls = 0;
    int idChars = 0;
    int droppedPresidentRows = 0;
    bool rowIndex = false;             // the votes table's unnamed first column read as a row index
    int polarity1 = 1, polarity2 = 1;  // ordinals among the legislators kept by screening
};

// What an import writes: per legislator its code in the vote file, the identifier
// --polarity matches, its key columns and one vote digit per roll call ('0' to '9');
// per roll call its key columns.
struct ImportTable {
    std::vector<std::string> legislatorKeyHeader;
    std::vector<std::vector<std::string>> legislatorKeys;
    std::vector<std::string> codes;
    std::vector<std::string> ids;
    std::vector<std::string> rollCallKeyHeader;
    std::vector<std::vector<std::string>> rollCallKeys;
    std::vector<std::string> digits;  // per legislator, one character per roll call
    // Set instead of `digits` by a front end that holds the votes in a matrix of its
    // own (legislators by roll calls, row after row, values 0 to 9): the writer reads
    // the rows from there, so the votes are not copied once more on their way to the
    // vote file. It must outlive the call that reads the table.
    const uint8_t* digitValues = nullptr;
    int president = 0;      // President's rows left out
    bool rowIndex = false;  // the votes table's unnamed first column, left out
};

// Checks the settings of control line 3 and the title before any table is read.
// Throws InputError naming the option.
void checkImportSettings(const ImportOptions& options);

// Writes the import of `table` (votes.dat, ZELKSTRT_2006.DAT and the two key tables)
// into `outDir`, with the settings and polarity of `options` (options.votes names
// the table in messages and the default title). Nothing in `outDir` is changed when
// it fails. Throws InputError.
ImportSummary writeImport(const ImportTable& table, const ImportOptions& options,
                          const std::filesystem::path& outDir);

// Per legislator of `table`, its yea and nay votes when screening with the settings
// of `options` keeps it, else -1.
std::vector<int> keptVoteCounts(const ImportTable& table, const ImportOptions& options);

// The vote-file identifier of a legislator: its identifier and name in ASCII, at
// most 40 characters.
std::string voteFileCode(const std::string& id, const std::string& name);

// Reads the tables, checks every field (an error names the file, line and column),
// and writes votes.dat, ZELKSTRT_2006.DAT, legislator_key.csv and rollcall_key.csv
// into `outDir` (created when missing). Nothing in `outDir` is changed when the
// import fails. Throws InputError.
ImportSummary importVotes(const ImportOptions& options, const std::filesystem::path& outDir);

// The long layout read as import reads it, from a table already in memory (a data
// frame handed over by the R package): legislators and roll calls in the order they
// first appear; per legislator one character per roll call, '1' yea, '6' nay, '9'
// missing and '0' where the table has no row for the pair. The columns and code lists
// are those of `options` (no members file); every field is checked as the import
// checks it, with messages that name votes.file and a row's line. Throws InputError.
struct LongVotes {
    std::vector<std::string> ids, names, parties, rollCalls;
    std::vector<std::string> digits;
};
LongVotes readLongVotes(const CsvTable& votes, const ImportOptions& options);

// The most sessions --by splits a votes table into.
inline constexpr int maxLongSessions = 10000;

// One session of a long-layout votes table split by the values of some of its columns.
struct LongSession {
    std::vector<std::string> values;  // its values of those columns, trimmed
    long long rows = 0;               // the rows of the votes table that are the session's
    ImportTable table;                // as the import of those rows alone reads them
    std::string error;                // the one-line message of the fault that stops it
};

struct LongSessions {
    std::vector<LongSession> sessions;
    // Whether the legislators have a party column (the votes table's or --members').
    bool parties = false;
};

// The long layout split into sessions by the columns `by` (--by): the votes table is
// read once, row by row, and each row goes to the session of its values of those
// columns, so that what is held is one small record per vote of the sessions. Each
// session's table is the one the import of its rows alone would read (legislators
// and roll calls in the order they first appear in it). A bad field stops only its
// session (its message names the file, line and column); the sessions come sorted
// column by column, numbers by value when every session's value in that column is a
// number, else text by its bytes. Throws InputError for a fault of the table itself:
// a --by column it lacks or that is the legislator, roll-call or vote column, an empty
// or unprintable --by value (with its line), no row, more than maxLongSessions
// sessions.
LongSessions readLongSessions(const ImportOptions& options, const std::vector<std::string>& by);

// A text field of a table (a name, a party, a chamber, an identifier), trimmed of
// blanks when asked; "" for a column the table does not have (col < 0). A control
// character (a NUL byte, a line end inside quotes, an escape, U+0080 to U+009F) is
// refused, naming the file, line and column: it would cut a line of the vote file or
// a row of a table that another program reads. Throws InputError.
std::string checkedText(const CsvHeader& table, const CsvRow& row, int col, bool trimmed = true);

// The ASCII form of a UTF-8 text for the vote file: Latin letters with accents lose
// them, other characters outside printable ASCII become '?'.
std::string asciiFold(const std::string& text);

}  // namespace zelk::io
