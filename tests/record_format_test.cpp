// Tests of the record formats: parsing, the number fields, writing and reading
// records, and the messages for bad formats and fields.
#include "base/record_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FormatError& e) {
        return e.what();
    }
    return "(no error)";
}

// Destinations for one record, laid out by a string of one letter per item:
// 'i' an integer, 'f' a real, a digit n a text of n characters.
class Record {
  public:
    explicit Record(const std::string& layout) : layout_(layout) {
        ints_.resize(layout.size());
        reals_.resize(layout.size());
        texts_.resize(layout.size());
        for (std::size_t k = 0; k < layout.size(); ++k) {
            const char c = layout[k];
            if (c == 'i') {
                slots_.push_back(ItemSlot::integer(&ints_[k]));
            } else if (c == 'f') {
                slots_.push_back(ItemSlot::real(&reals_[k]));
            } else {
                texts_[k].assign(static_cast<std::size_t>(c - '0'), '?');
                slots_.push_back(ItemSlot::text(texts_[k].data(), c - '0'));
            }
        }
    }
    std::span<const ItemSlot> slots() const { return slots_; }
    // The values read, separated by '|': integers in decimal, reals with nine
    // significant digits, texts between apostrophes.
    std::string shown() const {
        std::string s;
        for (std::size_t k = 0; k < layout_.size(); ++k) {
            if (k > 0) s += '|';
            if (layout_[k] == 'i') {
                s += std::to_string(ints_[k]);
            } else if (layout_[k] == 'f') {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.9g", reals_[k]);
                s += buf;
            } else {
                s += "'" + texts_[k] + "'";
            }
        }
        return s;
    }
    int32_t intAt(std::size_t k) const { return ints_[k]; }
    float realAt(std::size_t k) const { return reals_[k]; }
    const std::string& textAt(std::size_t k) const { return texts_[k]; }

  private:
    std::string layout_;
    std::vector<int32_t> ints_;
    std::vector<float> reals_;
    std::vector<std::string> texts_;
    std::vector<ItemSlot> slots_;
};

// Reads every record of `input`; returns the records read in full, each shown
// as Record::shown().
std::vector<std::string> readAll(const std::string& format, const std::string& input,
                                 const std::string& layout) {
    const RecordFormat f = RecordFormat::parse(format);
    std::istringstream in(input);
    LineReader reader(in);
    Record r(layout);
    std::vector<std::string> records;
    while (f.read(reader, r.slots())) records.push_back(r.shown());
    return records;
}

