// zvecinv, the pseudo-inverse of the normals, and its working tables. Runs at the
// start of each legislator pass.
#pragma once

#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"
#include "numeric/eigen.hpp"

namespace zelk {

// Working tables of zvecinv for up to d dimensions (d x d each, column-major with
// leading dimension d), allocated once per run.
class NormalInverseWorkspace {
  public:
    explicit NormalInverseWorkspace(int d);
    SymmetricEigen eigen;
    std::vector<float> cross, values, vectors, inverse;
};

// zvecinv: NormalPseudoInverse P = (N'N)+ N' of the nRollCalls normals N (rows of
// nDims), written to `inverse` as nDims x nRollCalls with the dimension fastest.
// The cross products G = N'N are inverted on their eigen-directions with
// |eigenvalue| > 0.0001 only (largest eigenvalue first). When the summed absolute
// deviation of GI G from the identity exceeds 0.01 the line " INVERSE MATRIX ERROR"
// goes to the console and then to ZELK23; the result is used either way.
// Returns that deviation.
double zvecinv(const RollCallPlanes& planes, int nRollCalls, int nDims, float* inverse,
               ReportSinks& sinks, NormalInverseWorkspace& ws);

}  // namespace zelk
