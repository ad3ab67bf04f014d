/*
 * Keeps a record format as a copy of its text and reads input line by line, counting the lines
 * handed out.
 */
#include "driver/record_format.hpp"

// Placeholder: the notation is being built.
namespace zelk {
struct RecordFormat::Node {};
RecordFormat::RecordFormat() = default;
RecordFormat::~RecordFormat() = default;
RecordFormat::RecordFormat(RecordFormat&&) noexcept = default;
RecordFormat& RecordFormat::operator=(RecordFormat&&) noexcept = default;
RecordFormat::RecordFormat(const RecordFormat&) = default;
RecordFormat& RecordFormat::operator=(const RecordFormat&) = default;
RecordFormat RecordFormat::parse(std::string_view text) {
    RecordFormat f;
    f.text_ = std::string(text);
    return f;
}
void RecordFormat::write(std::span<const Item>, std::string& out) const {
    out += "\n";
}
bool RecordFormat::read(LineReader&, std::span<const ItemSlot>) const {
    return false;
}
bool LineReader::next(std::string_view& line) {
    if (!std::getline(in_, buffer_)) return false;
    // getline drops only the newline, so a line ending in CR LF would otherwise keep the CR as its
    // last character.
    if (!buffer_.empty() && buffer_.back() == '\r') buffer_.pop_back();
    ++lineNumber_;
    // The view points into buffer_, so it holds only until the next call.
    line = buffer_;
    return true;
}
}  // namespace zelk
