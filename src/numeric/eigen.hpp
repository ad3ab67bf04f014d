// The symmetric eigen-decomposition (ssyev) with its work tables, used by the start
// and the pseudo-inverses.
#pragma once

#include <vector>

namespace zelk {

// Symmetric eigen-decomposition (LAPACK ssyev). Given a symmetric matrix of order n
// in column-major storage with leading dimension lda (only the lower triangle is
// read, the matrix is left unchanged), returns the n eigenvalues ascending in w and
// the orthonormal eigenvectors as the columns of z (leading dimension ldz), column k
// belonging to w[k]. Work tables are sized for the largest order at construction and
// reused; nothing is allocated per call. Returns LAPACK's info (0 on success).
// The length of the work table the decompositions give ssyev for orders up to
// maxOrder (its own answer, at least 3 maxOrder). ssytrd and sorgtr choose their
// block sizes from it, so every path that repeats ssyev's steps takes this length.
int symmetricEigenWorkLength(int maxOrder);

class SymmetricEigen {
  public:
    explicit SymmetricEigen(int maxOrder);
    int decompose(int n, const float* a, int lda, float* w, float* z, int ldz);
    // Eigenvalues only (ascending in w), for a matrix whose eigenvectors are never
    // read. Works in place: the lower triangle of a is overwritten. Returns info.
    int eigenvalues(int n, float* a, int lda, float* w);

  private:
    int maxOrder_;
    std::vector<float> work_;
    std::vector<float> scratch_;  // copy of the input when z cannot hold it in place
};

}  // namespace zelk
