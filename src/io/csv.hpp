#pragma once
// CSV tables in and out: RFC 4180 quoting, UTF-8 text. Reading goes through libcsv;
// every row keeps the line of the file it starts on, so that a message can name the
// file, the line and the column.

#include <filesystem>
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

struct CsvTable {
    std::string file;  // the name as given, for messages
    std::vector<std::string> header;
    std::vector<CsvRow> rows;  // data rows, without the header

    // Index of the header column `name`, or -1.
    int column(std::string_view name) const;
    // Index of a column the caller needs; throws InputError naming the file, the
    // column that is missing and the columns there are.
    int requireColumn(std::string_view name, std::string_view why = {}) const;
    // "FILE line N, column NAME: " for messages about one field.
    std::string where(const CsvRow& row, int col) const;
};

// Reads a whole CSV file with a header line. Blank lines are skipped, a UTF-8 byte
// order mark is dropped, CR LF ends a line as LF does. Throws InputError for a file
// that cannot be read, malformed quoting, bytes that are not UTF-8, a row with more
// or fewer fields than the header, or an empty or repeated header name.
CsvTable readCsv(const std::filesystem::path& path, const std::string& shownName = {});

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

}  // namespace zelk::io
