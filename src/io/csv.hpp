#pragma once
// CSV tables in and out: RFC 4180 quoting, UTF-8 text, plain or gzip-compressed.
// Reading streams: CsvReader hands out one row at a time, so that a table of any
// length costs the memory of what its reader keeps, not of the fields read. Every
// row keeps the line of the file it starts on, so that a message can name the file,
// the line and the column.

#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::io {

// A fault in an input table or a run's files. The message is one line that names
// the file and, where they apply, the line and the column.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A table or key file that cannot be created or written.
class OutputError : public InputError {
  public:
    using InputError::InputError;
};

struct CsvRow {
    long line = 0;  // line of the file on which the row starts (1-based)
    std::vector<std::string> fields;
};

// How a table's fields are separated. Quoting is always RFC 4180's double quote.
struct CsvOptions {
    char delimiter = ',';
};

// The delimiter an option names: one character ("," ";" "|"), or "tab" or "\t" for
// the tab. Throws InputError naming `option` for anything else (a quote, a line end,
// several characters).
char delimiterFromText(std::string_view text, std::string_view option = "--delimiter");

// The header's column names: lookups and the messages about them.
struct CsvHeader {
    std::string file;  // the name as given, for messages
    std::vector<std::string> header;
    // The first column has no name, as R's write.csv and pandas' to_csv write their
    // row index: it is kept as a column named "" that no lookup by name finds.
    bool rowIndex = false;

    // Index of the header column `name`, or -1.
    int column(std::string_view name) const;
    // Index of a column the caller needs; throws InputError naming the file, the
    // column that is missing and the columns there are.
    int requireColumn(std::string_view name, std::string_view why = {}) const;
    // "FILE line N, column NAME: " for messages about one field.
    std::string where(const CsvRow& row, int col) const;
};

// A whole table in memory: for the small tables of a run (the key tables) and for
// rows handed over by the R package.
struct CsvTable : CsvHeader {
    std::vector<CsvRow> rows;  // data rows, without the header
};

// Reads a CSV file with a header line, one data row at a time. The file may be
// gzip-compressed (known by its first bytes, whatever its name). Blank lines are
// skipped, a UTF-8 byte order mark is dropped, CR LF ends a line as LF does. The
// constructor reads the header; it and next() throw InputError for a file that
// cannot be read, damaged compressed data, malformed quoting, bytes that are not
// UTF-8, a row with more or fewer fields than the header, or an empty or repeated
// header name. The reader holds one block of the file and the rows under way.
class CsvReader : public CsvHeader {
  public:
    explicit CsvReader(const std::filesystem::path& path, const std::string& shownName = {},
                       CsvOptions options = {});
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next data row into `row` (its strings keep their storage from row to row);
    // false after the last row.
    bool next(CsvRow& row);
    // Whether the file is gzip-compressed.
    bool compressed() const;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

// Reads a whole CSV file (see CsvReader).
CsvTable readCsv(const std::filesystem::path& path, const std::string& shownName = {},
                 CsvOptions options = {});

// Writes one field, quoted when it holds a comma, a quote, a line end or leading or
// trailing blanks.
void writeCsvField(std::ostream& out, std::string_view field);
// Writes a row of fields and a line end.
void writeCsvRow(std::ostream& out, const std::vector<std::string>& fields);

// A field's value as a message shows it: line ends and other control characters
// escaped, cut to 60 bytes, so that a message stays one line.
std::string shownValue(std::string_view value);

// Checks that `text` is UTF-8; returns the offset of the first bad byte, or npos.
std::size_t firstBadUtf8(std::string_view text);
// `text` with every byte that is not part of UTF-8 written \xNN (a message may quote a
// path that is not UTF-8), so that a table or page holding it stays UTF-8; text that
// is UTF-8 comes back unchanged, so applying it twice gives what once does.
std::string shownUtf8(std::string_view text);

// `text` without the blanks (spaces and tabs) at either end.
std::string_view trimBlanks(std::string_view text);

// A whole number in decimal, with an optional sign, blanks around it and, as some
// exporters write them, a decimal point followed by zeros only ("1.0" is 1). False
// for anything else, including a number outside the range of long long.
bool parseWholeNumber(std::string_view text, long long& value);

}  // namespace zelk::io
