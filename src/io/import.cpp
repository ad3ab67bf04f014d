/*
 * Reads a table of votes in the Voteview, wide or long layout and writes the vote file, the
 * control file and two key tables that a run starts from. Each reader fills the same ImportTable:
 * identifiers, codes and keys by legislator, keys by roll call, and one digit per pair. CodeLists
 * turns the user's codes into digits for the wide and long layouts, and LongTable gathers long
 * rows whether they come from a file, from memory or split into sessions. writeImport then checks
 * the table's size, finds the polarity legislators by running the screening, and stages the four
 * files to commit them together.
 */
#include "io/import.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "base/limits.hpp"
#include "base/staged_files.hpp"
#include "base/tables.hpp"
#include "driver/control_file.hpp"
#include "driver/screening.hpp"
#include "io/csv.hpp"
#include "io/voteview.hpp"

namespace zelk::io {

namespace {

namespace fs = std::filesystem;

// The longest identifier written to the vote file; the key table keeps the rest.
constexpr size_t maxCodeChars = 40;

using VoteTable = ImportTable;

std::string trim(std::string_view s) {
    return std::string(trimBlanks(s));
}

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
// through untouched.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Copies the options into an archive request for a single session, with congress and chamber as
// filters only when they are given, and moves that session's table out.
VoteTable readVoteview(const ImportOptions& o) {
    ArchiveRequest request;
    request.votes = o.votes;
    request.members = o.members;
    request.parties = o.parties;
    request.rollCalls = o.rollCalls;
    request.csv = o.csv;
    if (o.congress) request.congresses = {*o.congress};
    if (!o.chamber.empty()) request.chambers = {o.chamber};
    request.keepPresident = o.keepPresident;
    request.single = true;
    std::vector<ArchiveSession> sessions = readArchive(request);
    return std::move(sessions.front().table);
}

InputError noRows(const CsvHeader& t) {
    return InputError("zelk: " + t.file +
                      " has a header line but no rows: the table holds no vote");
}

// The code lists of the wide and long layouts, written as the vote file's digits:
// yea as vote::yea, nay as vote::nay, missing as vote::fileNone.
inline char fileDigit(int code) {
    // Holds for codes 0 to 9, which give one character each; the vote file has one column per
    // vote.
    return static_cast<char>('0' + code);
}

// Maps each listed value to its digit. Listed values and table fields pass through the same key(),
// so "1" in an option also matches "1.0" in a field.
class CodeLists {
  public:
    // --missing may stay empty. A field that is in no list is then refused by the readers rather
    // than taken as no vote.
    explicit CodeLists(const ImportOptions& o) {
        if (o.yea.empty() || o.nay.empty())
            throw InputError(
                "zelk: the wide and long layouts need --yea and --nay: the codes or words that "
                "mean yea and nay (and --missing for no vote), so that every code's meaning is "
                "chosen, not guessed");
        add(o.yea, fileDigit(vote::yea), "--yea");
        add(o.nay, fileDigit(vote::nay), "--nay");
        add(o.missing, fileDigit(vote::fileNone), "--missing");
    }
    // The digit of a value; 0 when it is in no list.
    char digit(const std::string& value) const {
        // The 0 returned here is the null character, not '0': a value listed under --missing has a
        // digit of its own, and callers can test for 0 alone.
        const auto it = map_.find(key(value));
        return it == map_.end() ? 0 : it->second;
    }
    // How a value is looked up: a number by its value when that is a whole number
    // ("1.0", "1.00" and "+1" are 1, as spreadsheets and pandas write them), any other
    // text by itself without regard to case.
    static std::string key(const std::string& value) {
        const std::string v = trim(value);
        // The character test keeps words that strtod would accept, such as "inf", "nan" or "0x1",
        // as text.
        if (!v.empty() && v.find_first_not_of("+-0123456789.eE") == std::string::npos) {
            char* end = nullptr;
            const double x = std::strtod(v.c_str(), &end);
            // "1.0" and "+1" give "1" and "1e2" gives "100", while "1.5" is not whole and goes on
            // as text. Below 1e15 a double holds every whole number exactly, so the conversion to
            // long long loses nothing.
            if (end == v.c_str() + v.size() && std::isfinite(x) && x == std::floor(x) &&
                std::fabs(x) < 1e15)
                return std::to_string(static_cast<long long>(x));
        }
        return lower(v);
    }

