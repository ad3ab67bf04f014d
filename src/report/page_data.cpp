#include "report/page_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string_view>

namespace zelk::report {

extern const std::string_view kPageTemplate;  // report_page.html, embedded at build time

namespace {

// The Okabe-Ito colours (without the yellow, too faint on white), each with its own
// marker shape so that the parties differ in two ways.
struct Style {
    const char* colour;
    const char* shape;
};
constexpr Style kPalette[] = {
    {"#0072B2", "circle"},  {"#D55E00", "square"},        {"#009E73", "triangle"},
    {"#E69F00", "diamond"}, {"#CC79A7", "triangle-down"}, {"#56B4E9", "plus"},
    {"#000000", "cross"},
};
constexpr int kPaletteSize = static_cast<int>(sizeof kPalette / sizeof kPalette[0]);
constexpr Style kOther = {"#999999", "circle"};

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not one.
size_t utf8Length(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

class Json {
  public:
    std::string out;

    void str(std::string_view s) {
        out += '"';
        for (size_t i = 0; i < s.size();) {
            const char c = s[i];
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x80) {
                const size_t n = utf8Length(s, i);
                if (n == 0) {
                    out += "\\ufffd";
                    ++i;
                    continue;
                }
                const std::string_view seq = s.substr(i, n);
                // Line and paragraph separators end a line in older script parsers.
                if (seq == "\xE2\x80\xA8") {
                    out += "\\u2028";
                } else if (seq == "\xE2\x80\xA9") {
                    out += "\\u2029";
                } else {
                    out += seq;
                }
                i += n;
                continue;
            }
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '<':
                    out += "\\u003c";
                    break;  // no "</script>" or "<!--" inside the element
                case '>':
                    out += "\\u003e";
                    break;
                case '&':
                    out += "\\u0026";
                    break;
                default:
                    if (u < 0x20) {
                        static const char hex[] = "0123456789abcdef";
                        out += "\\u00";
                        out += hex[u >> 4];
                        out += hex[u & 15];
                    } else {
                        out += c;
                    }
            }
            ++i;
        }
        out += '"';
    }

    void num(double v) {
        if (!std::isfinite(v)) {
            out += "null";
            return;
        }
        // The run's figures are single precision: a value that is one is written
        // with the fewest digits that give it back as one, "0.523", not the digits
        // of its double.
        char buf[32];
        const auto f = static_cast<float>(v);
        const auto r = static_cast<double>(f) == v ? std::to_chars(buf, buf + sizeof buf, f)
                                                   : std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }

    void num(int64_t v) { out += std::to_string(v); }
    void num(int v) { out += std::to_string(v); }

    void key(std::string_view k) {
        sep();
        str(k);
        out += ':';
        afterKey_ = true;
    }
    void open(char c) {
        sep();
        out += c;
        fresh_ = true;
    }
    void close(char c) {
        out += c;
        fresh_ = false;
    }
    // Before every value and key: a comma unless it opens its array or object
    // or follows its key.
    void sep() {
        if (afterKey_) {
            afterKey_ = false;
        } else if (!fresh_) {
            out += ',';
        }
        fresh_ = false;
    }

    template <class T>
    void field(std::string_view k, const T& v) {
        key(k);
        sep();
        value(v);
    }
    void value(const std::string& v) { str(v); }
    void value(const char* v) { str(v); }
    void value(double v) { num(v); }
    void value(int v) { num(v); }
    void value(int64_t v) { num(v); }

    // A column of the legislator or roll-call table: one value per row.
    template <class Rows, class Get>
    void column(std::string_view k, const Rows& rows, Get get) {
        key(k);
        open('[');
        for (const auto& r : rows) {
            sep();
            value(get(r));
        }
        close(']');
    }

  private:
    bool fresh_ = true, afterKey_ = false;
};

void fitLines(Json& j, std::string_view k, const std::vector<FitLine>& lines) {
    j.key(k);
    j.open('[');
    for (const FitLine& f : lines) {
        j.open('{');
        j.field("pass", f.pass);
        j.field("iteration", f.iteration);
        j.field("errors", f.errors);
        j.field("votes", f.votes);
        j.field("classification", f.classification);
        j.field("apre", f.apre);
        j.close('}');
    }
    j.close(']');
}

void dropped(Json& j, std::string_view k, const std::vector<Dropped>& list) {
    j.key(k);
    j.open('[');
    for (const Dropped& d : list) {
        j.open('{');
        j.field("id", d.id);
        j.field("reason", d.reason);
        j.close('}');
    }
    j.close(']');
}

// Coordinates or normals by dimension: one array per dimension, one value per row.
template <class Rows, class Get>
void byDimension(Json& j, std::string_view k, const Rows& rows, int dims, Get get) {
    j.key(k);
    j.open('[');
    for (int d = 0; d < dims; ++d) {
        j.open('[');
        for (const auto& r : rows) {
            const std::vector<double>& v = get(r);
            j.sep();
            j.num(d < static_cast<int>(v.size()) ? v[static_cast<size_t>(d)] : NAN);
        }
        j.close(']');
    }
    j.close(']');
}

}  // namespace

