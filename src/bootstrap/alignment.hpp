#pragma once
// Alignment of a replicate's configuration to the main run's: the votes fix a
// configuration only up to a turn (and in one dimension a sign), so each replicate is
// put into the main run's frame before its coordinates are summarised.
#include <vector>

#include "numeric/svd.hpp"

namespace zelk::bootstrap {

// Ranks of the present values, 1-based among them, ties (equal values) sharing the
// mean of their places; absent legislators get NaN.
std::vector<double> ranksOf(const std::vector<float>& x, const std::vector<char>& present, int n);

// Alignment to one main configuration (`main`, n legislators by dims), over the
// legislators present in both (`present`, one flag per legislator). One dimension:
// the sign whose ranks agree with the main ranks (positive rank correlation). More
// dimensions: the orthogonal rotation-and-reflection R that minimises |x R - main|
// (from the SVD of x'main). x is replaced by x R. The work tables are made once, at
// construction, for all the replicates of a collection.
class Aligner {
  public:
    Aligner(const std::vector<float>& main, int n, int dims);
    void align(std::vector<float>& x, const std::vector<char>& present);

  private:
    const std::vector<float>& main_;
    int n_, d_;
    std::vector<double> cross_, rot_, row_;
    std::vector<float> a_;
    SquareSvd svd_;
};

// One alignment by itself (an Aligner made for it).
void alignToMain(std::vector<float>& x, const std::vector<float>& main,
                 const std::vector<char>& present, int n, int dims);

}  // namespace zelk::bootstrap