  private:
    void add(const std::vector<std::string>& list, char d, const char* option) {
        for (const std::string& v : list) {
            const std::string key = CodeLists::key(v);
            const auto [it, fresh] = map_.emplace(key, d);
            // A value repeated within one list does no harm, but one with two meanings is refused:
            // --yea 1 with --nay 1.0 fails, as both have the key "1".
            if (!fresh && it->second != d)
                throw InputError("zelk: the value '" + v + "' of " + option +
                                 " is in another list as well");
            names_[key] = option;
        }
    }
    std::map<std::string, char> map_;
    std::map<std::string, std::string> names_;
};

// Text in a wide table's roll-call column is most often a names or parties column
// under another header than the options say: the message says which column.
std::string textHint(const CsvHeader& v, int col, const std::string& value) {
    // More than three bytes with a letter or a blank among them count as text. "Smith" gets the
    // hint; "Yea" does not, since a short word is more likely a code missing from the lists.
    const bool text =
        value.size() > 3 &&
        value.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ") !=
            std::string::npos;
    if (!text) return "";
    return "; column '" + shownValue(v.header[col]) +
           "' holds text, not vote codes: if it is not a roll call, name it with --name-column, "
           "--party-column or --id-column";
}

std::string unlisted(const std::string& value) {
    return "the value '" + shownValue(value) +
           "' is in none of --yea, --nay and --missing (an empty field needs --missing '')";
}

// Names and parties from --members for the wide and long layouts.
// Each legislator's name and party in the members table, by identifier.
using MemberNames = std::map<std::string, std::pair<std::string, std::string>>;

// The identifier column is required, while name and party may be absent: column() then gives -1
// and checkedText an empty string. An identifier on several rows keeps what its last row says.
MemberNames readMemberNames(const ImportOptions& o) {
    MemberNames out;
    if (o.members.empty()) return out;
    CsvReader m(o.members, {}, o.csv);
    const int cId = m.requireColumn(o.idColumn, "the legislator identifier, --id-column");
    const int cName = m.column(o.nameColumn);
    const int cParty = m.column(o.partyColumn);
    CsvRow row;
    while (m.next(row)) {
        // The identifier is trimmed here as in the vote table, so the two match whatever blanks
        // surround them. The name keeps its blanks, the party does not.
        out[checkedText(m, row, cId)] = {checkedText(m, row, cName, false),
                                         checkedText(m, row, cParty)};
    }
    return out;
}

std::string tooManyRollCalls(const ImportOptions& o, size_t r) {
    return "zelk: " + o.votes.string() + " holds " + std::to_string(r) +
           " roll calls, more than the limit of " + std::to_string(maxRollCalls);
}

std::string tooManyLegislators(const ImportOptions& o, size_t n) {
    return "zelk: " + o.votes.string() + " holds " + std::to_string(n) +
           " legislators, more than the limit of " + std::to_string(maxLegislatorsRead);
}

// Legislator `id`, first met on `row`, added to the table after the limit is checked:
// the name and party the row gives, or the members table's where the row leaves them
// empty.
void addLegislator(VoteTable& t, const ImportOptions& o, const CsvHeader& v, const CsvRow& row,
                   const std::string& id, int cName, int cParty, const MemberNames& names) {
    // Tested before the legislator is added. Reading stops here, so the true total is not known
    // and the message says "(or more)".
    if (t.ids.size() == static_cast<size_t>(maxLegislatorsRead))
        throw InputError(tooManyLegislators(o, t.ids.size() + 1) + " (or more)");
    std::string name = checkedText(v, row, cName, false);
    std::string party = checkedText(v, row, cParty);
    // Name and party are filled in separately: a row with a name but no party keeps its name and
    // takes the party from the members table.
    if (const auto m = names.find(id); m != names.end()) {
        if (name.empty()) name = m->second.first;
        if (party.empty()) party = m->second.second;
    }
    // ids, codes and legislatorKeys grow together, and the index they share is the legislator's
    // number in the rest of this code. The key's order, identifier, name, party, is that of
    // legislatorKeyHeader, and readLongVotes picks its parts by position.
    t.ids.push_back(id);
    t.codes.push_back(voteFileCode(id, name));
    t.legislatorKeys.push_back({id, name, std::move(party)});
}

// One row per legislator and one column per roll call. Any column that is not the identifier, the
// name, the party or an unnamed row index is taken as a roll call, so a stray text column shows up
// as an unlisted value, with textHint's advice.
VoteTable readWide(const ImportOptions& o) {
    const CodeLists lists(o);
    CsvReader v(o.votes, {}, o.csv);
    const int cId = v.requireColumn(o.idColumn, "the legislator identifier, --id-column");
    const int cName = v.column(o.nameColumn);
    const int cParty = v.column(o.partyColumn);
    VoteTable t;
    t.legislatorKeyHeader = {o.idColumn, "name", "party"};
    t.rollCallKeyHeader = {"rollcall"};
    std::vector<int> voteCols;
    for (int c = 0; c < static_cast<int>(v.header.size()); ++c) {
        // An absent name or party column is -1 and equals no c. The order in which columns are
        // kept here fixes the roll calls' order and so the place of each digit.
        if (c == cId || c == cName || c == cParty || (c == 0 && v.rowIndex)) continue;
        voteCols.push_back(c);
        t.rollCallKeys.push_back({v.header[c]});
    }
    if (voteCols.empty())
        throw InputError("zelk: " + v.file + " line 1: no roll-call column besides the identifier");
    // Refused before the rows are read: they would only be held to be refused.
    if (voteCols.size() > static_cast<size_t>(maxRollCalls))
        throw InputError(tooManyRollCalls(o, voteCols.size()));
    const auto names = readMemberNames(o);
    t.rowIndex = v.rowIndex;
    std::unordered_map<std::string, long> seen;
    CsvRow row;
    while (v.next(row)) {
        const std::string id = checkedText(v, row, cId);
        if (id.empty()) throw InputError(v.where(row, cId) + "empty identifier");
        // emplace leaves an existing entry alone, so it->second is still the line of the first
        // appearance for the message.
        const auto [it, fresh] = seen.emplace(id, row.line);
        if (!fresh)
            throw InputError(v.where(row, cId) + "identifier '" + shownValue(id) +
                             "' appears again (first on line " + std::to_string(it->second) + ")");
        // The legislator is added here and the digits at the end of the same pass, which keeps
        // ids[i] and digits[i] about the same row.
        addLegislator(t, o, v, row, id, cName, cParty, names);
        std::string digits;
        digits.reserve(voteCols.size());
        for (int c : voteCols) {
            const char d = lists.digit(row.fields[c]);
            if (d == 0)
                throw InputError(v.where(row, c) + unlisted(row.fields[c]) +
                                 textHint(v, c, row.fields[c]));
            digits += d;
        }
        t.digits.push_back(std::move(digits));
    }
    if (t.ids.empty()) throw noRows(v);
    return t;
}

// The columns of the long layout, found once per table.
struct LongColumns {
    int id, vote, code, name, party;
    // The members are initialised in the order they are declared, so of several missing columns
    // the message names the identifier first, then the roll call, then the vote. Name and party
    // are optional and become -1.
    LongColumns(const ImportOptions& o, const CsvHeader& v)
        : id(v.requireColumn(o.idColumn, "the legislator identifier, --id-column")),
          vote(v.requireColumn(o.voteIdColumn, "the roll-call identifier, --vote-column")),
          code(v.requireColumn(o.codeColumn, "the vote, --code-column")),
          name(v.column(o.nameColumn)),
          party(v.column(o.partyColumn)) {}
};

// One table of the long layout under way: its rows are handed over one at a time;
// one small record per row is kept until the table is put together.
class LongTable {
  public:
    // Keeps references to all five arguments, not copies: the caller must keep them alive as long
    // as the table.
    LongTable(const ImportOptions& o, const CodeLists& lists, const CsvHeader& v,
              const LongColumns& c, const MemberNames& names)
        : o_(o), lists_(lists), v_(v), c_(c), names_(names) {
        t_.legislatorKeyHeader = {o.idColumn, "name", "party"};
        t_.rollCallKeyHeader = {o.voteIdColumn};
    }

