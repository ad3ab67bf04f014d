#include "report/page_data.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>

namespace zelk::report {

extern const std::string_view kPageTemplate;  // report_page.html, embedded at build time

namespace {

// The colours and marker shapes of the parties: the Okabe-Ito colours (without the
// yellow, too faint on white) and a red for Republicans, each with its own marker
// shape so that the parties differ in two ways. The first three are the usual ones
// of the two US parties and of independents.
struct Style {
    const char* colour;
    const char* shape;
};
constexpr Style kPalette[] = {
    {"#0072B2", "circle"},  {"#C8102E", "square"},        {"#009E73", "triangle"},
    {"#E69F00", "diamond"}, {"#CC79A7", "triangle-down"}, {"#56B4E9", "plus"},
    {"#000000", "cross"},
};
constexpr int kPaletteSize = static_cast<int>(sizeof kPalette / sizeof kPalette[0]);
constexpr Style kOther = {"#999999", "circle"};
constexpr Style kNoParty = {"#4D4D4D", "circle"};

// The parties every reader knows by colour: by name (any case, the usual short
// forms) or by the archive's party code. Returns the palette entry, or -1.
int knownParty(const std::string& label) {
    std::string s;
    for (char c : label)
        if (c != '.') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, int> known[] = {
        {"democrat", 0}, {"democratic", 0}, {"democratic party", 0}, {"dem", 0}, {"d", 0},
        {"100", 0},      {"republican", 1}, {"republican party", 1}, {"rep", 1}, {"r", 1},
        {"gop", 1},      {"200", 1},        {"independent", 2},      {"ind", 2}, {"i", 2},
        {"328", 2},
    };
    for (const auto& [name, entry] : known)
        if (s == name) return entry;
    return -1;
}

// The names of the archive's party codes that are known without its parties table.
const char* codeName(const std::string& label) {
    if (label == "100") return "Democrat";
    if (label == "200") return "Republican";
    if (label == "328") return "Independent";
    return nullptr;
}

// FNV-1a of the lower-case label: the palette entry a party takes on every page
// when it is free.
int hashedEntry(const std::string& label) {
    uint32_t h = 2166136261u;
    for (char c : label) {
        h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        h *= 16777619u;
    }
    return static_cast<int>(h % static_cast<uint32_t>(kPaletteSize));
}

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

    // A column of the legislator or roll-call table: one value per row, `get` a
    // member of the row or a function of it.
    template <class Rows, class Get>
    void column(std::string_view k, const Rows& rows, Get get) {
        key(k);
        open('[');
        for (const auto& r : rows) {
            sep();
            value(std::invoke(get, r));
        }
        close(']');
    }

