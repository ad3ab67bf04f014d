#include "io/csv.hpp"

#include <csv.h>

#include <fstream>
#include <set>

namespace zelk::io {

namespace {

struct ParseState {
    CsvTable* table = nullptr;
    long line = 1;      // line being fed to the parser
    long rowStart = 0;  // line of the first field of the row under way
    CsvRow current;
    bool haveHeader = false;
};

void onField(void* data, size_t len, void* state) {
    auto* s = static_cast<ParseState*>(state);
    if (s->current.fields.empty()) s->rowStart = s->line;
    s->current.fields.emplace_back(data ? static_cast<const char*>(data) : "", data ? len : 0);
}

void onRow(int, void* state) {
    auto* s = static_cast<ParseState*>(state);
    s->current.line = s->rowStart;
    if (!s->haveHeader) {
        s->table->header = std::move(s->current.fields);
        s->haveHeader = true;
    } else {
        s->table->rows.push_back(std::move(s->current));
    }
    s->current = CsvRow{};
}

// Unquoted fields keep their blanks as they stand.
int noSpace(unsigned char) {
    return 0;
}

}  // namespace

int CsvTable::column(std::string_view name) const {
    for (size_t c = 0; c < header.size(); ++c)
        if (header[c] == name) return static_cast<int>(c);
    return -1;
}

int CsvTable::requireColumn(std::string_view name, std::string_view why) const {
    const int c = column(name);
    if (c >= 0) return c;
    std::string have;
    for (const std::string& h : header) have += (have.empty() ? "" : ", ") + shownValue(h);
    throw InputError("zelk: " + file + " line 1: no column '" + shownValue(name) + "'" +
                     (why.empty() ? "" : " (" + std::string(why) + ")") + "; the columns are " +
                     have);
}

std::string CsvTable::where(const CsvRow& row, int col) const {
    const std::string name = col >= 0 && col < static_cast<int>(header.size())
                                 ? shownValue(header[col])
                                 : std::to_string(col + 1);
    return "zelk: " + file + " line " + std::to_string(row.line) + ", column " + name + ": ";
}

std::string shownValue(std::string_view value) {
    std::string out;
    for (char c : value.substr(0, 60)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 32) {
            out += '?';
        } else {
            out += c;
        }
    }
    if (value.size() > 60) out += "...";
    return out;
}

std::size_t firstBadUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return i;
        }
        if (i + extra >= s.size()) return i;
        unsigned cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += extra + 1;
    }
    return std::string_view::npos;
}

CsvTable readCsv(const std::filesystem::path& path, const std::string& shownName) {
    CsvTable table;
    table.file = shownName.empty() ? path.string() : shownName;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw InputError("zelk: " + table.file + " is a directory, not a CSV file");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError("zelk: " + table.file +
                         (std::filesystem::exists(path, ec) ? " cannot be read" : " not found"));
    }
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
        throw InputError("zelk: out of memory reading " + table.file);
    csv_set_space_func(&parser, noSpace);
    ParseState state;
    state.table = &table;
    std::string line;
    bool first = true;
    auto fail = [&](const std::string& what) {
        csv_free(&parser);
        throw InputError("zelk: " + table.file + " line " + std::to_string(state.line) + ": " +
                         what);
    };
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        const size_t bad = firstBadUtf8(line);
        if (bad != std::string::npos)
            fail("byte " + std::to_string(bad + 1) + " of the line is not UTF-8 text");
        if (!in.eof()) line += '\n';
        if (csv_parse(&parser, line.data(), line.size(), onField, onRow, &state) != line.size())
            fail("malformed quoting (" + std::string(csv_strerror(csv_error(&parser))) +
                 "): a quoted field must be closed, and a quote inside it doubled");
        ++state.line;
    }
    if (in.bad()) fail("read error");
    --state.line;
    if (csv_fini(&parser, onField, onRow, &state) != 0) {
        fail("a quoted field is not closed by the end of the file");
    }
    csv_free(&parser);
    if (!state.haveHeader)
        throw InputError("zelk: " + table.file + " is empty; a header line is needed");
    std::set<std::string> seen;
    for (size_t c = 0; c < table.header.size(); ++c) {
        if (table.header[c].empty())
            throw InputError("zelk: " + table.file + " line 1: column " + std::to_string(c + 1) +
                             " has no name");
        if (!seen.insert(table.header[c]).second)
            throw InputError("zelk: " + table.file + " line 1: column '" +
                             shownValue(table.header[c]) + "' appears twice");
    }
    for (const CsvRow& row : table.rows) {
        if (row.fields.size() != table.header.size()) {
            throw InputError("zelk: " + table.file + " line " + std::to_string(row.line) + ": " +
                             std::to_string(row.fields.size()) + " fields where the header has " +
                             std::to_string(table.header.size()));
        }
    }
    return table;
}

void writeCsvField(std::ostream& out, std::string_view f) {
    const bool quote = f.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!f.empty() && (f.front() == ' ' || f.back() == ' '));
    if (!quote) {
        out << f;
        return;
    }
    out << '"';
    for (char c : f) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

void writeCsvRow(std::ostream& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out << ',';
        writeCsvField(out, fields[i]);
    }
    out << '\n';
}

}  // namespace zelk::io
