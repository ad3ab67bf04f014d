#include "base/rsort.hpp"

namespace zelk {

// The procedure is followed step for step (positions 1-based, as in its
// description): equal keys must end up in exactly the order it leaves them.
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

step2:
    if (i == j) goto step8;
    if (r <= 0.5898437f) {
        r = static_cast<float>(static_cast<double>(r) + 0.0390625);
    } else {
        r = static_cast<float>(static_cast<double>(r) - 0.21875);
    }

step3:
    k = i;
    p = i + static_cast<int>(static_cast<double>(r) * (j - i));
    t = key(p);
    c = comp(p);
    if (key(i) > t) {
        key(p) = key(i);
        key(i) = t;
        comp(p) = comp(i);
        comp(i) = c;
        t = key(p);
        c = comp(p);
    }
    l = j;
    if (key(j) < t) {
        key(p) = key(j);
        key(j) = t;
        comp(p) = comp(j);
        comp(j) = c;
        t = key(p);
        c = comp(p);
        if (key(i) > t) {
            key(p) = key(i);
            key(i) = t;
            comp(p) = comp(i);
            comp(i) = c;
            t = key(p);
            c = comp(p);
        }
    }

step4:
    --l;
    while (key(l) > t) --l;
    // step 5
    ++k;
    while (key(k) < t) ++k;
    // step 6
    if (k <= l) {
        if (key(l) != key(k)) {
            const float tk = key(l);
            key(l) = key(k);
            key(k) = tk;
            const int ck = comp(l);
            comp(l) = comp(k);
            comp(k) = ck;
        }
        goto step4;
    }
    // step 7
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
    goto step9;

step8:
    if (depth == 0) return;
    --depth;
    i = stackLow[depth];
    j = stackHigh[depth];

step9:
    if (j - i >= 11) goto step3;
    if (i == 1) goto step2;
    --i;

    // step 10: straight insertion, key(i) of the left neighbour as sentinel.
    for (;;) {
        ++i;
        if (i == j) goto step8;
        t = key(i + 1);
        c = comp(i + 1);
        if (key(i) <= t) continue;
        k = i;
        do {
            key(k + 1) = key(k);
            comp(k + 1) = comp(k);
            --k;
        } while (t < key(k));
        key(k + 1) = t;
        comp(k + 1) = c;
    }
}

}  // namespace zelk
