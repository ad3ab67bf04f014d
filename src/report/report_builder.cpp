/*
 * Turns a finished run into the one data object the page is drawn from, and writes the page. The
 * run read from the directory goes through buildPageData, which resolves key-table columns to
 * indices once and then copies legislators, roll calls, fit lines and settings field by field;
 * renderPage makes the text and a staged write puts it in place. Legislators must all be in the
 * page before parties are assigned and bootstrap intervals are added, since both reach them by
 * position. The options a page was made with are stored in its data, and optionsOfPage reads them
 * back from an existing page.
 */
#include "report/report_builder.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <tuple>

#include "base/errors.hpp"
#include "base/staged_files.hpp"
#include "io/csv.hpp"
#include "io/export.hpp"

namespace zelk::report {

namespace {

namespace fs = std::filesystem;
using io::InputError;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips blanks only, not tabs or line ends; a string of nothing but blanks gives an empty one,
// which callers treat as no value.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return s.substr(a, b - a);
}

// The first key column whose name is one of `names` (in that order of preference),
// or -1.
int keyColumn(const std::vector<std::string>& columns, std::initializer_list<const char*> names) {
    // Names are the outer loop, so preference beats position in the table: with columns "bioname,
    // name" and names {"name", "bioname"} the result is 1. Headers are compared trimmed and in
    // lower case, so `names` must be given in lower case.
    for (const char* want : names)
        for (size_t c = 0; c < columns.size(); ++c)
            if (lower(trim(columns[c])) == want) return static_cast<int>(c);
    return -1;
}

// Takes the -1 of keyColumn, and rows shorter than the header, as an empty field, so callers can
// look up a column without first checking that the table has it.
std::string keyField(const std::vector<std::string>& key, int column) {
    return column >= 0 && column < static_cast<int>(key.size()) ? key[static_cast<size_t>(column)]
                                                                : std::string();
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The pass number becomes the iteration, whatever the kind of pass.
FitLine passLine(const PassFit& p) {
    FitLine f;
    f.iteration = p.pass;
    f.errors = p.errors;
    f.votes = p.votes;
    switch (p.kind) {
        case PassFit::Kind::RollCalls:
            f.pass = "ROLL CALLS";
            break;
        case PassFit::Kind::Legislators:
            f.pass = "LEGISLATORS";
            break;
        case PassFit::Kind::Sharpen:
            f.pass = "SHARPEN";
            break;
    }
    // The fraction is worked out here for sharpening: 12 errors in 400 votes give 0.97. Without
    // votes it is NaN rather than a division by zero, and pageJson writes NaN as null.
    if (p.kind == PassFit::Kind::Sharpen) {
        // The sharpening lines give the errors and the votes only.
        f.classification = p.votes > 0 ? 1.0 - static_cast<double>(p.errors) / p.votes : NAN;
        f.apre = NAN;
    } else {
        f.classification = p.correctFraction;
        f.apre = p.pre;
    }
    return f;
}

// A number only when the whole text is one: "0.25" gives 0.25, while an empty field, "0.25x" or a
// trailing blank gives NaN. strtod stops at the first character it cannot use, so the end pointer
// has to stand at the terminator.
double field(const std::string& text) {
    if (text.empty()) return NAN;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' ? v : NAN;
}

// The intervals of a bootstrap of this run, when the directory holds one: per kept
// legislator the percentiles of each coordinate (in one dimension of the rank, the
// scale the page draws), from the same tables and under the same check as export.
void addBootstrap(const FinishedRun& run, PageData& page) {
    // Expects page.legislators to be filled already with the kept legislators in run order.
    const io::BootstrapTable legs = io::readBootstrapTable(run.dir, "bootstrap-legislators.csv");
    const io::BootstrapTable reps = io::readBootstrapTable(run.dir, "bootstrap-replicates.csv");
    // Both tables are needed. Returning here leaves page.bootstrap false, and pageJson then leaves
    // out the intervals and the replicate counts.
    if (legs.rows.empty() || reps.rows.empty()) return;
    // Header names are matched exactly here, without the trimming and lower-casing keyColumn does,
    // because the names looked for are fixed.
    const auto column = [](const io::BootstrapTable& t, const std::string& name) {
        for (size_t k = 0; k < t.header.size(); ++k)
            if (t.header[k] == name) return static_cast<int>(k);
        return -1;
    };
    // The k-th entries of the two lists belong to the k-th coordinate. A column that is not in the
    // table stays as -1, which `cell` turns into NaN, so a missing percentile blanks one bound and
    // not the whole table.
    std::vector<int> lowCol, highCol;
    if (run.oneDimensional()) {
        lowCol.push_back(column(legs, "rank_p025"));
        highCol.push_back(column(legs, "rank_p975"));
    } else {
        for (int k = 1; k <= run.settings.nDims; ++k) {
            lowCol.push_back(column(legs, "p025_" + std::to_string(k)));
            highCol.push_back(column(legs, "p975_" + std::to_string(k)));
        }
    }
    const int replicatesCol = column(legs, "replicates"), statusCol = column(reps, "status");
    const auto cell = [](const std::vector<std::string>& row, int c) {
        return c >= 0 && c < static_cast<int>(row.size()) ? field(row[static_cast<size_t>(c)])
                                                          : NAN;
    };
    page.bootstrap = true;
    // Counts every row of the replicate table, the failed ones included; the loop below counts
    // those again on their own.
    page.bootstrapReplicates = static_cast<int>(reps.rows.size());
    for (const auto& [b, row] : reps.rows)
        if (statusCol >= 0 && static_cast<size_t>(statusCol) < row.size() &&
            row[static_cast<size_t>(statusCol)] == "failed")
            ++page.bootstrapFailed;
    // Index into page.legislators. It advances for kept legislators only, because dropped ones
    // have no entry there; any change to the order or the filter in buildPageData has to be made
    // here too, or intervals land on the wrong member.
    size_t at = 0;
    for (const RunLegislator& l : run.legislators) {
        if (!l.kept) continue;
        Legislator& out = page.legislators[at++];
        const auto r = legs.rows.find(l.number);
        // Set before the row is checked, so that a legislator without a row still has one NaN per
        // dimension, shown as no interval, and keeps a replicate count of 0.
        out.low.assign(lowCol.size(), NAN);
        out.high.assign(highCol.size(), NAN);
        if (r == legs.rows.end()) continue;
        for (size_t k = 0; k < lowCol.size(); ++k) {
            out.low[k] = cell(r->second, lowCol[k]);
            out.high[k] = cell(r->second, highCol[k]);
        }
        // The count is read as a floating-point number like the other cells, so a missing one
        // arrives as NaN; converting that to int would be undefined, hence the test.
        const double n = cell(r->second, replicatesCol);
        out.replicates = std::isfinite(n) ? static_cast<int>(n) : 0;
    }
}

}  // namespace

namespace {

// "a-b" or "a", 1-based columns of the identifier.
std::pair<int, int> parseColumns(const std::string& option, const std::string& text) {
    // Builds the exception without throwing it, so that both checks below give the same message
    // with the option and the text as typed.
    const auto bad = [&] {
        return InputError("zelk report: " + option + " " + text +
                          ": give the first and last identifier column, for instance 11-13");
    };
    int a = 0, b = 0;
    char dash = 0, extra = 0;
    // The number of items read tells the forms apart: "11" gives 1, "11-13" gives 3, "11-" gives 2
    // and "11-13x" gives 4. The last %c is there to catch trailing characters; only 1 and 3 are
    // accepted.
    const int n = std::sscanf(text.c_str(), "%d%c%d%c", &a, &dash, &b, &extra);
    if (n == 1) {
        b = a;
    } else if (n != 3 || dash != '-') {
        throw bad();
    }
    // Columns start at 1 and the range may not run backwards, so "0-3" and "13-11" are refused.
    // Later code relies on this when it subtracts 1 from the first column and takes last - first +
    // 1 as a length.
    if (a < 1 || b < a) throw bad();
    return {a, b};
}

// Writes the form parseColumns reads, since the text is stored in the page and parsed again by
// optionsOfPage: 11 and 13 give "11-13", 11 and 11 give "11".
std::string columnsText(int a, int b) {
    return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
}

// The single value a key column holds over all rows, or empty.
std::string onlyValue(const std::vector<std::vector<std::string>>& rows, int column) {
    // Blank fields are skipped and do not count as a second value: "116", "", "116" gives "116",
    // while "116", "117" gives empty. A column of -1 makes every field blank and so also gives
    // empty.
    std::string value;
    for (const auto& row : rows) {
        const std::string v = trim(keyField(row, column));
        if (v.empty()) continue;
        if (!value.empty() && v != value) return {};
        value = v;
    }
    return value;
}

}  // namespace

// parseColumns throws before anything is assigned, so options keep their old columns when the text
// is refused.
void parsePartyColumns(const std::string& text, ReportOptions& options) {
    std::tie(options.partyFirst, options.partyLast) = parseColumns("--party-columns", text);
}

void parseNameColumns(const std::string& text, ReportOptions& options) {
    std::tie(options.nameFirst, options.nameLast) = parseColumns("--name-columns", text);
}

// Takes the first title that is there: the one in the options, the run's own, one made from the
// congress and chamber in the roll-call key table, then the name of the imported or vote file. The
// made-up ones end with the number of dimensions.
std::string pageTitle(const FinishedRun& run, const ReportOptions& options) {
    if (!trim(options.title).empty()) return trim(options.title);
    static const std::string importDefault = "IMPORT OF ";
    const std::string own = trim(run.title);
    // A run title that starts with "IMPORT OF " counts as a default and not as a title someone
    // chose; rfind with position 0 tests the prefix only.
    if (!own.empty() && own.rfind(importDefault, 0) != 0) return own;
    const std::string dims = std::to_string(run.settings.nDims) +
                             (run.settings.nDims == 1 ? " dimension" : " dimensions");
    // Dropped roll calls are included, so a single one from another congress or chamber is enough
    // to keep that value out of the title.
    std::vector<std::vector<std::string>> keys;
    for (const RunRollCall& c : run.rollCalls) keys.push_back(c.key);
    const std::string congress = onlyValue(keys, keyColumn(run.rollCallKeyColumns, {"congress"}));
    const std::string chamber = onlyValue(keys, keyColumn(run.rollCallKeyColumns, {"chamber"}));
    // With "116", "Senate" and two dimensions the title is "116th Senate, 2 dimensions".
    if (!congress.empty() && !chamber.empty())
        return ordinal(congress) + " " + chamber + ", " + dims;
    if (!congress.empty()) return ordinal(congress) + " Congress, " + dims;
    // Here the run title is either empty or begins with the default prefix, so "IMPORT OF
    // votes.csv" gives "votes.csv" and an empty title gives the vote file.
    const std::string file =
        own.size() > importDefault.size() ? own.substr(importDefault.size()) : run.voteFile;
    return file + ", " + dims;
}

// Gives default options when the page cannot be opened, holds no data element or has data that
// does not parse, so a first report and a remake can take the same path.
ReportOptions optionsOfPage(const fs::path& page) {
    ReportOptions options;
    std::ifstream f(page, std::ios::binary);
    if (!f) return options;
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Has to match the opening tag of the page's data element character for character; a change to
    // the tag in the template needs the same change here, or the stored options are silently not
    // found.
    static const std::string open = "<script type=\"application/json\" id=\"zelk-data\">";
    const size_t a = text.find(open);
    if (a == std::string::npos) return options;
    // The first closing tag is the right one, because pageJson writes every "<" inside a string as
    // an escape, even in a title that contains "</script>".
    const size_t b = text.find("</script>", a);
    if (b == std::string::npos) return options;
    try {
        const auto data =
            nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(a + open.size()),
                                  text.begin() + static_cast<std::ptrdiff_t>(b));
        if (!data.contains("made") || !data["made"].is_array()) return options;
        for (const auto& kv : data["made"]) {
            if (!kv.is_array() || kv.size() != 2 || !kv[0].is_string() || !kv[1].is_string())
                continue;
            const std::string name = kv[0], value = kv[1];
            // These names must stay the ones buildPageData puts into page.made. Other names are
            // passed over.
            if (name == "title") options.title = value;
            if (name == "party columns") parsePartyColumns(value, options);
            if (name == "name columns") parseNameColumns(value, options);
        }
    } catch (const std::exception&) {
        // The title may already be set when a later entry throws, so a fresh object is returned in
        // place of a half-filled one.
        return ReportOptions{};
    }
    return options;
}

