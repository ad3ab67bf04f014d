// The control file "ZELKSTRT_2006.DAT": its name, its line checks, and the set-up
// of a run from it (the first stage of every run).
#pragma once

#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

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

// The control file's lines as read (up to five, each as controlLine gives it), read
// in full before any file of the run is touched, with line 1 checked against the
// names of the report files.
struct ControlFile {
    std::filesystem::path dir;
    std::string shownDir;  // the working directory by its full name, for messages
    std::vector<std::string> lines;
    // Line `number` (1-based); throws RunError when the file has fewer lines.
    const std::string& line(int number) const;
};

// The first step of a run from files: reads the control file in `dir`. Throws
// RunError for a missing or unreadable control file or a line 1 naming a report file.
ControlFile readControlFile(const std::filesystem::path& dir);

// The report files of the run (or the streams its options give) created, the header
// written to the console and every report, and the random stream seeded (the seed
// line). Throws RunError when a file cannot be created.
void openReports(Run& run);

// Line 1, the vote file's name, taken and echoed; then openVoteFile opens that file
// for reading, as the run does before it echoes the rest. Throws RunError.
void takeVoteFileName(Run& run, const ControlFile& control);
std::ifstream openVoteFile(const Run& run, const ControlFile& control);

// Set-up of a run from its control file, after line 1: the title, the numbers of
// line 3 with their defaults, the two record formats, each echoed, then the
// settings checked. Throws RunError.
void setUpRun(Run& run, const ControlFile& control);

// Set-up of a run held in memory, after openReports: the settings with their
// defaults, echoed as a control file would be. Throws RunError.
void setUpRun(Run& run, const RunInput& input);

}  // namespace zelk
