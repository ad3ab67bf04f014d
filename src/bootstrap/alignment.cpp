/*
 * Maps a configuration of n points onto a fixed main configuration, fitting on the present points
 * only and overwriting the coordinates in place. Aligner::align gathers means and cross products,
 * turn() derives an orthogonal matrix from them by SVD, and each row is then transformed; the
 * rotation-only mode goes its own way without means or scale. The fitted map and the work tables
 * are members reused by each call, so map() describes the latest align() and one Aligner cannot
 * serve two threads at once.
 */
#include "bootstrap/alignment.hpp"

#include <algorithm>
#include <cmath>

#include "bootstrap/replicate_files.hpp"

namespace zelk::bootstrap {

// Ranks run from 1 over the present entries, and equal values share the mean of the places they
// fill. With 3, 1, 3 all present the ranks are 2.5, 1, 2.5. Absent entries get NaN, so callers
// must skip them.
std::vector<double> ranksOf(const std::vector<float>& x, const std::vector<char>& present, int n) {
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (present[static_cast<size_t>(i)]) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return x[static_cast<size_t>(a)] < x[static_cast<size_t>(b)];
    });
    std::vector<double> rank(static_cast<size_t>(n), std::nan(""));
    size_t k = 0;
    while (k < order.size()) {
        size_t e = k;
        while (e + 1 < order.size() &&
               x[static_cast<size_t>(order[e + 1])] == x[static_cast<size_t>(order[k])])
            ++e;
        // k and e are the 0-based ends of a run of equal values; the added 1 makes the rank
        // 1-based. A run at places 1 and 2 gets 1.5 + 1 = 2.5.
        const double mean = (static_cast<double>(k) + static_cast<double>(e)) / 2.0 + 1.0;
        for (size_t m = k; m <= e; ++m) rank[static_cast<size_t>(order[m])] = mean;
        k = e + 1;
    }
    return rank;
}

// The matrices are dims by dims and stored by column, element (k, l) at k + l * dims, whereas the
// configurations are stored by row, point i starting at i * dims.
Aligner::Aligner(const std::vector<float>& main, int n, int dims, Alignment alignment)
    : main_(main),
      n_(n),
      d_(dims),
      alignment_(alignment),
      xMean_(static_cast<size_t>(dims)),
      mainMean_(static_cast<size_t>(dims)),
      cross_(static_cast<size_t>(dims) * dims),
      rot_(static_cast<size_t>(dims) * dims),
      row_(static_cast<size_t>(dims)),
      a_(static_cast<size_t>(dims) * dims),
      svd_(dims) {}

// Solves the orthogonal Procrustes problem for cross_, which must be filled first: rot_ becomes
// the orthogonal matrix that brings x closest to main. Its determinant is not constrained, so it
// may reflect as well as rotate. The decomposition works on a copy in a_, leaving cross_ intact.
double Aligner::turn() {
    const int d = d_;
    std::copy(cross_.begin(), cross_.end(), a_.begin());
    if (svd_.compute(a_.data()) != 0)
        throw BootstrapError("zelk: the SVD of the alignment did not converge");
    const float* u = svd_.u();
    const float* vt = svd_.vt();
    // R = U V' (column-major).
    for (int k = 0; k < d; ++k)
        for (int l = 0; l < d; ++l) {
            double t = 0;
            for (int m = 0; m < d; ++m)
                t += static_cast<double>(u[static_cast<size_t>(k + m * d)]) *
                     vt[static_cast<size_t>(m + l * d)];
            rot_[static_cast<size_t>(k + l * d)] = t;
        }
    // The sum of the singular values equals the trace of R' times cross_, the numerator of the
    // least-squares scale.
    double trace = 0;
    for (int k = 0; k < d; ++k) trace += svd_.s()[k];
    return trace;
}

