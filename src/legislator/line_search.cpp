// qnvxixj and zav0pt: the best point along one line for a legislator, called by
// the placement for every line it searches.
#include "legislator/line_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/limits.hpp"
#include "base/rsort.hpp"
#include "base/tolerances.hpp"

namespace zelk {

namespace {

// A line whose squared length is at most this is a single point.
constexpr float shortestChord = 0.00001f;
// A vote whose projection changes by at most this along the line never crosses its
// plane.
constexpr float smallestChange = 0.00001f;
// The bits of a roll call's vote side: the vote is recorded and is the code predicted
// below the plane, or the code predicted above it (no bit: it counts nowhere).
constexpr uint8_t votedBelow = 1, votedAbove = 2;

}  // namespace

Chord chordParameters(const float* t1, const float* t2, int nDims) {
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int k = 0; k < nDims; ++k) {
        const double d = static_cast<double>(t2[k]) - t1[k];
        s1 += static_cast<double>(t1[k]) * t1[k];
        s2 += 2.0 * d * t1[k];
        s3 += d * d;
    }
    Chord chord;
    if (s3 <= static_cast<double>(shortestChord)) return chord;
    const float root = static_cast<float>(std::sqrt(std::fabs(s2 * s2 - 4.0 * s3 * (s1 - 1.0))));
    chord.tMax = static_cast<float>((root - s2) / (2.0 * s3));
    chord.tMin = static_cast<float>((-s2 - root) / (2.0 * s3));
    return chord;
}

Zav0ptWorkspace::Zav0ptWorkspace(int capacity)
    : fraction(static_cast<size_t>(std::max(capacity, 1))),
      cut(static_cast<size_t>(std::max(capacity, 1))),
      order(static_cast<size_t>(std::max(capacity, 1))) {}

namespace {

// Two error fractions of one list closer than this are equally good.
constexpr float lineTieTolerance = 0.000001f;

// The choice the two sorts would make, or -1 (see uniqueNearestTie): the ties are
// the fractions within lineTieTolerance of the smallest.
int shortcutChoice(const float* fraction, const float* cut, int n) {
    float best = fraction[0];
    for (int m = 1; m < n; ++m) best = std::min(best, fraction[m]);
    return uniqueNearestTie(
        n,
        [&](int m) {
            return !(static_cast<double>(fraction[m]) - best >
                     static_cast<double>(lineTieTolerance));
        },
        [&](int m) { return cut[m]; });
}

}  // namespace

namespace {

// zav0pt's candidates: every cut and its error fraction into ws.fraction and
// ws.cut, the candidate numbers into ws.order. Returns the counted votes.
int zav0ptCandidates(int n, const float* x, const int* v, Zav0ptWorkspace& ws) {
    float* fraction = ws.fraction.data();
    float* cut = ws.cut.data();
    int* order = ws.order.data();

    // Scanning upwards, the entry at position m - 1 moves from above the cut to below.
    int below1 = 0, below6 = 0, above1 = 0, above6 = 0;
    for (int m = 0; m < n; ++m) {
        if (v[m] == lowerEnd) ++above1;
        if (v[m] == upperEnd) ++above6;
    }
    const int counted = above1 + above6;
    for (int m = 0; m < n; ++m) {
        if (m == 0) {
            cut[0] =
                static_cast<float>(static_cast<double>(x[0]) - static_cast<double>(firstCutOffset));
        } else {
            if (v[m - 1] == lowerEnd) {
                ++below1;
                --above1;
            } else if (v[m - 1] == upperEnd) {
                ++below6;
                --above6;
            }
            cut[m] = static_cast<float>((static_cast<double>(x[m - 1]) + x[m]) * 0.5);
        }
        fraction[m] = static_cast<float>(static_cast<double>(above1 + below6) /
                                         (below1 + below6 + above1 + above6));
        order[m] = m;
    }
    return counted;
}

}  // namespace

float zav0pt(int n, const float* x, const int* v, Zav0ptWorkspace& ws) {
    const int counted = zav0ptCandidates(n, x, v, ws);
    float* fraction = ws.fraction.data();
    float* cut = ws.cut.data();
    if (ws.shortcut && counted > 0) {
        const int chosen = shortcutChoice(fraction, cut, n);
        if (chosen >= 0) return cut[chosen];
    }
    rsort(fraction, n, ws.order.data());
    return cut[nearestTie(fraction, ws.order.data(), n, lineTieTolerance, cut, ws.ties)];
}

namespace {

// True when the runs of equal entries whose codes differ cannot hold zav0pt's
// choice, whatever order they take: every run has identical key bits, and every
// cut inside a run of both codes misclassifies more votes than the best cut outside
// all such runs. A cut inside a run that has a ones (code 1) misclassifies at least
// the count at the run's first cut less a, since each entry that passes below the
// cut changes the count by one, down for a 1 and up for a 6. The counts at all
// other cuts do not depend on the order inside runs.
bool runsCannotDecide(const float* x, const int* v, int n) {
    int count = 0;  // at the current cut: the ones above it and the sixes below it
    for (int m = 0; m < n; ++m) count += v[m] == lowerEnd;
    int bestOutside = count, lowestInside = std::numeric_limits<int>::max();
    for (int s = 0; s < n;) {
        int e = s + 1, ones = v[s] == lowerEnd;
        bool mixed = false;
        while (e < n && x[e] == x[s]) {
            if (std::memcmp(&x[e], &x[s], sizeof(float)) != 0) return false;
            mixed = mixed || v[e] != v[s];
            ones += v[e] == lowerEnd;
            ++e;
        }
        bestOutside = std::min(bestOutside, count);  // the cut below the run
        if (mixed) lowestInside = std::min(lowestInside, count - ones);
        for (int q = s; q < e; ++q) {
            if (v[q] == lowerEnd) --count;
            if (v[q] == upperEnd) ++count;
            if (!mixed && q + 1 < e) bestOutside = std::min(bestOutside, count);
        }
        s = e;
    }
    return lowestInside > bestOutside;
}

}  // namespace

namespace {

// The bucketed cut aims at this many entries a bucket, and takes lists of at least
// shortestBucketedList and at most longestBucketedList entries (below the upper
// bound, two error fractions of one list tie only when their counts are equal).
constexpr int entriesPerBucket = 4;
constexpr int shortestBucketedList = 64;
constexpr int longestBucketedList = 100000;

// The running choice of the bucketed cuts among the candidates they scan: the
// least count, how many candidates share it, and the cut nearest 0 among them
// (unique: no other at the same distance).
struct NearestLeastCut {
    int best = std::numeric_limits<int>::max(), ties = 0;
    float nearest = 0.0f, chosen = 0.0f;
    bool unique = true;

