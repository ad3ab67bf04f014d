// rsort, the one sort of the system: every ordering of legislators, roll calls and
// candidate cuts goes through it.
#include "base/rsort.hpp"

namespace zelk {

// Positions are 1-based and the control flow is kept as jumps between the stages of
// the sort: equal keys must end up in exactly the order this sequence leaves them,
// so no stage may be reordered or merged.
void rsort(float* keys, int n, int* companions) {
    if (n <= 0) return;
    auto key = [keys](int p) -> float& { return keys[p - 1]; };
    auto comp = [companions](int p) -> int& { return companions[p - 1]; };

    // The larger part of every split is pushed, so the depth stays below log2(n).
    int stackLow[64];
    int stackHigh[64];
    int depth = 0;

    int i = 1;
    int j = n;
    float r = 0.375f;
    int k = 0;
    int l = 0;
    int p = 0;
    float t = 0.0f;
    int c = 0;
    // The pivot (key t, companion c at position p) trades places with position q,
    // and t and c follow what is now at p.
    auto exchangeWithPivot = [&](int q) {
        key(p) = key(q);
        key(q) = t;
        comp(p) = comp(q);
        comp(q) = c;
        t = key(p);
        c = comp(p);
    };

nextFraction:  // the pivot fraction moves one place along its cycle
    if (i == j) goto popSegment;
    if (r <= 0.5898437f) {
        r = static_cast<float>(static_cast<double>(r) + 0.0390625);
    } else {
        r = static_cast<float>(static_cast<double>(r) - 0.21875);
    }

partition:  // median of three at the pivot position
    k = i;
    p = i + static_cast<int>(static_cast<double>(r) * (j - i));
    t = key(p);
    c = comp(p);
    if (key(i) > t) exchangeWithPivot(i);
    l = j;
    if (key(j) < t) {
        exchangeWithPivot(j);
        if (key(i) > t) exchangeWithPivot(i);
    }

scan:  // from the right for a key not above the pivot
    --l;
    while (key(l) > t) --l;
    // From the left for a key not below the pivot.
    ++k;
    while (key(k) < t) ++k;
    // Exchange the two unless they are equal, and scan on.
    if (k <= l) {
        if (key(l) != key(k)) {
            const float tk = key(l);
            key(l) = key(k);
            key(k) = tk;
            const int ck = comp(l);
            comp(l) = comp(k);
            comp(k) = ck;
        }
        goto scan;
    }
    // Push the larger part, go on with the smaller.
    if (l - i > j - k) {
        stackLow[depth] = i;
        stackHigh[depth] = l;
        ++depth;
        i = k;
    } else {
        stackLow[depth] = k;
        stackHigh[depth] = j;
        ++depth;
        j = l;
    }
    goto chooseMethod;

popSegment:
    if (depth == 0) return;
    --depth;
    i = stackLow[depth];
    j = stackHigh[depth];

chooseMethod:  // long segments are partitioned, short ones sorted by insertion
    if (j - i >= 11) goto partition;
    if (i == 1) goto nextFraction;
    --i;

    // Straight insertion, key(i) of the left neighbour as sentinel. A key that is not
    // a number breaks the partitions' promise that everything left of a segment is no
    // greater than what is in it, so the scan also stops at the table's first place:
    // for keys that are all numbers the sentinel stops it first, and the order is
    // the same.
    for (;;) {
        ++i;
        if (i == j) goto popSegment;
        t = key(i + 1);
        c = comp(i + 1);
        if (key(i) <= t) continue;
        k = i;
        do {
            key(k + 1) = key(k);
            comp(k + 1) = comp(k);
            --k;
        } while (k >= 1 && t < key(k));
        key(k + 1) = t;
        comp(k + 1) = c;
    }
}

}  // namespace zelk
