// zav2ptErrors: the count of the best of one cut and two cuts of a roll call along
// the line. The one-dimensional start (trelm) calls it for every roll call it fits.
#include "cutpoint/two_cutpoint.hpp"

namespace zelk {

TwoCutpointWorkspace::TwoCutpointWorkspace(int capacity)
    : subX(static_cast<size_t>(capacity)),
      subV(static_cast<size_t>(capacity)),
      prefix(static_cast<size_t>(capacity + 1) * 2) {}

TwoCutpointErrors zav2ptErrors(const CutpointList& list, int s, FlagTable flags,
                               CutpointWorkspace& ws1, TwoCutpointWorkspace& ws2) {
    const int n = list.n;
    const int* v = list.v;
    TwoCutpointErrors result;
    result.lastInner = zav1pt(list, 0, s, flags, ws1);
    int best = result.lastInner.errors();

    // one[p], six[p]: yeas and nays among positions 1..p.
    int* one = ws2.prefix.data();
    int* six = one + (n + 1);
    one[0] = six[0] = 0;
    for (int p = 1; p <= n; ++p) {
        one[p] = one[p - 1] + (v[p - 1] == vote::yea);
        six[p] = six[p - 1] + (v[p - 1] == vote::nay);
    }
    const int yeas = one[n];
    const int nays = six[n];

    // Positions above k enter one by one as k falls: the votes among them, and the
    // smallest of the two count differences over their positions q (the second cut
    // just below q).
    int votes = 0;
    int least1 = 0, least2 = 0;
    auto enter = [&](int q) {
        if (v[q - 1] == vote::noneInList) return;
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
                    if (v[i] == vote::noneInList) continue;
                    ws2.subX[m] = list.x[i];
                    ws2.subV[m] = v[i];
                    ++m;
                }
                result.lastInner =
                    zav1pt({ws2.subX.data(), ws2.subV.data(), list.l, m}, 0, s, flags, ws1);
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
