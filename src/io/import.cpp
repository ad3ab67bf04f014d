#include "io/import.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "base/limits.hpp"
#include "base/staged_files.hpp"
#include "base/tables.hpp"
#include "driver/control_file.hpp"
#include "driver/screening.hpp"
#include "io/csv.hpp"

namespace zelk::io {

namespace {

namespace fs = std::filesystem;

// The longest identifier written to the vote file; the key table keeps the rest.
constexpr size_t maxCodeChars = 40;

// What is to be written: per legislator its code, the identifier --polarity
// matches, its key columns and one vote digit per roll call.
struct VoteTable {
    std::vector<std::string> legislatorKeyHeader;
    std::vector<std::vector<std::string>> legislatorKeys;
    std::vector<std::string> codes;
    std::vector<std::string> ids;
    std::vector<std::string> rollCallKeyHeader;
    std::vector<std::vector<std::string>> rollCallKeys;
    std::vector<std::string> digits;  // per legislator, one character per roll call
    int president = 0;                // President's rows left out
};

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A text field (a name, a party, an identifier), trimmed when asked; "" for a column
// the table does not have. A control character (a NUL byte, a line end, an escape)
// is refused where it is read: it would cut a line of the vote file or a row of a
// table that another program reads.
std::string textField(const CsvTable& t, const CsvRow& row, int col, bool trimmed = true) {
    if (col < 0) return "";
    const std::string& v = row.fields[col];
    for (size_t k = 0; k < v.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(v[k]);
        const bool c1 = c == 0xC2 && k + 1 < v.size() &&
                        static_cast<unsigned char>(v[k + 1]) >= 0x80 &&
                        static_cast<unsigned char>(v[k + 1]) <= 0x9F;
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

// A votes table with its header line and no row has nothing to scale.
CsvTable withRows(CsvTable t) {
    if (t.rows.empty())
        throw InputError("zelk: " + t.file +
                         " has a header line but no rows: the table holds no vote");
    return t;
}

// An integer field; throws naming the file, line and column.
long long integerField(const CsvTable& t, const CsvRow& row, int col, const char* what) {
    const std::string v = trim(row.fields[col]);
    if (v.empty()) throw InputError(t.where(row, col) + "empty where " + what + " is needed");
    size_t used = 0;
    long long x = 0;
    try {
        x = std::stoll(v, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // "1.0" and "12.0" as written by some exporters are whole numbers too.
    if (used != v.size()) {
        const std::string rest = v.substr(used);
        if (used == 0 || rest[0] != '.' || rest.find_first_not_of('0', 1) != std::string::npos) {
            throw InputError(t.where(row, col) + "'" + shownValue(v) + "' is not a whole number (" +
                             what + ")");
        }
    }
    return x;
}

std::string codeFor(const std::string& id, const std::string& name) {
    std::string code = asciiFold(id);
    if (!name.empty()) code += " " + asciiFold(name);
    if (code.size() > maxCodeChars) code.resize(maxCodeChars);
    while (!code.empty() && code.back() == ' ') code.pop_back();
    if (code.empty()) code = "?";
    return code;
}

// Names and parties from a members table keyed by one column.
struct MemberInfo {
    std::vector<std::string> values;
};

VoteTable readVoteview(const ImportOptions& o) {
    const CsvTable votes = withRows(readCsv(o.votes));
    const int cCongress = votes.requireColumn("congress", "voteview layout");
    const int cChamber = votes.requireColumn("chamber", "voteview layout");
    const int cRoll = votes.requireColumn("rollnumber", "voteview layout");
    const int cIcpsr = votes.requireColumn("icpsr", "voteview layout");
    const int cCast = votes.requireColumn("cast_code", "voteview layout");

    // The members: names, parties and who is President.
    struct Member {
        std::string name, party, state;
        bool president = false;
    };
    std::map<std::pair<long long, std::string>, Member> members;  // (congress, icpsr)
    std::set<std::pair<long long, std::string>> presidents;
    bool haveMembers = !o.members.empty();
    if (haveMembers) {
        const CsvTable m = readCsv(o.members);
        const int mCongress = m.requireColumn("congress", "voteview members table");
        const int mChamber = m.requireColumn("chamber", "voteview members table");
        const int mIcpsr = m.requireColumn("icpsr", "voteview members table");
        const int mName = m.requireColumn("bioname", "voteview members table");
        const int mParty = m.requireColumn("party_code", "voteview members table");
        const int mState = m.column("state_abbrev");
        for (const CsvRow& row : m.rows) {
            const long long congress = integerField(m, row, mCongress, "the congress");
            const std::string icpsr = std::to_string(integerField(m, row, mIcpsr, "the icpsr"));
            const std::string chamber = textField(m, row, mChamber);
            const bool president = chamber == "President";
            if (o.congress && congress != *o.congress) continue;
            Member& e = members[{congress, icpsr}];
            // A member's own chamber row wins over the President row of the same person.
            if (e.name.empty() || !president || o.chamber == chamber) {
                e.name = textField(m, row, mName, false);
                e.party = textField(m, row, mParty);
                e.state = textField(m, row, mState);
            }
            if (president) presidents.insert({congress, icpsr});
        }
    }

    // Which congresses and chambers the votes hold.
    std::set<long long> congresses;
    std::set<std::string> chambers;
    for (const CsvRow& row : votes.rows) {
        congresses.insert(integerField(votes, row, cCongress, "the congress"));
        const std::string ch = textField(votes, row, cChamber);
        if (ch != "President") chambers.insert(ch);
    }
    if (!o.congress && congresses.size() > 1) {
        std::string list;
        for (long long c : congresses) list += (list.empty() ? "" : ", ") + std::to_string(c);
        throw InputError("zelk: " + votes.file + " holds congresses " + list +
                         ": choose one with --congress");
    }
    if (o.congress && !congresses.count(*o.congress))
        throw InputError("zelk: " + votes.file + " holds no vote of congress " +
                         std::to_string(*o.congress));
    if (o.chamber.empty() && chambers.size() > 1)
        throw InputError("zelk: " + votes.file +
                         " holds votes of the House and the Senate: choose one with --chamber");
    const std::string chamber =
        o.chamber.empty() && !chambers.empty() ? *chambers.begin() : o.chamber;
    if (!chambers.count(chamber))
        throw InputError("zelk: " + votes.file + " holds no vote of the chamber '" + chamber + "'");
    const long long congress = o.congress ? *o.congress : *congresses.begin();

    VoteTable t;
    std::map<std::string, int> legislatorIndex;
    std::map<long long, int> rollIndex;  // rollnumber -> column, filled in order below
    std::vector<std::tuple<int, long long, char, long>> cells;  // legislator, roll, digit, line
    for (const CsvRow& row : votes.rows) {
        if (integerField(votes, row, cCongress, "the congress") != congress) continue;
        const std::string ch = textField(votes, row, cChamber);
        const std::string icpsr = std::to_string(integerField(votes, row, cIcpsr, "the icpsr"));
        const bool president = ch == "President" || presidents.count({congress, icpsr}) > 0;
        if (president) {
            if (ch != chamber && ch != "President") continue;
            if (!o.keepPresident) {
                ++t.president;
                continue;
            }
        } else if (ch != chamber) {
            continue;
        }
        const long long roll = integerField(votes, row, cRoll, "the roll-call number");
        const long long cast = integerField(votes, row, cCast, "the cast code");
        if (cast < 0 || cast > 9)
            throw InputError(votes.where(row, cCast) + "cast code " + std::to_string(cast) +
                             " is not one of 0 to 9 (1-3 yea, 4-6 nay, 7-9 present or not "
                             "voting, 0 not a member)");
        auto [it, fresh] = legislatorIndex.try_emplace(icpsr, static_cast<int>(t.ids.size()));
        if (fresh) {
            t.ids.push_back(icpsr);
            const auto m = members.find({congress, icpsr});
            const Member info = m != members.end() ? m->second : Member{};
            t.legislatorKeys.push_back({std::to_string(congress), president ? "President" : chamber,
                                        icpsr, info.name, info.party, info.state});
            t.codes.push_back(codeFor(icpsr, info.name));
        }
        rollIndex.emplace(roll, 0);
        cells.emplace_back(it->second, roll, static_cast<char>('0' + cast), row.line);
    }
    t.legislatorKeyHeader = {"congress", "chamber",    "icpsr",
                             "bioname",  "party_code", "state_abbrev"};
    t.rollCallKeyHeader = {"congress", "chamber", "rollnumber"};
    int col = 0;
    for (auto& [roll, index] : rollIndex) {
        index = col++;
        t.rollCallKeys.push_back({std::to_string(congress), chamber, std::to_string(roll)});
    }
    // Absent from a roll call: not a member then (code 0).
    t.digits.assign(t.ids.size(), std::string(static_cast<size_t>(col), '0'));
    std::vector<std::vector<long>> seenLine(t.ids.size());
    for (const auto& [who, roll, digit, line] : cells) {
        const int j = rollIndex[roll];
        auto& lines = seenLine[who];
        if (lines.empty()) lines.assign(static_cast<size_t>(col), 0);
        if (lines[j] != 0)
            throw InputError("zelk: " + votes.file + " line " + std::to_string(line) +
                             ": a second vote of icpsr " + t.ids[who] + " on roll call " +
                             std::to_string(roll) + " (the first is on line " +
                             std::to_string(lines[j]) + ")");
        lines[j] = line;
        t.digits[who][j] = digit;
    }
    return t;
}

// The code lists of the wide and long layouts, written as the vote file's digits:
// yea as vote::yea, nay as vote::nay, missing as vote::fileNone.
inline char fileDigit(int code) {
    return static_cast<char>('0' + code);
}

class CodeLists {
  public:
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
        const auto it = map_.find(key(value));
        return it == map_.end() ? 0 : it->second;
    }
    // How a value is looked up: a number by its value when that is a whole number
    // ("1.0", "1.00" and "+1" are 1, as spreadsheets and pandas write them), any other
    // text by itself without regard to case.
    static std::string key(const std::string& value) {
        const std::string v = trim(value);
        if (!v.empty() && v.find_first_not_of("+-0123456789.eE") == std::string::npos) {
            char* end = nullptr;
            const double x = std::strtod(v.c_str(), &end);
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
            if (!fresh && it->second != d)
                throw InputError("zelk: the value '" + v + "' of " + option +
                                 " is in another list as well");
            names_[key] = option;
        }
    }
    std::map<std::string, char> map_;
    std::map<std::string, std::string> names_;
};

std::string unlisted(const std::string& value) {
    return "the value '" + shownValue(value) +
           "' is in none of --yea, --nay and --missing (an empty field needs --missing '')";
}

// Names and parties from --members for the wide and long layouts.
std::map<std::string, std::pair<std::string, std::string>> readMemberNames(const ImportOptions& o) {
    std::map<std::string, std::pair<std::string, std::string>> out;
    if (o.members.empty()) return out;
    const CsvTable m = readCsv(o.members);
    const int cId = m.requireColumn(o.idColumn, "the legislator identifier, --id-column");
    const int cName = m.column(o.nameColumn);
    const int cParty = m.column(o.partyColumn);
    for (const CsvRow& row : m.rows) {
        out[textField(m, row, cId)] = {textField(m, row, cName, false), textField(m, row, cParty)};
    }
    return out;
}

VoteTable readWide(const ImportOptions& o) {
    const CodeLists lists(o);
    const CsvTable v = withRows(readCsv(o.votes));
    const int cId = v.requireColumn(o.idColumn, "the legislator identifier, --id-column");
    const int cName = v.column(o.nameColumn);
    const int cParty = v.column(o.partyColumn);
    const auto names = readMemberNames(o);
    VoteTable t;
    t.legislatorKeyHeader = {o.idColumn, "name", "party"};
    t.rollCallKeyHeader = {"rollcall"};
    std::vector<int> voteCols;
    for (int c = 0; c < static_cast<int>(v.header.size()); ++c) {
        if (c == cId || c == cName || c == cParty) continue;
        voteCols.push_back(c);
        t.rollCallKeys.push_back({v.header[c]});
    }
    if (voteCols.empty())
        throw InputError("zelk: " + v.file + " line 1: no roll-call column besides the identifier");
    std::map<std::string, long> seen;
    for (const CsvRow& row : v.rows) {
        const std::string id = textField(v, row, cId);
        if (id.empty()) throw InputError(v.where(row, cId) + "empty identifier");
        const auto [it, fresh] = seen.emplace(id, row.line);
        if (!fresh)
            throw InputError(v.where(row, cId) + "identifier '" + shownValue(id) +
                             "' appears again (first on line " + std::to_string(it->second) + ")");
        std::string name = textField(v, row, cName, false);
        std::string party = textField(v, row, cParty);
        if (const auto m = names.find(id); m != names.end()) {
            if (name.empty()) name = m->second.first;
            if (party.empty()) party = m->second.second;
        }
        std::string digits;
        for (int c : voteCols) {
            const char d = lists.digit(row.fields[c]);
            if (d == 0) {
                // Text in a roll-call column is most often a names or parties column
                // under another header than the options say.
                const std::string& f = row.fields[c];
                const bool text =
                    f.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ") !=
                        std::string::npos &&
                    f.size() > 3;
                throw InputError(
                    v.where(row, c) + unlisted(f) +
                    (text ? "; column '" + shownValue(v.header[c]) +
                                "' holds text, not vote codes: if it is not a roll call, name "
                                "it with --name-column, --party-column or --id-column"
                          : ""));
            }
            digits += d;
        }
        t.ids.push_back(id);
        t.codes.push_back(codeFor(id, name));
        t.legislatorKeys.push_back({id, name, party});
        t.digits.push_back(std::move(digits));
    }
    return t;
}

// The long layout from its rows, wherever they were read from.
VoteTable readLongRows(const ImportOptions& o, const CodeLists& lists, const CsvTable& v) {
    const int cId = v.requireColumn(o.idColumn, "the legislator identifier, --id-column");
    const int cVote = v.requireColumn(o.voteIdColumn, "the roll-call identifier, --vote-column");
    const int cCode = v.requireColumn(o.codeColumn, "the vote, --code-column");
    const int cName = v.column(o.nameColumn);
    const int cParty = v.column(o.partyColumn);
    const auto names = readMemberNames(o);
    VoteTable t;
    t.legislatorKeyHeader = {o.idColumn, "name", "party"};
    t.rollCallKeyHeader = {o.voteIdColumn};
    std::map<std::string, int> who, which;
    struct Cell {
        int i, j;
        char d;
        long line;
    };
    std::vector<Cell> cells;
    for (const CsvRow& row : v.rows) {
        const std::string id = textField(v, row, cId);
        const std::string vote = textField(v, row, cVote);
        if (id.empty()) throw InputError(v.where(row, cId) + "empty identifier");
        if (vote.empty()) throw InputError(v.where(row, cVote) + "empty roll-call identifier");
        const char d = lists.digit(row.fields[cCode]);
        if (d == 0) throw InputError(v.where(row, cCode) + unlisted(row.fields[cCode]));
        auto [li, newLegislator] = who.try_emplace(id, static_cast<int>(t.ids.size()));
        if (newLegislator) {
            std::string name = textField(v, row, cName, false);
            std::string party = textField(v, row, cParty);
            if (const auto m = names.find(id); m != names.end()) {
                if (name.empty()) name = m->second.first;
                if (party.empty()) party = m->second.second;
            }
            t.ids.push_back(id);
            t.codes.push_back(codeFor(id, name));
            t.legislatorKeys.push_back({id, name, party});
        }
        auto [vi, newVote] = which.try_emplace(vote, static_cast<int>(t.rollCallKeys.size()));
        if (newVote) t.rollCallKeys.push_back({vote});
        cells.push_back({li->second, vi->second, d, row.line});
    }
    const size_t r = t.rollCallKeys.size();
    // No row for a legislator on a roll call: no vote (code 0).
    t.digits.assign(t.ids.size(), std::string(r, '0'));
    std::map<std::pair<int, int>, long> first;
    for (const Cell& c : cells) {
        const auto [it, fresh] = first.emplace(std::make_pair(c.i, c.j), c.line);
        if (!fresh)
            throw InputError("zelk: " + v.file + " line " + std::to_string(c.line) +
                             ": a second vote of '" + t.ids[c.i] + "' on '" +
                             t.rollCallKeys[c.j][0] + "' (the first is on line " +
                             std::to_string(it->second) + ")");
        t.digits[c.i][c.j] = c.d;
    }
    return t;
}

VoteTable readLong(const ImportOptions& o) {
    const CodeLists lists(o);
    return readLongRows(o, lists, withRows(readCsv(o.votes)));
}

// Control line 3 values as the run will apply them.
struct Line3 {
    int minVotes;
    float cutoff;
    std::string cutoffField;  // six columns
};

Line3 line3(const ImportOptions& o) {
    Line3 l;
    l.minVotes = o.minVotes <= 0 ? 10 : o.minVotes;
    size_t used = 0;
    double c = -1;
    try {
        c = std::stod(o.cutoff, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != o.cutoff.size() || !(c >= 0.0 && c < 0.5))
        throw InputError("zelk: --cutoff " + o.cutoff +
                         ": a minority share from 0 to below 0.5 is needed");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6.3f", c);
    if (std::fabs(std::stod(buf) - c) > 1e-9)
        throw InputError("zelk: --cutoff " + o.cutoff + " has more than three decimals");
    l.cutoffField = buf;
    l.cutoff = std::stof(buf);
    if (l.cutoff < 0.005f) l.cutoff = 0.005f;
    return l;
}

// The ordinal among the kept legislators of each --polarity legislator.
void resolvePolarity(const ImportOptions& o, const VoteTable& t, const Line3& l, ImportSummary& s) {
    if (o.polarity.empty()) return;
    if (o.polarity.size() > 2) throw InputError("zelk: --polarity takes one or two legislators");
    const int n = static_cast<int>(t.ids.size());
    const int r = n == 0 ? 0 : static_cast<int>(t.digits[0].size());
    VoteMatrix v;
    v.stride = r;
    v.idChars = 1;
    v.identifiers.assign(static_cast<size_t>(n), ' ');
    v.codes.reserve(static_cast<size_t>(n) * r);
    for (const std::string& row : t.digits)
        for (char d : row) v.codes.push_back(d - '0');
    const ScreeningDecisions d = screeningDecisions(v, n, r, l.cutoff, l.minVotes);
    for (size_t p = 0; p < o.polarity.size(); ++p) {
        const std::string& want = o.polarity[p];
        int found = -1;
        for (int i = 0; i < n; ++i)
            if (t.ids[i] == want) found = i;
        if (found < 0)
            throw InputError("zelk: --polarity " + want +
                             ": no legislator with that identifier in " + o.votes.string());
        if (!d.keepLegislator[found]) {
            throw InputError("zelk: --polarity " + want + ": legislator " + want + " (" +
                             t.codes[found] + ") is dropped by screening: " +
                             std::to_string(d.legislatorYeas[found] + d.legislatorNays[found]) +
                             " yea or nay votes, more than " + std::to_string(l.minVotes) +
                             " needed (--min-votes); name a legislator who is kept");
        }
        int ordinal = 0;
        for (int i = 0; i <= found; ++i) ordinal += d.keepLegislator[i] != 0;
        (p == 0 ? s.polarity1 : s.polarity2) = ordinal;
    }
}

}  // namespace

LongVotes readLongVotes(const CsvTable& votes, const ImportOptions& options) {
    const CodeLists lists(options);
    VoteTable t = readLongRows(options, lists, votes);
    LongVotes out;
    out.ids = std::move(t.ids);
    for (const auto& key : t.legislatorKeys) {
        out.names.push_back(key[1]);
        out.parties.push_back(key[2]);
    }
    for (const auto& key : t.rollCallKeys) out.rollCalls.push_back(key[0]);
    out.digits = std::move(t.digits);
    return out;
}

std::string asciiFold(const std::string& text) {
    // U+00C0 to U+00FF without their accents.
    static const char latin1[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo?ouuuuyty";
    static_assert(sizeof latin1 == 65);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
            ++i;
            continue;
        }
        const int len = (c & 0xE0) == 0xC0   ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 1;
        unsigned cp = 0;
        if (len == 2 && i + 1 < text.size())
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        out += (cp >= 0xC0 && cp <= 0xFF) ? latin1[cp - 0xC0] : '?';
        i += static_cast<size_t>(len);
    }
    return out;
}

ImportSummary importVotes(const ImportOptions& o, const fs::path& outDir) {
    if (o.dims < 1 || o.dims > maxDims)
        throw InputError("zelk: --dims " + std::to_string(o.dims) + ": from 1 to " +
                         std::to_string(maxDims) + " dimensions");
    if (o.dims > 1 && o.iterations < 1)
        throw InputError("zelk: --iterations " + std::to_string(o.iterations) +
                         ": at least 1 with more than one dimension");
    if (o.maxSharpenWindow < 1 || o.maxSharpenWindow > sharpenWindowLimit)
        throw InputError("zelk: --window " + std::to_string(o.maxSharpenWindow) +
                         ": the largest sharpening window is from 1 (no sharpening) to " +
                         std::to_string(sharpenWindowLimit));
    const Line3 l3 = line3(o);

    VoteTable t = o.layout == Layout::Voteview ? readVoteview(o)
                  : o.layout == Layout::Wide   ? readWide(o)
                                               : readLong(o);
    const int n = static_cast<int>(t.ids.size());
    const int r = static_cast<int>(t.rollCallKeys.size());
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
    resolvePolarity(o, t, l3, s);
    size_t width = 1;
    for (const std::string& c : t.codes) width = std::max(width, c.size());
    s.idChars = static_cast<int>(width);

    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec))
        throw OutputError("zelk: cannot create the directory " + outDir.string());
    for (const fs::path& in : {o.votes, o.members}) {
        if (in.empty()) continue;
        for (const char* name :
             {importedVoteFileName, controlFileName, legislatorKeyName, rollCallKeyName}) {
            if (fs::equivalent(in, outDir / name, ec))
                throw InputError("zelk: " + in.string() + " would be overwritten by the import");
        }
    }

    StagedFiles files;
    std::ostream& votes = files.open(outDir / importedVoteFileName);
    for (int i = 0; i < n; ++i) {
        std::string line = t.codes[i];
        line.resize(width, ' ');
        line += t.digits[i];
        line += '\n';
        votes << line;
    }
    files.close();

    std::ostream& control = files.open(outDir / controlFileName);
    std::string title = o.title.empty() ? "IMPORT OF " + o.votes.filename().string() : o.title;
    title = asciiFold(title).substr(0, 64);
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%5d%5d%5d%5d%5d%5d%5d%6s%5d", o.dims, r, o.iterations,
                  s.idChars, s.polarity1, s.polarity2, l3.minVotes, l3.cutoffField.c_str(),
                  o.maxSharpenWindow);
    const std::string voteFormat = "(" + std::to_string(width) + "A1," + std::to_string(r) + "I1)";
    // Five decimals for the coordinates and the reach; ranks up to 1879 in one dimension.
    const std::string legislatorFormat =
        o.dims == 1
            ? "(I5,1X," + std::to_string(width) + "A1,2I5,F8.5,F10.3)"
            : "(I5,1X," + std::to_string(width) + "A1,2I5," + std::to_string(o.dims + 2) + "F9.5)";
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
        std::vector<std::string> row = {std::to_string(j + 1)};
        row.insert(row.end(), t.rollCallKeys[j].begin(), t.rollCallKeys[j].end());
        writeCsvRow(calls, row);
    }
    files.close();
    files.commit();
    return s;
}

}  // namespace zelk::io
