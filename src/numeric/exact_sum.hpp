// The double sum of single-precision values in any order, where the order cannot
// change it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zelk {

// True when every partial sum of v[0..n-1], added in double in any order, is exact:
// the values are then integer multiples of the unit of the smallest non-zero one,
// and the sums stay below 2^53 such units. Writes the sum (the sum in legislator
// order from +0 gives the same double, and so does any other order from +0). False
// for an infinity or a NaN, or when the magnitudes spread too far for n values.
//
// A finite float with exponent field E (1 for a subnormal) is a multiple of
// 2^(E - 150) below 2^(E - 126); n such values sum to less than n 2^(Emax - 126),
// which is below 2^53 units of 2^(Emin - 150) when Emax - Emin + log2(n) <= 29.
[[gnu::always_inline]] inline bool exactSumOf(const float* v, int n, double& sum) {
    constexpr int lanes = 8;
    double acc[lanes] = {};
    uint32_t lowest = 255, highest = 1;
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (int l = 0; l < lanes; ++l) {
            uint32_t u;
            std::memcpy(&u, v + i + l, sizeof u);
            const uint32_t field = std::max((u >> 23) & 0xffu, 1u);
            lowest = std::min(lowest, (u & 0x7fffffffu) != 0 ? field : 255u);
            highest = std::max(highest, (u >> 23) & 0xffu);
            acc[l] += v[i + l];
        }
    }
    for (; i < n; ++i) {
        uint32_t u;
        std::memcpy(&u, v + i, sizeof u);
        const uint32_t field = std::max((u >> 23) & 0xffu, 1u);
        lowest = std::min(lowest, (u & 0x7fffffffu) != 0 ? field : 255u);
        highest = std::max(highest, (u >> 23) & 0xffu);
        acc[0] += v[i];
    }
    if (highest == 255) return false;
    int logN = 0;
    while ((1LL << logN) < n) ++logN;
    if (lowest != 255 && static_cast<int>(highest) - static_cast<int>(lowest) + logN > 29) {
        return false;
    }
    double s = 0.0;
    for (int l = 0; l < lanes; ++l) s += acc[l];
    sum = s;
    return true;
}

}  // namespace zelk
