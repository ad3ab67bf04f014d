// The roll-call pass, run first in every iteration of the multi-dimensional loop,
// and its totals.
#pragma once

#include <memory>

#include "base/cancel.hpp"
#include "base/parallel.hpp"
#include "base/report.hpp"
#include "base/tables.hpp"
#include "numeric/random.hpp"

namespace zelk {

// Working tables of the roll-call pass and the searches it calls, allocated once
// per run for n legislators, r roll calls and d dimensions; one workspace for each
// of `workers` threads that share the pass's roll calls.
class RollCallContext {
  public:
    RollCallContext(int n, int r, int d, unsigned workers = 1);
    ~RollCallContext();
    // The sort shortcuts of the roll calls' lists and fits, on by default; off, the
    // sorts run in full (the results are the same).
    void setShortcuts(bool on);
    struct Tables;
    std::unique_ptr<Tables> tables;
    CancelFlag cancel;                     // polled before every roll call
    ThreadNotice* threadNotice = nullptr;  // told when fewer threads start than asked
};

// The pass's totals. errorTotal and voteTotal are what its summary lines show (in
// the last iteration the error total is the recount total); the others are kept for
// the diagnostics lines.
struct RollCallPassTotals {
    int errorTotal = 0;
    int voteTotal = 0;
    int checkTotal = 0;             // consistency-check flags (earlier iterations only)
    int recountTotal = 0;           // flags of the final recount of every column
    int postSearchTotal = 0;        // error counts after the perturbation search
    int discTotals[3] = {0, 0, 0};  // direction checks (last iteration only)
    float changeMeasure = 0.0f;     // mean |cos| between this pass's and last pass's normals
    float wiggleMean = 0.0f, wiggleDeviation = 0.0f;
};

// The roll-call pass of iteration tables.iteration (1..nIterations): for every roll
// call in order, the regression direction (the start normal in iteration 1), a
// cutpoint fit, search when it leaves errors, the consistency check and wiggle
// (earlier iterations) or the direction checks and wiggle (last iteration), rsearch
// with step 0.2 and 25 trials (exactly 25 x nDims deviates per roll call), and the
// recount of the roll call's error-matrix column. Then the change measure, the copy
// of the normals, and the report lines. The two consistency stops write their
// console line and throw ConsistencyStop. Reads coords, votes, imputedVotes,
// pseudoInverse (dims x legislators, dimension fastest, row stride nDims) and
// minorityTotal; writes planes (sized by the driver with the other shared tables) and the error
// matrix (row length nRollCalls).
RollCallPassTotals rollCallPass(SharedTables& tables, int nIterations, RandomStream& random,
                                ReportSinks& sinks, RollCallContext& context);

}  // namespace zelk