TEST(RecordFormatParse, ErrorsNameTheColumnAndTheFault) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "format column 1: empty format, '(' expected"},
        {"   ", "format column 4: empty format, '(' expected"},
        {"I5", "format column 1: a format begins with '(', found 'I'"},
        {"(I5", "format column 4: the format ends before the ')' that closes the '(' at column 1"},
        {"(2(I5",
         "format column 6: the format ends before the ')' that closes the '(' at column 3"},
        {"(I5))", "format column 5: text after the final ')'"},
        {"(I5)  x", "format column 7: text after the final ')'"},
        {"(I5,Q5)", "format column 5: unknown descriptor 'Q'"},
        {"(E10.3)", "format column 2: unknown descriptor 'E'"},
        {"(8A1,30Q1)", "format column 8: unknown descriptor 'Q'"},
        {"(I5,\t)", "format column 5: unknown descriptor byte 0x09"},
        {"(0I5)", "format column 2: repeat count 0"},
        {"(I5,0(I5))", "format column 5: repeat count 0"},
        {"(0X)", "format column 2: skip of 0 columns"},
        {"(I)", "format column 3: width missing after 'I'"},
        {"(I0)", "format column 3: width 0 after 'I'"},
        {"(A0)", "format column 3: width 0 after 'A'"},
        {"(F0.0)", "format column 3: width 0 after 'F'"},
        {"(F6)", "format column 4: '.' and decimals missing after 'F6'"},
        {"(F6.)", "format column 5: decimals after '.' missing"},
        {"(I5.)", "format column 5: minimum digits after '.' missing"},
        {"(I2.3)", "format column 5: minimum digits 3 exceed the width 2"},
        {"(T0)", "format column 3: column after 'T' is 0"},
        {"(TL)", "format column 4: distance after 'TL' missing"},
        {"(TR0)", "format column 4: distance after 'TR' is 0"},
        {"(I5,'abc)", "format column 5: the literal that opens here never closes"},
        {"('it''s)", "format column 2: the literal that opens here never closes"},
        {"(I5,)", "format column 5: element expected after ','"},
        {"(,I5)", "format column 2: element expected before ','"},
        {"(I5,,I5)", "format column 5: element expected before ','"},
        {"(I5 I5)", "format column 5: ',' or ')' expected, found 'I'"},
        {"('a'I5)", "format column 5: ',' or ')' expected, found 'I'"},
        {"(5)", "format column 3: descriptor expected after the count, found ')'"},
        {"(5", "format column 3: descriptor missing after the count"},
        {"(3'ab')", "format column 2: a count cannot stand before an apostrophe"},
        {"(2/)", "format column 2: a count cannot stand before '/'"},
        {"(2T5)", "format column 2: a count cannot stand before 'T'"},
        {"(100001I1)", "format column 2: number larger than 100000"},
        {"(I99999999999)", "format column 3: number larger than 100000"},
        {"(20(100000X))",
         "format column 2: format too long: one pass through it walks more than 1000000 columns"},
        {"(100(100(100I1)))",
         "format column 2: format too long: one pass through it walks more than 1000000 columns"},
        // An empty group still costs a step per repetition.
        {"(100000(100000()))",
         "format column 2: format too long: one pass through it walks more than 1000000 columns"},
        {"(" + std::string(33, '(') + "I1" + std::string(34, ')'),
         "format column 34: groups nested deeper than 32 levels"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { RecordFormat::parse(c.text); }), c.message) << c.text;
    }
}

TEST(RecordFormatParse, AcceptsTheNotationsLooseSpellings) {
    // Case, blanks outside literals, commas next to '/', bare X, empty list, and
    // groups at the nesting limit.
    for (const char* text :
         {"  (I5)  ", "()", "(I5/I5)", "(I5//I5)", "(/I5,/)", "(I5,/,I5)", "(i5,f6.3,a,a1,x,2x)",
          "(t5,tl1,tr1,T L 2)", "(1 0 X, 2 ( I 5 . 3 ))", "(36A1,21011I1)"}) {
        EXPECT_NO_THROW(RecordFormat::parse(text)) << text;
    }
    const std::string deep = "(" + std::string(32, '(') + "I1" + std::string(33, ')');
    EXPECT_NO_THROW(RecordFormat::parse(deep));
}