    // Takes one row; throws InputError for a bad field.
    void add(const CsvRow& row) {
        id_ = checkedText(v_, row, c_.id);
        vote_ = checkedText(v_, row, c_.vote);
        if (id_.empty()) throw InputError(v_.where(row, c_.id) + "empty identifier");
        if (vote_.empty()) throw InputError(v_.where(row, c_.vote) + "empty roll-call identifier");
        // Identifier, roll call and vote are all checked before the maps or the table change.
        const char d = lists_.digit(row.fields[c_.code]);
        if (d == 0) throw InputError(v_.where(row, c_.code) + unlisted(row.fields[c_.code]));
        // The present size is the index a new legislator will get, and addLegislator then fills
        // that place. If it throws, who_ already holds an index with nothing behind it, so a table
        // that threw takes no more rows: readLongRows lets the exception pass, and
        // readLongSessions releases the table and skips the session's later rows.
        auto [li, newLegislator] = who_.try_emplace(id_, static_cast<int>(t_.ids.size()));
        if (newLegislator) addLegislator(t_, o_, v_, row, id_, c_.name, c_.party, names_);
        auto [vi, newVote] = which_.try_emplace(vote_, static_cast<int>(t_.rollCallKeys.size()));
        if (newVote) {
            if (t_.rollCallKeys.size() == static_cast<size_t>(maxRollCalls))
                throw InputError(tooManyRollCalls(o_, t_.rollCallKeys.size() + 1) + " (or more)");
            t_.rollCallKeys.push_back({vote_});
        }
        cells_.push_back(
            {li->second, vi->second, static_cast<std::int64_t>(row.line) * 16 + (d - '0')});
    }

    bool empty() const { return cells_.empty(); }

    // The table put together; throws InputError for a second vote of a legislator on
    // one roll call.
    VoteTable finish() {
        // The digits can be laid out only now, since the number of roll calls is known after the
        // last row. To be called once: the table is moved out and the records are freed.
        VoteTable& t = t_;
        const size_t r = t.rollCallKeys.size();
        // No row for a legislator on a roll call: no vote (code 0).
        t.digits.assign(t.ids.size(), std::string(r, '0'));
        // One mark per legislator and roll call, row after row: with r = 5, legislator 2 on roll
        // call 3 is at 2 * 5 + 3 = 13. A mark of its own is needed because the digit '0' can mean
        // either no row or a row with the missing code.
        std::vector<std::uint8_t> seen(t.ids.size() * r, 0);
        for (const Cell& c : cells_) {
            std::uint8_t& mark = seen[static_cast<size_t>(c.i) * r + static_cast<size_t>(c.j)];
            if (mark) {
                long first = 0;
                // A search through all records, which happens once at most because the exception
                // follows. The records are in reading order, so the first match is the earlier
                // vote.
                for (const Cell& e : cells_) {
                    if (e.i == c.i && e.j == c.j) {
                        first = static_cast<long>(e.lineAndDigit / 16);
                        break;
                    }
                }
                throw InputError("zelk: " + v_.file + " line " +
                                 std::to_string(c.lineAndDigit / 16) + ": a second vote of '" +
                                 t.ids[c.i] + "' on '" + t.rollCallKeys[c.j][0] +
                                 "' (the first is on line " + std::to_string(first) + ")");
            }
            mark = 1;
            t.digits[c.i][c.j] = static_cast<char>('0' + c.lineAndDigit % 16);
        }
        release();
        return std::move(t_);
    }

