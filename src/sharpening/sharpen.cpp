// sharpen and perm: the one-dimensional sharpening, which reorders neighbouring
// legislators after the start, at the end of a one-dimensional run.
#include "sharpening/sharpen.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/parallel.hpp"
#include "base/rsort.hpp"
#include "cutpoint/cutpoint.hpp"
#include "cutpoint/voter_list.hpp"

namespace zelk {

namespace {

void reverse(int* a, int m) {
    for (int lo = 0, hi = m - 1; lo < hi; ++lo, --hi) std::swap(a[lo], a[hi]);
}

}  // namespace

void perm(int p, int* a, int* c) {
    if (c[0] == 0)
        for (int i = 1; i < p; ++i) c[i] = 1;
    ++c[0];
    if (c[1] == 1) {
        c[1] = 2;
        std::swap(a[0], a[1]);
        return;
    }
    for (int i = 2; i <= p; ++i) {  // 1-based counter number
        if (c[i - 1] != i) {
            const int t = c[i - 1];
            std::swap(a[t - 1], a[i - 1]);
            c[i - 1] = t + 1;
            reverse(a, i - 1);
            return;
        }
        c[i - 1] = 1;
    }
    c[0] = 0;
    reverse(a, p);
}

SharpenWorkspace::SharpenWorkspace(const SharedTables& t, unsigned workerCount,
                                   ThreadNotice* notice)
    : errorsOf(static_cast<size_t>(std::max(t.nRollCalls, 1))),
      places(t.nLegislators),
      order(t.nLegislators),
      trial(t.nLegislators),
      savedFlags(t.errors.flags.size()),
      twoSided(t.nRollCalls),
      code(static_cast<size_t>(t.nLegislators) * t.nRollCalls),
      permutations(static_cast<size_t>(maxPermutations) * sharpenWindowLimit),
      totals(maxPermutations),
      permNumbers(maxPermutations),
      summaries(static_cast<size_t>(std::max(t.nRollCalls, 1))),
      windowCodes(static_cast<size_t>(std::max(t.nRollCalls, 1)) * sharpenWindowLimit),
      fixedErrors(static_cast<size_t>(std::max(t.nRollCalls, 1))),
      varying(static_cast<size_t>(std::max(t.nRollCalls, 1))),
      byPlace(static_cast<size_t>(t.nLegislators) * t.nRollCalls),
      placedOrder(t.nLegislators),
      movedPlaces(t.nLegislators),
      sliding(static_cast<size_t>(std::max(t.nRollCalls, 1))),
      patterns(static_cast<size_t>(std::max(t.nRollCalls, 1))),
      extremes(static_cast<size_t>(maxPermutations) * windowPatterns),
      suffixMin(static_cast<size_t>(std::max(t.nRollCalls, 1)) * suffixBlock),
      suffixMax(static_cast<size_t>(std::max(t.nRollCalls, 1)) * suffixBlock),
      lastFitOrder(t.nLegislators),
      lastFitPlaces(t.nLegislators) {
    const int n = t.nLegislators;
    workers.reserve(std::max(workerCount, 1u));
    for (unsigned w = 0; w < std::max(workerCount, 1u); ++w) workers.emplace_back(n);
    pool = std::make_unique<WorkerPool>(std::max(workerCount, 1u), notice);
    for (int j = 0; j < t.nRollCalls; ++j) {
        bool yea = false, nay = false;
        for (int i = 0; i < n; ++i) {
            const int c = vote::lineCode(t.votes.code(i, j));
            code[static_cast<size_t>(j) * n + i] = static_cast<int8_t>(c);
            yea |= c == vote::yea;
            nay |= c == vote::nay;
        }
        twoSided[j] = yea && nay;
    }
}

void SharpenWorkspace::setShortcuts(bool on) {
    for (Worker& w : workers) w.cutpoint.shortcut = on;
    windowCount = on;
}

void sharpen(int p, SharedTables& t, SharpenWorkspace& ws) {
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    if (p < 2 || p > sharpenWindowLimit || n <= p) return;
    ErrorMatrix& errors = t.errors;
    const FlagTable flags = errors.byLegislatorAndRollCall();
    std::vector<float>& places = ws.places;
    std::vector<int>& order = ws.order;
    std::vector<int>& trial = ws.trial;
    std::vector<uint8_t>& saved = ws.savedFlags;
    const std::vector<char>& twoSided = ws.twoSided;
    const std::vector<int8_t>& code = ws.code;
    std::vector<int>& permutations = ws.permutations;
    std::vector<float>& totals = ws.totals;
    std::vector<int>& permNumbers = ws.permNumbers;

    // Fits every two-sided roll call along the place order `by` (positions
    // `places`); returns the error total. The roll calls are independent: each
    // writes only its own midpoint, side codes and column of the error matrix, so
    // the workers share them, and the counts are added in roll-call order.
    // Work of fewer steps than this is done on the calling thread: waking the
    // workers would cost more. Every item writes its own slots either way.
    constexpr long long shareFrom = 20000;
    auto share = [&](int count, long long steps, auto&& body) {
        if (steps < shareFrom) {
            for (int item = 0; item < count; ++item) body(item, 0u);
        } else {
            ws.pool->forEach(count, body);
        }
    };
    std::vector<int>& errorsOf = ws.errorsOf;
    auto fitAll = [&](const std::vector<int>& by) {
        ws.pool->forEach(r, [&](int j, unsigned worker) {
            ws.cancel.poll();
            errorsOf[j] = 0;
            if (!twoSided[j]) return;
            SharpenWorkspace::Worker& w = ws.workers[worker];
            const int8_t* votesOn = code.data() + static_cast<size_t>(j) * n;
            const CutpointList voters = voterList(
                n, by.data(), places.data(), [votesOn](int leg) { return int{votesOn[leg]}; },
                w.listX.data(), w.listV.data(), w.listL.data());
            const CutpointResult res = zav1pt(voters, 0, j, flags, w.cutpoint);
            t.planes.midpoint[j] = res.cutpoint;
            t.line.codeBelow[j] = res.codeBelow;
            t.line.codeAbove[j] = res.codeAbove;
            errorsOf[j] = res.errors();
        });
        int total = 0;
        for (int j = 0; j < r; ++j) total += errorsOf[j];
        return total;
    };
    auto windowOrder = [&](std::vector<int>& into, int offset, const int* a) {
        into = order;
        for (int m = 0; m < p; ++m) into[offset + m] = order[offset + a[m] - 1];
    };
    // The error total of every two-sided roll call fitted along `by`, writing
    // nothing shared (flags into the worker's own column).
    auto weigh = [&](const std::vector<int>& by, SharpenWorkspace::Worker& w) {
        const FlagTable own{w.flags.data(), 1, 0};
        int total = 0;
        for (int j = 0; j < r; ++j) {
            if (!twoSided[j]) continue;
            const int8_t* votesOn = code.data() + static_cast<size_t>(j) * n;
            const CutpointList voters = voterList(
                n, by.data(), places.data(), [votesOn](int leg) { return int{votesOn[leg]}; },
                w.listX.data(), w.listV.data(), w.listL.data());
            total += zav1pt(voters, 0, 0, own, w.cutpoint).errors();
        }
        return total;
    };

    // The same totals as weigh's, from what each roll call's window leaves open
    // (see window_errors.hpp): a full fit's error count is the smaller of its two
    // polarities' fewest errors, whichever of the tied cuts it then picks, so only
    // the count matters here and the flags weigh writes are never read. The roll
    // calls are summarized independently into their own slots; the orders are
    // then counted independently, each total summed in roll-call order.
    std::vector<WindowSummary>& summaries = ws.summaries;
    std::vector<int8_t>& windowCodes = ws.windowCodes;
    std::vector<int>& fixedErrors = ws.fixedErrors;
    std::vector<int>& varying = ws.varying;
    // The votes in place order, by roll call, follow the place order: only the
    // places whose legislator changed since the last window are rewritten.
    std::vector<int8_t>& byPlace = ws.byPlace;
    std::vector<int>& placed = ws.placedOrder;
    bool placedAll = false;
    std::vector<int>& moved = ws.movedPlaces;
    // Returns false when a place outside [from, from + p) changed.
    auto placeVotes = [&](int from) {
        int count = 0;
        bool inside = placedAll;
        for (int k = 0; k < n; ++k) {
            if (!placedAll || placed[k] != order[k]) {
                moved[count++] = k;
                inside = inside && k >= from && k < from + p;
            }
        }
        if (count == 0) return inside;
        share(r, static_cast<long long>(r) * count, [&](int j, unsigned) {
            const int8_t* votesOn = code.data() + static_cast<size_t>(j) * n;
            int8_t* row = byPlace.data() + static_cast<size_t>(j) * n;
            for (int m = 0; m < count; ++m) row[moved[m]] = votesOn[order[moved[m]]];
        });
        placed = order;
        placedAll = true;
        return inside;
    };
    // Each roll call's sliding state (see window_errors.hpp), for the window at
    // `slidAt` (-1: none yet), and its suffix extremes for the windows from
    // blockAt on.
    std::vector<SlidingWindow>& sliding = ws.sliding;
    std::vector<int>& suffixMin = ws.suffixMin;
    std::vector<int>& suffixMax = ws.suffixMax;
    int slidAt = -1, blockAt = 0;
    std::vector<int16_t>& patterns = ws.patterns;
    std::vector<PatternExtremes>& extremes = ws.extremes;
    bool haveExtremes = false;
    constexpr int suffixBlock = SharpenWorkspace::suffixBlock;
    auto weighByWindow = [&](int offset, int tried) {
        const bool restart = !placeVotes(slidAt) || slidAt < 0 || offset != slidAt + 1;
        const bool newBlock = restart || offset >= blockAt + suffixBlock;
        if (newBlock) blockAt = offset;
        const int blockLength = std::min(suffixBlock, n - p - blockAt);
        const long long steps = static_cast<long long>(r) * (newBlock ? n : 2 * p);
        share(r, steps, [&](int j, unsigned) {
            fixedErrors[j] = 0;
            if (!twoSided[j]) return;
            const int8_t* row = byPlace.data() + static_cast<size_t>(j) * n;
            SlidingWindow& w = sliding[j];
            if (restart)
                w = restartWindow(row, n, offset);
            else
                slideWindow(w, row, offset);
            int* sMin = suffixMin.data() + static_cast<size_t>(j) * suffixBlock;
            int* sMax = suffixMax.data() + static_cast<size_t>(j) * suffixBlock;
            if (newBlock) suffixExtremes(w, row, n, blockAt + p, blockLength, sMin, sMax);
            summaries[j] =
                slidingSummary(w, row, offset, p, sMin[offset - blockAt], sMax[offset - blockAt]);
            int8_t* own = windowCodes.data() + static_cast<size_t>(j) * sharpenWindowLimit;
            bool yea = false, nay = false;
            for (int m = 0; m < p; ++m) {
                own[m] = row[offset + m];
                yea |= own[m] == vote::yea;
                nay |= own[m] == vote::nay;
            }
            // With one kind of vote in the window every order gives one sequence;
            // -1 marks a roll call whose count the order can change.
            fixedErrors[j] = yea && nay ? -1 : windowErrors(summaries[j], own, p);
            patterns[j] = static_cast<int16_t>(windowPattern(own, p));
        });
        int fixed = 0, open = 0;
        for (int j = 0; j < r; ++j) {
            if (fixedErrors[j] >= 0)
                fixed += fixedErrors[j];
            else
                varying[open++] = j;
        }
        // The orders are the same for every window of the pass: their pattern
        // extremes are worked out once.
        if (!haveExtremes) {
            for (int k = 0; k < tried; ++k) {
                patternExtremes(p, permutations.data() + static_cast<ptrdiff_t>(k) * p,
                                extremes.data() + static_cast<size_t>(k) * windowPatterns);
            }
            haveExtremes = true;
        }
        share(tried, static_cast<long long>(tried) * open, [&](int k, unsigned) {
            const PatternExtremes* own = extremes.data() + static_cast<size_t>(k) * windowPatterns;
            int total = fixed;
            for (int v = 0; v < open; ++v) {
                const int j = varying[v];
                total += windowErrorsFrom(summaries[j], own[patterns[j]]);
            }
            totals[k] = static_cast<float>(total);
        });
        slidAt = offset;
    };

    int a[sharpenWindowLimit];
    int c[sharpenWindowLimit];
    // With the window count on, what a refit could not change is not redone: the
    // error total is counted again only after a window that was taken (one that is
    // not taken puts every flag back), and a window that is not taken refits only
    // when its starting order or positions differ from the last refit's, since the
    // fits read nothing else and their flags are put back.
    const bool reuse = ws.windowCount;
    bool fitted = false;
    long long start = 0;
    bool counted = false;
    bool placesSorted = false;
    for (int offset = 0; offset < n - p; ++offset) {
        ws.cancel.poll();
        if (!reuse || !counted) start = errors.total(n, r);
        counted = true;
        if (!reuse) std::copy(errors.flags.begin(), errors.flags.end(), saved.begin());

        // The positions do not change while a window is weighed: sort them once.
        // With reuse on, they are sorted again only after a window was taken,
        // since the same positions give the same sorted order.
        if (!reuse || !placesSorted) {
            for (int i = 0; i < n; ++i) places[i] = t.coords.at(i, 0);
            std::iota(order.begin(), order.end(), 0);
            rsort(places.data(), n, order.data());
            placesSorted = true;
        }

        std::iota(a, a + p, 1);
        c[0] = 0;
        int tried = 0;
        do {
            perm(p, a, c);
            std::copy(a, a + p, permutations.begin() + static_cast<ptrdiff_t>(tried) * p);
            permNumbers[tried] = tried;
            ++tried;
        } while (c[0] != 0);
        // The orders are weighed independently (a fit reads only the order, the
        // positions and the votes), so the workers share them; each total lands in
        // its order's slot and the choice below is made as one thread would.
        if (ws.windowCount) {
            weighByWindow(offset, tried);
        } else {
            ws.pool->forEach(tried, [&](int k, unsigned worker) {
                SharpenWorkspace::Worker& w = ws.workers[worker];
                windowOrder(w.trial, offset, permutations.data() + static_cast<ptrdiff_t>(k) * p);
                totals[k] = static_cast<float>(weigh(w.trial, w));
            });
        }

        rsort(totals.data(), tried, permNumbers.data());
        if (static_cast<long long>(totals[0]) < start) {
            windowOrder(trial, offset,
                        permutations.data() + static_cast<ptrdiff_t>(permNumbers[0]) * p);
            for (int k = 0; k < n; ++k) t.coords.at(trial[k], 0) = places[k];
            fitAll(trial);
            counted = false;
            placesSorted = false;
        } else {
            // Midpoints and side codes as the last order tried (the starting one)
            // leaves them, the flags as the window found them.
            windowOrder(trial, offset, permutations.data() + static_cast<ptrdiff_t>(tried - 1) * p);
            if (reuse && fitted && trial == ws.lastFitOrder &&
                std::memcmp(places.data(), ws.lastFitPlaces.data(), sizeof(float) * n) == 0)
                continue;
            if (reuse) std::copy(errors.flags.begin(), errors.flags.end(), saved.begin());
            fitAll(trial);
            std::copy(saved.begin(), saved.end(), errors.flags.begin());
        }
        if (reuse) {
            ws.lastFitOrder = trial;
            std::copy(places.begin(), places.end(), ws.lastFitPlaces.begin());
            fitted = true;
        }
    }
}

}  // namespace zelk
