#pragma once
// One field of a CSV table as every table zelk writes holds it (RFC 4180): as it is,
// or in double quotes with each quote doubled when it holds a comma, a quote or a line
// end, or begins or ends with a blank that a reader might trim.

#include <string>
#include <string_view>

namespace zelk {

inline bool csvFieldNeedsQuotes(std::string_view f) {
    return f.find_first_of(",\"\r\n") != std::string_view::npos ||
           (!f.empty() && (f.front() == ' ' || f.back() == ' '));
}

inline std::string csvField(std::string_view f) {
    if (!csvFieldNeedsQuotes(f)) return std::string(f);
    std::string q = "\"";
    for (char c : f) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace zelk
