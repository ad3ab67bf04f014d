#include "driver/rsort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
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
