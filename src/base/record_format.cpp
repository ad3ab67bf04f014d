#include "base/record_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {

using Node = RecordFormat::Node;
using Op = Node::Op;

// Bounds that keep a hostile format text from exhausting memory or time: every
// number in a format, the nesting of groups, and the columns one pass through the
// format walks (repeat counts multiplied out).
constexpr int32_t maxNumber = 100000;
constexpr int64_t maxPassColumns = maxFormatColumns;  // the line reader's bound rests on it
constexpr int maxDepth = 32;

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
int upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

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
    std::string s;
    switch (nd.op) {
        case Op::Int:
            s = "I" + std::to_string(nd.width);
            if (nd.digits >= 0) s += "." + std::to_string(nd.digits);
            break;
        case Op::Real:
            s = "F" + std::to_string(nd.width) + "." + std::to_string(nd.digits);
            break;
        case Op::Text:
            s = nd.width > 0 ? "A" + std::to_string(nd.width) : "A";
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

// ---------------------------------------------------------------------------
// Parsing

class Parser {
  public:
    explicit Parser(std::string_view text) : t_(text) {}

    void run();

    std::vector<Node> nodes;
    std::string literals;
    int reversionStart = 0;
    bool hasData = false;
    bool reversionHasData = false;

  private:
    struct Frame {
        int open;            // index of the Open node, -1 for the format itself
        std::size_t column;  // index of the group (its count, or its '(') in the text
        std::size_t paren;   // index of its '(' in the text
        int64_t columns;     // columns one pass through the list walks so far
    };

    void skipBlanks() {
        while (p_ < t_.size() && t_[p_] == ' ') ++p_;
    }
    int peek() {
        skipBlanks();
        return p_ < t_.size() ? static_cast<unsigned char>(t_[p_]) : -1;
    }
    // A number whose first digit is at the current position; blanks between its
    // digits are ignored like blanks anywhere else outside literals.
    int32_t number() {
        const std::size_t start = p_;
        int64_t v = 0;
        for (;;) {
            skipBlanks();
            if (p_ >= t_.size() || !isDigit(t_[p_])) break;
            v = v * 10 + (t_[p_] - '0');
            if (v > maxNumber) failAt(start, "number larger than 100000");
            ++p_;
        }
        return static_cast<int32_t>(v);
    }
    int32_t requiredNumber(const char* what) {
        if (!isDigit(peek())) failAt(p_, std::string(what) + " missing");
        return number();
    }
    int32_t width(const char* descriptor) {
        const int c = peek();
        if (!isDigit(c)) failAt(p_, std::string("width missing after '") + descriptor + "'");
        const std::size_t at = p_;
        const int32_t w = number();
        if (w == 0) failAt(at, std::string("width 0 after '") + descriptor + "'");
        return w;
    }
    void addColumns(int64_t columns, std::size_t at) {
        Frame& f = frames_[depth_];
        f.columns += columns;
        if (f.columns > maxPassColumns) {
            failAt(at, "format too long: one pass through it walks more than 1000000 columns");
        }
    }
    void push(Node nd) { nodes.push_back(nd); }
    // Parses the element at the current position; true when it was a '/'.
    bool element(int c);
    void literal(std::size_t at);

    std::string_view t_;
    std::size_t p_ = 0;
    Frame frames_[maxDepth + 1];
    int depth_ = 0;
};

void Parser::literal(std::size_t at) {
    ++p_;  // the opening apostrophe
    const std::size_t offset = literals.size();
    for (;;) {
        if (p_ >= t_.size()) failAt(at, "the literal that opens here never closes");
        const char c = t_[p_++];
        if (c == '\'') {
            if (p_ < t_.size() && t_[p_] == '\'') {
                literals += '\'';
                ++p_;
                continue;
            }
            break;
        }
        literals += c;
    }
    Node nd;
    nd.op = Op::Literal;
    nd.width = static_cast<int32_t>(literals.size() - offset);
    nd.link = static_cast<int32_t>(offset);
    nd.column = static_cast<int32_t>(at + 1);
    push(nd);
    addColumns(std::max<int64_t>(1, nd.width), at);
}

bool Parser::element(int c) {
    const std::size_t at = p_;
    int32_t count = 1;
    bool hasCount = false;
    if (isDigit(c)) {
        count = number();
        hasCount = true;
        c = peek();
        if (c == -1) failAt(p_, "descriptor missing after the count");
    }
    Node nd;
    nd.column = static_cast<int32_t>(at + 1);
    const int u = upper(c);
    if ((u == 'I' || u == 'F' || u == 'A' || u == '(') && hasCount && count == 0) {
        failAt(at, "repeat count 0");
    }
    if (hasCount && (u == 'T' || u == '\'' || u == '/')) {
        failAt(at, std::string("a count cannot stand before ") + shownChar(c));
    }
    switch (u) {
        case 'I': {
            ++p_;
            nd.op = Op::Int;
            nd.repeat = count;
            nd.width = width("I");
            if (peek() == '.') {
                ++p_;
                const std::size_t mAt = p_;
                nd.digits = requiredNumber("minimum digits after '.'");
                if (nd.digits > nd.width) {
                    failAt(mAt, "minimum digits " + std::to_string(nd.digits) +
                                    " exceed the width " + std::to_string(nd.width));
                }
            }
            push(nd);
            addColumns(int64_t{count} * nd.width, at);
            hasData = true;
            return false;
        }
        case 'F': {
            ++p_;
            nd.op = Op::Real;
            nd.repeat = count;
            nd.width = width("F");
            if (peek() != '.')
                failAt(p_, "'.' and decimals missing after 'F" + std::to_string(nd.width) + "'");
            ++p_;
            nd.digits = requiredNumber("decimals after '.'");
            push(nd);
            addColumns(int64_t{count} * nd.width, at);
            hasData = true;
            return false;
        }
        case 'A': {
            ++p_;
            nd.op = Op::Text;
            nd.repeat = count;
            if (isDigit(peek())) nd.width = width("A");
            push(nd);
            addColumns(int64_t{count} * std::max(1, nd.width), at);
            hasData = true;
            return false;
        }
        case 'X': {
            ++p_;
            if (hasCount && count == 0) failAt(at, "skip of 0 columns");
            nd.op = Op::Skip;
            nd.width = count;
            push(nd);
            addColumns(count, at);
            return false;
        }
        case 'T': {
            ++p_;
            nd.op = Op::Tab;
            const char* what = "column after 'T'";
            const int next = upper(peek());
            if (next == 'L' || next == 'R') {
                ++p_;
                nd.op = next == 'L' ? Op::TabLeft : Op::TabRight;
                what = next == 'L' ? "distance after 'TL'" : "distance after 'TR'";
            }
            const std::size_t nAt = p_;
            nd.width = requiredNumber(what);
            if (nd.width == 0) failAt(nAt, std::string(what) + " is 0");
            push(nd);
            addColumns(nd.width, at);
            return false;
        }
        case '\'':
            literal(at);
            return false;
        case '/': {
            ++p_;
            nd.op = Op::NewLine;
            push(nd);
            addColumns(1, at);
            return true;
        }
        case '(': {
            ++p_;
            if (depth_ + 1 > maxDepth) failAt(at, "groups nested deeper than 32 levels");
            nd.op = Op::Open;
            nd.repeat = count;
            push(nd);
            frames_[++depth_] = {static_cast<int>(nodes.size() - 1), at, p_ - 1, 0};
            return false;
        }
        default:
            break;
    }
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (hasCount && !letter)
        failAt(p_, "descriptor expected after the count, found " + shownChar(c));
    if (c == ',') failAt(p_, "element expected before ','");
    failAt(p_, "unknown descriptor " + shownChar(c));
}

void Parser::run() {
    const int first = peek();
    if (first == -1) failAt(p_, "empty format, '(' expected");
    if (first != '(') failAt(p_, "a format begins with '(', found " + shownChar(first));
    frames_[0] = {-1, p_, p_, 0};
    ++p_;
    int lastOuterGroup = -1;
    // What the last thing read was: an opening '(', a ',', a '/', or another element.
    enum class After { Open, Comma, Slash, Element } after = After::Open;
    for (;;) {
        const int c = peek();
        if (c == -1) {
            failAt(p_, "the format ends before the ')' that closes the '(' at column " +
                           std::to_string(frames_[depth_].paren + 1));
        }
        if (c == ')') {
            if (after == After::Comma) failAt(p_, "element expected after ','");
            Node nd;
            nd.column = static_cast<int32_t>(p_ + 1);
            ++p_;
            if (depth_ == 0) {
                nd.op = Op::End;
                push(nd);
                break;
            }
            const Frame f = frames_[depth_--];
            nd.op = Op::Close;
            nd.link = f.open;
            push(nd);
            Node& open = nodes[f.open];
            open.link = static_cast<int32_t>(nodes.size() - 1);
            if (depth_ == 0) lastOuterGroup = f.open;
            addColumns(int64_t{open.repeat} * (f.columns + 1), f.column);
            after = After::Element;
            continue;
        }
        if (after == After::Element) {
            if (c == ',') {
                ++p_;
                after = After::Comma;
                continue;
            }
            if (c != '/') failAt(p_, "',' or ')' expected, found " + shownChar(c));
        } else if (c == ',' && after == After::Slash) {
            ++p_;
            after = After::Comma;
            continue;
        }
        const std::size_t before = nodes.size();
        const bool slash = element(c);
        const bool opened = nodes.size() > before && nodes.back().op == Op::Open;
        after = slash ? After::Slash : opened ? After::Open : After::Element;
    }
    skipBlanks();
    if (p_ < t_.size()) failAt(p_, "text after the final ')'");

    reversionStart = lastOuterGroup >= 0 ? lastOuterGroup : 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Op op = nodes[k].op;
        if ((op == Op::Int || op == Op::Real || op == Op::Text) &&
            static_cast<int>(k) >= reversionStart) {
            reversionHasData = true;
        }
    }
}

