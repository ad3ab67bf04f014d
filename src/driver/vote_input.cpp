// The vote file: every record read through the vote record format, once, after
// set-up.
#include "driver/vote_input.hpp"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "base/errors.hpp"
#include "base/limits.hpp"
#include "base/record_format.hpp"
#include "driver/control_file.hpp"
#include "driver/run.hpp"

namespace zelk {

namespace {

// The vote codes outside 0-9: how many, and the first.
struct OddCodes {
    // Starts at zero, and the other four members mean something only once count is above zero.
    // They describe the first odd code met and are not changed by later ones.
    long count = 0;
    int32_t code = 0;
    int record = 0;
    // The line on which the record begins, which for a record spread over several lines need not
    // be the line holding the code itself.
    long line = 0;
    int column = 0;
};

// Gives "1 line" but "0 lines" and "2 lines"; the callers pick the matching verb themselves.
std::string lineCount(long n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

}  // namespace

// Works in three steps: records are read one by one into reused buffers, the gathered codes are
// joined into one table, then the count line and the warnings are written. A throw can leave votes
// partly filled, so a caller must not use it after an error.
int readVoteMatrix(std::istream& in, const std::string& fileName, const RunSettings& settings,
                   VoteMatrix& votes, ReportSinks& sinks, std::ostream* warnings) {
    const int idChars = settings.nIdChars;
    const int columns = settings.nRollCalls;
    const RecordFormat format = RecordFormat::parse(settings.voteRecordFormat);

    votes.stride = columns;
    votes.idChars = idChars;
    // Rows are appended further down, so what an earlier use left in votes has to go first.
    votes.codes.clear();
    votes.identifiers.clear();

    // One record is read into a buffer, then appended to the tables.
    std::vector<char> id(static_cast<size_t>(idChars), ' ');
    std::vector<int32_t> codes(static_cast<size_t>(columns), 0);
    std::vector<ItemSlot> slots;
    slots.reserve(static_cast<size_t>(idChars + columns));
    // Each slot is given the address of one element of id or codes, and those buffers are read
    // back after every record, so neither vector may be resized while slots is in use. The slot
    // order is the record's order: identifier characters first, then vote codes.
    for (int c = 0; c < idChars; ++c) slots.push_back(ItemSlot::text(&id[c], 1));
    for (int j = 0; j < columns; ++j) slots.push_back(ItemSlot::integer(&codes[j]));

    // The codes are gathered in blocks of records rather than one growing table,
    // whose every doubling would hold the old table and the new one at once.
    const size_t blockCodes = static_cast<size_t>(std::max(columns, 1)) * 64;
    std::vector<std::vector<int32_t>> blocks;
    LineReader reader(in);
    int records = 0;
    OddCodes oddCodes;
    for (;;) {
        bool complete = false;
        // Taken before the read, because a record may take up several lines and the reader has
        // moved on by the time an error or an odd code is reported.
        const long firstLine = reader.lineNumber() + 1;
        try {
            complete = format.read(reader, slots);
        } catch (const LineError& e) {
            throw RunError(exitBadInput, "zelk: vote file " + fileName + " " + e.what());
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
        // Tested only after a further complete record was read, so a file with exactly
        // maxLegislatorsRead records is accepted and the next one throws.
        if (records == maxLegislatorsRead) {
            throw RunError(exitLimit, "zelk: vote file " + fileName + " has more than " +
                                          std::to_string(maxLegislatorsRead) +
                                          " records, the limit of vote records");
        }
        for (int j = 0; j < columns; ++j) {
            // The unsigned cast catches negatives in the same test: -1 becomes 4294967295, which
            // is above 9. The count goes up only for an odd code, as && skips the right side
            // otherwise.
            if (static_cast<uint32_t>(codes[j]) > 9u && oddCodes.count++ == 0) {
                // Replaces the whole struct, so count is set to 1 again here. Record and column
                // are counted from 1.
                oddCodes = {1, codes[j], records + 1, firstLine, j + 1};
            }
        }
        votes.identifiers.insert(votes.identifiers.end(), id.begin(), id.end());
        // A block holds 64 records: with 100 columns it is full at 6400 codes, and record 65 opens
        // a new one. Whole records are appended, so the size meets blockCodes exactly, and the
        // reserve keeps a block from growing.
        if (blocks.empty() || blocks.back().size() == blockCodes) {
            blocks.emplace_back();
            blocks.back().reserve(blockCodes);
        }
        blocks.back().insert(blocks.back().end(), codes.begin(), codes.end());
        ++records;
    }
    // The table is sized once for the records read; each block is freed as soon
    // as it is copied, so reading never holds much more than the table itself.
    votes.codes.reserve(static_cast<size_t>(records) * columns);
    // Blocks are joined in reading order, so the codes of row r (from 0) start at r * columns,
    // matching the stride set above.
    for (std::vector<int32_t>& block : blocks) {
        votes.codes.insert(votes.codes.end(), block.begin(), block.end());
        // Swapping with an empty temporary releases the storage; clear() would keep the capacity.
        std::vector<int32_t>().swap(block);
    }
    // The bad state marks a read error, not a plain end of file. Without this test, a failure
    // partway could pass for a shorter file.
    if (in.bad()) {
        throw RunError(exitBadInput, "zelk: vote file " + fileName + " could not be read");
    }

    static const RecordFormat countLine = RecordFormat::parse("(2I5)");
    sinks.write(Sink::Log, countLine, {records, columns});

    // Readings that the record format rules allow but that suggest a file in
    // another layout than the format: said once each, and the data kept as read.
    std::vector<std::string> notes;
    const LineReader::LineCount& shorter = reader.shortLines();
    if (shorter.lines > 0) {
        notes.push_back(lineCount(shorter.lines) + (shorter.lines == 1 ? " ends" : " end") +
                        " before the last column that the vote record format reads (the first "
                        "is line " +
                        std::to_string(shorter.first) + "); the missing columns read as no vote");
    }
    const LineReader::LineCount& longer = reader.longLines();
    if (longer.lines > 0) {
        notes.push_back(lineCount(longer.lines) + (longer.lines == 1 ? " holds" : " hold") +
                        " text after the last column that the vote record format reads (the "
                        "first is line " +
                        std::to_string(longer.first) + "); that text is not read");
    }
    if (oddCodes.count > 0) {
        notes.push_back(std::to_string(oddCodes.count) +
                        (oddCodes.count == 1 ? " vote code lies" : " vote codes lie") +
                        " outside 0-9 (the first is " + std::to_string(oddCodes.code) +
                        ", record " + std::to_string(oddCodes.record) + " from line " +
                        std::to_string(oddCodes.line) + ", vote column " +
                        std::to_string(oddCodes.column) +
                        "); screening counts such a code as no vote and keeps it as read");
    }
    static const RecordFormat noteLine = RecordFormat::parse("(' WARNING: ',A)");
    // Each note goes to the log after the count line, and to the caller's stream only if one was
    // given.
    for (const std::string& note : notes) {
        const std::string text = "vote file " + fileName + ": " + note;
        sinks.write(Sink::Log, noteLine, {text});
        if (warnings != nullptr) *warnings << "zelk: warning: " << text << '\n';
    }
    return records;
}

// Every check comes before the first change to votes, so a refused table leaves it untouched.
// Unlike the file reader, which warns about a code outside 0-9 and keeps it, this throws.
int takeVoteTable(const RunInput& input, const RunSettings& settings, VoteMatrix& votes,
                  ReportSinks& sinks) {
    const size_t idChars = static_cast<size_t>(settings.nIdChars);
    const size_t columns = static_cast<size_t>(settings.nRollCalls);
    // The division rounds down and the product below exposes a remainder: 95 codes in 10 columns
    // give 9 rows, and 90 is not 95. The column count is the divisor, so it must be above zero.
    const size_t rows = input.codes.size() / columns;
    if (rows * columns != input.codes.size() || input.identifiers.size() != rows * idChars) {
        throw RunError(exitBadInput, "zelk: vote table of " + std::to_string(input.codes.size()) +
                                         " codes and " + std::to_string(input.identifiers.size()) +
                                         " identifier characters does not hold whole rows of " +
                                         std::to_string(columns) + " codes and " +
                                         std::to_string(idChars) + " identifier characters");
    }
    if (rows > static_cast<size_t>(maxLegislatorsRead)) {
        throw RunError(exitLimit, "zelk: vote table has " + std::to_string(rows) +
                                      " rows, more than the limit of " +
                                      std::to_string(maxLegislatorsRead) + " vote records");
    }
    for (size_t k = 0; k < input.codes.size(); ++k) {
        const int32_t c = input.codes[k];
        if (c < 0 || c > 9) {
            // Turns the flat index into a place counted from 1: with 10 columns, k = 23 is row 3,
            // column 4.
            throw RunError(exitBadInput, "zelk: vote table row " + std::to_string(k / columns + 1) +
                                             ", column " + std::to_string(k % columns + 1) +
                                             ": code " + std::to_string(c) +
                                             " is not a vote code from 0 to 9");
        }
    }
    votes.stride = settings.nRollCalls;
    votes.idChars = settings.nIdChars;
    votes.codes = input.codes;
    votes.identifiers = input.identifiers;

    // Narrowed only after the limit check, which bounds rows by maxLegislatorsRead.
    const int records = static_cast<int>(rows);
    static const RecordFormat countLine = RecordFormat::parse("(2I5)");
    sinks.write(Sink::Log, countLine, {records, settings.nRollCalls});
    return records;
}

}  // namespace zelk
