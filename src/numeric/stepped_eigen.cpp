// The symmetric eigen-decomposition with eigenvectors in two steps: the reduction and
// the tridiagonal iteration, then the iteration's rotations applied to the rows.
//
// SteppedEigen::iterate follows the implicit QL/QR iteration of LAPACK 3.11's
// ssteqr (reference LAPACK, BSD-3-Clause, Univ. of Tennessee, Univ. of California
// Berkeley, Univ. of Colorado Denver and NAG Ltd.) statement for statement, with
// LAPACK's one-based indices, so that every value it computes has the same bits.
#include "numeric/stepped_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "numeric/eigen.hpp"
#include "numeric/lapack.hpp"
#include "numeric/lapack_library.hpp"
#include "numeric/wide_vectors.hpp"

namespace zelk {

namespace {

// Room in the record, in quarters of n^2 rotations: the iteration takes about two
// sweeps over what is left per eigenvalue, 0.85-0.9 n^2 rotations on random
// matrices and the start's; more only means one more turn of all rows.
constexpr size_t quartersOfSquare = 5;

}  // namespace

SteppedEigen::SteppedEigen(int maxOrder, unsigned workers, size_t rotations)
    : maxOrder_(std::max(maxOrder, 1)),
      workers_(std::max(workers, 1u)),
      referenceLibrary_(lapackLibrary().isReference()) {
    // The work table SymmetricEigen gives ssyev, so that ssytrd and sorgtr choose
    // the same block sizes.
    work_.assign(static_cast<size_t>(symmetricEigenWorkLength(maxOrder_)), 0.0f);
    const size_t order = static_cast<size_t>(maxOrder_);
    const size_t room =
        rotations > 0 ? std::max(rotations, order) : quartersOfSquare * order * order / 4 + order;
    cosines_.assign(room, 0.0f);
    sines_.assign(room, 0.0f);
    // At most 30 n sweeps, n / 2 two-by-two blocks and n - 1 swaps.
    entries_.reserve(32 * order + 2);
    chunks_.assign(static_cast<size_t>(workers_) * chunkRows * order, 0.0f);
    // sorgqr's block size for the largest order (it asks for its own at each order;
    // a larger one than this leaves the build to sorgtr itself).
    const int ispec = 1, unused = -1;
    const int trailing = std::max(maxOrder_ - 1, 1);
    roomBlockSize_ =
        std::max(1, ilaenv_(&ispec, "SORGQR", " ", &trailing, &trailing, &trailing, &unused, 6, 1));
    factor_.assign(static_cast<size_t>(roomBlockSize_) * roomBlockSize_, 0.0f);
    updateWork_.assign(static_cast<size_t>(workers_) * roomBlockSize_ * order, 0.0f);
}

int SteppedEigen::decompose(int n, const float* a, int lda, float* w, float* z, int ldz) {
    const int info = prepare(n, a, lda, w, z, ldz);
    const int blocks = rowBlocks(1);
    for (int b = 0; b < blocks; ++b) turnRows(b, blocks, 0);
    return info;
}

int SteppedEigen::prepare(int n, const float* a, int lda, float* w, float* z, int ldz) {
    reduce(n, a, lda, w, z, ldz);
    return finish(1, [](int count, auto&& body) {
        for (int part = 0; part < count; ++part) body(part, 0u);
    });
}

int SteppedEigen::reduce(int n, const float* a, int lda, float* w, float* z, int ldz) {
    entries_.clear();
    rotations_ = 0;
    z_ = z;
    w_ = w;
    n_ = n;
    ldz_ = ldz;
    reduced_ = false;
    info_ = 0;
    if (n <= 0) return info_;
    if (n > maxOrder_) return info_ = -1;
    for (int col = 0; col < n; ++col) {
        std::memcpy(z + static_cast<size_t>(col) * ldz + col,
                    a + static_cast<size_t>(col) * lda + col,
                    sizeof(float) * static_cast<size_t>(n - col));
    }
    int lwork = static_cast<int>(work_.size());

    // ssyev's own bounds for the largest magnitude, computed as it computes them.
    const float safeMinimum = slamch_("S", 1);
    const float precision = slamch_("P", 1);
    const float smallNumber = safeMinimum / precision;
    const float bigNumber = 1.0f / smallNumber;
    const float lowest = std::sqrt(smallNumber);
    const float highest = std::sqrt(bigNumber);
    const float largest = slansy_("M", "L", &n, z, &ldz, work_.data(), 1, 1);
    const bool scales = (largest > 0.0f && largest < lowest) || largest > highest;
    if (n == 1 || scales || std::isnan(largest) || !referenceLibrary_) {
        ssyev_("V", "L", &n, z, &ldz, w, work_.data(), &lwork, &info_, 1, 1);
        return info_;
    }

    // ssyev's steps, on its layout of the work table: e, tau, then the rest.
    float* e = work_.data();
    float* tau = e + n;
    float* rest = tau + n;
    int restLength = lwork - 2 * n;
    int stepInfo = 0;
    ssytrd_("L", &n, z, &ldz, w, e, tau, rest, &restLength, &stepInfo, 1);
    reduced_ = true;
    return info_;
}

// sorgtr with UPLO = 'L' and its sorgqr(n - 1, n - 1, n - 1) on Q(2:n, 2:n), with the
// work table ssyev gives them; A below is that trailing matrix, one-based.
int SteppedEigen::beginBuild() {
    const int n = n_;
    float* z = z_;
    const size_t ld = static_cast<size_t>(ldz_);
    const auto Z = [z, ld](int i, int j) -> float& {
        return z[static_cast<size_t>(j - 1) * ld + static_cast<size_t>(i - 1)];
    };
    float* tau = work_.data() + n;
    float* rest = tau + n;
    const int lwork = static_cast<int>(work_.size()) - 2 * n;
    int info = 0;
    blockSize_ = 1;

    // sorgqr's block size and crossover, asked as it asks them.
    const int m = n - 1, k = n - 1;
    const int unused = -1, blockQuery = 1, minimumQuery = 2, crossoverQuery = 3;
    int nb = m > 0 ? ilaenv_(&blockQuery, "SORGQR", " ", &m, &m, &k, &unused, 6, 1) : 1;
    int nbmin = 2, nx = 0;
    if (nb > 1 && nb < k) {
        nx = std::max(0, ilaenv_(&crossoverQuery, "SORGQR", " ", &m, &m, &k, &unused, 6, 1));
        if (nx < k && lwork < m * nb) {
            nb = lwork / m;
            nbmin = std::max(2, ilaenv_(&minimumQuery, "SORGQR", " ", &m, &m, &k, &unused, 6, 1));
        }
    }
    if (nb > roomBlockSize_) {  // a block size this was not built for: sorgtr itself
        int order = n, length = lwork, ldz = ldz_;
        sorgtr_("L", &order, z, &ldz, tau, rest, &length, &info, 1);
        return 0;
    }

    // The reflectors one column to the right; Q's first row and column the unit's.
    for (int j = n; j >= 2; --j) {
        Z(1, j) = 0.0f;
        for (int i = j + 1; i <= n; ++i) Z(i, j) = Z(i, j - 1);
    }
    Z(1, 1) = 1.0f;
    for (int i = 2; i <= n; ++i) Z(i, 1) = 0.0f;
    if (n <= 1) return 0;

    float* a = z + ld + 1;  // Q(2, 2)
    const auto A = [a, ld](int i, int j) -> float& {
        return a[static_cast<size_t>(j - 1) * ld + static_cast<size_t>(i - 1)];
    };
    int ki = 0, kk = 0;
    if (nb >= nbmin && nb < k && nx < k) {
        ki = ((k - nx - 1) / nb) * nb;
        kk = std::min(k, ki + nb);
        for (int j = kk + 1; j <= m; ++j)
            for (int i = 1; i <= kk; ++i) A(i, j) = 0.0f;
    }
    if (kk < m) {
        const int rows = m - kk, cols = m - kk, reflectors = k - kk;
        const int lda = ldz_;
        sorg2r_(&rows, &cols, &reflectors, &A(kk + 1, kk + 1), &lda, tau + kk, rest, &info);
    }
    blockSize_ = nb;
    return kk > 0 ? ki + 1 : 0;
}

int SteppedEigen::factorBlock(int i, unsigned workers) {
    const int m = n_ - 1, k = n_ - 1;
    const int ib = std::min(blockSize_, k - i + 1);
    if (i + ib > m) return 0;
    const size_t ld = static_cast<size_t>(ldz_);
    float* a = z_ + ld + 1;
    const float* tau = work_.data() + n_;
    const int rows = m - i + 1, lda = ldz_, ldt = blockSize_;
    slarft_("F", "C", &rows, &ib, a + static_cast<size_t>(i - 1) * ld + (i - 1), &lda,
            tau + (i - 1), factor_.data(), &ldt, 1, 1);
    // Parts of at least 32 columns, at most one per worker.
    const int columns = m - i - ib + 1;
    const int shares = static_cast<int>(std::clamp(workers, 1u, workers_));
    return std::max(1, std::min(shares, columns / 32));
}

void SteppedEigen::updateBlock(int i, int part, int parts, unsigned worker) {
    if (worker >= workers_) throw std::invalid_argument("SteppedEigen: worker beyond its count");
    const int m = n_ - 1, k = n_ - 1;
    const int ib = std::min(blockSize_, k - i + 1);
    const int columns = m - i - ib + 1;
    const int c0 = static_cast<int>(static_cast<int64_t>(columns) * part / parts);
    const int c1 = static_cast<int>(static_cast<int64_t>(columns) * (part + 1) / parts);
    if (c0 >= c1) return;
    const size_t ld = static_cast<size_t>(ldz_);
    float* a = z_ + ld + 1;
    const float* v = a + static_cast<size_t>(i - 1) * ld + (i - 1);
    float* c = a + static_cast<size_t>(i + ib + c0 - 1) * ld + (i - 1);
    const int rows = m - i + 1, cols = c1 - c0, lda = ldz_, ldt = blockSize_;
    const int ldwork = std::max(1, cols);
    float* work = updateWork_.data() +
                  static_cast<size_t>(worker) * roomBlockSize_ * static_cast<size_t>(maxOrder_);
    slarfb_("L", "N", "F", "C", &rows, &cols, &ib, v, &lda, factor_.data(), &ldt, c, &lda, work,
            &ldwork, 1, 1, 1, 1);
}

void SteppedEigen::endBlock(int i) {
    const int m = n_ - 1, k = n_ - 1;
    const int ib = std::min(blockSize_, k - i + 1);
    const size_t ld = static_cast<size_t>(ldz_);
    float* a = z_ + ld + 1;
    const float* tau = work_.data() + n_;
    float* rest = work_.data() + 2 * static_cast<size_t>(n_);
    const int rows = m - i + 1, lda = ldz_;
    int info = 0;
    sorg2r_(&rows, &ib, &ib, a + static_cast<size_t>(i - 1) * ld + (i - 1), &lda, tau + (i - 1),
            rest, &info);
    for (int j = i; j <= i + ib - 1; ++j)
        for (int l = 1; l <= i - 1; ++l) a[static_cast<size_t>(j - 1) * ld + (l - 1)] = 0.0f;
}

int SteppedEigen::iterateAfterBuild() {
    reduced_ = false;
    return info_ = iterate(n_, w_, work_.data());
}

void SteppedEigen::makeRoom(int count) {
    if (rotations_ + static_cast<size_t>(count) > cosines_.size()) turnAll();
}

void SteppedEigen::record(Kind kind, int first, int count) {
    entries_.push_back({kind, first, count, static_cast<int32_t>(rotations_)});
    if (kind != swap) rotations_ += static_cast<size_t>(count);
}

void SteppedEigen::turnAll() {
    const int blocks = rowBlocks(1);
    for (int b = 0; b < blocks; ++b) turnRows(b, blocks, 0);
    entries_.clear();
    rotations_ = 0;
}

int SteppedEigen::iterate(int n, float* dTable, float* eTable) {
    // One-based views of the diagonal and the off-diagonal, as the iteration reads.
    const auto D = [dTable](int i) -> float& { return dTable[i - 1]; };
    const auto E = [eTable](int i) -> float& { return eTable[i - 1]; };
    // The next rotation's cosine and sine, for sweeps recorded from column l.
    const auto cosine = [this](int i, int l) -> float& {
        return cosines_[rotations_ + static_cast<size_t>(i - l)];
    };
    const auto sine = [this](int i, int l) -> float& {
        return sines_[rotations_ + static_cast<size_t>(i - l)];
    };
    const float one = 1.0f;
    const int maxIterations = 30;

    int info = 0;
    const float eps = slamch_("E", 1);
    const float eps2 = eps * eps;
    const float safmin = slamch_("S", 1);
    const float safmax = one / safmin;
    const float ssfmax = std::sqrt(safmax) / 3.0f;
    const float ssfmin = std::sqrt(safmin) / eps2;

    const int nmaxit = n * maxIterations;
    int jtot = 0;
    int l1 = 1;
    const int nm1 = n - 1;
    const int columnOne = 1;
    const int zeroBand = 0;

    // Where the matrix splits; QL or QR for each block by which end is smaller.
    for (;;) {
        if (l1 > n) break;  // every block done: order the eigenvalues
        if (l1 > 1) E(l1 - 1) = 0.0f;
        int m = n;
        if (l1 <= nm1) {
            for (int k = l1; k <= nm1; ++k) {
                const float tst = std::fabs(E(k));
                if (tst == 0.0f) {
                    m = k;
                    break;
                }
                if (tst <= (std::sqrt(std::fabs(D(k))) * std::sqrt(std::fabs(D(k + 1)))) * eps) {
                    E(k) = 0.0f;
                    m = k;
                    break;
                }
            }
        }
        int l = l1;
        const int lsv = l;
        int lend = m;
        const int lendsv = lend;
        l1 = m + 1;
        if (lend == l) continue;

        // Scale the block in rows and columns l to lend.
        int length = lend - l + 1;
        const float anorm = slanst_("M", &length, &D(l), &E(l), 1);
        int iscale = 0;
        if (anorm == 0.0f) continue;
        int shorter = lend - l;
        if (anorm > ssfmax) {
            iscale = 1;
            slascl_("G", &zeroBand, &zeroBand, &anorm, &ssfmax, &length, &columnOne, &D(l), &n,
                    &info, 1);
            slascl_("G", &zeroBand, &zeroBand, &anorm, &ssfmax, &shorter, &columnOne, &E(l), &n,
                    &info, 1);
        } else if (anorm < ssfmin) {
            iscale = 2;
            slascl_("G", &zeroBand, &zeroBand, &anorm, &ssfmin, &length, &columnOne, &D(l), &n,
                    &info, 1);
            slascl_("G", &zeroBand, &zeroBand, &anorm, &ssfmin, &shorter, &columnOne, &E(l), &n,
                    &info, 1);
        }

        if (std::fabs(D(lend)) < std::fabs(D(l))) {
            lend = lsv;
            l = lendsv;
        }

        if (lend > l) {
            // QL iteration: look for a small subdiagonal element.
            for (;;) {
                m = lend;
                if (l != lend) {
                    for (int k = l; k <= lend - 1; ++k) {
                        const float magnitude = std::fabs(E(k));
                        const float tst = magnitude * magnitude;
                        if (tst <= (eps2 * std::fabs(D(k))) * std::fabs(D(k + 1)) + safmin) {
                            m = k;
                            break;
                        }
                    }
                }
                if (m < lend) E(m) = 0.0f;
                float p = D(l);
                if (m == l) {  // an eigenvalue found
                    D(l) = p;
                    l = l + 1;
                    if (l <= lend) continue;
                    break;
                }
                if (m == l + 1) {  // a 2 x 2 block left
                    float rt1 = 0.0f, rt2 = 0.0f, c = 0.0f, s = 0.0f;
                    slaev2_(&D(l), &E(l), &D(l + 1), &rt1, &rt2, &c, &s);
                    makeRoom(1);
                    cosines_[rotations_] = c;
                    sines_[rotations_] = s;
                    record(backward, l - 1, 1);
                    D(l) = rt1;
                    D(l + 1) = rt2;
                    E(l) = 0.0f;
                    l = l + 2;
                    if (l <= lend) continue;
                    break;
                }
                if (jtot == nmaxit) break;
                jtot = jtot + 1;

                // The shift.
                float g = (D(l + 1) - p) / (2.0f * E(l));
                float r = slapy2_(&g, &one);
                g = D(m) - p + (E(l) / (g + std::copysign(r, g)));
                float s = 1.0f;
                float c = 1.0f;
                p = 0.0f;

                // The sweep; its rotations go to the record, cosine and sine at l..m-1.
                makeRoom(m - l);
                for (int i = m - 1; i >= l; --i) {
                    const float f = s * E(i);
                    const float b = c * E(i);
                    slartg_(&g, &f, &c, &s, &r);
                    if (i != m - 1) E(i + 1) = r;
                    g = D(i + 1) - p;
                    r = (D(i) - g) * s + 2.0f * c * b;
                    p = s * r;
                    D(i + 1) = g + p;
                    g = c * r - b;
                    cosine(i, l) = c;
                    sine(i, l) = -s;
                }
                record(backward, l - 1, m - l);
                D(l) = D(l) - p;
                E(l) = g;
            }
        } else {
            // QR iteration: look for a small superdiagonal element.
            for (;;) {
                m = lend;
                if (l != lend) {
                    for (int k = l; k >= lend + 1; --k) {
                        const float magnitude = std::fabs(E(k - 1));
                        const float tst = magnitude * magnitude;
                        if (tst <= (eps2 * std::fabs(D(k))) * std::fabs(D(k - 1)) + safmin) {
                            m = k;
                            break;
                        }
                    }
                }
                if (m > lend) E(m - 1) = 0.0f;
                float p = D(l);
                if (m == l) {  // an eigenvalue found
                    D(l) = p;
                    l = l - 1;
                    if (l >= lend) continue;
                    break;
                }
                if (m == l - 1) {  // a 2 x 2 block left
                    float rt1 = 0.0f, rt2 = 0.0f, c = 0.0f, s = 0.0f;
                    slaev2_(&D(l - 1), &E(l - 1), &D(l), &rt1, &rt2, &c, &s);
                    makeRoom(1);
                    cosines_[rotations_] = c;
                    sines_[rotations_] = s;
                    record(forward, l - 2, 1);
                    D(l - 1) = rt1;
                    D(l) = rt2;
                    E(l - 1) = 0.0f;
                    l = l - 2;
                    if (l >= lend) continue;
                    break;
                }
                if (jtot == nmaxit) break;
                jtot = jtot + 1;

                // The shift.
                float g = (D(l - 1) - p) / (2.0f * E(l - 1));
                float r = slapy2_(&g, &one);
                g = D(m) - p + (E(l - 1) / (g + std::copysign(r, g)));
                float s = 1.0f;
                float c = 1.0f;
                p = 0.0f;

                // The sweep; its rotations go to the record, cosine and sine at m..l-1.
                makeRoom(l - m);
                for (int i = m; i <= l - 1; ++i) {
                    const float f = s * E(i);
                    const float b = c * E(i);
                    slartg_(&g, &f, &c, &s, &r);
                    if (i != m) E(i - 1) = r;
                    g = D(i) - p;
                    r = (D(i + 1) - g) * s + 2.0f * c * b;
                    p = s * r;
                    D(i) = g + p;
                    g = c * r - b;
                    cosine(i, m) = c;
                    sine(i, m) = s;
                }
                record(forward, m - 1, l - m);
                D(l) = D(l) - p;
                E(l - 1) = g;
            }
        }

        // Undo the scaling.
        if (iscale == 1) {
            int saved = lendsv - lsv + 1;
            int savedShorter = lendsv - lsv;
            slascl_("G", &zeroBand, &zeroBand, &ssfmax, &anorm, &saved, &columnOne, &D(lsv), &n,
                    &info, 1);
            slascl_("G", &zeroBand, &zeroBand, &ssfmax, &anorm, &savedShorter, &columnOne, &E(lsv),
                    &n, &info, 1);
        } else if (iscale == 2) {
            int saved = lendsv - lsv + 1;
            int savedShorter = lendsv - lsv;
            slascl_("G", &zeroBand, &zeroBand, &ssfmin, &anorm, &saved, &columnOne, &D(lsv), &n,
                    &info, 1);
            slascl_("G", &zeroBand, &zeroBand, &ssfmin, &anorm, &savedShorter, &columnOne, &E(lsv),
                    &n, &info, 1);
        }

        // No convergence after n * 30 sweeps: the count of what is left, no order.
        if (jtot < nmaxit) continue;
        for (int i = 1; i <= n - 1; ++i)
            if (E(i) != 0.0f) info = info + 1;
        return info;
    }

    // Order the eigenvalues by selection, as few swaps of vectors as possible.
    for (int ii = 2; ii <= n; ++ii) {
        const int i = ii - 1;
        int k = i;
        float p = D(i);
        for (int j = ii; j <= n; ++j) {
            if (D(j) < p) {
                k = j;
                p = D(j);
            }
        }
        if (k != i) {
            D(k) = D(i);
            D(i) = p;
            record(swap, i - 1, k - 1);
        }
    }
    return info;
}

namespace {

using Entry = SteppedEigen::Entry;

// Four and eight singles to a vector register, read and written in place at any
// address of a single. (Named through a class: a vector type passed as a template
// argument, or formed from one, loses its size or alignment.)
template <int lanes>
struct Lanes;
template <>
struct Lanes<4> {
    typedef float type __attribute__((vector_size(16), aligned(4), may_alias));
};
template <>
struct Lanes<8> {
    typedef float type __attribute__((vector_size(32), aligned(4), may_alias));
};

// Rows [i, i + vectors * lanes) of the vectors through one entry's rotations. Every
// element gets slasr's operations, in its order: for the rotation of columns
// (j, j + 1) with cosine c and sine s, unless c is 1 and s is 0,
//   new (j + 1) = c * old (j + 1) - s * old j,  new j = s * old (j + 1) + c * old j.
// The column between two rotations of a sweep is kept in registers: its value is
// the one that would be stored and read back.
template <int lanes, int vectors>
[[gnu::always_inline]] inline void turnVectors(float* z, size_t ldz, int i, const Entry& e,
                                               const float* cosines, const float* sines) {
    using Lane = typename Lanes<lanes>::type;
    // The entry in registers: the vector stores may alias anything, so nothing read
    // through a reference would stay there.
    const int first = e.first, count = e.count;
    const bool forward = e.kind == SteppedEigen::forward;
    const auto vector = [](float* column, int q) -> Lane* {
        return reinterpret_cast<Lane*>(column + q * lanes);
    };
    Lane carry[vectors];
    if (forward) {
        // Column first + t is carried into rotation t and leaves it; the next is read.
        float* x = z + static_cast<size_t>(first) * ldz + i;
        for (int q = 0; q < vectors; ++q) carry[q] = *vector(x, q);
        for (int t = 0; t < count; ++t) {
            const float c = cosines[t];
            const float s = sines[t];
            float* y = x + ldz;
            if (c != 1.0f || s != 0.0f) {
                for (int q = 0; q < vectors; ++q) {
                    const Lane temp = *vector(y, q);
                    *vector(x, q) = s * temp + c * carry[q];
                    carry[q] = c * temp - s * carry[q];
                }
            } else {
                for (int q = 0; q < vectors; ++q) {
                    *vector(x, q) = carry[q];
                    carry[q] = *vector(y, q);
                }
            }
            x = y;
        }
        for (int q = 0; q < vectors; ++q) *vector(x, q) = carry[q];
    } else {
        // Column first + t + 1 is carried into rotation t and leaves it.
        float* y = z + static_cast<size_t>(first + count) * ldz + i;
        for (int q = 0; q < vectors; ++q) carry[q] = *vector(y, q);
        for (int t = count - 1; t >= 0; --t) {
            const float c = cosines[t];
            const float s = sines[t];
            float* x = y - ldz;
            if (c != 1.0f || s != 0.0f) {
                for (int q = 0; q < vectors; ++q) {
                    const Lane old = *vector(x, q);
                    *vector(y, q) = c * carry[q] - s * old;
                    carry[q] = s * carry[q] + c * old;
                }
            } else {
                for (int q = 0; q < vectors; ++q) {
                    *vector(y, q) = carry[q];
                    carry[q] = *vector(x, q);
                }
            }
            y = x;
        }
        for (int q = 0; q < vectors; ++q) *vector(y, q) = carry[q];
    }
}

// Row i through one entry's rotations, as above.
[[gnu::always_inline]] inline void turnRow(float* z, size_t ldz, int i, const Entry& e,
                                           const float* cosines, const float* sines) {
    const auto rotate = [&](int t) {
        const float c = cosines[t];
        const float s = sines[t];
        if (c != 1.0f || s != 0.0f) {
            float& x = z[static_cast<size_t>(e.first + t) * ldz + i];
            float& y = z[static_cast<size_t>(e.first + t + 1) * ldz + i];
            const float temp = y;
            y = c * temp - s * x;
            x = s * temp + c * x;
        }
    };
    if (e.kind == SteppedEigen::forward) {
        for (int t = 0; t < e.count; ++t) rotate(t);
    } else {
        for (int t = e.count - 1; t >= 0; --t) rotate(t);
    }
}

// Rows [0, rows) of a copy of a chunk of rows (leading dimension ld) through the
// whole record: four vectors of rows at a time, then one, then single rows.
template <int lanes>
[[gnu::always_inline]] inline void turnBody(float* chunk, int ld, int rows, const Entry* entries,
                                            size_t count, const float* cosines,
                                            const float* sines) {
    const size_t stride = static_cast<size_t>(ld);
    for (size_t k = 0; k < count; ++k) {
        const Entry& e = entries[k];
        if (e.kind == SteppedEigen::swap) {
            float* a = chunk + static_cast<size_t>(e.first) * stride;
            float* b = chunk + static_cast<size_t>(e.count) * stride;
            for (int i = 0; i < rows; ++i) std::swap(a[i], b[i]);
            continue;
        }
        const float* c = cosines + e.offset;
        const float* s = sines + e.offset;
        int i = 0;
        for (; i + 4 * lanes <= rows; i += 4 * lanes)
            turnVectors<lanes, 4>(chunk, stride, i, e, c, s);
        for (; i + lanes <= rows; i += lanes) turnVectors<lanes, 1>(chunk, stride, i, e, c, s);
        for (; i < rows; ++i) turnRow(chunk, stride, i, e, c, s);
    }
}

void turnBuilt(float* chunk, int ld, int rows, const Entry* entries, size_t count,
               const float* cosines, const float* sines) {
    turnBody<4>(chunk, ld, rows, entries, count, cosines, sines);
}

#if defined(ZELK_HAVE_AVX2_BODIES)
// The same operations eight rows to a vector, where the processor has AVX2 (no
// fused multiply-adds: each product and difference rounded as written).
[[gnu::target("avx2")]] void turnAvx2(float* chunk, int ld, int rows, const Entry* entries,
                                      size_t count, const float* cosines, const float* sines) {
    turnBody<8>(chunk, ld, rows, entries, count, cosines, sines);
}
#endif

}  // namespace

int SteppedEigen::rowBlocks(unsigned workers) const {
    if (entries_.empty() || n_ <= 0) return 0;
    const int shares = static_cast<int>(std::clamp(workers, 1u, workers_));
    // Equal shares in whole groups of 32 rows (four vectors of eight): every row
    // costs the same.
    return std::min(shares, (n_ + 31) / 32);
}

void SteppedEigen::turnRows(int block, int blocks, unsigned worker) {
    if (blocks <= 0 || entries_.empty()) return;
    if (worker >= workers_) throw std::invalid_argument("SteppedEigen: worker beyond its count");
    const int size = ((n_ + blocks - 1) / blocks + 31) / 32 * 32;
    const int r0 = std::min(n_, block * size);
    const int r1 = std::min(n_, r0 + size);
    float* chunk = chunks_.data() + static_cast<size_t>(worker) * chunkRows * maxOrder_;
    // Chunk by chunk, each copied out of the vectors (so that the rows of every
    // column sit together and no other worker writes its cache lines), turned
    // through the whole record and copied back.
    for (int c0 = r0; c0 < r1; c0 += chunkRows) {
        const int rows = std::min(r1 - c0, chunkRows);
        // The rows up to a whole group of 32 (zeros beyond the chunk's own), so that
        // every row takes the four-vector body; the rows added are never copied back.
        const int padded = std::min(chunkRows, (rows + 31) / 32 * 32);
        for (int j = 0; j < n_; ++j) {
            float* column = chunk + static_cast<size_t>(j) * chunkRows;
            std::memcpy(column, z_ + static_cast<size_t>(j) * ldz_ + c0, sizeof(float) * rows);
            std::fill(column + rows, column + padded, 0.0f);
        }
#if defined(ZELK_HAVE_AVX2_BODIES)
        if (wideVectors && processorHasAvx2()) {
            turnAvx2(chunk, chunkRows, padded, entries_.data(), entries_.size(), cosines_.data(),
                     sines_.data());
        } else
#endif
        {
            turnBuilt(chunk, chunkRows, padded, entries_.data(), entries_.size(), cosines_.data(),
                      sines_.data());
        }
        for (int j = 0; j < n_; ++j) {
            std::memcpy(z_ + static_cast<size_t>(j) * ldz_ + c0,
                        chunk + static_cast<size_t>(j) * chunkRows, sizeof(float) * rows);
        }
    }
}

}  // namespace zelk
