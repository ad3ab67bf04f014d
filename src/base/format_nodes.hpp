// The parsed elements of a format and the helpers its parser, its number fields
// and its record walk share. Included by the record-format sources only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/record_format.hpp"

namespace zelk {

// One element of a parsed format. Groups become an Open node and a Close node
// that point at each other; the final ')' is the End node.
struct RecordFormat::Node {
    enum class Op : uint8_t {
        Int,       // Iw or Iw.m
        Real,      // Fw.d
        Text,      // Aw, or A (width 0)
        Skip,      // nX
        Tab,       // Tc
        TabLeft,   // TLc
        TabRight,  // TRc
        Literal,   // '...'
        NewLine,   // /
        Open,      // r(
        Close,     // )
        End,       // the final )
    };
    Op op = Op::End;
    int32_t repeat = 1;   // fields and groups
    int32_t width = 0;    // field width; columns of a skip or tab; length of a literal
    int32_t digits = -1;  // Iw.m: m (-1 when absent); Fw.d: d
    int32_t link = 0;     // Open: its Close; Close: its Open; Literal: offset in literals_
    int32_t column = 0;   // column of the element in the format text, from 1
};

namespace formatting {

using Node = RecordFormat::Node;
using Op = Node::Op;

// Bounds that keep a hostile format text from exhausting memory or time: every
// number in a format, the nesting of groups, and the columns one pass through the
// format walks (repeat counts multiplied out).
constexpr int32_t maxNumber = 100000;
constexpr int64_t maxPassColumns = maxFormatColumns;  // the line reader's bound rests on it
constexpr int maxDepth = 32;

inline bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
inline int upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// A text of a message: printable ASCII as it is, other bytes as '?', cut after
// `limit` characters with "...".
void appendShown(std::string& s, std::string_view text, std::size_t limit);
// One character of the format as a message names it.
std::string shownChar(int c);
// A field element as the format wrote it (I5, F7.3, A).
std::string describe(const Node& nd);
// The kind of an item or a read destination, as a message names it.
const char* kindName(Item::Kind k);
const char* kindName(ItemSlot::Kind k);
// Throws FormatError naming the format column of text index `index`.
[[noreturn]] void failAt(std::size_t index, const std::string& what);

}  // namespace formatting
}  // namespace zelk
