#include "driver/vote_input.hpp"

#include <algorithm>
#include <vector>

#include "driver/errors.hpp"
#include "driver/limits.hpp"
#include "driver/record_format.hpp"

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
        try {
            complete = format.read(reader, slots);
        } catch (const FormatError& e) {
            throw RunError(exitBadInput, "zelk: vote file " + fileName + " " + e.what());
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
