// sharpen, the one-dimensional sharpening by windows of neighbours, perm, and their
// working tables. Runs last in a one-dimensional run.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tables.hpp"
#include "cutpoint/cutpoint.hpp"

namespace zelk {

// perm: advances a(0..p-1) to the next permutation of the cycle; c(0..p-1) are the
// cycle's counters. Set c[0] = 0 before the first call; the p!-th call brings `a`
// back to its starting order and sets c[0] to 0 again. p is 2 to 5.
void perm(int p, int* a, int* c);

inline constexpr int maxSharpenWindow = 5;

// Working tables of the sharpening passes, allocated once per run for n
// legislators and r roll calls; the mapped votes are read once, by roll call.
class SharpenWorkspace {
  public:
    SharpenWorkspace(const SharedTables& tables);

    static constexpr int maxPermutations = 240;
    CutpointWorkspace cutpoint;
    std::vector<float> listX, places;
    std::vector<int> listV, listL, order, trial;
    std::vector<uint8_t> savedFlags;
    std::vector<char> twoSided;
    std::vector<int8_t> code;  // by roll call, then legislator
    std::vector<int> permutations;
    std::vector<float> totals;
    std::vector<int> permNumbers;
};

// sharpen: slides a window of p neighbouring places along the line order (windows
// at offsets 0..n-p-1) and tries all p! orders of its legislators; for each order
// every two-sided roll call gets its best cutpoint (zav1pt along the place order).
// An order is taken only when its error total is strictly below the error-matrix
// total the window started from (the first of equal totals in the sort's order);
// the legislators then exchange positions and the cutpoints, side codes and flags
// are refitted. Otherwise the flags are put back. Rewrites coordinate 1,
// tables.line's side codes, the plane midpoints and the error matrix.
void sharpen(int p, SharedTables& tables, SharpenWorkspace& ws);

}  // namespace zelk
