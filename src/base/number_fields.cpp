// The number fields of the record formats: writing Iw and Fw.d, reading them back.
#include "base/number_fields.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/format_nodes.hpp"

namespace zelk::formatting {

namespace {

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

}  // namespace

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

namespace {

// The exact decimal expansion of a double has at most 309 digits before the point
// and 1074 after it.
constexpr int maxIntegerDigits = 309;
constexpr int maxFractionDigits = 1074;

// A real rounded to d decimals: the digits before the point (none when the
// integer part is zero), then up to 1074 digits after it (a double has no more);
// the remaining decimals up to d are zeros.
struct RoundedReal {
    char digits[maxIntegerDigits + maxFractionDigits + 8];
    int intLen = 0;
    int fracLen = 0;
    bool negative = false;
};

// Rounds the exact value of x to d decimals, half away from zero.
void roundReal(double x, int d, RoundedReal& r) {
    const double a = std::fabs(x);
    const bool single =
        a <= std::numeric_limits<float>::max() && static_cast<double>(static_cast<float>(a)) == a;
    if (d <= 12 && single) {
        // For a single, a * 10^d is exact in double: 24 significant bits times 5^d
        // (at most 28 bits for d <= 12) fit in 53, and std::round breaks ties away
        // from zero.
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
    // "%.1074f" prints the exact decimal expansion of any double without rounding.
    char buf[maxIntegerDigits + maxFractionDigits + 8];
    const int len = std::snprintf(buf, sizeof buf, "%.*f", maxFractionDigits, a);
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

}  // namespace

// Fw.d into w characters at p.
void writeReal(char* p, int w, int d, double x) {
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

}  // namespace zelk::formatting
