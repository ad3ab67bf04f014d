#pragma once
// The key tables of an imported run: legislator_key.csv and rollcall_key.csv map
// every vote-file record and vote column back to the user's identifiers, names and
// parties. A finished run is read by the core (driver/finished_run.hpp); the front
// ends read it here, with its key tables, through readRun.

#include <filesystem>

#include "driver/finished_run.hpp"

namespace zelk::io {

// Fills the key columns of `run` from the key tables in its directory, when the run
// was imported (a run without them keeps empty keys). Throws InputError naming the
// table, line and column of a row that does not match the vote file.
void readKeyTables(FinishedRun& run);

// The finished run in `dir` with its key tables (readFinishedRun, then
// readKeyTables).
FinishedRun readRun(const std::filesystem::path& dir);

}  // namespace zelk::io
