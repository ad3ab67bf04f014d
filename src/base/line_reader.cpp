#include "base/line_reader.hpp"

namespace zelk {

bool LineReader::next(std::string_view& line) {
    if (!std::getline(in_, buffer_)) return false;
    if (!buffer_.empty() && buffer_.back() == '\r') buffer_.pop_back();
    ++lineNumber_;
    line = buffer_;
    return true;
}

}  // namespace zelk
