// The full two-cutpoint fit, zav2pt, which the program replaces by zav2ptErrors: the
// tests hold the linear count against it.
#pragma once

#include <vector>

#include "base/rsort.hpp"
#include "cutpoint/cutpoint.hpp"

namespace zelk {

// The counts of the best of one cut and all two-cut splits, and the results of the
// last inner zav1pt call (which is what the caller's tables at s then hold).
struct TwoCutpointResult {
    int correctLower = 0, errorsLower = 0, correctAbove = 0, errorsAbove = 0;
    CutpointResult lastInner;
    int errors() const { return errorsLower + errorsAbove; }
};

// Working tables of zav2pt for lists of up to `capacity` entries.
struct TwoCutpointTables {
    explicit TwoCutpointTables(int capacity)
        : subX(static_cast<size_t>(capacity)),
          subV(static_cast<size_t>(capacity)),
          slotFraction(static_cast<size_t>(capacity)),
          slotCounts(static_cast<size_t>(capacity) * 4),
          slotOrder(static_cast<size_t>(capacity)) {}
    std::vector<float> subX;
    std::vector<int> subV;
    std::vector<float> slotFraction;
    std::vector<int> slotCounts;  // four per slot
    std::vector<int> slotOrder;
};

// A slot whose remaining list is too short to hold a second cut.
inline constexpr float droppedSlot = 999.0f;

// zav2pt: whether two cutpoints classify the list better than one (see
// zav2ptErrors for the slots). Slots are numbered 0..N-2 here: slot k-1 is the split
// after position k (k = 1..N-2) and slot N-2 the single cut. The inner calls on a
// sublist get the caller's row numbers unchanged (the first m of them), so the flags
// they leave are not those of any entry of the sublist.
inline TwoCutpointResult zav2pt(const CutpointList& list, int s, FlagTable flags,
                                CutpointWorkspace& ws1, TwoCutpointTables& ws2) {
    const int n = list.n;
    const int slots = n - 1;
    float* slotFraction = ws2.slotFraction.data();
    int* slotCounts = ws2.slotCounts.data();
    int* slotOrder = ws2.slotOrder.data();

    TwoCutpointResult result;
    const CutpointResult single = zav1pt(list, 0, s, flags, ws1);
    result.lastInner = single;
    {
        int* c = slotCounts + static_cast<size_t>(slots - 1) * 4;
        c[0] = single.correctBelow;
        c[1] = single.errorsBelow;
        c[2] = single.correctAbove;
        c[3] = single.errorsAbove;
        slotFraction[slots - 1] =
            static_cast<float>(static_cast<double>(single.errors()) / single.total());
        slotOrder[slots - 1] = slots - 1;
    }

    int c1 = 0, c6 = 0;
    for (int k = 1; k <= n - 2; ++k) {
        const int slot = k - 1;
        slotOrder[slot] = slot;
        // Positions 1..k form the lower segment.
        if (list.v[k - 1] == 1) ++c1;
        if (list.v[k - 1] == 6) ++c6;
        int m = 0;
        for (int i = k; i < n; ++i) {
            if (list.v[i] == 9) continue;
            ws2.subX[m] = list.x[i];
            ws2.subV[m] = list.v[i];
            ++m;
        }
        int* c = slotCounts + static_cast<size_t>(slot) * 4;
        if (m < 2) {
            slotFraction[slot] = droppedSlot;
            c[0] = c[1] = c[2] = c[3] = 0;
            continue;
        }
        const CutpointList sub{ws2.subX.data(), ws2.subV.data(), list.l, m};
        const CutpointResult inner = zav1pt(sub, 0, s, flags, ws1);
        result.lastInner = inner;
        const int la = inner.correctBelow, lb = inner.errorsBelow;
        const int rb = inner.correctAbove, ra = inner.errorsAbove;
        // Yea below the second cut means the lower segment is predicted nay.
        const bool lowerNay = inner.codeBelow == 1;
        const int lowerWrong = lowerNay ? c1 : c6;
        const int lowerRight = lowerNay ? c6 : c1;
        c[0] = lowerRight + la;
        c[1] = lowerWrong + lb;
        c[2] = rb;
        c[3] = ra;
        const int errors = lowerWrong + lb + ra;
        slotFraction[slot] =
            static_cast<float>(static_cast<double>(errors) / (c1 + c6 + la + lb + ra + rb));
    }

    rsort(slotFraction, slots, slotOrder);
    const int* best = slotCounts + static_cast<size_t>(slotOrder[0]) * 4;
    result.correctLower = best[0];
    result.errorsLower = best[1];
    result.correctAbove = best[2];
    result.errorsAbove = best[3];
    return result;
}

}  // namespace zelk
