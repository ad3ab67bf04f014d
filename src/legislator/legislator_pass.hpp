// The legislator pass, run after the roll-call pass in every iteration, and the
// region extent that follows the last one.
#pragma once

#include <memory>

#include "base/cancel.hpp"
#include "base/parallel.hpp"
#include "base/record_format.hpp"
#include "base/report.hpp"
#include "base/tables.hpp"
#include "numeric/random.hpp"

namespace zelk {

// Working tables of the legislator side, allocated once per run for n legislators,
// r roll calls and d dimensions.
class LegislatorContext {
  public:
    // One set of workspaces for each of `workers` threads that share the legislators.
    LegislatorContext(int n, int r, int d, unsigned workers = 1);
    ~LegislatorContext();
    // The sort shortcuts of the line searches, on by default; off, the sorts run in
    // full (the results are the same).
    void setShortcuts(bool on);
    struct Tables;
    std::unique_ptr<Tables> tables;
    CancelFlag cancel;                     // polled before every legislator placed or walked
    ThreadNotice* threadNotice = nullptr;  // told when fewer threads start than asked
    // The fit line of the last pass: misclassified votes of the placements (before
    // any refinement) and the votes counted.
    int placementErrors = 0;
    int placementVotes = 0;
};

// The legislator pass of iteration tables.iteration: NormalPseudoInverse, every
// legislator placed in order (refined at the last iteration), the fit lines, the
// classification check. Returns the flag total of the error matrix.
long long legislatorPass(SharedTables& tables, int nIterations, RandomStream& random,
                         ReportSinks& sinks, LegislatorContext& context);

// After the iterations: every legislator's reach by 100 random rays, its result
// record through the user's legislator format, the " MEAN VOLUME LEG." lines.
void regionExtent(SharedTables& tables, const RecordFormat& legislatorFormat, RandomStream& random,
                  ReportSinks& sinks, LegislatorContext& context);

}  // namespace zelk