    // The cut of candidate m of a sorted list x: below x[0] for the list's first,
    // halfway between x[m - 1] and x[m] otherwise.
    static float cutAt(const float* x, int m, bool first) {
        return first ? static_cast<float>(static_cast<double>(x[m]) -
                                          static_cast<double>(firstCutOffset))
                     : static_cast<float>((static_cast<double>(x[m - 1]) + x[m]) * 0.5);
    }
    void offer(int e, float at) {
        const float a = std::fabs(at);
        if (e < best) {
            best = e;
            ties = 1;
            nearest = a;
            chosen = at;
            unique = true;
        } else {
            ++ties;
            if (a < nearest) {
                nearest = a;
                chosen = at;
                unique = true;
            } else if (a == nearest) {
                unique = false;
            }
        }
    }
    // True when the choice is the one the two sorts make (see bucketedCut).
    bool settled() const { return ties <= maxTies && unique; }
};

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZELK_BUCKETED_CUT_WIDE 1

bool processorHasAvx512();

// GCC 12's AVX-512 headers pass an undefined vector as the unused merge source of
// the unmasked forms, which -Wmaybe-uninitialized and -Wuninitialized report at
// every use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// The bucketed cut's steps after its range (see bucketedCut, whose result it gives),
// 16 entries or buckets at a time, for lists of fewer than 2^16 entries: a bucket's
// lower and upper ends are counted in the two 16-bit halves of one word; the counts
// at the buckets' first entries are running sums taken 16 buckets at a time; the
// entries of the kept buckets are found by a test on their bucket's bit in a bit
// table (after a test on the range of the kept buckets), and the candidates are
// scanned in the kept buckets alone.
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] bool bucketedCut16(
    const float* entry, int n, const int* entryCode, LineSearchWorkspace& ws, float lo, float scale,
    int buckets, float& cut) {
    int* bucketOf = ws.bucketOf.data();
    uint32_t* halves = ws.bucketHalves.data();
    int* start = ws.bucketStart.data();
    const int paddedBuckets = (buckets + 15) & ~15;
    std::fill(halves, halves + paddedBuckets, 0u);

    // Every entry's bucket, as bucketedCut forms it; the lower ends counted.
    const __m512 low = _mm512_set1_ps(lo), wide = _mm512_set1_ps(scale);
    const __m512 lastBucket = _mm512_set1_ps(static_cast<float>(buckets - 1));
    const __m512i lowerCode = _mm512_set1_epi32(lowerEnd);
    int lowerEnds = 0;
    const int blocked = n - n % 16;
    for (int i = 0; i < blocked; i += 16) {
        const __m512 x = _mm512_loadu_ps(entry + i);
        const __m512 at = _mm512_min_ps(_mm512_mul_ps(_mm512_sub_ps(x, low), wide), lastBucket);
        _mm512_storeu_si512(bucketOf + i, _mm512_cvttps_epi32(at));
        lowerEnds +=
            _mm_popcnt_u32(_mm512_cmpeq_epi32_mask(_mm512_loadu_si512(entryCode + i), lowerCode));
    }
    for (int i = blocked; i < n; ++i) {
        bucketOf[i] =
            static_cast<int>(std::min((entry[i] - lo) * scale, static_cast<float>(buckets - 1)));
        lowerEnds += entryCode[i] == lowerEnd;
    }
    // Without a branch on the code, which follows no pattern.
    for (int i = 0; i < n; ++i) {
        const uint32_t lower = entryCode[i] == lowerEnd;
        halves[bucketOf[i]] += 0x10000u - lower * 0xffffu;
    }

    // The count at every bucket's first entry (the lower ends above it and the upper
    // ends below it), and the least over the buckets that hold an entry.
    const __m512i lowMask = _mm512_set1_epi32(0xffff);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lastLane = _mm512_set1_epi32(15);
    __m512i carry = _mm512_set1_epi32(lowerEnds);
    __m512i leastSoFar = _mm512_set1_epi32(std::numeric_limits<int>::max());
    int firstFilled = -1;
    for (int b = 0; b < paddedBuckets; b += 16) {
        const __m512i h = _mm512_loadu_si512(halves + b);
        const __m512i lowers = _mm512_and_si512(h, lowMask);
        const __m512i delta = _mm512_sub_epi32(_mm512_srli_epi32(h, 16), lowers);
        __m512i sum = delta;  // running sums within the 16, inclusive
        sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 15));
        sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 14));
        sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 12));
        sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 8));
        const __m512i first = _mm512_add_epi32(carry, _mm512_sub_epi32(sum, delta));
        _mm512_storeu_si512(start + b, first);
        const __mmask16 filled = _mm512_test_epi32_mask(h, h);
        leastSoFar = _mm512_mask_min_epi32(leastSoFar, filled, leastSoFar, first);
        if (firstFilled < 0 && filled != 0) firstFilled = b + __builtin_ctz(filled);
        carry = _mm512_add_epi32(carry, _mm512_permutexvar_epi32(lastLane, sum));
    }
    const int least = _mm512_reduce_min_epi32(leastSoFar);

    // The buckets whose bound does not lie above the least count, ascending, each
    // after the bucket before it that holds an entry (for the entry below its first
    // cut); their bits set in the bit table.
    uint32_t* keptBits = ws.keptBits.data();
    int* keptBucket = ws.keptBucket.data();
    const __m512i leastV = _mm512_set1_epi32(least);
    int kept = 0;
    for (int b = 0; b < paddedBuckets; b += 16) {
        const __m512i h = _mm512_loadu_si512(halves + b);
        const __m512i bound =
            _mm512_sub_epi32(_mm512_loadu_si512(start + b), _mm512_and_si512(h, lowMask));
        unsigned holds = _mm512_test_epi32_mask(h, h) & _mm512_cmple_epi32_mask(bound, leastV);
        while (holds != 0) {
            const int c = b + __builtin_ctz(holds);
            holds &= holds - 1;
            int before = c - 1;
            while (before >= 0 && halves[before] == 0) --before;
            if (before >= 0 && (kept == 0 || keptBucket[kept - 1] != before)) {
                keptBucket[kept++] = before;
            }
            keptBucket[kept++] = c;
        }
    }
    for (int k = 0; k < kept; ++k) keptBits[keptBucket[k] >> 5] |= 1u << (keptBucket[k] & 31);
    const int lowestKept = keptBucket[0], highestKept = keptBucket[kept - 1];

    // The kept buckets' entries with their bucket and code as the tag, in list order.
    float* keptEntry = ws.keptEntry.data();
    int* keptTag = ws.keptTag.data();
    const __m512i lowest = _mm512_set1_epi32(lowestKept), highest = _mm512_set1_epi32(highestKept);
    const __m512i wordShift = _mm512_set1_epi32(5), bitMask = _mm512_set1_epi32(31);
    const __m512i one = _mm512_set1_epi32(1);
    int k = 0;
    for (int i = 0; i < blocked; i += 16) {
        const __m512i bv = _mm512_loadu_si512(bucketOf + i);
        const __mmask16 inRange =
            _mm512_cmpge_epi32_mask(bv, lowest) & _mm512_cmple_epi32_mask(bv, highest);
        if (inRange == 0) continue;
        const __m512i words = _mm512_mask_i32gather_epi32(
            zero, inRange, _mm512_srlv_epi32(bv, wordShift), keptBits, 4);
        const __mmask16 take = _mm512_mask_test_epi32_mask(
            inRange, _mm512_srlv_epi32(words, _mm512_and_si512(bv, bitMask)), one);
        _mm512_mask_compressstoreu_ps(keptEntry + k, take, _mm512_loadu_ps(entry + i));
        _mm512_mask_compressstoreu_epi32(
            keptTag + k, take,
            _mm512_add_epi32(_mm512_slli_epi32(bv, 3), _mm512_loadu_si512(entryCode + i)));
        k += _mm_popcnt_u32(take);
    }
    for (int i = blocked; i < n; ++i) {
        const int b = bucketOf[i];
        keptEntry[k] = entry[i];
        keptTag[k] = b * 8 + entryCode[i];
        k += (keptBits[b >> 5] >> (b & 31)) & 1u;
    }
    for (int q = 0; q < kept; ++q) keptBits[keptBucket[q] >> 5] = 0;
    if (!ws.entrySorter.sort(keptEntry, k, keptTag) || !sameWithin(keptEntry, keptTag, k)) {
        return false;
    }

    // The candidates of the buckets whose bound does not lie above the least count.
    NearestLeastCut choice;
    int p = 0;  // of the bucket's first entry in the kept list
    for (int q = 0; q < kept; ++q) {
        const int b = keptBucket[q];
        const uint32_t c = halves[b];
        const int lowers = static_cast<int>(c & 0xffffu);
        const int size = lowers + static_cast<int>(c >> 16);
        const int count = start[b];
        if (count - lowers <= least) {
            int e = count;
            for (int m = p; m < p + size; ++m) {
                if (m > p) e += (keptTag[m - 1] & 7) == upperEnd ? 1 : -1;
                if (e > choice.best) continue;
                choice.offer(e, NearestLeastCut::cutAt(keptEntry, m, b == firstFilled && m == p));
            }
        }
        p += size;
    }
    if (!choice.settled()) return false;
    cut = choice.chosen;
    return true;
}
#pragma GCC diagnostic pop
#endif

