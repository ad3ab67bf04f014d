/*
 * Fits the sessions of one votes table on a pool of threads and gathers them into joined tables
 * and an index page. runSessions reads the sessions, makes a row for each, and lets the workers
 * take rows largest first. A session's import is staged in a hidden folder and compared with the
 * run already kept for it; unless they match, it is run there and swapped into place. Rows and
 * sessions share one index, and a worker changes only the row it took. A row whose status is set
 * before the run is not run. The overview reads the finished folders back, so it must wait until
 * the pool has joined.
 */
#include "cli/sessions.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "base/errors.hpp"
#include "base/output_files.hpp"
#include "base/staged_files.hpp"
#include "cli/session_steps.hpp"
#include "driver/finished_run.hpp"
#include "driver/run.hpp"
#include "io/csv.hpp"
#include "io/export.hpp"
#include "io/key_tables.hpp"
#include "io/voteview.hpp"
#include "report/report_builder.hpp"

namespace zelk::cli {

namespace {

namespace fs = std::filesystem;

// Swallows what is written to it. It sets up no buffer, so each character goes through overflow,
// and a run can be given a console that prints nothing.
class NullBuffer : public std::streambuf {
  protected:
    // Must not return eof: the stream would take that for a failed write and set its bad bit.
    // not_eof maps the one troublesome value to another and leaves the rest as they are.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// What a session file holds beyond its input lines.
struct SessionRecord {
    // Kept with the line ends, in the form sessionInput returns, so that alreadyDone can compare
    // the two as plain strings.
    std::string input;  // the input lines
    int64_t seed = 0;
    double seconds = 0;
    // The digest of the finished run. alreadyDone holds it against the run's own digest to tell
    // whether the folder still contains the run that the record was written for.
    std::string digest;
};

// Reads back what runStaged wrote, line by line, by the word each line starts with; other lines
// are skipped. True needs both a seed that parses and a run line. A missing seconds line is
// tolerated and leaves 0, since the time plays no part in deciding whether the run can be kept.
bool readSessionRecord(const fs::path& file, SessionRecord& r) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    bool seed = false, digest = false;
    while (std::getline(in, line)) {
        if (line.rfind("input ", 0) == 0 || line.rfind("report ", 0) == 0) {
            // getline drops the line end, so it is put back; without it the text could not equal
            // the one from sessionInput.
            r.input += line + "\n";
        } else if (line.rfind("seed ", 0) == 0) {
            long long v = 0;
            // A seed that does not parse leaves the flag false, and the whole record is then
            // refused at the end.
            seed = io::parseWholeNumber(line.substr(5), v);
            r.seed = v;
        } else if (line.rfind("seconds ", 0) == 0) {
            r.seconds = std::strtod(line.c_str() + 8, nullptr);
        } else if (line.rfind("run ", 0) == 0) {
            r.digest = line.substr(4);
            digest = true;
        }
    }
    return seed && digest;
}

// The folder name of a text, before it is told apart from the others' (the rule at
// nameSessionFolders).
std::string safeName(const std::string& text) {
    // Counted on the folded text. A suffix that tells two folders apart is added by the caller
    // afterwards.
    constexpr size_t longest = 80;
    std::string out;
    for (char c : io::asciiFold(text)) {
        if (out.size() == longest) break;
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        // A dot is refused only as the first character, which is enough to rule out hidden
        // folders, "." and "..". For example "a/b" becomes "a_b", ".x" becomes "_x" and ".."
        // becomes "_.".
        out += kept && !(out.empty() && c == '.') ? c : '_';
    }
    // Empty text, as from a session whose single key value is blank, still needs a folder name.
    return out.empty() ? "_" : out;
}

// Changes A to Z only, whatever the locale; names reaching it from safeName hold no other letters.
std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Joins the values with `between` and nothing before the first: 116 and House with "-" give
// "116-House". No values give the empty string, which indexPage uses to recognise a key of one
// column.
std::string joinedValues(const SessionKey& key, const char* between) {
    std::string out;
    for (size_t k = 0; k < key.values.size(); ++k) out += (k ? between : "") + key.values[k];
    return out;
}

// The key columns of the sessions (the archive's when there are none).
std::vector<std::string> keyColumns(const std::vector<SessionRow>& rows) {
    // The rows of one request share their key columns, so the first row speaks for the others.
    // With no rows, the archive's names still give the tables a header.
    return rows.empty() ? archiveSessionKey(0, "").columns : rows.front().key.columns;
}

// Whether every session's value of key column `c` is a whole number.
bool wholeNumbers(const std::vector<SessionRow>& rows, size_t c) {
    // A row with too few values counts as not whole, and no rows at all count as whole. The answer
    // holds for the column as a whole: one value such as "2001a" turns the axis into steps and
    // aligns the column's cells left.
    for (const SessionRow& s : rows) {
        long long v = 0;
        if (c >= s.key.values.size() || !io::parseWholeNumber(s.key.values[c], v)) return false;
    }
    return true;
}

// Formats with a fixed number of decimals and then trims. With 4 decimals 0.89999996 is rounded to
// "0.9000" and becomes "0.9"; with 2 decimals 12 becomes "12". A value that is not finite, such as
// the distance of a session with fewer than two parties, gives an empty field.
std::string number(double x, int decimals) {
    if (!std::isfinite(x)) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    std::string s = buf;
    // The test for a point protects whole numbers: with 0 decimals "100" has no point, and
    // trimming its zeros would make it "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative number can round to zero and keep its sign: -0.001 with 2 decimals is
    // "-0.00", trimmed to "-0".
    if (s == "-0") s = "0";
    return s;
}

// Takes a copy because it sorts. The list must not be empty; partyMedians passes parties with at
// least one kept member. An even count averages the middle two, so 1, 2, 4, 9 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The medians of the two largest parties among the kept legislators.
void partyMedians(const FinishedRun& run, SessionRow& row) {
    // The medians are appended to the row, so a row should take its figures once. Without a party
    // column the row keeps its empty parties and its NAN distance, which the tables show as blank.
    const auto& cols = run.legislatorKeyColumns;
    const auto at = [&](const char* name) {
        const auto it = std::find(cols.begin(), cols.end(), name);
        return it == cols.end() ? -1 : static_cast<int>(it - cols.begin());
    };
    // The archive's party_code is preferred, and the party column of other layouts is used when it
    // is absent.
    const int cParty = at("party_code") >= 0 ? at("party_code") : at("party");
    const int cName = at("party_name");
    if (cParty < 0) return;
    // An ordered map, so that the parties come out in the order of their codes, which settles ties
    // in the sort by size below.
    std::map<std::string, std::vector<const RunLegislator*>> byParty;
    for (const RunLegislator& l : run.legislators)
        if (l.kept) byParty[l.key[cParty]].push_back(&l);
    std::vector<std::pair<std::string, size_t>> sizes;
    for (const auto& [p, list] : byParty) sizes.push_back({p, list.size()});
    // Stable, so that two parties of equal size keep the map's order: "100" and "200" with 40
    // members each leave "100" first, on each rerun.
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    const int d = run.settings.nDims;
    for (size_t k = 0; k < 2 && k < sizes.size(); ++k) {
        // Each dimension gets its own median, so the point stored for a party need not be the
        // position of one of its members. In one dimension a legislator without coordinates is
        // placed by rank instead.
        const auto& list = byParty[sizes[k].first];
        row.party[k] = sizes[k].first;
        if (cName >= 0) row.partyName[k] = list.front()->key[cName];
        for (int j = 0; j < d; ++j) {
            std::vector<double> x;
            for (const RunLegislator* l : list)
                x.push_back(d == 1 && l->coords.empty() ? l->rank : l->coords[j]);
            row.median[k].push_back(median(x));
        }
    }
    // The straight-line distance between the two median points. With two dimensions, medians (0.4,
    // 0.1) and (-0.2, -0.7) differ by 0.6 and 0.8, which gives 1.
    if (sizes.size() >= 2) {
        double s = 0;
        for (int j = 0; j < d; ++j) s += std::pow(row.median[0][j] - row.median[1][j], 2);
        row.distance = std::sqrt(s);
    }
}

// Writes `text` to `path` through the staged writer (a new temporary beside it, never
// a file or link already there), so that a reader never meets a half-written table.
void writeWhole(const fs::path& path, const std::string& text) {
    writeFileStaged(path, text);
}

// Whether the row is a chamber-session of the archive (not a session of --by).
bool archiveRow(const SessionRow& row) {
    // Rebuilds the archive key from the row's congress and chamber. A session of --by leaves these
    // at 0 and empty, so even one keyed by columns named congress and chamber, with values 116 and
    // House, is compared with 0 and an empty chamber and does not match.
    const SessionKey archive = archiveSessionKey(row.congress, row.chamber);
    return row.key.columns == archive.columns && row.key.values == archive.values;
}

// What a joined table takes after the sessions' own columns: their names, and the
// fields of row `row` of session `session`'s table.
struct ExtraColumns {
    // Must name as many columns as `append` adds fields, in the same order; joinTables writes both
    // as they come and does not check them against each other.
    std::vector<std::string> header;
    std::function<void(size_t session, const io::CsvTable& table, size_t row,
                       std::vector<std::string>& fields)>
        append;
};

// The sessions' own tables one after another, the session's key columns first; with
// `extra`, its columns after the tables' columns.
// A column of the sessions' tables under a key column's name gives way to the key
// when it holds the session's value (the archive's congress and chamber, a --by
// column that is the party column). Where one holds another value, as a --by column
// named like one of the tables' own columns does, both are kept and the key column is
// written as key_<name>, as the tables name a user's column that meets one of theirs.
void joinTables(const fs::path& out, const std::vector<SessionRow>& rows, const char* name,
                const ExtraColumns* extraColumns = nullptr) {
    // Two passes over the sessions: the first reads the tables and settles the names of the key
    // columns, the second writes the rows. One header serves the whole file, so a clash in the
    // last session must be known before the first line is written.
    const std::vector<std::string> keys = keyColumns(rows);
    std::vector<io::CsvTable> tables(rows.size());
    std::vector<bool> apart(keys.size(), false);
    for (size_t k = 0; k < rows.size(); ++k) {
        // A session that did not end normally gives no rows here; its empty table only holds its
        // place, so that tables and rows keep the same index.
        if (!rows[k].ok) continue;
        tables[k] = io::readCsv(out / rows[k].folder / name);
        // The archive's own congress and chamber columns give way to the key without comparing
        // values.
        if (archiveRow(rows[k])) continue;
        for (size_t c = 0; c < keys.size(); ++c) {
            const int col = tables[k].column(keys[c]);
            if (col < 0 || c >= rows[k].key.values.size()) continue;
            // One differing row in one session is enough to keep both columns. With --by party, a
            // session "D" whose members all carry D in the party column lets that column give way;
            // a single R among them makes the key column key_party.
            for (const io::CsvRow& r : tables[k].rows)
                apart[c] = apart[c] || r.fields[col] != rows[k].key.values[c];
        }
    }
    std::vector<std::string> named = keys;
    for (size_t c = 0; c < keys.size(); ++c)
        if (apart[c]) named[c] = "key_" + keys[c];
    // Compares with the key's own name, not with the key_ form: a table column is left out when
    // the key stands in for it.
    const auto givesWay = [&](const std::string& column) {
        for (size_t c = 0; c < keys.size(); ++c)
            if (column == keys[c] && !apart[c]) return true;
        return false;
    };
    std::vector<std::string> header;
    const std::vector<std::string> extra =
        extraColumns ? extraColumns->header : std::vector<std::string>{};
    std::ostringstream text;
    for (size_t k = 0; k < rows.size(); ++k) {
        const SessionRow& s = rows[k];
        if (!s.ok) continue;
        const io::CsvTable& t = tables[k];
        // The first session that ended normally fixes the columns of the joined table. The extra
        // names go into a copy, because `header` is used below to look columns up in the sessions'
        // tables, where the extra ones do not exist.
        if (header.empty()) {
            header = named;
            for (const std::string& h : t.header)
                if (!givesWay(h)) header.push_back(h);
            std::vector<std::string> written = header;
            written.insert(written.end(), extra.begin(), extra.end());
            io::writeCsvRow(text, written);
        }
        // Columns by name, so that a session with other columns still lines up.
        std::vector<int> place;
        // Starts after the key columns, whose values come from the row's key and not from the
        // table. A column this session lacks gets a negative place and is written as an empty
        // field.
        for (size_t h = keys.size(); h < header.size(); ++h) place.push_back(t.column(header[h]));
        std::vector<std::string> fields;
        for (size_t i = 0; i < t.rows.size(); ++i) {
            const io::CsvRow& r = t.rows[i];
            // The order here must follow the header: key values, the table's columns, then the
            // extra ones.
            fields = s.key.values;
            for (int c : place) fields.push_back(c >= 0 ? r.fields[c] : "");
            if (extraColumns) extraColumns->append(k, t, i, fields);
            io::writeCsvRow(text, fields);
        }
        // Releases the table once it is written, so that memory shrinks as the joined text grows.
        tables[k] = io::CsvTable{};
    }
    if (header.empty()) header = named;
    std::string whole = text.str();
    // Empty when no session ended normally. The file is still written, with the key columns and
    // the extra ones as its header, so that a table from an earlier run does not stay behind.
    if (whole.empty()) {
        std::ostringstream h;
        header.insert(header.end(), extra.begin(), extra.end());
        io::writeCsvRow(h, header);
        whole = h.str();
    }
    writeWhole(out / name, whole);
}

// The sessions carried into one frame per chamber, from their legislators tables. The
// sessions of --by are chained per value of the key columns after the first (their
// chamber), in the sessions' order (the order of the first column), and named by
// their folders.
std::vector<SessionAlignment> alignedSessions(const fs::path& out,
                                              const std::vector<SessionRow>& rows, int dims,
                                              const AlignmentChoice& choice) {
    // One entry per row, also for sessions that stopped: these carry their congress and chamber
    // but no positions. The caller looks the results up by row index.
    std::vector<SessionPositions> positions(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].ok) {
            const io::CsvTable t = io::readCsv(out / rows[k].folder / "legislators.csv");
            // A session of --by matches its members by their identifier: the first
            // column after the row, as the long layout's key table gives it.
            const bool byIdentifier = !archiveRow(rows[k]) && t.header.size() > 1;
            positions[k] = readSessionPositions(t, dims, byIdentifier ? t.header[1] : "");
        }
        if (archiveRow(rows[k])) {
            positions[k].congress = rows[k].congress;
            positions[k].chamber = rows[k].chamber;
        } else {
            // With --by year,court a session (2001, A) goes into the chain "A", and its row index
            // stands in for the congress number, because the first key value need not be a number.
            // The index keeps the sessions in the order of the rows.
            SessionKey rest = rows[k].key;
            if (!rest.values.empty()) rest.values.erase(rest.values.begin());
            positions[k].congress = static_cast<long long>(k);
            positions[k].chamber = joinedValues(rest, "-");
            positions[k].name = rows[k].folder;
        }
    }
    return alignSessions(positions, dims, choice);
}