// Throws InputError when a requested column range reaches past the identifiers of the vote file.
PageData buildPageData(const FinishedRun& run, const ReportOptions& options) {
    PageData page;
    const RunSettings& s = run.settings;
    const bool oneD = run.oneDimensional();
    page.title = pageTitle(run, options);
    page.date = readableDate(run.date);
    page.seed = std::to_string(run.seed);
    page.dims = s.nDims;
    // Only options that were really given are recorded; a title found by pageTitle is not, so a
    // remake works it out again from the run.
    if (!trim(options.title).empty()) page.made.push_back({"title", trim(options.title)});
    if (options.partyFirst > 0)
        page.made.push_back({"party columns", columnsText(options.partyFirst, options.partyLast)});
    if (options.nameFirst > 0)
        page.made.push_back({"name columns", columnsText(options.nameFirst, options.nameLast)});

    page.legislatorsRead = run.legislatorsRead;
    page.legislatorsKept = run.legislatorsKept;
    page.rollCallsRead = run.rollCallsRead;
    page.rollCallsKept = run.rollCallsKept;

    // Party and name: identifier columns first, then the key table. A key table with
    // the party's name (the archive's parties table joined in) names the party by it.
    const auto& K = run.legislatorKeyColumns;
    const int nameCol = keyColumn(K, {"name", "bioname"});
    const int partyNameCol = keyColumn(K, {"party_name"});
    // "party_name" comes last here, so partyCol is set whenever partyNameCol is. That lets the
    // code below test partyCol alone to learn whether the key table gives parties at all.
    const int partyCol = keyColumn(K, {"party", "party_code", "party_name"});
    const int stateCol = keyColumn(K, {"state_abbrev", "state"});
    const int districtCol = keyColumn(K, {"district_code", "district"});
    // The identifier a reader knows the member by: the archive's member number, the
    // id column of the other layouts (their first), else the vote file's identifier.
    int idCol = keyColumn(K, {"icpsr"});
    // A table that begins with a congress column has no id there, so idCol stays -1 and idOf falls
    // back on the vote file's identifier.
    if (idCol < 0 && !K.empty() && lower(trim(K[0])) != "congress") idCol = 0;
    const bool byColumns = options.partyFirst > 0;
    for (const auto& [first, last, option] :
         {std::tuple{options.partyFirst, options.partyLast, "--party-columns"},
          std::tuple{options.nameFirst, options.nameLast, "--name-columns"}})
        if (first > 0 && last > s.nIdChars)
            throw InputError("zelk report: " + std::string(option) + " " +
                             columnsText(first, last) + ": the identifiers of " + run.voteFile +
                             " have " + std::to_string(s.nIdChars) + " characters");
    // From 1-based inclusive columns to an offset and a length: 11-13 is offset 10, length 3. A
    // code that ends before the first column gives empty, and one that ends inside the range gives
    // what there is; substr would throw for an offset past the end, hence the test.
    const auto columns = [](const std::string& code, int first, int last) {
        const size_t a = static_cast<size_t>(first - 1);
        const size_t n = static_cast<size_t>(last - first + 1);
        return a < code.size() ? trim(code.substr(a, n)) : std::string();
    };
    // Never returns an empty label: blank identifier columns and an empty key field each get a
    // visible party of their own. A row without a party name falls back on the field in partyCol.
    const auto partyOf = [&](const RunLegislator& l) {
        if (byColumns) {
            const std::string p = columns(l.code, options.partyFirst, options.partyLast);
            return p.empty() ? std::string("(blank)") : p;
        }
        std::string p = partyNameCol >= 0 ? trim(keyField(l.key, partyNameCol)) : std::string();
        if (p.empty()) p = trim(keyField(l.key, partyCol));
        return p.empty() ? std::string("(none)") : p;
    };
    const auto nameOf = [&](const RunLegislator& l) {
        return options.nameFirst > 0 ? columns(l.code, options.nameFirst, options.nameLast)
                                     : trim(keyField(l.key, nameCol));
    };
    // Prefers the key table's id, then the identifier without its name columns, then the whole
    // identifier, so the result is blank only when the identifier itself is.
    const auto idOf = [&](const RunLegislator& l) {
        const std::string id = idCol >= 0 ? trim(keyField(l.key, idCol)) : std::string();
        if (!id.empty()) return id;
        // The name columns are not repeated in the identifier shown with the name.
        if (options.nameFirst > 0 && static_cast<size_t>(options.nameFirst - 1) < l.code.size()) {
            // erase stops at the end of the string, so a name range that runs past a short
            // identifier is harmless; the start was checked above, as erase throws when it lies
            // beyond the end.
            std::string rest = l.code;
            rest.erase(static_cast<size_t>(options.nameFirst - 1),
                       static_cast<size_t>(options.nameLast - options.nameFirst + 1));
            if (!trim(rest).empty()) return trim(rest);
        }
        return l.code;
    };
    if (byColumns) {
        page.partySource = options.partyFirst == options.partyLast
                               ? "identifier column " + std::to_string(options.partyFirst)
                               : "identifier columns " + std::to_string(options.partyFirst) + "-" +
                                     std::to_string(options.partyLast);
    } else if (partyCol >= 0) {
        page.partySource = "key table column " + K[static_cast<size_t>(partyCol)];
        // When "party_name" is the only party column both indices are equal, and the note would
        // name the same column twice.
        if (partyNameCol >= 0 && partyNameCol != partyCol)
            page.partySource += " (named by " + K[static_cast<size_t>(partyNameCol)] + ")";
    } else {
        page.partySource = "none (one colour)";
    }

    // Ends up either empty or with one label per entry of page.legislators, in the same order,
    // which is what assignParties needs to match them by index.
    std::vector<std::string> labels;
    std::string polarity1, polarity2;
    for (const RunLegislator& l : run.legislators) {
        const std::string name = nameOf(l);
        if (!l.kept) {
            std::string id = idOf(l);
            // The name is added only when the identifier does not already contain it, as an
            // identifier from the vote file may.
            if (!name.empty() && id.find(name) == std::string::npos) id += " " + name;
            page.droppedLegislators.push_back({id, l.dropReason});
            continue;
        }
        Legislator out;
        out.id = idOf(l);
        out.name = name;
        out.state = trim(keyField(l.key, stateCol));
        out.district = trim(keyField(l.key, districtCol));
        if (oneD) {
            out.coords = {l.rank};
        } else {
            out.coords.assign(l.coords.begin(), l.coords.end());
        }
        out.errors = l.errors;
        out.votes = l.votes;
        out.rate = l.classified;
        // Name with the identifier in brackets, or the identifier alone when there is no name or
        // both are the same.
        const std::string who =
            name.empty() || name == out.id ? out.id : name + " (" + out.id + ")";
        // Reached by kept legislators only. When none has the number the text stays empty, and
        // polarityText prints the number from the settings in its place.
        if (l.number == s.polarityLegislator1) polarity1 = who;
        if (l.number == s.polarityLegislator2) polarity2 = who;
        page.legislators.push_back(std::move(out));
        if (byColumns || partyCol >= 0) labels.push_back(partyOf(l));
    }
    // Has to follow the loop: it writes a party index into each legislator already in the page,
    // and without labels takes their number as the size of the one party.
    assignParties(page, labels);

    // The settings a reader looks at first; the record formats apart.
    page.settings = {{"vote file", run.voteFile}, {"dimensions", std::to_string(s.nDims)}};
    if (!oneD) page.settings.push_back({"iterations", std::to_string(s.nIterations)});
    const auto polarityText = [](const std::string& who, int ordinal) {
        return who.empty() ? "kept legislator " + std::to_string(ordinal) : who;
    };
    page.settings.push_back({oneD ? "polarity legislator (negative side)"
                                  : "polarity legislator, dimension 1 (negative side)",
                             polarityText(polarity1, s.polarityLegislator1)});
    if (!oneD)
        page.settings.push_back({"polarity legislator, dimension 2 (negative side)",
                                 polarityText(polarity2, s.polarityLegislator2)});
    page.settings.push_back({"dropped with this many votes or fewer", std::to_string(s.minVotes)});
    page.settings.push_back({"minority share cutoff", fixed(s.minorityCutoff, 3)});
    if (oneD) page.settings.push_back({"largest sharpening window", std::to_string(s.maxSharpenWindow)});
    page.formats = {{"vote columns", std::to_string(s.nRollCalls)},
                    {"identifier characters", std::to_string(s.nIdChars)},
                    {"vote record format", trim(s.voteRecordFormat)},
                    {"legislator record format", trim(s.legislatorRecordFormat)}};

    // The roll call's id: the key table's roll-call number where it has one (the
    // archive's layout: congress, chamber, rollnumber), else its last column (the
    // one id column of the other layouts), else the vote column.
    int rcIdCol = keyColumn(run.rollCallKeyColumns, {"rollnumber"});
    // Without a key table this is 0 - 1 = -1, so keyField gives an empty id and the vote column
    // number is used below.
    if (rcIdCol < 0) rcIdCol = static_cast<int>(run.rollCallKeyColumns.size()) - 1;
    const auto& RK = run.rollCallKeyColumns;
    const int dateCol = keyColumn(RK, {"date"}), billCol = keyColumn(RK, {"bill_number"});
    const int questionCol = keyColumn(RK, {"vote_question"});
    const int descriptionCol = keyColumn(RK, {"vote_desc", "dtl_desc"});
    for (const RunRollCall& c : run.rollCalls) {
        std::string id = trim(keyField(c.key, rcIdCol));
        if (id.empty()) id = std::to_string(c.column);
        // The id is worked out before this test because the list of dropped roll calls shows it
        // too.
        if (!c.kept) {
            page.droppedRollCalls.push_back({id, c.dropReason});
            continue;
        }
        RollCall out;
        out.id = id;
        out.yeas = c.yeas;
        out.nays = c.nays;
        out.errors = c.errors;
        out.pre = c.pre;
        out.codeBelow = c.codeBelow;
        out.codeAbove = c.codeAbove;
        out.date = trim(keyField(c.key, dateCol));
        out.bill = trim(keyField(c.key, billCol));
        out.question = trim(keyField(c.key, questionCol));
        out.description = trim(keyField(c.key, descriptionCol));
        // In one dimension the normal stays empty and the midpoint holds a rank position, on the
        // same scale as the legislators' ranks.
        if (oneD) {
            out.midpoint = c.rankPosition;
        } else {
            out.midpoint = c.midpoint;
            out.normal.assign(c.normal.begin(), c.normal.end());
        }
        page.rollCalls.push_back(std::move(out));
    }

    for (const PassFit& p : run.passes) page.fit.push_back(passLine(p));
    // The iteration keeps its default of 0, which marks a closing line.
    FitLine last;
    last.pass = oneD ? "L-PERMUTATIONS" : "MACHINE PREC.";
    last.errors = run.final.errors;
    last.votes = run.final.votes;
    last.classification = run.final.correctFraction;
    last.apre = run.final.pre;
    page.finalFit.push_back(last);
    for (const EigenRow& e : run.eigenvalues) page.eigenvalues.push_back(e.doubleCentred);
    // Comes after the legislators are in place, as it walks run.legislators and page.legislators
    // side by side.
    addBootstrap(run, page);
    return page;
}

// The run is read and the whole page made in memory before the write starts, so an error in those
// steps leaves an existing report as it was. Returns the path written.
fs::path writeReport(const fs::path& dir, const ReportOptions& options) {
    const FinishedRun run = io::readRun(dir);
    const std::string html = renderPage(buildPageData(run, options));
    // A path given in the options is used as it stands, not taken relative to the run directory.
    const fs::path out = options.out.empty() ? dir / reportPageName : options.out;
    // Beside its final name and renamed into place when whole; the temporary is
    // created new, never through a link.
    writeFileStaged(out, html);
    return out;
}

}  // namespace zelk::report