void assignParties(PageData& page, const std::vector<std::string>& labels) {
    page.parties.clear();
    if (labels.empty()) {
        page.parties.push_back({"all", static_cast<int>(page.legislators.size()),
                                kPalette[0].colour, kPalette[0].shape});
        for (Legislator& l : page.legislators) l.party = 0;
        return;
    }
    std::map<std::string, int> counts;
    for (const std::string& s : labels) ++counts[s];
    std::vector<std::pair<std::string, int>> order(counts.begin(), counts.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::map<std::string, int> index;
    const bool needOther = static_cast<int>(order.size()) > kPaletteSize;
    const int named = needOther ? kPaletteSize - 1 : static_cast<int>(order.size());
    for (int k = 0; k < named; ++k) {
        const auto& [label, count] = order[static_cast<size_t>(k)];
        index[label] = k;
        page.parties.push_back({label, count, kPalette[k].colour, kPalette[k].shape});
    }
    if (needOther) {
        int rest = 0;
        for (size_t k = static_cast<size_t>(named); k < order.size(); ++k) {
            index[order[k].first] = named;
            rest += order[k].second;
        }
        page.parties.push_back({"other", rest, kOther.colour, kOther.shape});
    }
    for (size_t i = 0; i < page.legislators.size() && i < labels.size(); ++i)
        page.legislators[i].party = index[labels[i]];
}

std::string pageJson(const PageData& p) {
    Json j;
    j.out.reserve(64 * p.legislators.size() +
                  (40 + 8 * static_cast<size_t>(p.dims)) * p.rollCalls.size() + 4096);
    j.open('{');
    j.field("title", p.title);
    j.field("date", p.date);
    j.field("seed", p.seed);
    j.key("settings");
    j.open('[');
    for (const auto& [name, value] : p.settings) {
        j.open('[');
        j.sep();
        j.str(name);
        j.sep();
        j.str(value);
        j.close(']');
    }
    j.close(']');
    j.field("dims", p.dims);
    j.key("counts");
    j.open('{');
    j.field("legislatorsRead", p.legislatorsRead);
    j.field("legislatorsKept", p.legislatorsKept);
    j.field("rollCallsRead", p.rollCallsRead);
    j.field("rollCallsKept", p.rollCallsKept);
    j.close('}');
    dropped(j, "droppedLegislators", p.droppedLegislators);
    dropped(j, "droppedRollCalls", p.droppedRollCalls);
    fitLines(j, "fit", p.fit);
    fitLines(j, "finalFit", p.finalFit);
    j.key("eigenvalues");
    j.open('[');
    for (double v : p.eigenvalues) {
        j.sep();
        j.num(v);
    }
    j.close(']');
    j.field("partySource", p.partySource);
    j.key("parties");
    j.open('[');
    for (const Party& party : p.parties) {
        j.open('{');
        j.field("label", party.label);
        j.field("count", party.count);
        j.field("colour", party.colour);
        j.field("shape", party.shape);
        j.close('}');
    }
    j.close(']');
    if (p.bootstrap) {
        j.key("bootstrap");
        j.open('{');
        j.field("replicates", p.bootstrapReplicates);
        j.field("failed", p.bootstrapFailed);
        j.close('}');
    }

    const auto& L = p.legislators;
    j.key("legislators");
    j.open('{');
    j.column("id", L, [](const Legislator& l) { return l.id; });
    j.column("name", L, [](const Legislator& l) { return l.name; });
    j.column("party", L, [](const Legislator& l) { return l.party; });
    byDimension(j, "x", L, p.dims,
                [](const Legislator& l) -> const std::vector<double>& { return l.coords; });
    j.column("errors", L, [](const Legislator& l) { return l.errors; });
    j.column("votes", L, [](const Legislator& l) { return l.votes; });
    j.column("rate", L, [](const Legislator& l) { return l.rate; });
    if (p.bootstrap) {
        byDimension(j, "low", L, p.dims,
                    [](const Legislator& l) -> const std::vector<double>& { return l.low; });
        byDimension(j, "high", L, p.dims,
                    [](const Legislator& l) -> const std::vector<double>& { return l.high; });
        j.column("replicates", L, [](const Legislator& l) { return l.replicates; });
    }
    j.close('}');

    const auto& R = p.rollCalls;
    j.key("rollCalls");
    j.open('{');
    j.column("id", R, [](const RollCall& r) { return r.id; });
    j.column("yeas", R, [](const RollCall& r) { return r.yeas; });
    j.column("nays", R, [](const RollCall& r) { return r.nays; });
    j.column("errors", R, [](const RollCall& r) { return r.errors; });
    j.column("pre", R, [](const RollCall& r) { return r.pre; });
    j.column("mid", R, [](const RollCall& r) { return r.midpoint; });
    if (p.dims > 1)
        byDimension(j, "normal", R, p.dims,
                    [](const RollCall& r) -> const std::vector<double>& { return r.normal; });
    j.column("below", R, [](const RollCall& r) { return r.codeBelow; });
    j.column("above", R, [](const RollCall& r) { return r.codeAbove; });
    j.close('}');
    j.close('}');
    return std::move(j.out);
}

std::string renderPage(const PageData& page) {
    static constexpr std::string_view slot = "{{ZELK_DATA}}";
    const std::string_view t = kPageTemplate;
    const size_t at = t.find(slot);
    std::string out;
    if (at == std::string_view::npos) return std::string(t);
    const std::string json = pageJson(page);
    out.reserve(t.size() + json.size());
    out.append(t.substr(0, at));
    out += json;
    out.append(t.substr(at + slot.size()));
    return out;
}

}  // namespace zelk::report