TEST(RecordFormatWrite, Fields) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string format;
        std::vector<Item> items;
        std::string out;
    };
    const std::vector<Case> cases = {
        // Integers.
        {"(8I5)", {1, 2}, "    1    2\n"},
        {"(I3)", {1000}, "***\n"},
        {"(I3)", {-99}, "-99\n"},
        {"(I3)", {-100}, "***\n"},
        {"(I2.2)", {7}, "07\n"},
        {"(I5.3)", {-7}, " -007\n"},
        {"(I3.0)", {0}, "   \n"},
        {"(I11)", {std::numeric_limits<int32_t>::min()}, "-2147483648\n"},
        {"(I10)", {std::numeric_limits<int32_t>::min()}, "**********\n"},
        // Reals: rounding half away from zero on the exact single-precision value.
        {"(F7.3)", {0.5f}, "  0.500\n"},
        {"(F4.3)", {0.5f}, ".500\n"},
        {"(F3.3)", {0.5f}, "***\n"},
        {"(F5.3)", {-0.5f}, "-.500\n"},
        {"(F6.3)", {-0.5f}, "-0.500\n"},
        {"(F5.2)", {0.125f}, " 0.13\n"},
        {"(F5.2)", {-0.125f}, "-0.13\n"},
        {"(F4.1)", {0.25f}, " 0.3\n"},
        {"(F4.0)", {2.5f}, "  3.\n"},
        {"(F4.0)", {-1.5f}, " -2.\n"},
        {"(F2.0)", {0.4f}, "0.\n"},
        {"(F6.3)", {0.0005f}, " 0.001\n"},  // 0.0005f lies just above 0.0005
        {"(F4.1)", {0.35f}, " 0.3\n"},      // 0.35f lies just below 0.35
        {"(F5.2)", {-0.004f}, " 0.00\n"},   // rounds to zero: no minus sign
        {"(F5.2)", {-0.0f}, " 0.00\n"},
        {"(F7.3)", {999.9996f}, "*******\n"},
        {"(F8.3)", {999.9996f}, "1000.000\n"},
        {"(F7.3)", {123.4567f}, "123.457\n"},
        {"(F20.15)", {0.1f}, "   0.100000001490116\n"},
        {"(F17.13)", {0.00006103515625f}, "  0.0000610351563\n"},  // 2^-14, tie beyond 12 decimals
        {"(F23.20)", {1.0f}, " 1.00000000000000000000\n"},
        {"(F45.2)", {3e38f}, "   300000000549775575777803994281145270272.00\n"},
        {"(F22.1)", {1e18f}, "  999999984306749440.0\n"},
        {"(F6.1)", {nan}, "   NaN\n"},
        {"(F4.1)", {inf}, " Inf\n"},
        {"(F4.1)", {-inf}, "-Inf\n"},
        {"(F3.1)", {-inf}, "***\n"},
        {"(F2.1)", {nan}, "**\n"},
        // Text.
        {"(A5)", {"AB"}, "   AB\n"},
        {"(A3)", {"ABCDE"}, "ABC\n"},
        {"(A)", {"AB  "}, "AB  \n"},
        {"(A,A1)", {"\xC3\xA9", "\xFF"}, "\xC3\xA9\xFF\n"},
        // Skips, tabs, literals, lines.
        {"(1X,78('*'))", {}, " " + std::string(78, '*') + "\n"},
        {"(4(I2.2,'.'))", {9, 5, 0, 37}, "09.05.00.37.\n"},
        {"(' MAXIMUM SQUARED',F7.3)", {0.25f}, " MAXIMUM SQUARED  0.250\n"},
        {"('it''s',A)", {"x"}, "it'sx\n"},
        {"(I2,5X)", {1}, " 1     \n"},
        {"(I2,T10)", {1}, " 1\n"},
        {"(T5,'x')", {}, "    x\n"},
        {"(TR2,'x')", {}, "  x\n"},
        {"('abc',T1,'X')", {}, "Xbc\n"},
        {"(I3,TL2,'ab')", {7}, " ab\n"},
        {"('ab',TL9,'X')", {}, "Xb\n"},
        {"(I2,T10,'x',TL5,'y')", {7}, " 7   y   x\n"},
        {"(I1/I1)", {1, 2}, "1\n2\n"},
        {"(I1//I1)", {1, 2}, "1\n\n2\n"},
        {"()", {}, "\n"},
        {"(I5)", {}, "\n"},
        // Items run out: the record ends at the next field or at the final ')'.
        {"(I2,'a',I2,'b')", {1}, " 1a\n"},
        {"(I2,'a',/,'b',I2)", {1}, " 1a\nb\n"},
        {"(I2,'a',2I2,'b')", {1, 2}, " 1a 2\n"},
        // Reversion: to the last group at the outermost level, with its count,
        // or to the start.
        {"(I2,'x',(I3))", {1, 2, 3}, " 1x  2\n  3\n"},
        {"(2(I1,(I2)))", {1, 2, 3, 4, 5, 6, 7}, "1 23 4\n5 67\n"},
        {"('[',I1,']')", {1, 2}, "[1]\n[2]\n"},
        {"(I1,2(I1,'.'),'e')", {1, 2, 3, 4, 5, 6}, "12.3.e\n4.5.e\n6.\n"},
    };
    for (const Case& c : cases) {
        std::string out = "<";
        RecordFormat::parse(c.format).write(c.items, out);
        EXPECT_EQ(out, "<" + c.out) << c.format;
    }
}

