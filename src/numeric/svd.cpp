// The singular value decomposition through LAPACK sgesvd, used by the roll-call
// plane search.
#include "numeric/svd.hpp"

#include <algorithm>

#include "numeric/lapack.hpp"

namespace zelk {

SmallestSingularVector::SmallestSingularVector(int maxRows, int maxCols)
    : maxRows_(std::max(maxRows, 1)), maxCols_(std::max(maxCols, 1)) {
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

}  // namespace zelk