// Works character by character, so an ampersand it has just written is not escaped again. The
// quote is included because the text also goes into attributes, which the page puts in double
// quotes.
std::string htmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

// The x axis of the index page's charts: the sessions' values of the first key
// column. When every one is a whole number (the archive's congresses) the axis is
// that number; otherwise each distinct value is one step, in the order of the
// sessions.
struct SessionAxis {
    std::string title;
    // When true, `labels` stays empty and x is the value itself; when false, x is a position in
    // `labels`.
    bool numeric = true;
    std::vector<std::string> labels;  // not numeric: the value at each step
    std::vector<double> x;            // per session
    std::vector<std::string> label;   // per session: its value, as a point's tooltip names it
};

// Values that are not numbers become steps by first appearance: "a", "b", "a" give x 0, 1, 0 and
// the labels "a", "b". x and label get one entry per row, stopped sessions included, so that
// indexPage can look them up by row index.
SessionAxis sessionAxis(const std::vector<SessionRow>& rows) {
    SessionAxis a;
    const std::vector<std::string> keys = keyColumns(rows);
    a.title = keys.empty() ? "session" : keys.front();
    a.numeric = wholeNumbers(rows, 0);
    for (const SessionRow& s : rows) {
        // A session without key values falls back to its folder name, so that it still has a
        // label.
        const std::string v = s.key.values.empty() ? s.folder : s.key.values.front();
        a.label.push_back(v);
        long long whole = 0;
        if (a.numeric && io::parseWholeNumber(v, whole)) {
            a.x.push_back(static_cast<double>(whole));
            continue;
        }
        auto it = std::find(a.labels.begin(), a.labels.end(), v);
        if (it == a.labels.end()) it = a.labels.insert(a.labels.end(), v);
        a.x.push_back(static_cast<double>(it - a.labels.begin()));
    }
    return a;
}

