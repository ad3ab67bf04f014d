#pragma once

#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"

namespace zelk {

// quorix: the starting configuration by metric scaling of pairwise disagreement.
// Reads the screened votes (n legislators, r roll calls); fills `eigenvalues`
// (n, ascending) and `eigenvectors` (n x n, column-major, leading dimension n,
// column k the unit eigenvector of the k-th smallest eigenvalue of the double-centred
// squared-disagreement table). Writes the vote-statistics line, the two
// " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=" lines and the eigenvalue table;
// d is used only in the report.
void quorix(const VoteMatrix& votes, int n, int r, int d, std::vector<float>& eigenvalues,
            std::vector<float>& eigenvectors, ReportSinks& sinks);

// The driver's follow-up: coordinates from the eigenvectors of the d largest
// eigenvalues, the polarity of dimensions 1 and 2 (polarity legislators are 1-based
// ordinals among the kept legislators), firstCoordCopy, " COORDINATE MEANS" and the
// cross-product lines.
void startCoordinates(SharedTables& tables, int polarityLegislator1, int polarityLegislator2,
                      ReportSinks& sinks);

}  // namespace zelk
