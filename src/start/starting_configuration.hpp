// quorix, the starting configuration by metric scaling, and the start coordinates
// that follow it. Run once after screening.
#pragma once

#include <vector>

#include "base/parallel.hpp"
#include "base/report.hpp"
#include "base/tables.hpp"
#include "numeric/eigen.hpp"
#include "numeric/stepped_eigen.hpp"
#include "start/pair_tables.hpp"

namespace zelk {

// Working tables of quorix for n legislators and r roll calls, built once per run by
// the driver, with the run's worker threads.
struct QuorixWorkspace {
    QuorixWorkspace(int n, int r, unsigned workers = 1, ThreadNotice* notice = nullptr);

    std::vector<int> rollCallVotes, rollCallYeas;      // per roll call: votes cast, yeas
    std::vector<float> yeaShare;                       // per roll call: yeas over votes
    std::vector<int> legislatorVotes, legislatorYeas;  // per legislator: votes, yeas
    std::vector<float> yeaRate;                        // per legislator: yeas over votes
    std::vector<float> products;                       // S, leading dimension n
    std::vector<float> disagreement;                   // A, then in place the double-centred B
    std::vector<float> rowMeans;                       // per legislator: the mean of its row of A
    std::vector<float> productValues;                  // eigenvalues of S, ascending
    // Per worker: its legislators' votes cast and yeas on each roll call (r each).
    std::vector<std::vector<int>> workerVotes, workerYeas;
    PairTableWorkspace pairs;
    SteppedEigen eigen;           // B, with its eigenvectors
    SymmetricEigen productEigen;  // S, eigenvalues only; its own work table, so the two
                                  // decompositions can run side by side
    WorkerPool pool;
    WorkerPool alone;  // no threads of its own: for S's sums while B takes a worker
};

// quorix: the starting configuration by metric scaling of pairwise disagreement.
// Reads the screened votes (n legislators, r roll calls); fills `eigenvalues`
// (n, ascending) and `eigenvectors` (n x n, column-major, leading dimension n,
// column k the unit eigenvector of the k-th smallest eigenvalue of the double-centred
// squared-disagreement table). Writes the vote-statistics line, the two
// " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=" lines and the eigenvalue table;
// d is used only in the report. The pair counts are shared among the workspace's
// workers; with two or more, the decomposition of B runs beside the sums of S and
// its eigenvalues, and the building and turning of B's eigenvectors are shared
// among all of them. The results and the report are the same for any number of workers.
// ws is sized for at least n legislators and r roll calls; its counts are cleared
// here.
void quorix(const VoteMatrix& votes, int n, int r, int d, std::vector<float>& eigenvalues,
            std::vector<float>& eigenvectors, ReportSinks& sinks, QuorixWorkspace& ws);

// The driver's follow-up: coordinates from the eigenvectors of the d largest
// eigenvalues, the polarity of dimensions 1 and 2 (polarity legislators are 1-based
// ordinals among the kept legislators), firstCoordCopy, " COORDINATE MEANS" and the
// cross-product lines.
void startCoordinates(SharedTables& tables, int polarityLegislator1, int polarityLegislator2,
                      ReportSinks& sinks);

}  // namespace zelk
