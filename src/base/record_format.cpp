// The record walk of the record formats: one record written from its items or read
// into them, field by field, line by line. Runs for every report line and every vote
// record.
#include "base/record_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/format_nodes.hpp"
#include "base/number_fields.hpp"

namespace zelk {

namespace {

using namespace formatting;

// The writing side of the walk. Text goes straight onto the end of `out`, and col_ counts from
// lineStart_, so a record can follow earlier ones in the same string. Tabs only change col_; the
// line grows when something is placed, so a tab with nothing after it leaves no trailing blanks.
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
    // Unlike a tab, a skip writes its blanks: they lengthen the line, and after a move to the left
    // they overwrite what stood there.
    void skip(int n) { std::memset(place(n), ' ', static_cast<std::size_t>(n)); }
    // Format columns count from 1 and col_ from 0, so tab(5) gives col_ 4.
    void tab(int c) { col_ = c - 1; }
    // A move past the left edge stops at the first column: from col_ 3, a move of 5 gives 0, not
    // -2.
    void tabLeft(int c) { col_ = std::max<int64_t>(0, col_ - c); }
    void tabRight(int c) { col_ += c; }
    void literal(const char* s, int n) {
        if (n > 0) std::memcpy(place(n), s, static_cast<std::size_t>(n));
    }

    // Writes `count` items with the same field. The kind is checked before each item is placed, as
    // the accessors of Item do not check it and would return the default of another member.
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
                    // Width 0 stands for a field as wide as the text itself.
                    if (nd.width == 0) {
                        if (n > 0) std::memcpy(place(n), s.data(), s.size());
                    } else if (nd.width >= n) {
                        // A wider field sets the text to the right: "abc" in width 5 becomes two
                        // blanks and "abc".
                        char* p = place(nd.width);
                        std::memset(p, ' ', static_cast<std::size_t>(nd.width - n));
                        if (n > 0) std::memcpy(p + (nd.width - n), s.data(), s.size());
                    } else {
                        // A narrower field keeps the leftmost characters: "abc" in width 2 becomes
                        // "ab".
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
        // With lineStart_ 10, col_ 4 and 12 characters in `out`, a field of 3 starts at 14, so
        // `out` grows to 17 and the two columns passed over become blanks. The resize may move the
        // string, so the returned pointer holds only until `out` next grows.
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

// The reading side of the walk. Each line is viewed through line_ and col_ moves over it; col_ may
// run past the end of the line, where every column reads as a blank. Values go straight into the
// caller's slots, so the slots filled before an error or an early end of input keep what was read.
class ReadPass {
  public:
    ReadPass(LineReader& in, std::span<const ItemSlot> items) : in_(in), items_(items) {}

    // Takes the first line before the walk starts, which is why start() has nothing to do; an
    // input with no line left ends the read here.
    bool begin() { return newLine(); }
    void start() {}
    bool newLine() {
        col_ = 0;
        return in_.next(line_);
    }
    // Reads nothing ahead: the next line is left for the next record.
    bool finish() { return true; }
    void skip(int n) { col_ += n; }
    void tab(int c) { col_ = c - 1; }
    void tabLeft(int c) { col_ = std::max<int64_t>(0, col_ - c); }
    void tabRight(int c) { col_ += c; }
    // A literal is output only; reading passes over its columns.
    void literal(const char*, int n) { col_ += n; }

    // Reads `count` items with the same field. col_ moves on only after an item has been
    // converted, so an error message gives the columns of the field that failed.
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
                        // A blank, or a column beyond the end of the line, counts as 0: the line
                        // "1 3" read into four items gives 1, 0, 3, 0. A sign or any other
                        // character is an error.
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
                    // A field at least as wide as the slot gives its rightmost characters: with
                    // width 5, length 3 and col_ 10, the copy starts at column 12, counted from 0.
                    if (w >= n) {
                        copyColumns(dst, col_ + w - n, n);
                    } else {
                        // A narrower field fills the left of the slot and blanks the rest: width 2
                        // into length 4 gives two characters and two blanks. No terminating null
                        // is added.
                        copyColumns(dst, col_, w);
                        std::memset(dst + w, ' ', static_cast<std::size_t>(n - w));  // n > w >= 0
                    }
                    col_ += w;
                }
                break;
            default:
                break;
        }
        // Tells the line reader the column just past the last field read. Skips, tabs and literals
        // do not report, so columns passed over after the last field do not count.
        if (count > 0) in_.noteReach(col_);
    }

