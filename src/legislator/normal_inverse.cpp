// zvecinv: the pseudo-inverse of the roll calls' normals, at the start of each
// legislator pass.
#include "legislator/normal_inverse.hpp"

#include <cmath>

#include "base/tolerances.hpp"

namespace zelk {

// Sums the normals' cross products into G, splits G into eigenvalues and eigenvectors, and
// rebuilds GI from the directions that pass the eigenvalue floor. GI is then multiplied onto G as
// a check and onto each normal to fill the caller's table. Each call overwrites the workspace
// tables, so concurrent calls need a workspace each.
NormalInverseWorkspace::NormalInverseWorkspace(int d)
    : eigen(d),
      cross(static_cast<size_t>(d) * d),
      values(static_cast<size_t>(d)),
      vectors(static_cast<size_t>(d) * d),
      inverse(static_cast<size_t>(d) * d) {}

double zvecinv(const RollCallPlanes& planes, int nRollCalls, int nDims, float* inverse,
               ReportSinks& sinks, NormalInverseWorkspace& ws) {
    const int d = nDims;
    float* G = ws.cross.data();
    float* w = ws.values.data();
    float* z = ws.vectors.data();
    float* GI = ws.inverse.data();
    auto at = [d](float* m, int row, int col) -> float& {
        return m[static_cast<size_t>(col) * d + row];
    };

    for (int a = 0; a < d; ++a) {
        for (int b = 0; b < d; ++b) {
            double sum = 0.0;
            for (int j = 0; j < nRollCalls; ++j) {
                const float* n = planes.normalRow(j);
                sum += static_cast<double>(n[a]) * n[b];
            }
            at(G, a, b) = static_cast<float>(sum);
        }
    }

    // The check below reads G again, so G has to survive the decomposition.
    ws.eigen.decompose(d, G, d, w, z, d);

    // The well-determined directions only, the largest eigenvalue first.
    for (int a = 0; a < d; ++a) {
        for (int b = 0; b < d; ++b) {
            double sum = 0.0;
            for (int l = d - 1; l >= 0; --l) {
                // The negated test also drops a NaN eigenvalue. A dropped direction adds nothing
                // to GI, where a tiny eigenvalue would swamp the sum: 0.00001 would weigh 100000.
                if (!(std::fabs(w[l]) > pseudoInverseFloor)) continue;
                sum += static_cast<double>(at(z, a, l)) * at(z, b, l) *
                       (1.0 / static_cast<double>(w[l]));
            }
            at(GI, a, b) = static_cast<float>(sum);
        }
    }

    double deviation = 0.0;
    for (int a = 0; a < d; ++a) {
        for (int b = 0; b < d; ++b) {
            double product = 0.0;
            for (int c = 0; c < d; ++c) product += static_cast<double>(at(GI, b, c)) * at(G, c, a);
            // A dropped direction shows up here: four normals (1, 0) give G = diag(4, 0) and GI =
            // diag(0.25, 0), so the product is diag(1, 0) and the deviation 1.
            deviation += std::fabs(product - (a == b ? 1.0 : 0.0));
        }
    }
    if (deviation > static_cast<double>(pseudoInverseTolerance)) {
        static const RecordFormat line = RecordFormat::parse("(' INVERSE MATRIX ERROR',F10.4)");
        // The deviation is summed in double and written as a single, like the
        // configuration's inverse check.
        sinks.write({Sink::Console, Sink::Log}, line, {static_cast<float>(deviation)});
    }

    for (int j = 0; j < nRollCalls; ++j) {
        const float* n = planes.normalRow(j);
        // Column j starts at j x d, so the caller's table needs room for nRollCalls x nDims
        // floats.
        float* column = inverse + static_cast<size_t>(j) * d;
        for (int a = 0; a < d; ++a) {
            double sum = 0.0;
            for (int c = 0; c < d; ++c) sum += static_cast<double>(at(GI, a, c)) * n[c];
            column[a] = static_cast<float>(sum);
        }
    }
    return deviation;
}

}  // namespace zelk
