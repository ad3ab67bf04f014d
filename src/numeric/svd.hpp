// The singular value decomposition (sgesvd) with its work tables sized by LAPACK's
// workspace query: the smallest singular vector for the roll-call plane search, the
// whole decomposition of a small square matrix for the bootstrap's alignment.
#pragma once

#include <vector>

namespace zelk {

// Singular value decomposition (LAPACK sgesvd) of an m x n matrix, m >= n, in
// column-major storage with leading dimension lda; the input is overwritten.
// Singular values come out in descending order; only the right singular vector of
// the smallest one is handed back (unit length, the decomposition's own sign).
// Work tables are sized at construction for the largest m and n; nothing is
// allocated per call. Returns LAPACK's info.
// The work table length sgesvd asks for (its workspace query, lwork = -1) for an
// m x n matrix with the given jobu and jobvt, and at least `floor`.
int svdWorkLength(const char* jobu, const char* jobvt, int m, int n, int floor);

class SmallestSingularVector {
  public:
    SmallestSingularVector(int maxRows, int maxCols);
    int compute(int m, int n, float* a, int lda, float* vector);

  private:
    int maxRows_, maxCols_;
    std::vector<float> s_, vt_, work_;
};

// The whole decomposition a = U diag(s) V' of an n x n matrix in column-major
// storage (the input is overwritten). U, s and V' are kept in the object, their
// work table sized once at construction. Returns LAPACK's info.
class SquareSvd {
  public:
    explicit SquareSvd(int n);
    int compute(float* a);
    const float* u() const { return u_.data(); }    // n x n, column-major
    const float* vt() const { return vt_.data(); }  // n x n, column-major
    const float* s() const { return s_.data(); }    // descending

  private:
    int n_;
    std::vector<float> s_, u_, vt_, work_;
};

}  // namespace zelk
