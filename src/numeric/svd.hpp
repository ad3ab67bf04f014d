// The singular value decomposition (sgesvd) with its work tables: the smallest
// singular vector for the roll-call plane search, the whole decomposition of a small
// square matrix (its work table sized by LAPACK's workspace query) for the
// bootstrap's alignment.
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

// The work table length sgesvd asks for (its workspace query, lwork = -1) for an
// m x n matrix with the given jobu and jobvt, and at least `floor`.
int svdWorkLength(const char* jobu, const char* jobvt, int m, int n, int floor);

// The whole decomposition a = U diag(s) V' of an n x n matrix in column-major
// storage (the input is overwritten). U, s and V' are kept in the object, their
// work table sized once at construction by the workspace query. Returns LAPACK's
// info.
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
