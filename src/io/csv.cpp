#include "io/csv.hpp"

#include <csv.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "base/csv_field.hpp"

namespace zelk::io {

namespace {

// Bytes read from the file at a time.
constexpr size_t blockBytes = size_t{1} << 20;

// One gzread: the bytes read into `block`, 0 at the end; `error` is set when the file
// cannot be read or its compressed data is damaged or cut short.
size_t readBlock(gzFile gz, std::vector<char>& block, std::string& error) {
    const int got = gzread(gz, block.data(), static_cast<unsigned>(block.size()));
    int code = Z_OK;
    const char* why = gzerror(gz, &code);
    if (got < 0 || (got == 0 && code != Z_OK)) {
        // zlib puts the path before its message.
        std::string_view reason = why ? why : "zlib";
        if (const size_t at = reason.rfind(": "); at != std::string_view::npos)
            reason.remove_prefix(at + 2);
        error = got < 0 && code == Z_ERRNO
                    ? "the file cannot be read (" + std::string(reason) + ")"
                    : "the compressed data is damaged or cut short (" + std::string(reason) + ")";
        return 0;
    }
    return static_cast<size_t>(got);
}

// The blocks of a compressed file, inflated on a thread of their own while the
// rows of the block before are read: reading a gzipped table then takes about as
// long as reading it plain. At most four blocks are in use: the reader's, two
// inflated ones waiting and the one being inflated.
class Inflater {
  public:
    explicit Inflater(gzFile gz) : gz_(gz) {
        worker_ = std::jthread([this] { run(); });
    }
    ~Inflater() {
        {
            std::lock_guard lock(m_);
            quit_ = true;
        }
        cv_.notify_all();
        worker_.join();
    }
    // The next block in place of `block` (whose storage goes back to the worker);
    // its size, 0 at the end; `error` as readBlock sets it.
    size_t next(std::vector<char>& block, std::string& error) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return count_ > 0 || done_; });
        if (count_ == 0) {
            error = error_;
            return 0;
        }
        Slot& slot = full_[head_];
        head_ = (head_ + 1) % full_.size();
        --count_;
        std::swap(block, slot.data);
        const size_t size = slot.size;
        freeSlots_.push_back(std::move(slot.data));
        lock.unlock();
        cv_.notify_all();
        return size;
    }

  private:
    struct Slot {
        std::vector<char> data;
        size_t size = 0;
    };
    void run() {
        std::vector<char> mine(blockBytes);
        for (;;) {
            std::string error;
            const size_t got = readBlock(gz_, mine, error);
            std::unique_lock lock(m_);
            if (got == 0) {
                error_ = error;
                done_ = true;
                cv_.notify_all();
                return;
            }
            cv_.wait(lock, [&] { return quit_ || count_ < full_.size(); });
            if (quit_) return;
            Slot& slot = full_[(head_ + count_) % full_.size()];
            std::swap(slot.data, mine);
            slot.size = got;
            ++count_;
            // The next block is read into a buffer the reader gave back, or a new one.
            if (!freeSlots_.empty()) {
                mine = std::move(freeSlots_.back());
                freeSlots_.pop_back();
            } else {
                mine.assign(blockBytes, 0);
            }
            lock.unlock();
            cv_.notify_all();
        }
    }

    gzFile gz_;
    std::mutex m_;
    std::condition_variable cv_;
    std::array<Slot, 2> full_;
    size_t head_ = 0, count_ = 0;
    std::vector<std::vector<char>> freeSlots_;
    bool done_ = false, quit_ = false;
    std::string error_;
    std::jthread worker_;
};

// Unquoted fields keep their blanks as they stand.
int noSpace(unsigned char) {
    return 0;
}

}  // namespace

char delimiterFromText(std::string_view text, std::string_view option) {
    if (text == "tab" || text == "\\t" || text == "\t") return '\t';
    if (text.size() != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r' ||
        static_cast<unsigned char>(text[0]) >= 0x80)
        throw InputError("zelk: " + std::string(option) + " '" + shownValue(text) +
                         "': one character such as , ; or |, or tab");
    return text[0];
}

// The reader's state: the open file, one block of it, the line being put together
// across blocks, and libcsv for the lines that hold quotes. A line without a quote
// or a lone carriage return is split at the delimiter directly; it reads the same
// under RFC 4180, and most tables are made of such lines.
struct CsvReader::State {
    CsvOptions options;
    gzFile gz = nullptr;
    bool direct = true;  // not compressed
    std::vector<char> block = std::vector<char>(blockBytes);
    size_t pos = 0, end = 0;
    bool eof = false;
    std::string carry;  // a line that runs over the end of a block
    std::string fed;    // such a line with its line feed, for libcsv
    long line = 0;      // lines taken so far
    bool firstLine = true;
    bool firstBlock = true;

    csv_parser parser{};
    bool parserInit = false;
    long rowStart = 0;                 // line on which the row under way in libcsv began
    std::vector<std::string> current;  // fields of the row under way in libcsv
    size_t currentCount = 0;
    std::vector<CsvRow> ready;  // rows libcsv finished, not yet handed out
    size_t readyHead = 0, readyCount = 0;
    bool finished = false;

