// The parser of the record formats: a format text such as (36A1,600I1) into its
// elements. Runs once per format, when a run sets up or a report line is first written.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/format_nodes.hpp"
#include "base/record_format.hpp"

namespace zelk {

namespace {

using namespace formatting;

// Reads the text once from left to right and appends its elements to one flat list of nodes. Open
// groups live on the stack frames_, so nesting costs no recursion. Nothing resets the members, so
// an instance serves a single run.
class Parser {
  public:
    explicit Parser(std::string_view text) : t_(text) {}

    void run();

    std::vector<Node> nodes;
    std::string literals;
    // Index of the Open node of the last group that stands directly inside the outer parentheses,
    // or 0 without such a group: 1 for (I5,2(F7.3)).
    int reversionStart = 0;
    bool hasData = false;
    // True when a data field stands at or after reversionStart. The format (I5,(1X)) has data, but
    // none from its group onwards.
    bool reversionHasData = false;

  private:
    struct Frame {
        int open;            // index of the Open node, -1 for the format itself
        std::size_t column;  // index of the group (its count, or its '(') in the text
        std::size_t paren;   // index of its '(' in the text
        // Starts at 0 when the group opens and is charged to the enclosing list, multiplied by the
        // repeat count, when the group closes.
        int64_t columns;     // columns one pass through the list walks so far
    };

    void skipBlanks() {
        while (p_ < t_.size() && t_[p_] == ' ') ++p_;
    }
    // Leaves p_ on the character it returns, so a caller can use p_ for an error column. The cast
    // to unsigned char keeps a byte such as 0xFF apart from the -1 that marks the end of the text.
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
            // Tested after each digit, so v never passes 1000009 and cannot overflow, however many
            // digits follow.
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
    // Charges the columns to the innermost open list. The amounts are 64-bit because a count and a
    // width of 100000 each already multiply to 10000000000.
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

// Steps p_ directly instead of through peek, because blanks inside a literal belong to it. A
// doubled apostrophe stands for one, so 'don''t' stores the five characters don't.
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
    // An empty literal is still charged one column, so no element is free against the bound.
    addColumns(std::max<int64_t>(1, nd.width), at);
}

// Expects p_ on c, as peek left it. It pushes exactly one node or throws; for a '(' that is the
// Open node together with a new frame, and run reads the contents of the group with further calls.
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
    // X is left out here because its count is a distance, and a zero there gets its own message
    // below.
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
            // width refuses an explicit 0, so a width of 0 in a Text node means a bare A, which is
            // charged one column per repeat.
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
            // The count of an X goes into width while repeat stays 1; a bare X skips one column
            // through the default count.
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
            // A TL is charged like a move forward, so stepping back never lowers the total of the
            // pass.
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
            // frames_ has maxDepth + 1 entries, with entry 0 for the format itself, so this test
            // must come before ++depth_ to keep the index in range.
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

// The state in `after` decides where a comma is needed. Two elements must have one between them,
// while a '/' separates by itself and may also have commas around it: (I5/I5) and (I5,/,I5) both
// pass.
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
            // A comma must be followed by an element, while () and (I5/) are accepted.
            if (after == After::Comma) failAt(p_, "element expected after ','");
            Node nd;
            nd.column = static_cast<int32_t>(p_ + 1);
            ++p_;
            if (depth_ == 0) {
                nd.op = Op::End;
                push(nd);
                break;
            }
            // The frame is copied and popped before its cost is added, so that addColumns charges
            // the enclosing list and not the group itself.
            const Frame f = frames_[depth_--];
            nd.op = Op::Close;
            nd.link = f.open;
            push(nd);
            // The reference is taken after the push, which may reallocate nodes and would leave an
            // earlier one dangling.
            Node& open = nodes[f.open];
            open.link = static_cast<int32_t>(nodes.size() - 1);
            if (depth_ == 0) lastOuterGroup = f.open;
            // In (I2,3(I5,1X)) the group walks 5 + 1 = 6 columns and costs 3 * (6 + 1) = 21, which
            // brings the outer list to 23. The extra 1 gives even an empty group a cost for each
            // repeat.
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
        // Right after a '(' an element or a ')' may follow but no comma, so an opened group must
        // not count as a finished element.
        const bool opened = nodes.size() > before && nodes.back().op == Op::Open;
        after = slash ? After::Slash : opened ? After::Open : After::Element;
    }
    skipBlanks();
    if (p_ < t_.size()) failAt(p_, "text after the final ')'");

    reversionStart = lastOuterGroup >= 0 ? lastOuterGroup : 0;
    // The scan runs to the end of the list, so a field behind the last group counts too, as the
    // second I5 in (I5,(1X),I5).
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Op op = nodes[k].op;
        if ((op == Op::Int || op == Op::Real || op == Op::Text) &&
            static_cast<int>(k) >= reversionStart) {
            reversionHasData = true;
        }
    }
}

}  // namespace

// A FormatError from run passes through before a RecordFormat is built, so a refused text yields
// no partial format. The text is copied because the parser holds just a view of it.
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

}  // namespace zelk
