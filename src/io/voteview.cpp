/*
 * Splits a votes table of many congresses and chambers into one import table per chamber-session.
 * readArchive loads the optional members, parties and roll-calls tables into maps, then streams
 * the votes once, handing each chosen row to Router::add, which packs it into the Build of its
 * session. Router::finish later turns a Build into an ImportTable, with the roll calls sorted and
 * a grid of cast codes filled in. The Router refers to those maps without copying them, so they
 * must be complete before the first vote and outlive it. A bad icpsr, roll-call number or cast
 * code is stored in its Build and so stops that session alone.
 */
#include "io/voteview.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>

namespace zelk::io {

namespace {

constexpr const char* presidentChamber = "President";

struct Member {
    std::string name, party, state, district;
};

// One vote as kept until its session is put together: who, which roll call (both
// indices in order of first appearance), and the line of the file and the cast code
// packed into one word.
struct Cell {
    std::int32_t who;
    std::int32_t roll;
    std::int64_t lineAndCast;  // line * 16 + cast code
};

// A President row of the votes table (chamber "President"), kept as read: it goes
// into every session of its congress, including sessions whose first row comes
// later, in its place in the order of the file.
struct PresidentRow {
    long line;
    // Own copies of the fields, since the row is replayed after the reader has moved on.
    std::string icpsr, roll, cast;
};

// A chamber-session under way.
struct Build {
    long long congress = 0;
    std::string chamber;
    std::vector<long long> presidents;  // icpsr of the members table's President rows
    // Maps an icpsr to its index in `icpsr` and `isPresident`, which grow together; `rollIndex`
    // does the same for `rollNumbers`. Cells hold these indices, so entries may be added but not
    // reordered.
    std::unordered_map<long long, int> who;
    std::vector<long long> icpsr;
    std::vector<char> isPresident;
    std::unordered_map<long long, int> rollIndex;
    std::vector<long long> rollNumbers;
    std::vector<Cell> cells;
    int presidentRows = 0;  // left out
    long long rows = 0;
    // The first fault met; once it is set, add ignores further rows and the session must not be
    // passed to finish.
    std::string error;
    // The member and roll call of the previous row with their indices, so that runs of rows
    // sharing one of them skip the hash lookup.
    long long lastIcpsr = LLONG_MIN;
    int lastWho = -1;
    long long lastRoll = LLONG_MIN;
    int lastRollIndex = -1;
};

// The columns of the votes table and what every row needs to be placed.
struct VotesColumns {
    int congress, chamber, roll, icpsr, cast;
};

// Turns rows into cells and cells into tables. It keeps no state of its own between calls: what
// changes is in the Build passed in, so one Router serves all the sessions.
class Router {
  public:
    Router(const ArchiveRequest& r, const CsvHeader& votes, VotesColumns c,
           const std::map<std::pair<long long, long long>, Member>& members,
           const std::map<std::string, std::string>& partyNames,
           const std::vector<std::string>& rollCallColumns,
           const std::map<std::string, std::vector<std::string>>& rollCallInfo, bool withDistrict)
        : r_(r),
          votes_(votes),
          c_(c),
          members_(members),
          partyNames_(partyNames),
          rollCallColumns_(rollCallColumns),
          rollCallInfo_(rollCallInfo),
          withDistrict_(withDistrict) {}

