// The sort shortcuts of the hot paths against the full procedure, call site by call
// site, on lists full of ties (repeated values, +0 next to -0, runs of one code and
// of mixed codes, a NaN now and then): what each caller reads afterwards must be the
// same with the shortcut as with rsort alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/pair_sort.hpp"
#include "base/rsort.hpp"
#include "base/vector_sort.hpp"
#include "cutpoint/cutpoint.hpp"
#include "legislator/line_search.hpp"
#include "rollcall/perturbation_search.hpp"
#include "rollcall/rollcall_workspace.hpp"

namespace zelk {
namespace {

// Bits, not values: +0 and -0 compare equal but are not the same list.
std::vector<uint32_t> bitsOf(const std::vector<float>& v) {
    std::vector<uint32_t> b(v.size());
    if (!v.empty()) std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
    return b;
}

// A key from a small pool, so most keys repeat; the pool holds both zeros.
float tiedKey(std::mt19937& gen, int poolSize, bool allowNaN) {
    std::uniform_int_distribution<int> pick(0, poolSize + 1);
    const int k = pick(gen);
    if (k == poolSize) return -0.0f;
    if (k == poolSize + 1) {
        return allowNaN && gen() % 50 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
    }
    return static_cast<float>(k - poolSize / 2) * 0.125f;
}

TEST(SortShortcut, LineSearchEntriesAreRsortsArraysByteForByte) {
    std::mt19937 gen(11);
    LineSearchWorkspace ws(700);
    int accepted = 0, tried = 0;
    for (int round = 0; round < 3000; ++round) {
        const int n = 1 + static_cast<int>(gen() % 1400);
        const int pool = 2 + static_cast<int>(gen() % 400);
        // Runs of one code (the codes follow the value) or mixed codes.
        const bool codeByValue = gen() % 2 == 0;
        std::vector<float> keys(n);
        std::vector<int> codes(n);
        for (int p = 0; p < n; ++p) {
            keys[p] = tiedKey(gen, pool, round % 7 == 0);
            // Keys may be infinite or NaN; those take bucket 0.
            const float scaled = std::fmod(std::fabs(keys[p]) * 8.0f, 1024.0f);
            const int bucket = std::isfinite(scaled) ? static_cast<int>(scaled) : 0;
            codes[p] = codeByValue ? (bucket % 2 == 0 ? 1 : 6) : (gen() % 2 == 0 ? 1 : 6);
        }
        std::vector<float> wantKeys = keys, gotKeys = keys;
        std::vector<int> wantCodes = codes, gotCodes = codes;
        rsort(wantKeys.data(), n, wantCodes.data());
        ws.fastSort = true;
        sortLineEntries(gotKeys.data(), n, gotCodes.data(), ws);
        ASSERT_EQ(bitsOf(gotKeys), bitsOf(wantKeys)) << "round " << round;
        ASSERT_EQ(gotCodes, wantCodes) << "round " << round;
        ++tried;
        if (sameWithin(gotKeys.data(), gotCodes.data(), n)) ++accepted;
    }
    // Both ways through the call site are exercised.
    EXPECT_GT(accepted, tried / 10);
    EXPECT_LT(accepted, tried);
}

// The cut of the candidate list against zav0pt on rsort's order, bit for bit, on
// lists whose equal values carry both codes: runs far from the best cut (which the
// shortcut takes in its own order), runs near it (which must go to rsort), both
// zeros, infinities and NaNs.
TEST(SortShortcut, LineCutIsZav0ptOnRsortsOrder) {
    std::mt19937 gen(17);
    LineSearchWorkspace ws(900);
    int mixedTaken = 0, mixed = 0;
    for (int round = 0; round < 4000; ++round) {
        const int n = 1 + static_cast<int>(gen() % 1800);
        const int pool = 2 + static_cast<int>(gen() % 3000);
        std::vector<float> keys(n);
        std::vector<int> codes(n);
        // Mostly 1 below a point and 6 above it, as intervals around a good cut
        // give, with noise.
        const float middle = static_cast<float>(static_cast<int>(gen() % 200) - 100) * 0.01f;
        for (int p = 0; p < n; ++p) {
            keys[p] = tiedKey(gen, pool, round % 11 == 0);
            const bool low = keys[p] < middle;
            codes[p] = (gen() % 100 < 85) == low ? 1 : 6;
        }
        std::vector<float> wantKeys = keys, gotKeys = keys;
        std::vector<int> wantCodes = codes, gotCodes = codes;
        rsort(wantKeys.data(), n, wantCodes.data());
        const float want = zav0pt(n, wantKeys.data(), wantCodes.data(), ws.choice);
        ws.fastSort = true;
        const float got = lineCut(gotKeys.data(), n, gotCodes.data(), ws);
        ASSERT_EQ(bitsOf({got}), bitsOf({want})) << "round " << round;
        if (!sameWithin(wantKeys.data(), wantCodes.data(), n)) {
            ++mixed;
            mixedTaken += gotCodes != wantCodes;  // left in the shortcut's order
        }
        ws.fastSort = false;
        ASSERT_EQ(bitsOf({lineCut(keys.data(), n, codes.data(), ws)}), bitsOf({want}));
    }
    // Both ways through the mixed runs are exercised.
    EXPECT_GT(mixedTaken, mixed / 10);
    EXPECT_LT(mixedTaken, mixed);
}

// The cut of the candidate list taken from the buckets that can hold it, against
// zav0pt on rsort's order of the whole list, bit for bit: values spread as crossings
// of a line are (few repeats), values bunched into a narrow range or drawn from a
// small pool (long runs, both zeros, mixed codes near the best cut), and codes that
// leave a clear best cut or many tied ones; 16 buckets at a time (where the
// processor has AVX-512) and one at a time.
TEST(SortShortcut, LineCutFromItsBucketsIsTheWholeSortsCut) {
    std::mt19937 gen(23);
    LineSearchWorkspace ws(1200);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int tried = 0;
    const long long before = ws.bucketedCuts;
    for (int round = 0; round < 3000; ++round) {
        const int n = 1 + static_cast<int>(gen() % 2400);
        const int kind = round % 4;
        const int pool = 2 + static_cast<int>(gen() % 600);
        const float middle = u(gen) * 0.8f;
        const int noise = static_cast<int>(gen() % 50);  // percent of codes flipped
        std::vector<float> keys(n);
        std::vector<int> codes(n);
        for (int p = 0; p < n; ++p) {
            float x = u(gen);
            if (kind == 1) x = middle + x * x * x * 1e-3f;  // bunched near one value
            if (kind == 2) x = tiedKey(gen, pool, false);
            if (kind == 3) x = std::round(x * 64.0f) / 64.0f;  // a grid of repeats
            keys[p] = x;
            const bool low = x < middle;
            codes[p] = (static_cast<int>(gen() % 100) >= noise) == low ? 1 : 6;
        }
        std::vector<float> wantKeys = keys;
        std::vector<int> wantCodes = codes;
        rsort(wantKeys.data(), n, wantCodes.data());
        const float want = zav0pt(n, wantKeys.data(), wantCodes.data(), ws.choice);
        for (const bool widest : {true, false}) {
            std::vector<float> gotKeys = keys;
            std::vector<int> gotCodes = codes;
            ws.fastSort = true;
            ws.bucketCut = true;
            ws.widestVectors = widest;
            const float got = lineCut(gotKeys.data(), n, gotCodes.data(), ws);
            ASSERT_EQ(bitsOf({got}), bitsOf({want}))
                << "round " << round << " kind " << kind << " widest " << widest;
            ++tried;
        }
    }
    // The buckets settle most lists, and the rest go to the sorts.
    const long long settled = ws.bucketedCuts - before;
    EXPECT_GT(settled, tried / 5);
    EXPECT_LT(settled, tried);
}

// Legislators on a coarse grid, so projections repeat (and both zeros occur), with
// codes that either follow the grid cell (runs of one code) or not.
struct GridRollCall {
    LegislatorCoords coords;
    VoteMatrix votes;
    int n;
};

GridRollCall gridRollCall(std::mt19937& gen, int n, bool codeByCell) {
    GridRollCall g;
    g.n = n;
    g.coords.dims = 2;
    g.coords.x.resize(static_cast<size_t>(n) * 2);
    g.votes.stride = 1;
    g.votes.codes.resize(static_cast<size_t>(n));
    const int cells = 2 + static_cast<int>(gen() % 12);
    for (int i = 0; i < n; ++i) {
        const int a = static_cast<int>(gen() % cells) - cells / 2;
        const int b = static_cast<int>(gen() % cells) - cells / 2;
        g.coords.x[2 * i] = a == 0 && gen() % 2 ? -0.0f : 0.1f * static_cast<float>(a);
        g.coords.x[2 * i + 1] = 0.1f * static_cast<float>(b);
        static const int32_t anyCode[] = {1, 6, 0, 1, 6, 9};
        g.votes.codes[i] = codeByCell ? ((a + cells) % 3 == 0 ? 6 : 1) : anyCode[gen() % 6];
    }
    return g;
}

TEST(SortShortcut, RollCallListGivesZav1ptsChoiceAndEveryFlag) {
    std::mt19937 gen(23);
    const int capacity = 600;
    RollCallWorkspace fast(capacity, 2), full(capacity, 2);
    fast.fastSort = true;
    full.fastSort = false;
    std::vector<uint8_t> fastFlags(capacity + 1), fullFlags(capacity + 1);
    const float directions[][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.6f, 0.8f}, {-1.0f, 0.0f}};
    for (int round = 0; round < 1500; ++round) {
        const int n = 2 + static_cast<int>(gen() % (capacity - 1));
        const GridRollCall g = gridRollCall(gen, n, round % 2 == 0);
        const RollCallInputs in{g.coords, g.votes, n, 2};
        const float* z = directions[round % 4];
        const CutpointList a = projectAndSort(in, 0, z, fast);
        const CutpointList b = projectAndSort(in, 0, z, full);
        ASSERT_EQ(bitsOf(std::vector<float>(a.x, a.x + n)),
                  bitsOf(std::vector<float>(b.x, b.x + n)));
        ASSERT_EQ(std::vector<int>(a.v, a.v + n), std::vector<int>(b.v, b.v + n));
        std::fill(fastFlags.begin(), fastFlags.end(), 7);
        std::fill(fullFlags.begin(), fullFlags.end(), 7);
        const CutpointResult ra = zav1pt(a, 0, 0, FlagTable{fastFlags.data(), 1, 0}, fast.cutpoint);
        const CutpointResult rb = zav1pt(b, 0, 0, FlagTable{fullFlags.data(), 1, 0}, full.cutpoint);
        ASSERT_EQ(std::memcmp(&ra.cutpoint, &rb.cutpoint, sizeof(float)), 0) << "round " << round;
        ASSERT_EQ(ra.fraction, rb.fraction);
        ASSERT_EQ(ra.correctBelow, rb.correctBelow);
        ASSERT_EQ(ra.errorsBelow, rb.errorsBelow);
        ASSERT_EQ(ra.correctAbove, rb.correctAbove);
        ASSERT_EQ(ra.errorsAbove, rb.errorsAbove);
        ASSERT_EQ(ra.codeBelow, rb.codeBelow);
        ASSERT_EQ(ra.codeAbove, rb.codeAbove);
        ASSERT_EQ(fastFlags, fullFlags) << "round " << round;  // by legislator
    }
}

// The perturbation search skips a trial only when the bound proves the fit cannot
// beat the count to beat: on tied grids, every list for which cannotBeat says so
// must fit with at least that many errors; and the bound must be tight enough to
// rule most far-off counts out.
TEST(SortShortcut, PerturbationBoundNeverSkipsAFitThatWins) {
    std::mt19937 gen(29);
    const int capacity = 500;
    RollCallWorkspace ws(capacity, 2);
    ws.fastSort = false;
    const float directions[][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.6f, 0.8f}, {-1.0f, 0.0f}};
    int ruledOut = 0, farOff = 0;
    for (int round = 0; round < 1500; ++round) {
        const int n = 2 + static_cast<int>(gen() % (capacity - 1));
        const GridRollCall g = gridRollCall(gen, n, round % 2 == 0);
        const RollCallInputs in{g.coords, g.votes, n, 2};
        const CutpointList list = projectAndSort(in, 0, directions[round % 4], ws);
        const int errors = zav1pt(list, 0, 0, FlagTable{}, ws.cutpoint).errors();
        for (int best : {0, errors / 2, errors, errors + 1, errors + 3, 2 * errors + 10}) {
            const bool skip = cannotBeat(in, 0, best, ws);
            if (skip) {
                ASSERT_GE(errors, best) << "round " << round << " best " << best;
            }
            if (best <= errors / 2) {
                ++farOff;
                ruledOut += skip;
            }
        }
    }
    EXPECT_GT(ruledOut, farOff * 9 / 10);
}

