// The vote file reader, run once after set-up.
#pragma once

#include <istream>
#include <string>

#include "base/report.hpp"
#include "base/settings.hpp"
#include "base/tables.hpp"

namespace zelk {

// Reads the vote file with the vote record format: per record nIdChars identifier
// characters and nRollCalls vote codes. A record cut short by the end of the file is
// not counted. Returns the number of records read. Throws RunError for a field that
// cannot be converted (naming the file, line and columns) and for more records than
// the table limit. Writes the count line to ZELK23.
int readVoteMatrix(std::istream& in, const std::string& fileName, const RunSettings& settings,
                   VoteMatrix& votes, ReportSinks& sinks);

}  // namespace zelk
