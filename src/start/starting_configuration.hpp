// quorix, the starting configuration by metric scaling, and the start coordinates
// that follow it. Run once after screening.
#pragma once

#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"
#include "numeric/eigen.hpp"
#include "start/pair_tables.hpp"

namespace zelk {

// Working tables of quorix for n legislators and r roll calls, built once per run by
// the driver.
struct QuorixWorkspace {
    QuorixWorkspace(int n, int r);

    std::vector<int> rollCallVotes, rollCallYeas;      // per roll call: votes cast, yeas
    std::vector<float> yeaShare;                       // per roll call: yeas over votes
    std::vector<int> legislatorVotes, legislatorYeas;  // per legislator: votes, yeas
    std::vector<float> yeaRate;                        // per legislator: yeas over votes
    std::vector<float> centred;        // votes less the roll call's yea share, row length r
    std::vector<float> products;       // S, leading dimension n
    std::vector<float> disagreement;   // A, then in place the double-centred B
    std::vector<float> rowMeans;       // per legislator: the mean of its row of A
    std::vector<float> productValues;  // eigenvalues of S, ascending
    PairTableWorkspace pairs;
    SymmetricEigen eigen;
};

// quorix: the starting configuration by metric scaling of pairwise disagreement.
// Reads the screened votes (n legislators, r roll calls); fills `eigenvalues`
// (n, ascending) and `eigenvectors` (n x n, column-major, leading dimension n,
// column k the unit eigenvector of the k-th smallest eigenvalue of the double-centred
// squared-disagreement table). Writes the vote-statistics line, the two
// " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=" lines and the eigenvalue table;
// d is used only in the report.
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
