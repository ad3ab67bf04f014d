// The vote file reader, run once after set-up.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "base/report.hpp"
#include "base/settings.hpp"
#include "base/tables.hpp"

namespace zelk {

struct RunInput;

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

// The vote table of a run held in memory, taken as readVoteMatrix takes the vote
// file: checks that the table holds whole rows of settings.nIdChars identifier
// characters and settings.nRollCalls codes from 0 to 9 (naming the row and column of
// a code that is not) and the limit of records; writes the same count line. Returns
// the number of rows.
int takeVoteTable(const RunInput& input, const RunSettings& settings, VoteMatrix& votes,
                  ReportSinks& sinks);

}  // namespace zelk