void Aligner::setIdentity() {
    std::fill(xMean_.begin(), xMean_.end(), 0.0);
    std::fill(mainMean_.begin(), mainMean_.end(), 0.0);
    std::fill(rot_.begin(), rot_.end(), 0.0);
    // Steps of d + 1 walk the diagonal: places 0, 4 and 8 for three dimensions.
    for (int k = 0; k < d_; ++k) rot_[static_cast<size_t>(k) * (d_ + 1)] = 1.0;
    scale_ = 1;
}

// A row x maps to scale * (x - xMean) * R + mainMean. After a rotation-only fit the means are 0
// and the scale is 1.
SimilarityMap Aligner::map() const {
    return {xMean_, mainMean_, rot_, scale_};
}

void Aligner::align(std::vector<float>& x, const std::vector<char>& present) {
    // Every early return, and rotationOnly, relies on starting from the identity, so that nothing
    // of the previous call remains in map().
    setIdentity();
    if (alignment_ == Alignment::Rotation) {
        rotationOnly(x, present);
        return;
    }
    const std::vector<float>& main = main_;
    const int n = n_, d = d_;
    // The means over the legislators present in both.
    std::fill(xMean_.begin(), xMean_.end(), 0.0);
    std::fill(mainMean_.begin(), mainMean_.end(), 0.0);
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (!present[static_cast<size_t>(i)]) continue;
        ++m;
        for (int k = 0; k < d; ++k) {
            xMean_[static_cast<size_t>(k)] += x[static_cast<size_t>(i) * d + k];
            mainMean_[static_cast<size_t>(k)] += main[static_cast<size_t>(i) * d + k];
        }
    }
    // With nobody present there is nothing to divide by, and x is left unchanged.
    if (m == 0) {
        setIdentity();
        return;
    }
    for (int k = 0; k < d; ++k) {
        xMean_[static_cast<size_t>(k)] /= m;
        mainMean_[static_cast<size_t>(k)] /= m;
    }
    // Cross products of the centred configurations, and the centred sums of squares.
    std::fill(cross_.begin(), cross_.end(), 0.0);
    double square = 0, mainSquare = 0;
    for (int i = 0; i < n; ++i) {
        if (!present[static_cast<size_t>(i)]) continue;
        for (int k = 0; k < d; ++k) {
            const double xk = x[static_cast<size_t>(i) * d + k] - xMean_[static_cast<size_t>(k)];
            const double mk =
                main[static_cast<size_t>(i) * d + k] - mainMean_[static_cast<size_t>(k)];
            square += xk * xk;
            mainSquare += mk * mk;
            for (int l = 0; l < d; ++l)
                cross_[static_cast<size_t>(k) + static_cast<size_t>(l) * d] +=
                    xk * (main[static_cast<size_t>(i) * d + l] - mainMean_[static_cast<size_t>(l)]);
        }
    }
    // A configuration with no spread cannot be matched: it stays where it is.
    if (!(square > 0)) {
        // The means are already filled in by now, so the identity has to be restored for map() to
        // agree with the untouched x. The negated test also catches a square that is NaN.
        setIdentity();
        return;
    }
    double scale = 0;
    // This scale gives the present points the same centred sum of squares as main: 4 against 16
    // gives a scale of 2. Since it is never negative, the direction has to come from rot_, which
    // in one dimension is just the sign of the cross product.
    if (alignment_ == Alignment::MatchedSpread) {
        if (d == 1)
            rot_[0] = cross_[0] < 0 ? -1.0 : 1.0;
        else
            turn();
        scale = std::sqrt(mainSquare / square);
    } else if (d == 1) {
        // The sign and the scale at once: the least-squares slope.
        rot_[0] = 1.0;
        // For x = -1, 0, 1 and main = 2, 0, -2 the cross product is -4 and the square 2, so the
        // scale is -2: in this case the reflection sits in the scale and not in rot_.
        scale = cross_[0] / square;
    } else {
        scale = turn() / square;
    }
    scale_ = scale;
    std::vector<double>& row = row_;
    // Absent rows took no part in the fit but are moved by the same map.
    for (int i = 0; i < n; ++i) {
        for (int l = 0; l < d; ++l) {
            double t = 0;
            for (int k = 0; k < d; ++k)
                t += (x[static_cast<size_t>(i) * d + k] - xMean_[static_cast<size_t>(k)]) *
                     rot_[static_cast<size_t>(k + l * d)];
            row[static_cast<size_t>(l)] = scale * t + mainMean_[static_cast<size_t>(l)];
        }
        // Written back only when the whole row is computed, because each new coordinate reads all
        // the old ones.
        for (int l = 0; l < d; ++l) x[static_cast<size_t>(i) * d + l] = static_cast<float>(row[l]);
    }
}

