// search, the plane search of one roll call, and the direction it turns to. Runs
// in the roll-call pass for a fit that leaves errors.
#pragma once

#include "base/tables.hpp"
#include "rollcall/rollcall_workspace.hpp"

namespace zelk {

// What search left for its roll call: the error count of the plane it settled on,
// the roll call's number of yea and nay votes, and the plane's polarity.
struct SearchResult {
    int errors = 0;
    int votes = 0;
    int codeBelow = vote::yea, codeAbove = vote::nay;
};

// search: improves the plane of roll call j by alternating a cutpoint fit along the
// current normal (zav1pt, mode 0, private flags) with a new normal, the direction in
// which the cloud is thinnest once every correctly classified legislator (and every
// one without a vote) is moved onto the plane: the right singular vector of the
// smallest singular value of the centred working points. Runs `iterations` (1 to
// maxSearchIterations) fits and one decomposition between two fits; stops at the
// first fit without error. Otherwise the plane of the fewest errors is restored;
// among equal counts the last place of rsort's order of the error counts wins.
// On return row j of planes.normal and planes.midpoint hold the plane, ws.projection
// the projections on its normal; the polarity is returned, not stored. The caller
// adds errors and votes to its totals.
// The next normal of search: with ws.projection holding each legislator's x . z and the fit's cut
// c and polarity, every legislator whose vote the plane gets wrong keeps its point,
// every other one is moved onto the plane (x + (c - p) z); the cloud is centred and
// ws.nextNormal receives the unit right singular vector of its smallest singular
// value (the decomposition's own sign).
void searchDirection(int j, const RollCallInputs& in, const float* z, float c, int codeBelow,
                     int codeAbove, RollCallWorkspace& ws);

// The iteration search falls back on: errorCounts (one per iteration, as sort keys)
// are sorted by rsort with the iteration numbers in `order` as companions, and the
// last place whose count equals the smallest wins. Returns its iteration number.
int chooseIteration(float* errorCounts, int* order, int iterations);

// firstFit, when given, is zav1pt's fit (mode 0) along row j's normal as it stands
// on entry, with ws.projection and the list in ws left by projectAndSort along it:
// the first iteration takes it instead of fitting the same list again.
SearchResult search(int j, int iterations, const RollCallInputs& in, RollCallPlanes& planes,
                    RollCallWorkspace& ws, const CutpointResult* firstFit = nullptr);

}  // namespace zelk
