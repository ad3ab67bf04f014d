// The error count of one roll call's best cut under every order of a window of
// neighbours, without refitting the whole line: what the sharpening weighs.
#pragma once

#include <cstdint>

namespace zelk {

// What the orders of one window cannot change for one roll call. The best cut's
// error count along a line depends only on the sequence of counted votes (1 yea,
// 6 nay) in line order: the cut after c of them misclassifies, under (1 below, 6
// above), E(c) = nays among the first c + yeas after them, and under (6, 1) the
// other total - E(c); the fewer of min E and total - max E is the count. Reordering
// the legislators of a window changes E only at the cuts between two of the
// window's own voters; every other cut sees the window's votes all on one side.
struct WindowSummary {
    int total = 0;   // counted votes on the roll call
    int base = 0;    // E at the cut just below the window's first voter
    int outMin = 0;  // min and max of E over the cuts outside the window
    int outMax = 0;
    int voters = 0;  // counted votes inside the window
};

// The summary of one roll call. codeAt(k) gives the mapped vote (1, 6 or anything
// else, not counted) of the legislator at place k (0..n-1); the window holds places
// offset..offset+p-1.
template <class CodeAt>
WindowSummary summarizeWindow(int n, int offset, int p, CodeAt codeAt) {
    // One scan, without branches on the votes: f is E less the yea count (E at the
    // cut below everyone is the yea count; each yea passed lowers E, each nay
    // raises it), so its extremes can be taken before the yea count is known. A
    // place without a counted vote leaves f, and so its extremes, as they were.
    int yeas = 0, total = 0, f = 0, fMin = 0, fMax = 0, voters = 0;
    auto pass = [&](int k) {
        const int c = codeAt(k);
        const int yea = c == 1, nay = c == 6;
        yeas += yea;
        total += yea + nay;
        f += nay - yea;
        return yea + nay;
    };
    for (int k = 0; k < offset; ++k) {
        pass(k);
        fMin = f < fMin ? f : fMin;
        fMax = f > fMax ? f : fMax;
    }
    const int fBase = f;
    for (int k = offset; k < offset + p; ++k) voters += pass(k);
    // The cut after the window's last voter is outside it whatever the order.
    fMin = f < fMin ? f : fMin;
    fMax = f > fMax ? f : fMax;
    for (int k = offset + p; k < n; ++k) {
        pass(k);
        fMin = f < fMin ? f : fMin;
        fMax = f > fMax ? f : fMax;
    }
    WindowSummary s;
    s.total = total;
    s.base = yeas + fBase;
    s.outMin = yeas + fMin;
    s.outMax = yeas + fMax;
    s.voters = voters;
    return s;
}

// The best cut's error count when the window's places hold the votes
// windowCodes[0..p-1] in that order (a permutation of the window's own votes).
inline int windowErrors(const WindowSummary& s, const int8_t* windowCodes, int p) {
    int lo = s.outMin, hi = s.outMax;
    int e = s.base;
    int seen = 0;
    for (int m = 0; m < p && seen + 1 < s.voters; ++m) {
        const int c = windowCodes[m];
        if (c == 1)
            --e;
        else if (c == 6)
            ++e;
        else
            continue;
        ++seen;
        if (e < lo) lo = e;
        if (e > hi) hi = e;
    }
    return lo < s.total - hi ? lo : s.total - hi;
}

}  // namespace zelk
