// The classification rule every pass applies to a recorded vote, and the fit figures
// that the passes and the results report from the counts it gives.
#pragma once

#include <cmath>

namespace zelk {

// What a recorded code other than the two a plane predicts (neither 1 nor 6 after
// screening) counts as. The counts and checks of the error matrix count it wrong on
// both sides; the placement of a legislator, which moves the point towards its
// votes, passes over it.
enum class OtherCode { wrong, passedOver };

// A recorded vote v with projection s on a roll call's normal is misclassified when
// s lies below the midpoint c and v is not the code predicted below, or above it and
// v is not the code predicted above; a projection exactly at the midpoint never is.
// With OtherCode::passedOver the test reads "below and the code predicted above, or
// above and the code predicted below", which is the same for the two predicted
// codes. Real is float where the caller keeps its projections single, double where
// it accumulates them in double.
template <typename Real>
inline bool misclassified(Real s, Real c, int v, int codeBelow, int codeAbove,
                          OtherCode other = OtherCode::wrong) {
    if (other == OtherCode::passedOver) {
        return (s < c && v == codeAbove) || (s > c && v == codeBelow);
    }
    return (s < c && v != codeBelow) || (s > c && v != codeAbove);
}

// The same rule for a check that forgives the votes within `tolerance` of the
// midpoint (|s - c| <= tolerance is never an error).
inline bool misclassifiedBeyond(double tolerance, double s, double c, int v, int codeBelow,
                                int codeAbove) {
    if (std::fabs(s - c) <= tolerance) return false;
    return misclassified(s, c, v, codeBelow, codeAbove);
}

// The fit figures of one count: the share of the votes misclassified, the share
// classified correctly, and the reduction of the minority's errors (APRE: the
// minority votes less the errors, over the minority votes).
struct FitFigures {
    float misclassified = 0.0f;
    float classified = 0.0f;
    float reduction = 0.0f;
};

// Where the classified share comes from: 1 - errors / votes in double, or 1 minus
// the misclassified share as stored in single precision.
enum class ClassifiedFrom { counts, storedShare };

// The figures of `errors` wrong among `votes` with `minority` minority votes. No
// vote shows both shares as 0, no minority vote the reduction as 0; a caller that
// wants more zeros says so where it calls.
inline FitFigures fitFigures(long long errors, long long votes, long long minority,
                             ClassifiedFrom from) {
    FitFigures f;
    if (votes != 0) {
        const double share = static_cast<double>(errors) / static_cast<double>(votes);
        f.misclassified = static_cast<float>(share);
        f.classified = from == ClassifiedFrom::counts
                           ? static_cast<float>(1.0 - share)
                           : static_cast<float>(1.0 - static_cast<double>(f.misclassified));
    }
    if (minority != 0) {
        f.reduction =
            static_cast<float>((static_cast<double>(minority) - static_cast<double>(errors)) /
                               static_cast<double>(minority));
    }
    return f;
}

// The reduction from two shares of the same votes, the classified share and the
// majority's share: (classified - majority) / (1 - majority). The one-dimensional
// start reports its figures this way, from the shares it prints.
inline float reductionFromShares(float classified, float majorityShare) {
    return static_cast<float>((static_cast<double>(classified) - majorityShare) /
                              (1.0 - majorityShare));
}

}  // namespace zelk
