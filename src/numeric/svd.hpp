// The singular value decomposition (sgesvd) with its work tables, used by the
// roll-call plane search.
#pragma once

#include <vector>

namespace zelk {

// Singular value decomposition (LAPACK sgesvd) of an m x n matrix, m >= n, in
// column-major storage with leading dimension lda; the input is overwritten.
// Singular values come out in descending order; only the right singular vector of
// the smallest one is handed back (unit length, the decomposition's own sign).
// Work tables are sized at construction for the largest m and n; nothing is
// allocated per call. Returns LAPACK's info.
class SmallestSingularVector {
  public:
    SmallestSingularVector(int maxRows, int maxCols);
    int compute(int m, int n, float* a, int lda, float* vector);

  private:
    int maxRows_, maxCols_;
    std::vector<float> s_, vt_, work_;
};

}  // namespace zelk
