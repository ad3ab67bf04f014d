// Record formats: a format text parsed once, then used to write every report line
// and to read every vote record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_reader.hpp"

namespace zelk {

// A format text that does not parse, a field that cannot be converted, or a field
// whose kind does not fit its item. The message says where (column of the format,
// or line and columns of the record); callers add the file name.
class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A line that no record is read from: too long, with a byte-order mark, or with CR
// line ends (see LineReader). The message begins with the line number.
class LineError : public FormatError {
  public:
    using FormatError::FormatError;
};

// One value written by a record: a 32-bit integer, a real, or a text of n
// characters (one item of n characters). A real is written from the value it is
// given: a stored single from the single, a value carried in double from the
// double (a caller that prints a stored value passes the float it stores).
class Item {
  public:
    enum class Kind { Int, Real, Text };
    Item(int v) : kind_(Kind::Int), i_(v) {}
    Item(float v) : kind_(Kind::Real), r_(v) {}
    Item(double v) : kind_(Kind::Real), r_(v) {}
    Item(std::string_view v) : kind_(Kind::Text), s_(v) {}
    Item(const char* v) : kind_(Kind::Text), s_(v) {}
    Item(const std::string& v) : kind_(Kind::Text), s_(v) {}

    Kind kind() const { return kind_; }
    int32_t asInt() const { return i_; }
    double asReal() const { return r_; }
    std::string_view asText() const { return s_; }

  private:
    Kind kind_;
    int32_t i_ = 0;
    double r_ = 0.0;
    std::string_view s_;
};

// One destination of a read: an integer, a real, or `length` characters.
struct ItemSlot {
    enum class Kind { Int, Real, Text };
    Kind kind;
    void* target;
    int length = 1;  // characters, for Text

    static ItemSlot integer(int32_t* p) { return {Kind::Int, p, 1}; }
    static ItemSlot real(float* p) { return {Kind::Real, p, 1}; }
    static ItemSlot text(char* p, int n) { return {Kind::Text, p, n}; }
};

// The parsed form of one format text such as (36A1,600I1) or (1X,78('*')).
// Parse once, then read or write any number of records with it.
class RecordFormat {
  public:
    struct Node;

    RecordFormat();
    ~RecordFormat();
    RecordFormat(RecordFormat&&) noexcept;
    RecordFormat& operator=(RecordFormat&&) noexcept;
    RecordFormat(const RecordFormat&);
    RecordFormat& operator=(const RecordFormat&);

    // Throws FormatError for a text that does not parse.
    static RecordFormat parse(std::string_view text);

    // Writes one record: one or more lines, each followed by '\n', appended to `out`.
    // Throws FormatError when a field's kind does not fit its item.
    void write(std::span<const Item> items, std::string& out) const;

    // Reads one record, filling the items in order. Returns false when the input
    // ends before the record is complete (the partial record is not counted).
    // Throws FormatError for a field that cannot be converted (the message names
    // the line and the columns) or whose kind does not fit its item.
    bool read(LineReader& in, std::span<const ItemSlot> items) const;

    const std::string& text() const { return text_; }

  private:
    // Walks the elements for one record, handing fields, moves and line ends to
    // `pass` (the reader or the writer); false when the pass runs out of lines.
    template <class Pass>
    bool walk(Pass& pass, std::size_t nItems) const;

    std::string text_;
    std::vector<Node> nodes_;        // the elements in order, groups as open/close pairs
    std::string literals_;           // the texts of all literals, one after the other
    int reversionStart_ = 0;         // node at which reversion restarts
    bool hasData_ = false;           // some element takes an item
    bool reversionHasData_ = false;  // some element from reversionStart_ on takes an item
};

}  // namespace zelk