// A series of a chart: its points (x, y) and the label of each x.
struct Series {
    std::vector<std::pair<double, double>> points;
    std::vector<std::string> labels;
    // Points and labels are filled together here, because chart reads both by the same index.
    void add(double x, double y, const std::string& label) {
        points.push_back({x, y});
        labels.push_back(label);
    }
};

// One line chart as inline SVG: a line per series over the sessions' axis.
std::string chart(const std::string& id, const std::string& title, const SessionAxis& axis,
                  const std::map<std::string, Series>& series) {
    // The plot runs from x 56 to 530 and from y 28 to 224. The wide right margin holds the names
    // of the series.
    const double w = 680, h = 260, left = 56, right = 150, top = 28, bottom = 36;
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const auto& [name, line] : series)
        for (const auto& [x, y] : line.points) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    std::ostringstream svg;
    svg << "<svg id=\"" << id << "\" class=\"chart\" viewBox=\"0 0 " << w << ' ' << h
        << "\" width=\"" << w << "\" height=\"" << h << "\" role=\"img\"><title>" << htmlText(title)
        << "</title><text x=\"" << left << "\" y=\"18\" class=\"ctitle\">" << htmlText(title)
        << "</text>";
    // The limits stay infinite when no series has a point. Returning here keeps them out of the
    // scaling below.
    if (!std::isfinite(x0)) {
        svg << "<text x=\"" << left << "\" y=\"" << h / 2
            << "\">no session ended normally</text></svg>";
        return svg.str();
    }
    // A single x would make the scale divide by zero, so the axis is made one step wide.
    if (x1 == x0) x1 = x0 + 1;
    // A flat line has the same problem in y. At a constant 0.9 the range becomes 0.85 to 0.95, and
    // the padding below widens it to 0.845 to 0.955.
    if (y1 - y0 < 1e-9) {
        y0 -= 0.05;
        y1 += 0.05;
    }
    const double pad = 0.05 * (y1 - y0);
    y0 -= pad;
    y1 += pad;
    auto X = [&](double x) { return left + (x - x0) / (x1 - x0) * (w - left - right); };
    // Turned over, since y grows downwards in SVG: the lowest value lands on 224 and the highest
    // on 28.
    auto Y = [&](double y) { return h - bottom - (y - y0) / (y1 - y0) * (h - top - bottom); };
    svg << "<line class=\"axis\" x1=\"" << left << "\" y1=\"" << h - bottom << "\" x2=\""
        << w - right << "\" y2=\"" << h - bottom << "\"/><line class=\"axis\" x1=\"" << left
        << "\" y1=\"" << top << "\" x2=\"" << left << "\" y2=\"" << h - bottom << "\"/>";
    for (int k = 0; k <= 4; ++k) {
        const double y = y0 + (y1 - y0) * k / 4;
        svg << "<text class=\"tick\" x=\"" << left - 6 << "\" y=\"" << Y(y) + 4
            << "\" text-anchor=\"end\">" << number(y, 3) << "</text>";
    }
    // Whole numbers or steps: ticks at whole steps, at most about eight.
    const double step = std::max(1.0, std::ceil((x1 - x0) / 8));
    for (double x = std::ceil(x0); x <= x1 + 1e-9; x += step) {
        // For steps, x is a position in the labels. The axis widened for a single session has a
        // second tick with no label behind it, and the bounds test leaves that one blank.
        const size_t at = static_cast<size_t>(x);
        const std::string tick = axis.numeric              ? number(x, 0)
                                 : at < axis.labels.size() ? axis.labels[at]
                                                           : "";
        svg << "<text class=\"tick\" x=\"" << X(x) << "\" y=\"" << h - bottom + 16
            << "\" text-anchor=\"middle\">" << htmlText(tick.substr(0, 16)) << "</text>";
    }
    svg << "<text class=\"tick\" x=\"" << (left + w - right) / 2 << "\" y=\"" << h - 4
        << "\" text-anchor=\"middle\">" << htmlText(axis.title) << "</text>";
    static const char* colours[] = {"#0072b2", "#d55e00", "#009e73",
                                    "#cc79a7", "#e69f00", "#56b4e9"};
    int k = 0;
    for (const auto& [name, line] : series) {
        const auto& pts = line.points;
        // Colours follow the order of the series' names, as the map gives them, and start again
        // after the sixth.
        const char* colour = colours[k % 6];
        svg << "<polyline class=\"series\" data-series=\"" << htmlText(name)
            << "\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\" points=\"";
        for (const auto& [x, y] : pts) svg << number(X(x), 1) << ',' << number(Y(y), 1) << ' ';
        svg << "\"/>";
        for (size_t p = 0; p < pts.size(); ++p)
            svg << "<circle cx=\"" << number(X(pts[p].first), 1) << "\" cy=\""
                << number(Y(pts[p].second), 1) << "\" r=\"3\" fill=\"" << colour << "\"><title>"
                << htmlText(name) << ' ' << htmlText(line.labels[p]) << ": "
                << number(pts[p].second, 4) << "</title></circle>";
        svg << "<text x=\"" << w - right + 8 << "\" y=\"" << top + 14 + 16 * k << "\" fill=\""
            << colour << "\">" << htmlText(name) << "</text>";
        ++k;
    }
    svg << "</svg>";
    return svg.str();
}

