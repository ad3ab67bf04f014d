#pragma once

#include "driver/tables.hpp"

namespace zelk {

// perm: advances a(0..p-1) to the next permutation of the cycle; c(0..p-1) are the
// cycle's counters. Set c[0] = 0 before the first call; the p!-th call brings `a`
// back to its starting order and sets c[0] to 0 again. p is 2 to 5.
void perm(int p, int* a, int* c);

inline constexpr int maxSharpenWindow = 5;

// sharpen: slides a window of p neighbouring places along the line order (windows
// at offsets 0..n-p-1) and tries all p! orders of its legislators; for each order
// every two-sided roll call gets its best cutpoint (zav1pt along the place order).
// An order is taken only when its error total is strictly below the error-matrix
// total the window started from (the first of equal totals in the sort's order);
// the legislators then exchange positions and the cutpoints, side codes and flags
// are refitted. Otherwise the flags are put back. Rewrites coordinate 1,
// tables.line's side codes, the plane midpoints and the error matrix.
void sharpen(int p, SharedTables& tables);

}  // namespace zelk