    std::unique_ptr<Inflater> inflater;  // for a compressed file, after its first block

    ~State() {
        if (parserInit) csv_free(&parser);
        inflater.reset();  // the worker stops before the file is closed
        if (gz) gzclose(gz);
    }

    bool midRow() const { return parserInit && (parser.pstate != 0 || currentCount > 0); }

    static void onField(void* data, size_t len, void* self) {
        auto* s = static_cast<State*>(self);
        const char* p = data ? static_cast<const char*>(data) : "";
        if (!data) len = 0;
        if (s->currentCount < s->current.size()) {
            s->current[s->currentCount].assign(p, len);
        } else {
            s->current.emplace_back(p, len);
        }
        ++s->currentCount;
    }

    static void onRow(int, void* self) {
        auto* s = static_cast<State*>(self);
        if (s->readyCount == s->ready.size()) s->ready.emplace_back();
        CsvRow& r = s->ready[s->readyCount++];
        s->current.resize(s->currentCount);
        std::swap(r.fields, s->current);
        r.line = s->rowStart;
        s->currentCount = 0;
    }
};

CsvReader::CsvReader(const std::filesystem::path& path, const std::string& shownName,
                     CsvOptions options)
    : s_(std::make_unique<State>()) {
    file = shownName.empty() ? path.string() : shownName;
    s_->options = options;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw InputError("zelk: " + file + " is a directory, not a CSV file");
    s_->gz = gzopen(path.c_str(), "rb");
    if (!s_->gz) {
        throw InputError("zelk: " + file +
                         (std::filesystem::exists(path, ec) ? " cannot be read" : " not found"));
    }
    gzbuffer(s_->gz, 1u << 17);
    CsvRow head;
    if (!next(head)) {
        throw InputError("zelk: " + file + " is empty; a header line is needed");
    }
    header = std::move(head.fields);
    std::set<std::string_view> seen;
    for (size_t c = 0; c < header.size(); ++c) {
        if (header[c].empty() && c == 0 && header.size() > 1) {
            rowIndex = true;
            continue;
        }
        if (header[c].empty())
            throw InputError("zelk: " + file + " line 1: column " + std::to_string(c + 1) +
                             " has no name");
        if (!seen.insert(header[c]).second)
            throw InputError("zelk: " + file + " line 1: column '" + shownValue(header[c]) +
                             "' appears twice");
    }
}

CsvReader::~CsvReader() = default;

bool CsvReader::compressed() const {
    return !s_->direct;
}

