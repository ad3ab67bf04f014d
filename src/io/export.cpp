/*
 * Turns a finished run into legislators.csv, rollcalls.csv and fit.json in the run's own
 * directory. writeTables passes one StagedFiles through three writers and commits it last, so the
 * files change together. The two CSV writers describe their columns in a TidyLayout plus a
 * callback for the cells, and writeTidy does the shared work: it renames clashing key columns,
 * joins the bootstrap columns by kept ordinal and pads short rows. fit.json is built afresh and
 * then merged with what the file already held. The bootstrap readers yield an empty table for a
 * bootstrap of another run, which here simply means no added columns.
 */
#include "io/export.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "base/staged_files.hpp"
#include "io/json_file.hpp"

namespace zelk::io {

namespace {

namespace fs = std::filesystem;

// The shortest text that reads back as the same single-precision value.
std::string real(float v) {
    // to_chars writes no terminator, so the string is built from the two pointers. The longest
    // shortest form of a float, such as -1.1754944e-38, fits well within 32 bytes, so the call
    // cannot run out of room.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Key columns under the user's names, unless a name is one of the table's own.
std::vector<std::string> keyHeader(const std::vector<std::string>& user,
                                   const std::set<std::string>& own) {
    // With "kept" among the table's own names, a user column "kept" becomes "key_kept" while
    // "state" stays as it is. Order and count are those of `user`, which the rows rely on when
    // they write their key cells.
    std::vector<std::string> out;
    for (const std::string& u : user) out.push_back(own.count(u) ? "key_" + u : u);
    return out;
}

// The columns of a bootstrap table for the tidy tables: those of readBootstrapTable
// but the ones named in `skip`, renamed by `rename`.
BootstrapTable bootstrapColumns(const fs::path& dir, const char* table,
                                const std::set<std::string>& skip,
                                const std::map<std::string, std::string>& rename) {
    // A missing or foreign bootstrap gives an empty header and no rows, and both loops below then
    // do nothing.
    const BootstrapTable all = readBootstrapTable(dir, table);
    BootstrapTable j;
    std::vector<size_t> take;
    for (size_t k = 0; k < all.header.size(); ++k) {
        // The skip test uses the name the bootstrap table has, before any renaming: a column to be
        // renamed must not be listed in `skip` under its old name.
        if (skip.count(all.header[k])) continue;
        take.push_back(k);
        const auto r = rename.find(all.header[k]);
        j.header.push_back(r == rename.end() ? all.header[k] : r->second);
    }
    for (const auto& [key, cells] : all.rows) {
        // `take` holds positions in the full header, so names and cells are thinned out alike.
        // Indexing cells[k] is in range because the CSV reader refuses a row whose field count
        // differs from the header's.
        std::vector<std::string>& out = j.rows[key];
        for (size_t k : take) out.push_back(cells[k]);
    }
    return j;
}

// What a legislator and a roll call have in common in the tidy tables: the first
// column, the user's key columns, kept, the drop reason and the counts read, then
// columns of their own for the kept, then the bootstrap's columns.
struct TidyLayout {
    std::string first;                    // "row" or "column"
    std::vector<std::string> keyColumns;  // the user's
    // The callback given to writeTidy must push its cells in exactly this order; nothing matches
    // them by name.
    std::vector<std::string> own;         // after `first`: kept, drop_reason, ...
    const char* bootstrapTable;
    std::set<std::string> bootstrapSkip;  // besides the table's own columns
    // From the bootstrap table's name to the tidy table's name.
    std::map<std::string, std::string> bootstrapRename;
};

// Writes one tidy table. `first` points to the item's member that holds its number in the vote
// file, and `keptColumns` is called for dropped items too: it pushes the cells after the key
// columns and returns early for a dropped one.
template <class Item>
void writeTidy(StagedFiles& files, const FinishedRun& run, const char* name,
               const TidyLayout& layout, const std::vector<Item>& items, int Item::*first,
               const std::function<void(const Item&, std::vector<std::string>&)>& keptColumns) {
    // The first column counts as the table's own as well, so a user's key column called "row" is
    // written as "key_row" in legislators.csv.
    std::set<std::string> ownNames(layout.own.begin(), layout.own.end());
    ownNames.insert(layout.first);
    const std::vector<std::string> key = keyHeader(layout.keyColumns, ownNames);
    std::vector<std::string> header = {layout.first};
    header.insert(header.end(), key.begin(), key.end());
    header.insert(header.end(), layout.own.begin(), layout.own.end());
    // Built from the complete header before the bootstrap's columns join it, so a bootstrap column
    // that repeats one already there is left out and no name comes twice.
    std::set<std::string> skip(header.begin(), header.end());
    skip.insert(layout.bootstrapSkip.begin(), layout.bootstrapSkip.end());
    const BootstrapTable boot =
        bootstrapColumns(run.dir, layout.bootstrapTable, skip, layout.bootstrapRename);
    header.insert(header.end(), boot.header.begin(), boot.header.end());

    std::ostream& out = files.open(run.dir / name);
    writeCsvRow(out, header);
    std::vector<std::string> row;
    for (const Item& item : items) {
        // The assignment starts the row anew, dropping the cells of the item before.
        row = {std::to_string(item.*first)};
        // The loop runs over the layout's columns, not over the item's keys: an item with fewer
        // keys gets empty cells, and the columns after them stay in place.
        for (size_t k = 0; k < layout.keyColumns.size(); ++k)
            row.push_back(spreadsheetText(k < item.key.size() ? item.key[k] : ""));
        keptColumns(item, row);
        // The bootstrap's rows are keyed by the kept ordinal, which a dropped item does not have.
        // A kept item without a bootstrap row is filled up below.
        if (item.kept) {
            const auto b = boot.rows.find(item.number);
            if (b != boot.rows.end()) row.insert(row.end(), b->second.begin(), b->second.end());
        }
        // Fills the row to the header's length. For example, a dropped legislator in one dimension
        // with two key columns has 1 + 2 + 5 = 8 cells under a header of 1 + 2 + 11 = 14, so six
        // empty ones follow, plus one for each bootstrap column.
        row.resize(header.size(), "");
        writeCsvRow(out, row);
    }
    files.close();
}

void writeLegislators(StagedFiles& files, const FinishedRun& run) {
    const bool oneDim = run.oneDimensional();
    TidyLayout layout{"row",
                      run.legislatorKeyColumns,
                      {"code", "kept", "drop_reason", "yeas_read", "nays_read", "number"},
                      "bootstrap-legislators.csv",
                      {"identifier"},
                      {{"replicates", "bootstrap_replicates"}}};
    if (oneDim) {
        layout.own.insert(layout.own.end(), {"rank", "position"});
    } else {
        // Two dimensions give coord1, coord2 and reach. The callback writes as many cells as
        // l.coords holds, so that must be nDims, or reach and the counts after it would land under
        // the wrong names.
        for (int k = 1; k <= run.settings.nDims; ++k)
            layout.own.push_back("coord" + std::to_string(k));
        layout.own.push_back("reach");
    }
    layout.own.insert(layout.own.end(), {"errors", "votes", "classified"});
    writeTidy<RunLegislator>(files, run, "legislators.csv", layout, run.legislators,
                             &RunLegislator::row,
                             [oneDim](const RunLegislator& l, std::vector<std::string>& row) {
                                 // The code holds the user's text and so goes through
                                 // spreadsheetText. The numeric cells are written directly, and
                                 // negative ones stay plain numbers.
                                 row.push_back(spreadsheetText(l.code));
                                 row.push_back(l.kept ? "TRUE" : "FALSE");
                                 row.push_back(l.dropReason);
                                 row.push_back(std::to_string(l.yeasRead));
                                 row.push_back(std::to_string(l.naysRead));
                                 // The return stands after the five cells that a dropped
                                 // legislator also has; writeTidy leaves the others empty.
                                 if (!l.kept) return;
                                 row.push_back(std::to_string(l.number));
                                 if (oneDim) {
                                     row.push_back(real(l.rank));
                                     row.push_back(std::to_string(l.position));
                                 } else {
                                     for (float x : l.coords) row.push_back(real(x));
                                     row.push_back(real(l.reach));
                                 }
                                 row.push_back(std::to_string(l.errors));
                                 row.push_back(std::to_string(l.votes));
                                 // Without votes there is no share to give, so the cell stays
                                 // empty instead of showing a number.
                                 row.push_back(l.votes == 0 ? "" : real(l.classified));
                             });
}

// Lays out rollcalls.csv in the same way: the cut point's rank in one dimension, else the below
// and above counts, the midpoint and the normal vector.
void writeRollCalls(StagedFiles& files, const FinishedRun& run) {
    const bool oneDim = run.oneDimensional();
    TidyLayout layout{"column",
                      run.rollCallKeyColumns,
                      {"kept", "drop_reason", "yeas_read", "nays_read", "number", "yeas", "nays",
                       "errors", "pre", "code_below", "code_above"},
                      "bootstrap-rollcalls.csv",
                      {},
                      {}};
    if (oneDim) {
        layout.own.push_back("cutpoint_rank");
    } else {
        layout.own.insert(layout.own.end(), {"below", "above", "midpoint"});
        for (int k = 1; k <= run.settings.nDims; ++k)
            layout.own.push_back("normal" + std::to_string(k));
    }
    writeTidy<RunRollCall>(files, run, "rollcalls.csv", layout, run.rollCalls, &RunRollCall::column,
                           [oneDim](const RunRollCall& r, std::vector<std::string>& row) {
                               row.push_back(r.kept ? "TRUE" : "FALSE");
                               row.push_back(r.dropReason);
                               row.push_back(std::to_string(r.yeasRead));
                               row.push_back(std::to_string(r.naysRead));
                               if (!r.kept) return;
                               // The order follows number, yeas, nays, errors in layout.own.
                               for (int v : {r.number, r.yeas, r.nays, r.errors})
                                   row.push_back(std::to_string(v));
                               row.push_back(real(r.pre));
                               row.push_back(std::to_string(r.codeBelow));
                               row.push_back(std::to_string(r.codeAbove));
                               if (oneDim) {
                                   row.push_back(real(r.rankPosition));
                               } else {
                                   row.push_back(std::to_string(r.below));
                                   row.push_back(std::to_string(r.above));
                                   row.push_back(real(r.midpoint));
                                   // These are the last cells before the bootstrap's, so r.normal
                                   // has to hold nDims values for the bootstrap cells to stand
                                   // under their own names.
                                   for (float x : r.normal) row.push_back(real(x));
                               }
                           });
}

// Zero-padded, as in 09:05:03.07. writeFit compares this text with the one in an earlier fit.json,
// so a changed format would make the same run look like another.
std::string timeText(const TimeOfDay& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
    return buf;
}

// Collects the run in `j`, section by section, and merges it with the existing file only at the
// end. Some entries depend on the kind of pass or the number of dimensions and are left out where
// they do not apply, not written as null.
void writeFit(StagedFiles& files, const FinishedRun& run, const StageTimes& times) {
    const RunSettings& s = run.settings;
    Json j;
    j["program"] = "zelk";
    j["version"] = zelkVersion;
    j["seed"] = run.seed;
    j["date"] = run.date;
    j["title"] = run.title;
    // The two record formats lose their trailing blanks. For a format of blanks alone
    // find_last_not_of returns npos, npos + 1 wraps to 0, and the entry is an empty string.
    j["settings"] = {
        {"vote_file", run.voteFile},
        {"dims", s.nDims},
        {"rollcall_columns", s.nRollCalls},
        {"iterations", s.nIterations},
        {"id_chars", s.nIdChars},
        {"polarity1", s.polarityLegislator1},
        {"polarity2", s.polarityLegislator2},
        {"min_votes", s.minVotes},
        {"cutoff", (s.minorityCutoff)},
        {"window", s.maxSharpenWindow},
        {"vote_record_format",
         s.voteRecordFormat.substr(0, s.voteRecordFormat.find_last_not_of(' ') + 1)},
        {"legislator_record_format",
         s.legislatorRecordFormat.substr(0, s.legislatorRecordFormat.find_last_not_of(' ') + 1)}};
    j["counts"] = {{"legislators_read", run.legislatorsRead},
                   {"legislators_kept", run.legislatorsKept},
                   {"rollcalls_read", run.rollCallsRead},
                   {"rollcalls_kept", run.rollCallsKept}};
    Json passes = Json::array();
    for (const PassFit& p : run.passes) {
        Json e;
        switch (p.kind) {
            case PassFit::Kind::RollCalls:
                e["kind"] = "rollcalls";
                break;
            case PassFit::Kind::Legislators:
                e["kind"] = "legislators";
                break;
            case PassFit::Kind::Sharpen:
                e["kind"] = "sharpen";
                break;
        }
        e["pass"] = p.pass;
        e["errors"] = p.errors;
        e["votes"] = p.votes;
        // A sharpening pass reports its errors and votes without fractions.
        if (p.kind != PassFit::Kind::Sharpen) {
            e["error_fraction"] = (p.errorFraction);
            e["correct_fraction"] = (p.correctFraction);
            e["pre"] = (p.pre);
        }
        if (p.kind == PassFit::Kind::RollCalls && !run.oneDimensional()) e["change"] = (p.change);
        if (p.kind == PassFit::Kind::Legislators) e["r"] = (p.r);
        if (p.kind == PassFit::Kind::RollCalls && run.oneDimensional()) {
            e["best_errors"] = p.bestErrors;
            e["best_correct_fraction"] = (p.bestCorrect);
            e["best_pre"] = (p.bestPre);
        }
        passes.push_back(e);
    }
    j["passes"] = passes;
    Json fin = {{"errors", run.final.errors},
                {"votes", run.final.votes},
                {"error_fraction", (run.final.errorFraction)},
                {"correct_fraction", (run.final.correctFraction)},
                {"pre", (run.final.pre)}};
    if (!run.oneDimensional()) {
        fin["mean_reach"] = (run.final.meanReach);
        fin["sd_reach"] = (run.final.sdReach);
    }
    j["final"] = fin;
    Json eigen = Json::array();
    for (const EigenRow& e : run.eigenvalues) {
        eigen.push_back({{"k", e.k},
                         {"double_centred", (e.doubleCentred)},
                         {"double_centred_percent", (e.doubleCentredShare)},
                         {"double_centred_cumulative", (e.doubleCentredCumulative)},
                         {"agreement", (e.agreement)},
                         {"agreement_percent", (e.agreementShare)},
                         {"agreement_cumulative", (e.agreementCumulative)}});
    }
    j["eigenvalues"] = eigen;
    j["warnings"] = {{"not_equal", run.notEqualWarnings}};
    Json t = {{"start", timeText(run.start)},
              {"end", timeText(run.end)},
              {"run_seconds_wall", run.secondsElapsed}};
    // A stage "import" is written as "import_seconds"; a stage "run" becomes "run_seconds", which
    // does not collide with run_seconds_wall above.
    for (const auto& [stage, seconds] : times) t[stage + "_seconds"] = seconds;
    j["timings"] = t;

    // What fit.json held and this export does not replace stays (what other commands
    // added); the stage timings stay when they are of this same run.
    const fs::path path = run.dir / "fit.json";
    const Json old = readJsonFile(path);
    // The same run means equal start, end and seed. The is_object tests come first because value()
    // throws on JSON that is not an object. An absent start or end reads as "", which no text from
    // timeText equals.
    const bool sameRun = old.is_object() && old.contains("timings") && old["timings"].is_object() &&
                         old["timings"].value("start", "") == t["start"] &&
                         old["timings"].value("end", "") == t["end"] &&
                         old.value("seed", int64_t{-1}) == run.seed;
    // A plain export passes no stage times, so the earlier ones survive through the "timings"
    // argument. A new run in the same directory must not inherit them, hence the second form.
    const Json merged =
        sameRun ? keepingUnreplaced(old, j, {"timings"}) : keepingUnreplaced(old, j);
    files.open(path) << merged.dump(2) << '\n';
    files.close();
}

}  // namespace

bool bootstrapOfRun(const fs::path& dir) {
    const fs::path checked = dir / "replicates" / "0" / "ZELK25.DAT";
    return fs::exists(checked) && resultRecords(checked) == resultRecords(dir / "ZELK25.DAT");
}

BootstrapTable readBootstrapTable(const fs::path& dir, const char* table) {
    BootstrapTable j;
    const fs::path file = dir / table;
    // Missing file and foreign bootstrap look the same to the caller: no columns and no rows.
    if (!fs::exists(file) || !bootstrapOfRun(dir)) return j;
    const CsvTable t = readCsv(file);
    if (t.header.empty()) return j;
    j.header.assign(t.header.begin() + 1, t.header.end());
    for (const CsvRow& row : t.rows) {
        std::vector<std::string> f = row.fields;
        // Clearing "NA" before the cells are stored lets the tidy tables copy them as they are.
        for (std::string& c : f)
            if (c == "NA") c.clear();
        // The first field becomes the key and the remaining ones line up with j.header, which also
        // starts at the second column. A key that comes twice keeps its later row.
        j.rows[std::atoi(f[0].c_str())].assign(f.begin() + 1, f.end());
    }
    return j;
}

// commit comes after all three writers: when one of them throws, it is not reached and the earlier
// tables stay as they were.
void writeTables(const FinishedRun& run, const StageTimes& times) {
    StagedFiles files;
    writeLegislators(files, run);
    writeRollCalls(files, run);
    writeFit(files, run, times);
    files.commit();
}

std::string spreadsheetText(const std::string& text) {
    if (text.empty()) return text;
    const char c = text[0];
    if (c != '=' && c != '+' && c != '-' && c != '@' && c != '\t' && c != '\r') return text;
    // A number keeps its sign: a spreadsheet reads it as the number it is.
    char* end = nullptr;
    const double x = std::strtod(text.c_str(), &end);
    // All three tests are needed. "-12" passes them and is returned as it is; "-12+3" stops strtod
    // early; "-1e999" is not finite. A tab followed by 12 would satisfy strtod, which skips
    // leading white space, and "-0x1A" would as a hexadecimal number, but the character list holds
    // neither the tab nor the x.
    if (end == text.c_str() + text.size() && std::isfinite(x) &&
        text.find_first_not_of("+-0123456789.eE") == std::string::npos)
        return text;
    return "'" + text;
}

FinishedRun exportRun(const fs::path& dir, const StageTimes& times) {
    FinishedRun run = readRun(dir);
    writeTables(run, times);
    return run;
}

}  // namespace zelk::io
