// The singular value decomposition through LAPACK sgesvd, used by the roll-call
// plane search, and sgesvd's own steps for the tall matrices it mostly sees.
#include "numeric/svd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/lapack.hpp"
#include "numeric/lapack_library.hpp"
#include "numeric/wide_vectors.hpp"

namespace zelk {

SmallestSingularVector::SmallestSingularVector(int maxRows, int maxCols)
    : maxRows_(std::max(maxRows, 1)),
      maxCols_(std::max(maxCols, 1)),
      referenceLibrary_(lapackLibrary().isReference()) {
    s_.assign(static_cast<size_t>(maxCols_), 0.0f);
    vt_.assign(static_cast<size_t>(maxCols_) * maxCols_, 0.0f);
    int m = std::max(maxRows_, maxCols_);
    int n = maxCols_;
    int lwork = -1;
    int info = 0;
    int ldu = 1;
    float query = 0.0f;
    float dummy = 0.0f;
    sgesvd_("N", "S", &m, &n, &dummy, &m, s_.data(), &dummy, &ldu, vt_.data(), &n, &query, &lwork,
            &info, 1, 1);
    const int wanted = std::max(static_cast<int>(query), 5 * (m + n));
    work_.assign(static_cast<size_t>(wanted), 0.0f);

    // sgesvd's bounds, computed as it computes them, and its threshold for a QR
    // factorisation first, asked of the library for every column count.
    const float eps = slamch_("P", 1);
    smallNumber_ = std::sqrt(slamch_("S", 1)) / eps;
    bigNumber_ = 1.0f / smallNumber_;
    tallFrom_.assign(static_cast<size_t>(maxCols_) + 1, 0);
    const int crossoverQuery = 6, unused = 0;  // ilaenv's question 6: the crossover point
    for (int k = 1; k <= maxCols_; ++k) {
        tallFrom_[static_cast<size_t>(k)] =
            ilaenv_(&crossoverQuery, "SGESVD", "NS", &k, &k, &unused, &unused, 6, 2);
    }
}

namespace {

// The largest of the magnitudes' bits over the m x n matrix.
[[gnu::always_inline]] inline uint32_t largestBitsBody(int m, int n, const float* a, int lda) {
    uint32_t largest = 0;
    for (int k = 0; k < n; ++k) {
        const float* col = a + static_cast<size_t>(k) * lda;
        for (int i = 0; i < m; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &col[i], sizeof bits);
            bits &= 0x7fffffffu;
            largest = bits > largest ? bits : largest;
        }
    }
    return largest;
}

uint32_t largestBitsBuilt(int m, int n, const float* a, int lda) {
    return largestBitsBody(m, n, a, lda);
}

#if defined(ZELK_HAVE_AVX2_BODIES)
// The same maximum where the processor has AVX2's unsigned maximum.
[[gnu::target("avx2")]] uint32_t largestBitsAvx2(int m, int n, const float* a, int lda) {
    return largestBitsBody(m, n, a, lda);
}
#endif

uint32_t largestBits(int m, int n, const float* a, int lda) {
#if defined(ZELK_HAVE_AVX2_BODIES)
    if (processorHasAvx2()) return largestBitsAvx2(m, n, a, lda);
#endif
    return largestBitsBuilt(m, n, a, lda);
}

}  // namespace

bool SmallestSingularVector::canGoDirect(int m, int n, const float* a, int lda) const {
    if (!referenceLibrary_ || m < tallFrom_[static_cast<size_t>(n)]) return false;
    // The largest magnitude, exactly: the bits of |x| order as the values do, and a
    // NaN's lie above every other, so one integer maximum (kept in vector
    // registers) gives both the norm and whether a NaN is there.
    const uint32_t largest = largestBits(m, n, a, lda);
    if (largest > 0x7f800000u) return false;  // a NaN
    float norm;
    std::memcpy(&norm, &largest, sizeof norm);
    // sgesvd scales a matrix whose largest magnitude lies in (0, small) or above big.
    return !(norm > 0.0f && norm < smallNumber_) && !(norm > bigNumber_);
}

