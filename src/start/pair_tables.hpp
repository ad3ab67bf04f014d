// The pair tables of quorix and their working tables, built once per run at the
// start.
#pragma once

#include <cstdint>
#include <vector>

#include "base/cancel.hpp"
#include "base/parallel.hpp"
#include "base/tables.hpp"

namespace zelk {

// Which inner loops build the pair tables: the widest the processor offers, or the
// portable ones. Both give the same values bit for bit; the choice exists so that
// the tests can hold each of them against the plain definition.
enum class PairTablePath { Fastest, Portable };

// Working tables of the pair tables, sized once from the counts of the run. Only
// pairTables reads or writes the members.
struct PairTableWorkspace {
    PairTableWorkspace(int n, int r);

    int n_, r_;
    int words_;    // 64-bit mask words per legislator
    int nPadded_;  // legislators rounded up to whole tiles
    int tilesA_;   // tiles of legislators on the first side of a pair
    int tilesB_;   // tiles of legislators on the second side of a pair
    // Per legislator and mask word: roll calls voted on, yeas, nays (interleaved).
    std::vector<uint64_t> masks_;
    // Per legislator: roll calls holding a code other than 0, 1 and 6, and a flag.
    std::vector<uint64_t> otherMasks_;
    std::vector<uint8_t> hasOther_;
    // Common roll calls of pair (a, b), a <= b, at b * n + a.
    std::vector<int32_t> common_;
    // Running sums of centred products of pair (a, b), a <= b, at b * nPadded + a.
    std::vector<double> sums_;
    // One block of roll calls of the centred votes, in tiles of legislators.
    std::vector<double> panel_;
    // Per tile of pairs: whether a pair in it has no common roll call.
    std::vector<uint8_t> noCommonTile_;
    // Per group of first-side tiles: the first of its jobs in one block of roll calls
    // (one job per first-side tile that meets the group); the last entry is the total.
    std::vector<int> groupJobs_;
    // Polled before every tile of counts and every block of roll calls of the sums.
    CancelFlag cancel;
};

// A vote centred on its roll call's yea share p: a yea 1 - p, a nay -p, a non-vote
// the filled share less p, any other code 0; formed in double, stored single.
inline float centredVote(int32_t code, float yeaShare, float nonVoteShare) {
    const double p = yeaShare;
    switch (code) {
        case vote::yea:
            return static_cast<float>(1.0 - p);
        case vote::nay:
            return static_cast<float>(-p);
        case vote::none:
            return static_cast<float>(nonVoteShare - p);
        default:
            return 0.0f;
    }
}

// The centred votes the sums are formed from: a whole n x r table (row length r)
// when `table` is set, else centredVote of every cell, formed one block of roll
// calls at a time so that the whole table is never held. Both give the same bits.
struct CentredVotes {
    const float* table = nullptr;
    const float* yeaShare = nullptr;  // per roll call, when table is not set
    float nonVoteShare = 0.0f;
};

// The pair tables of quorix. For every pair (a, b) of the n legislators: k = the roll
// calls on which both hold a non-zero code, e = those of them on which the two codes
// are equal, and the sum of centred(a, i) * centred(b, i) over them, formed in
// double precision in increasing roll-call order. Then S(a, b) = sum / k and
// A(a, b) = (1 - e / k)^2, stored single; a pair without a common roll call gets
// S = (the sum of the products over all r roll calls) / r and A = 0.25.
// s and a are n x n with leading dimension n, both triangles written (the tables
// are symmetric). The work is shared among the pool's workers, each pair's cells
// written by one of them and each sum formed as on one thread, so the tables are
// the same bit for bit for any number of workers.
void pairTables(const VoteMatrix& votes, int n, int r, const CentredVotes& centred, float* s,
                float* a, PairTableWorkspace& ws, WorkerPool& pool,
                PairTablePath path = PairTablePath::Fastest);

// pairTables in two halves, for a caller that starts on A while S is still being
// formed: pairCounts writes a (and keeps the counts in ws), then pairSums, with the
// same ws and votes, writes s. Each half may run on a pool of its own.
void pairCounts(const VoteMatrix& votes, int n, int r, float* a, PairTableWorkspace& ws,
                WorkerPool& pool, PairTablePath path = PairTablePath::Fastest);
void pairSums(const VoteMatrix& votes, int n, int r, const CentredVotes& centred, float* s,
              PairTableWorkspace& ws, WorkerPool& pool,
              PairTablePath path = PairTablePath::Fastest);

}  // namespace zelk