// zav0pt's cut on a list of lower and upper ends in any order, found without
// sorting it whole; false when this cannot settle it (the caller then sorts).
//
// The entries are put in buckets by a function of their value that never
// decreases, so every bucket's entries lie below the next bucket's and equal
// values share a bucket. The count at a cut (the lower ends above it and the upper
// ends below it) is then known exactly at every bucket's first entry, whatever the
// order inside the buckets, and inside a bucket it is at least that count less the
// bucket's lower ends. Every count at a bucket's first entry is a count some cut
// has, so a bucket whose bound lies above the smallest of them holds no cut that
// ties for best: with fewer than longestBucketedList entries two fractions tie
// only when their counts are equal (they differ by at least 1/n otherwise, far
// above the tolerance). Only the other buckets, and the bucket before each (for
// the entry below its first cut), are sorted; their order is the one every sort
// gives when their runs of equal values carry identical bits and one code, which is
// checked. The one-scan choice among the tied cuts (at most 101 of them, one
// nearest 0) is then the choice of the two sorts on any order of the whole list.
//
// `within`, when given, is an interval that holds every entry strictly inside, all
// of them coded as ends (qnvxixj's chord); otherwise the range is read from the list.
bool bucketedCut(const float* entry, int n, const int* entryCode, LineSearchWorkspace& ws,
                 const Chord* within, float& cut) {
    if (n < shortestBucketedList || n > longestBucketedList) return false;
    float lo = entry[0], hi = entry[0];
    if (within != nullptr) {
        lo = within->tMin;
        hi = within->tMax;
        if (!(std::fabs(lo) <= std::numeric_limits<float>::max()) ||
            !(std::fabs(hi) <= std::numeric_limits<float>::max())) {
            return false;
        }
    } else {
        int odd = 0;  // a value that is not finite, or a code that is neither end
        for (int i = 0; i < n; ++i) {
            const float x = entry[i];
            const int v = entryCode[i];
            const bool finite = std::fabs(x) <= std::numeric_limits<float>::max();
            odd |= (!finite) | ((v != lowerEnd) & (v != upperEnd));
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        if (odd) return false;
    }
    if (!(lo < hi)) return false;
    const int buckets = std::min(n / entriesPerBucket + 1, static_cast<int>(ws.bucketCount.size()));
    const float scale = static_cast<float>(buckets) / (hi - lo);
    if (!(scale > 0.0f) || !(scale <= std::numeric_limits<float>::max())) return false;
#if defined(ZELK_BUCKETED_CUT_WIDE)
    if (ws.wideVectors && ws.widestVectors && n < 0x10000 && processorHasAvx512()) {
        return bucketedCut16(entry, n, entryCode, ws, lo, scale, buckets, cut);
    }
#endif
    const float lastBucket = static_cast<float>(buckets - 1);

    int* bucketOf = ws.bucketOf.data();
    uint64_t* bucketCount = ws.bucketCount.data();
    uint8_t* kept = ws.bucketKept.data();
    std::fill(bucketCount, bucketCount + buckets, uint64_t{0});
    std::fill(kept, kept + buckets, uint8_t{0});
    for (int i = 0; i < n; ++i) {
        bucketOf[i] = static_cast<int>(std::min((entry[i] - lo) * scale, lastBucket));
    }
    int lowerEnds = 0;
    for (int i = 0; i < n; ++i) {
        const bool lower = entryCode[i] == lowerEnd;
        lowerEnds += lower;
        bucketCount[bucketOf[i]] += lower ? uint64_t{1} : uint64_t{1} << 32;
    }

    // The count at every bucket's first entry, the smallest of them, and the buckets
    // whose bound does not lie above it (with the non-empty bucket before each).
    int least = std::numeric_limits<int>::max();
    int count = lowerEnds;
    for (int b = 0; b < buckets; ++b) {
        const uint64_t c = bucketCount[b];
        if (c == 0) continue;
        least = std::min(least, count);
        count += static_cast<int>(c >> 32) - static_cast<int>(c & 0xffffffffu);
    }
    count = lowerEnds;
    int previous = -1;
    for (int b = 0; b < buckets; ++b) {
        const uint64_t c = bucketCount[b];
        if (c == 0) continue;
        if (count - static_cast<int>(c & 0xffffffffu) <= least) {
            kept[b] = 1;
            if (previous >= 0) kept[previous] = 1;
        }
        count += static_cast<int>(c >> 32) - static_cast<int>(c & 0xffffffffu);
        previous = b;
    }

    // The kept buckets' entries, sorted, with their bucket and code as the tag.
    float* keptEntry = ws.keptEntry.data();
    int* keptTag = ws.keptTag.data();
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const int b = bucketOf[i];
        keptEntry[k] = entry[i];
        keptTag[k] = b * 8 + entryCode[i];
        k += kept[b];
    }
    if (!ws.entrySorter.sort(keptEntry, k, keptTag) || !sameWithin(keptEntry, keptTag, k)) {
        return false;
    }

    // The candidates of the buckets whose bound does not lie above the least count.
    NearestLeastCut choice;
    count = lowerEnds;
    int position = 0;  // of the bucket's first entry in the whole sorted list
    int p = 0;         // in the kept list
    for (int b = 0; b < buckets; ++b) {
        const uint64_t c = bucketCount[b];
        if (c == 0) continue;
        const int size = static_cast<int>(c >> 32) + static_cast<int>(c & 0xffffffffu);
        if (kept[b] && count - static_cast<int>(c & 0xffffffffu) <= least) {
            int e = count;
            for (int q = p; q < p + size; ++q) {
                if (q > p) e += (keptTag[q - 1] & 7) == upperEnd ? 1 : -1;
                if (e > choice.best) continue;
                choice.offer(e, NearestLeastCut::cutAt(keptEntry, q, position + (q - p) == 0));
            }
        }
        if (kept[b]) p += size;
        position += size;
        count += static_cast<int>(c >> 32) - static_cast<int>(c & 0xffffffffu);
    }
    if (!choice.settled()) return false;
    cut = choice.chosen;
    return true;
}

}  // namespace

namespace {

// lineCut, with the chord that holds the entries when the caller has one.
float cutOfEntries(float* entry, int count, int* entryCode, LineSearchWorkspace& ws,
                   const Chord* within) {
    float bucketed = 0.0f;
    if (ws.bucketCut && ws.fastSort && ws.choice.shortcut &&
        bucketedCut(entry, count, entryCode, ws, within, bucketed)) {
        ++ws.bucketedCuts;
        return bucketed;
    }
    if (ws.fastSort && ws.entrySorter.sort(entry, count, entryCode)) {
        if (sameWithin(entry, entryCode, count)) return zav0pt(count, entry, entryCode, ws.choice);
        // Equal entries of both codes in another order than rsort's: the choice
        // is the same when no such run can hold it and the one-scan choice settles
        // it, since every candidate that could tie for best then has the same
        // count and the same cut in either order.
        if (ws.choice.shortcut && runsCannotDecide(entry, entryCode, count)) {
            const int counted = zav0ptCandidates(count, entry, entryCode, ws.choice);
            if (counted > 0) {
                const int chosen =
                    shortcutChoice(ws.choice.fraction.data(), ws.choice.cut.data(), count);
                if (chosen >= 0) return ws.choice.cut[chosen];
            }
        }
        ws.entrySorter.restore(entry, entryCode);
    }
    rsort(entry, count, entryCode);
    return zav0pt(count, entry, entryCode, ws.choice);
}

}  // namespace

float lineCut(float* entry, int count, int* entryCode, LineSearchWorkspace& ws) {
    return cutOfEntries(entry, count, entryCode, ws, nullptr);
}

LineSearchWorkspace::LineSearchWorkspace(int nRollCalls)
    : p1(static_cast<size_t>(std::max(nRollCalls, 1))),
      p2(static_cast<size_t>(std::max(nRollCalls, 1))),
      pointProjection(static_cast<size_t>(std::max(nRollCalls, 1))),
      side(static_cast<size_t>(std::max(nRollCalls, 1))),
      upper(static_cast<size_t>(std::max(nRollCalls, 1))),
      lower(static_cast<size_t>(std::max(nRollCalls, 1))),
      wrong(static_cast<size_t>(std::max(nRollCalls, 1))),
      wrongProjection(static_cast<size_t>(std::max(nRollCalls, 1))),
      entry(static_cast<size_t>(std::max(2 * nRollCalls, 2))),
      entryCode(static_cast<size_t>(std::max(2 * nRollCalls, 2))),
      choice(std::max(2 * nRollCalls, 2)),
      bucketOf(static_cast<size_t>(std::max(2 * nRollCalls, 2))),
      bucketCount(static_cast<size_t>(std::max(2 * nRollCalls, 2) / entriesPerBucket + 1)),
      bucketKept(bucketCount.size()),
      keptEntry(bucketOf.size()),
      keptTag(bucketOf.size()),
      bucketHalves(((bucketCount.size() + 15) & ~size_t{15})),
      bucketStart(bucketHalves.size()),
      keptBits(bucketHalves.size() / 32 + 1),
      keptBucket(bucketHalves.size()),
      entrySorter(std::max(2 * nRollCalls, 2)) {}

void sortLineEntries(float* entry, int count, int* entryCode, LineSearchWorkspace& ws) {
    // The shortcut. The list is only (value, code) pairs, and rsort leaves a
    // sorted rearrangement of them. When every run of equal values has identical
    // bits and one code, all rearrangements that sort the list are the same two
    // arrays, so the radix sort's is rsort's, byte for byte. Otherwise (or with
    // a NaN) the input is restored and rsort decides.
    bool sorted = false;
    if (ws.fastSort && ws.entrySorter.sort(entry, count, entryCode)) {
        sorted = sameWithin(entry, entryCode, count);
        if (!sorted) ws.entrySorter.restore(entry, entryCode);
    }
    if (!sorted) rsort(entry, count, entryCode);
}

