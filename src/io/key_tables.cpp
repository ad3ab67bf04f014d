/*
 * Attaches the user's own columns to a finished run, matching key-table rows to the run's records
 * by position. readRun loads the run, then readKeyTables reads each of the two tables if it
 * exists. userColumns picks the columns to carry over and checks the row count; the loops then
 * verify row by row that the identifiers agree before copying fields. Column names and field
 * values are appended in the same order, so a name and its value share an index.
 */
#include "io/key_tables.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "io/csv.hpp"
#include "io/import.hpp"

namespace zelk::io {

namespace {

namespace fs = std::filesystem;

// The user's columns of a key table: every column but the `own` ones, in order;
// their names go to `names`. The table must have one row per `what` of the run.
std::vector<int> userColumns(const CsvTable& t, std::initializer_list<int> own,
                             std::vector<std::string>& names, size_t expected, const char* what) {
    std::vector<int> user;
    for (int c = 0; c < static_cast<int>(t.header.size()); ++c) {
        if (std::find(own.begin(), own.end(), c) != own.end()) continue;
        user.push_back(c);
        names.push_back(t.header[c]);
    }
    // The loops of readKeyTables index the run's records by table row, so the count must be
    // settled first.
    if (t.rows.size() != expected)
        throw InputError("zelk: " + t.file + " has " + std::to_string(t.rows.size()) +
                         " rows where the vote file has " + std::to_string(expected) + " " + what);
    return user;
}

}  // namespace

// The key tables: legislator_key.csv (row, code, then the user's columns) and
// rollcall_key.csv (column, then the user's columns).
void readKeyTables(FinishedRun& run) {
    const fs::path legislatorKey = run.dir / legislatorKeyName;
    // With an error code, exists gives false instead of throwing, so a table that cannot be looked
    // up counts as absent.
    std::error_code ec;
    if (fs::exists(legislatorKey, ec)) {
        const CsvTable t = readCsv(legislatorKey);
        const int rowCol = t.requireColumn("row");
        const int codeCol = t.requireColumn("code");
        const std::vector<int> user = userColumns(t, {rowCol, codeCol}, run.legislatorKeyColumns,
                                                  run.legislators.size(), "records");
        for (size_t k = 0; k < t.rows.size(); ++k) {
            const CsvRow& row = t.rows[k];
            RunLegislator& l = run.legislators[k];
            // Numbers are compared as text: for record 7 the field must read 7, and 07 is refused.
            if (row.fields[rowCol] != std::to_string(l.row) || row.fields[codeCol] != l.code)
                throw InputError(t.where(row, codeCol) + "row " + shownValue(row.fields[rowCol]) +
                                 " code '" + shownValue(row.fields[codeCol]) +
                                 "' where the vote file has record " + std::to_string(l.row) +
                                 " '" + l.code + "'");
            // Values are appended, so a second call on the same run would double them.
            for (int c : user) l.key.push_back(row.fields[c]);
        }
    }
    const fs::path rollCallKey = run.dir / rollCallKeyName;
    if (fs::exists(rollCallKey, ec)) {
        const CsvTable t = readCsv(rollCallKey);
        const int colCol = t.requireColumn("column");
        const std::vector<int> user =
            userColumns(t, {colCol}, run.rollCallKeyColumns, run.rollCalls.size(), "vote columns");
        for (size_t k = 0; k < t.rows.size(); ++k) {
            const CsvRow& row = t.rows[k];
            RunRollCall& c = run.rollCalls[k];
            if (row.fields[colCol] != std::to_string(c.column))
                throw InputError(t.where(row, colCol) + "column " + shownValue(row.fields[colCol]) +
                                 " where " + std::to_string(c.column) + " was expected");
            for (int u : user) c.key.push_back(row.fields[u]);
        }
    }
}

FinishedRun readRun(const fs::path& dir) {
    FinishedRun run = readFinishedRun(dir);
    readKeyTables(run);
    return run;
}

}  // namespace zelk::io
