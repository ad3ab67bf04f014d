// The error count of one roll call's best cut under every order of a window of
// neighbours, without refitting the whole line: what the sharpening weighs.
#pragma once

#include <cstdint>

#include "base/limits.hpp"
#include "base/vote_codes.hpp"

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

// The summary kept up as the window slides one place at a time along one roll
// call's votes in place order (row[0..n-1]), so that each window costs O(p) instead
// of a scan of the line. With f the count E less the yea count at a cut
// (a prefix sum of +1 per nay and -1 per yea), the cuts outside the window at
// offset o are the cuts before places 0..o and those before places o+p..n (n: the
// cut after everyone). The first part is carried forward; the second comes from
// suffix extremes computed for a block of offsets at a time. Reordering the
// legislators inside a window leaves f unchanged at every cut outside that window,
// so both stay valid as long as the places that change between two windows all lie
// inside the earlier one; otherwise the caller restarts.
struct SlidingWindow {
    int yeas = 0, total = 0;
    int f = 0;               // f at the cut before place `offset`
    int fMin = 0, fMax = 0;  // extremes of f over the cuts before places 0..offset
};

inline int voteStep(int c) {
    return (c == vote::nay) - (c == vote::yea);
}

// The state at `offset`, from a scan of the whole row.
inline SlidingWindow restartWindow(const int8_t* row, int n, int offset) {
    SlidingWindow w;
    for (int k = 0; k < n; ++k) {
        const int c = row[k];
        w.yeas += c == vote::yea;
        w.total += (c == vote::yea) + (c == vote::nay);
    }
    for (int k = 0; k < offset; ++k) {
        w.f += voteStep(row[k]);
        w.fMin = w.f < w.fMin ? w.f : w.fMin;
        w.fMax = w.f > w.fMax ? w.f : w.fMax;
    }
    return w;
}

// From the window at offset - 1 to the one at offset.
inline void slideWindow(SlidingWindow& w, const int8_t* row, int offset) {
    w.f += voteStep(row[offset - 1]);
    w.fMin = w.f < w.fMin ? w.f : w.fMin;
    w.fMax = w.f > w.fMax ? w.f : w.fMax;
}

// Suffix extremes of f over the cuts before places k..n, for k = from..from+count-1
// (from + count <= n), into sMin[k - from] and sMax[k - from].
inline void suffixExtremes(const SlidingWindow& w, const int8_t* row, int n, int from, int count,
                           int* sMin, int* sMax) {
    int f = w.total - 2 * w.yeas;  // f after everyone: nays less yeas
    int lo = f, hi = f;
    for (int k = n - 1; k >= from; --k) {
        f -= voteStep(row[k]);
        lo = f < lo ? f : lo;
        hi = f > hi ? f : hi;
        if (k < from + count) {
            sMin[k - from] = lo;
            sMax[k - from] = hi;
        }
    }
}

// The summary of the window at the state's offset from the suffix extremes of the
// cuts before places offset+p..n.
inline WindowSummary slidingSummary(const SlidingWindow& w, const int8_t* row, int offset, int p,
                                    int suffixMin, int suffixMax) {
    WindowSummary s;
    s.total = w.total;
    s.base = w.yeas + w.f;
    s.outMin = w.yeas + (w.fMin < suffixMin ? w.fMin : suffixMin);
    s.outMax = w.yeas + (w.fMax > suffixMax ? w.fMax : suffixMax);
    for (int k = offset; k < offset + p; ++k)
        s.voters += (row[k] == vote::yea) + (row[k] == vote::nay);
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
        if (c == vote::yea)
            --e;
        else if (c == vote::nay)
            ++e;
        else
            continue;
        ++seen;
        if (e < lo) lo = e;
        if (e > hi) hi = e;
    }
    return lo < s.total - hi ? lo : s.total - hi;
}

// The window's own part of windowErrors depends only on the order and on the
// pattern of votes in the window (each place yea, nay or neither): the extremes of
// E - base over the cuts between the window's voters. A pattern is numbered
// sum code3(c_m) 3^m over the window's places m (yea 0, nay 1, other 2), so a
// window of p places has 3^p patterns.
inline constexpr int windowPatterns = 243;  // 3^5, the widest window
static_assert(windowPatterns == 3 * 3 * 3 * 3 * 3 && sharpenWindowLimit == 5,
              "a pattern table for every window up to the limit");

inline int windowPattern(const int8_t* codes, int p) {
    int pattern = 0;
    for (int m = p - 1; m >= 0; --m)
        pattern = 3 * pattern + (codes[m] == vote::yea ? 0 : codes[m] == vote::nay ? 1 : 2);
    return pattern;
}

struct PatternExtremes {
    int8_t lo = 0, hi = 0;  // extremes of E - base over the inner cuts
};

// The extremes for every pattern of p places when the window's places hold, in
// order, the votes of places order[0..p-1] - 1 (perm's 1-based numbering), into
// table[0..3^p - 1]. A pattern with fewer than two voters has no inner cut; its
// entry is never read.
inline void patternExtremes(int p, const int* order, PatternExtremes* table) {
    int count = 1;
    for (int m = 0; m < p; ++m) count *= 3;
    for (int pattern = 0; pattern < count; ++pattern) {
        int8_t codes[sharpenWindowLimit];
        int voters = 0;
        for (int m = 0, rest = pattern; m < p; ++m, rest /= 3) {
            const int digit = rest % 3;
            codes[m] = static_cast<int8_t>(digit == 0   ? vote::yea
                                           : digit == 1 ? vote::nay
                                                        : vote::noneInList);
            voters += digit < 2;
        }
        int e = 0, seen = 0, lo = 127, hi = -128;
        for (int m = 0; m < p && seen + 1 < voters; ++m) {
            const int c = codes[order[m] - 1];
            if (c != vote::yea && c != vote::nay) continue;
            e += c == vote::nay ? 1 : -1;
            ++seen;
            lo = e < lo ? e : lo;
            hi = e > hi ? e : hi;
        }
        table[pattern] = {static_cast<int8_t>(lo), static_cast<int8_t>(hi)};
    }
}

// windowErrors for a window with at least two voters, from its pattern's extremes.
inline int windowErrorsFrom(const WindowSummary& s, PatternExtremes x) {
    const int inLo = s.base + x.lo, inHi = s.base + x.hi;
    const int lo = s.outMin < inLo ? s.outMin : inLo;
    const int hi = s.outMax > inHi ? s.outMax : inHi;
    return lo < s.total - hi ? lo : s.total - hi;
}

}  // namespace zelk