namespace {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZELK_LINE_SEARCH_WIDE 1

// The kept ends of 16 roll calls appended to entry and entryCode at `count` in the
// order of the loop in lineSearch (each roll call's upper end, then its lower end):
// an end is kept where the roll call is used and the end lies strictly inside
// (low, high); the kept ends of each 8 roll calls are interleaved and compressed into
// place. Returns the new count.
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt"), gnu::always_inline]] inline int
appendKeptEnds(__mmask16 used, __m512 up, __m512 down, __m512 low, __m512 high, float* entry,
               int* entryCode, int count) {
    const __m512i firstHalf =
        _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i secondHalf =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const __m512i codes = _mm512_setr_epi32(
        upperEnd, lowerEnd, upperEnd, lowerEnd, upperEnd, lowerEnd, upperEnd, lowerEnd, upperEnd,
        lowerEnd, upperEnd, lowerEnd, upperEnd, lowerEnd, upperEnd, lowerEnd);
    const unsigned upKept =
        used & _mm512_cmp_ps_mask(low, up, _CMP_LT_OQ) & _mm512_cmp_ps_mask(up, high, _CMP_LT_OQ);
    const unsigned downKept = used & _mm512_cmp_ps_mask(low, down, _CMP_LT_OQ) &
                              _mm512_cmp_ps_mask(down, high, _CMP_LT_OQ);
    const __mmask16 first = static_cast<__mmask16>(_pdep_u32(upKept & 0xffu, 0x5555u) |
                                                   _pdep_u32(downKept & 0xffu, 0xaaaau));
    const __mmask16 second =
        static_cast<__mmask16>(_pdep_u32(upKept >> 8, 0x5555u) | _pdep_u32(downKept >> 8, 0xaaaau));
    _mm512_storeu_ps(entry + count,
                     _mm512_maskz_compress_ps(first, _mm512_permutex2var_ps(up, firstHalf, down)));
    _mm512_storeu_si512(entryCode + count, _mm512_maskz_compress_epi32(first, codes));
    count += _mm_popcnt_u32(first);
    _mm512_storeu_ps(entry + count, _mm512_maskz_compress_ps(
                                        second, _mm512_permutex2var_ps(up, secondHalf, down)));
    _mm512_storeu_si512(entryCode + count, _mm512_maskz_compress_epi32(second, codes));
    return count + _mm_popcnt_u32(second);
}

// The kept ends of roll calls 0..r-1 (r a multiple of 16) gathered into entry and
// entryCode in the order of the loop in lineSearch (each roll call's upper end, then
// its lower end), 16 roll calls at a time: the same tests on the same values, the
// kept ends of each 8 roll calls interleaved and compressed into place. Returns the
// count.
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] int gatherKeptEnds(
    int r, const uint8_t* side, const float* p1, const float* p2, const float* midpoint,
    const float* upperAt, const float* lowerAt, float tMin, float tMax, float* entry,
    int* entryCode) {
    const __m512 low = _mm512_set1_ps(tMin), high = _mm512_set1_ps(tMax);
    const __m512d least = _mm512_set1_pd(static_cast<double>(smallestChange));
    int count = 0;
    for (int j = 0; j < r; j += 16) {
        const __m128i sides = _mm_loadu_si128(reinterpret_cast<const __m128i*>(side + j));
        const __mmask16 recorded = _mm_test_epi8_mask(sides, sides);
        const __m512 b = _mm512_loadu_ps(p2 + j);
        // !(|p2 - p1| <= smallestChange) in double, and !(p2 == midpoint).
        const __m512d dLow =
            _mm512_abs_pd(_mm512_sub_pd(_mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(p2 + j)),
                                        _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(p1 + j))));
        const __m512d dHigh =
            _mm512_abs_pd(_mm512_sub_pd(_mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(p2 + j + 8)),
                                        _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(p1 + j + 8))));
        const __mmask16 moves = _mm512_kunpackb(_mm512_cmp_pd_mask(dHigh, least, _CMP_NLE_UQ),
                                                _mm512_cmp_pd_mask(dLow, least, _CMP_NLE_UQ));
        const __mmask16 offPlane =
            _mm512_cmp_ps_mask(b, _mm512_loadu_ps(midpoint + j), _CMP_NEQ_UQ);
        const __mmask16 used = recorded & moves & offPlane;
        const __m512 up = _mm512_loadu_ps(upperAt + j), down = _mm512_loadu_ps(lowerAt + j);
        count = appendKeptEnds(used, up, down, low, high, entry, entryCode, count);
    }
    return count;
}

// The projections of 16 normals (rows of D components from n) on the point whose
// components x holds as doubles: each the sum 0 + n0 x0 + n1 x1 + ... in double in
// that order, as projectionOf sums it; the first 8 in low, the next 8 in high.
template <int D>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt"), gnu::always_inline]] inline void
projections16(const float* n, const __m512d* x, __m512d& low, __m512d& high) {
    const __m256i stride = _mm256_setr_epi32(0, D, 2 * D, 3 * D, 4 * D, 5 * D, 6 * D, 7 * D);
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
    const __m256i odd = _mm256_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15);
    low = _mm512_setzero_pd();
    high = _mm512_setzero_pd();
    // Component k of the 16 normals, 8 at a time.
    __m256 part[2][D];
    for (int h = 0; h < 2; ++h) {
        const float* rows = n + 8 * D * h;
        if constexpr (D == 1) {
            part[h][0] = _mm256_loadu_ps(rows);
        } else if constexpr (D == 2) {
            const __m256 a = _mm256_loadu_ps(rows), b = _mm256_loadu_ps(rows + 8);
            part[h][0] = _mm256_permutex2var_ps(a, even, b);
            part[h][1] = _mm256_permutex2var_ps(a, odd, b);
        } else {
            for (int k = 0; k < D; ++k) part[h][k] = _mm256_i32gather_ps(rows + k, stride, 4);
        }
    }
    for (int k = 0; k < D; ++k) {
        low = _mm512_add_pd(low, _mm512_mul_pd(_mm512_maskz_cvtps_pd(0xff, part[0][k]), x[k]));
        high = _mm512_add_pd(high, _mm512_mul_pd(_mm512_maskz_cvtps_pd(0xff, part[1][k]), x[k]));
    }
}

// Which of 16 projections (low: the first 8, high: the next 8, in double) lie
// below and which above their midpoints c[0..15], compared in double.
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt"), gnu::always_inline]] inline void
sidesOfMidpoints16(const float* c, __m512d low, __m512d high, __mmask16& below, __mmask16& above) {
    const __m512d cLow = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(c));
    const __m512d cHigh = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(c + 8));
    below = _mm512_kunpackb(_mm512_cmp_pd_mask(high, cHigh, _CMP_LT_OQ),
                            _mm512_cmp_pd_mask(low, cLow, _CMP_LT_OQ));
    above = _mm512_kunpackb(_mm512_cmp_pd_mask(high, cHigh, _CMP_GT_OQ),
                            _mm512_cmp_pd_mask(low, cLow, _CMP_GT_OQ));
}

// The wrong votes at `point` among roll calls 0..r-1 (r a multiple of 16), listed in
// roll-call order in wrongAt with their projections in wrongProjection, and every
// projection rounded to single in projected; returns how many are wrong. Each
// projection is the sum 0 + n0 x0 + n1 x1 + ... in double in that order, as
// projectionOf sums it, and the test is the one of the loop in lineSearch, 16 roll
// calls at a time.
template <int D>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] int wrongVotes(
    int r, const float* normals, const float* point, const uint8_t* side, const float* midpoint,
    float* projected, int* wrongAt, double* wrongProjection) {
    __m512d x[D];
    for (int k = 0; k < D; ++k) x[k] = _mm512_set1_pd(static_cast<double>(point[k]));
    const __m128i belowBit = _mm_set1_epi8(votedBelow), aboveBit = _mm_set1_epi8(votedAbove);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int count = 0;
    for (int j = 0; j < r; j += 16) {
        __m512d low, high;
        projections16<D>(normals + static_cast<ptrdiff_t>(j) * D, x, low, high);
        _mm256_storeu_ps(projected + j, _mm512_maskz_cvtpd_ps(0xff, low));
        _mm256_storeu_ps(projected + j + 8, _mm512_maskz_cvtpd_ps(0xff, high));
        __mmask16 below, above;
        sidesOfMidpoints16(midpoint + j, low, high, below, above);
        const __m128i sides = _mm_loadu_si128(reinterpret_cast<const __m128i*>(side + j));
        const __mmask16 isWrong = (below & _mm_test_epi8_mask(sides, aboveBit)) |
                                  (above & _mm_test_epi8_mask(sides, belowBit));
        if (isWrong == 0) continue;
        const __mmask8 lowWrong = static_cast<__mmask8>(isWrong & 0xffu);
        const __mmask8 highWrong = static_cast<__mmask8>(isWrong >> 8);
        _mm512_storeu_si512(
            wrongAt + count,
            _mm512_maskz_compress_epi32(isWrong, _mm512_add_epi32(lane, _mm512_set1_epi32(j))));
        _mm512_storeu_pd(wrongProjection + count, _mm512_maskz_compress_pd(lowWrong, low));
        const int lowCount = _mm_popcnt_u32(lowWrong);
        _mm512_storeu_pd(wrongProjection + count + lowCount,
                         _mm512_maskz_compress_pd(highWrong, high));
        count += lowCount + _mm_popcnt_u32(highWrong);
    }
    return count;
}