bool CsvReader::next(CsvRow& row) {
    State& s = *s_;
    auto fail = [&](const std::string& what) {
        throw InputError("zelk: " + file + " line " + std::to_string(s.line) + ": " + what);
    };
    auto handOut = [&]() {
        CsvRow& r = s.ready[s.readyHead++];
        std::swap(row.fields, r.fields);
        row.line = r.line;
        if (s.readyHead == s.readyCount) s.readyHead = s.readyCount = 0;
    };
    auto checkWidth = [&]() {
        if (!header.empty() && row.fields.size() != header.size())
            throw InputError("zelk: " + file + " line " + std::to_string(row.line) + ": " +
                             std::to_string(row.fields.size()) + " fields where the header has " +
                             std::to_string(header.size()));
        return true;
    };
    for (;;) {
        if (s.readyCount > s.readyHead) {
            handOut();
            return checkWidth();
        }
        if (s.finished) return false;

        // The next line, without its line feed.
        std::string_view text;
        bool terminated = false;
        for (;;) {
            if (s.pos < s.end) {
                const char* from = s.block.data() + s.pos;
                const void* nl = std::memchr(from, '\n', s.end - s.pos);
                if (nl) {
                    const size_t len = static_cast<const char*>(nl) - from;
                    if (s.carry.empty()) {
                        text = std::string_view(from, len);
                    } else {
                        s.carry.append(from, len);
                        text = s.carry;
                    }
                    s.pos += len + 1;
                    terminated = true;
                    break;
                }
                s.carry.append(from, s.end - s.pos);
                s.pos = s.end;
            }
            if (s.eof) break;
            std::string error;
            size_t got = 0;
            if (s.inflater) {
                got = s.inflater->next(s.block, error);
            } else {
                got = readBlock(s.gz, s.block, error);
                if (s.firstBlock && got > 0) {
                    s.firstBlock = false;
                    s.direct = gzdirect(s.gz) != 0;
                    if (!s.direct) s.inflater = std::make_unique<Inflater>(s.gz);
                }
            }
            if (!error.empty()) fail(error);
            s.pos = 0;
            s.end = got;
            if (got == 0) s.eof = true;
        }
        const bool haveLine = terminated || !s.carry.empty();
        if (!haveLine) {
            // The end of the file: a row still open in libcsv is finished or refused.
            s.finished = true;
            if (s.midRow() && csv_fini(&s.parser, State::onField, State::onRow, &s) != 0)
                fail("a quoted field is not closed by the end of the file");
            continue;
        }
        if (!terminated) text = s.carry;
        ++s.line;
        if (s.firstLine) {
            s.firstLine = false;
            if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        }
        const size_t bad = firstBadUtf8(text);
        if (bad != std::string::npos)
            fail("byte " + std::to_string(bad + 1) + " of the line is not UTF-8 text");

        const char delim = s.options.delimiter;
        const size_t cr = text.find('\r');
        if (!s.midRow() && text.find('"') == std::string_view::npos &&
            (cr == std::string_view::npos || cr + 1 == text.size())) {
            // No quote: the fields are what lies between the delimiters.
            if (cr != std::string_view::npos) text.remove_suffix(1);
            if (text.empty()) {
                s.carry.clear();
                continue;  // a blank line
            }
            size_t count = 0;
            size_t at = 0;
            for (;;) {
                const void* d = std::memchr(text.data() + at, delim, text.size() - at);
                const size_t stop =
                    d ? static_cast<size_t>(static_cast<const char*>(d) - text.data())
                      : text.size();
                if (count < row.fields.size()) {
                    row.fields[count].assign(text.data() + at, stop - at);
                } else {
                    row.fields.emplace_back(text.data() + at, stop - at);
                }
                ++count;
                if (!d) break;
                at = stop + 1;
            }
            row.fields.resize(count);
            row.line = s.line;
            s.carry.clear();
            return checkWidth();
        }

        // A line with quotes, or the rest of a quoted field: libcsv.
        if (!s.parserInit) {
            if (csv_init(&s.parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
                throw InputError("zelk: out of memory reading " + file);
            csv_set_space_func(&s.parser, noSpace);
            csv_set_delim(&s.parser, static_cast<unsigned char>(delim));
            s.parserInit = true;
        }
        if (!s.midRow()) s.rowStart = s.line;
        const char* data = text.data();
        size_t len = text.size();
        if (terminated) {
            // The line feed belongs to the line as libcsv sees it (it may end a row or
            // be part of a quoted field).
            if (s.carry.empty()) {
                len += 1;  // text lies in the block, followed by its line feed
            } else {
                s.fed.assign(text);
                s.fed += '\n';
                data = s.fed.data();
                len = s.fed.size();
            }
        }
        if (csv_parse(&s.parser, data, len, State::onField, State::onRow, &s) != len)
            fail("malformed quoting (" + std::string(csv_strerror(csv_error(&s.parser))) +
                 "): a quoted field must be closed, and a quote inside it doubled");
        s.carry.clear();
    }
}

CsvTable readCsv(const std::filesystem::path& path, const std::string& shownName,
                 CsvOptions options) {
    CsvReader reader(path, shownName, options);
    CsvTable table;
    table.file = reader.file;
    table.header = reader.header;
    CsvRow row;
    while (reader.next(row)) table.rows.push_back(row);
    return table;
}

int CsvHeader::column(std::string_view name) const {
    for (size_t c = 0; c < header.size(); ++c)
        if (header[c] == name) return static_cast<int>(c);
    return -1;
}

int CsvHeader::requireColumn(std::string_view name, std::string_view why) const {
    const int c = column(name);
    if (c >= 0) return c;
    std::string have;
    for (const std::string& h : header) have += (have.empty() ? "" : ", ") + shownValue(h);
    throw InputError("zelk: " + file + " line 1: no column '" + shownValue(name) + "'" +
                     (why.empty() ? "" : " (" + std::string(why) + ")") + "; the columns are " +
                     have);
}

std::string CsvHeader::where(const CsvRow& row, int col) const {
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

std::string_view trimBlanks(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool parseWholeNumber(std::string_view text, long long& value) {
    std::string_view v = trimBlanks(text);
    if (v.size() > 1 && v[0] == '+' && v[1] != '-') v.remove_prefix(1);
    const char* first = v.data();
    const char* last = v.data() + v.size();
    const auto [stop, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || stop == first) return false;
    if (stop == last) return true;
    // "1.0" and "12.00": a point and zeros only.
    if (*stop != '.' || stop + 1 == last) return false;
    for (const char* p = stop + 1; p < last; ++p)
        if (*p != '0') return false;
    return true;
}

std::string shownUtf8(std::string_view s) {
    std::string out;
    for (;;) {
        const size_t bad = firstBadUtf8(s);
        if (bad == std::string_view::npos) break;
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(s[bad]));
        out.append(s.substr(0, bad)).append(buf);
        s.remove_prefix(bad + 1);
    }
    return out.append(s);
}

std::size_t firstBadUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Eight bytes of ASCII at a time.
        while (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= s.size()) break;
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

void writeCsvField(std::ostream& out, std::string_view f) {
    if (csvFieldNeedsQuotes(f))
        out << csvField(f);
    else
        out << f;
}

void writeCsvRow(std::ostream& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out << ',';
        writeCsvField(out, fields[i]);
    }
    out << '\n';
}

}  // namespace zelk::io