    // Lets go of what the table holds (a session that stopped).
    void release() {
        // Swapping with an empty temporary gives the memory back, where clear() could keep a
        // vector's capacity. This matters when many sessions are under way at once.
        std::vector<Cell>().swap(cells_);
        std::unordered_map<std::string, int>().swap(who_);
        std::unordered_map<std::string, int>().swap(which_);
    }

  private:
    // i indexes the table's ids and j its rollCallKeys, both counted from 0 in order of first
    // appearance.
    struct Cell {
        std::int32_t i, j;
        std::int64_t lineAndDigit;  // line * 16 + digit
    };
    const ImportOptions& o_;
    const CodeLists& lists_;
    const CsvHeader& v_;
    const LongColumns& c_;
    const MemberNames& names_;
    VoteTable t_;
    // who_ gives a legislator's index by identifier, which_ a roll call's by its identifier.
    std::unordered_map<std::string, int> who_, which_;
    std::vector<Cell> cells_;
    std::string id_, vote_;
};

// The long layout from its rows, wherever they come from: `next` hands out one row
// at a time.
template <class NextRow>
VoteTable readLongRows(const ImportOptions& o, const CodeLists& lists, const CsvHeader& v,
                       NextRow&& next) {
    // These locals are declared before the table that refers to them, and so outlive it.
    const LongColumns c(o, v);
    const auto names = readMemberNames(o);
    LongTable table(o, lists, v, c, names);
    CsvRow row;
    while (next(row)) table.add(row);
    if (table.empty()) throw noRows(v);
    return table.finish();
}

VoteTable readLong(const ImportOptions& o) {
    const CodeLists lists(o);
    CsvReader v(o.votes, {}, o.csv);
    return readLongRows(o, lists, v, [&v](CsvRow& row) { return v.next(row); });
}

// Whether `text` is a number as a table writes one, and its value.
bool numericValue(const std::string& text, double& value) {
    // An empty text is no number. The character list bars "inf", "nan" and hexadecimal forms that
    // strtod would take. `value` may be written even when the result is false, so callers must go
    // by the result.
    if (text.empty() || text.find_first_not_of("+-0123456789.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// The sessions in order: column by column, numbers by value when every session's value
// in that column is a number, else text by its bytes; equal numbers by their text.
void sortSessions(std::vector<LongSession>& sessions, size_t columns) {
    std::vector<bool> numeric(columns, true);
    std::vector<std::vector<double>> value(sessions.size(), std::vector<double>(columns, 0.0));
    // One value that is no number makes its whole column sort as text. 9, 10 and 100 stay in that
    // order as numbers; with "9a" in place of 9 the order by bytes is 10, 100, 9a.
    for (size_t s = 0; s < sessions.size(); ++s)
        for (size_t c = 0; c < columns; ++c)
            if (numeric[c] && !numericValue(sessions[s].values[c], value[s][c])) numeric[c] = false;
    // Positions are sorted instead of the sessions, because `value` is indexed by the original
    // position. The sessions, with their tables, are moved once afterwards.
    std::vector<size_t> order(sessions.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t c = 0; c < columns; ++c) {
            if (numeric[c] && value[a][c] != value[b][c]) return value[a][c] < value[b][c];
            const int t = sessions[a].values[c].compare(sessions[b].values[c]);
            if (t != 0) return t < 0;
        }
        return false;
    });
    std::vector<LongSession> sorted;
    sorted.reserve(sessions.size());
    for (size_t k : order) sorted.push_back(std::move(sessions[k]));
    sessions = std::move(sorted);
}

// Control line 3 values as the run will apply them.
struct Line3 {
    // cutoffField is the text written to the control file, while cutoff is the number the
    // screening here uses. They differ when the lower bound in line3 applies.
    int minVotes;
    float cutoff;
    std::string cutoffField;  // six columns
};

Line3 line3(const ImportOptions& o) {
    Line3 l;
    // Zero or less stands for the default of 10.
    l.minVotes = o.minVotes <= 0 ? 10 : o.minVotes;
    size_t used = 0;
    // Starting at -1 makes a text that stod refuses fail the range test below. For an empty
    // --cutoff, used and the size are both 0, so this value alone leads to the error.
    double c = -1;
    try {
        c = std::stod(o.cutoff, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Written as a negated range so that "nan", which stod accepts, is refused too. The comparison
    // of lengths refuses trailing text, as in "0.025x".
    if (used != o.cutoff.size() || !(c >= 0.0 && c < 0.5))
        throw InputError("zelk: --cutoff " + o.cutoff +
                         ": a minority share from 0 to below 0.5 is needed");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6.3f", c);
    // Reads the six-column text back and compares. 0.025 survives; 0.0255 becomes a three-decimal
    // number 0.0005 away and is refused instead of being rounded silently.
    if (std::fabs(std::stod(buf) - c) > 1e-9)
        throw InputError("zelk: --cutoff " + o.cutoff + " has more than three decimals");
    l.cutoffField = buf;
    l.cutoff = std::stof(buf);
    // Applied after the field is written: --cutoff 0.003 puts 0.003 in the control file, but the
    // screening here works with 0.005.
    if (l.cutoff < 0.005f) l.cutoff = 0.005f;
    return l;
}

// The votes of legislator i as the vote file's digits, appended to `out`; `r` is the
// table's roll-call count.
void appendDigits(const VoteTable& t, size_t i, size_t r, std::string& out) {
    // A table holds its votes either as text in `digits` or, when digitValues is set, as one block
    // of numeric codes with r per legislator. The block needs '0' added, the text does not.
    if (!t.digitValues) {
        out += t.digits[i];
        return;
    }
    const uint8_t* row = t.digitValues + i * r;
    for (size_t j = 0; j < r; ++j) out += static_cast<char>('0' + row[j]);
}

ScreeningDecisions screenTable(const VoteTable& t, float cutoff, int minVotes) {
    const int n = static_cast<int>(t.ids.size());
    // digits[0] exists only when there is a legislator, so the empty table is dealt with first.
    const int r = n == 0          ? 0
                  : t.digitValues ? static_cast<int>(t.rollCallKeys.size())
                                  : static_cast<int>(t.digits[0].size());
    // The codes go in row after row, as numbers. Each identifier is a single blank, since the
    // callers take just the keep flags and the vote counts, by index.
    VoteMatrix v;
    v.stride = r;
    v.idChars = 1;
    v.identifiers.assign(static_cast<size_t>(n), ' ');
    v.codes.reserve(static_cast<size_t>(n) * r);
    if (t.digitValues)
        v.codes.assign(t.digitValues, t.digitValues + static_cast<size_t>(n) * r);
    else
        for (const std::string& row : t.digits)
            for (char d : row) v.codes.push_back(d - '0');
    return screeningDecisions(v, n, r, cutoff, minVotes);
}

// The ordinal among the kept legislators of each --polarity legislator.
void resolvePolarity(const ImportOptions& o, const VoteTable& t, const Line3& l, ImportSummary& s) {
    // Screening the whole table is spared when no polarity is asked for, and the summary keeps its
    // initial values.
    if (o.polarity.empty()) return;
    if (o.polarity.size() > 2) throw InputError("zelk: --polarity takes one or two legislators");
    const int n = static_cast<int>(t.ids.size());
    const ScreeningDecisions d = screenTable(t, l.cutoff, l.minVotes);
    for (size_t p = 0; p < o.polarity.size(); ++p) {
        const std::string& want = o.polarity[p];
        int found = -1;
        for (int i = 0; i < n; ++i)
            if (t.ids[i] == want) found = i;
        if (found < 0)
            throw InputError("zelk: --polarity " + want +
                             ": no legislator with that identifier in " + o.votes.string());
        // A dropped legislator has no ordinal to write in the control file, so the message gives
        // the votes counted and the number needed.
        if (!d.keepLegislator[found]) {
            throw InputError("zelk: --polarity " + want + ": legislator " + want + " (" +
                             t.codes[found] + ") is dropped by screening: " +
                             std::to_string(d.legislatorYeas[found] + d.legislatorNays[found]) +
                             " yea or nay votes, more than " + std::to_string(l.minVotes) +
                             " needed (--min-votes); name a legislator who is kept");
        }
        // Counts the kept legislators up to and including the one found. If the fifth is named and
        // one before it is dropped, the ordinal is 4.
        int ordinal = 0;
        for (int i = 0; i <= found; ++i) ordinal += d.keepLegislator[i] != 0;
        (p == 0 ? s.polarity1 : s.polarity2) = ordinal;
    }
}

}  // namespace

// Screens the table with the options' cutoff and minimum and gives each legislator's yeas plus
// nays, or -1 for one who is dropped, so the result lines up with table.ids.
std::vector<int> keptVoteCounts(const ImportTable& table, const ImportOptions& options) {
    const Line3 l = line3(options);
    const ScreeningDecisions d = screenTable(table, l.cutoff, l.minVotes);
    std::vector<int> out(table.ids.size(), -1);
    for (size_t i = 0; i < out.size(); ++i)
        if (d.keepLegislator[i]) out[i] = d.legislatorYeas[i] + d.legislatorNays[i];
    return out;
}

// The same path as a long file, with rows from memory. The table serves both as the header in
// which columns are looked up and as the source of the rows.
LongVotes readLongVotes(const CsvTable& votes, const ImportOptions& options) {
    const CodeLists lists(options);
    size_t k = 0;
    // The function hands out a copy of each row in turn and ends when k reaches the row count, as
    // CsvReader::next ends with false.
    VoteTable t = readLongRows(options, lists, votes, [&](CsvRow& row) {
        if (k == votes.rows.size()) return false;
        row = votes.rows[k++];
        return true;
    });
    LongVotes out;
    out.ids = std::move(t.ids);
    // The positions follow the key that addLegislator builds: identifier, name, party.
    for (const auto& key : t.legislatorKeys) {
        out.names.push_back(key[1]);
        out.parties.push_back(key[2]);
    }
    for (const auto& key : t.rollCallKeys) out.rollCalls.push_back(key[0]);
    out.digits = std::move(t.digits);
    return out;
}

// Splits one long table by the --by columns while reading it once, so rows of different sessions
// may be mixed. A bad vote or a second vote spoils its own session, whose message is kept in
// `error` while the others go on; an empty or unprintable --by value or too many sessions stops
// the whole read.
LongSessions readLongSessions(const ImportOptions& o, const std::vector<std::string>& by) {
    const CodeLists lists(o);
    CsvReader v(o.votes, {}, o.csv);
    const LongColumns c(o, v);
    std::vector<int> byColumns;
    for (const std::string& name : by) {
        const int col = v.requireColumn(name, "a session column of --by");
        if (col == c.id || col == c.vote || col == c.code)
            throw InputError("zelk: --by " + shownValue(name) +
                             ": the column of the legislator, the roll call or the vote cannot "
                             "tell sessions apart");
        if (std::find(byColumns.begin(), byColumns.end(), col) != byColumns.end())
            throw InputError("zelk: --by names the column '" + shownValue(name) + "' twice");
        byColumns.push_back(col);
    }
    const auto names = readMemberNames(o);
    LongSessions out;
    // Parties count as present when either table has the party column. The members table is opened
    // again for its header alone, and only if the vote table lacks the column.
    out.parties = c.party >= 0;
    if (!o.members.empty())
        out.parties = out.parties || CsvReader(o.members, {}, o.csv).column(o.partyColumn) >= 0;

    // The sessions under way, in order of first appearance until they are sorted.
    std::vector<LongSession> sessions;
    // tables[k] builds sessions[k], and `index` leads from the --by values to k. The two vectors
    // grow together and must not be reordered before the tables are finished.
    std::vector<std::unique_ptr<LongTable>> tables;
    std::map<std::vector<std::string>, size_t> index;
    // The session of the last row, for the next (a table is most often sorted by session).
    std::vector<std::string> lastRaw(byColumns.size());
    size_t last = 0;
    bool haveLast = false;
    std::vector<std::string> values(byColumns.size());
    CsvRow row;
    long long rows = 0;
    while (v.next(row)) {
        ++rows;
        // The raw fields are compared with those of the row before, which spares the checks and
        // the map lookup while the session stays the same. haveLast is needed because lastRaw
        // starts as empty strings, and a first row with empty fields would otherwise pass as a
        // repeat.
        bool same = haveLast;
        for (size_t k = 0; same && k < byColumns.size(); ++k)
            same = row.fields[byColumns[k]] == lastRaw[k];
        if (!same) {
            for (size_t k = 0; k < byColumns.size(); ++k) {
                // The checked value is trimmed, so " 110" and "110" differ as raw text but lead to
                // the same session through `index`.
                values[k] = checkedText(v, row, byColumns[k]);
                if (values[k].empty())
                    throw InputError(v.where(row, byColumns[k]) +
                                     "empty where --by needs the value that names the row's "
                                     "session");
                lastRaw[k] = row.fields[byColumns[k]];
            }
            auto [it, fresh] = index.try_emplace(values, sessions.size());
            if (fresh) {
                // Tested before the session is added, so at most maxLongSessions exist.
                if (sessions.size() == static_cast<size_t>(maxLongSessions))
                    throw InputError(v.where(row, byColumns.front()) + "a session beyond the " +
                                     std::to_string(maxLongSessions) +
                                     " that --by splits a table into at most: --by takes "
                                     "columns whose values name sessions");
                LongSession& added = sessions.emplace_back();
                added.values = values;
                tables.push_back(std::make_unique<LongTable>(o, lists, v, c, names));
            }
            last = it->second;
            haveLast = true;
        }
        // The reference is taken after any new session is added, since emplace_back can move the
        // elements.
        LongSession& s = sessions[last];
        // Counted before the error test, so a failed session still reports all its rows.
        ++s.rows;
        if (!s.error.empty()) continue;
        // Only an InputError is tied to the session; any other exception ends the whole read.
        try {
            tables[last]->add(row);
        } catch (const InputError& e) {
            s.error = e.what();
            tables[last]->release();
        }
    }
    if (rows == 0) throw noRows(v);
    // finish() finds second votes, so it can also fail one session without touching the rest. Each
    // table is freed right after its turn, which keeps its working records from piling up beside
    // the finished ones.
    for (size_t k = 0; k < sessions.size(); ++k) {
        if (!sessions[k].error.empty()) continue;
        try {
            sessions[k].table = tables[k]->finish();
        } catch (const InputError& e) {
            sessions[k].error = e.what();
        }
        tables[k].reset();
    }
    // Only now can the order change: `tables` and `index` still went by first appearance above.
    sortSessions(sessions, byColumns.size());
    out.sessions = std::move(sessions);
    return out;
}

std::string checkedText(const CsvHeader& t, const CsvRow& row, int col, bool trimmed) {
    // An optional column that was not found is -1 and reads as empty, so callers need no test of
    // their own.
    if (col < 0) return "";
    const std::string& v = row.fields[col];
    for (size_t k = 0; k < v.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(v[k]);
        // The control characters U+0080 to U+009F are written in UTF-8 as C2 followed by 80 to 9F.
        // For C2 85 the message says U+0085.
        const bool c1 = c == 0xC2 && k + 1 < v.size() &&
                        static_cast<unsigned char>(v[k + 1]) >= 0x80 &&
                        static_cast<unsigned char>(v[k + 1]) <= 0x9F;
        // The field is checked before it is trimmed, so a tab is refused even at its ends, where
        // trimming would have removed it.
        if (c < 0x20 || c == 0x7F || c1) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", c1 ? static_cast<unsigned char>(v[k + 1]) : c);
            throw InputError(t.where(row, col) + "'" + shownValue(v) +
                             "' holds a control character (" + (c1 ? "U+00" : "byte 0x") + code +
                             "); names, parties and identifiers must be printable text");
        }
    }
    return trimmed ? trim(v) : v;
}

std::string asciiFold(const std::string& text) {
    // U+00C0 to U+00FF without their accents.
    static const char latin1[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo?ouuuuyty";
    // 64 replacements for U+00C0 to U+00FF and the terminator. A character added to or lost from
    // the table would shift those after it.
    static_assert(sizeof latin1 == 65);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Control characters become '?' too, so a line end cannot get into a line of the vote
            // or control file.
            out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
            ++i;
            continue;
        }
        // The lead byte gives the length, so a character of several bytes yields a single '?'. A
        // stray byte counts as one.
        const int len = (c & 0xE0) == 0xC0   ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 1;
        unsigned cp = 0;
        // The range up to U+00FF needs two bytes at most, so longer characters leave cp at 0 and
        // become '?'. The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, place 41 in the table, an 'e'.
        if (len == 2 && i + 1 < text.size())
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        out += (cp >= 0xC0 && cp <= 0xFF) ? latin1[cp - 0xC0] : '?';
        i += static_cast<size_t>(len);
    }
    return out;
}

// Identifier "123" with the name "SMITH" gives "123 SMITH". The text is ASCII by then, so the cut
// falls between characters. Trailing blanks go after the cut, which may itself leave one at the
// end, and "?" keeps the code from being empty.
std::string voteFileCode(const std::string& id, const std::string& name) {
    std::string code = asciiFold(id);
    if (!name.empty()) code += " " + asciiFold(name);
    if (code.size() > maxCodeChars) code.resize(maxCodeChars);
    while (!code.empty() && code.back() == ' ') code.pop_back();
    if (code.empty()) code = "?";
    return code;
}

void checkImportSettings(const ImportOptions& o) {
    if (o.dims < 1 || o.dims > maxDims)
        throw InputError("zelk: --dims " + std::to_string(o.dims) + ": from 1 to " +
                         std::to_string(maxDims) + " dimensions");
    // In one dimension the iterations are not checked.
    if (o.dims > 1 && o.iterations < 1)
        throw InputError("zelk: --iterations " + std::to_string(o.iterations) +
                         ": at least 1 with more than one dimension");
    if (o.maxSharpenWindow < 1 || o.maxSharpenWindow > sharpenWindowLimit)
        throw InputError("zelk: --window " + std::to_string(o.maxSharpenWindow) +
                         ": the largest sharpening window is from 1 (no sharpening) to " +
                         std::to_string(sharpenWindowLimit));
    // Called for its exceptions alone; writeImport works the values out again.
    line3(o);
}

// The settings are checked before the table is read, so that a wrong option fails at once and not
// after a long read.
ImportSummary importVotes(const ImportOptions& o, const fs::path& outDir) {
    checkImportSettings(o);
    const VoteTable t = o.layout == Layout::Voteview ? readVoteview(o)
                        : o.layout == Layout::Wide   ? readWide(o)
                                                     : readLong(o);
    ImportSummary s = writeImport(t, o, outDir);
    s.rowIndex = t.rowIndex;
    return s;
}

ImportSummary writeImport(const ImportTable& t, const ImportOptions& o, const fs::path& outDir) {
    const Line3 l3 = line3(o);
    const int n = static_cast<int>(t.ids.size());
    const int r = static_cast<int>(t.rollCallKeys.size());
    // The limits are checked for every table, since one may also come from the Voteview reader or
    // from a direct caller, and not just from the readers above that check them as they go.
    if (n == 0) throw InputError("zelk: " + o.votes.string() + " holds no legislator to scale");
    if (r == 0) throw InputError("zelk: " + o.votes.string() + " holds no roll call");
    if (n > maxLegislatorsRead)
        throw InputError("zelk: " + o.votes.string() + " holds " + std::to_string(n) +
                         " legislators, more than the limit of " +
                         std::to_string(maxLegislatorsRead));
    if (r > maxRollCalls)
        throw InputError("zelk: " + o.votes.string() + " holds " + std::to_string(r) +
                         " roll calls, more than the limit of " + std::to_string(maxRollCalls));

    ImportSummary s;
    s.legislators = n;
    s.rollCalls = r;
    s.droppedPresidentRows = t.president;
    // Done before the directory is made, so an unknown or dropped polarity legislator leaves
    // nothing on disk.
    resolvePolarity(o, t, l3, s);
    // The longest code sets the width for all, as the vote file has fixed columns.
    size_t width = 1;
    for (const std::string& c : t.codes) width = std::max(width, c.size());
    s.idChars = static_cast<int>(width);

    std::error_code ec;
    // The outcome is judged by the is_directory test that follows, so a directory that is already
    // there is as good as a new one.
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec))
        throw OutputError("zelk: cannot create the directory " + outDir.string());
    for (const fs::path& in : {o.votes, o.members}) {
        if (in.empty()) continue;
        for (const char* name :
             {importedVoteFileName, controlFileName, legislatorKeyName, rollCallKeyName}) {
            // Compares the files themselves, not their names, so another spelling of the path or a
            // link is caught too. With `ec` an output that does not exist yet gives false and no
            // exception.
            if (fs::equivalent(in, outDir / name, ec))
                throw InputError("zelk: " + in.string() + " would be overwritten by the import");
        }
    }