// T2's projections on roll calls 0..r-1 (r a multiple of 16) into p2, and the kept
// ends of those roll calls gathered into entry and entryCode as gatherKeptEnds
// gathers them from the divisions of lineSearch: the same projections, roundings,
// divisions and tests, 16 roll calls at a time, with no table of the ends between
// them. max(t_b, t_c) and min(t_b, t_c) in that operand order are std::max(t_c, t_b)
// and std::min(t_c, t_b), equal and unordered values included. Returns the count.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
template <int D>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] int keptEndsAlong(
    int r, const float* normals, const float* t2, const uint8_t* side, const float* p1,
    const float* midpoint, float tMin, float tMax, float* p2, float* entry, int* entryCode) {
    __m512d x[D];
    for (int k = 0; k < D; ++k) x[k] = _mm512_set1_pd(static_cast<double>(t2[k]));
    const __m512 low = _mm512_set1_ps(tMin), high = _mm512_set1_ps(tMax);
    const __m512d least = _mm512_set1_pd(static_cast<double>(smallestChange));
    const __m512d plusOne = _mm512_set1_pd(1.0), minusOne = _mm512_set1_pd(-1.0);
    const __m128i belowBit = _mm_set1_epi8(votedBelow);
    int count = 0;
    for (int j = 0; j < r; j += 16) {
        __m512d low2, high2;
        projections16<D>(normals + static_cast<ptrdiff_t>(j) * D, x, low2, high2);
        const __m256 b0 = _mm512_cvtpd_ps(low2), b1 = _mm512_cvtpd_ps(high2);
        _mm256_storeu_ps(p2 + j, b0);
        _mm256_storeu_ps(p2 + j + 8, b1);
        const __m128i sides = _mm_loadu_si128(reinterpret_cast<const __m128i*>(side + j));
        const __mmask16 recorded = _mm_test_epi8_mask(sides, sides);
        const __mmask16 below = _mm_test_epi8_mask(sides, belowBit);
        const __m512d a0 = _mm512_cvtps_pd(_mm256_loadu_ps(p1 + j));
        const __m512d a1 = _mm512_cvtps_pd(_mm256_loadu_ps(p1 + j + 8));
        const __m512d change0 = _mm512_sub_pd(_mm512_cvtps_pd(b0), a0);
        const __m512d change1 = _mm512_sub_pd(_mm512_cvtps_pd(b1), a1);
        const __m512d end0 =
            _mm512_mask_blend_pd(static_cast<__mmask8>(below & 0xffu), plusOne, minusOne);
        const __m512d end1 =
            _mm512_mask_blend_pd(static_cast<__mmask8>(below >> 8), plusOne, minusOne);
        const __m512d c0 = _mm512_cvtps_pd(_mm256_loadu_ps(midpoint + j));
        const __m512d c1 = _mm512_cvtps_pd(_mm256_loadu_ps(midpoint + j + 8));
        const __m512 tc = _mm512_insertf32x8(
            _mm512_castps256_ps512(_mm512_cvtpd_ps(_mm512_div_pd(_mm512_sub_pd(c0, a0), change0))),
            _mm512_cvtpd_ps(_mm512_div_pd(_mm512_sub_pd(c1, a1), change1)), 1);
        const __m512 tb = _mm512_insertf32x8(
            _mm512_castps256_ps512(
                _mm512_cvtpd_ps(_mm512_div_pd(_mm512_sub_pd(end0, a0), change0))),
            _mm512_cvtpd_ps(_mm512_div_pd(_mm512_sub_pd(end1, a1), change1)), 1);
        const __m512 up = _mm512_max_ps(tb, tc), down = _mm512_min_ps(tb, tc);
        // !(|p2 - p1| <= smallestChange) in double, and !(p2 == midpoint).
        const __mmask16 moves =
            _mm512_kunpackb(_mm512_cmp_pd_mask(_mm512_abs_pd(change1), least, _CMP_NLE_UQ),
                            _mm512_cmp_pd_mask(_mm512_abs_pd(change0), least, _CMP_NLE_UQ));
        const __m512 b = _mm512_insertf32x8(_mm512_castps256_ps512(b0), b1, 1);
        const __mmask16 offPlane =
            _mm512_cmp_ps_mask(b, _mm512_loadu_ps(midpoint + j), _CMP_NEQ_UQ);
        const __mmask16 used = recorded & moves & offPlane;
        count = appendKeptEnds(used, up, down, low, high, entry, entryCode, count);
    }
    return count;
}
#pragma GCC diagnostic pop

// countErrorsOf<D> 16 roll calls at a time over roll calls 0..r-1 (r a multiple of
// 16): the same projections and the same test, the count checked against the
// limit after every 16 (the count only grows, so it reaches the limit there if it
// does at all). Returns the count, or the limit once it is reached.
template <int D>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] int countWrong16(
    const PlaneSet& set, int r, const int32_t* votes, const float* y, int limit) {
    __m512d x[D];
    for (int k = 0; k < D; ++k) x[k] = _mm512_set1_pd(static_cast<double>(y[k]));
    const float* normals = set.planes->normal.data();
    const float* midpoint = set.planes->midpoint.data();
    const int* codeBelow = set.planes->codeBelow.data();
    const int* codeAbove = set.planes->codeAbove.data();
    const __m512i none = _mm512_set1_epi32(vote::none);
    int errors = 0;
    for (int j = 0; j < r; j += 16) {
        __m512d low, high;
        projections16<D>(normals + static_cast<ptrdiff_t>(j) * D, x, low, high);
        __mmask16 below, above;
        sidesOfMidpoints16(midpoint + j, low, high, below, above);
        const __m512i v = _mm512_loadu_si512(votes + j);
        const __mmask16 wrong =
            _mm512_cmpneq_epi32_mask(v, none) &
            ((below & _mm512_cmpneq_epi32_mask(v, _mm512_loadu_si512(codeBelow + j))) |
             (above & _mm512_cmpneq_epi32_mask(v, _mm512_loadu_si512(codeAbove + j))));
        errors += _mm_popcnt_u32(wrong);
        if (errors >= limit) return limit;
    }
    return errors;
}
#endif

// n . x in double, as projection() sums it, over a dimension count known when
// compiled (D > 0) or given (D = 0).
template <int D>
[[gnu::always_inline]] inline double projectionOf(const float* n, const float* x, int d) {
    if constexpr (D == 0) {
        return projection(n, x, d);
    } else {
        double s = 0.0;
        for (int k = 0; k < D; ++k) s += static_cast<double>(n[k]) * x[k];
        return s;
    }
}

// The new point at t from the projections p1 and p2: component l is the sum over
// j = 0..r-1, in double in that order, of column_j[l] q_j with
// q_j = p1_j + t (p2_j - p1_j), rounded to single.
template <int D>
[[gnu::always_inline]] inline void rebuildInOrder(const float* p1, const float* p2, double t,
                                                  const float* columns, int r, int dims,
                                                  float* point) {
    const int d = D > 0 ? D : dims;
    double sum[D > 0 ? D : maxDims] = {};
    for (int j = 0; j < r; ++j) {
        const double q = static_cast<double>(p1[j]) + t * (static_cast<double>(p2[j]) - p1[j]);
        const float* column = columns + static_cast<ptrdiff_t>(j) * d;
        for (int l = 0; l < d; ++l) sum[l] += static_cast<double>(column[l]) * q;
    }
    for (int l = 0; l < d; ++l) point[l] = static_cast<float>(sum[l]);
}

// Whether every double within `margin` of the sum `total` rounds to the same single
// (that single in `rounded`), told by the bits of the two rounded ends, so that a
// range holding zero and more (which rounds to -0 at its lower end) never passes.
[[gnu::always_inline]] inline bool roundsAlike(double total, double margin, float& rounded) {
    if (!(std::fabs(total) < 0x1p1000) || !(margin < 0x1p1000)) return false;
    const float low = static_cast<float>(total - margin);
    const float high = static_cast<float>(total + margin);
    rounded = low;
    return std::memcmp(&low, &high, sizeof(float)) == 0;
}

// The margin of the bounded rebuild for r terms whose magnitudes sum to `magnitude`
// (see rebuildBounded): 2^-50 is eight times u, so that it is four times the bound,
// with a few ulps of the sum itself for the roundings of the test.
[[gnu::always_inline]] inline double rebuildMargin(int r, double magnitude, double total) {
    return magnitude * (static_cast<double>(r + 64) * 0x1p-50) + std::fabs(total) * 0x1p-50;
}