  private:
    bool fresh_ = true, afterKey_ = false;
};

// An array `k` of one object per item of `list`, whose fields `fields` writes.
template <class List, class Fields>
void objects(Json& j, std::string_view k, const List& list, Fields fields) {
    j.key(k);
    j.open('[');
    for (const auto& item : list) {
        j.open('{');
        fields(item);
        j.close('}');
    }
    j.close(']');
}

void fitLines(Json& j, std::string_view k, const std::vector<FitLine>& lines) {
    objects(j, k, lines, [&](const FitLine& f) {
        j.field("pass", f.pass);
        j.field("iteration", f.iteration);
        j.field("errors", f.errors);
        j.field("votes", f.votes);
        j.field("classification", f.classification);
        j.field("apre", f.apre);
    });
}

void dropped(Json& j, std::string_view k, const std::vector<Dropped>& list) {
    objects(j, k, list, [&](const Dropped& d) {
        j.field("id", d.id);
        j.field("reason", d.reason);
    });
}

// Coordinates or normals by dimension: one array per dimension, one value per row.
template <class Rows, class Get>
void byDimension(Json& j, std::string_view k, const Rows& rows, int dims, Get get) {
    j.key(k);
    j.open('[');
    for (int d = 0; d < dims; ++d) {
        j.open('[');
        for (const auto& r : rows) {
            const std::vector<double>& v = std::invoke(get, r);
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
        // No party's colour for a run without parties, so that no one reads one in.
        page.parties.push_back({"all", "", static_cast<int>(page.legislators.size()),
                                kNoParty.colour, kNoParty.shape});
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
    // The known parties take their own entries first, then the others in order of
    // size the entry their name hashes to, or the next free one.
    std::vector<int> entry(static_cast<size_t>(named), -1);
    std::vector<bool> taken(kPaletteSize, false);
    for (int k = 0; k < named; ++k) {
        const int e = knownParty(order[static_cast<size_t>(k)].first);
        if (e >= 0 && !taken[static_cast<size_t>(e)]) {
            entry[static_cast<size_t>(k)] = e;
            taken[static_cast<size_t>(e)] = true;
        }
    }
    for (int k = 0; k < named; ++k) {
        if (entry[static_cast<size_t>(k)] >= 0) continue;
        int e = hashedEntry(order[static_cast<size_t>(k)].first);
        while (taken[static_cast<size_t>(e)]) e = (e + 1) % kPaletteSize;
        entry[static_cast<size_t>(k)] = e;
        taken[static_cast<size_t>(e)] = true;
    }
    for (int k = 0; k < named; ++k) {
        const auto& [label, count] = order[static_cast<size_t>(k)];
        const Style& st = kPalette[entry[static_cast<size_t>(k)]];
        index[label] = k;
        const char* name = codeName(label);
        page.parties.push_back(
            {name ? name : label, name ? label : std::string(), count, st.colour, st.shape});
    }
    if (needOther) {
        int rest = 0;
        for (size_t k = static_cast<size_t>(named); k < order.size(); ++k) {
            index[order[k].first] = named;
            rest += order[k].second;
        }
        page.parties.push_back({"other", "", rest, kOther.colour, kOther.shape});
    }
    for (size_t i = 0; i < page.legislators.size() && i < labels.size(); ++i)
        page.legislators[i].party = index[labels[i]];
}

std::string readableDate(const std::string& header) {
    static const char* const months[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                         "MAY",       "JUNE",     "JULY",     "AUGUST",
                                         "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
    int day = 0, year = 0, h = 0, m = 0, sec = 0, hundredths = 0;
    char month[16] = {0};
    char end = 0;
    const int n = std::sscanf(header.c_str(), " %d %15s %d %d.%d.%d.%d%c", &day, month, &year, &h,
                              &m, &sec, &hundredths, &end);
    std::string word(month);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int mi = -1;
    for (int k = 0; k < 12; ++k)
        if (word == months[k]) mi = k;
    if (n < 7 || mi < 0 || day < 1 || day > 31 || h > 23 || m > 59 || sec > 60) {
        size_t a = header.find_first_not_of(' ');
        size_t b = header.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : header.substr(a, b - a + 1);
    }
    std::string name = months[mi];
    for (size_t k = 1; k < name.size(); ++k)
        name[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[k])));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %s %d, %02d:%02d:%02d", day, name.c_str(), year, h, m, sec);
    return buf;
}

std::string ordinal(const std::string& number) {
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return number;
    const int last2 = std::atoi(number.substr(number.size() >= 2 ? number.size() - 2 : 0).c_str());
    const int last = last2 % 10;
    const char* suffix = last2 >= 11 && last2 <= 13 ? "th"
                         : last == 1                ? "st"
                         : last == 2                ? "nd"
                         : last == 3                ? "rd"
                                                    : "th";
    return number + suffix;
}

std::string fixedDecimals(double v, int decimals) {
    if (!std::isfinite(v)) return "\xe2\x80\x93";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // A value that rounds to zero is zero, whichever side it came from.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::string pageJson(const PageData& p) {
    Json j;
    j.out.reserve(64 * p.legislators.size() +
                  (40 + 8 * static_cast<size_t>(p.dims)) * p.rollCalls.size() + 4096);
    j.open('{');
    j.field("title", p.title);
    j.field("date", p.date);
    j.field("seed", p.seed);
    // Lists of names and values, each pair an array of two strings.
    for (const auto& [k, list] : {std::pair{"settings", &p.settings},
                                  std::pair{"formats", &p.formats}, std::pair{"made", &p.made}}) {
        j.key(k);
        j.open('[');
        for (const auto& [name, value] : *list) {
            j.open('[');
            j.sep();
            j.str(name);
            j.sep();
            j.str(value);
            j.close(']');
        }
        j.close(']');
    }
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
    objects(j, "parties", p.parties, [&](const Party& party) {
        j.field("label", party.label);
        j.field("code", party.code);
        j.field("count", party.count);
        j.field("colour", party.colour);
        j.field("shape", party.shape);
    });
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
    j.column("id", L, &Legislator::id);
    j.column("name", L, &Legislator::name);
    j.column("state", L, &Legislator::state);
    j.column("district", L, &Legislator::district);
    j.column("party", L, &Legislator::party);
    byDimension(j, "x", L, p.dims, &Legislator::coords);
    j.column("errors", L, &Legislator::errors);
    j.column("votes", L, &Legislator::votes);
    j.column("rate", L, &Legislator::rate);
    if (p.bootstrap) {
        byDimension(j, "low", L, p.dims, &Legislator::low);
        byDimension(j, "high", L, p.dims, &Legislator::high);
        j.column("replicates", L, &Legislator::replicates);
    }
    j.close('}');

    const auto& R = p.rollCalls;
    j.key("rollCalls");
    j.open('{');
    j.column("id", R, &RollCall::id);
    j.column("yeas", R, &RollCall::yeas);
    j.column("nays", R, &RollCall::nays);
    j.column("errors", R, &RollCall::errors);
    j.column("pre", R, &RollCall::pre);
    j.column("mid", R, &RollCall::midpoint);
    if (p.dims > 1) byDimension(j, "normal", R, p.dims, &RollCall::normal);
    j.column("below", R, &RollCall::codeBelow);
    j.column("above", R, &RollCall::codeAbove);
    // What the roll-call key table tells of each vote, only where it tells it.
    const auto any = [&](std::string RollCall::*f) {
        return std::any_of(R.begin(), R.end(), [&](const RollCall& r) { return !(r.*f).empty(); });
    };
    for (const auto& [k, f] :
         {std::pair{"date", &RollCall::date}, std::pair{"bill", &RollCall::bill},
          std::pair{"question", &RollCall::question},
          std::pair{"description", &RollCall::description}})
        if (any(f)) j.column(k, R, f);
    j.close('}');
    j.close('}');
    return std::move(j.out);
}

std::string htmlText(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u >= 0x80) {
            const size_t n = utf8Length(s, i);
            out += n == 0 ? std::string_view("\xEF\xBF\xBD") : s.substr(i, n);
            i += n == 0 ? 1 : n;
            continue;
        }
        switch (s[i]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += u < 0x20 ? ' ' : s[i];
        }
        ++i;
    }
    return out;
}

std::string renderPage(const PageData& page) {
    // The title is in the page's head as text, so that the browser's tab shows it
    // before the script runs; the data goes into its script element.
    const std::pair<std::string_view, std::string> slots[] = {
        {"{{ZELK_TITLE}}", htmlText(page.title)}, {"{{ZELK_DATA}}", pageJson(page)}};
    const std::string_view t = kPageTemplate;
    std::string out;
    out.reserve(t.size() + slots[1].second.size() + 2 * slots[0].second.size());
    size_t from = 0;
    for (;;) {
        // The next slot of either kind.
        size_t at = std::string_view::npos;
        const std::pair<std::string_view, std::string>* which = nullptr;
        for (const auto& slot : slots) {
            const size_t k = t.find(slot.first, from);
            if (k < at) at = k, which = &slot;
        }
        if (!which) break;
        out.append(t.substr(from, at - from));
        out += which->second;
        from = at + which->first.size();
    }
    out.append(t.substr(from));
    return out;
}

}  // namespace zelk::report
