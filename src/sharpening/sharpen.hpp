// sharpen, the one-dimensional sharpening by windows of neighbours, perm, and their
// working tables. Runs last in a one-dimensional run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/cancel.hpp"
#include "base/limits.hpp"
#include "base/parallel.hpp"
#include "base/tables.hpp"
#include "cutpoint/cutpoint.hpp"
#include "sharpening/window_errors.hpp"

namespace zelk {

// perm: advances a(0..p-1) to the next permutation of the cycle; c(0..p-1) are the
// cycle's counters. Set c[0] = 0 before the first call; the p!-th call brings `a`
// back to its starting order and sets c[0] to 0 again. p is 2 to 5.
void perm(int p, int* a, int* c);

// Working tables of the sharpening passes, allocated once per run for n
// legislators and r roll calls; the mapped votes are read once, by roll call.
class SharpenWorkspace {
  public:
    // One list and cutpoint workspace for each of `workers` threads that share the
    // orders tried in a window, and the roll calls of the fit that is kept.
    explicit SharpenWorkspace(const SharedTables& tables, unsigned workers = 1,
                              ThreadNotice* notice = nullptr);
    // The cutpoint shortcut of every worker and the window count (on by default).
    void setShortcuts(bool on);
    bool windowCount = true;

    static constexpr int maxPermutations = 240;
    struct Worker {
        explicit Worker(int n)
            : cutpoint(n + 1), listX(n + 1), listV(n + 1), listL(n + 1), trial(n), flags(n + 1) {}
        CutpointWorkspace cutpoint;
        std::vector<float> listX;
        std::vector<int> listV, listL;
        std::vector<int> trial;      // the order being weighed
        std::vector<uint8_t> flags;  // one column the weighing writes and nobody reads
    };
    std::vector<Worker> workers;
    std::unique_ptr<WorkerPool> pool;  // the threads, kept for the whole run
    CancelFlag cancel;                 // polled before every window and roll-call fit
    std::vector<int> errorsOf;         // per roll call, the errors of the last fit
    std::vector<float> places;
    std::vector<int> order, trial;
    std::vector<uint8_t> savedFlags;
    std::vector<char> twoSided;
    std::vector<int8_t> code;  // by roll call, then legislator
    std::vector<int> permutations;
    std::vector<float> totals;
    std::vector<int> permNumbers;
    // The window count: per roll call, what the orders cannot change, the window's
    // votes in place order and the count when no order changes it; the roll calls
    // whose count can change.
    std::vector<WindowSummary> summaries;
    std::vector<int8_t> windowCodes;  // by roll call, sharpenWindowLimit each
    std::vector<int> fixedErrors;
    std::vector<int> varying;
    // By roll call, the votes in place order, and the place order they follow.
    std::vector<int8_t> byPlace;
    std::vector<int> placedOrder, movedPlaces;
    // By roll call, the sliding state of the window count and its suffix extremes
    // for a block of suffixBlock windows.
    static constexpr int suffixBlock = 64;
    std::vector<SlidingWindow> sliding;
    // By roll call, the pattern of votes in the window; by order and pattern, the
    // extremes the order gives the pattern.
    std::vector<int16_t> patterns;
    std::vector<PatternExtremes> extremes;
    std::vector<int> suffixMin, suffixMax;
    // The order and positions of the last refit.
    std::vector<int> lastFitOrder;
    std::vector<float> lastFitPlaces;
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
