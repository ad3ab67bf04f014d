#include "report/report_builder.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <system_error>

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

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return s.substr(a, b - a);
}

// The first key column whose name is one of `names` (in that order of preference),
// or -1.
int keyColumn(const std::vector<std::string>& columns, std::initializer_list<const char*> names) {
    for (const char* want : names)
        for (size_t c = 0; c < columns.size(); ++c)
            if (lower(trim(columns[c])) == want) return static_cast<int>(c);
    return -1;
}

std::string keyField(const std::vector<std::string>& key, int column) {
    return column >= 0 && column < static_cast<int>(key.size()) ? key[static_cast<size_t>(column)]
                                                                : std::string();
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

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
    const io::BootstrapTable legs = io::readBootstrapTable(run.dir, "bootstrap-legislators.csv");
    const io::BootstrapTable reps = io::readBootstrapTable(run.dir, "bootstrap-replicates.csv");
    if (legs.rows.empty() || reps.rows.empty()) return;
    const auto column = [](const io::BootstrapTable& t, const std::string& name) {
        for (size_t k = 0; k < t.header.size(); ++k)
            if (t.header[k] == name) return static_cast<int>(k);
        return -1;
    };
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
    page.bootstrapReplicates = static_cast<int>(reps.rows.size());
    for (const auto& [b, row] : reps.rows)
        if (statusCol >= 0 && static_cast<size_t>(statusCol) < row.size() &&
            row[static_cast<size_t>(statusCol)] == "failed")
            ++page.bootstrapFailed;
    size_t at = 0;
    for (const RunLegislator& l : run.legislators) {
        if (!l.kept) continue;
        Legislator& out = page.legislators[at++];
        const auto r = legs.rows.find(l.number);
        out.low.assign(lowCol.size(), NAN);
        out.high.assign(highCol.size(), NAN);
        if (r == legs.rows.end()) continue;
        for (size_t k = 0; k < lowCol.size(); ++k) {
            out.low[k] = cell(r->second, lowCol[k]);
            out.high[k] = cell(r->second, highCol[k]);
        }
        const double n = cell(r->second, replicatesCol);
        out.replicates = std::isfinite(n) ? static_cast<int>(n) : 0;
    }
}

}  // namespace

void parsePartyColumns(const std::string& text, ReportOptions& options) {
    const auto bad = [&] {
        return InputError("zelk report: --party-columns " + text +
                          ": give the first and last identifier column, for instance 11-13");
    };
    int a = 0, b = 0;
    char dash = 0, extra = 0;
    const int n = std::sscanf(text.c_str(), "%d%c%d%c", &a, &dash, &b, &extra);
    if (n == 1) {
        b = a;
    } else if (n != 3 || dash != '-') {
        throw bad();
    }
    if (a < 1 || b < a) throw bad();
    options.partyFirst = a;
    options.partyLast = b;
}