// The same point without the chain of r dependent additions, where that gives the
// same bits. The terms column_j[l] q_j are formed exactly as in rebuildInOrder; only
// their sum is taken in another order (several partial sums over interleaved roll
// calls, then the partial sums added). Any order of n - 1 additions of n terms x lies
// within g = (n - 1) u / (1 - (n - 1) u) sum |x| of the exact sum (u = 2^-53), so the
// sum in order and this one differ by at most 2 g sum |x|. The sum of |x| is formed
// alongside (within g of itself). Wherever every double within a margin of four
// times that bound of this sum rounds to the same single (roundsAlike), the sum in
// order, which lies in that range, rounds to it too; terms that are all zero give +0
// in any order. Returns false (point not written) where the test fails for some
// component; the caller then sums in order. Compiled for one to three dimensions.
template <int D>
[[gnu::always_inline]] inline bool rebuildBounded(const float* p1, const float* p2, double t,
                                                  const float* columns, int r, float* point) {
    if constexpr (D == 0) {
        return false;
    } else {
        constexpr int ways = 4;  // partial sums per component
        double sum[ways][D] = {}, size[ways][D] = {};
        const int blocked = r - r % ways;
        for (int j = 0; j < blocked; j += ways) {
            for (int w = 0; w < ways; ++w) {
                const double q = static_cast<double>(p1[j + w]) +
                                 t * (static_cast<double>(p2[j + w]) - p1[j + w]);
                const float* column = columns + static_cast<ptrdiff_t>(j + w) * D;
                for (int l = 0; l < D; ++l) {
                    const double x = static_cast<double>(column[l]) * q;
                    sum[w][l] += x;
                    size[w][l] += std::fabs(x);
                }
            }
        }
        for (int j = blocked; j < r; ++j) {
            const double q = static_cast<double>(p1[j]) + t * (static_cast<double>(p2[j]) - p1[j]);
            const float* column = columns + static_cast<ptrdiff_t>(j) * D;
            for (int l = 0; l < D; ++l) {
                const double x = static_cast<double>(column[l]) * q;
                sum[0][l] += x;
                size[0][l] += std::fabs(x);
            }
        }
        float rounded[D];
        for (int l = 0; l < D; ++l) {
            double total = 0.0, magnitude = 0.0;
            for (int w = 0; w < ways; ++w) {
                total += sum[w][l];
                magnitude += size[w][l];
            }
            if (!roundsAlike(total, rebuildMargin(r, magnitude, total), rounded[l])) return false;
        }
        for (int l = 0; l < D; ++l) point[l] = rounded[l];
        return true;
    }
}

#if defined(ZELK_LINE_SEARCH_WIDE)
// rebuildBounded with AVX-512: 16 roll calls a step, the terms of each 8 formed in
// the flat order of the columns (roll call, then component), so that lane i of the
// m-th vector of a step always holds component (8 m + i) mod D, in two sets of
// partial sums.
template <int D>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] bool rebuildBounded16(
    const float* p1, const float* p2, double t, const float* columns, int r, float* point) {
    if constexpr (D == 0) {
        return false;
    } else {
        __m512i spread[D];  // lane i of vector m: the roll call (8 m + i) / D of the 8
        for (int m = 0; m < D; ++m) {
            alignas(64) long long at[8];
            for (int i = 0; i < 8; ++i) at[i] = (8 * m + i) / D;
            spread[m] = _mm512_load_si512(at);
        }
        const __m512d tt = _mm512_set1_pd(t);
        const __m512d magnitudeMask = _mm512_castsi512_pd(_mm512_set1_epi64(0x7fffffffffffffffLL));
        __m512d sum[2][D], size[2][D];
        for (int h = 0; h < 2; ++h) {
            for (int m = 0; m < D; ++m) {
                sum[h][m] = _mm512_setzero_pd();
                size[h][m] = _mm512_setzero_pd();
            }
        }
        const int blocked = r - r % 16;
        for (int j = 0; j < blocked; j += 16) {
            for (int h = 0; h < 2; ++h) {
                const int k = j + 8 * h;
                const __m512d a = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(p1 + k));
                const __m512d b = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(p2 + k));
                const __m512d q = _mm512_add_pd(a, _mm512_mul_pd(tt, _mm512_sub_pd(b, a)));
                const float* column = columns + static_cast<ptrdiff_t>(k) * D;
                for (int m = 0; m < D; ++m) {
                    const __m512d c = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(column + 8 * m));
                    const __m512d x =
                        _mm512_mul_pd(c, _mm512_maskz_permutexvar_pd(0xff, spread[m], q));
                    sum[h][m] = _mm512_add_pd(sum[h][m], x);
                    size[h][m] = _mm512_add_pd(size[h][m], _mm512_and_pd(x, magnitudeMask));
                }
            }
        }
        alignas(64) double lanes[2][D][8], magnitudes[2][D][8];
        for (int h = 0; h < 2; ++h) {
            for (int m = 0; m < D; ++m) {
                _mm512_store_pd(lanes[h][m], sum[h][m]);
                _mm512_store_pd(magnitudes[h][m], size[h][m]);
            }
        }
        double total[D] = {}, magnitude[D] = {};
        for (int h = 0; h < 2; ++h) {
            for (int m = 0; m < D; ++m) {
                for (int i = 0; i < 8; ++i) {
                    total[(8 * m + i) % D] += lanes[h][m][i];
                    magnitude[(8 * m + i) % D] += magnitudes[h][m][i];
                }
            }
        }
        for (int j = blocked; j < r; ++j) {
            const double q = static_cast<double>(p1[j]) + t * (static_cast<double>(p2[j]) - p1[j]);
            const float* column = columns + static_cast<ptrdiff_t>(j) * D;
            for (int l = 0; l < D; ++l) {
                const double x = static_cast<double>(column[l]) * q;
                total[l] += x;
                magnitude[l] += std::fabs(x);
            }
        }
        float rounded[D];
        for (int l = 0; l < D; ++l) {
            if (!roundsAlike(total[l], rebuildMargin(r, magnitude[l], total[l]), rounded[l])) {
                return false;
            }
        }
        for (int l = 0; l < D; ++l) point[l] = rounded[l];
        return true;
    }
}
#endif

// The vote sides of the row `votes` (see votedBelow), worked out once for the
// searches of a placement: the three tables every search read shrink to one byte a
// roll call.
const uint8_t* voteSides(const PlaneSet& set, const int32_t* votes, LineSearchWorkspace& ws) {
    uint8_t* side = ws.side.data();
    if (ws.sidesOf != votes) {
        const int* below = set.planes->codeBelow.data();
        const int* above = set.planes->codeAbove.data();
        for (int j = 0; j < set.nRollCalls; ++j) {
            const int v = votes[j];
            side[j] = static_cast<uint8_t>(
                (v != vote::none) * ((v == below[j]) * votedBelow | (v == above[j]) * votedAbove));
        }
        ws.sidesOf = votes;
    }
    return side;
}