    // The fields of one row of a session (not a President-chamber row).
    void add(Build& b, long line, std::string_view icpsrField, std::string_view rollField,
             std::string_view castField, bool presidentRow) {
        if (!b.error.empty()) return;
        // Counted before the checks, so the total includes President rows that are left out and
        // the row that stops the session.
        ++b.rows;
        long long icpsr = 0;
        if (!number(b, line, c_.icpsr, icpsrField, "the icpsr", icpsr)) return;
        bool president = presidentRow;
        // The President is known either by the chamber of the row or by an icpsr that the members
        // table lists as President in this congress; the second catches rows filed under the
        // session's own chamber.
        if (!president)
            for (long long p : b.presidents) president = president || p == icpsr;
        // Decided before the other fields are parsed: a row that is left out cannot stop the
        // session with a bad roll-call number or cast code.
        if (president && !r_.keepPresident) {
            ++b.presidentRows;
            return;
        }
        long long roll = 0, cast = 0;
        if (!number(b, line, c_.roll, rollField, "the roll-call number", roll)) return;
        if (!number(b, line, c_.cast, castField, "the cast code", cast)) return;
        // The packing in Cell and the single digit written by finish both depend on this range.
        if (cast < 0 || cast > 9) {
            b.error = where(line, c_.cast) + "cast code " + std::to_string(cast) +
                      " is not one of 0 to 9 (1-3 yea, 4-6 nay, 7-9 present or not "
                      "voting, 0 not a member)";
            return;
        }
        if (icpsr != b.lastIcpsr) {
            // The current size is the next free index and is used only when the icpsr is new:
            // icpsr 10, 20, 10 get the indices 0, 1, 0. The President mark is set by a member's
            // first row and stays.
            auto [it, fresh] = b.who.try_emplace(icpsr, static_cast<int>(b.icpsr.size()));
            if (fresh) {
                b.icpsr.push_back(icpsr);
                b.isPresident.push_back(president ? 1 : 0);
            }
            b.lastIcpsr = icpsr;
            b.lastWho = it->second;
        }
        if (roll != b.lastRoll) {
            auto [it, fresh] =
                b.rollIndex.try_emplace(roll, static_cast<int>(b.rollNumbers.size()));
            if (fresh) b.rollNumbers.push_back(roll);
            b.lastRoll = roll;
            b.lastRollIndex = it->second;
        }
        b.cells.push_back(
            {b.lastWho, b.lastRollIndex, static_cast<std::int64_t>(line) * 16 + cast});
    }

    void addPresident(Build& b, const PresidentRow& p) {
        add(b, p.line, p.icpsr, p.roll, p.cast, true);
    }

    // The table of a session read whole; its cells are released.
    ImportTable finish(Build& b) const {
        // Call it once per Build, and only when its error is empty. A repeated vote throws
        // InputError before the cells are released.
        ImportTable t;
        t.president = b.presidentRows;
        t.legislatorKeyHeader = {"congress", "chamber",    "icpsr",
                                 "bioname",  "party_code", "state_abbrev"};
        const bool named = !r_.parties.empty();
        // Position 5 lies between party_code and state_abbrev. The rows below insert the party's
        // name at the same position, so the two must change together.
        if (named) t.legislatorKeyHeader.insert(t.legislatorKeyHeader.begin() + 5, "party_name");
        if (withDistrict_) t.legislatorKeyHeader.push_back("district_code");
        t.rollCallKeyHeader = {"congress", "chamber", "rollnumber"};
        t.rollCallKeyHeader.insert(t.rollCallKeyHeader.end(), rollCallColumns_.begin(),
                                   rollCallColumns_.end());
        const std::string congress = std::to_string(b.congress);
        const size_t n = b.icpsr.size();
        const size_t r = b.rollNumbers.size();
        // Roll calls in order of their numbers.
        std::vector<int> order(r);
        // `order` lists roll-call indices by ascending number and `column` is its inverse, from
        // index to output column. For the numbers 7, 3, 5 in order of appearance, `order` is 1, 2,
        // 0 and `column` is 2, 0, 1. Cells carry the index of appearance, so they need the
        // inverse.
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int c) { return b.rollNumbers[a] < b.rollNumbers[c]; });
        std::vector<int> column(r);
        for (size_t k = 0; k < r; ++k) {
            column[order[k]] = static_cast<int>(k);
            const std::string roll = std::to_string(b.rollNumbers[order[k]]);
            t.rollCallKeys.push_back({congress, b.chamber, roll});
            if (!rollCallColumns_.empty()) {
                // The key is text such as 117,House,12 and must be put together exactly as
                // readArchive does when it fills the map. A roll call the table does not list gets
                // empty fields, which keeps the row as wide as the header.
                const auto info = rollCallInfo_.find(congress + "," + b.chamber + "," + roll);
                for (size_t c = 0; c < rollCallColumns_.size(); ++c)
                    t.rollCallKeys.back().push_back(info == rollCallInfo_.end() ? ""
                                                                                : info->second[c]);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const std::string id = std::to_string(b.icpsr[i]);
            // A voter whom the members table does not list still gets a row, with name, party,
            // state and district blank, because the votes must have an owner.
            const auto m = members_.find({b.congress, b.icpsr[i]});
            const Member info = m != members_.end() ? m->second : Member{};
            t.ids.push_back(id);
            // A President who is kept is labelled President here, even though the row stands in
            // the table of a House or Senate session.
            t.legislatorKeys.push_back({congress, b.isPresident[i] ? presidentChamber : b.chamber,
                                        id, info.name, info.party, info.state});
            if (named) {
                // The name the parties table gives the party in this session, else in
                // any session; empty when it has none.
                auto name = partyNames_.find(congress + "," + b.chamber + "," + info.party);
                // A party without a name for this congress and chamber falls back to the entry
                // under its bare code.
                if (name == partyNames_.end()) name = partyNames_.find(info.party);
                t.legislatorKeys.back().insert(t.legislatorKeys.back().begin() + 5,
                                               name == partyNames_.end() ? "" : name->second);
            }
            if (withDistrict_) t.legislatorKeys.back().push_back(info.district);
            t.codes.push_back(voteFileCode(id, info.name));
        }
        // Absent from a roll call: not a member then (code 0).
        t.digits.assign(n, std::string(r, '0'));
        // A separate mark is needed because a recorded cast code 0 looks the same in `digits` as a
        // vote that never came. It is laid out by member, then column: with 5 roll calls, member 2
        // at column 3 is entry 13.
        std::vector<std::uint8_t> seen(n * r, 0);
        for (size_t k = 0; k < b.cells.size(); ++k) {
            const Cell& c = b.cells[k];
            const size_t j = static_cast<size_t>(column[c.roll]);
            std::uint8_t& mark = seen[static_cast<size_t>(c.who) * r + j];
            if (mark) {
                // Cells are in file order, so the first match from the start is the earlier vote.
                // The scan costs time only on the way to the exception, and saves keeping a line
                // number for each grid entry.
                long first = 0;
                for (const Cell& e : b.cells) {
                    if (e.who == c.who && e.roll == c.roll) {
                        first = static_cast<long>(e.lineAndCast / 16);
                        break;
                    }
                }
                throw InputError("zelk: " + votes_.file + " line " +
                                 std::to_string(c.lineAndCast / 16) + ": a second vote of icpsr " +
                                 t.ids[c.who] + " on roll call " +
                                 std::to_string(b.rollNumbers[c.roll]) + " (the first is on line " +
                                 std::to_string(first) + ")");
            }
            mark = 1;
            // The remainder is the cast code, so 16006 writes the character 6.
            t.digits[c.who][j] = static_cast<char>('0' + c.lineAndCast % 16);
        }
        // Swapping with an empty vector gives the memory back, which clear need not do; sessions
        // finished one after another then free their votes as they go.
        std::vector<Cell>().swap(b.cells);
        return t;
    }

