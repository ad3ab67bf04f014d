// The vote file reader, run once after set-up.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "base/report.hpp"
#include "base/settings.hpp"
#include "base/tables.hpp"

namespace zelk {

// Reads the vote file with the vote record format: per record nIdChars identifier
// characters and nRollCalls vote codes. A record cut short by the end of the file is
// not counted. Returns the number of records read. Throws RunError for a field that
// cannot be converted (naming the file, line and columns) and for more records than
// the table limit. Writes the count line to ZELK23, then a warning line for each of:
// lines shorter than the columns the format reads, lines with text after them, and
// vote codes outside 0-9 (each with its count and first place); the same warnings go
// to `warnings` when given.
int readVoteMatrix(std::istream& in, const std::string& fileName, const RunSettings& settings,
                   VoteMatrix& votes, ReportSinks& sinks, std::ostream* warnings = nullptr);

}  // namespace zelk