// A real carried in double is written from the double, a stored single from the
// single: near a half-way point of the last decimal the two can differ. 60.80925 +
// 1e-11 lies above the half-way point of the fourth decimal; its single,
// 60.8092498779..., lies below it. The double path rounds the exact value half away
// from zero too, also where the value is no single.
TEST(RecordFormatWrite, DoublesAreWrittenFromTheDouble) {
    struct Case {
        const char* format;
        double value;
        const char* fromDouble;
        const char* fromSingle;  // null: the value has no single
    };
    const std::vector<Case> cases = {
        {"(F10.4)", 60.80925000001, "   60.8093", "   60.8092"},
        {"(F10.4)", -60.80925000001, "  -60.8093", "  -60.8092"},
        {"(F10.4)", 73.71184999999, "   73.7118", "   73.7119"},
        {"(F7.4)", 1.00005000001, " 1.0001", " 1.0000"},
        // An exact tie that is no single: 2^23 + 0.5 needs 25 bits.
        {"(F10.0)", 8388608.5, "  8388609.", "  8388608."},
        {"(F10.0)", -8388608.5, " -8388609.", " -8388608."},
        // Beyond the single range, and more decimals than a single holds.
        {"(F8.1)", 1e300, "********", nullptr},
        {"(F22.20)", 0.1, "0.10000000000000000555", "0.10000000149011611938"},
    };
    for (const Case& c : cases) {
        const RecordFormat f = RecordFormat::parse(c.format);
        std::string fromDouble, fromSingle;
        f.write(std::vector<Item>{c.value}, fromDouble);
        EXPECT_EQ(fromDouble, std::string(c.fromDouble) + "\n") << c.format << " " << c.value;
        if (c.fromSingle == nullptr) continue;
        f.write(std::vector<Item>{static_cast<float>(c.value)}, fromSingle);
        EXPECT_EQ(fromSingle, std::string(c.fromSingle) + "\n") << c.format << " " << c.value;
    }
}

TEST(RecordFormatWrite, AppendsToWhatIsThere) {
    const RecordFormat f = RecordFormat::parse("(I3)");
    std::string out;
    const Item a[] = {1};
    const Item b[] = {22};
    f.write(a, out);
    f.write(b, out);
    EXPECT_EQ(out, "  1\n 22\n");
}

TEST(RecordFormatWrite, Errors) {
    struct Case {
        std::string format;
        std::vector<Item> items;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"(I5,F5.1)", {1, 2}, "format column 5: field F5.1 does not fit item 2 (an integer)"},
        {"(I5)", {2.5f}, "format column 2: field I5 does not fit item 1 (a real)"},
        {"(2X,I5)", {"ab"}, "format column 5: field I5 does not fit item 1 (text)"},
        {"(A3)", {7}, "format column 2: field A3 does not fit item 1 (an integer)"},
        {"(1X,'a')", {7, 8}, "format column 1: the format has no data field for the 2 items given"},
        {"(I2,('a'))",
         {1, 2},
         "format column 5: items remain at the final ')' but the group repeated from here holds "
         "no data field"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(errorOf([&] { RecordFormat::parse(c.format).write(c.items, out); }), c.message)
            << c.format;
    }
}