// The body of qnvxixj for D dimensions (0: any count, read from the set). Every
// sum is formed in the same order whatever D, so all bodies give the same bits;
// a fixed D only lets the compiler keep the sums in registers.
template <int D, bool Compress>
[[gnu::always_inline]] inline LineSearchResult lineSearch(const PlaneSet& set, const int32_t* votes,
                                                          const float* t1, const float* t2,
                                                          Chord chord, float* newPoint,
                                                          float* meanCorrected,
                                                          LineSearchWorkspace& ws) {
    const int r = set.nRollCalls;
    const int d = D > 0 ? D : set.nDims;
    // T1's projections are the last search's projections of its new point when T1
    // is that point (the same sums of the same values), as it is for most searches
    // of a placement.
    const float* normals = set.planes->normal.data();
    const bool reuse =
        ws.havePointProjections && std::memcmp(t1, ws.projectedPoint, sizeof(float) * d) == 0;
    if (reuse) std::swap(ws.p1, ws.pointProjection);
    float* p1 = ws.p1.data();
    float* p2 = ws.p2.data();
    if (!reuse) {
        for (int j = 0; j < r; ++j) {
            p1[j] =
                static_cast<float>(projectionOf<D>(normals + static_cast<ptrdiff_t>(j) * d, t1, d));
        }
    }
    // Each vote is classified correctly between the crossing of its plane (t_c) and
    // the end of its correct side (t_b). Only the ends strictly inside the chord are
    // kept, upper end first. The two divisions of every roll call come first, in a
    // loop the compiler runs in vector registers (each the same division and
    // rounding as one at a time); the tests and the gathering of the kept ends, in
    // roll-call order, follow without branches. The AVX-512 body forms T2's
    // projections, the divisions and the kept ends in one pass (keptEndsAlong).
    const float* midpoint = set.planes->midpoint.data();
    const uint8_t* side = voteSides(set, votes, ws);
    float* upperAt = ws.upper.data();
    float* lowerAt = ws.lower.data();
    float* entry = ws.entry.data();
    int* entryCode = ws.entryCode.data();
    int count = 0;
    const float tMin = chord.tMin, tMax = chord.tMax;
    int j0 = 0;
#if defined(ZELK_LINE_SEARCH_WIDE)
    if constexpr (Compress && D > 0) {
        j0 = r - r % 16;
        count =
            keptEndsAlong<D>(j0, normals, t2, side, p1, midpoint, tMin, tMax, p2, entry, entryCode);
    }
#endif
    for (int j = j0; j < r; ++j) {
        p2[j] = static_cast<float>(projectionOf<D>(normals + static_cast<ptrdiff_t>(j) * d, t2, d));
    }
    for (int j = j0; j < r; ++j) {
        const double change = static_cast<double>(p2[j]) - p1[j];
        const double end = 1.0 - 2.0 * (side[j] & votedBelow);  // -1 below, +1 above
        const float tc = static_cast<float>((static_cast<double>(midpoint[j]) - p1[j]) / change);
        const float tb = static_cast<float>((end - p1[j]) / change);
        upperAt[j] = std::max(tc, tb);
        lowerAt[j] = std::min(tc, tb);
    }
#if defined(ZELK_LINE_SEARCH_WIDE)
    if constexpr (Compress && D == 0) {
        j0 = r - r % 16;
        count = gatherKeptEnds(j0, side, p1, p2, midpoint, upperAt, lowerAt, tMin, tMax, entry,
                               entryCode);
    }
#endif
    for (int j = j0; j < r; ++j) {
        const double change = static_cast<double>(p2[j]) - p1[j];
        const int used = (side[j] != 0) &
                         !(std::fabs(change) <= static_cast<double>(smallestChange)) &
                         !(p2[j] == midpoint[j]);
        const float up = upperAt[j], low = lowerAt[j];
        entry[count] = up;
        entryCode[count] = upperEnd;
        count += used & (tMin < up) & (up < tMax);
        entry[count] = low;
        entryCode[count] = lowerEnd;
        count += used & (tMin < low) & (low < tMax);
    }

    LineSearchResult result;
    if (count > 0) {
        result.t = cutOfEntries(entry, count, entryCode, ws, &chord);
    }

    // The point at t rebuilt from its projections on every normal.
    bool rebuilt = false;
    if (ws.boundedRebuild) {
#if defined(ZELK_LINE_SEARCH_WIDE)
        if constexpr (Compress) {
            rebuilt = rebuildBounded16<D>(p1, p2, result.t, set.normalPseudoInverse, r, newPoint);
        } else {
            rebuilt = rebuildBounded<D>(p1, p2, result.t, set.normalPseudoInverse, r, newPoint);
        }
#else
        rebuilt = rebuildBounded<D>(p1, p2, result.t, set.normalPseudoInverse, r, newPoint);
#endif
    }
    if (!rebuilt) {
        rebuildInOrder<D>(p1, p2, result.t, set.normalPseudoInverse, r, d, newPoint);
    }

    // Errors at the new point, and each wrong vote's point carried across its plane:
    // which votes are wrong is found for all roll calls first (no branches), the
    // corrections are then summed over them in roll-call order.
    // The projections of the new point are kept for the next search, and the wrong
    // votes listed in roll-call order with their projections.
    int* wrongAt = ws.wrong.data();
    double* wrongProjection = ws.wrongProjection.data();
    float* projected = ws.pointProjection.data();
    int w0 = 0, errors = 0;
#if defined(ZELK_LINE_SEARCH_WIDE)
    if constexpr (Compress && D > 0) {
        w0 = r - r % 16;
        errors = wrongVotes<D>(w0, normals, newPoint, side, midpoint, projected, wrongAt,
                               wrongProjection);
    }
#endif
    for (int j = w0; j < r; ++j) {
        const double s = projectionOf<D>(normals + static_cast<ptrdiff_t>(j) * d, newPoint, d);
        const double c = midpoint[j];
        projected[j] = static_cast<float>(s);
        // misclassified(s, c, v, below, above, OtherCode::passedOver), without
        // branches; a vote not recorded (0) is never the code below or above.
        wrongAt[errors] = j;
        wrongProjection[errors] = s;
        errors +=
            (((s < c) & ((side[j] & votedAbove) != 0)) | ((s > c) & ((side[j] & votedBelow) != 0)));
    }
    std::copy(newPoint, newPoint + d, ws.projectedPoint);
    ws.havePointProjections = true;
    // The sums are kept in meanCorrected itself: in a local array GCC 12 takes the
    // loop for a reduction and divides the last unrounded sum below.
    for (int k = 0; k < d; ++k) meanCorrected[k] = 0.0f;
    for (int e = 0; e < errors; ++e) {
        const int j = wrongAt[e];
        const float* n = normals + static_cast<ptrdiff_t>(j) * d;
        const double shift = 1.5 * (static_cast<double>(midpoint[j]) - wrongProjection[e]);
        for (int k = 0; k < d; ++k) {
            meanCorrected[k] =
                static_cast<float>(static_cast<double>(meanCorrected[k]) +
                                   (static_cast<double>(newPoint[k]) + shift * n[k]));
        }
    }
    if (errors > 0) {
        for (int k = 0; k < d; ++k) {
            meanCorrected[k] = static_cast<float>(static_cast<double>(meanCorrected[k]) / errors);
        }
    }
    result.errors = errors;
    return result;
}

// The body compiled twice: for the processor the build targets, and (GCC on
// x86-64) for processors with AVX2, chosen when the program runs. Each value is
// formed by the same IEEE operations in the same order in both (the build keeps
// floating-point contraction off, and AVX2 brings no fused multiply-add), so the
// wider registers change the speed and never the bits.
template <int D>
LineSearchResult lineSearchBuilt(const PlaneSet& set, const int32_t* votes, const float* t1,
                                 const float* t2, Chord chord, float* newPoint,
                                 float* meanCorrected, LineSearchWorkspace& ws) {
    return lineSearch<D, false>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZELK_LINE_SEARCH_AVX2 1
template <int D>
[[gnu::target("avx2")]] LineSearchResult lineSearchAvx2(const PlaneSet& set, const int32_t* votes,
                                                        const float* t1, const float* t2,
                                                        Chord chord, float* newPoint,
                                                        float* meanCorrected,
                                                        LineSearchWorkspace& ws) {
    return lineSearch<D, false>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
}

// The body for processors with AVX-512 (foundation, VL, DQ, BW): wider registers
// again, and the kept ends compressed into place.
template <int D>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] LineSearchResult lineSearchAvx512(
    const PlaneSet& set, const int32_t* votes, const float* t1, const float* t2, Chord chord,
    float* newPoint, float* meanCorrected, LineSearchWorkspace& ws) {
    return lineSearch<D, true>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
}

bool processorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool processorHasAvx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    }();
    return has;
}
#endif

template <int D>
LineSearchResult lineSearchOn(const PlaneSet& set, const int32_t* votes, const float* t1,
                              const float* t2, Chord chord, float* newPoint, float* meanCorrected,
                              LineSearchWorkspace& ws) {
#if defined(ZELK_LINE_SEARCH_AVX2)
    if (ws.wideVectors && ws.widestVectors && processorHasAvx512()) {
        return lineSearchAvx512<D>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
    }
    if (ws.wideVectors && processorHasAvx2()) {
        return lineSearchAvx2<D>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
    }
#endif
    return lineSearchBuilt<D>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
}

}  // namespace

bool lineSearchHasWideBody() {
#if defined(ZELK_LINE_SEARCH_AVX2)
    return processorHasAvx2();
#else
    return false;
#endif
}

bool lineSearchHasWidestBody() {
#if defined(ZELK_LINE_SEARCH_AVX2)
    return processorHasAvx512();
#else
    return false;
#endif
}

