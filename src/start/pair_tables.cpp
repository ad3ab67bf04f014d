// The pair tables of quorix: agreement and centred products of every pair of
// legislators, once per run.
#include "start/pair_tables.hpp"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_PAIR_X86 1
#else
#define ZELK_PAIR_X86 0
#endif

// The pair tables visit every pair of legislators on every roll call, n^2 x r cells,
// which is most of the work of the start. Two things keep that cheap without
// changing a single bit of the result:
//
// - The integer counts come from bit masks: per legislator one bit per roll call
//   for "voted", "yea" and "nay", so k and e are popcounts of ANDed words. Codes
//   other than 0, 1 and 6 (a 10 survives screening) count as votes but are neither
//   yea nor nay; two such codes can still be equal, so pairs where both legislators
//   hold one are finished by comparing the codes at the common "other" positions.
//
// - The sums of products over the common roll calls become plain dot products of
//   masked centred votes (the centred vote where the legislator voted, 0 elsewhere):
//   a roll call that is not common adds a product of +0 or -0, which leaves a sum
//   that started at +0 unchanged. The product of two floats is exact in double, so
//   only the order of the additions matters; every pair keeps one double
//   accumulator that runs over the roll calls in increasing order. The work is tiled
//   over pairs (12 legislators by 4) and blocked over roll calls, with the running
//   sums parked in a table between blocks.
//
// The workers share tiles of pairs: each tile's counts, sums and table cells belong
// to the one job that holds it, and a job adds a whole block of roll calls in order
// before the next block starts, so nothing depends on how the jobs are shared.

