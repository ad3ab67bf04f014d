// The head of the multi-dimensional loop: the restart from the start eigenvectors,
// the normalisation, and each iteration's pseudo-inverse of the configuration.
#include "iteration/loop_head.hpp"

#include <cmath>

#include "base/tolerances.hpp"

namespace zelk {

void restartConfiguration(SharedTables& t) {
    const int n = t.nLegislators;
    const int d = t.nDims;
    for (int k = 0; k < d; ++k) {
        // Column n - 1 - k picks the k-th largest eigenvalue because the columns run in ascending
        // order. With n = 100 and d = 2, the coordinates come from columns 99 and 98. This needs d
        // <= n.
        for (int i = 0; i < n; ++i) t.coords.at(i, k) = t.startEigenvector(i, n - 1 - k);
    }
}

void normaliseConfiguration(LegislatorCoords& coords, int n, int d, ReportSinks& sinks) {
    static const RecordFormat maximumLine = RecordFormat::parse("(' MAXIMUM SQUARED',F7.3)");
    for (int k = 0; k < d; ++k) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += coords.at(i, k);
        // The mean is rounded to single before it is subtracted, so a centred column sums to zero
        // only up to rounding.
        const float mean = static_cast<float>(sum / n);
        for (int i = 0; i < n; ++i) {
            coords.at(i, k) = static_cast<float>(static_cast<double>(coords.at(i, k)) - mean);
        }
    }
    // A squared length is never negative, so the first row replaces this start value. Every
    // dimension must already be centred here, since the lengths are measured from the new origin.
    float q = -99.0f;
    for (int i = 0; i < n; ++i) {
        const float* x = coords.row(i);
        double s = 0.0;
        for (int k = 0; k < d; ++k) s += static_cast<double>(x[k]) * x[k];
        const float squared = static_cast<float>(s);
        if (squared > q) q = squared;
    }
    sinks.write(Sink::Log, maximumLine, {q});
    const float root = static_cast<float>(std::sqrt(static_cast<double>(q)));
    // One factor for all dimensions keeps the shape of the configuration. With q = 4, root is 2
    // and f is 0.5, so a farthest point (2, 0) moves to (1, 0).
    const float f = static_cast<float>(1.0 / root);
    for (int i = 0; i < n; ++i) {
        float* x = coords.row(i);
        for (int k = 0; k < d; ++k) x[k] = static_cast<float>(static_cast<double>(x[k]) * f);
    }
}

LoopHeadWorkspace::LoopHeadWorkspace(int d)
    : eigen(d),
      cross(static_cast<size_t>(d) * d),
      values(static_cast<size_t>(d)),
      vectors(static_cast<size_t>(d) * d),
      inverse(static_cast<size_t>(d) * d) {}

// C, Z and G are d x d, column-major with leading dimension d: C(k, l) at
// cross[l * d + k], Z(i, l) (component i of eigenvector l) at vectors[l * d + i],
// G(m, i) at inverse[i * d + m].
void invertConfiguration(const LegislatorCoords& coords, int n, int d, int iteration,
                         int nRollCalls, std::vector<float>& pseudoInverse, ReportSinks& sinks,
                         LoopHeadWorkspace& ws) {
    static const RecordFormat inverseLine =
        RecordFormat::parse("(' INVERSE MATRIX ERROR',I4,I5,F10.4)");
    float* C = ws.cross.data();
    float* w = ws.values.data();
    float* Z = ws.vectors.data();
    float* G = ws.inverse.data();

    for (int k = 0; k < d; ++k) {
        for (int l = 0; l < d; ++l) {
            double s = 0.0;
            for (int i = 0; i < n; ++i) s += static_cast<double>(coords.at(i, k)) * coords.at(i, l);
            C[static_cast<size_t>(l) * d + k] = static_cast<float>(s);
        }
    }
    // The residual check further down reads C again, so it relies on C still holding X'X after
    // this call.
    ws.eigen.decompose(d, C, d, w, Z, d);

    for (int m = 0; m < d; ++m) {
        for (int i = 0; i < d; ++i) {
            double s = 0.0;
            for (int l = d - 1; l >= 0; --l) {
                // A tiny eigenvalue would make 1 / w swamp the other terms. The negated comparison
                // also skips a NaN.
                if (!(std::fabs(w[l]) > pseudoInverseFloor)) continue;
                s += (1.0 / w[l]) * Z[static_cast<size_t>(l) * d + i] *
                     Z[static_cast<size_t>(l) * d + m];
            }
            G[static_cast<size_t>(i) * d + m] = static_cast<float>(s);
        }
    }

    // Sums |GC - I| over all d x d entries. Each direction left out above lowers the trace of GC
    // by one, so a dropped direction alone brings the error to about 1 or more and triggers the
    // report.
    double err = 0.0;
    for (int m = 0; m < d; ++m) {
        for (int i = 0; i < d; ++i) {
            double s = 0.0;
            for (int k = 0; k < d; ++k) {
                s += static_cast<double>(C[static_cast<size_t>(m) * d + k]) *
                     G[static_cast<size_t>(k) * d + i];
            }
            err += std::fabs(s - (m == i ? 1.0 : 0.0));
        }
    }
    const float error = static_cast<float>(err);
    if (error > pseudoInverseTolerance) {
        // The report changes nothing in the result: G is used below as it stands.
        sinks.write({Sink::Console, Sink::Log}, inverseLine, {iteration, nRollCalls + 1, error});
    }

    // Sized once, on the first call of the run.
    const size_t size = static_cast<size_t>(d) * n;
    // A longer vector keeps its size, and entries past d * n are left untouched.
    if (pseudoInverse.size() < size) pseudoInverse.resize(size);
    for (int i = 0; i < n; ++i) {
        const float* x = coords.row(i);
        for (int k = 0; k < d; ++k) {
            double s = 0.0;
            for (int l = 0; l < d; ++l) {
                s += static_cast<double>(G[static_cast<size_t>(l) * d + k]) * x[l];
            }
            // Column i is G times legislator i's point. With d = 2, legislator 3 fills entries 6
            // and 7.
            pseudoInverse[static_cast<size_t>(i) * d + k] = static_cast<float>(s);
        }
    }
}

}  // namespace zelk
