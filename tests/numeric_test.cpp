// Tests of the numeric layer: the random stream, the eigen-decomposition and the
// singular value decomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/eigen.hpp"
#include "numeric/lapack_library.hpp"
#include "numeric/random.hpp"
#include "numeric/svd.hpp"

namespace zelk {
namespace {

TEST(RandomStream, ParkMillerCheckValue) {
    RandomStream r;
    r.seed(1);
    for (int k = 0; k < 10000; ++k) r.next();
    EXPECT_EQ(r.state(), 1043618065);
}

TEST(RandomStream, DeviatesLieStrictlyBetweenZeroAndOne) {
    RandomStream r;
    r.seed(2147483646);  // the largest state: its successors include values near 2^31
    for (int k = 0; k < 100000; ++k) {
        const float u = r.next();
        ASSERT_GT(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    // The largest state maps below 1 and the smallest above 0.
    EXPECT_LT(static_cast<float>(2147483646.0 * static_cast<double>(0x1.fffffep-32f)), 1.0f);
}

TEST(RandomStream, SeedsOutsideTheRangeTakeTheTimeOfDay) {
    for (long long seed : {0LL, -5LL, 2147483647LL, 5000000000LL}) {
        RandomStream r;
        r.seed(seed);
        EXPECT_GE(r.state(), 1) << seed;
        EXPECT_LE(r.state(), 2147483646) << seed;
    }
    RandomStream a, b;
    a.seed(21900);
    b.seed(21900);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(a.next(), b.next());
}

TEST(RandomStream, JumpEqualsSteppingFromAnyStateAndCount) {
    // Counts across the powers of two the square-and-multiply walks, from states at
    // both ends of the range; a jumped copy leaves its source alone.
    for (int64_t seed : {1LL, 2LL, 4242LL, 2147483646LL}) {
        for (uint64_t count : {0ULL, 1ULL, 2ULL, 3ULL, 25ULL, 63ULL, 64ULL, 1000ULL, 65537ULL}) {
            RandomStream stepped;
            stepped.seed(seed);
            const RandomStream start = stepped;
            for (uint64_t k = 0; k < count; ++k) stepped.next();
            const RandomStream jumped = start.jumped(count);
            EXPECT_EQ(jumped.state(), stepped.state()) << seed << " + " << count;
            RandomStream again = start;
            again.jump(count);
            EXPECT_EQ(again.state(), stepped.state());
            EXPECT_EQ(start.state(), static_cast<int32_t>(seed));
        }
    }
    // The period is 2^31 - 2: a jump by it returns to the start.
    RandomStream r;
    r.seed(99);
    r.jump(2147483646ULL);
    EXPECT_EQ(r.state(), 99);
    // Jumps add up.
    RandomStream a, b;
    a.seed(5);
    b.seed(5);
    a.jump(123456789ULL);
    a.jump(987654321ULL);
    b.jump(123456789ULL + 987654321ULL);
    EXPECT_EQ(a.state(), b.state());
}

TEST(SymmetricEigen, AscendingOrthonormalAndInputUnchanged) {
    const int n = 4;
    const int lda = 6;  // a table with spare rows, as the callers pass
    std::vector<float> a(lda * n, -7.0f);
    const float m[4][4] = {{4, 1, 0, 2}, {1, 3, 1, 0}, {0, 1, 2, 1}, {2, 0, 1, 5}};
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) a[c * lda + r] = m[r][c];
    const std::vector<float> before = a;
    std::vector<float> w(n), z(n * n);
    SymmetricEigen eigen(10);
    EXPECT_EQ(eigen.decompose(n, a.data(), lda, w.data(), z.data(), n), 0);
    EXPECT_EQ(a, before);
    for (int k = 1; k < n; ++k) EXPECT_LE(w[k - 1], w[k]);
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q < n; ++q) {
            double dot = 0;
            for (int r = 0; r < n; ++r) dot += z[p * n + r] * z[q * n + r];
            EXPECT_NEAR(dot, p == q ? 1.0 : 0.0, 1e-5);
        }
        // A z = w z
        for (int r = 0; r < n; ++r) {
            double az = 0;
            for (int c = 0; c < n; ++c) az += m[r][c] * z[p * n + c];
            EXPECT_NEAR(az, w[p] * z[p * n + r], 1e-4);
        }
    }
    double trace = 0;
    for (float v : w) trace += v;
    EXPECT_NEAR(trace, 14.0, 1e-4);
}

TEST(SmallestSingularVector, ThinnestDirectionOfAPointCloud) {
    // Points spread along (1, 1, 0) and (0, 0, 1) with a little spread along
    // (1, -1, 0): that is the direction of the smallest singular value.
    const int m = 40, n = 3;
    std::vector<float> a(m * n);
    for (int i = 0; i < m; ++i) {
        const double s = std::sin(i * 0.7) * 3.0, t = std::cos(i * 1.3) * 2.0;
        const double e = (i % 2 ? 0.01 : -0.01);
        a[0 * m + i] = static_cast<float>(s + e);
        a[1 * m + i] = static_cast<float>(s - e);
        a[2 * m + i] = static_cast<float>(t);
    }
    std::vector<float> v(n);
    SmallestSingularVector svd(100, 5);
    EXPECT_EQ(svd.compute(m, n, a.data(), m, v.data()), 0);
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_NEAR(len, 1.0, 1e-5);
    EXPECT_NEAR(std::fabs(v[0] - v[1]) / std::sqrt(2.0), 1.0, 1e-3);
    EXPECT_NEAR(v[2], 0.0, 1e-3);
}

// The direct steps against sgesvd itself, bit for bit: the vector, the status and
// what is left in the matrix, for random matrices of every shape the threshold
// separates and for the inputs sgesvd scales (where compute must hand over).
TEST(SmallestSingularVector, DirectStepsGiveSgesvdsBits) {
    const bool reference = lapackLibrary().isReference();
    const float small = std::ldexp(1.0f, -40);  // sgesvd's bounds for single precision
    const float big = std::ldexp(1.0f, 40);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    struct Case {
        std::string name;
        int m, n, lda;
        float scale;       // of the random entries
        float special;     // written into one entry (0: none)
        bool badlyScaled;  // columns scaled by 1e-10 .. 1e10 in turn
        bool direct;       // the direct steps apply (with the reference library)
    };
    const Case cases[] = {
        {"house 2-D", 450, 2, 450, 1.0f, 0, false, true},
        {"limits 2-D", 1879, 2, 1879, 1.0f, 0, false, true},
        {"one column", 30, 1, 30, 1.0f, 0, false, true},
        {"square", 5, 5, 5, 1.0f, 0, false, false},
        {"below the threshold", 7, 5, 7, 1.0f, 0, false, false},
        {"at the threshold", 8, 5, 8, 1.0f, 0, false, true},
        {"leading dimension above m", 40, 3, 47, 1.0f, 0, false, true},
        {"many dimensions", 200, 25, 200, 1.0f, 0, false, true},
        {"square of many", 25, 25, 25, 1.0f, 0, false, false},
        {"badly scaled columns", 300, 5, 300, 1.0f, 0, true, true},
        {"largest at the upper bound", 100, 3, 100, 1.0f, big, false, true},
        {"largest above the upper bound", 100, 3, 100, 1.0f, std::nextafter(big, inf), false,
         false},
        {"largest at the lower bound", 100, 3, 100, 0.0f, small, false, true},
        {"largest below the lower bound", 100, 3, 100, 0.0f, std::nextafter(small, 0.0f), false,
         false},
        {"tiny", 100, 2, 100, 1e-20f, 0, false, false},
        {"huge", 100, 2, 100, 1e20f, 0, false, false},
        {"denormal", 100, 2, 100, 1e-40f, 0, false, false},
        {"denormal among normal", 100, 2, 100, 1.0f, denormal, false, true},
        {"zero", 60, 2, 60, 0.0f, 0, false, true},
        {"infinite entry", 60, 2, 60, 1.0f, inf, false, false},
        {"NaN entry", 60, 2, 60, 1.0f, nan, false, false},
    };
    std::mt19937 gen(20240613);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    SmallestSingularVector svd(1879, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int draw = 0; draw < 4; ++draw) {
            std::vector<float> a(static_cast<size_t>(c.lda) * c.n, 0.0f);
            for (int k = 0; k < c.n; ++k) {
                const float colScale = c.badlyScaled ? std::pow(10.0f, -10.0f + 5.0f * (k % 5)) : 1;
                for (int i = 0; i < c.m; ++i) a[k * c.lda + i] = uniform(gen) * c.scale * colScale;
            }
            if (draw == 3 && c.n > 1) {  // rank-deficient: a repeated column
                std::copy(a.begin(), a.begin() + c.m, a.begin() + c.lda);
            }
            if (c.special != 0) a[(c.n - 1) * c.lda + c.m / 2] = c.special;  // NaN too
            std::vector<float> a2 = a, v1(c.n, 7.0f), v2(c.n, 7.0f);
            const int info1 = svd.compute(c.m, c.n, a.data(), c.lda, v1.data());
            EXPECT_EQ(svd.lastWasDirect(), reference && c.direct);
            const int info2 = svd.computeThroughSgesvd(c.m, c.n, a2.data(), c.lda, v2.data());
            EXPECT_EQ(info1, info2);
            EXPECT_EQ(std::memcmp(v1.data(), v2.data(), v1.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(a.data(), a2.data(), a.size() * sizeof(float)), 0);
        }
    }
}

}  // namespace
}  // namespace zelk
