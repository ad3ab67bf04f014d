#pragma once
// Export: a finished run as tidy tables next to its report files.
//   legislators.csv  one row per legislator of the vote file, kept or dropped
//   rollcalls.csv    one row per vote column, kept or dropped
//   fit.json         seed, settings, version, counts, fit per pass and final, timings
// The README documents every column.

#include <filesystem>
#include <map>
#include <string>

#include "base/version.hpp"
#include "io/run_reader.hpp"

namespace zelk::io {

// Wall-clock seconds of the stages that the command line ran around the run
// (import, run, export), added to fit.json's timings; empty for a plain export.
using StageTimes = std::map<std::string, double>;

// Writes the three tables into run.dir. A table is written beside its final name
// and put in place when complete. Throws InputError.
void writeTables(const RunFiles& run, const StageTimes& times = {});

// readRun then writeTables.
RunFiles exportRun(const std::filesystem::path& dir, const StageTimes& times = {});

}  // namespace zelk::io