// The index page: a line per value of the key columns after the first (the archive's
// chambers) over the first, and the table of the sessions.
std::string indexPage(const std::vector<SessionRow>& rows, int dims) {
    // The axis is built from all the rows, stopped ones included, so that its entries can be read
    // with the same k as the rows.
    const SessionAxis axis = sessionAxis(rows);
    std::map<std::string, Series> distance, fit;
    for (size_t k = 0; k < rows.size(); ++k) {
        const SessionRow& s = rows[k];
        if (!s.ok) continue;
        SessionKey rest = s.key;
        if (!rest.values.empty()) rest.values.erase(rest.values.begin());
        // What is left of the key names the line. The session (116, House) adds to "House" in the
        // distance chart and to "House classification" and "House APRE" in the other; a key of one
        // column leaves this empty and gives "all sessions", "classification" and "APRE".
        const std::string line = joinedValues(rest, " ");
        const std::string tail = line.empty() ? "" : line + " ";
        const double x = axis.x[k];
        const std::string& at = axis.label[k];
        // A session with fewer than two parties has no distance. Its NAN must stay out of the
        // chart, where it would break the line, while its fit is still drawn.
        if (std::isfinite(s.distance))
            distance[line.empty() ? "all sessions" : line].add(x, s.distance, at);
        fit[tail + "classification"].add(x, s.classified, at);
        fit[tail + "APRE"].add(x, s.apre, at);
    }
    const std::vector<std::string> keys = keyColumns(rows);
    std::vector<bool> whole(keys.size());
    std::string keyHeads;
    for (size_t c = 0; c < keys.size(); ++c) {
        whole[c] = wholeNumbers(rows, c);
        keyHeads +=
            std::string(whole[c] ? "<th>" : "<th class=\"l\">") + htmlText(keys[c]) + "</th>";
    }
    std::ostringstream p;
    p << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<title>zelk: sessions over time</title><style>"
         "body{font-family:'DejaVu Sans','Liberation Sans',sans-serif;margin:24px;color:#222}"
         "h1{font-size:20px}.charts{display:flex;flex-wrap:wrap;gap:16px}"
         ".chart{border:1px solid #ddd;background:#fff}.ctitle{font-weight:bold;font-size:13px}"
         ".tick{font-size:11px;fill:#555}.axis{stroke:#888}text{font-size:12px}"
         "table{border-collapse:collapse;margin-top:20px;font-size:13px}"
         "th,td{border:1px solid #ccc;padding:3px 8px;text-align:right}"
         "td.l,th.l{text-align:left}tr.stopped td{color:#a00}</style></head><body>\n"
      << "<h1>Sessions over time (" << dims << (dims == 1 ? " dimension" : " dimensions")
      << ")</h1>\n<div class=\"charts\">"
      << chart("distance", "Distance between the medians of the two largest parties", axis,
               distance)
      << chart("fit", "Classification and APRE", axis, fit) << "</div>\n"
      << "<table id=\"sessions\"><thead><tr>" << keyHeads
      << "<th>legislators</th><th>roll calls</th><th>classified</th><th>APRE</th>"
         "<th class=\"l\">parties</th><th>distance</th><th class=\"l\">status</th>"
         "<th class=\"l\">report</th></tr></thead><tbody>\n";
    for (const SessionRow& s : rows) {
        // Shows the party's name when the run had one, else its code.
        const auto party = [&](int k) {
            return htmlText(s.partyName[k].empty() ? s.party[k] : s.partyName[k]);
        };
        p << "<tr class=\"" << (s.ok ? "ok" : "stopped") << "\">";
        for (size_t c = 0; c < keys.size(); ++c)
            p << (whole[c] ? "<td>" : "<td class=\"l\">")
              << htmlText(c < s.key.values.size() ? s.key.values[c] : "") << "</td>";
        p << "<td>" << s.legislatorsKept << "</td><td>" << s.rollCallsKept << "</td><td>"
          << (s.ok ? number(s.classified, 4) : "") << "</td><td>" << (s.ok ? number(s.apre, 4) : "")
          << "</td><td class=\"l\">" << party(0) << (s.party[1].empty() ? "" : ", ") << party(1)
          << "</td><td>" << number(s.distance, 4) << "</td><td class=\"l\">"
          << htmlText(io::shownUtf8(s.status)) << "</td><td class=\"l\">";
        if (s.ok)
            p << "<a href=\"" << htmlText(s.folder) << "/report.html\">" << htmlText(s.folder)
              << "</a>";
        p << "</td></tr>\n";
    }
    p << "</tbody></table></body></html>\n";
    return p.str();
}

