// The singular value decomposition through LAPACK sgesvd, used by the roll-call
// plane search.
#include "numeric/svd.hpp"

#include <algorithm>

#include "numeric/lapack.hpp"

namespace zelk {

int svdWorkLength(const char* jobu, const char* jobvt, int m, int n, int floor) {
    int lwork = -1;
    int info = 0;
    const int ldu = jobu[0] == 'N' ? 1 : m;
    const int ldvt = std::max(n, 1);
    float query = 0.0f;
    float dummy = 0.0f;
    float s = 0.0f;
    sgesvd_(jobu, jobvt, &m, &n, &dummy, &m, &s, &dummy, &ldu, &dummy, &ldvt, &query, &lwork, &info,
            1, 1);
    return std::max(static_cast<int>(query), floor);
}

SmallestSingularVector::SmallestSingularVector(int maxRows, int maxCols)
    : maxRows_(std::max(maxRows, 1)), maxCols_(std::max(maxCols, 1)) {
    s_.assign(static_cast<size_t>(maxCols_), 0.0f);
    vt_.assign(static_cast<size_t>(maxCols_) * maxCols_, 0.0f);
    const int m = std::max(maxRows_, maxCols_);
    const int n = maxCols_;
    work_.assign(static_cast<size_t>(svdWorkLength("N", "S", m, n, 5 * (m + n))), 0.0f);
}

int SmallestSingularVector::compute(int m, int n, float* a, int lda, float* vector) {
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
