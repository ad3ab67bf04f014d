// The vote file: every record read through the vote record format, once, after
// set-up.
#include "driver/vote_input.hpp"

#include <algorithm>
#include <vector>

#include "driver/control_file.hpp"
#include "base/errors.hpp"
#include "base/limits.hpp"
#include "base/record_format.hpp"

namespace zelk {

int readVoteMatrix(std::istream& in, const std::string& fileName, const RunSettings& settings,
                   VoteMatrix& votes, ReportSinks& sinks) {
    const int idChars = settings.nIdChars;
    const int columns = settings.nRollCalls;
    const RecordFormat format = RecordFormat::parse(settings.voteRecordFormat);

    votes.stride = columns;
    votes.idChars = idChars;
    votes.codes.clear();
    votes.identifiers.clear();

    // One record is read into a buffer, then appended to the tables.
    std::vector<char> id(static_cast<size_t>(idChars), ' ');
    std::vector<int32_t> codes(static_cast<size_t>(columns), 0);
    std::vector<ItemSlot> slots;
    slots.reserve(static_cast<size_t>(idChars + columns));
    for (int c = 0; c < idChars; ++c) slots.push_back(ItemSlot::text(&id[c], 1));
    for (int j = 0; j < columns; ++j) slots.push_back(ItemSlot::integer(&codes[j]));

    LineReader reader(in);
    int records = 0;
    for (;;) {
        bool complete = false;
        const long firstLine = reader.lineNumber() + 1;
        try {
            complete = format.read(reader, slots);
        } catch (const FormatError& e) {
            std::string msg = "zelk: vote file " + fileName + " " + e.what();
            // A record that the format spreads over several lines: say so, since a
            // format for fewer vote columns than nRollCalls ends up here.
            if (reader.lineNumber() > firstLine) {
                msg += "; this line continues the record begun on line " +
                       std::to_string(firstLine) + " (the vote record format, " + controlFileName +
                       " line 4, spreads each record of " + std::to_string(idChars) +
                       " identifier characters and " + std::to_string(columns) +
                       " vote codes over several lines)";
            }
            throw RunError(exitBadInput, msg);
        }
        if (!complete) break;
        if (records == maxLegislatorsRead) {
            throw RunError(exitLimit, "zelk: vote file " + fileName + " has more than " +
                                          std::to_string(maxLegislatorsRead) +
                                          " records, the limit of vote records");
        }
        votes.identifiers.insert(votes.identifiers.end(), id.begin(), id.end());
        votes.codes.insert(votes.codes.end(), codes.begin(), codes.end());
        ++records;
    }
    if (in.bad()) {
        throw RunError(exitBadInput, "zelk: vote file " + fileName + " could not be read");
    }

    static const RecordFormat countLine = RecordFormat::parse("(2I5)");
    sinks.write(Sink::Log, countLine, {records, columns});
    return records;
}

}  // namespace zelk
