#pragma once

#include <cstdint>
#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"

namespace zelk {

// Missing-vote imputation: `imputed` (n x r, row length r) receives every recorded
// vote as it is and every non-vote as the majority of the legislator's nearest
// neighbours on the two leading start eigenvectors (ties and no votes seen give 1).
// Writes " TOTAL NONMISSING AND MISSING OBSERVATIONS"; returns the non-vote count.
int imputeMissingVotes(const SharedTables& tables, std::vector<int32_t>& imputed,
                       ReportSinks& sinks);

}  // namespace zelk
