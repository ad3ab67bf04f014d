// disc, the error count of a roll call along a direction, and the direction checks
// of the last iteration's roll-call pass.
#pragma once

#include "rollcall/rollcall_workspace.hpp"

namespace zelk {

// disc: the number of votes on roll call j that the best cutpoint along a direction
// misclassifies. The direction is the second half of the pair (pair[d..2d-1]), used
// as it is (not rescaled). The fit (zav1pt, mode 0) writes only private tables: the
// roll call's midpoint, polarity and error-matrix column are untouched.
int disc(int j, const RollCallInputs& in, const float* pair, RollCallWorkspace& ws);

// The three direction counts of the last iteration.
struct DirectionCounts {
    int regression = 0;  // along the unit regression direction
    int normal = 0;      // along the roll call's own normal
    int turned = 0;      // along the regression direction turned by 10 degrees
};

// The three checks of roll call j, in this order, on ws.pair, which holds the
// regression direction d and its unit form u on entry: disc(u); then pair = (u, z)
// with z the roll call's normal and disc(z); then the second half becomes u turned
// by 10 degrees in the plane of its first two coordinates (the other coordinates
// of u kept) and disc of that. In two dimensions the turned vector is exactly the
// two values the turn defines.
DirectionCounts directionChecks(int j, const RollCallInputs& in, const float* normal,
                                RollCallWorkspace& ws);

}  // namespace zelk