std::string sessionsTable(const std::vector<SessionRow>& rows, int dims, bool names,
                          const std::vector<SessionAlignment>* aligned = nullptr) {
    std::ostringstream t;
    // Header and fields are built separately below and must be changed together: a column added to
    // one needs its value at the same place in the other, under the same condition (`names`,
    // `dims`, `aligned`).
    std::vector<std::string> header = keyColumns(rows);
    header.insert(header.end(), {"legislators_read", "legislators_kept", "rollcalls_read",
                                 "rollcalls_kept", "errors", "votes", "classified", "apre", "seed",
                                 "seconds", "polarity", "polarity_rule", "party1", "party2"});
    if (names) header.insert(header.end(), {"party1_name", "party2_name"});
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= dims; ++j)
            header.push_back("party" + std::to_string(k) + "_median" + std::to_string(j));
    header.insert(header.end(), {"median_distance", "folder", "status", "skipped"});
    if (aligned) {
        const std::vector<std::string> link = linkHeader();
        header.insert(header.end(), link.begin(), link.end());
    }
    // A key column named like one of the table's own columns is written as key_<name>.
    const size_t keys = keyColumns(rows).size();
    // The search begins after the key columns, or each key would find itself. A key column called
    // votes becomes key_votes, while the table's own votes column keeps its name.
    for (size_t c = 0; c < keys; ++c)
        if (std::find(header.begin() + static_cast<std::ptrdiff_t>(keys), header.end(),
                      header[c]) != header.end())
            header[c] = "key_" + header[c];
    io::writeCsvRow(t, header);
    for (size_t k = 0; k < rows.size(); ++k) {
        const SessionRow& s = rows[k];
        std::vector<std::string> f = s.key.values;
        // Figures of the fit are blank for a session that stopped, so that a zero is not read as a
        // result. The sizes read, the seed and the seconds are written for it too.
        f.insert(f.end(),
                 {std::to_string(s.legislatorsRead), std::to_string(s.legislatorsKept),
                  std::to_string(s.rollCallsRead), std::to_string(s.rollCallsKept),
                  s.ok ? std::to_string(s.errors) : "", s.ok ? std::to_string(s.votes) : "",
                  s.ok ? number(s.classified, 5) : "", s.ok ? number(s.apre, 5) : "",
                  std::to_string(s.seed), number(s.seconds, 2), s.polarity, s.polarityRule,
                  s.party[0], s.party[1]});
        if (names) f.insert(f.end(), {s.partyName[0], s.partyName[1]});
        // This k counts the two parties and hides the row index for the length of the loop; the
        // lookup in `aligned` further down uses the row index again. Missing medians are written
        // as blanks, so that the columns stay in line.
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < dims; ++j)
                f.push_back(j < static_cast<int>(s.median[k].size()) ? number(s.median[k][j], 5)
                                                                     : "");
        f.insert(f.end(), {number(s.distance, 5), s.ok ? s.folder : "", io::shownUtf8(s.status),
                           s.skipped ? "already done" : ""});
        if (aligned) {
            const std::vector<std::string> link = linkFields((*aligned)[k].link);
            f.insert(f.end(), link.begin(), link.end());
        }
        io::writeCsvRow(t, f);
    }
    return t.str();
}

// The figures of a finished run for its row of sessions.csv.
void takeFigures(const FinishedRun& finished, SessionRow& row) {
    // Empty when stageSession found nobody to set the polarity by. The first kept legislator is
    // then recorded, by icpsr where the table has it and else by code, as the default rule in the
    // row says. A polarity already chosen is left alone.
    if (row.polarity.empty()) {
        for (const RunLegislator& l : finished.legislators)
            if (l.kept) {
                const auto& cols = finished.legislatorKeyColumns;
                const auto it = std::find(cols.begin(), cols.end(), "icpsr");
                row.polarity = it == cols.end() ? l.code : l.key[it - cols.begin()];
                break;
            }
    }
    row.legislatorsKept = finished.legislatorsKept;
    row.rollCallsKept = finished.rollCallsKept;
    row.errors = finished.final.errors;
    row.votes = finished.final.votes;
    row.classified = finished.final.correctFraction;
    row.apre = finished.final.pre;
    partyMedians(finished, row);
}

// Counts the cores this process may run on, not those of the machine: under an affinity mask of 4
// cores on a machine of 64 it returns 4. If the mask cannot be read, the hardware count is used,
// and at least 1, since that count may be 0 when unknown.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

// Depends on the base seed and the session's own key alone, so a session gets the same seed
// whichever others are run with it. With seed 1, the 116th House gives 0 + 116000 + 1, hence
// 116002, and the Senate 116003.
int64_t sessionSeed(int64_t seed, long long congress, const std::string& chamber) {
    const long long k = chamber == "House" ? 1 : chamber == "Senate" ? 2 : 3;
    const long long m = 2147483646;
    // Added twice to bring a negative remainder back into range, as % keeps the sign in C++. The
    // congress is reduced before it is multiplied by 1000, so that the product cannot overflow.
    // The result lies between 1 and 2147483646.
    long long v = ((seed - 1) % m + m) % m;
    v = (v + ((1000 * (congress % m)) % m + m) % m + k) % m;
    return 1 + v;
}

// The counterpart of sessionSeed for keys that are arbitrary text: the bytes of the values are
// hashed and the hash is added to the base seed, again within 1 to 2147483646. The unsigned hash
// wraps around on overflow, which is well defined.
int64_t keyedSessionSeed(int64_t seed, const std::vector<std::string>& values) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::string& v : values) {
        for (unsigned char c : v) h = (h ^ c) * 1099511628211ull;
        // Marks where a value ends. Without it the keys ("ab", "c") and ("a", "bc") would feed the
        // same bytes and share a seed.
        h *= 1099511628211ull;  // the zero byte after the value
    }
    const long long m = 2147483646;
    const long long v = ((seed - 1) % m + m) % m;
    return 1 + (v + static_cast<long long>(h % static_cast<std::uint64_t>(m))) % m;
}

// Gives the congresses in the order they are first named, each once: "95,93-95" gives 95, 93, 94.
// A fault anywhere throws, so that a list is not used in part.
std::vector<long long> parseCongressList(const std::string& text) {
    std::vector<long long> out;
    auto bad = [&]() {
        return io::InputError("zelk: --congress '" + io::shownValue(text) +
                              "': congresses as numbers, ranges and lists, e.g. 116, 80-118 or "
                              "93,95,110-118");
    };
    size_t at = 0;
    if (text.empty()) throw bad();
    // The last part ends at the end of the text, which puts `at` one past it and ends the loop.
    // With <=, a trailing comma yields one more, empty part, which is refused.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        // Searches from the second character, so a leading minus is not taken for a range; "-5"
        // then fails `plain`, which admits digits and blanks only.
        const size_t dash = part.find('-', 1);
        long long a = 0, b = 0;
        const auto plain = [](const std::string& s) {
            return !s.empty() && s.find_first_not_of("0123456789 ") == std::string::npos;
        };
        if (dash == std::string::npos) {
            if (!plain(part) || !io::parseWholeNumber(part, a)) throw bad();
            b = a;
        } else {
            const std::string l = part.substr(0, dash), r = part.substr(dash + 1);
            // Both ends are free of signs, so b - a cannot overflow. A range that runs backwards
            // is refused, and the limit on its width stops a mistyped end from filling the list.
            if (!plain(l) || !plain(r) || !io::parseWholeNumber(l, a) ||
                !io::parseWholeNumber(r, b) || b < a || b - a > 100000)
                throw bad();
        }
        for (long long c = a; c <= b; ++c)
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        at = comma + 1;
    }
    return out;
}