    StagedFiles files;
    std::ostream& votes = files.open(outDir / importedVoteFileName);
    for (int i = 0; i < n; ++i) {
        // The code padded to the common width, then one digit per roll call: width 12 turns "123
        // SMITH" with votes 161 into the code, three blanks and 161.
        std::string line = t.codes[i];
        line.resize(width, ' ');
        appendDigits(t, static_cast<size_t>(i), static_cast<size_t>(r), line);
        line += '\n';
        votes << line;
    }
    files.close();

    std::ostream& control = files.open(outDir / controlFileName);
    std::string title = o.title.empty() ? "IMPORT OF " + o.votes.filename().string() : o.title;
    // Folding comes first, so each character is one byte and the cut at 64 cannot split one.
    title = asciiFold(title).substr(0, 64);
    char numbers[80];
    // Fixed columns: seven numbers of five, the cutoff's six, then the window's five, 46 in all.
    // The order is part of the format, and a number wider than five digits would push the rest out
    // of place.
    std::snprintf(numbers, sizeof numbers, "%5d%5d%5d%5d%5d%5d%5d%6s%5d", o.dims, r, o.iterations,
                  s.idChars, s.polarity1, s.polarity2, l3.minVotes, l3.cutoffField.c_str(),
                  o.maxSharpenWindow);
    // Must describe the lines written above: width 12 and 3 roll calls give (12A1,3I1). The
    // legislator format follows the same width, so two dimensions give (I5,1X,12A1,2I5,4F9.5).
    const std::string voteFormat = "(" + std::to_string(width) + "A1," + std::to_string(r) + "I1)";
    // Five decimals for the coordinates and the reach; ranks up to 1879 in one dimension.
    const std::string legislatorFormat =
        o.dims == 1
            ? "(I5,1X," + std::to_string(width) + "A1,2I5,F8.5,F10.3)"
            : "(I5,1X," + std::to_string(width) + "A1,2I5," + std::to_string(o.dims + 2) + "F9.5)";
    // The order of these five lines is fixed: vote file, title, numbers, then the two formats.
    control << importedVoteFileName << '\n'
            << title << '\n'
            << numbers << '\n'
            << voteFormat << '\n'
            << legislatorFormat << '\n';
    files.close();

