// The lists the one-dimensional passes (the start and the sharpening) hand to zav1pt:
// votes mapped by vote::lineCode (yea, nay or noneInList) in line order, closed by a
// sentinel.
#pragma once

#include <cstdint>

#include "base/tolerances.hpp"
#include "base/vote_codes.hpp"
#include "cutpoint/cutpoint.hpp"

namespace zelk {

// The list the one-dimensional passes hand to zav1pt for one roll call: the
// legislators with a yea or a nay, in line order (places[k] is the position of
// place k, order[k] its legislator), then a sentinel 0.01 above the last of them,
// coded vote::noneInList, in the error matrix's spare row n, so that a cut above
// everyone exists. codeOf(legislator) gives the mapped vote (vote::lineCode). The tables x, v and l
// hold at least n + 1 entries.
template <class CodeOf>
CutpointList voterList(int n, const int* order, const float* places, CodeOf codeOf, float* x,
                       int* v, int* l) {
    int m = 0;
    for (int k = 0; k < n; ++k) {
        const int leg = order[k];
        const int code = codeOf(leg);
        if (code != vote::yea && code != vote::nay) continue;
        x[m] = places[k];
        v[m] = code;
        l[m] = leg;
        ++m;
    }
    x[m] = static_cast<float>(static_cast<double>(x[m - 1]) + static_cast<double>(sentinelOffset));
    v[m] = vote::noneInList;
    l[m] = n;
    return {x, v, l, m + 1};
}

}  // namespace zelk