PageData buildPageData(const FinishedRun& run, const ReportOptions& options) {
    PageData page;
    const RunSettings& s = run.settings;
    const bool oneD = run.oneDimensional();
    page.title = run.title;
    page.date = run.date;
    page.seed = std::to_string(run.seed);
    page.dims = s.nDims;
    page.settings = {
        {"vote file", run.voteFile},
        {"dimensions", std::to_string(s.nDims)},
        {"vote columns", std::to_string(s.nRollCalls)},
    };
    if (!oneD) page.settings.push_back({"iterations", std::to_string(s.nIterations)});
    page.settings.push_back({"identifier characters", std::to_string(s.nIdChars)});
    page.settings.push_back(
        {"polarity legislator, dimension 1", std::to_string(s.polarityLegislator1)});
    if (!oneD)
        page.settings.push_back(
            {"polarity legislator, dimension 2", std::to_string(s.polarityLegislator2)});
    page.settings.push_back({"dropped with this many votes or fewer", std::to_string(s.minVotes)});
    page.settings.push_back({"minority share cutoff", fixed(s.minorityCutoff, 3)});
    if (oneD)
        page.settings.push_back({"largest sharpening window", std::to_string(s.maxSharpenWindow)});
    page.settings.push_back({"vote record format", trim(s.voteRecordFormat)});
    page.settings.push_back({"legislator record format", trim(s.legislatorRecordFormat)});

    page.legislatorsRead = run.legislatorsRead;
    page.legislatorsKept = run.legislatorsKept;
    page.rollCallsRead = run.rollCallsRead;
    page.rollCallsKept = run.rollCallsKept;

    // Party and name: identifier columns first, then the key table.
    const int nameCol = keyColumn(run.legislatorKeyColumns, {"name", "bioname"});
    const int partyCol = keyColumn(run.legislatorKeyColumns, {"party", "party_name", "party_code"});
    const bool byColumns = options.partyFirst > 0;
    if (byColumns && options.partyLast > s.nIdChars)
        throw InputError("zelk report: --party-columns " + std::to_string(options.partyFirst) +
                         "-" + std::to_string(options.partyLast) + ": the identifiers of " +
                         run.voteFile + " have " + std::to_string(s.nIdChars) + " characters");
    const auto partyOf = [&](const RunLegislator& l) {
        if (byColumns) {
            const size_t a = static_cast<size_t>(options.partyFirst - 1);
            const size_t n = static_cast<size_t>(options.partyLast - options.partyFirst + 1);
            const std::string p = a < l.code.size() ? trim(l.code.substr(a, n)) : std::string();
            return p.empty() ? std::string("(blank)") : p;
        }
        const std::string p = trim(keyField(l.key, partyCol));
        return p.empty() ? std::string("(none)") : p;
    };
    if (byColumns) {
        page.partySource = options.partyFirst == options.partyLast
                               ? "identifier column " + std::to_string(options.partyFirst)
                               : "identifier columns " + std::to_string(options.partyFirst) + "-" +
                                     std::to_string(options.partyLast);
    } else if (partyCol >= 0) {
        page.partySource =
            "key table column " + run.legislatorKeyColumns[static_cast<size_t>(partyCol)];
    } else {
        page.partySource = "none (one colour)";
    }

    std::vector<std::string> labels;
    for (const RunLegislator& l : run.legislators) {
        if (!l.kept) {
            std::string id = l.code;
            const std::string name = keyField(l.key, nameCol);
            if (!name.empty()) id += " " + name;
            page.droppedLegislators.push_back({id, l.dropReason});
            continue;
        }
        Legislator out;
        out.id = l.code;
        out.name = keyField(l.key, nameCol);
        if (oneD) {
            out.coords = {l.rank};
        } else {
            out.coords.assign(l.coords.begin(), l.coords.end());
        }
        out.errors = l.errors;
        out.votes = l.votes;
        out.rate = l.classified;
        page.legislators.push_back(std::move(out));
        if (byColumns || partyCol >= 0) labels.push_back(partyOf(l));
    }
    assignParties(page, labels);

    // The roll call's id: the key table's roll-call number where it has one (the
    // archive's layout: congress, chamber, rollnumber), else its last column (the
    // one id column of the other layouts), else the vote column.
    int idCol = keyColumn(run.rollCallKeyColumns, {"rollnumber"});
    if (idCol < 0) idCol = static_cast<int>(run.rollCallKeyColumns.size()) - 1;
    for (const RunRollCall& c : run.rollCalls) {
        std::string id = trim(keyField(c.key, idCol));
        if (id.empty()) id = std::to_string(c.column);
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
        if (oneD) {
            out.midpoint = c.rankPosition;
        } else {
            out.midpoint = c.midpoint;
            out.normal.assign(c.normal.begin(), c.normal.end());
        }
        page.rollCalls.push_back(std::move(out));
    }

    for (const PassFit& p : run.passes) page.fit.push_back(passLine(p));
    FitLine last;
    last.pass = oneD ? "L-PERMUTATIONS" : "MACHINE PREC.";
    last.errors = run.final.errors;
    last.votes = run.final.votes;
    last.classification = run.final.correctFraction;
    last.apre = run.final.pre;
    page.finalFit.push_back(last);
    for (const EigenRow& e : run.eigenvalues) page.eigenvalues.push_back(e.doubleCentred);
    addBootstrap(run, page);
    return page;
}

fs::path writeReport(const fs::path& dir, const ReportOptions& options) {
    const FinishedRun run = io::readRun(dir);
    const std::string html = renderPage(buildPageData(run, options));
    const fs::path out = options.out.empty() ? dir / reportPageName : options.out;
    // Beside its final name and renamed into place when whole; the temporary is
    // created new, never through a link.
    writeFileStaged(out, html);
    return out;
}

}  // namespace zelk::report
