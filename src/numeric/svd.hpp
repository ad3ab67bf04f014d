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
//
// For a tall matrix (sgesvd's own threshold) whose largest magnitude needs no
// scaling, compute takes sgesvd's steps itself: QR factorisation, the triangle
// below R cleared, bidiagonalisation of R, the right vectors generated, bidiagonal
// QR iteration, with the same routines, arguments and workspace, so the vector has
// sgesvd's bits. What it leaves out is sgesvd's norm, whose check of every element
// for NaN costs more than the factorisation of a 450 x 2 matrix; an exact scan for
// the largest magnitude decides the scaling instead, and a matrix sgesvd would
// scale (tiny, huge, infinite or NaN entries), a short one, or a library other than
// the reference build (whose sgesvd may take other steps) goes through sgesvd.
class SmallestSingularVector {
  public:
    SmallestSingularVector(int maxRows, int maxCols);
    int compute(int m, int n, float* a, int lda, float* vector);
    // The same through sgesvd always: the reference the direct steps are held to.
    int computeThroughSgesvd(int m, int n, float* a, int lda, float* vector);
    // True when the last compute took the direct steps.
    bool lastWasDirect() const { return lastDirect_; }

  private:
    bool canGoDirect(int m, int n, const float* a, int lda) const;

    int maxRows_, maxCols_;
    bool referenceLibrary_;
    bool lastDirect_ = false;
    float smallNumber_ = 0.0f, bigNumber_ = 0.0f;  // sgesvd's bounds of the largest magnitude
    std::vector<int> tallFrom_;                    // per column count: sgesvd's QR threshold
    std::vector<float> s_, vt_, work_;
};

}  // namespace zelk
