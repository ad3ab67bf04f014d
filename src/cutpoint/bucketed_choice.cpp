// bucketedChoice: zav1pt's choice from the buckets that can hold it.
#include "cutpoint/bucketed_choice.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/tolerances.hpp"
#include "base/vote_codes.hpp"
#include "cutpoint/tie_choice.hpp"

namespace zelk {

namespace {

// The buckets aim at this many entries each; lists from shortestList to longestList
// entries are bucketed (below longestList two error fractions of one list tie only
// when their counts are equal, and every count fits its 21-bit field).
constexpr int entriesPerBucket = 8;
constexpr int shortestList = 64;
constexpr int longestList = 100000;

// A bucket's three counts in one word.
constexpr int nayShift = 21, sizeShift = 42;
constexpr uint64_t fieldMask = (uint64_t{1} << 21) - 1;
int yeasOf(uint64_t c) {
    return static_cast<int>(c & fieldMask);
}
int naysOf(uint64_t c) {
    return static_cast<int>((c >> nayShift) & fieldMask);
}
int sizeOf(uint64_t c) {
    return static_cast<int>(c >> sizeShift);
}

// Entry classes in the kept entries' tags: bucket * 4 + class.
constexpr int otherClass = 0, yeaClass = 1, nayClass = 2;

float fromOrderedInt(int32_t ordered) {
    const int32_t bits = ordered ^ ((ordered >> 31) & 0x7fffffff);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Which passes a kept bucket is scanned for, and the bucket kept only for its last
// entry (the one below the next kept bucket's first cut).
constexpr uint8_t forFewest = 1, forMost = 2, forNext = 4;

// The best candidate of one polarity as the scan finds it: the extreme count, how
// many candidates have it, and the nearest of them to the origin, if unique.
struct Extreme {
    int count;
    int ties = 0;
    float nearest = 0.0f, cut = 0.0f;
    bool unique = true;
    int yeasBelow = 0, naysBelow = 0;
    // A candidate with count e (better: a count the polarity prefers to `count`).
    void offer(int e, bool better, float at, int yeas, int nays) {
        const float a = std::fabs(at);
        if (better) {
            count = e;
            ties = 1;
        } else if (e == count) {
            ++ties;
            if (!(a < nearest)) {
                if (a == nearest) unique = false;
                return;
            }
        } else {
            return;
        }
        nearest = a;
        cut = at;
        unique = true;
        yeasBelow = yeas;
        naysBelow = nays;
    }
    bool settled() const { return ties <= maxTies && unique; }
};

}  // namespace

BucketedChoiceWorkspace::BucketedChoiceWorkspace(int capacity)
    : capacity_(std::max(capacity, 1)),
      tag_(static_cast<size_t>(capacity_)),
      bucketCount_(static_cast<size_t>(capacity_ / entriesPerBucket + 1)),
      kept_(static_cast<size_t>(capacity_ / entriesPerBucket + 1)),
      keptValue_(static_cast<size_t>(capacity_)),
      keptTag_(static_cast<size_t>(capacity_)),
      sorter_(capacity_) {}

// The entries go into buckets by a function of their value that never decreases,
// so every bucket's entries lie below the next bucket's and equal values share a
// bucket. A candidate's count under (1, 6) (the nays below it and the yeas above) is
// then exact at every bucket's first candidate whatever the order inside the
// buckets; inside a bucket it is at least that count less the bucket's yeas and at
// most that count plus its nays. Every count at a bucket's first candidate is a
// count some candidate has, so only the buckets whose bounds reach the least (for
// (1, 6)) or the greatest (for (6, 1), which misclassifies exactly the other votes)
// of those counts can hold a candidate tied for best. Those buckets are sorted, with
// the bucket before each for the entry below its first cut; their order is the one
// every sort gives when their runs of equal values carry identical bits and one
// class of code, which is checked. Then each polarity's tied candidates are all
// seen, with their exact counts and cuts, and the one-scan choice among them (at
// most 101, one nearest the origin) is zav1pt's choice on the whole sorted list.
bool bucketedChoice(const float* values, const int32_t* code, int n, BucketedChoiceWorkspace& ws,
                    CutpointResult& result) {
    if (n < shortestList || n > longestList || n > ws.capacity_) return false;
    // The range, from the values' bits in an integer order that is the values'
    // order (so that the loop runs in vector registers), and whether a value is not
    // finite.
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = std::numeric_limits<int32_t>::min();
    int odd = 0;
    for (int i = 0; i < n; ++i) {
        int32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        odd |= (bits & 0x7f800000) == 0x7f800000;
        const int32_t ordered = bits ^ ((bits >> 31) & 0x7fffffff);
        lowest = std::min(lowest, ordered);
        highest = std::max(highest, ordered);
    }
    if (odd) return false;
    const float lo = fromOrderedInt(lowest), hi = fromOrderedInt(highest);
    if (!(lo < hi)) return false;
    const int buckets = n / entriesPerBucket + 1;
    const float scale = static_cast<float>(buckets) / (hi - lo);
    if (!(scale > 0.0f) || !(scale <= std::numeric_limits<float>::max())) return false;
    const float lastBucket = static_cast<float>(buckets - 1);

    // Each entry's tag: its bucket and class.
    int* tag = ws.tag_.data();
    int yeas = 0, nays = 0;
    for (int i = 0; i < n; ++i) {
        const float at = (values[i] - lo) * scale;
        const int b = static_cast<int>(lastBucket < at ? lastBucket : at);
        const int32_t v = code[i];
        const int yea = v == vote::yea, nay = v == vote::nay;
        yeas += yea;
        nays += nay;
        tag[i] = b * 4 + yea * yeaClass + nay * nayClass;
    }
    const int total = yeas + nays;
    if (total == 0) return false;
    uint64_t* count = ws.bucketCount_.data();
    uint8_t* kept = ws.kept_.data();
    std::fill(count, count + buckets, uint64_t{0});
    std::fill(kept, kept + buckets, uint8_t{0});
    constexpr uint64_t one = uint64_t{1} << sizeShift;
    const uint64_t step[4] = {one, one + 1, one + (uint64_t{1} << nayShift), 0};
    for (int i = 0; i < n; ++i) count[tag[i] >> 2] += step[tag[i] & 3];

    // The counts at the buckets' first candidates: the least and the greatest, and
    // the buckets whose bounds reach them (with the bucket before each).
    int least = std::numeric_limits<int>::max(), greatest = -1;
    int e = yeas;
    for (int b = 0; b < buckets; ++b) {
        const uint64_t c = count[b];
        if (c == 0) continue;
        least = std::min(least, e);
        greatest = std::max(greatest, e);
        e += naysOf(c) - yeasOf(c);
    }
    e = yeas;
    int previous = -1;
    for (int b = 0; b < buckets; ++b) {
        const uint64_t c = count[b];
        if (c == 0) continue;
        const uint8_t k =
            (e - yeasOf(c) <= least ? forFewest : 0) | (e + naysOf(c) >= greatest ? forMost : 0);
        if (k != 0) {
            kept[b] |= k;
            if (previous >= 0) kept[previous] |= forNext;
        }
        e += naysOf(c) - yeasOf(c);
        previous = b;
    }

    // The kept buckets' entries, sorted, with their tags.
    float* keptValue = ws.keptValue_.data();
    int* keptTag = ws.keptTag_.data();
    int m = 0;
    for (int i = 0; i < n; ++i) {
        keptValue[m] = values[i];
        keptTag[m] = tag[i];
        m += kept[tag[i] >> 2] != 0;
    }
    if (!ws.sorter_.sort(keptValue, m, keptTag) || !sameWithin(keptValue, keptTag, m)) {
        return false;
    }

    // Every candidate of the buckets scanned, with its exact count and cut.
    Extreme fewest{std::numeric_limits<int>::max()}, most{-1};
    e = yeas;
    int yeasBelow = 0, naysBelow = 0;
    int position = 0;  // of the bucket's first entry in the whole sorted list
    int p = 0;         // in the kept entries
    for (int b = 0; b < buckets; ++b) {
        const uint64_t c = count[b];
        if (c == 0) continue;
        const int size = sizeOf(c);
        if (kept[b] & (forFewest | forMost)) {
            int at = e, yb = yeasBelow, nb = naysBelow;
            for (int q = p; q < p + size; ++q) {
                if (q > p) {
                    const int cls = keptTag[q - 1] & 3;
                    at += (cls == nayClass) - (cls == yeaClass);
                    yb += cls == yeaClass;
                    nb += cls == nayClass;
                }
                const float cut =
                    position + (q - p) == 0
                        ? static_cast<float>(static_cast<double>(keptValue[q]) -
                                             static_cast<double>(firstCutOffset))
                        : static_cast<float>(
                              (static_cast<double>(keptValue[q - 1]) + keptValue[q]) * 0.5);
                if (kept[b] & forFewest) fewest.offer(at, at < fewest.count, cut, yb, nb);
                if (kept[b] & forMost) most.offer(at, at > most.count, cut, yb, nb);
            }
        }
        if (kept[b] != 0) p += size;
        position += size;
        e += naysOf(c) - yeasOf(c);
        yeasBelow += yeasOf(c);
        naysBelow += naysOf(c);
    }
    if (!fewest.settled() || !most.settled()) return false;

    // zav1pt's polarity: (6, 1) only with a smaller fraction.
    const float fraction0 = static_cast<float>(fewest.count / static_cast<double>(total));
    const float fraction1 = static_cast<float>((total - most.count) / static_cast<double>(total));
    const bool second = fraction1 < fraction0;
    const Extreme& x = second ? most : fewest;
    CutpointResult r;
    r.cutpoint = x.cut;
    r.fraction = second ? fraction1 : fraction0;
    if (!second) {
        r.correctBelow = x.yeasBelow;
        r.errorsBelow = x.naysBelow;
        r.correctAbove = nays - x.naysBelow;
        r.errorsAbove = yeas - x.yeasBelow;
        r.codeBelow = vote::yea;
        r.codeAbove = vote::nay;
    } else {
        r.correctBelow = x.naysBelow;
        r.errorsBelow = x.yeasBelow;
        r.correctAbove = yeas - x.yeasBelow;
        r.errorsAbove = nays - x.naysBelow;
        r.codeBelow = vote::nay;
        r.codeAbove = vote::yea;
    }
    result = r;
    return true;
}

}  // namespace zelk
