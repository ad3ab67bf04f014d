#pragma once

#include <memory>

#include "driver/report.hpp"
#include "driver/tables.hpp"
#include "numeric/random.hpp"

namespace zelk {

// Working tables of the roll-call pass and the searches it calls, allocated once
// per run for n legislators, r roll calls and d dimensions.
class RollCallContext {
  public:
    RollCallContext(int n, int r, int d);
    ~RollCallContext();
    struct Tables;
    std::unique_ptr<Tables> tables;
};

struct RollCallPassTotals {
    int errorTotal = 0;
    int voteTotal = 0;
};

// The roll-call pass of iteration tables.iteration: a cutting plane for every roll
// call in order, the consistency checks (which throw ConsistencyStop after their
// console line), the wiggle and change measures and the pass's report lines.
RollCallPassTotals rollCallPass(SharedTables& tables, int nIterations, RandomStream& random,
                                ReportSinks& sinks, RollCallContext& context);

}  // namespace zelk
