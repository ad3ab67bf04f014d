// The control file "ZELKSTRT_2006.DAT": its name, its line checks, and the set-up
// of a run from it (the first stage of every run).
#pragma once

#include <fstream>
#include <istream>
#include <string>
#include <string_view>

#include "base/settings.hpp"

namespace zelk {

class Run;
struct RunInput;

inline constexpr const char* controlFileName = "ZELKSTRT_2006.DAT";

// A control line as used and echoed: its first 64 characters, padded with blanks.
std::string controlLine(std::string_view raw);

// Line 3: nine numbers in fixed columns. Checks that every field holds only digits,
// blanks, a sign (and, in the cutoff, a decimal point), reads them, and applies the
// defaults of fields 5 to 9. Throws RunError naming the line and the field.
void readControlNumbers(std::string_view line, RunSettings& settings);

// The defaults of line 3 fields 5 to 9: a polarity legislator of 0 or less is 1,
// minVotes 10, a minorityCutoff below 0.005 is 0.005, maxSharpenWindow
// sharpenWindowLimit.
void applyControlDefaults(RunSettings& settings);

// Checks the counts of line 3 against what a run can do and the table limits, and
// that both record formats parse and fit their items. Throws RunError.
void checkSettings(const RunSettings& settings);

// Set-up of a run: opens the control file and the three report files, writes the
// header, seeds the random stream, reads and echoes the control file, and opens the
// vote file (into `voteFile`). Throws RunError for a missing or unreadable file.
void setUpRun(Run& run, std::ifstream& voteFile);

// Set-up of a run held in memory: the same header, seed and echo of the settings,
// with the reports where the run's options send them. Throws RunError.
void setUpRun(Run& run, const RunInput& input);

}  // namespace zelk
