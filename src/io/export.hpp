#pragma once
// Export: a finished run as tidy tables next to its report files.
//   legislators.csv  one row per legislator of the vote file, kept or dropped
//   rollcalls.csv    one row per vote column, kept or dropped
//   fit.json         seed, settings, version, counts, fit per pass and final, timings
// The README documents every column.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "io/csv.hpp"
#include "io/key_tables.hpp"

namespace zelk::io {

// Wall-clock seconds of the stages that the command line ran around the run
// (import, run, export), added to fit.json's timings; empty for a plain export.
using StageTimes = std::map<std::string, double>;

// One table that `zelk bootstrap` wrote in a run directory (bootstrap-legislators.csv,
// bootstrap-rollcalls.csv, bootstrap-replicates.csv): the names of its columns after
// the first, and its rows by the first column (the kept ordinal, or the replicate),
// with "NA" read as an empty field.
struct BootstrapTable {
    std::vector<std::string> header;
    std::map<int, std::vector<std::string>> rows;
};

// Whether the bootstrap in `dir` is of the run there: its own copy of the run's
// results file (replicates/0/ZELK25.DAT) equals the run's, but for the header line.
bool bootstrapOfRun(const std::filesystem::path& dir);

// The table `table` in `dir`; empty when it is missing or the bootstrap is not of
// the run in `dir`.
BootstrapTable readBootstrapTable(const std::filesystem::path& dir, const char* table);

// Writes the three tables into run.dir. They are written beside their final names
// and put in place together when all three are complete; fit.json keeps what it held
// that the export does not replace. Throws InputError (RunError for a file that
// cannot be written).
void writeTables(const FinishedRun& run, const StageTimes& times = {});

// A text field of the tidy tables (the user's identifiers and names) as a spreadsheet
// shows it and does not evaluate: one that starts with '=', '+', '-', '@', a tab or a
// carriage return gets a leading apostrophe, unless it is a plain decimal number
// ("-12", "+0.5"), which keeps its sign. Other fields are as they are.
std::string spreadsheetText(const std::string& text);

// readRun then writeTables.
FinishedRun exportRun(const std::filesystem::path& dir, const StageTimes& times = {});

}  // namespace zelk::io
