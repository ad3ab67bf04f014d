// The line reader's refusals at their edges: the longest line it takes, the byte
// one past it, and the reach of the fields that counts short and long lines.
#include "base/line_reader.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/record_format.hpp"

namespace zelk {
namespace {

std::string errorOf(const std::string& text) {
    std::istringstream in(text);
    LineReader reader(in);
    std::string_view line;
    try {
        while (reader.next(line)) {
        }
    } catch (const LineError& e) {
        return e.what();
    }
    return "";
}

TEST(LineReader, TakesTheLongestLineAndRefusesOneByteMore) {
    const std::string longest(static_cast<size_t>(maxLineLength), '1');
    EXPECT_EQ(errorOf("x\n" + longest + "\r\n" + longest + "\n" + longest), "");
    const std::string over = longest + "1";
    for (const std::string& ending : {std::string("\n"), std::string("\r\n"), std::string()}) {
        EXPECT_EQ(errorOf("x\n" + over + ending),
                  "line 2 is longer than 2000000 characters, more than any record format can "
                  "read (does the file have line ends?)");
    }
}

TEST(LineReader, RefusesMarksAndCarriageReturns) {
    EXPECT_NE(errorOf("\xEF\xBB\xBF"
                      "AB 16\n")
                  .find("line 1 begins with a UTF-8 byte-order mark"),
              std::string::npos);
    EXPECT_NE(errorOf("\xFF\xFE"
                      "A\0B\0")
                  .find("UTF-16"),
              std::string::npos);
    // The same bytes further on are data (a Latin-1 identifier, say).
    EXPECT_EQ(errorOf("AB\n\xEF\xBB\xBF\n"), "");
    EXPECT_EQ(errorOf("a\rb\rc\r"),
              "line 1 holds a carriage return (byte 13) in column 2 and the file no line feed "
              "at all: the file uses CR line ends; lines must end in LF or CR LF");
    EXPECT_EQ(errorOf("a\r\nb\r\n"), "");
}

TEST(LineReader, CountsLinesShorterAndLongerThanTheFieldsRead) {
    // Five columns read per line: line 2 ends early, line 4 has text after them,
    // line 3 only blanks after them, and line 5 is read by no field ('/' skips it).
    const RecordFormat f = RecordFormat::parse("(2A1,3I1)");
    std::istringstream in("AB123\nCD1\nEF456   \nGH789 x\nIJ000zz\n");
    LineReader reader(in);
    char id[2];
    int32_t v[3];
    const ItemSlot slots[5] = {ItemSlot::text(&id[0], 1), ItemSlot::text(&id[1], 1),
                               ItemSlot::integer(&v[0]), ItemSlot::integer(&v[1]),
                               ItemSlot::integer(&v[2])};
    int records = 0;
    while (f.read(reader, slots)) ++records;
    EXPECT_EQ(records, 5);
    EXPECT_EQ(reader.shortLines().lines, 1);
    EXPECT_EQ(reader.shortLines().first, 2);
    EXPECT_EQ(reader.longLines().lines, 2);
    EXPECT_EQ(reader.longLines().first, 4);

    const RecordFormat skip = RecordFormat::parse("(I1/)");
    std::istringstream in2("1\nany comment\n2\nanother\n");
    LineReader reader2(in2);
    int32_t x;
    const ItemSlot one[1] = {ItemSlot::integer(&x)};
    while (skip.read(reader2, one)) {
    }
    EXPECT_EQ(reader2.longLines().lines, 0);
}

}  // namespace
}  // namespace zelk
