// rsearch, the refinement of a roll call's plane by random perturbations. Runs for
// every roll call in every roll-call pass.
#pragma once

#include "base/tables.hpp"
#include "numeric/random.hpp"
#include "rollcall/rollcall_workspace.hpp"

namespace zelk {

// What rsearch found: the smallest error count reached (the count to beat if no
// trial beat it) and, when a trial was accepted, that last accepted trial's
// cutpoint and polarity.
struct PerturbationResult {
    int errors = 0;
    bool accepted = false;
    float cutpoint = 0.0f;
    int codeBelow = vote::yea, codeAbove = vote::nay;
};

// rsearch: a random walk of `trials` steps on the sphere of normals of roll call j.
// Each trial draws exactly d deviates u, perturbs the current normal z to
// a = z + 0.4 (u - 0.5), and moves from z a distance `step` towards a/|a|; the unit
// vector of that point is fitted with zav1pt (mode 0, no flags), which writes
// its cutpoint into planes.midpoint[j]; the caller sets the midpoint afterwards
// (the accepted cut, or the one it had), so what a trial leaves there is not part
// of the result. A trial with fewer errors than the best so far (bestErrors on
// entry) is accepted: its normal replaces row j of planes.normal and the next trial
// starts from it. When the perturbed direction equals z exactly the trial normal is
// z itself (still a trial, its deviates still drawn). With ws.fastSort a trial
// that cannotBeat shows to leave at least the best count is not fitted.
PerturbationResult rsearch(float step, int j, int trials, int bestErrors, const RollCallInputs& in,
                           RollCallPlanes& planes, RandomStream& random, RollCallWorkspace& ws);

// True when no cut along the projections in ws.projection leaves fewer than `best`
// errors of roll call j's votes (1 yea, 6 nay; others count nowhere) under either
// polarity, whatever order equal projections take: zav1pt on that list would then
// report at least `best` errors. The projections are binned by value (bins keep
// the order of the values); inside a bin of y yeas and m nays every cut's count
// lies within [E - y, E + m] of the count E at the bin's lower edge. False when a
// projection is not a number, or when the bins cannot rule the cut out.
bool cannotBeat(const RollCallInputs& in, int j, int best, RollCallWorkspace& ws);

}  // namespace zelk