    std::ostream& key = files.open(outDir / legislatorKeyName);
    std::vector<std::string> header = {"row", "code"};
    header.insert(header.end(), t.legislatorKeyHeader.begin(), t.legislatorKeyHeader.end());
    writeCsvRow(key, header);
    for (int i = 0; i < n; ++i) {
        // Rows are numbered from 1 in the order of the vote file's lines, which ties a line there
        // to its full identifier, name and party here.
        std::vector<std::string> row = {std::to_string(i + 1), t.codes[i]};
        row.insert(row.end(), t.legislatorKeys[i].begin(), t.legislatorKeys[i].end());
        writeCsvRow(key, row);
    }
    files.close();

    std::ostream& calls = files.open(outDir / rollCallKeyName);
    header = {"column"};
    header.insert(header.end(), t.rollCallKeyHeader.begin(), t.rollCallKeyHeader.end());
    writeCsvRow(calls, header);
    for (int j = 0; j < r; ++j) {
        // Numbered from 1 by the digit's place in the vote line.
        std::vector<std::string> row = {std::to_string(j + 1)};
        row.insert(row.end(), t.rollCallKeys[j].begin(), t.rollCallKeys[j].end());
        writeCsvRow(calls, row);
    }
    files.close();
    // Reached only when all four files are complete, so a failure on the way does not leave a new
    // vote file beside an old control file.
    files.commit();
    return s;
}

}  // namespace zelk::io