// ---------------------------------------------------------------------------
// Writing

// Powers of ten that fit in 64 bits.
constexpr std::array<uint64_t, 19> pow10u = [] {
    std::array<uint64_t, 19> t{};
    uint64_t v = 1;
    for (uint64_t& e : t) {
        e = v;
        v *= 10;
    }
    return t;
}();

// Iw / Iw.m into w characters at p.
void writeInt(char* p, int w, int32_t v, int m) {
    char buf[12];
    int n = 0;
    uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    do {
        buf[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (m == 0 && v == 0) n = 0;  // I w.0 writes zero as blanks
    const int digits = std::max(n, m);
    const int len = digits + (v < 0 ? 1 : 0);
    if (len > w) {
        std::memset(p, '*', static_cast<std::size_t>(w));
        return;
    }
    char* q = p;
    std::memset(q, ' ', static_cast<std::size_t>(w - len));
    q += w - len;
    if (v < 0) *q++ = '-';
    std::memset(q, '0', static_cast<std::size_t>(digits - n));
    q += digits - n;
    while (n > 0) *q++ = buf[--n];
}

// A real rounded to d decimals: the digits before the point (none when the
// integer part is zero), then up to 149 digits after it (a float has no more);
// the remaining decimals up to d are zeros.
struct RoundedReal {
    char digits[224];
    int intLen = 0;
    int fracLen = 0;
    bool negative = false;
};

// Rounds the exact value of x to d decimals, half away from zero.
void roundReal(float x, int d, RoundedReal& r) {
    const double a = std::fabs(static_cast<double>(x));
    if (d <= 12) {
        // a * 10^d is exact in double: 24 significant bits times 5^d (at most
        // 28 bits for d <= 12) fit in 53, and std::round breaks ties away from zero.
        const double scaled = std::round(a * static_cast<double>(pow10u[d]));
        if (scaled < 1e18) {
            const uint64_t u = static_cast<uint64_t>(scaled);
            uint64_t ip = u / pow10u[d];
            uint64_t fp = u % pow10u[d];
            char buf[24];
            int n = 0;
            while (ip != 0) {
                buf[n++] = static_cast<char>('0' + ip % 10);
                ip /= 10;
            }
            r.intLen = n;
            for (int k = 0; k < n; ++k) r.digits[k] = buf[n - 1 - k];
            for (int k = d - 1; k >= 0; --k) {
                r.digits[n + k] = static_cast<char>('0' + fp % 10);
                fp /= 10;
            }
            r.fracLen = d;
            r.negative = std::signbit(x) && u != 0;
            return;
        }
    }
    // The exact decimal expansion of a float has at most 39 digits before the
    // point and 149 after it, so "%.149f" prints it without rounding.
    char buf[200];
    const int len = std::snprintf(buf, sizeof buf, "%.149f", a);
    const char* point =
        static_cast<const char*>(std::memchr(buf, '.', static_cast<std::size_t>(len)));
    const int intChars = static_cast<int>(point - buf);
    const int available = len - intChars - 1;
    int n = 0;
    if (!(intChars == 1 && buf[0] == '0')) {
        std::memcpy(r.digits, buf, static_cast<std::size_t>(intChars));
        n = intChars;
    }
    r.intLen = n;
    const int kept = std::min(d, available);
    std::memcpy(r.digits + n, point + 1, static_cast<std::size_t>(kept));
    r.fracLen = kept;
    int total = n + kept;
    if (d < available && point[1 + d] >= '5') {
        int k = total - 1;
        while (k >= 0 && r.digits[k] == '9') r.digits[k--] = '0';
        if (k >= 0) {
            ++r.digits[k];
        } else {
            std::memmove(r.digits + 1, r.digits, static_cast<std::size_t>(total));
            r.digits[0] = '1';
            ++r.intLen;
            ++total;
        }
    }
    bool nonzero = false;
    for (int k = 0; k < total && !nonzero; ++k) nonzero = r.digits[k] != '0';
    r.negative = std::signbit(x) && nonzero;
}

// Fw.d into w characters at p.
void writeReal(char* p, int w, int d, float x) {
    const auto uw = static_cast<std::size_t>(w);
    if (!std::isfinite(x)) {
        const char* s = std::isnan(x) ? "NaN" : x < 0 ? "-Inf" : "Inf";
        const int len = static_cast<int>(std::strlen(s));
        if (len > w) {
            std::memset(p, '*', uw);
        } else {
            std::memset(p, ' ', static_cast<std::size_t>(w - len));
            std::memcpy(p + w - len, s, static_cast<std::size_t>(len));
        }
        return;
    }
    RoundedReal r;
    roundReal(x, d, r);
    int64_t len = (r.negative ? 1 : 0) + r.intLen + 1 + int64_t{d};
    const bool leadingZero = r.intLen == 0 && len + 1 <= w;
    if (leadingZero) ++len;
    if (len > w) {
        std::memset(p, '*', uw);
        return;
    }
    char* q = p;
    std::memset(q, ' ', static_cast<std::size_t>(w - len));
    q += w - len;
    if (r.negative) *q++ = '-';
    if (leadingZero) *q++ = '0';
    std::memcpy(q, r.digits, static_cast<std::size_t>(r.intLen));
    q += r.intLen;
    *q++ = '.';
    std::memcpy(q, r.digits + r.intLen, static_cast<std::size_t>(r.fracLen));
    q += r.fracLen;
    std::memset(q, '0', static_cast<std::size_t>(d - r.fracLen));
}

class WritePass {
  public:
    WritePass(std::span<const Item> items, std::string& out) : items_(items), out_(out) {}

    void start() { lineStart_ = out_.size(); }
    bool newLine() {
        out_ += '\n';
        lineStart_ = out_.size();
        col_ = 0;
        return true;
    }
    bool finish() { return newLine(); }
    void skip(int n) { std::memset(place(n), ' ', static_cast<std::size_t>(n)); }
    void tab(int c) { col_ = c - 1; }
    void tabLeft(int c) { col_ = std::max<int64_t>(0, col_ - c); }
    void tabRight(int c) { col_ += c; }
    void literal(const char* s, int n) {
        if (n > 0) std::memcpy(place(n), s, static_cast<std::size_t>(n));
    }

    void fields(const Node& nd, std::size_t first, std::size_t count) {
        for (std::size_t k = first; k < first + count; ++k) {
            const Item& item = items_[k];
            switch (nd.op) {
                case Op::Int:
                    if (item.kind() != Item::Kind::Int) mismatch(nd, k);
                    writeInt(place(nd.width), nd.width, item.asInt(), nd.digits);
                    break;
                case Op::Real:
                    if (item.kind() != Item::Kind::Real) mismatch(nd, k);
                    writeReal(place(nd.width), nd.width, nd.digits, item.asReal());
                    break;
                case Op::Text: {
                    if (item.kind() != Item::Kind::Text) mismatch(nd, k);
                    const std::string_view s = item.asText();
                    const auto n = static_cast<int64_t>(s.size());
                    if (nd.width == 0) {
                        if (n > 0) std::memcpy(place(n), s.data(), s.size());
                    } else if (nd.width >= n) {
                        char* p = place(nd.width);
                        std::memset(p, ' ', static_cast<std::size_t>(nd.width - n));
                        if (n > 0) std::memcpy(p + (nd.width - n), s.data(), s.size());
                    } else {
                        std::memcpy(place(nd.width), s.data(), static_cast<std::size_t>(nd.width));
                    }
                    break;
                }
                default:
                    break;
            }
        }
    }

  private:
    // The next n columns of the current line, which is extended with blanks
    // when they lie beyond what has been written.
    char* place(int64_t n) {
        const std::size_t at = lineStart_ + static_cast<std::size_t>(col_);
        if (at + static_cast<std::size_t>(n) > out_.size()) {
            out_.resize(at + static_cast<std::size_t>(n), ' ');
        }
        col_ += n;
        return out_.data() + at;
    }
    [[noreturn]] void mismatch(const Node& nd, std::size_t k) const {
        failAt(static_cast<std::size_t>(nd.column - 1),
               "field " + describe(nd) + " does not fit item " + std::to_string(k + 1) + " (" +
                   kindName(items_[k].kind()) + ")");
    }

    std::span<const Item> items_;
    std::string& out_;
    std::size_t lineStart_ = 0;
    int64_t col_ = 0;  // current column, from 0
};

// ---------------------------------------------------------------------------
// Reading

enum class Parsed { Ok, Bad, Range };

// Iw text: blanks anywhere are ignored; an optional sign, then digits; all
// blank is 0.
Parsed parseInt(std::string_view s, int32_t& out) {
    std::size_t k = 0;
    const std::size_t n = s.size();
    while (k < n && s[k] == ' ') ++k;
    if (k == n) {
        out = 0;
        return Parsed::Ok;
    }
    bool negative = false;
    if (s[k] == '+' || s[k] == '-') {
        negative = s[k] == '-';
        ++k;
    }
    int64_t v = 0;
    bool digits = false;
    for (; k < n; ++k) {
        const char c = s[k];
        if (c == ' ') continue;
        if (!isDigit(c)) return Parsed::Bad;
        digits = true;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) {
            // Keep looking: a later non-digit makes the field malformed rather
            // than too large.
            for (++k; k < n; ++k) {
                if (s[k] != ' ' && !isDigit(s[k])) return Parsed::Bad;
            }
            return Parsed::Range;
        }
    }
    if (!digits) return Parsed::Bad;
    if (!negative && v > 2147483647LL) return Parsed::Range;
    out = static_cast<int32_t>(negative ? -v : v);
    return Parsed::Ok;
}

// Fw.d text: blanks are ignored; an optional sign, digits with an optional
// point, an optional exponent (E or D with an optional sign, or a sign alone,
// then digits). Without a point the value is scaled by 10^-d. The decimal value
// is rounded once to single precision.
Parsed parseReal(std::string_view s, int d, float& out) {
    // Enough significant digits to round any decimal correctly to single
    // precision: later digits only matter as "something nonzero follows".
    constexpr int keptDigits = 120;
    char buf[keptDigits + 40];
    int len = 0;
    std::size_t k = 0;
    const std::size_t n = s.size();
    auto skip = [&] {
        while (k < n && s[k] == ' ') ++k;
    };
    skip();
    if (k == n) {
        out = 0.0f;
        return Parsed::Ok;
    }
    bool negative = false;
    if (s[k] == '+' || s[k] == '-') {
        negative = s[k] == '-';
        ++k;
    }
    if (negative) buf[len++] = '-';
    const int digitsStart = len;
    int64_t scale = 0;  // value = kept digits * 10^scale
    bool anyDigit = false, point = false, dropped = false;
    for (skip(); k < n; ++k, skip()) {
        const char c = s[k];
        if (isDigit(c)) {
            anyDigit = true;
            if (point) --scale;
            if (len == digitsStart && c == '0') continue;  // leading zero
            if (len - digitsStart < keptDigits) {
                buf[len++] = c;
            } else {
                ++scale;
                dropped = dropped || c != '0';
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return Parsed::Bad;
    if (!point) scale -= d;
    if (k < n) {
        const int e = upper(s[k]);
        if (e == 'E' || e == 'D') {
            ++k;
            skip();
        } else if (e != '+' && e != '-') {
            return Parsed::Bad;
        }
        bool expNegative = false;
        if (k < n && (s[k] == '+' || s[k] == '-')) {
            expNegative = s[k] == '-';
            ++k;
        }
        int64_t exponent = 0;
        bool expDigit = false;
        for (skip(); k < n; ++k, skip()) {
            if (!isDigit(s[k])) return Parsed::Bad;
            expDigit = true;
            exponent = std::min<int64_t>(exponent * 10 + (s[k] - '0'), 100000000);
        }
        if (!expDigit) return Parsed::Bad;
        scale += expNegative ? -exponent : exponent;
    }
    if (len == digitsStart) {
        out = negative ? -0.0f : 0.0f;
        return Parsed::Ok;
    }
    if (dropped) {
        buf[len++] = '1';
        --scale;
    }
    buf[len++] = 'e';
    const auto res = std::to_chars(buf + len, buf + sizeof buf - 1, scale);
    *res.ptr = '\0';
    const float v = std::strtof(buf, nullptr);
    if (std::isinf(v)) return Parsed::Range;
    out = v;
    return Parsed::Ok;
}

class ReadPass {
  public:
    ReadPass(LineReader& in, std::span<const ItemSlot> items) : in_(in), items_(items) {}

    bool begin() { return newLine(); }
    void start() {}
    bool newLine() {
        col_ = 0;
        return in_.next(line_);
    }
    bool finish() { return true; }
    void skip(int n) { col_ += n; }
    void tab(int c) { col_ = c - 1; }
    void tabLeft(int c) { col_ = std::max<int64_t>(0, col_ - c); }
    void tabRight(int c) { col_ += c; }
    // A literal is output only; reading passes over its columns.
    void literal(const char*, int n) { col_ += n; }

    void fields(const Node& nd, std::size_t first, std::size_t count) {
        const std::size_t end = first + count;
        switch (nd.op) {
            case Op::Int:
                if (nd.width == 1) {
                    // The vote columns: one character per item.
                    const auto len = static_cast<int64_t>(line_.size());
                    for (std::size_t k = first; k < end; ++k) {
                        const ItemSlot& slot = items_[k];
                        if (slot.kind != ItemSlot::Kind::Int) mismatch(nd, k);
                        const char c = col_ < len ? line_[static_cast<std::size_t>(col_)] : ' ';
                        int32_t v = 0;
                        if (c >= '0' && c <= '9') {
                            v = c - '0';
                        } else if (c != ' ') {
                            bad(nd, col_, "is not an integer");
                        }
                        *static_cast<int32_t*>(slot.target) = v;
                        ++col_;
                    }
                } else {
                    for (std::size_t k = first; k < end; ++k) {
                        const ItemSlot& slot = items_[k];
                        if (slot.kind != ItemSlot::Kind::Int) mismatch(nd, k);
                        int32_t v = 0;
                        const Parsed r = parseInt(columns(col_, nd.width), v);
                        if (r != Parsed::Ok) {
                            bad(nd, col_,
                                r == Parsed::Bad ? "is not an integer"
                                                 : "is outside the integer range");
                        }
                        *static_cast<int32_t*>(slot.target) = v;
                        col_ += nd.width;
                    }
                }
                break;
            case Op::Real:
                for (std::size_t k = first; k < end; ++k) {
                    const ItemSlot& slot = items_[k];
                    if (slot.kind != ItemSlot::Kind::Real) mismatch(nd, k);
                    float v = 0.0f;
                    const Parsed r = parseReal(columns(col_, nd.width), nd.digits, v);
                    if (r != Parsed::Ok) {
                        bad(nd, col_,
                            r == Parsed::Bad ? "is not a real number"
                                             : "is outside the single-precision range");
                    }
                    *static_cast<float*>(slot.target) = v;
                    col_ += nd.width;
                }
                break;
            case Op::Text:
                for (std::size_t k = first; k < end; ++k) {
                    const ItemSlot& slot = items_[k];
                    if (slot.kind != ItemSlot::Kind::Text) mismatch(nd, k);
                    const int64_t n = std::max(0, slot.length);
                    const int64_t w = nd.width > 0 ? nd.width : n;
                    char* dst = static_cast<char*>(slot.target);
                    if (w >= n) {
                        copyColumns(dst, col_ + w - n, n);
                    } else {
                        copyColumns(dst, col_, w);
                        std::memset(dst + w, ' ', static_cast<std::size_t>(n - w));  // n > w >= 0
                    }
                    col_ += w;
                }
                break;
            default:
                break;
        }
        if (count > 0) in_.noteReach(col_);
    }

  private:
    // The part of columns [from, from + w) that lies on the line; the rest
    // reads as blanks.
    std::string_view columns(int64_t from, int64_t w) const {
        const auto len = static_cast<int64_t>(line_.size());
        if (from >= len) return {};
        return line_.substr(static_cast<std::size_t>(from),
                            static_cast<std::size_t>(std::min(w, len - from)));
    }
    void copyColumns(char* dst, int64_t from, int64_t n) const {
        if (n <= 0) return;
        const std::string_view on = columns(from, n);
        if (!on.empty()) std::memcpy(dst, on.data(), on.size());
        std::memset(dst + on.size(), ' ', static_cast<std::size_t>(n) - on.size());
    }
    std::string where(int64_t from, int64_t w) const {
        return "line " + std::to_string(in_.lineNumber()) + ", columns " +
               std::to_string(from + 1) + "-" + std::to_string(from + w) + ": ";
    }
    [[noreturn]] void bad(const Node& nd, int64_t from, const char* what) const {
        const int64_t w = nd.width;
        std::string field(columns(from, std::min<int64_t>(w, 61)));
        field.resize(static_cast<std::size_t>(std::min<int64_t>(w, 61)), ' ');
        std::string msg = where(from, w) + "'";
        appendShown(msg, field, 60);
        msg += "' ";
        msg += what;
        msg += " (field " + describe(nd) + ")";
        throw FormatError(msg);
    }
    [[noreturn]] void mismatch(const Node& nd, std::size_t k) const {
        const int64_t w = nd.width > 0 ? nd.width : std::max(1, items_[k].length);
        throw FormatError(where(col_, w) + "field " + describe(nd) + " does not fit item " +
                          std::to_string(k + 1) + " (" + kindName(items_[k].kind) + ")");
    }

    LineReader& in_;
    std::span<const ItemSlot> items_;
    std::string_view line_;
    int64_t col_ = 0;  // current column, from 0
};

}  // namespace

// ---------------------------------------------------------------------------

RecordFormat::RecordFormat() {
    Node end;
    end.op = Node::Op::End;
    end.column = 1;
    nodes_.push_back(end);
}
RecordFormat::~RecordFormat() = default;
RecordFormat::RecordFormat(RecordFormat&&) noexcept = default;
RecordFormat& RecordFormat::operator=(RecordFormat&&) noexcept = default;
RecordFormat::RecordFormat(const RecordFormat&) = default;
RecordFormat& RecordFormat::operator=(const RecordFormat&) = default;

RecordFormat RecordFormat::parse(std::string_view text) {
    Parser p(text);
    p.run();
    RecordFormat f;
    f.text_ = std::string(text);
    f.nodes_ = std::move(p.nodes);
    f.literals_ = std::move(p.literals);
    f.reversionStart_ = p.reversionStart;
    f.hasData_ = p.hasData;
    f.reversionHasData_ = p.reversionHasData;
    return f;
}

// The walk shared by reading and writing. Fields take items in order; when the
// items run out the record ends at the next field or at the final ')', and the
// elements met before that are still carried out. At the final ')' with items
// left, a new line begins and the walk restarts at the last group opening at
// the outermost level (or at the start when there is none).
template <class Pass>
bool RecordFormat::walk(Pass& pass, std::size_t nItems) const {
    if (nItems > 0 && (!hasData_ || nodes_.empty())) {
        failAt(0,
               "the format has no data field for the " + std::to_string(nItems) + " items given");
    }
    if (nodes_.empty()) {  // a moved-from format: no elements at all
        pass.start();
        return pass.finish();
    }
    struct Frame {
        int open;
        int32_t left;
    };
    Frame stack[maxDepth];
    int depth = 0;
    std::size_t next = 0;
    const Node* nodes = nodes_.data();
    const char* literals = literals_.data();
    int pc = 0;
    pass.start();
    for (;;) {
        const Node& nd = nodes[pc];
        switch (nd.op) {
            case Node::Op::Int:
            case Node::Op::Real:
            case Node::Op::Text: {
                const std::size_t repeat = static_cast<std::size_t>(nd.repeat);
                const std::size_t count = std::min(repeat, nItems - next);
                if (count > 0) pass.fields(nd, next, count);
                next += count;
                if (count < repeat) return pass.finish();
                ++pc;
                break;
            }
            case Node::Op::Skip:
                pass.skip(nd.width), ++pc;
                break;
            case Node::Op::Tab:
                pass.tab(nd.width), ++pc;
                break;
            case Node::Op::TabLeft:
                pass.tabLeft(nd.width), ++pc;
                break;
            case Node::Op::TabRight:
                pass.tabRight(nd.width), ++pc;
                break;
            case Node::Op::Literal:
                pass.literal(literals + nd.link, nd.width), ++pc;
                break;
            case Node::Op::NewLine:
                if (!pass.newLine()) return false;
                ++pc;
                break;
            case Node::Op::Open:
                stack[depth++] = {pc, nd.repeat};
                ++pc;
                break;
            case Node::Op::Close: {
                Frame& f = stack[depth - 1];
                if (--f.left > 0) {
                    pc = f.open + 1;
                } else {
                    --depth;
                    ++pc;
                }
                break;
            }
            case Node::Op::End:
                if (next == nItems) return pass.finish();
                if (!reversionHasData_) {
                    failAt(static_cast<std::size_t>(nodes[reversionStart_].column - 1),
                           "items remain at the final ')' but the group repeated from here "
                           "holds no data field");
                }
                if (!pass.newLine()) return false;
                pc = reversionStart_;
                depth = 0;
                break;
        }
    }
}

void RecordFormat::write(std::span<const Item> items, std::string& out) const {
    WritePass pass(items, out);
    walk(pass, items.size());
}

bool RecordFormat::read(LineReader& in, std::span<const ItemSlot> items) const {
    ReadPass pass(in, items);
    if (!pass.begin()) return false;
    return walk(pass, items.size());
}

}  // namespace zelk