  private:
    // The part of columns [from, from + w) that lies on the line; the rest
    // reads as blanks.
    std::string_view columns(int64_t from, int64_t w) const {
        const auto len = static_cast<int64_t>(line_.size());
        // Must come before substr, which throws when the start lies beyond the end. On a line of
        // 10 characters, 5 columns from 8 give the 2 that exist.
        if (from >= len) return {};
        return line_.substr(static_cast<std::size_t>(from),
                            static_cast<std::size_t>(std::min(w, len - from)));
    }
    void copyColumns(char* dst, int64_t from, int64_t n) const {
        if (n <= 0) return;
        const std::string_view on = columns(from, n);
        if (!on.empty()) std::memcpy(dst, on.data(), on.size());
        // Columns that are not on the line become blanks, so exactly n characters of dst are set
        // whatever the length of the line.
        std::memset(dst + on.size(), ' ', static_cast<std::size_t>(n) - on.size());
    }
    // Turns the 0-based start into the 1-based columns of a message: from 4 with width 3 gives
    // "columns 5-7".
    std::string where(int64_t from, int64_t w) const {
        return "line " + std::to_string(in_.lineNumber()) + ", columns " +
               std::to_string(from + 1) + "-" + std::to_string(from + w) + ": ";
    }
    [[noreturn]] void bad(const Node& nd, int64_t from, const char* what) const {
        const int64_t w = nd.width;
        // Takes one character more than the limit of 60 passed below, so a longer field still
        // arrives there as longer than the limit, while a very wide one is not copied whole. The
        // resize restores the blanks of columns beyond the line.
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
        // A text field of width 0 takes its width from the slot, and at least 1, so that the
        // column range in the message never ends before it begins.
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

// A default format holds just the final node, so the walk needs no special case for it: without
// items it writes one empty line or reads past one line, and with items it throws, as hasData_ is
// false.
RecordFormat::RecordFormat() {
    Node end;
    end.op = Node::Op::End;
    end.column = 1;
    nodes_.push_back(end);
}
// The destructor, copies and moves are defined here because the header only declares Node, and the
// vector of nodes needs the complete type.
RecordFormat::~RecordFormat() = default;
RecordFormat::RecordFormat(RecordFormat&&) noexcept = default;
RecordFormat& RecordFormat::operator=(RecordFormat&&) noexcept = default;
RecordFormat::RecordFormat(const RecordFormat&) = default;
RecordFormat& RecordFormat::operator=(const RecordFormat&) = default;

// The walk shared by reading and writing. Fields take items in order; when the
// items run out the record ends at the next field or at the final ')', and the
// elements met before that are still carried out. At the final ')' with items
// left, a new line begins and the walk restarts at the last group opening at
// the outermost level (or at the start when there is none).
template <class Pass>
bool RecordFormat::walk(Pass& pass, std::size_t nItems) const {
    // Checked before pass.start(), so a format without data fields fails before anything is
    // written.
    if (nItems > 0 && (!hasData_ || nodes_.empty())) {
        failAt(0,
               "the format has no data field for the " + std::to_string(nItems) + " items given");
    }
    if (nodes_.empty()) {  // a moved-from format: no elements at all
        pass.start();
        return pass.finish();
    }
    // An open group: the index of its Open node and the passes left, counting the current one.
    struct Frame {
        int open;
        int32_t left;
    };
    // Open does not check the depth, so the nodes must never nest deeper than maxDepth.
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
                // `next` never exceeds nItems, so the subtraction cannot wrap. With 10 items left,
                // a field repeated 600 times takes 10 and ends the record.
                const std::size_t count = std::min(repeat, nItems - next);
                if (count > 0) pass.fields(nd, next, count);
                next += count;
                // An exact fit does not end the record: with one item, (I3,' X',I3) writes the
                // number and the literal, then stops at the second I3, where the count is 0.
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
                // Only reading can fail here, when the input ends in the middle of a record; the
                // writer's newLine() always returns true.
                if (!pass.newLine()) return false;
                ++pc;
                break;
            case Node::Op::Open:
                stack[depth++] = {pc, nd.repeat};
                ++pc;
                break;
            case Node::Op::Close: {
                Frame& f = stack[depth - 1];
                // A group with repeat 3 counts 3, 2, 1, 0 and so runs three times. A further pass
                // starts after the Open node, as going through it again would push a second frame.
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
                // Without this check the walk would go round for ever, starting a new line each
                // time without taking an item.
                if (!reversionHasData_) {
                    failAt(static_cast<std::size_t>(nodes[reversionStart_].column - 1),
                           "items remain at the final ')' but the group repeated from here "
                           "holds no data field");
                }
                if (!pass.newLine()) return false;
                // For example, (I5,2(I3)) with 7 items takes 3 on the first line, then restarts at
                // the group and takes 2 on each of two more lines.
                pc = reversionStart_;
                depth = 0;
                break;
        }
    }
}

// The result of the walk is not needed, since writing never runs out of lines. When a field does
// not fit its item, the part of the record already written stays in `out`.
void RecordFormat::write(std::span<const Item> items, std::string& out) const {
    WritePass pass(items, out);
    walk(pass, items.size());
}

bool RecordFormat::read(LineReader& in, std::span<const ItemSlot> items) const {
    ReadPass pass(in, items);
    // No slot is touched when the input has already ended.
    if (!pass.begin()) return false;
    return walk(pass, items.size());
}

}  // namespace zelk