namespace {

// The rebuild of each body: the bounded sums where they settle it, the sums in
// order otherwise; true when the bounded sums did.
struct RebuildPortable {
    template <int D>
    static bool run(const float* p1, const float* p2, double t, const float* columns, int r, int d,
                    float* point) {
        if (rebuildBounded<D>(p1, p2, t, columns, r, point)) return true;
        rebuildInOrder<D>(p1, p2, t, columns, r, d, point);
        return false;
    }
};

#if defined(ZELK_LINE_SEARCH_AVX2)
struct RebuildAvx2 {
    template <int D>
    [[gnu::target("avx2")]] static bool run(const float* p1, const float* p2, double t,
                                            const float* columns, int r, int d, float* point) {
        if (rebuildBounded<D>(p1, p2, t, columns, r, point)) return true;
        rebuildInOrder<D>(p1, p2, t, columns, r, d, point);
        return false;
    }
};

struct RebuildAvx512 {
    template <int D>
    [[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] static bool run(
        const float* p1, const float* p2, double t, const float* columns, int r, int d,
        float* point) {
        if (rebuildBounded16<D>(p1, p2, t, columns, r, point)) return true;
        rebuildInOrder<D>(p1, p2, t, columns, r, d, point);
        return false;
    }
};
#endif

template <class Body>
bool rebuildByDims(const float* p1, const float* p2, double t, const float* columns, int r, int d,
                   float* point) {
    switch (d) {
        case 1:
            return Body::template run<1>(p1, p2, t, columns, r, d, point);
        case 2:
            return Body::template run<2>(p1, p2, t, columns, r, d, point);
        case 3:
            return Body::template run<3>(p1, p2, t, columns, r, d, point);
        default:
            return Body::template run<0>(p1, p2, t, columns, r, d, point);
    }
}

}  // namespace

bool rebuildLinePoint(const float* p1, const float* p2, double t, const float* columns, int r,
                      int d, float* point, LineSearchBody body) {
#if defined(ZELK_LINE_SEARCH_AVX2)
    if (body == LineSearchBody::widest && processorHasAvx512()) {
        return rebuildByDims<RebuildAvx512>(p1, p2, t, columns, r, d, point);
    }
    if (body != LineSearchBody::portable && processorHasAvx2()) {
        return rebuildByDims<RebuildAvx2>(p1, p2, t, columns, r, d, point);
    }
#else
    (void)body;
#endif
    return rebuildByDims<RebuildPortable>(p1, p2, t, columns, r, d, point);
}

namespace {

template <int D>
int countErrorsWith(const PlaneSet& set, const int32_t* votes, const float* y, int limit,
                    bool wide) {
    int errors = 0, j0 = 0;
#if defined(ZELK_LINE_SEARCH_WIDE)
    if (wide && processorHasAvx512()) {
        j0 = set.nRollCalls - set.nRollCalls % 16;
        errors = countWrong16<D>(set, j0, votes, y, limit);
        if (errors >= limit) return limit;
    }
#else
    (void)wide;
#endif
    const float* normals = set.planes->normal.data();
    for (int j = j0; j < set.nRollCalls; ++j) {
        const int v = votes[j];
        if (v == vote::none) continue;
        const double s = projectionOf<D>(normals + static_cast<ptrdiff_t>(j) * D, y, D);
        const double c = set.midpoint(j);
        if (misclassified(s, c, v, set.codeBelow(j), set.codeAbove(j)) && ++errors >= limit) break;
    }
    return errors;
}

}  // namespace

int countErrorsAt(const PlaneSet& set, const int32_t* votes, const float* y, int limit, bool wide) {
    switch (set.nDims) {
        case 1:
            return countErrorsWith<1>(set, votes, y, limit, wide);
        case 2:
            return countErrorsWith<2>(set, votes, y, limit, wide);
        case 3:
            return countErrorsWith<3>(set, votes, y, limit, wide);
        default:
            return countErrors(set, votes, y, limit);
    }
}

namespace {

#if defined(ZELK_LINE_SEARCH_WIDE)
// countErrorsBeyond and flagWrongVotes over roll calls 0..r-1 (r a multiple of 16),
// 16 at a time: the same projections (see projections16) and the same tests. With
// Flags, flags[j] is set by the passed-over rule and `recorded` counts the recorded
// votes; otherwise the votes wrong by the check's rule beyond `margin` are counted.
template <int D, bool Flags>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt")]] int wrongAt16(
    const PlaneSet& set, int r, const int32_t* votes, const float* y, double margin, uint8_t* flags,
    int& recorded) {
    __m512d x[D];
    for (int k = 0; k < D; ++k) x[k] = _mm512_set1_pd(static_cast<double>(y[k]));
    const float* normals = set.planes->normal.data();
    const float* midpoint = set.planes->midpoint.data();
    const int* codeBelow = set.planes->codeBelow.data();
    const int* codeAbove = set.planes->codeAbove.data();
    const __m512i none = _mm512_set1_epi32(vote::none);
    const __m512d tolerance = _mm512_set1_pd(margin);
    const __m128i oneByte = _mm_set1_epi8(1);
    int errors = 0, votesSeen = 0;
    for (int j = 0; j < r; j += 16) {
        __m512d low, high;
        projections16<D>(normals + static_cast<ptrdiff_t>(j) * D, x, low, high);
        __mmask16 below, above;
        sidesOfMidpoints16(midpoint + j, low, high, below, above);
        const __m512i v = _mm512_loadu_si512(votes + j);
        const __mmask16 isRecorded = _mm512_cmpneq_epi32_mask(v, none);
        const __m512i vb = _mm512_loadu_si512(codeBelow + j);
        const __m512i va = _mm512_loadu_si512(codeAbove + j);
        if constexpr (Flags) {
            const __mmask16 wrong = isRecorded & ((below & _mm512_cmpeq_epi32_mask(v, va)) |
                                                  (above & _mm512_cmpeq_epi32_mask(v, vb)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + j),
                             _mm_maskz_mov_epi8(wrong, oneByte));
            errors += _mm_popcnt_u32(wrong);
            votesSeen += _mm_popcnt_u32(isRecorded);
        } else {
            const __m512d cLow = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(midpoint + j));
            const __m512d cHigh = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(midpoint + j + 8));
            const __mmask16 beyond =
                _mm512_kunpackb(_mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(high, cHigh)),
                                                   tolerance, _CMP_NLE_UQ),
                                _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(low, cLow)),
                                                   tolerance, _CMP_NLE_UQ));
            const __mmask16 wrong = isRecorded & beyond &
                                    ((below & _mm512_cmpneq_epi32_mask(v, vb)) |
                                     (above & _mm512_cmpneq_epi32_mask(v, va)));
            errors += _mm_popcnt_u32(wrong);
        }
    }
    recorded = votesSeen;
    return errors;
}
#endif

template <int D, bool Flags>
int wrongAtWith(const PlaneSet& set, const int32_t* votes, const float* y, double margin,
                uint8_t* flags, int& recorded, bool wide) {
    const int d = D > 0 ? D : set.nDims;
    int errors = 0, j0 = 0;
    recorded = 0;
#if defined(ZELK_LINE_SEARCH_WIDE)
    if constexpr (D > 0) {
        if (wide && processorHasAvx512()) {
            j0 = set.nRollCalls - set.nRollCalls % 16;
            errors = wrongAt16<D, Flags>(set, j0, votes, y, margin, flags, recorded);
        }
    }
#endif
    (void)wide;
    const float* normals = set.planes->normal.data();
    for (int j = j0; j < set.nRollCalls; ++j) {
        if constexpr (Flags) flags[j] = 0;
        const int v = votes[j];
        if (v == vote::none) continue;
        const double s = projectionOf<D>(normals + static_cast<ptrdiff_t>(j) * d, y, d);
        const double c = set.midpoint(j);
        if constexpr (Flags) {
            ++recorded;
            if (misclassified(s, c, v, set.codeBelow(j), set.codeAbove(j), OtherCode::passedOver)) {
                flags[j] = 1;
                ++errors;
            }
        } else {
            errors += misclassifiedBeyond(margin, s, c, v, set.codeBelow(j), set.codeAbove(j));
        }
    }
    return errors;
}

template <bool Flags>
int wrongAt(const PlaneSet& set, const int32_t* votes, const float* y, double margin,
            uint8_t* flags, int& recorded, bool wide) {
    switch (set.nDims) {
        case 1:
            return wrongAtWith<1, Flags>(set, votes, y, margin, flags, recorded, wide);
        case 2:
            return wrongAtWith<2, Flags>(set, votes, y, margin, flags, recorded, wide);
        case 3:
            return wrongAtWith<3, Flags>(set, votes, y, margin, flags, recorded, wide);
        default:
            return wrongAtWith<0, Flags>(set, votes, y, margin, flags, recorded, wide);
    }
}

}  // namespace

int countErrorsBeyond(const PlaneSet& set, const int32_t* votes, const float* y, double margin,
                      bool wide) {
    int recorded = 0;
    return wrongAt<false>(set, votes, y, margin, nullptr, recorded, wide);
}

int flagWrongVotes(const PlaneSet& set, const int32_t* votes, const float* y, uint8_t* flags,
                   int& recorded, bool wide) {
    return wrongAt<true>(set, votes, y, 0.0, flags, recorded, wide);
}

LineSearchResult qnvxixj(const PlaneSet& set, const int32_t* votes, const float* t1,
                         const float* t2, Chord chord, float* newPoint, float* meanCorrected,
                         LineSearchWorkspace& ws) {
    switch (set.nDims) {
        case 1:
            return lineSearchOn<1>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
        case 2:
            return lineSearchOn<2>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
        case 3:
            return lineSearchOn<3>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
        default:
            return lineSearchOn<0>(set, votes, t1, t2, chord, newPoint, meanCorrected, ws);
    }
}

}  // namespace zelk
