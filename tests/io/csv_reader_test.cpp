// The streaming CSV reader: the same rows from plain and gzipped files, whatever the
// delimiter, with quoted fields that span lines and blocks, and faults named by
// file and line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/csv.hpp"
#include "test_support.hpp"

namespace zelk::io {
namespace {

namespace fs = std::filesystem;
using zelk::testing::TempDir;
using zelk::testing::writeFile;

// The ASSERT macros return from the function they stand in, which is why this one returns void. A
// failed assertion ends only this helper: the calling test goes on, with the failure recorded.
void writeGzip(const fs::path& p, const std::string& text) {
    gzFile gz = gzopen(p.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    // gzwrite returns the count of uncompressed bytes it took, so it is compared with the size of
    // the text, not of the file. For an empty text both sides are 0.
    ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    // Closing flushes what zlib still buffers and writes the gzip trailer. Without it the file on
    // disk could end early and look like one cut short.
    gzclose(gz);
}

// Index i means the same row in lines and fields, since readAll appends to both in one step. The
// header is kept apart and is not counted as a row.
struct Rows {
    std::vector<std::string> header;
    std::vector<long> lines;
    std::vector<std::vector<std::string>> fields;
};

Rows readAll(const fs::path& p, char delimiter = ',') {
    // The second argument is the name used in messages, whatever the path is. That is why reading
    // none.csv below must report "t.csv not found".
    CsvReader reader(p, "t.csv", CsvOptions{delimiter});
    Rows out;
    out.header = reader.header;
    CsvRow row;
    // The one row object is filled again by each call, so its line and fields are copied out
    // before the next. An InputError thrown midway leaves readAll without a result, and the rows
    // gathered so far are lost.
    while (reader.next(row)) {
        out.lines.push_back(row.line);
        out.fields.push_back(row.fields);
    }
    return out;
}

// An empty result means the file was read to its end without an InputError. A search for a
// non-empty message in it then finds nothing, so a fault that goes unreported fails the test.
// Other exception types pass through.
std::string errorOf(const fs::path& p, char delimiter = ',') {
    try {
        readAll(p, delimiter);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

TEST(CsvReader, PlainGzippedAndEveryDelimiterGiveTheSameRows) {
    TempDir dir;
    // A byte order mark, CR LF, a blank line, quotes with commas, doubled quotes and a
    // line feed inside a field, blanks kept, an empty last field, no final line end.
    const std::string text =
        "\xEF\xBB\xBFid,name,note\r\n"
        "a,\"Smith, Jr.\", kept \r\n"
        "\n"
        "b,\"say \"\"hi\"\"\",\"two\nlines\"\n"
        "c,Ødegård,\n"
        "d,plain,last";
    const std::vector<std::vector<std::string>> want = {{"a", "Smith, Jr.", " kept "},
                                                        {"b", "say \"hi\"", "two\nlines"},
                                                        {"c", "Ødegård", ""},
                                                        {"d", "plain", "last"}};
    const std::vector<long> wantLines = {2, 4, 6, 7};
    for (const char delimiter : {',', ';', '\t', '|'}) {
        std::string t = text;
        if (delimiter != ',') {
            // The commas between fields become the delimiter; those in quotes stay.
            bool quoted = false;
            for (char& c : t) {
                // A doubled quote flips the flag twice and leaves it as it was, so say ""hi""
                // stays inside its field without a special case.
                if (c == '"') quoted = !quoted;
                if (c == ',' && !quoted) c = delimiter;
            }
        }
        writeFile(dir.path() / "t.csv", t);
        writeGzip(dir.path() / "t.csv.gz", t);
        // A gzipped file is known by its content, not its name.
        writeGzip(dir.path() / "gz-named.csv", t);
        for (const char* name : {"t.csv", "t.csv.gz", "gz-named.csv"}) {
            const Rows rows = readAll(dir.path() / name, delimiter);
            EXPECT_EQ(rows.header, (std::vector<std::string>{"id", "name", "note"})) << name;
            EXPECT_EQ(rows.fields, want) << name << " delimiter " << delimiter;
            EXPECT_EQ(rows.lines, wantLines) << name;
        }
    }
    // Both files still hold the '|' text of the last pass. Only the kind of file is asked for here
    // and no row is fetched, so the default options will do.
    EXPECT_TRUE(CsvReader(dir.path() / "t.csv.gz").compressed());
    EXPECT_FALSE(CsvReader(dir.path() / "t.csv").compressed());
}

TEST(CsvReader, LinesAndQuotedFieldsAcrossBlocks) {
    TempDir dir;
    // Rows that run over the reader's block of 1 MiB, one of them quoted, and many
    // short rows around them.
    const std::string longField(1500000, 'x');
    std::string text = "k,v\n";
    for (int i = 0; i < 40000; ++i) text += std::to_string(i) + ",short\n";
    text += "long," + longField + "\n";
    text += "quoted,\"" + longField + ",\n" + longField + "\"\n";
    text += "end,1\n";
    writeFile(dir.path() / "t.csv", text);
    writeGzip(dir.path() / "t.csv.gz", text);
    for (const char* name : {"t.csv", "t.csv.gz"}) {
        const Rows rows = readAll(dir.path() / name);
        // This has to be fatal: the checks below index up to row 40002, past the end if rows were
        // missing. The count is 40000 short rows and three more.
        ASSERT_EQ(rows.fields.size(), 40003u) << name;
        EXPECT_EQ(rows.fields[39999][0], "39999");
        EXPECT_EQ(rows.fields[40000][1], longField);
        EXPECT_EQ(rows.fields[40001][1], longField + ",\n" + longField);
        EXPECT_EQ(rows.lines[40001], 40003);
        EXPECT_EQ(rows.fields[40002], (std::vector<std::string>{"end", "1"}));
        EXPECT_EQ(rows.lines[40002], 40005);
    }
}

TEST(CsvReader, FaultsNameTheFileAndLine) {
    struct Case {
        const char* text;
        bool gzip;
        const char* want;
    };
    const Case cases[] = {
        {"a,b\n1,2\n3\n", false, "t.csv line 3: 1 fields where the header has 2"},
        {"a,b\n1,\"2\n3,4\n", false, "t.csv line 3: a quoted field is not closed"},
        {"a,b\n1,x\"y\n", false, "t.csv line 2: malformed quoting"},
        {"a,a\n1,2\n", false, "t.csv line 1: column 'a' appears twice"},
        {"a,,c\n", false, "t.csv line 1: column 2 has no name"},
        {"", false, "t.csv is empty; a header line is needed"},
        {"a,b\n1,\xff\n", true, "t.csv line 2: byte 3 of the line is not UTF-8 text"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Plain and gzipped cases share one name, so the reader can't tell them apart by
        // extension, and each case overwrites the one before.
        const fs::path p = dir.path() / "t.csv";
        if (c.gzip) {
            writeGzip(p, c.text);
        } else {
            writeFile(p, c.text);
        }
        const std::string e = errorOf(p);
        EXPECT_NE(e.find(c.want), std::string::npos) << c.text << ": " << e;
    }
    // A compressed file cut short is refused, not read as the rows before the cut.
    std::string text = "k,v\n";
    // The largest product, 19999 * 7919 = 158372081, fits a 32-bit int.
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i * 7919) + "," + std::to_string(i) + "\n";
    writeGzip(dir.path() / "full.gz", text);
    const std::string whole = zelk::testing::readFile(dir.path() / "full.gz");
    // The first half keeps the gzip header, so the file is still taken as compressed, but it loses
    // the rest of the data and the trailer with checksum and length.
    writeFile(dir.path() / "t.csv", whole.substr(0, whole.size() / 2));
    EXPECT_NE(errorOf(dir.path() / "t.csv").find("the compressed data is damaged or cut short"),
              std::string::npos);
    EXPECT_NE(errorOf(dir.path() / "none.csv").find("t.csv not found"), std::string::npos);
}

TEST(CsvReader, DelimiterOptionAndWholeNumbers) {
    EXPECT_EQ(delimiterFromText("tab"), '\t');
    // This is the two-character text, backslash and t, as a user would type it, not a tab
    // character.
    EXPECT_EQ(delimiterFromText("\\t"), '\t');
    EXPECT_EQ(delimiterFromText(";"), ';');
    for (const char* bad : {"", ";;", "\"", "\n"})
        EXPECT_THROW(delimiterFromText(bad), InputError) << bad;
    struct Number {
        const char* text;
        bool ok;
        long long value;
    };
    // A fraction is accepted only if it has digits and they are all zero: "12.00" is 12, while
    // "1." and "1.5" are refused. The last entry has 20 digits, beyond the 19 of the largest long
    // long, and must be refused rather than wrapped.
    const Number numbers[] = {{"12", true, 12},
                              {" 7 ", true, 7},
                              {"-3", true, -3},
                              {"+4", true, 4},
                              {"1.0", true, 1},
                              {"12.00", true, 12},
                              {"1.", false, 0},
                              {"1.5", false, 0},
                              {"x", false, 0},
                              {"", false, 0},
                              {"+-1", false, 0},
                              {"1e3", false, 0},
                              {"99999999999999999999", false, 0}};
    for (const Number& n : numbers) {
        long long v = 0;
        EXPECT_EQ(parseWholeNumber(n.text, v), n.ok) << n.text;
        // The value is compared only on success; what a refused text leaves in v is not fixed by
        // this test.
        if (n.ok) {
            EXPECT_EQ(v, n.value) << n.text;
        }
    }
}

}  // namespace
}  // namespace zelk::io
