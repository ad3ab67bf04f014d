// The symmetric eigen-decomposition through LAPACK ssyev, used by quorix and the
// pseudo-inverses.
#include "numeric/eigen.hpp"

#include <algorithm>
#include <cstring>

#include "numeric/lapack.hpp"

namespace zelk {

int symmetricEigenWorkLength(int maxOrder) {
    int n = std::max(maxOrder, 1);
    int lwork = -1;
    int info = 0;
    float query = 0.0f;
    float dummyA = 0.0f;
    float dummyW = 0.0f;
    ssyev_("V", "L", &n, &dummyA, &n, &dummyW, &query, &lwork, &info, 1, 1);
    return std::max(static_cast<int>(query), 3 * n);
}

SymmetricEigen::SymmetricEigen(int maxOrder) : maxOrder_(std::max(maxOrder, 1)) {
    work_.assign(static_cast<size_t>(symmetricEigenWorkLength(maxOrder_)), 0.0f);
}

int SymmetricEigen::decompose(int n, const float* a, int lda, float* w, float* z, int ldz) {
    if (n <= 0) return 0;
    if (n > maxOrder_) return -1;
    // ssyev overwrites its matrix with the eigenvectors: copy the lower triangle
    // into z so that the caller's matrix stays as it was.
    for (int col = 0; col < n; ++col) {
        std::memcpy(z + static_cast<size_t>(col) * ldz + col,
                    a + static_cast<size_t>(col) * lda + col,
                    sizeof(float) * static_cast<size_t>(n - col));
    }
    int lwork = static_cast<int>(work_.size());
    int info = 0;
    ssyev_("V", "L", &n, z, &ldz, w, work_.data(), &lwork, &info, 1, 1);
    return info;
}

int SymmetricEigen::eigenvalues(int n, float* a, int lda, float* w) {
    if (n <= 0) return 0;
    if (n > maxOrder_) return -1;
    int lwork = static_cast<int>(work_.size());
    int info = 0;
    ssyev_("N", "L", &n, a, &lda, w, work_.data(), &lwork, &info, 1, 1);
    return info;
}

}  // namespace zelk
