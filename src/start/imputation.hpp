// The imputation of missing votes and its working tables, run once after quorix.
#pragma once

#include <cstdint>
#include <vector>

#include "base/parallel.hpp"
#include "base/report.hpp"
#include "base/tables.hpp"

namespace zelk {

// Working tables of the imputation for n legislators, built once per run by the
// driver: per worker the squared distances of one legislator's neighbours and their
// order, per legislator its count of non-votes, and the workers.
struct ImputationWorkspace {
    explicit ImputationWorkspace(int n, unsigned workers = 1, ThreadNotice* notice = nullptr);
    std::vector<std::vector<float>> distance;
    std::vector<std::vector<int>> order;
    std::vector<int> nonVotes;
    WorkerPool pool;
};

// Missing-vote imputation: `imputed` (n x r, row length r) receives every recorded
// yea (1) and nay (6) as it is, any other recorded code as 9, and every non-vote as
// the majority of the legislator's nearest neighbours on the two leading start
// eigenvectors (ties and no votes seen give 1). The legislators are shared among the
// workers; each row is written by one of them as on one thread, so the table is the
// same for any number of workers.
// Writes " TOTAL NONMISSING AND MISSING OBSERVATIONS"; returns the non-vote count.
int imputeMissingVotes(const SharedTables& tables, std::vector<int8_t>& imputed, ReportSinks& sinks,
                       ImputationWorkspace& ws);

}  // namespace zelk
