#pragma once
// Alignment of a replicate's configuration to the main run's: the votes fix a
// configuration only up to a turn (or a reflection), one scale and a shift, so each
// replicate is put into the main run's frame by those before its coordinates are
// summarised; otherwise the intervals would measure each replicate's overall scale
// and place rather than where each legislator stands among the others.
#include <vector>

#include "numeric/svd.hpp"

namespace zelk::bootstrap {

// Ranks of the present values, 1-based among them, ties (equal values) sharing the
// mean of their places; absent legislators get NaN.
std::vector<double> ranksOf(const std::vector<float>& x, const std::vector<char>& present, int n);

enum class Alignment {
    // The similarity transform that best matches the main configuration, least
    // squares over the legislators present in both: x <- s (x - xbar) R + mbar, with
    // xbar and mbar the means over those legislators, R the orthogonal rotation or
    // reflection from the SVD U S V' of (x - xbar)'(main - mbar) (R = U V'), and one
    // scale s = trace(S) / |x - xbar|^2. In one dimension R is the sign.
    Similarity,
    // The rotation or reflection alone, about the origin: x <- x R with R from the SVD
    // of x'main; in one dimension the sign whose ranks agree with the main ranks.
    Rotation,
    // Similarity's turn and shift, with the scale that gives x the spread of main over
    // the legislators present in both: s = |main - mbar| / |x - xbar| (in one
    // dimension R is the sign of the cross product). This is the least-squares scale
    // of the symmetric match (the geometric mean of the scale that carries x onto main
    // and the inverse of the one that carries main onto x). Similarity's scale shrinks
    // x by the correlation of the match; this one does not, so alignments chained one
    // onto another keep their units.
    MatchedSpread,
};

// The map an alignment applied: x'_l = scale * sum_k (x_k - from_k) turn[k + l d] + to_l,
// with turn orthogonal (d x d, column-major). A configuration that could not be
// matched (no legislator in both, or no spread) is left where it is: the identity.
struct SimilarityMap {
    std::vector<double> from, to, turn;
    double scale = 1;
};

// Alignment to one main configuration (`main`, n legislators by dims), over the
// legislators present in both (`present`, one flag per legislator); every row of x,
// present or not, is moved. The work tables are made once, at construction, for all
// the replicates of a collection.
class Aligner {
  public:
    Aligner(const std::vector<float>& main, int n, int dims,
            Alignment alignment = Alignment::Similarity);
    void align(std::vector<float>& x, const std::vector<char>& present);
    // The map the last align() applied.
    SimilarityMap map() const;

  private:
    void setIdentity();
    void rotationOnly(std::vector<float>& x, const std::vector<char>& present);
    // R (d x d, column-major, in rot_) from the cross products in cross_; returns the
    // trace of S.
    double turn();

    const std::vector<float>& main_;
    int n_, d_;
    Alignment alignment_;
    std::vector<double> xMean_, mainMean_;
    std::vector<double> cross_, rot_, row_;
    double scale_ = 1;
    std::vector<float> a_;
    SquareSvd svd_;
};

// One alignment by itself (an Aligner made for it); returns the map it applied.
SimilarityMap alignToMain(std::vector<float>& x, const std::vector<float>& main,
                          const std::vector<char>& present, int n, int dims,
                          Alignment alignment = Alignment::Similarity);

}  // namespace zelk::bootstrap