namespace zelk {

namespace {

constexpr int tileA = 12;            // legislators of the first side per tile
constexpr int tileB = 4;             // legislators of the second side per tile
constexpr int blockRollCalls = 512;  // roll calls per packed block
constexpr int panelGroup = 16;       // panel tiles of second sides kept close at hand

bool isOtherCode(int32_t code) {
    return code != vote::none && code != vote::yea && code != vote::nay;
}

// ---------------------------------------------------------------------------
// Counts k and e of every pair a <= b.

struct CountTables {
    const uint64_t* masks;  // [legislator][word][voted, yea, nay]
    const uint64_t* otherMasks;
    const uint8_t* hasOther;
    const VoteMatrix* votes;
    int n, words;
    int32_t* common;
    float* disagreement;
    uint8_t* noCommonTile;
    int tilesB;
};

int equalOtherCodes(const uint64_t* oa, const uint64_t* ob, const int32_t* ra, const int32_t* rb,
                    int words) {
    int equal = 0;
    for (int w = 0; w < words; ++w) {
        uint64_t m = oa[w] & ob[w];
        while (m != 0) {
            const int j = w * 64 + __builtin_ctzll(m);
            if (ra[j] == rb[j]) ++equal;
            m &= m - 1;
        }
    }
    return equal;
}

// The pairs (a, b), a <= b, of the second-side tile tb (legislators 4 tb to 4 tb + 3):
// k into common, A into both triangles, and the tile marks of pairs without a
// common roll call, all cells that no other tile of second sides writes.
// Written once, compiled twice: with the popcount instruction and without.
inline __attribute__((always_inline)) void countPairsBody(const CountTables& t, int tb) {
    const int n = t.n;
    const int words = t.words;
    const int bEnd = std::min(n, (tb + 1) * tileB);
    for (int b = tb * tileB; b < bEnd; ++b) {
        const uint64_t* mb = t.masks + static_cast<size_t>(b) * words * 3;
        for (int a = 0; a <= b; ++a) {
            const uint64_t* ma = t.masks + static_cast<size_t>(a) * words * 3;
            int k = 0;
            int e = 0;
            for (int w = 0; w < 3 * words; w += 3) {
                k += __builtin_popcountll(ma[w] & mb[w]);
                e += __builtin_popcountll((ma[w + 1] & mb[w + 1]) | (ma[w + 2] & mb[w + 2]));
            }
            if (t.hasOther[a] && t.hasOther[b]) {
                e += equalOtherCodes(t.otherMasks + static_cast<size_t>(a) * words,
                                     t.otherMasks + static_cast<size_t>(b) * words, t.votes->row(a),
                                     t.votes->row(b), words);
            }
            t.common[static_cast<size_t>(b) * n + a] = k;
            float value = 0.25f;
            if (k > 0) {
                const double disagreeShare = 1.0 - static_cast<double>(e) / k;
                value = static_cast<float>(disagreeShare * disagreeShare);
            } else {
                t.noCommonTile[static_cast<size_t>(a / tileA) * t.tilesB + tb] = 1;
            }
            t.disagreement[static_cast<size_t>(b) * n + a] = value;
            t.disagreement[static_cast<size_t>(a) * n + b] = value;
        }
    }
}

void countPairsPortable(const CountTables& t, int tb) {
    countPairsBody(t, tb);
}

#if ZELK_PAIR_X86
__attribute__((target("popcnt"))) void countPairsPopcnt(const CountTables& t, int tb) {
    countPairsBody(t, tb);
}
#endif

// ---------------------------------------------------------------------------
// Sums of products. A kernel adds one block of kc roll calls to the 12 x 4 running
// sums acc[b * ld + w] of the pairs (first side w, second side b): ap holds kc rows
// of 12 values of the first side, bp kc rows (stride 12) of 4 values of the second.

using ProductKernel = void (*)(const double* ap, const double* bp, int kc, double* acc, int ld);

void productKernelPortable(const double* ap, const double* bp, int kc, double* acc, int ld) {
    double sum[tileB][tileA];
    for (int b = 0; b < tileB; ++b)
        for (int w = 0; w < tileA; ++w) sum[b][w] = acc[b * ld + w];
    for (int j = 0; j < kc; ++j) {
        const double* av = ap + j * tileA;
        const double* bv = bp + j * tileA;
        for (int b = 0; b < tileB; ++b) {
            const double vb = bv[b];
            for (int w = 0; w < tileA; ++w) {
                const double product = av[w] * vb;
                sum[b][w] = sum[b][w] + product;
            }
        }
    }
    for (int b = 0; b < tileB; ++b)
        for (int w = 0; w < tileA; ++w) acc[b * ld + w] = sum[b][w];
}

#if ZELK_PAIR_X86
// The same arithmetic four lanes at a time: a separate multiply (exact) and add per
// pair and roll call, never a fused multiply-add, in roll-call order per lane.
__attribute__((target("avx"))) void productKernelAvx(const double* ap, const double* bp, int kc,
                                                     double* acc, int ld) {
    __m256d s00 = _mm256_loadu_pd(acc + 0 * ld + 0);
    __m256d s01 = _mm256_loadu_pd(acc + 0 * ld + 4);
    __m256d s02 = _mm256_loadu_pd(acc + 0 * ld + 8);
    __m256d s10 = _mm256_loadu_pd(acc + 1 * ld + 0);
    __m256d s11 = _mm256_loadu_pd(acc + 1 * ld + 4);
    __m256d s12 = _mm256_loadu_pd(acc + 1 * ld + 8);
    __m256d s20 = _mm256_loadu_pd(acc + 2 * ld + 0);
    __m256d s21 = _mm256_loadu_pd(acc + 2 * ld + 4);
    __m256d s22 = _mm256_loadu_pd(acc + 2 * ld + 8);
    __m256d s30 = _mm256_loadu_pd(acc + 3 * ld + 0);
    __m256d s31 = _mm256_loadu_pd(acc + 3 * ld + 4);
    __m256d s32 = _mm256_loadu_pd(acc + 3 * ld + 8);
    for (int j = 0; j < kc; ++j) {
        const __m256d a0 = _mm256_loadu_pd(ap);
        const __m256d a1 = _mm256_loadu_pd(ap + 4);
        const __m256d a2 = _mm256_loadu_pd(ap + 8);
        __m256d b = _mm256_broadcast_sd(bp + 0);
        s00 = _mm256_add_pd(s00, _mm256_mul_pd(a0, b));
        s01 = _mm256_add_pd(s01, _mm256_mul_pd(a1, b));
        s02 = _mm256_add_pd(s02, _mm256_mul_pd(a2, b));
        b = _mm256_broadcast_sd(bp + 1);
        s10 = _mm256_add_pd(s10, _mm256_mul_pd(a0, b));
        s11 = _mm256_add_pd(s11, _mm256_mul_pd(a1, b));
        s12 = _mm256_add_pd(s12, _mm256_mul_pd(a2, b));
        b = _mm256_broadcast_sd(bp + 2);
        s20 = _mm256_add_pd(s20, _mm256_mul_pd(a0, b));
        s21 = _mm256_add_pd(s21, _mm256_mul_pd(a1, b));
        s22 = _mm256_add_pd(s22, _mm256_mul_pd(a2, b));
        b = _mm256_broadcast_sd(bp + 3);
        s30 = _mm256_add_pd(s30, _mm256_mul_pd(a0, b));
        s31 = _mm256_add_pd(s31, _mm256_mul_pd(a1, b));
        s32 = _mm256_add_pd(s32, _mm256_mul_pd(a2, b));
        ap += tileA;
        bp += tileA;
    }
    _mm256_storeu_pd(acc + 0 * ld + 0, s00);
    _mm256_storeu_pd(acc + 0 * ld + 4, s01);
    _mm256_storeu_pd(acc + 0 * ld + 8, s02);
    _mm256_storeu_pd(acc + 1 * ld + 0, s10);
    _mm256_storeu_pd(acc + 1 * ld + 4, s11);
    _mm256_storeu_pd(acc + 1 * ld + 8, s12);
    _mm256_storeu_pd(acc + 2 * ld + 0, s20);
    _mm256_storeu_pd(acc + 2 * ld + 4, s21);
    _mm256_storeu_pd(acc + 2 * ld + 8, s22);
    _mm256_storeu_pd(acc + 3 * ld + 0, s30);
    _mm256_storeu_pd(acc + 3 * ld + 4, s31);
    _mm256_storeu_pd(acc + 3 * ld + 8, s32);
}
#endif

// Copies roll calls j0..j0+kc-1 of the centred votes of the 12 legislators of tile ta
// into the panel (kc rows of 12 doubles); masked: 0 where the legislator did not
// vote. Legislators beyond n pad the last tile with zeros.
void packTile(const VoteMatrix& votes, const CentredVotes& centred, int n, int r, int j0, int kc,
              bool masked, int ta, PairTableWorkspace& ws) {
    double* tile = ws.panel_.data() + static_cast<size_t>(ta) * kc * tileA;
    for (int a = ta * tileA; a < (ta + 1) * tileA; ++a) {
        double* dst = tile + a % tileA;
        if (a >= n) {
            for (int j = 0; j < kc; ++j) dst[j * tileA] = 0.0;
            continue;
        }
        const int32_t* codes = votes.row(a) + j0;
        if (centred.table != nullptr) {
            const float* c = centred.table + static_cast<size_t>(a) * r + j0;
            if (masked) {
                for (int j = 0; j < kc; ++j) dst[j * tileA] = codes[j] != vote::none ? c[j] : 0.0;
            } else {
                for (int j = 0; j < kc; ++j) dst[j * tileA] = c[j];
            }
        } else {
            const float* p = centred.yeaShare + j0;
            const float fill = centred.nonVoteShare;
            if (masked) {
                for (int j = 0; j < kc; ++j)
                    dst[j * tileA] =
                        codes[j] != vote::none ? centredVote(codes[j], p[j], fill) : 0.0;
            } else {
                for (int j = 0; j < kc; ++j) dst[j * tileA] = centredVote(codes[j], p[j], fill);
            }
        }
    }
}

// Runs all roll calls through the kernel for the tiles of pairs a <= b (only the
// tiles that hold a pair without a common roll call when onlyNoCommon is set). The
// second sides go in groups of panel tiles small enough to stay in the processor's
// middle cache while every first-side tile passes over them. Per block of roll
// calls the workers first pack the panel, tile by tile, then share the jobs (a
// group and a first-side tile, in the order one thread takes them); a job adds the
// block to the sums of its own pairs only, so every sum still runs over the roll
// calls in increasing order.
void accumulateProducts(const VoteMatrix& votes, const CentredVotes& centred, int n, int r,
                        bool masked, bool onlyNoCommon, ProductKernel kernel,
                        PairTableWorkspace& ws, WorkerPool& pool) {
    const int ld = ws.nPadded_;
    constexpr int subTiles = tileA / tileB;
    const int groups = static_cast<int>(ws.groupJobs_.size()) - 1;
    for (int j0 = 0; j0 < r; j0 += blockRollCalls) {
        ws.cancel.poll();
        const int kc = std::min(blockRollCalls, r - j0);
        pool.forEach(ws.tilesA_, [&](int ta, unsigned) {
            packTile(votes, centred, n, r, j0, kc, masked, ta, ws);
        });
        const double* panel = ws.panel_.data();
        pool.forEach(ws.groupJobs_[groups], [&](int job, unsigned) {
            int g = 0;
            while (ws.groupJobs_[g + 1] <= job) ++g;
            const int group = g * panelGroup;
            const int groupEnd = std::min(group + panelGroup, ws.tilesA_);
            const int ta = job - ws.groupJobs_[g];
            const double* ap = panel + static_cast<size_t>(ta) * kc * tileA;
            const uint8_t* marks = ws.noCommonTile_.data() + static_cast<size_t>(ta) * ws.tilesB_;
            // From the first second-side tile that reaches the tile's first legislator.
            const int first = std::max(ta, group) * subTiles;
            for (int tb = first; tb < groupEnd * subTiles; ++tb) {
                if (onlyNoCommon && !marks[tb]) continue;
                const int b0 = tb * tileB;
                const double* bp =
                    panel + static_cast<size_t>(b0 / tileA) * kc * tileA + b0 % tileA;
                kernel(ap, bp, kc, ws.sums_.data() + static_cast<size_t>(b0) * ld + ta * tileA, ld);
            }
        });
    }
}

bool processorHasAvx() {
#if ZELK_PAIR_X86
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

bool processorHasPopcnt() {
#if ZELK_PAIR_X86
    return __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

}  // namespace

PairTableWorkspace::PairTableWorkspace(int n, int r)
    : n_(std::max(n, 0)),
      r_(std::max(r, 0)),
      words_((r_ + 63) / 64),
      nPadded_((n_ + tileA - 1) / tileA * tileA),
      tilesA_(nPadded_ / tileA),
      tilesB_(nPadded_ / tileB),
      masks_(static_cast<size_t>(n_) * words_ * 3),
      otherMasks_(static_cast<size_t>(n_) * words_),
      hasOther_(static_cast<size_t>(n_)),
      common_(static_cast<size_t>(n_) * n_),
      sums_(static_cast<size_t>(nPadded_) * nPadded_),
      panel_(static_cast<size_t>(nPadded_) * std::min(blockRollCalls, std::max(r_, 1))),
      noCommonTile_(static_cast<size_t>(tilesA_) * tilesB_) {
    // Group g (first-side tiles from 16 g) meets every first-side tile below its end.
    groupJobs_.push_back(0);
    for (int group = 0; group < tilesA_; group += panelGroup)
        groupJobs_.push_back(groupJobs_.back() + std::min(group + panelGroup, tilesA_));
}

void pairCounts(const VoteMatrix& votes, int n, int r, float* a, PairTableWorkspace& ws,
                WorkerPool& pool, PairTablePath path) {
    if (n <= 0) return;
    const int words = ws.words_;

    // Masks of every legislator.
    pool.forEach(n, [&](int i, unsigned) {
        const int32_t* codes = votes.row(i);
        uint64_t* m = ws.masks_.data() + static_cast<size_t>(i) * words * 3;
        uint64_t* o = ws.otherMasks_.data() + static_cast<size_t>(i) * words;
        std::fill(m, m + static_cast<size_t>(words) * 3, 0);
        std::fill(o, o + words, 0);
        bool other = false;
        for (int j = 0; j < r; ++j) {
            const int32_t code = codes[j];
            const uint64_t bit = uint64_t{1} << (j % 64);
            const int w = j / 64;
            if (code != vote::none) m[3 * w] |= bit;
            if (code == vote::yea) m[3 * w + 1] |= bit;
            if (code == vote::nay) m[3 * w + 2] |= bit;
            if (isOtherCode(code)) {
                o[w] |= bit;
                other = true;
            }
        }
        ws.hasOther_[i] = other ? 1 : 0;
    });

    // k, e and A, one tile of second sides per job, the widest (last) first.
    std::fill(ws.noCommonTile_.begin(), ws.noCommonTile_.end(), 0);
    const CountTables count{ws.masks_.data(),
                            ws.otherMasks_.data(),
                            ws.hasOther_.data(),
                            &votes,
                            n,
                            words,
                            ws.common_.data(),
                            a,
                            ws.noCommonTile_.data(),
                            ws.tilesB_};
    const bool fast = path == PairTablePath::Fastest;
    void (*countTile)(const CountTables&, int) = countPairsPortable;
#if ZELK_PAIR_X86
    if (fast && processorHasPopcnt()) countTile = countPairsPopcnt;
#endif
    const int tilesUsed = (n + tileB - 1) / tileB;
    pool.forEach(tilesUsed, [&](int job, unsigned) {
        ws.cancel.poll();
        countTile(count, tilesUsed - 1 - job);
    });
}

void pairSums(const VoteMatrix& votes, int n, int r, const CentredVotes& centred, float* s,
              PairTableWorkspace& ws, WorkerPool& pool, PairTablePath path) {
    if (n <= 0) return;
    const bool fast = path == PairTablePath::Fastest;
    const bool anyNoCommon =
        std::find(ws.noCommonTile_.begin(), ws.noCommonTile_.end(), 1) != ws.noCommonTile_.end();

    ProductKernel kernel = productKernelPortable;
#if ZELK_PAIR_X86
    if (fast && processorHasAvx()) kernel = productKernelAvx;
#endif
    const size_t ld = static_cast<size_t>(ws.nPadded_);

    // Sums over the common roll calls.
    std::fill(ws.sums_.begin(), ws.sums_.end(), 0.0);
    accumulateProducts(votes, centred, n, r, true, false, kernel, ws, pool);
    pool.forEach(n, [&](int b, unsigned) {
        for (int i = 0; i <= b; ++i) {
            const int k = ws.common_[static_cast<size_t>(b) * n + i];
            if (k == 0) continue;
            const float value = static_cast<float>(ws.sums_[b * ld + i] / k);
            s[static_cast<size_t>(b) * n + i] = value;
            s[static_cast<size_t>(i) * n + b] = value;
        }
    });

    // Pairs without a common roll call: sums over all roll calls.
    if (!anyNoCommon) return;
    std::fill(ws.sums_.begin(), ws.sums_.end(), 0.0);
    accumulateProducts(votes, centred, n, r, false, true, kernel, ws, pool);
    pool.forEach(n, [&](int b, unsigned) {
        for (int i = 0; i <= b; ++i) {
            if (ws.common_[static_cast<size_t>(b) * n + i] != 0) continue;
            const float value = static_cast<float>(ws.sums_[b * ld + i] / r);
            s[static_cast<size_t>(b) * n + i] = value;
            s[static_cast<size_t>(i) * n + b] = value;
        }
    });
}

void pairTables(const VoteMatrix& votes, int n, int r, const CentredVotes& centred, float* s,
                float* a, PairTableWorkspace& ws, WorkerPool& pool, PairTablePath path) {
    pairCounts(votes, n, r, a, ws, pool, path);
    pairSums(votes, n, r, centred, s, ws, pool, path);
}

}  // namespace zelk