  private:
    // Builds a row that has just a line number, because the caller has the line and column of the
    // fault but not the CsvRow.
    std::string where(long line, int col) const {
        CsvRow row;
        row.line = line;
        return votes_.where(row, col);
    }
    // Records the fault in the Build instead of throwing, so that other sessions go on; add must
    // return at once when this gives false.
    bool number(Build& b, long line, int col, std::string_view field, const char* what,
                long long& value) {
        if (parseWholeNumber(field, value)) return true;
        const std::string_view v = trimBlanks(field);
        b.error = v.empty() ? where(line, col) + "empty where " + what + " is needed"
                            : where(line, col) + "'" + shownValue(v) + "' is not a whole number (" +
                                  what + ")";
        return false;
    }

    const ArchiveRequest& r_;
    const CsvHeader& votes_;
    VotesColumns c_;
    const std::map<std::pair<long long, long long>, Member>& members_;
    const std::map<std::string, std::string>& partyNames_;
    const std::vector<std::string>& rollCallColumns_;
    const std::map<std::string, std::vector<std::string>>& rollCallInfo_;
    // The members table has the archive's district_code column: it is kept in the key
    // table after the state, so that members of one state can be told apart.
    bool withDistrict_;
};

// The throwing counterpart of Router::number, for fields whose fault cannot be pinned to one
// session: those of the side tables and the congress of a vote.
long long wholeField(const CsvHeader& t, const CsvRow& row, int col, const char* what) {
    long long v = 0;
    if (parseWholeNumber(row.fields[col], v)) return v;
    const std::string_view s = trimBlanks(row.fields[col]);
    if (s.empty()) throw InputError(t.where(row, col) + "empty where " + what + " is needed");
    throw InputError(t.where(row, col) + "'" + shownValue(s) + "' is not a whole number (" + what +
                     ")");
}

}  // namespace

