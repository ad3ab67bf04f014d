#include "base/pair_sort.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/vector_sort.hpp"

#if defined(ZELK_HAVE_VQSORT)
#include <hwy/aligned_allocator.h>
#endif

namespace zelk {

namespace {

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Unsigned order of the bits equal to the floating order of the values, -0 just
// below +0.
uint32_t orderedBits(float f) {
    const uint32_t u = bitsOf(f);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

float fromOrderedBits(uint32_t o) {
    const uint32_t u = (o & 0x80000000u) ? (o & 0x7fffffffu) : ~o;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace

// The vector sort's work buffer (allocated once, at construction, aligned for the
// widest vectors) and its pivot stream: seeded once here and stepped on every
// sort, so no sort asks the operating system for a seed. The words sorted are
// distinct, so their order never depends on the pivots.
struct PairSorter::VectorSorter {
#if defined(ZELK_HAVE_VQSORT)
    hwy::AlignedFreeUniquePtr<uint64_t[]> buffer =
        hwy::AllocateAligned<uint64_t>(vectorsort::bufferWords());
#endif
    uint64_t pivotState = 0x2545f4914f6cdd1dull;
    // The next seed (splitmix64's step and output mix).
    uint64_t nextSeed() {
        uint64_t z = (pivotState += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
};

PairSorter::PairSorter(int capacity)
    : capacity_(std::max(capacity, 1)),
      packed_(static_cast<size_t>(capacity_)),
      spare_(static_cast<size_t>(capacity_)),
      inputKeys_(static_cast<size_t>(capacity_)),
      inputCompanions_(static_cast<size_t>(capacity_)) {
    if (vectorsort::available()) vector_ = std::make_unique<VectorSorter>();
}

PairSorter::~PairSorter() = default;
PairSorter::PairSorter(PairSorter&&) noexcept = default;
PairSorter& PairSorter::operator=(PairSorter&&) noexcept = default;

// The words a[0..n-1] sorted ascending; returns where they are (a, or the spare
// table after an odd number of radix passes).
uint64_t* PairSorter::sortWords(uint64_t* a, int n) {
    // Short lists: a comparison sort of the packed words.
    if (n <= 64) {
        std::sort(a, a + n);
    } else if (vectorSort()) {
#if defined(ZELK_HAVE_VQSORT)
        vectorsort::sort(a, static_cast<size_t>(n), vector_->nextSeed(), vector_->buffer.get());
#endif
    } else {
        // Least significant digit first, 8 bits a pass, over the key's four bytes
        // only (a stable pass keeps equal keys in their input order); a pass whose
        // digit is the same for every entry is left out.
        uint32_t counts[4][256] = {};
        for (int p = 0; p < n; ++p) {
            const uint32_t k = static_cast<uint32_t>(a[p] >> 32);
            ++counts[0][k & 0xff];
            ++counts[1][(k >> 8) & 0xff];
            ++counts[2][(k >> 16) & 0xff];
            ++counts[3][k >> 24];
        }
        uint64_t* from = a;
        uint64_t* to = spare_.data();
        for (int b = 0; b < 4; ++b) {
            uint32_t* c = counts[b];
            const int shift = 32 + 8 * b;
            if (c[(from[0] >> shift) & 0xff] == static_cast<uint32_t>(n)) continue;
            uint32_t sum = 0;
            for (int digit = 0; digit < 256; ++digit) {
                const uint32_t k = c[digit];
                c[digit] = sum;
                sum += k;
            }
            for (int p = 0; p < n; ++p) to[c[(from[p] >> shift) & 0xff]++] = from[p];
            std::swap(from, to);
        }
        a = from;
    }
    return a;
}

bool PairSorter::sort(float* keys, int n, int* companions) {
    n_ = n;
    if (n <= 0) return true;
    uint64_t* a = packed_.data();
    bool notNumber = false;
    for (int p = 0; p < n; ++p) {
        notNumber |= keys[p] != keys[p];
        a[p] = (static_cast<uint64_t>(orderedBits(keys[p])) << 32) |
               static_cast<uint32_t>(companions[p]);
    }
    if (notNumber) return false;
    std::copy(keys, keys + n, inputKeys_.begin());
    std::copy(companions, companions + n, inputCompanions_.begin());

    a = sortWords(a, n);
    for (int p = 0; p < n; ++p) {
        keys[p] = fromOrderedBits(static_cast<uint32_t>(a[p] >> 32));
        companions[p] = static_cast<int>(static_cast<uint32_t>(a[p]));
    }
    return true;
}

bool PairSorter::sortGathered(const float* values, int n, int* order, float* keys) {
    n_ = 0;
    if (n <= 0) return true;
    uint64_t* a = packed_.data();
    bool notNumber = false;
    for (int p = 0; p < n; ++p) {
        const float f = values[order[p]];
        notNumber |= f != f;
        a[p] = (static_cast<uint64_t>(orderedBits(f)) << 32) | static_cast<uint32_t>(order[p]);
    }
    if (notNumber) return false;
    a = sortWords(a, n);
    for (int p = 0; p < n; ++p) {
        keys[p] = fromOrderedBits(static_cast<uint32_t>(a[p] >> 32));
        order[p] = static_cast<int>(static_cast<uint32_t>(a[p]));
    }
    return true;
}

void PairSorter::restore(float* keys, int* companions) const {
    std::copy(inputKeys_.begin(), inputKeys_.begin() + n_, keys);
    std::copy(inputCompanions_.begin(), inputCompanions_.begin() + n_, companions);
}

bool sameWithin(const float* keys, const int* tag, int n) {
    for (int p = 1; p < n; ++p) {
        if (keys[p] != keys[p - 1]) continue;
        if (bitsOf(keys[p]) != bitsOf(keys[p - 1]) || tag[p] != tag[p - 1]) return false;
    }
    return true;
}

bool twoSmallest(const float* values, int n, float& first, float& second) {
    float a = std::numeric_limits<float>::infinity();
    float b = a;
    for (int i = 0; i < n; ++i) {
        const float v = values[i];
        if (v != v) return false;
        if (v < a) {
            b = a;
            a = v;
        } else if (v < b) {
            b = v;
        }
    }
    first = a;
    if (n > 1) second = b;
    return true;
}

}  // namespace zelk
