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
    int codeBelow = 1, codeAbove = 6;
};

// rsearch: a random walk of `trials` steps on the sphere of normals of roll call j.
// Each trial draws exactly d deviates u, perturbs the current normal z to
// a = z + 0.4 (u - 0.5), and moves from z a distance `step` towards a/|a|; the unit
// vector of that point is fitted with zav1pt (mode 0, private flags), which writes
// its cutpoint into planes.midpoint[j] (the caller restores it when nothing was
// accepted). A trial with fewer errors than the best so far (bestErrors on entry)
// is accepted: its normal replaces row j of planes.normal and the next trial starts
// from it. When the perturbed direction equals z exactly the trial normal is z
// itself (still a trial, its deviates still drawn).
PerturbationResult rsearch(float step, int j, int trials, int bestErrors, const RollCallInputs& in,
                           RollCallPlanes& planes, RandomStream& random, RollCallWorkspace& ws);

}  // namespace zelk
