#include "base/line_reader.hpp"

#include <cstring>

#include "base/record_format.hpp"

namespace zelk {

namespace {

constexpr std::size_t chunk = 1 << 16;

[[noreturn]] void tooLong(long line) {
    throw LineError("line " + std::to_string(line) + " is longer than " +
                    std::to_string(maxLineLength) +
                    " characters, more than any record format can read (does the file have "
                    "line ends?)");
}

}  // namespace

// With reach_ at 10, a line of 8 characters is noted as short, and one with a non-blank in column
// 12 as long; trailing blanks beyond column 10 are ignored. A reach_ of 0 leaves the line
// unjudged.
void LineReader::judgeLine() {
    if (lineNumber_ == 0 || reach_ == 0) return;
    const auto length = static_cast<int64_t>(line_.size());
    if (reach_ > length) {
        short_.add(lineNumber_);
    } else {
        const std::size_t last = line_.find_last_not_of(' ');
        if (last != std::string_view::npos && static_cast<int64_t>(last) + 1 > reach_)
            long_.add(lineNumber_);
    }
    reach_ = 0;
}

// Moves the unread bytes to the front of the window and reads one more chunk after
// them; false at the end of the input.
bool LineReader::fill() {
    if (atEnd_) return false;
    if (begin_ > 0) {
        // The two ranges may overlap, which memmove allows and memcpy does not.
        std::memmove(window_.data(), window_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (window_.size() < end_ + chunk) window_.resize(end_ + chunk);
    std::streambuf* buf = in_.rdbuf();
    const std::streamsize got =
        buf == nullptr ? 0 : buf->sgetn(window_.data() + end_, static_cast<std::streamsize>(chunk));
    if (got <= 0) {
        atEnd_ = true;
        // Reading through the stream buffer bypasses the state of the stream, so the end is
        // recorded by hand.
        in_.setstate(std::ios::eofbit);
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

bool LineReader::next(std::string_view& line) {
    judgeLine();
    line_ = {};
    // Counted from begin_, so it stays right when fill moves the bytes, and a long line is not
    // searched again from its start.
    std::size_t scanned = 0;  // bytes after begin_ known to hold no line feed
    const char* lf = nullptr;
    for (;;) {
        const std::size_t have = end_ - begin_;
        if (have > scanned) {
            lf = static_cast<const char*>(
                std::memchr(window_.data() + begin_ + scanned, '\n', have - scanned));
            if (lf != nullptr) break;
            scanned = have;
        }
        // One byte more than the bound, for the CR of a CR LF line end.
        if (static_cast<int64_t>(scanned) > maxLineLength + 1) tooLong(lineNumber_ + 1);
        if (!fill()) break;
    }
    // Taken after the loop because fill may move or reallocate the window.
    const char* first = window_.data() + begin_;
    std::size_t length = lf != nullptr ? static_cast<std::size_t>(lf - first) : end_ - begin_;
    // Nothing left after the last line feed is the end, not an empty line; a last line without a
    // line feed is still returned.
    if (lf == nullptr && length == 0) return false;
    begin_ += lf != nullptr ? length + 1 : length;
    ++lineNumber_;
    if (length > 0 && first[length - 1] == '\r') --length;
    // Needed besides the test in the loop, which a line feed found in the same search skips.
    if (static_cast<int64_t>(length) > maxLineLength) tooLong(lineNumber_);
    line_ = std::string_view(first, length);

    if (lineNumber_ == 1) {
        const auto starts = [&](std::string_view mark) {
            return line_.substr(0, mark.size()) == mark;
        };
        if (starts("\xEF\xBB\xBF"))
            throw LineError(
                "line 1 begins with a UTF-8 byte-order mark (bytes EF BB BF), which "
                "would be read as data; save the file without it");
        if (starts("\xFF\xFE") || starts("\xFE\xFF"))
            throw LineError("line 1 begins with a UTF-16 byte-order mark (bytes " +
                            std::string(starts("\xFF\xFE") ? "FF FE" : "FE FF") +
                            "); the file must be plain text with one byte per column");
    }
    // The CR of a CR LF end is already cut off, so one found here stands inside the line.
    if (const void* cr = std::memchr(line_.data(), '\r', line_.size())) {
        const auto column = static_cast<const char*>(cr) - line_.data() + 1;
        throw LineError(
            "line " + std::to_string(lineNumber_) +
            " holds a carriage return (byte 13) in column " + std::to_string(column) +
            (lf == nullptr && lineNumber_ == 1 ? " and the file no line feed at all" : "") +
            ": the file uses CR line ends; lines must end in LF or CR LF");
    }
    line = line_;
    return true;
}

}  // namespace zelk
