// The imputation of missing votes and its working tables, run once after quorix.
#pragma once

#include <cstdint>
#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"

namespace zelk {

// Working tables of the imputation for n legislators, built once per run by the
// driver: the squared distances of one legislator's neighbours and their order.
struct ImputationWorkspace {
    explicit ImputationWorkspace(int n)
        : distance(static_cast<size_t>(n)), order(static_cast<size_t>(n)) {}
    std::vector<float> distance;
    std::vector<int> order;
};

// Missing-vote imputation: `imputed` (n x r, row length r) receives every recorded
// yea (1) and nay (6) as it is, any other recorded code as 9, and every non-vote as
// the majority of the legislator's nearest neighbours on the two leading start
// eigenvectors (ties and no votes seen give 1).
// Writes " TOTAL NONMISSING AND MISSING OBSERVATIONS"; returns the non-vote count.
int imputeMissingVotes(const SharedTables& tables, std::vector<int8_t>& imputed, ReportSinks& sinks,
                       ImputationWorkspace& ws);

}  // namespace zelk
