// The messages of the record formats: how a character, a field and an item kind are
// named when a format or a record is refused.
#include "base/format_nodes.hpp"

#include <cstdio>
#include <string>

namespace zelk::formatting {

// A character of a message: printable ASCII as it is, other bytes as '?'.
void appendShown(std::string& s, std::string_view text, std::size_t limit) {
    for (std::size_t k = 0; k < text.size() && k < limit; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        s += (c >= 32 && c != 127) ? static_cast<char>(c) : '?';
    }
    if (text.size() > limit) s += "...";
}

std::string shownChar(int c) {
    if (c == '\'') return "an apostrophe";
    if (c >= 33 && c <= 126) return std::string("'") + static_cast<char>(c) + "'";
    if (c == ' ') return "a blank";
    char buf[16];
    std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
    return buf;
}

std::string describe(const Node& nd) {
    // Appended piece by piece: GCC 12 warns (falsely) about a concatenation of a
    // literal and a temporary here.
    std::string s;
    switch (nd.op) {
        case Op::Int:
            s += 'I';
            s += std::to_string(nd.width);
            if (nd.digits >= 0) {
                s += '.';
                s += std::to_string(nd.digits);
            }
            break;
        case Op::Real:
            s += 'F';
            s += std::to_string(nd.width);
            s += '.';
            s += std::to_string(nd.digits);
            break;
        case Op::Text:
            s += 'A';
            if (nd.width > 0) s += std::to_string(nd.width);
            break;
        default:
            break;
    }
    return s;
}

const char* kindName(Item::Kind k) {
    switch (k) {
        case Item::Kind::Int:
            return "an integer";
        case Item::Kind::Real:
            return "a real";
        case Item::Kind::Text:
            return "text";
    }
    return "";
}

const char* kindName(ItemSlot::Kind k) {
    switch (k) {
        case ItemSlot::Kind::Int:
            return "an integer";
        case ItemSlot::Kind::Real:
            return "a real";
        case ItemSlot::Kind::Text:
            return "text";
    }
    return "";
}

[[noreturn]] void failAt(std::size_t index, const std::string& what) {
    throw FormatError("format column " + std::to_string(index + 1) + ": " + what);
}

}  // namespace zelk::formatting