TEST(RecordFormatRead, Fields) {
    struct Case {
        std::string format;
        std::string line;
        std::string layout;
        std::string values;
    };
    const std::vector<Case> cases = {
        // Integers: blanks anywhere ignored, all blank is 0.
        {"(I5)", "  1 2", "i", "12"},
        {"(I5)", "     ", "i", "0"},
        {"(I5)", "", "i", "0"},
        {"(I5)", " - 12", "i", "-12"},
        {"(I5)", "+ 7", "i", "7"},
        {"(I10)", "2147483647", "i", "2147483647"},
        {"(I11)", "-2147483648", "i", "-2147483648"},
        {"(3I2)", "1 2", "iii", "1|2|0"},  // the third field lies beyond the line
        // Reals: three implied decimals without a point, exponents, blanks ignored.
        {"(F6.3)", " 0.025", "f", "0.0250000004"},
        {"(F6.3)", "    25", "f", "0.0250000004"},
        {"(F6.3)", "      ", "f", "0"},
        {"(F6.3)", " 1 . 5", "f", "1.5"},
        {"(F6.3)", "  -1.5", "f", "-1.5"},
        {"(F6.3)", "1.5E2", "f", "150"},
        {"(F6.3)", "1.5d-1", "f", "0.150000006"},
        {"(F6.3)", "1.5+2", "f", "150"},
        {"(F6.3)", "25E1", "f", "0.25"},  // no point: scaled by 10^-3, then the exponent
        {"(F6.3)", "  0.1", "f", "0.100000001"},
        {"(F6.0)", "  .5", "f", "0.5"},
        {"(F6.3)", "1.e-45", "f", "1.40129846e-45"},  // rounds to the least subnormal
        {"(F6.3)", "  -0.", "f", "-0"},
        // Text: Aw takes the rightmost n of w columns, or w columns then blanks.
        {"(A3)", "XYZ", "1", "'Z'"},
        {"(A1)", "XYZ", "3", "'X  '"},
        {"(A)", "XYZW", "3", "'XYZ'"},
        {"(2X,A1)", "ab", "1", "' '"},
        {"(A2)", "\xC3\xA9", "2", "'\xC3\xA9'"},
        // Moves: skips, tabs (not before column 1), literals pass over their columns.
        {"(T3,I1,TL2,I1,TR1,I1)", "12345", "iii", "3|2|4"},
        {"(2X,I1)", "123", "i", "3"},
        {"(I1,TL5,I1)", "7", "ii", "7|7"},
        {"('ab',I1)", "xy5", "i", "5"},
        // The vote record of the control example.
        {"(3A1,5I1)", "AB 16 97", "111iiiii", "'A'|'B'|' '|1|6|0|9|7"},
        {"(3A1,5I1)", "AB 1", "111iiiii", "'A'|'B'|' '|1|0|0|0|0"},
        {"(A2,I3,F5.1)", "id 42  2.5", "2if", "'id'|42|2.5"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = readAll(c.format, c.line + "\n", c.layout);
        ASSERT_EQ(got.size(), 1u) << c.format << " on '" << c.line << "'";
        EXPECT_EQ(got[0], c.values) << c.format << " on '" << c.line << "'";
    }
}

TEST(RecordFormatRead, RealsRoundOnceFromTheFullDecimal) {
    // 1 + 2^-24 lies halfway between 1 and the next float: exactly halfway it
    // rounds to even (1), anything above rounds up, even a digit far beyond
    // the ones that are kept explicitly.
    const std::string half = "1.000000059604644775390625";
    const std::string zeros(100, '0');
    struct Case {
        std::string digits;
        float want;
    };
    const float up = std::nextafter(1.0f, 2.0f);
    const std::vector<Case> cases = {
        {half, 1.0f},
        {half + zeros, 1.0f},
        {half + zeros + "1", up},
        {"0.99999997", std::nextafter(1.0f, 0.0f)},
        {"340282356779733661637539395458142568447", std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        const std::string format = "(F" + std::to_string(c.digits.size()) + ".0)";
        const RecordFormat f = RecordFormat::parse(format);
        std::istringstream in(c.digits + "\n");
        LineReader reader(in);
        float v = 0.0f;
        const ItemSlot slot = ItemSlot::real(&v);
        ASSERT_TRUE(f.read(reader, {&slot, 1})) << c.digits;
        EXPECT_EQ(v, c.want) << c.digits;
    }
}

TEST(RecordFormatRead, Errors) {
    struct Case {
        std::string format;
        std::string input;
        std::string layout;
        std::string message;
    };
    const std::string votes = std::string(36, 'n');
    const std::vector<Case> cases = {
        {"(36A1,5I1)", votes + "11111\n" + votes + "66666\n" + votes + "x1111\n",
         std::string(36, '1') + "iiiii", "line 3, columns 37-37: 'x' is not an integer (field I1)"},
        {"(I5)", " 1x2\n", "i", "line 1, columns 1-5: ' 1x2 ' is not an integer (field I5)"},
        {"(I5)", " 1 2-\n", "i", "line 1, columns 1-5: ' 1 2-' is not an integer (field I5)"},
        {"(I3)", "  -\n", "i", "line 1, columns 1-3: '  -' is not an integer (field I3)"},
        {"(I1)", "+\n", "i", "line 1, columns 1-1: '+' is not an integer (field I1)"},
        {"(2X,I10)", "  2147483648\n", "i",
         "line 1, columns 3-12: '2147483648' is outside the integer range (field I10)"},
        {"(I12)", "99999999999x\n", "i",
         "line 1, columns 1-12: '99999999999x' is not an integer (field I12)"},
        {"(F6.3)", "1.2.3\n", "f",
         "line 1, columns 1-6: '1.2.3 ' is not a real number (field F6.3)"},
        {"(F6.3)", "  1E\n", "f",
         "line 1, columns 1-6: '  1E  ' is not a real number (field F6.3)"},
        {"(F6.3)", "  E5\n", "f",
         "line 1, columns 1-6: '  E5  ' is not a real number (field F6.3)"},
        {"(F6.3)", "  .\n", "f", "line 1, columns 1-6: '  .   ' is not a real number (field F6.3)"},
        {"(F6.3)", "1E+5x\n", "f",
         "line 1, columns 1-6: '1E+5x ' is not a real number (field F6.3)"},
        {"(F6.3)", "1.0E99\n", "f",
         "line 1, columns 1-6: '1.0E99' is outside the single-precision range (field F6.3)"},
        {"(I2)", "\t1\n", "i", "line 1, columns 1-2: '?1' is not an integer (field I2)"},
        {"(I5)", "1\n", "f", "line 1, columns 1-5: field I5 does not fit item 1 (a real)"},
        {"(I1)", "1\n", "1", "line 1, columns 1-1: field I1 does not fit item 1 (text)"},
        {"(2X,F5.1)", "1\n", "i",
         "line 1, columns 3-7: field F5.1 does not fit item 1 (an integer)"},
        {"(A)", "1\n", "i", "line 1, columns 1-1: field A does not fit item 1 (an integer)"},
        {"(1X)", "1\n", "i", "format column 1: the format has no data field for the 1 items given"},
        {"(I1,(1X))", "1\n2\n", "ii",
         "format column 5: items remain at the final ')' but the group repeated from here holds "
         "no data field"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { readAll(c.format, c.input, c.layout); }), c.message)
            << c.format << " on '" << c.input << "'";
    }
}

TEST(RecordFormatRead, ReversionContinuesOnFurtherLines) {
    // 36 characters and 100 votes on the first line, 100 votes on each further
    // line: a record of 36 + 300 items spans three lines.
    std::string input;
    for (int rec = 0; rec < 2; ++rec) {
        input += std::string(35, ' ') + static_cast<char>('A' + rec);
        for (int line = 0; line < 3; ++line) {
            for (int v = 0; v < 100; ++v) input += static_cast<char>('0' + (v + line + rec) % 10);
            input += "\n";
        }
    }
    const RecordFormat f = RecordFormat::parse("(36A1,100I1/(100I1))");
    std::istringstream in(input);
    LineReader reader(in);
    Record r(std::string(36, '1') + std::string(300, 'i'));
    for (int rec = 0; rec < 2; ++rec) {
        ASSERT_TRUE(f.read(reader, r.slots()));
        EXPECT_EQ(reader.lineNumber(), 3 * (rec + 1));
        EXPECT_EQ(r.textAt(35), std::string(1, static_cast<char>('A' + rec)));
        for (int line = 0; line < 3; ++line) {
            for (int v = 0; v < 100; ++v) {
                ASSERT_EQ(r.intAt(36 + 100 * line + v), (v + line + rec) % 10)
                    << "record " << rec << " line " << line << " vote " << v;
            }
        }
    }
    EXPECT_FALSE(f.read(reader, r.slots()));
}

TEST(RecordFormatRead, ReversionToTheStartWithoutGroups) {
    // (3A1,5I1) with 3 + 5 items is one line per record; (2I1) with three
    // items takes two lines per record.
    EXPECT_EQ(readAll("(3A1,5I1)", "AB 16 97\nCD 11111\n", "111iiiii"),
              (std::vector<std::string>{"'A'|'B'|' '|1|6|0|9|7", "'C'|'D'|' '|1|1|1|1|1"}));
    EXPECT_EQ(readAll("(2I1)", "12\n34\n56\n7\n", "iii"),
              (std::vector<std::string>{"1|2|3", "5|6|7"}));
}

TEST(RecordFormatRead, LineEnds) {
    // CR LF line ends, a last line without a line end, and a short line.
    EXPECT_EQ(readAll("(3A1,5I1)", "AB 16 97\r\nCD 1\r\nEF 11111", "111iiiii"),
              (std::vector<std::string>{"'A'|'B'|' '|1|6|0|9|7", "'C'|'D'|' '|1|0|0|0|0",
                                        "'E'|'F'|' '|1|1|1|1|1"}));
    // A CR that is not before the line feed means CR line ends: refused, not read.
    EXPECT_EQ(errorOf([] { readAll("(I2)", "1\r2\n", "i"); }),
              "line 1 holds a carriage return (byte 13) in column 2: the file uses CR line "
              "ends; lines must end in LF or CR LF");
}

TEST(RecordFormatRead, InputEndingInsideARecordCountsOnlyCompleteRecords) {
    // Two lines per record; the third record has only its first line.
    const std::string format = "(3A1,2I1/(2I1))";
    const std::string layout = "111iiii";
    EXPECT_EQ(readAll(format, "AAA12\n34\nBBB56\n78\nCCC90\n", layout),
              (std::vector<std::string>{"'A'|'A'|'A'|1|2|3|4", "'B'|'B'|'B'|5|6|7|8"}));
    // A '/' met after the last item still needs its line.
    EXPECT_EQ(readAll("(I1/)", "1\n2\n3\n", "i"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(readAll("(I1)", "", "i"), std::vector<std::string>{});
}

TEST(RecordFormatRead, KeepsLineNumbersAcrossRecords) {
    const RecordFormat f = RecordFormat::parse("(I1/I1)");
    std::istringstream in("1\n2\n3\n4\n5\n");
    LineReader reader(in);
    Record r("ii");
    ASSERT_TRUE(f.read(reader, r.slots()));
    ASSERT_TRUE(f.read(reader, r.slots()));
    EXPECT_EQ(reader.lineNumber(), 4);
    EXPECT_EQ(r.shown(), "3|4");
    EXPECT_FALSE(f.read(reader, r.slots()));
}

TEST(RecordFormat, WrittenRecordsReadBack) {
    // The legislator-record shape: an integer, an identifier and reals.
    const RecordFormat f = RecordFormat::parse("(I5,1X,A8,3F8.3)");
    std::string out;
    const Item items[] = {12, "SMITH NY", 0.25f, -0.75f, 1.0f};
    f.write(items, out);
    EXPECT_EQ(out, "   12 SMITH NY   0.250  -0.750   1.000\n");
    std::istringstream in(out);
    LineReader reader(in);
    Record r("i8fff");
    ASSERT_TRUE(f.read(reader, r.slots()));
    EXPECT_EQ(r.shown(), "12|'SMITH NY'|0.25|-0.75|1");
}

TEST(RecordFormat, CopiesKeepTheParsedForm) {
    RecordFormat a = RecordFormat::parse("(I2,'x')");
    const RecordFormat b = a;
    a = RecordFormat::parse("(A)");
    EXPECT_EQ(b.text(), "(I2,'x')");
    const Item items[] = {5};
    std::string out;
    b.write(items, out);
    EXPECT_EQ(out, " 5x\n");
    const RecordFormat empty;
    out.clear();
    empty.write({}, out);
    EXPECT_EQ(out, "\n");
}

}  // namespace
}  // namespace zelk