std::vector<ArchiveSession> readArchive(const ArchiveRequest& r, std::vector<long long>* absent) {
    CsvReader votes(r.votes, {}, r.csv);
    VotesColumns c{};
    c.congress = votes.requireColumn("congress", "voteview layout");
    c.chamber = votes.requireColumn("chamber", "voteview layout");
    c.roll = votes.requireColumn("rollnumber", "voteview layout");
    c.icpsr = votes.requireColumn("icpsr", "voteview layout");
    c.cast = votes.requireColumn("cast_code", "voteview layout");
    // An empty set means no filter, so each use tests for empty before it looks anything up.
    const std::set<long long> wantCongress(r.congresses.begin(), r.congresses.end());
    const std::set<std::string> wantChamber(r.chambers.begin(), r.chambers.end());

    // The members: names, parties and who is President.
    std::map<std::pair<long long, long long>, Member> members;  // (congress, icpsr)
    std::map<long long, std::vector<long long>> presidents;     // congress -> icpsr
    bool withDistrict = false;
    if (!r.members.empty()) {
        CsvReader m(r.members, {}, r.csv);
        const int mCongress = m.requireColumn("congress", "voteview members table");
        const int mChamber = m.requireColumn("chamber", "voteview members table");
        const int mIcpsr = m.requireColumn("icpsr", "voteview members table");
        const int mName = m.requireColumn("bioname", "voteview members table");
        const int mParty = m.requireColumn("party_code", "voteview members table");
        const int mState = m.column("state_abbrev");
        const int mDistrict = m.column("district_code");
        // A column the table lacks has a negative index; state_abbrev and district_code are
        // optional, unlike the five above.
        withDistrict = mDistrict >= 0;
        CsvRow row;
        while (m.next(row)) {
            // Numbers are parsed before the congress filter, so a malformed one stops the import
            // even in a row of a congress that was not asked for.
            const long long congress = wholeField(m, row, mCongress, "the congress");
            const long long icpsr = wholeField(m, row, mIcpsr, "the icpsr");
            const bool president = checkedText(m, row, mChamber) == presidentChamber;
            if (!wantCongress.empty() && !wantCongress.count(congress)) continue;
            // A person can have both a President row and a chamber row in one congress. The first
            // row creates the entry and fills it; after that a chamber row overwrites and a
            // President row does not, so either order ends with the chamber row's details.
            Member& e = members[{congress, icpsr}];
            // A member's own chamber row wins over the President row of the same person.
            if (e.name.empty() || !president) {
                e.name = checkedText(m, row, mName, false);
                e.party = checkedText(m, row, mParty);
                e.state = checkedText(m, row, mState);
                e.district = checkedText(m, row, mDistrict);
            }
            if (president) {
                // Router::add scans this list for each vote, so repeated President rows of one
                // person are kept out.
                auto& list = presidents[congress];
                if (std::find(list.begin(), list.end(), icpsr) == list.end()) list.push_back(icpsr);
            }
        }
    }

    // Party names: by congress, chamber and code, and by code alone.
    std::map<std::string, std::string> partyNames;
    if (!r.parties.empty()) {
        CsvReader p(r.parties, {}, r.csv);
        const int pCongress = p.requireColumn("congress", "voteview parties table");
        const int pChamber = p.requireColumn("chamber", "voteview parties table");
        const int pCode = p.requireColumn("party_code", "voteview parties table");
        const int pName = p.requireColumn("party_name", "voteview parties table");
        CsvRow row;
        while (p.next(row)) {
            const std::string code(trimBlanks(row.fields[pCode]));
            const std::string name(trimBlanks(row.fields[pName]));
            const std::string congress =
                std::to_string(wholeField(p, row, pCongress, "the congress"));
            partyNames[congress + "," + std::string(trimBlanks(row.fields[pChamber])) + "," +
                       code] = name;
            // emplace keeps the first name seen for a bare code, whereas the assignment above lets
            // the last row win for a full key.
            partyNames.emplace(code, name);
        }
    }
    // What the roll-calls table says of each roll call.
    std::vector<std::string> rollCallColumns;
    std::map<std::string, std::vector<std::string>> rollCallInfo;
    if (!r.rollCalls.empty()) {
        CsvReader t(r.rollCalls, {}, r.csv);
        const int tCongress = t.requireColumn("congress", "voteview roll-calls table");
        const int tChamber = t.requireColumn("chamber", "voteview roll-calls table");
        const int tRoll = t.requireColumn("rollnumber", "voteview roll-calls table");
        std::vector<int> take;
        // The order is that of this list, not of the file. `take` and `rollCallColumns` grow in
        // step, so value number c of a roll call belongs to column name number c, which finish
        // relies on.
        for (const char* name : {"date", "bill_number", "vote_question", "vote_desc"}) {
            if (t.column(name) < 0) continue;
            take.push_back(t.column(name));
            rollCallColumns.push_back(name);
        }
        CsvRow row;
        while (t.next(row)) {
            const long long congress = wholeField(t, row, tCongress, "the congress");
            if (!wantCongress.empty() && !wantCongress.count(congress)) continue;
            std::vector<std::string> values;
            for (int k : take) values.push_back(row.fields[k]);
            rollCallInfo[std::to_string(congress) + "," +
                         std::string(trimBlanks(row.fields[tChamber])) + "," +
                         std::to_string(wholeField(t, row, tRoll, "the roll-call number"))] =
                std::move(values);
        }
    }
    Router router(r, votes, c, members, partyNames, rollCallColumns, rollCallInfo, withDistrict);
    // Sorted by congress, then chamber: the President loop below needs the sessions of a congress
    // side by side, and the results come out in this order. Map entries do not move on insertion,
    // so `last` stays valid while sessions are added.
    std::map<std::pair<long long, std::string>, Build> builds;
    std::map<long long, std::vector<PresidentRow>> presidentRows;
    // What the file holds, including sessions that were not chosen; the messages at the end and
    // `absent` are drawn from these two sets.
    std::set<long long> congresses;
    std::set<std::string> chambers;
    // A single session was asked for without choosing among several: the file is
    // read to the end for the message, nothing more is built.
    bool overflow = false;
    // The session of the last row, for the next (the table comes sorted by session).
    long long lastCongress = LLONG_MIN;
    std::string lastChamber;
    Build* last = nullptr;
    bool lastChosen = false;

    // Finds or starts a session. A new one first takes in the President rows already read for its
    // congress, before the row that opened it, which keeps its cells in file order.
    auto session = [&](long long congress, const std::string& chamber) -> Build* {
        auto [it, fresh] = builds.try_emplace({congress, chamber});
        Build& b = it->second;
        if (fresh) {
            b.congress = congress;
            b.chamber = chamber;
            if (const auto p = presidents.find(congress); p != presidents.end())
                b.presidents = p->second;
            if (const auto p = presidentRows.find(congress); p != presidentRows.end())
                for (const PresidentRow& row : p->second) router.addPresident(b, row);
        }
        return &b;
    };

    CsvRow row;
    while (votes.next(row)) {
        const long long congress = wholeField(votes, row, c.congress, "the congress");
        const std::string_view chamber = trimBlanks(row.fields[c.chamber]);
        // The set insertions, the filter and the session lookup run only when the session changes.
        // An unsorted table gives the same sessions, just with more lookups.
        if (congress != lastCongress || chamber != lastChamber) {
            checkedText(votes, row, c.chamber);
            lastCongress = congress;
            // Copied because `chamber` is a view into a field of `row`, which the next read
            // replaces.
            lastChamber.assign(chamber);
            last = nullptr;
            congresses.insert(congress);
            if (chamber != presidentChamber) chambers.insert(lastChamber);
            if (r.single && ((r.congresses.empty() && congresses.size() > 1) ||
                             (r.chambers.empty() && chambers.size() > 1))) {
                // `last` was set to null above, so clearing the builds leaves no pointer into
                // them. From here on no row is chosen, and the loop just collects congresses and
                // chambers.
                overflow = true;
                builds.clear();
                presidentRows.clear();
            }
            // President rows pass whatever chambers were chosen, since they belong to the sessions
            // of either chamber.
            lastChosen = !overflow && (wantCongress.empty() || wantCongress.count(congress)) &&
                         (chamber == presidentChamber || wantChamber.empty() ||
                          wantChamber.count(lastChamber));
            if (lastChosen && chamber != presidentChamber) last = session(congress, lastChamber);
        }
        if (!lastChosen) continue;
        if (last) {
            router.add(*last, row.line, row.fields[c.icpsr], row.fields[c.roll], row.fields[c.cast],
                       false);
            continue;
        }
        // A President row: every session of the congress, now and to come.
        PresidentRow& p = presidentRows[congress].emplace_back(
            PresidentRow{row.line, row.fields[c.icpsr], row.fields[c.roll], row.fields[c.cast]});
        // The empty chamber sorts before any other, so this starts at the congress's first
        // session; the loop ends at the next congress.
        for (auto it = builds.lower_bound({congress, std::string()});
             it != builds.end() && it->first.first == congress; ++it)
            router.addPresident(it->second, p);
    }

    if (congresses.empty())
        throw InputError("zelk: " + votes.file +
                         " has a header line but no rows: the table holds no vote");
    // Filled before the checks below, so the caller has the list even when one of them throws.
    if (absent)
        for (long long k : wantCongress)
            if (!congresses.count(k)) absent->push_back(k);

    std::vector<ArchiveSession> out;
    if (r.single) {
        // These checks repeat the conditions that set `overflow`, and the sets only grow, so a
        // file that overflowed ends in an exception here and never reaches the lookup in the
        // emptied builds.
        if (r.congresses.empty() && congresses.size() > 1) {
            std::string list;
            for (long long k : congresses) list += (list.empty() ? "" : ", ") + std::to_string(k);
            throw InputError("zelk: " + votes.file + " holds congresses " + list +
                             ": choose one with --congress");
        }
        if (!r.congresses.empty() && !congresses.count(r.congresses.front()))
            throw InputError("zelk: " + votes.file + " holds no vote of congress " +
                             std::to_string(r.congresses.front()));
        if (r.chambers.empty() && chambers.size() > 1)
            throw InputError("zelk: " + votes.file +
                             " holds votes of the House and the Senate: choose one with --chamber");
        // Without a choice there is at most one chamber by now. A file with nothing but President
        // rows leaves `chambers` empty, and the check that follows then throws.
        const std::string chamber = r.chambers.empty() && !chambers.empty() ? *chambers.begin()
                                    : r.chambers.empty()                    ? std::string()
                                                                            : r.chambers.front();
        if (!chambers.count(chamber))
            throw InputError("zelk: " + votes.file + " holds no vote of the chamber '" + chamber +
                             "'");
        const long long congress =
            r.congresses.empty() ? *congresses.begin() : r.congresses.front();
        const auto it = builds.find({congress, chamber});
        ArchiveSession s;
        s.congress = congress;
        s.chamber = chamber;
        // The table then has its headers and no rows, and the session's row count stays 0.
        if (it == builds.end()) {
            // The chamber has votes in another congress only.
            s.table.legislatorKeyHeader = {"congress", "chamber",    "icpsr",
                                           "bioname",  "party_code", "state_abbrev"};
            if (withDistrict) s.table.legislatorKeyHeader.push_back("district_code");
            s.table.rollCallKeyHeader = {"congress", "chamber", "rollnumber"};
            s.table.rollCallKeyHeader.insert(s.table.rollCallKeyHeader.end(),
                                             rollCallColumns.begin(), rollCallColumns.end());
        } else {
            // With one session there is nothing else to go on with, so the stored message is
            // thrown.
            if (!it->second.error.empty()) throw InputError(it->second.error);
            s.rows = it->second.rows;
            s.table = router.finish(it->second);
        }
        out.push_back(std::move(s));
        return out;
    }
    // Rows were read but no session was started: the filters matched none, or only President rows
    // were chosen.
    if (builds.empty()) {
        std::string what;
        if (!wantCongress.empty()) {
            what += " of congress";
            for (long long k : wantCongress) what += " " + std::to_string(k);
        }
        if (!wantChamber.empty()) {
            what += " in";
            for (const std::string& k : wantChamber) what += " " + k;
        }
        throw InputError("zelk: " + votes.file + " holds no vote" + what);
    }
    for (auto& [key, b] : builds) {
        ArchiveSession s;
        s.congress = key.first;
        s.chamber = key.second;
        s.rows = b.rows;
        if (b.error.empty()) {
            // finish can still find a repeated vote. Its message goes to this session alone, whose
            // table stays empty because the assignment did not take place.
            try {
                s.table = router.finish(b);
            } catch (const InputError& e) {
                s.error = e.what();
            }
        } else {
            s.error = b.error;
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace zelk::io