// Returns the names in the spelling the rest of the code compares with, so "SENATE, house" gives
// Senate and House. Repeats are dropped, and an empty text or part is refused like any unknown
// name.
std::vector<std::string> parseChamberList(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        std::string part(io::trimBlanks(text.substr(at, comma - at)));
        for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string name = part == "house" ? "House" : part == "senate" ? "Senate" : "";
        if (name.empty())
            throw io::InputError("zelk: --chamber '" + io::shownValue(text) +
                                 "': House, Senate or both (House,Senate), in any case");
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
        at = comma + 1;
    }
    return out;
}

std::string sessionInput(const fs::path& stage, bool report) {
    // Call it on a folder that holds the import alone, as stageSession does: it hashes each
    // regular file it finds there, so results already written by a run would enter the text and no
    // later import would match it.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(stage))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order. Sorting makes equal imports give equal text,
    // which the comparison in alreadyDone relies on.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names)
        text.append("input ").append(n).append(" ").append(fileHash(stage / n)).append("\n");
    return text + (report ? "report yes\n" : "report no\n");
}

// This one list serves the folder naming, the checks made before reading and the record of what
// was written. A new file beside the sessions has to be added here to be covered by them.
const std::vector<std::string>& overviewFileNames() {
    static const std::vector<std::string> names = {"sessions.csv", "legislators.csv",
                                                   "rollcalls.csv", sessionsPageName};
    return names;
}

std::string sessionNumber(double x, int decimals) {
    return number(x, decimals);
}

// A seed from the clock differs between commands. That is why runSessions asks alreadyDone to
// compare seeds only when --seed was given.
int64_t baseSeedOf(const SessionsRequest& q) {
    return q.haveSeed
               ? q.seed
               : 1 + std::chrono::system_clock::now().time_since_epoch().count() % 2147483646;
}

std::vector<std::string> sessionFolderFiles(const SessionsRequest& q) {
    std::vector<std::string> files = q.runFileNames;
    files.push_back(sessionInputName);
    return files;
}

std::vector<SessionRow> sessionRows(const SessionsRequest& q,
                                    const std::vector<io::ArchiveSession>& sessions,
                                    int64_t baseSeed) {
    std::vector<SessionRow> rows(sessions.size());
    const std::vector<std::string> folderFiles = sessionFolderFiles(q);
    for (size_t k = 0; k < sessions.size(); ++k) {
        SessionRow& row = rows[k];
        const io::ArchiveSession& s = sessions[k];
        if (s.by.empty()) {
            row.key = archiveSessionKey(s.congress, s.chamber);
            row.congress = s.congress;
            row.chamber = s.chamber;
            row.seed = sessionSeed(baseSeed, s.congress, s.chamber);
        } else {
            // The row takes the columns the user named and the session's values of them; its
            // congress and chamber keep their defaults, by which archiveRow tells it from an
            // archive session.
            row.key = {q.by, s.by};
            row.seed = keyedSessionSeed(baseSeed, s.by);
        }
        row.legislatorsRead = static_cast<int>(s.table.ids.size());
        row.rollCallsRead = static_cast<int>(s.table.rollCallKeys.size());
        row.cells = s.table.ids.size() * s.table.rollCallKeys.size();
        // An error from the reading becomes the status at once. runOne passes over rows that have
        // one, so the message survives into sessions.csv.
        row.status = s.error;
    }
    nameSessionFolders(rows);
    // Needs the final folder names, so it follows the naming. It goes through the rows before one
    // session has run, so a refusal leaves the earlier results as they were.
    for (const SessionRow& row : rows) {
        // Folders that hold files zelk did not write are left alone unless --force.
        if (fs::exists(q.out / row.folder))
            refuseForeignFiles(q.out / row.folder, folderFiles, q.force);
    }
    return rows;
}

SessionKey archiveSessionKey(long long congress, const std::string& chamber) {
    return {{"congress", "chamber"}, {std::to_string(congress), chamber}};
}

// Two passes, so that a value that is already a proper name is not taken by one that merely turns
// into it. With "a b" before "a_b", the second keeps "a_b" and the first becomes "a_b_2".
void nameSessionFolders(std::vector<SessionRow>& rows) {
    std::set<std::string> taken;  // in lower case
    for (const std::string& n : overviewFileNames()) taken.insert(lowerCase(n));
    std::vector<std::string> base(rows.size());
    std::vector<bool> named(rows.size(), false);
    // First the sessions whose values are a folder name as they stand.
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::string text = joinedValues(rows[k].key, "-");
        base[k] = safeName(text);
        // The insertion fails when the name differs from a taken one only in case. Such a session
        // goes to the second pass: after "House", the value "house" gets "house_2".
        if (base[k] == text && taken.insert(lowerCase(text)).second) {
            rows[k].folder = text;
            named[k] = true;
        }
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        if (named[k]) continue;
        std::string name = base[k];
        // The insertion is both the test and the claim, so the loop ends with the name already
        // reserved for this row.
        for (int n = 2; !taken.insert(lowerCase(name)).second; ++n)
            name = base[k] + "_" + std::to_string(n);
        rows[k].folder = name;
    }
}

// Sorts positions and leaves the rows alone, since the tables are written in the rows' order.
// Sessions of equal size keep that order.
std::vector<size_t> largestFirst(const std::vector<SessionRow>& rows) {
    std::vector<size_t> order(rows.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return rows[a].cells > rows[b].cells; });
    return order;
}

