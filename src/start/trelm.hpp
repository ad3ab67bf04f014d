#pragma once

#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"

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

// trelm: one-dimensional scaling by alternating optimal classification, starting
// from tables.firstCoordCopy. Each iteration places one cutpoint per two-sided roll
// call (zav1pt along the current line order, and zav2pt for the best-of-two count),
// checks its bookkeeping, then places every legislator at the cut that classifies
// its own votes best, and stretches the positions to span -1 to 1. Runs 3 to 8
// iterations by its convergence rule. Outputs the positions, tables.line (the
// cutpoints of the last roll-call phase, mapped to the final scale of the
// positions, and their side codes) and tables.errors (the flags of the last
// legislator phase). The two mismatch checks write their console line and throw
// ConsistencyStop. Requires the error matrix to have a spare sentinel row.
TrelmTotals trelm(SharedTables& tables, std::vector<float>& positions, ReportSinks& sinks);

// The driver's follow-up: " R-SQUARED BEFORE & AFTER TRELM" of the start coordinate
// against the trelm positions, then coordinate 1 of every legislator becomes its
// trelm position.
void adoptTrelmPositions(SharedTables& tables, const std::vector<float>& positions,
                         ReportSinks& sinks);

}  // namespace zelk
