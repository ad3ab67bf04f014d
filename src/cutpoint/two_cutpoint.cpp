#include "cutpoint/two_cutpoint.hpp"

#include "base/rsort.hpp"

namespace zelk {

TwoCutpointWorkspace::TwoCutpointWorkspace(int capacity)
    : subX_(static_cast<size_t>(capacity)),
      subV_(static_cast<size_t>(capacity)),
      slotFraction_(static_cast<size_t>(capacity)),
      slotCounts_(static_cast<size_t>(capacity) * 4),
      slotOrder_(static_cast<size_t>(capacity)) {}

namespace {

// A slot whose remaining list is too short to hold a second cut.
constexpr float droppedSlot = 999.0f;

}  // namespace

// zav2pt: see the header. Slots are numbered 0..N-2 here: slot k-1 is the split
// after position k (k = 1..N-2) and slot N-2 the single cut. The inner calls on a
// sublist get the caller's row numbers unchanged (the first m of them), so the flags
// they leave are not those of any entry of the sublist.
TwoCutpointResult zav2pt(const CutpointList& list, int s, FlagTable flags, CutpointWorkspace& ws1,
                         TwoCutpointWorkspace& ws2) {
    const int n = list.n;
    const int slots = n - 1;
    float* slotFraction = ws2.slotFraction_.data();
    int* slotCounts = ws2.slotCounts_.data();
    int* slotOrder = ws2.slotOrder_.data();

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
            ws2.subX_[m] = list.x[i];
            ws2.subV_[m] = list.v[i];
            ++m;
        }
        int* c = slotCounts + static_cast<size_t>(slot) * 4;
        if (m < 2) {
            slotFraction[slot] = droppedSlot;
            c[0] = c[1] = c[2] = c[3] = 0;
            continue;
        }
        const CutpointList sub{ws2.subX_.data(), ws2.subV_.data(), list.l, m};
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

TwoCutpointErrors zav2ptErrors(const CutpointList& list, int s, FlagTable flags,
                               CutpointWorkspace& ws1, TwoCutpointWorkspace& ws2) {
    const int n = list.n;
    const int* v = list.v;
    TwoCutpointErrors result;
    result.lastInner = zav1pt(list, 0, s, flags, ws1);
    int best = result.lastInner.errors();

    // one[p], six[p]: yeas and nays among positions 1..p.
    int* one = ws2.slotCounts_.data();
    int* six = one + (n + 1);
    one[0] = six[0] = 0;
    for (int p = 1; p <= n; ++p) {
        one[p] = one[p - 1] + (v[p - 1] == 1);
        six[p] = six[p - 1] + (v[p - 1] == 6);
    }
    const int yeas = one[n];
    const int nays = six[n];

    // Positions above k enter one by one as k falls: the votes among them, and the
    // smallest of the two count differences over their positions q (the second cut
    // just below q).
    int votes = 0;
    int least1 = 0, least2 = 0;
    auto enter = [&](int q) {
        if (v[q - 1] == 9) return;
        const int h1 = six[q - 1] - one[q - 1];
        if (votes == 0 || h1 < least1) least1 = h1;
        if (votes == 0 || -h1 < least2) least2 = -h1;
        ++votes;
    };
    if (n >= 2) {
        enter(n);
        enter(n - 1);
    }
    bool lastFound = false;
    for (int k = n - 2; k >= 1; --k) {
        if (votes >= 2) {
            if (!lastFound) {
                // The last inner call of the full fit: the largest k with two votes above.
                int m = 0;
                for (int i = k; i < n; ++i) {
                    if (v[i] == 9) continue;
                    ws2.subX_[m] = list.x[i];
                    ws2.subV_[m] = v[i];
                    ++m;
                }
                result.lastInner =
                    zav1pt({ws2.subX_.data(), ws2.subV_.data(), list.l, m}, 0, s, flags, ws1);
                lastFound = true;
            }
            // Nay | yea | nay when (1, 6) fits the upper part at least as well, else
            // yea | nay | yea.
            const int e1 = yeas - six[k] + least1;
            const int e2 = nays - one[k] + least2;
            const int slot = e1 <= e2 ? one[k] + e1 : six[k] + e2;
            if (slot < best) best = slot;
        }
        enter(k);
    }
    result.errors = best;
    return result;
}

}  // namespace zelk