// Fits about the origin, with no centring and no rescaling. It sets only rot_, so the means and
// scale are those align() reset beforehand.
void Aligner::rotationOnly(std::vector<float>& x, const std::vector<char>& present) {
    const std::vector<float>& main = main_;
    const int n = n_;
    if (d_ == 1) {
        // In one dimension only the direction is open, and it is decided by ranks, so a few
        // extreme coordinates cannot outweigh the general order.
        const std::vector<double> rb = ranksOf(x, present, n);
        const std::vector<double> rm = ranksOf(main, present, n);
        double mean = 0;
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (present[static_cast<size_t>(i)]) mean += rb[static_cast<size_t>(i)], ++m;
        if (m == 0) return;
        // Shared ranks keep the rank sum unchanged by ties, so the mean is (m + 1) / 2 in both
        // rankings and one value serves for rb and rm.
        mean /= m;
        double agree = 0;
        for (int i = 0; i < n; ++i) {
            if (!present[static_cast<size_t>(i)]) continue;
            agree += (rb[static_cast<size_t>(i)] - mean) * (rm[static_cast<size_t>(i)] - mean);
        }
        // Ranks 1, 2, 3 against 3, 2, 1 give -1 + 0 - 1 = -2 and a flip. A sum of exactly zero
        // keeps the direction as it is.
        if (agree < 0) {
            rot_[0] = -1.0;
            // Every entry is flipped, absent ones included, in step with rot_.
            for (float& v : x) v = -v;
        }
        return;
    }
    const int d = d_;
    std::vector<double>& cross = cross_;
    // The products are of raw coordinates, not centred ones, which keeps the origin fixed.
    std::fill(cross.begin(), cross.end(), 0.0);
    for (int i = 0; i < n; ++i) {
        if (!present[static_cast<size_t>(i)]) continue;
        for (int k = 0; k < d; ++k)
            for (int l = 0; l < d; ++l)
                cross[static_cast<size_t>(k) + static_cast<size_t>(l) * d] +=
                    static_cast<double>(x[static_cast<size_t>(i) * d + k]) *
                    main[static_cast<size_t>(i) * d + l];
    }
    // The returned trace is ignored, as the scale stays 1 here.
    turn();
    const std::vector<double>& rot = rot_;
    std::vector<double>& row = row_;
    for (int i = 0; i < n; ++i) {
        for (int l = 0; l < d; ++l) {
            double t = 0;
            for (int k = 0; k < d; ++k)
                t += static_cast<double>(x[static_cast<size_t>(i) * d + k]) *
                     rot[static_cast<size_t>(k + l * d)];
            row[static_cast<size_t>(l)] = t;
        }
        for (int l = 0; l < d; ++l) x[static_cast<size_t>(i) * d + l] = static_cast<float>(row[l]);
    }
}

// Sets up the work tables for a single fit; repeated fits to the same main can share one Aligner
// instead.
SimilarityMap alignToMain(std::vector<float>& x, const std::vector<float>& main,
                          const std::vector<char>& present, int n, int dims, Alignment alignment) {
    Aligner aligner(main, n, dims, alignment);
    aligner.align(x, present);
    return aligner.map();
}

}  // namespace zelk::bootstrap
