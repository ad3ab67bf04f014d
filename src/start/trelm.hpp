// trelm, the one-dimensional start, its stop rule and working tables. Runs once,
// after the imputation, in every run.
#pragma once

#include <memory>
#include <vector>

#include "base/cancel.hpp"
#include "base/parallel.hpp"
#include "base/report.hpp"
#include "base/tables.hpp"
#include "cutpoint/cutpoint.hpp"
#include "cutpoint/two_cutpoint.hpp"

namespace zelk {

// Vote and majority totals of the trelm pass's last roll-call phase.
struct TrelmTotals {
    int voteTotal = 0;
    int majorityTotal = 0;
    // The fit of every phase as its line shows it: the half-step (odd for a
    // roll-call phase, even for a legislator phase), the errors among the votes
    // counted, the share classified and the APRE.
    struct Phase {
        int halfStep = 0;
        int errors = 0;
        int votes = 0;
        float classified = 0.0f;
        float reduction = 0.0f;
    };
    std::vector<Phase> phases;
};

// The trelm pass's stop rule, fed after every legislator phase (half-step h, an
// even number) with that phase's classified fraction. The pass runs at least 3
// iterations; after that it notes convergence once the fraction has gained at most
// 0.0001 over the previous iteration (a fall counts too), runs exactly one more
// iteration, and never runs more than 8.
class TrelmStopRule {
  public:
    // Records the fraction of half-step h; true when another iteration is to run.
    bool another(int h, float classified);

  private:
    float classified_[17] = {};
    bool converged_ = false;
};

// Working tables of trelm for n legislators and r roll calls, built once per run by
// the driver. The roll calls of a roll-call phase, and the legislators of a
// legislator phase, are shared among `workers` threads, each with its own lists and
// cutpoint tables; every item writes only its own slots, and the phase totals are
// summed from them in item order, so the pass gives the same result on any number of
// workers.
struct TrelmWorkspace {
    TrelmWorkspace(int n, int r, unsigned workers = 1, ThreadNotice* notice = nullptr);

    // One worker's lists for zav1pt or zav2pt and their working tables.
    struct Worker {
        Worker(int n, int r);
        CutpointWorkspace cutpoint;
        TwoCutpointWorkspace twoCutpoint;
        std::vector<float> listX;
        std::vector<int> listV, listL;
    };
    std::vector<Worker> workers;
    std::unique_ptr<WorkerPool> pool;  // the threads, kept for the whole pass
    CancelFlag cancel;                 // polled before every roll call and legislator

    std::vector<float> lineKeys;      // the positions in line order
    std::vector<int> lineOrder;       // the legislator at each place of the line order
    std::vector<int> yeas, nays;      // per roll call
    std::vector<char> oneSided;       // per roll call: no yea or no nay
    std::vector<float> cut;           // per roll call: the cutpoint of the roll-call phase
    std::vector<CutpointResult> fit;  // per roll call: the results the check reads
    // Per roll call: the votes the single cut classifies, its errors, and the fewer
    // errors of one and two cuts (all 0 for a one-sided roll call).
    std::vector<int> rollCallVotes, rollCallErrors, rollCallFewest;
    std::vector<float> cutKeys;  // the cutpoints in ascending order
    std::vector<int> cutOrder;   // the roll call at each place of that order
    std::vector<float> placed;   // per legislator: the legislator phase's position
    // Per legislator: the votes its placement classifies, its errors, and its votes
    // with the majority of their roll call.
    std::vector<int> legislatorVotes, legislatorErrors, legislatorMajority;
    std::vector<uint8_t> twoCutpointFlags;  // the flags zav2pt writes, never read
};

// trelm: one-dimensional scaling by alternating one-dimensional fits, each
// classifying the votes as well as it can, starting from tables.firstCoordCopy. Each iteration
// places one cutpoint per two-sided roll call (zav1pt along the current line order, and zav2pt for
// the best-of-two count), checks its bookkeeping, then places every legislator at the cut that
// classifies its own votes best, and stretches the positions to span -1 to 1. Runs 3 to 8
// iterations by its convergence rule. Outputs the positions, tables.line (the
// cutpoints of the last roll-call phase, mapped to the final scale of the
// positions, and their side codes) and tables.errors (the flags of the last
// legislator phase). The two mismatch checks write their console line and throw
// ConsistencyStop. Requires the error matrix to have a spare sentinel row.
TrelmTotals trelm(SharedTables& tables, std::vector<float>& positions, ReportSinks& sinks,
                  TrelmWorkspace& ws);

// The driver's follow-up: " R-SQUARED BEFORE & AFTER TRELM" of the start coordinate
// against the trelm positions, then coordinate 1 of every legislator becomes its
// trelm position.
void adoptTrelmPositions(SharedTables& tables, const std::vector<float>& positions,
                         ReportSinks& sinks);

}  // namespace zelk
