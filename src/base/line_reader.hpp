#pragma once
// The line reader under every record read: the control file and the vote file are
// read through it one line at a time.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace zelk {

// The longest line a file may hold. No record format reaches beyond column
// maxFormatColumns (one pass through a format walks at most that many columns, and
// a line is read by one pass at most), so a longer line cannot be read as it stands;
// the margin of as much again leaves room for comments or padding after the last
// field. A line beyond it is refused, so memory stays bounded on a file without
// line ends (or on /dev/zero).
inline constexpr int64_t maxFormatColumns = 1000000;
inline constexpr int64_t maxLineLength = 2 * maxFormatColumns;

// Reads text lines one by one; a line ends at LF, and a CR before the LF is not
// part of it. Keeps the number of the last line read for messages.
//
// Refuses (with LineError, whose message begins "line N" and which the caller
// prefixes with the file name) what would otherwise be read as data in the wrong
// columns: a line longer than maxLineLength, a byte-order mark at the start of the
// file, and a CR inside a line (a file with CR line ends).
//
// The record reader tells it how far its fields reached on each line, so that lines
// shorter than the fields read (their missing columns read as blanks) and lines with
// text beyond the last field can be counted.
class LineReader {
  public:
    explicit LineReader(std::istream& in) : in_(in) {}
    // Next line into `line`; false at the end of the input.
    bool next(std::string_view& line);
    long lineNumber() const { return lineNumber_; }

    // The fields read on the current line reach column `last` (1-based).
    void noteReach(int64_t last) {
        if (last > reach_) reach_ = last;
    }

    // Lines of one kind: how many, and the number of the first.
    struct LineCount {
        long lines = 0;
        long first = 0;
        void add(long line) {
            if (lines++ == 0) first = line;
        }
    };
    // Lines that ended before the last column a field read, and lines that hold
    // text other than blanks after it. A line from which no field was read is
    // neither. Lines are judged when the reader moves past them.
    const LineCount& shortLines() const { return short_; }
    const LineCount& longLines() const { return long_; }

  private:
    void judgeLine();
    bool fill();

    std::istream& in_;
    // The bytes read from the stream and not yet handed out: [begin_, end_) of
    // window_. The current line lies in it until the next call.
    std::string window_;
    std::size_t begin_ = 0, end_ = 0;
    bool atEnd_ = false;
    std::string_view line_;
    long lineNumber_ = 0;
    int64_t reach_ = 0;
    LineCount short_, long_;
};

}  // namespace zelk