std::string stageSession(const SessionsRequest& q, io::ArchiveSession& s, SessionRow& row,
                         const fs::path& stage) {
    io::ImportOptions o = q.import;
    // A polarity given for the request does not carry over to the sessions; each gets the default
    // or the one chosen by its left party.
    o.polarity.clear();
    row.polarityRule = "default (the first legislator kept)";
    if (!q.leftParty.empty()) {
        const std::vector<int> kept = io::keptVoteCounts(s.table, o);
        int best = -1;
        // The archive's party_code, else the party column of the other layouts.
        const auto& header = s.table.legislatorKeyHeader;
        auto party = std::find(header.begin(), header.end(), "party_code");
        if (party == header.end()) party = std::find(header.begin(), header.end(), "party");
        if (party == header.end())
            throw io::InputError("zelk: --left-party: the legislators have no party column");
        const size_t cParty = static_cast<size_t>(party - header.begin());
        for (size_t i = 0; i < kept.size(); ++i) {
            // A negative count marks a legislator who is not kept and could not set the polarity.
            // Among the party's kept members the one with the most votes wins, the first on a tie:
            // counts -1, 400, 512, 512 choose the third.
            if (kept[i] < 0 || s.table.legislatorKeys[i][cParty] != q.leftParty) continue;
            if (best < 0 || kept[i] > kept[best]) best = static_cast<int>(i);
        }
        if (best >= 0) {
            o.polarity = {s.table.ids[best]};
            row.polarityRule = "left party " + q.leftParty;
        } else {
            row.polarityRule = "default: party " + q.leftParty + " has no kept member";
        }
    }
    // Clears what an interrupted run may have left. sessionInput hashes what it finds in the
    // folder, so a stray file would change the input lines.
    fs::remove_all(stage);
    io::writeImport(s.table, o, stage);
    row.polarity = o.polarity.empty() ? "" : o.polarity.front();
    // Frees the memory while other sessions are still running. The session cannot be staged a
    // second time from `s` after this.
    s.table = io::ImportTable{};  // the vote file holds it now
    // Taken now, while the folder holds the import and no results yet.
    return sessionInput(stage, !q.noReport);
}

// A folder is kept when three things agree: the input lines, the seed if it was asked for, and the
// digest of the run with the one recorded. The cheap comparison of the record comes first, and the
// run is read only if it passes.
bool alreadyDone(const fs::path& out, bool checkSeed, SessionRow& row, const std::string& input) {
    const fs::path dest = out / row.folder;
    SessionRecord record;
    if (!readSessionRecord(dest / sessionInputName, record) || record.input != input ||
        (checkSeed && record.seed != row.seed))
        return false;
    try {
        const FinishedRun finished = io::readRun(dest);
        // Equal inputs do not show that the results are still those of the recorded run, so the
        // digest must be stored in the run and match the record.
        if (!finished.digestStored || finished.digest != record.digest) return false;
        takeFigures(finished, row);
    } catch (const std::exception&) {
        return false;  // not a whole run any more: it runs again
    }
    // The row reports the seed and time of the run that was kept, not the seed drawn for this
    // command, so that sessions.csv describes what the folder holds.
    row.seed = record.seed;
    row.seconds = record.seconds;
    row.ok = row.skipped = true;
    row.status = "ok";
    return true;
}

void runStaged(const fs::path& out, const fs::path& stage, bool noReport,
               const std::vector<std::string>& folderFiles, const std::string& input,
               SessionRow& row, std::chrono::steady_clock::time_point start) {
    std::error_code ec;
    RunOptions run;
    run.workDir = stage;
    run.seed = row.seed;
    // One thread per run, because the sessions themselves run side by side.
    run.threads = 1;
    NullBuffer nowhere;
    std::ostream silent(&nowhere);
    std::ostringstream errors;
    // The console output is dropped, but errors are collected, since the last line becomes the
    // row's status.
    run.console = &silent;
    run.errors = &errors;
    const int status = runZelk(run);
    if (status != exitNormal) {
        std::string message = errors.str();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        // Keeps the last line only, as the status must fit one cell: "a\nb\n" gives "b". With no
        // message, the exit status is named instead.
        if (const size_t nl = message.rfind('\n'); nl != std::string::npos)
            message = message.substr(nl + 1);
        row.status =
            message.empty() ? "the run ended with status " + std::to_string(status) : message;
        // The stage goes and the function returns before the swap, so a run that stopped does not
        // touch the folder of an earlier one. Errors in clearing up are ignored, to leave the
        // status as it is.
        fs::remove_all(stage, ec);
        return;
    }
    const FinishedRun finished = io::readRun(stage);
    io::StageTimes times;
    times["run"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    io::writeTables(finished, times);
    if (!noReport) report::writeReport(stage, {});
    takeFigures(finished, row);
    row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
        // Written last: a folder holds it only when its run finished.
        std::ofstream record(stage / sessionInputName, std::ios::binary | std::ios::trunc);
        // The layout readSessionRecord expects: the input lines unchanged, then seed, seconds and
        // run, each on its own line. Change both together.
        record << input << "seed " << row.seed << "\nseconds " << number(row.seconds, 2) << "\nrun "
               << finished.digest << "\n";
        // Closed before the test, because a failed write, as on a full disk, may show only when
        // the buffer is flushed.
        record.close();
        if (!record)
            throw io::OutputError("zelk: cannot write " + (stage / sessionInputName).string());
    }
    recordWritten(stage, folderFiles);
    // The finished run takes the folder's place; an earlier run there goes only now.
    const fs::path dest = out / row.folder;
    const fs::path old = out / ("." + row.folder + ".old");
    // A directory cannot be renamed onto one that has files in it, so the earlier folder is moved
    // aside first, and that name must be free as well. The earlier run is deleted only after the
    // new one has its place.
    fs::remove_all(old);
    if (fs::exists(dest)) fs::rename(dest, old);
    fs::rename(stage, dest);
    fs::remove_all(old);
    // Set after the swap, so that a failure in the renames leaves the row as not finished.
    row.ok = true;
    row.status = "ok";
}

void writeOverview(const fs::path& out, const std::vector<SessionRow>& rows, int dims,
                   bool partyNames, const AlignmentChoice* align) {
    std::vector<SessionAlignment> aligned;
    // Comes first because sessions.csv needs the links and both joined tables need the positions.
    // It reads the session folders, so the runs must be over.
    if (align) aligned = alignedSessions(out, rows, dims, *align);
    const std::vector<SessionAlignment>* alignment = align ? &aligned : nullptr;
    writeWhole(out / "sessions.csv", sessionsTable(rows, dims, partyNames, alignment));
    // Both column sets refer to `aligned` by row index. Without --align that vector is empty, and
    // the null pointers passed below keep the functions from being called.
    const ExtraColumns positions{alignedHeader(dims), [&](size_t k, const io::CsvTable&, size_t i,
                                                          std::vector<std::string>& fields) {
                                     appendAlignedFields(aligned[k], i, dims, fields);
                                 }};
    const ExtraColumns planes{
        alignedPlaneHeader(dims),
        [&](size_t k, const io::CsvTable& t, size_t i, std::vector<std::string>& fields) {
            appendAlignedPlane(aligned[k], t, i, dims, fields);
        }};
    joinTables(out, rows, "legislators.csv", align ? &positions : nullptr);
    joinTables(out, rows, "rollcalls.csv", align ? &planes : nullptr);
    writeWhole(out / sessionsPageName, indexPage(rows, dims));
    recordWritten(out, overviewFileNames());
}

