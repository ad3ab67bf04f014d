// The lists the one-dimensional passes (the start and the sharpening) hand to zav1pt:
// votes mapped to 1, 6 or 9 in line order, closed by a sentinel.
#pragma once

#include <cstdint>

#include "base/tolerances.hpp"
#include "cutpoint/cutpoint.hpp"

namespace zelk {

// The code a vote takes in the one-dimensional passes: 1-3 yea (1), 4-6 nay (6),
// anything else no vote (9).
inline int lineCode(int32_t code) {
    if (code >= 1 && code <= 3) return 1;
    if (code >= 4 && code <= 6) return 6;
    return 9;
}

// The list the one-dimensional passes hand to zav1pt for one roll call: the
// legislators with a yea or a nay, in line order (places[k] is the position of
// place k, order[k] its legislator), then a sentinel 0.01 above the last of them,
// coded 9, in the error matrix's spare row n, so that a cut above everyone exists.
// codeOf(legislator) gives the mapped vote (1, 6 or 9). The tables x, v and l hold
// at least n + 1 entries.
template <class CodeOf>
CutpointList voterList(int n, const int* order, const float* places, CodeOf codeOf, float* x,
                       int* v, int* l) {
    int m = 0;
    for (int k = 0; k < n; ++k) {
        const int leg = order[k];
        const int code = codeOf(leg);
        if (code != 1 && code != 6) continue;
        x[m] = places[k];
        v[m] = code;
        l[m] = leg;
        ++m;
    }
    x[m] = static_cast<float>(static_cast<double>(x[m - 1]) + static_cast<double>(sentinelOffset));
    v[m] = 9;
    l[m] = n;
    return {x, v, l, m + 1};
}

}  // namespace zelk