TEST(SortShortcut, TwoSmallestAreTheSortsFirstTwo) {
    std::mt19937 gen(5);
    for (int round = 0; round < 5000; ++round) {
        const int n = 1 + static_cast<int>(gen() % 300);
        const int pool = 1 + static_cast<int>(gen() % 20);
        std::vector<float> v(n);
        for (int i = 0; i < n; ++i) {
            v[i] = std::fabs(tiedKey(gen, pool, round % 5 == 0));
            if (gen() % 100 == 0) v[i] = std::numeric_limits<float>::infinity();
        }
        float first = -1.0f, second = -1.0f;
        const bool scanned = twoSmallest(v.data(), n, first, second);
        std::vector<float> sorted = v;
        std::vector<int> order(n, 0);
        rsort(sorted.data(), n, order.data());
        bool hasNaN = false;
        for (float x : v) hasNaN = hasNaN || x != x;
        ASSERT_EQ(scanned, !hasNaN);
        if (!scanned) continue;
        ASSERT_EQ(bitsOf({first}), bitsOf({sorted[0]}));
        if (n > 1) {
            ASSERT_EQ(bitsOf({second}), bitsOf({sorted[1]}));
        }
    }
}

TEST(SortShortcut, PairSorterSortsAndRestores) {
    std::mt19937 gen(3);
    PairSorter sorter(5000);
    for (int round = 0; round < 400; ++round) {
        const int n = static_cast<int>(gen() % 5000);
        std::vector<float> keys(n);
        std::vector<int> comps(n);
        for (int p = 0; p < n; ++p) {
            keys[p] = round % 2 ? tiedKey(gen, 64, false)
                                : std::ldexp(static_cast<float>(gen() % 1000) - 500.0f,
                                             static_cast<int>(gen() % 60) - 30);
            comps[p] = static_cast<int>(gen() % 2147483647u);
        }
        std::vector<float> k = keys;
        std::vector<int> c = comps;
        ASSERT_TRUE(sorter.sort(k.data(), n, c.data()));
        // Ascending, -0 before +0.
        for (int p = 1; p < n; ++p) {
            ASSERT_LE(k[p - 1], k[p]);
            ASSERT_FALSE(k[p - 1] == 0.0f && k[p] == 0.0f && !std::signbit(k[p - 1]) &&
                         std::signbit(k[p]));
        }
        // A rearrangement of the input pairs.
        std::vector<std::pair<uint32_t, int>> in, out;
        for (int p = 0; p < n; ++p) {
            in.emplace_back(bitsOf({keys[p]})[0], comps[p]);
            out.emplace_back(bitsOf({k[p]})[0], c[p]);
        }
        std::sort(in.begin(), in.end());
        std::sort(out.begin(), out.end());
        ASSERT_EQ(in, out);
        sorter.restore(k.data(), c.data());
        ASSERT_EQ(bitsOf(k), bitsOf(keys));
        ASSERT_EQ(c, comps);
    }
    // A NaN leaves the list alone.
    std::vector<float> k = {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
    std::vector<int> c = {0, 1, 2};
    EXPECT_FALSE(sorter.sort(k.data(), 3, c.data()));
    EXPECT_EQ(c, (std::vector<int>{0, 1, 2}));
}

// The vector sort held to the radix sort it stands in for, with every body the
// processor can run (each instruction set the vector sort is built for): the same two
// arrays, bit for bit, for positions as companions (the roll-call lists) and for codes
// that equal keys share (the line-search lists the shortcut keeps), over keys with
// ties, both zeros, subnormals and infinities, at lengths on both sides of the
// short-list bound. One sorter sorts every list, so its pivot stream moves on between
// them, and the same list sorted again must come out the same.
TEST(SortShortcut, VectorSortGivesTheRadixSortsArrays) {
    if (!vectorsort::available()) GTEST_SKIP() << "built without Highway's vqsort";
    const std::vector<std::string> targets = vectorsort::targets();
    ASSERT_FALSE(targets.empty());
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {-inf,
                              inf,
                              -0.0f,
                              0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::max(),
                              -1.0f,
                              1.0f};
    const int lengths[] = {63, 64, 65, 66, 100, 450, 950, 1879, 1900, 4999};
    for (const std::string& target : targets) {
        ASSERT_TRUE(vectorsort::useOnly(target));
        PairSorter vector(5000), radix(5000);
        radix.setVectorSort(false);
        ASSERT_TRUE(vector.vectorSort());
        std::mt19937 gen(11);
        for (int round = 0; round < 300; ++round) {
            const int n = round < 30 ? lengths[round % 10] : static_cast<int>(gen() % 5000);
            const bool codes = round % 2 == 1;
            std::vector<float> keys(n);
            std::vector<int> comps(n);
            for (int p = 0; p < n; ++p) {
                switch (round % 3) {
                    case 0:
                        keys[p] = std::uniform_real_distribution<float>(-1.0f, 1.0f)(gen);
                        break;
                    case 1:
                        keys[p] = tiedKey(gen, 40, false);
                        break;
                    default:
                        keys[p] = specials[gen() % 9];
                        break;
                }
                // Codes: one per key value (by its bits), as the kept lists have them.
                comps[p] = codes ? (bitsOf({keys[p]})[0] % 7 == 0 ? 1 : 6) : p;
            }
            std::vector<float> k1 = keys, k2 = keys, k3 = keys;
            std::vector<int> c1 = comps, c2 = comps, c3 = comps;
            ASSERT_TRUE(vector.sort(k1.data(), n, c1.data()));
            ASSERT_TRUE(radix.sort(k2.data(), n, c2.data()));
            ASSERT_EQ(bitsOf(k1), bitsOf(k2)) << target << " round " << round;
            ASSERT_EQ(c1, c2) << target << " round " << round;
            ASSERT_TRUE(vector.sort(k3.data(), n, c3.data()));
            ASSERT_EQ(bitsOf(k3), bitsOf(k2)) << target << " round " << round;
            ASSERT_EQ(c3, c2) << target << " round " << round;
        }
    }
    ASSERT_TRUE(vectorsort::useOnly(""));
    EXPECT_FALSE(vectorsort::useOnly("no such instruction set"));
    ASSERT_TRUE(vectorsort::useOnly(""));
}

// The sort of gathered pairs gives the keys sort() gives for them, bit for bit,
// each with its own companion, whether the order is sorted already, nearly sorted
// (a few entries far out of place, many a step out), reversed or shuffled, with the
// vector sort and with the radix sort.
TEST(SortShortcut, GatheredSortGivesTheSortsArrays) {
    std::mt19937 gen(17);
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::string> bodies = vectorsort::targets();
    bodies.emplace_back("");  // the radix sort
    for (const std::string& body : bodies) {
        const bool vector = !body.empty();
        ASSERT_TRUE(vectorsort::useOnly(body));
        PairSorter gathered(2000), plain(2000);
        gathered.setVectorSort(vector);
        plain.setVectorSort(false);
        for (int round = 0; round < 400; ++round) {
            const int n = round < 8 ? round : 1 + static_cast<int>(gen() % 2000);
            std::vector<float> values(n);
            for (int i = 0; i < n; ++i) {
                values[i] = round % 3 == 0    ? tiedKey(gen, 30, false)
                            : gen() % 97 == 0 ? -inf
                                              : std::uniform_real_distribution<float>(-1, 1)(gen);
            }
            std::vector<int> order(n);
            for (int i = 0; i < n; ++i) order[i] = i;
            std::vector<float> k(values);
            std::vector<int> c(order);
            ASSERT_TRUE(plain.sort(k.data(), n, c.data()));
            switch (round % 4) {
                case 0:
                    order = c;  // sorted already
                    break;
                case 1:
                    order = c;
                    for (int s = 0; s < n / 10 + 1 && n > 1; ++s) {
                        const int p = static_cast<int>(gen() % (n - 1));
                        std::swap(order[p], order[p + 1]);
                    }
                    if (n > 1 && round % 8 == 1) std::swap(order[0], order[n - 1]);
                    break;
                case 2:
                    std::reverse(order.begin(), order.end());
                    break;
                default:
                    std::shuffle(order.begin(), order.end(), gen);
                    break;
            }
            std::vector<float> wantKeys(n);
            std::vector<int> wantOrder(order);
            for (int p = 0; p < n; ++p) wantKeys[p] = values[order[p]];
            ASSERT_TRUE(plain.sort(wantKeys.data(), n, wantOrder.data()));
            std::vector<float> keys(n, 5.0f);
            ASSERT_TRUE(gathered.sortGathered(values.data(), n, order.data(), keys.data()));
            // Distinct companions in word order with the vector sort: the keys' own
            // order, then the companions'.
            if (vector && gathered.vectorSort()) {
                for (int p = 1; p < n; ++p) {
                    if (bitsOf({keys[p]}) == bitsOf({keys[p - 1]})) {
                        ASSERT_LT(order[p - 1], order[p]);
                    }
                }
            }
            ASSERT_EQ(bitsOf(keys), bitsOf(wantKeys)) << body << " round " << round;
            std::vector<float> own(n);
            for (int p = 0; p < n; ++p) own[p] = values[order[p]];
            ASSERT_EQ(bitsOf(own), bitsOf(keys)) << body << " round " << round;
            std::sort(order.begin(), order.end());
            std::sort(wantOrder.begin(), wantOrder.end());
            ASSERT_EQ(order, wantOrder) << "round " << round;
        }
    }
    // A NaN leaves the order and the keys alone.
    PairSorter sorter(8);
    const std::vector<float> values = {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
    std::vector<int> order = {2, 0, 1};
    std::vector<float> keys = {7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(sorter.sortGathered(values.data(), 3, order.data(), keys.data()));
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(keys, (std::vector<float>{7.0f, 7.0f, 7.0f}));
}

}  // namespace
}  // namespace zelk