std::vector<io::ArchiveSession> readSessions(const SessionsRequest& q, std::ostream& err) {
    const io::ImportOptions& base = q.import;
    // The checks stand before the reading, which can be long, so that a wrong setting or a refused
    // output directory stops the command at once.
    io::checkImportSettings(base);
    std::error_code ec;
    fs::create_directories(q.out, ec);
    // Asks whether the directory is there and not whether it was created, so one that already
    // exists is accepted.
    if (!fs::is_directory(q.out, ec))
        throw io::OutputError("zelk: cannot create the directory " + q.out.string());
    std::vector<fs::path> overview;
    for (const std::string& n : overviewFileNames()) overview.push_back(q.out / n);
    // The user's own table may lie in the output directory under one of these names, for instance
    // as rollcalls.csv, and would be replaced at the end of the run.
    refuseOverwritingInputs({base.votes, base.members, base.parties, base.rollCalls}, overview);
    refuseForeignFiles(q.out, overviewFileNames(), q.force);

    if (!q.by.empty()) {
        const auto readStart = std::chrono::steady_clock::now();
        io::LongSessions split = io::readLongSessions(base, q.by);
        if (!q.leftParty.empty() && !split.parties)
            throw io::InputError(
                "zelk: --left-party needs the legislators' parties: " + base.votes.string() +
                " has no column '" + base.partyColumn + "' (--party-column)" +
                (base.members.empty() ? "" : ", nor has " + base.members.string()));
        std::vector<io::ArchiveSession> sessions;
        for (io::LongSession& l : split.sessions) {
            // Brings the --by sessions into the archive's type, so that the later steps handle one
            // kind of session. The tables are moved, not copied, and a filled `by` is what
            // sessionRows tells the two kinds apart by.
            io::ArchiveSession& s = sessions.emplace_back();
            s.by = std::move(l.values);
            s.rows = l.rows;
            s.table = std::move(l.table);
            s.error = std::move(l.error);
        }
        if (!q.quiet)
            err << "zelk: read " << sessions.size() << " sessions from " << base.votes.string()
                << " in "
                << number(
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart)
                           .count(),
                       2)
                << " s\n";
        return sessions;
    }
    io::ArchiveRequest request;
    request.votes = base.votes;
    request.members = base.members;
    request.parties = base.parties;
    request.rollCalls = base.rollCalls;
    request.csv = base.csv;
    request.congresses = q.congresses;
    request.chambers = q.chambers;
    request.keepPresident = base.keepPresident;
    const auto readStart = std::chrono::steady_clock::now();
    std::vector<long long> absent;
    std::vector<io::ArchiveSession> sessions = io::readArchive(request, &absent);
    const double readSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
    if (!absent.empty() && !q.quiet) {
        err << "zelk: " << base.votes.string() << " holds no vote of congress";
        for (long long c : absent) err << ' ' << c;
        err << "\n";
    }
    if (!q.quiet)
        err << "zelk: read " << sessions.size() << " sessions from " << base.votes.string()
            << " in " << number(readSeconds, 2) << " s\n";
    // Tested after the reading, when the congresses present are known, but before a session is
    // run: a wrong reference would otherwise come to light only after the fits.
    if (q.align && q.alignment.referenceCongress != 0 &&
        std::none_of(sessions.begin(), sessions.end(), [&](const io::ArchiveSession& s) {
            return s.congress == q.alignment.referenceCongress;
        }))
        throw io::InputError("zelk: --align-to " + std::to_string(q.alignment.referenceCongress) +
                             ": no session of that congress among those read from " +
                             base.votes.string());

    return sessions;
}

int runSessions(const SessionsRequest& q, std::ostream& err) {
    const io::ImportOptions& base = q.import;
    std::vector<io::ArchiveSession> sessions = readSessions(q, err);
    std::vector<SessionRow> rows = sessionRows(q, sessions, baseSeedOf(q));
    const std::vector<std::string> folderFiles = sessionFolderFiles(q);
    // The largest sessions first, so that the last to finish are small ones.
    const std::vector<size_t> order = largestFirst(rows);
    const unsigned cores = usableCores();
    // No thread count means all usable cores, and a larger one is capped. Below, the count is also
    // held to the number of sessions: 12 asked for on 8 cores with 3 sessions makes 3 workers.
    unsigned workers = q.threads == 0 ? cores : std::min(q.threads, cores);
    if (q.threads > cores && !q.quiet)
        err << "zelk: --threads " << q.threads << " capped at the " << cores
            << " cores the process may use\n";
    // At least one, even when there are no rows, so that the count stays valid.
    workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(rows.size())));
    std::atomic<size_t> next{0};
    // Guards both the counter and the stream, so that the workers' progress lines do not mix and
    // their numbers rise in order.
    std::mutex progress;
    size_t done = 0;

    const auto said = [&](const SessionRow& row) {
        if (q.quiet) return;
        std::lock_guard lock(progress);
        ++done;
        err << "zelk: [" << done << "/" << rows.size() << "] " << row.folder << ": "
            << (row.skipped ? "already done" : row.status) << "\n";
    };
    // Needs no lock: each position stands once in `order`, and the worker that drew it works on
    // its own row, session and stage folder.
    auto runOne = [&](size_t k) {
        SessionRow& row = rows[k];
        if (!row.status.empty()) return;
        const auto start = std::chrono::steady_clock::now();
        // Lies inside the output directory, so that the swap is a rename on one file system. The
        // leading dot keeps it apart from the session folders, none of which starts with one.
        const fs::path stage = q.out / ("." + row.folder + ".partial");
        std::error_code gone;
        // An exception that left a thread would end the program. Caught here, it costs one
        // session, whose row then carries the message.
        try {
            const std::string input = stageSession(q, sessions[k], row, stage);
            if (alreadyDone(q.out, q.haveSeed, row, input))
                fs::remove_all(stage, gone);
            else
                runStaged(q.out, stage, q.noReport, folderFiles, input, row, start);
        } catch (const std::exception& e) {
            row.status = e.what();
            fs::remove_all(stage, gone);
        }
        // Sets the time of a session that did not finish; a finished one has its own from
        // runStaged, and a kept one the recorded time.
        if (!row.ok)
            row.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        said(row);
    };
    {
        // The threads join when the pool goes out of scope at the closing brace, so the rows are
        // complete before the overview is written.
        std::vector<std::jthread> pool;
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                // The atomic counter hands each position to one worker. A worker that finishes
                // early draws the next, so long sessions do not hold up the others.
                for (size_t i = next++; i < order.size(); i = next++) runOne(order[i]);
            });
    }

    writeOverview(q.out, rows, base.dims, !base.parties.empty(), q.align ? &q.alignment : nullptr);
    size_t stopped = 0;
    // Adds one for each row that is not ok, those stopped by the reading included. The count goes
    // into the closing message and does not change the exit status, which stays 0.
    for (const SessionRow& r : rows) stopped += !r.ok;
    if (!q.quiet)
        err << "zelk: " << rows.size() - stopped << " of " << rows.size()
            << " sessions ended normally; wrote sessions.csv, legislators.csv, rollcalls.csv "
               "and index.html in "
            << q.out.string() << "\n";
    return 0;
}

}  // namespace zelk::cli
