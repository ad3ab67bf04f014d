// Screening (clean), run once after the votes are read.
#pragma once

#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"

namespace zelk {

// What screening decides, judged on the table as read (rows x cols of raw codes):
// a legislator is kept when its yeas plus nays exceed minVotes, a roll call when
// its minority share exceeds minorityCutoff. The counts are those the rules read.
struct ScreeningDecisions {
    std::vector<char> keepLegislator, keepRollCall;
    std::vector<int> legislatorYeas, legislatorNays;  // per row as read
    std::vector<int> rollCallYeas, rollCallNays;      // per column as read
};
ScreeningDecisions screeningDecisions(const VoteMatrix& votes, int rows, int cols,
                                      float minorityCutoff, int minVotes);

// clean: drops the legislators with minVotes or fewer yea-plus-nay votes and the roll
// calls whose minority share is minorityCutoff or less (both judged on the table as
// read), recodes the kept cells to 1, 6 or 0 and compacts them to the front of the
// table; fills legislatorSource, rollCallSource, yeaCount and nayCount; replaces
// tables.nLegislators and tables.nRollCalls by the kept counts. Writes the decision lines, the
// distribution of scalable roll calls and the average majority margin.
void clean(float minorityCutoff, int minVotes, SharedTables& tables, ReportSinks& sinks);

}  // namespace zelk
