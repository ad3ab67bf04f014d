// qnvxixj, the line search of a placement, zav0pt, the cut along the line, and the
// chord of the unit ball they search.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "base/limits.hpp"
#include "base/pair_sort.hpp"
#include "cutpoint/tie_choice.hpp"
#include "legislator/plane_set.hpp"

namespace zelk {

// The parameters at which the line x(t) = T1 + t (T2 - T1) leaves the unit ball.
struct Chord {
    float tMin = 0.0f;
    float tMax = 0.0f;
};

// The chord parameters of the line through t1 and t2: the two roots of |x(t)|^2 = 1,
// taken from the absolute value of the discriminant so that a line missing the ball
// still gets two values. A line with squared length |t2 - t1|^2 <= 0.00001 is a
// single point: tMin = tMax = 0.
Chord chordParameters(const float* t1, const float* t2, int nDims);

// Working tables of zav0pt for lists of up to `capacity` entries.
class Zav0ptWorkspace {
  public:
    explicit Zav0ptWorkspace(int capacity);
    int capacity() const { return static_cast<int>(fraction.size()); }
    std::vector<float> fraction, cut;
    std::vector<int> order;
    TieTable ties;
    bool shortcut = true;  // the one-scan shortcut (off: the two sorts everywhere)
};

// The codes of zav0pt's entries, the codes of the cutpoint routines' lists: a lower
// end wants the cut above it as a yea below a (yea, nay) cut does, an upper end the
// cut below it.
inline constexpr int lowerEnd = vote::yea;
inline constexpr int upperEnd = vote::nay;

// zav0pt: the cut along a line that lies inside the most intervals. x[0..n-1] are
// ascending parameter values (n >= 1) with codes v: lowerEnd marks an interval's
// lower end (it wants the cut above it), upperEnd its upper end (it wants the cut
// below it), any other code counts nowhere. Candidate 0 is x[0] - 0.001, candidate m (m >= 1) is
// halfway between x[m-1] and x[m] and puts entries 0..m-1 below it (by position);
// there is no candidate above x[n-1]. The smallest error fraction wins; fractions
// within 0.000001 of it tie, and among the first 101 ties in the sort's order the
// cut nearest 0 (the line's start) wins, equal distances in the sort's order.
float zav0pt(int n, const float* x, const int* v, Zav0ptWorkspace& ws);

// Working tables of qnvxixj for up to nRollCalls roll calls.
class LineSearchWorkspace {
  public:
    explicit LineSearchWorkspace(int nRollCalls);
    std::vector<float> p1, p2;  // projections of T1 and T2 on every normal
    // The projections of the last search's new point, taken as T1's projections by a
    // search from that point; valid while the planes stay as they were (a placement
    // clears the flag when it starts).
    std::vector<float> pointProjection;
    float projectedPoint[maxDims] = {};
    bool havePointProjections = false;
    // Per roll call, the side of the plane the vote of row sidesOf is predicted on
    // (or none), kept for that row until the workspace forgets.
    std::vector<uint8_t> side;
    const int32_t* sidesOf = nullptr;
    // Forgets what the searches keep from one to the next (the last new point's
    // projections, the vote sides): a placement calls it before its first search,
    // since the planes may have moved since the last.
    void forget() {
        havePointProjections = false;
        sidesOf = nullptr;
    }
    // Per roll call, worked out for all before the list is gathered: the two ends
    // of the vote's interval. At the new point, the roll calls whose votes are
    // misclassified, in order, with the point's projections on their normals.
    std::vector<float> upper, lower;
    std::vector<int> wrong;
    std::vector<double> wrongProjection;
    std::vector<float> entry;    // candidate list: parameter values ...
    std::vector<int> entryCode;  // ... and codes (6 upper end, 1 lower end)
    Zav0ptWorkspace choice;
    // The bucketed cut (see lineCut): per entry its bucket, per bucket its counts
    // (lower ends in the low 32 bits, upper ends above) and whether it is sorted, and
    // the entries of the sorted buckets with their bucket and code.
    std::vector<int> bucketOf;
    std::vector<uint64_t> bucketCount;
    std::vector<uint8_t> bucketKept;
    std::vector<float> keptEntry;
    std::vector<int> keptTag;
    // The same 16 at a time (see bucketedCut16): per bucket its lower and upper ends
    // in the two halves of a word and the count at its first entry; a bit per bucket
    // (all clear between cuts) and the kept buckets in ascending order.
    std::vector<uint32_t> bucketHalves;
    std::vector<int> bucketStart;
    std::vector<uint32_t> keptBits;
    std::vector<int> keptBucket;
    bool bucketCut = true;  // off: every list is sorted whole
    // The new point's sums taken in another order where that is shown to give the
    // same bits (see the .cpp); off: always in roll-call order.
    bool boundedRebuild = true;
    long long bucketedCuts = 0;  // lists the bucketed cut settled (for tests)
    // The sort shortcut for the candidate list (see qnvxixj); off runs rsort always.
    PairSorter entrySorter;
    bool fastSort = true;
    // The AVX2 body where the processor has it (see qnvxixj), and the AVX-512 body
    // where it has that; tests turn them off to hold them to the narrower bodies.
    bool wideVectors = true;
    bool widestVectors = true;
};

// True when qnvxixj runs its AVX2 body on this processor (with wideVectors on).
bool lineSearchHasWideBody();
// True when it runs its AVX-512 body (with wideVectors and widestVectors on).
bool lineSearchHasWidestBody();

// The classification check's count at y: the recorded votes wrong by countErrors'
// rule whose projection lies more than `margin` from the midpoint (misclassifiedBeyond),
// 16 roll calls at a time where the processor has AVX-512 (and `wide` is on).
int countErrorsBeyond(const PlaneSet& set, const int32_t* votes, const float* y, double margin,
                      bool wide = true);

// The placement's recount at y: flags[j] = 1 where the recorded vote is wrong by the
// passed-over rule (misclassified with OtherCode::passedOver), 0 elsewhere; returns
// how many are, and `recorded` gets the recorded votes. 16 roll calls at a time as
// countErrorsBeyond.
int flagWrongVotes(const PlaneSet& set, const int32_t* votes, const float* y, uint8_t* flags,
                   int& recorded, bool wide = true);

// The bodies of the line search's kernels: the widest the processor has, AVX2 where
// it has that, or the one built for every processor.
enum class LineSearchBody { widest, wide, portable };

// The new point of qnvxixj at t: component l is the sum over roll calls
// j = 0..r-1, in double in that order, of columns[j d + l] (p1_j + t (p2_j - p1_j)),
// rounded to single. The sums are taken in another order where that is shown to give
// the same bits (see the .cpp); returns true where it was (false: summed in order).
bool rebuildLinePoint(const float* p1, const float* p2, double t, const float* columns, int r,
                      int d, float* point, LineSearchBody body = LineSearchBody::widest);

// countErrors(set, votes, y, limit), the same count, 16 roll calls at a time where
// the processor has AVX-512 (and `wide` is on; tests turn it off to hold the two to
// each other).
int countErrorsAt(const PlaneSet& set, const int32_t* votes, const float* y,
                  int limit = std::numeric_limits<int>::max(), bool wide = true);

// The candidate list of qnvxixj sorted as rsort sorts it (the shortcut of
// ws.fastSort gives the same two arrays, byte for byte).
void sortLineEntries(float* entry, int count, int* entryCode, LineSearchWorkspace& ws);

// zav0pt's cut on the candidate list as rsort would sort it. With the shortcuts on,
// the list is first cut into buckets of ascending value, and only the buckets that
// can hold the best cut are sorted (see the .cpp); otherwise, or where that cannot
// settle it, the list is sorted by the shortcut where the order of equal entries
// cannot change the cut, by rsort otherwise. The order the list is left in is not
// rsort's in every case.
float lineCut(float* entry, int count, int* entryCode, LineSearchWorkspace& ws);

struct LineSearchResult {
    float t = 0.0f;  // the chosen parameter (0 when no entry survives the chord)
    int errors = 0;  // votes misclassified at the new point
};

// qnvxixj: the best point for one legislator (vote row `votes`) on the line through
// t1 and t2 within its chord. Every recorded vote on a roll call whose projection
// changes along the line (|p2 - p1| > 0.00001) and whose plane does not pass
// exactly through t2 contributes its interval of correct classification; the
// interval ends strictly inside the chord enter zav0pt. The new point is rebuilt
// from the projections at t through the pseudo-inverse; `meanCorrected` gets the
// mean over the votes misclassified there of the point carried across their plane
// to half the distance on the other side (all zeros when none is). Neither output
// may alias t1 or t2.
LineSearchResult qnvxixj(const PlaneSet& set, const int32_t* votes, const float* t1,
                         const float* t2, Chord chord, float* newPoint, float* meanCorrected,
                         LineSearchWorkspace& ws);

}  // namespace zelk
