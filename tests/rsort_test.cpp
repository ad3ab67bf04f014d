// Tests of rsort: sorted output, companions, and the order it leaves equal keys in.
#include "base/rsort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace zelk {
namespace {

TEST(Rsort, SmallCases) {
    struct Case {
        std::vector<float> keys;
        std::vector<int> comps;
        std::vector<float> wantKeys;
        std::vector<int> wantComps;
    };
    const std::vector<Case> cases = {
        {{}, {}, {}, {}},
        {{5.0f}, {1}, {5.0f}, {1}},
        {{3, 1, 2}, {1, 2, 3}, {1, 2, 3}, {2, 3, 1}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<float> k = c.keys;
        std::vector<int> p = c.comps;
        rsort(k.data(), static_cast<int>(k.size()), p.data());
        EXPECT_EQ(k, c.wantKeys);
        EXPECT_EQ(p, c.wantComps);
    }
}

TEST(Rsort, AllEqualKeysKeepCompanionOrder) {
    for (int n : {2, 11, 12, 13, 40, 300}) {
        std::vector<float> k(n, 0.25f);
        std::vector<int> p(n);
        std::iota(p.begin(), p.end(), 1);
        rsort(k.data(), n, p.data());
        for (int i = 0; i < n; ++i) EXPECT_EQ(p[i], i + 1) << "n=" << n;
    }
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// A list of 13 with ties, traced through the procedure: the partition carries
// equal keys past each other, so the companions are not in a stable order.
TEST(Rsort, TiesFollowThePartitionNotInputOrder) {
    std::vector<float> k = {4, 4, 1, 2, 4, 3, 5, 4, 0, 4, 0, 3, 2};
    std::vector<int> p(13);
    std::iota(p.begin(), p.end(), 1);
    rsort(k.data(), 13, p.data());
    EXPECT_EQ(k, (std::vector<float>{0, 0, 1, 2, 2, 3, 3, 4, 4, 4, 4, 4, 5}));
    EXPECT_EQ(p, (std::vector<int>{9, 11, 3, 13, 4, 12, 6, 10, 8, 1, 2, 5, 7}));
}

TEST(Rsort, PropertyKeysAscendCompanionsMoveWithTheirKeys) {
    uint32_t state = 7;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffff;
    };
    for (int n = 0; n <= 400; ++n) {
        for (int spread : {3, 1000}) {
            std::vector<float> keys(n);
            for (float& f : keys) f = static_cast<float>(next() % spread) * 0.25f - 7.0f;
            std::vector<float> k = keys;
            std::vector<int> p(n);
            std::iota(p.begin(), p.end(), 0);
            rsort(k.data(), n, p.data());
            ASSERT_TRUE(std::is_sorted(k.begin(), k.end())) << "n=" << n;
            std::vector<int> seen(n, 0);
            for (int i = 0; i < n; ++i) {
                ASSERT_GE(p[i], 0);
                ASSERT_LT(p[i], n);
                ++seen[p[i]];
                ASSERT_EQ(keys[p[i]], k[i]) << "n=" << n << " place " << i;
            }
            for (int i = 0; i < n; ++i) ASSERT_EQ(seen[i], 1) << "n=" << n;
        }
    }
}

// Keys that are not numbers (a projection of a point that is not one) leave the
// partitions' order unsure, and the insertion's scan once ran off the table's start,
// reading and writing before it. The table is put behind guard cells that no key is
// below: they must stay as they are, and the keys and companions come back as the
// same pairs, rearranged.
TEST(Rsort, KeysThatAreNotNumbersStayInsideTheTable) {
    std::mt19937 gen(20261226);
    constexpr int guard = 64;
    const float big = std::numeric_limits<float>::infinity();
    for (int round = 0; round < 4000; ++round) {
        const int n = 1 + static_cast<int>(gen() % 80);
        std::vector<float> k(guard + n, big);
        std::vector<int> p(guard + n, -7);
        std::vector<std::pair<uint32_t, int>> before;
        for (int i = 0; i < n; ++i) {
            const unsigned pick = gen() % 8;
            k[guard + i] = pick == 0 ? std::nanf("") : static_cast<float>(gen() % 50) - 25.0f;
            p[guard + i] = i;
            uint32_t bits;
            std::memcpy(&bits, &k[guard + i], sizeof bits);
            before.push_back({bits, i});
        }
        rsort(k.data() + guard, n, p.data() + guard);
        for (int g = 0; g < guard; ++g) {
            ASSERT_EQ(k[g], big) << "round " << round << ", n " << n;
            ASSERT_EQ(p[g], -7) << "round " << round << ", n " << n;
        }
        std::vector<std::pair<uint32_t, int>> after;
        for (int i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &k[guard + i], sizeof bits);
            after.push_back({bits, p[guard + i]});
        }
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        ASSERT_EQ(after, before) << "round " << round << ", n " << n;
    }
}

}  // namespace
}  // namespace zelk