int SmallestSingularVector::compute(int m, int n, float* a, int lda, float* vector) {
    lastDirect_ = false;
    if (m > maxRows_ || n > maxCols_ || m < n || n <= 0) return -1;
    if (!canGoDirect(m, n, a, lda)) return computeThroughSgesvd(m, n, a, lda, vector);
    lastDirect_ = true;
    // sgesvd's path for m well above n without left vectors, its workspace split as
    // it splits it: the QR scalars then the QR workspace; later the superdiagonal,
    // the two sets of reflector scalars and the rest.
    const int lwork = static_cast<int>(work_.size());
    float* w = work_.data();
    float* s = s_.data();
    int ierr = 0;
    int info = 0;
    int rest = lwork - n;
    sgeqrf_(&m, &n, a, &lda, w, w + n, &rest, &ierr);
    const int below = n - 1;
    const float zero = 0.0f;
    slaset_("L", &below, &below, &zero, &zero, a + 1, &lda, 1);
    float* e = w;
    float* tauq = w + n;
    float* taup = w + 2 * n;
    rest = lwork - 3 * n;
    sgebrd_(&n, &n, a, &lda, s, e, tauq, taup, w + 3 * n, &rest, &ierr);
    sorgbr_("P", &n, &n, &n, a, &lda, taup, w + 3 * n, &rest, &ierr, 1);
    const int none = 0, one = 1;
    float dummy[1] = {0.0f};
    sbdsqr_("U", &n, &n, &none, &none, s, e, a, &lda, dummy, &one, dummy, &one, w + n, &info, 1);
    // Row n of V' (left in a) belongs to the smallest singular value.
    for (int k = 0; k < n; ++k) vector[k] = a[static_cast<size_t>(k) * lda + (n - 1)];
    return info;
}

int SmallestSingularVector::computeThroughSgesvd(int m, int n, float* a, int lda, float* vector) {
    if (m > maxRows_ || n > maxCols_ || m < n || n <= 0) return -1;
    int ldu = 1;
    int ldvt = n;
    float dummyU = 0.0f;
    int lwork = static_cast<int>(work_.size());
    int info = 0;
    sgesvd_("N", "S", &m, &n, a, &lda, s_.data(), &dummyU, &ldu, vt_.data(), &ldvt, work_.data(),
            &lwork, &info, 1, 1);
    // Row n of V' belongs to the smallest singular value.
    for (int k = 0; k < n; ++k) vector[k] = vt_[static_cast<size_t>(k) * ldvt + (n - 1)];
    return info;
}

int svdWorkLength(const char* jobu, const char* jobvt, int m, int n, int floor) {
    int lwork = -1;
    int info = 0;
    const int ldu = jobu[0] == 'N' ? 1 : std::max(m, 1);
    const int ldvt = std::max(n, 1);
    float query = 0.0f;
    float dummy = 0.0f;
    float s = 0.0f;
    sgesvd_(jobu, jobvt, &m, &n, &dummy, &m, &s, &dummy, &ldu, &dummy, &ldvt, &query, &lwork, &info,
            1, 1);
    return std::max(static_cast<int>(query), floor);
}

SquareSvd::SquareSvd(int n) : n_(std::max(n, 1)) {
    s_.assign(static_cast<size_t>(n_), 0.0f);
    u_.assign(static_cast<size_t>(n_) * n_, 0.0f);
    vt_.assign(static_cast<size_t>(n_) * n_, 0.0f);
    work_.assign(static_cast<size_t>(svdWorkLength("A", "A", n_, n_, 5 * n_)), 0.0f);
}

int SquareSvd::compute(float* a) {
    int n = n_;
    int lwork = static_cast<int>(work_.size());
    int info = 0;
    sgesvd_("A", "A", &n, &n, a, &n, s_.data(), u_.data(), &n, vt_.data(), &n, work_.data(), &lwork,
            &info, 1, 1);
    return info;
}

}  // namespace zelk
