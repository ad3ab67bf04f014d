#pragma once
// The line reader under every record read: the control file and the vote file are
// read through it one line at a time.

#include <istream>
#include <string>
#include <string_view>

namespace zelk {

// Reads text lines one by one; a line ends at LF, and a CR before the LF is not
// part of it. Keeps the number of the last line read for messages.
class LineReader {
  public:
    explicit LineReader(std::istream& in) : in_(in) {}
    // Next line into `line`; false at the end of the input.
    bool next(std::string_view& line);
    long lineNumber() const { return lineNumber_; }

  private:
    std::istream& in_;
    std::string buffer_;
    long lineNumber_ = 0;
};

}  // namespace zelk
