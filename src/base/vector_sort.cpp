// The vector quicksort of 64-bit words: Highway's partitioning, sorting networks and
// dispatch, entered below its own entry point so that the pivot generator is seeded
// by the caller (see vector_sort.hpp). This file is compiled once per instruction
// set Highway targets (it includes itself through foreach_target.h); without
// Highway it is empty and the callers take the radix sort.
#include "base/vector_sort.hpp"

#if defined(ZELK_HAVE_VQSORT)

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "base/vector_sort.cpp"
#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>
// Highway's own order: traits before the sort.
#include <hwy/contrib/sort/traits-inl.h>
#include <hwy/contrib/sort/vqsort-inl.h>

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace zelk::vectorsort {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// hn::Sort's steps for ascending 64-bit lanes, with the generator seeded from
// `seed` rather than from the operating system.
void SortWords(uint64_t* HWY_RESTRICT words, size_t n, uint64_t seed,
               uint64_t* HWY_RESTRICT buffer) {
#if VQSORT_ENABLED
    const hn::SortTag<uint64_t> d;
    const hn::detail::SharedTraits<hn::detail::TraitsLane<hn::detail::OrderAscending<uint64_t>>> st;
#if HWY_MAX_BYTES > 64
    // Vectors wider than the sorting networks: Highway's own entry narrows them.
    (void)seed;
    hn::Sort(d, st, words, n, buffer);
#else
    if (hn::detail::HandleSpecialCases(d, st, words, n)) return;
    hn::detail::Generator rng(seed);
    // Past this depth the sort goes over to heapsort (n log n at worst).
    const size_t levels = 2 * hwy::CeilLog2(n) + 4;
    hn::detail::Recurse(d, st, words, words + n, n, buffer, rng, levels);
#endif
#else
    // An instruction set without the vector sort (Highway's scalar fall-back).
    (void)seed;
    (void)buffer;
    std::sort(words, words + n);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace zelk::vectorsort
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zelk::vectorsort {

HWY_EXPORT(SortWords);

bool available() {
    return true;
}

void sort(uint64_t* words, size_t n, uint64_t seed, uint64_t* buffer) {
    HWY_DYNAMIC_DISPATCH(SortWords)(words, n, seed, buffer);
}

size_t bufferWords() {
    // The widest vectors Highway handles have 256 lanes of 64 bits.
    return hwy::SortConstants::BufNum<uint64_t>(256);
}

std::vector<std::string> targets() {
    std::vector<std::string> names;
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        names.emplace_back(hwy::TargetName(target));
    }
    return names;
}

bool useOnly(const std::string& name) {
    if (name.empty()) {
        hwy::SetSupportedTargetsForTest(0);
        return true;
    }
    hwy::SetSupportedTargetsForTest(0);
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        if (name == hwy::TargetName(target)) {
            hwy::SetSupportedTargetsForTest(target);
            return true;
        }
    }
    return false;
}

}  // namespace zelk::vectorsort
#endif  // HWY_ONCE

#else  // no Highway

namespace zelk::vectorsort {

bool available() {
    return false;
}
void sort(uint64_t*, size_t, uint64_t, uint64_t*) {}
size_t bufferWords() {
    return 0;
}
std::vector<std::string> targets() {
    return {};
}
bool useOnly(const std::string& name) {
    return name.empty();
}

}  // namespace zelk::vectorsort

#endif
