#include "start/trelm.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/errors.hpp"
#include "base/rsort.hpp"
#include "cutpoint/cutpoint.hpp"
#include "cutpoint/two_cutpoint.hpp"
#include "cutpoint/voter_list.hpp"

namespace zelk {

namespace {

// Agreement sums of two position lists, in double precision.
struct Agreement {
    double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
    Agreement(const std::vector<float>& x, const std::vector<float>& y, int n) {
        for (int j = 0; j < n; ++j) {
            const double a = x[j];
            const double b = y[j];
            sx += a;
            sy += b;
            sxy += a * b;
            sxx += a * a;
            syy += b * b;
        }
    }
};

}  // namespace

bool TrelmStopRule::another(int h, float classified) {
    classified_[h] = classified;
    if (h <= 5) return true;
    if (converged_) return false;
    if (static_cast<double>(classified_[h]) - classified_[h - 2] <= static_cast<double>(0.0001f))
        converged_ = true;
    return h <= 14;
}

TrelmTotals trelm(SharedTables& t, std::vector<float>& x, ReportSinks& sinks) {
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    const VoteMatrix& votes = t.votes;

    // Working tables of the pass, allocated once.
    CutpointWorkspace cutWork(std::max(n, r) + 1);
    TwoCutpointWorkspace twoWork(n + 1);
    std::vector<float> lineKeys(n), listX(std::max(n, r) + 1);
    std::vector<int> lineOrder(n), listV(std::max(n, r) + 1), listL(std::max(n, r) + 1);
    std::vector<int> ny(r), nn(r);
    std::vector<char> oneSided(r);
    std::vector<float> c(r, 0.0f);
    std::vector<CutpointResult> tab(r);
    std::vector<float> cutKeys(r);
    std::vector<int> cutOrder(r);
    std::vector<float> y(n);
    std::vector<uint8_t> privateFlags(static_cast<size_t>(n + 1) * r, 0);
    const FlagTable zav2Flags{privateFlags.data(), r, 1};
    // Roll-call phase: flags by legislator and roll call. Legislator phase: the list
    // entries are roll calls and the item is the legislator, so the same matrix is
    // addressed transposed; its flags then describe the new positions.
    const FlagTable rollCallFlags = t.errors.byLegislatorAndRollCall();
    const FlagTable legislatorFlags{t.errors.flags.data(), 1, t.errors.rollCalls};
    LineCutpoints& line = t.line;
    line.lineCutpoint.assign(r, 0.0f);
    line.codeBelow.assign(r, 1);
    line.codeAbove.assign(r, 6);

    x.assign(t.firstCoordCopy.begin(), t.firstCoordCopy.begin() + n);
    auto buildLineOrder = [&] {
        std::copy(x.begin(), x.end(), lineKeys.begin());
        std::iota(lineOrder.begin(), lineOrder.end(), 0);
        rsort(lineKeys.data(), n, lineOrder.data());
    };
    buildLineOrder();

    static const RecordFormat rcWide = RecordFormat::parse("(I4,I5,2I8,5F7.3)");
    static const RecordFormat rcWide2 = RecordFormat::parse("(17X,I8,F7.3,7X,F7.3)");
    static const RecordFormat rcSummary = RecordFormat::parse("(I3,' ROLL CALLS ',I3,2I8,3F9.5)");
    static const RecordFormat rcLog = RecordFormat::parse("(I3,' ROLL CALLS ',I3,2I8,4F9.5)");
    static const RecordFormat rcConsole = RecordFormat::parse("(I3,' ROLL CALLS ',I3,2I8,3F7.3)");
    static const RecordFormat rc2File = RecordFormat::parse("(18X,I8,17X,2F9.5)");
    static const RecordFormat rc2Console = RecordFormat::parse("(18X,I8,15X,2F7.3)");
    static const RecordFormat legWide = RecordFormat::parse("(I4,I5,2I8,6F7.3)");
    static const RecordFormat legSummary = RecordFormat::parse("(I3,' LEGISLATORS',I3,2I8,4F9.5)");
    static const RecordFormat legLog = RecordFormat::parse("(I3,' LEGISLATORS',I3,2I8,7F9.5)");
    static const RecordFormat legConsole = RecordFormat::parse("(I3,' LEGISLATORS',I3,2I8,4F7.3)");
    static const RecordFormat votesMismatch =
        RecordFormat::parse("(' WARNING--MISMATCH ON NUMBER OF VOTES READ',2I5)");
    static const RecordFormat errorMismatch =
        RecordFormat::parse("(' WARNING--MISMATCH ON ERROR PERCENTAGES',I5,2F7.3)");

    TrelmTotals totals;
    totals.phases.reserve(64);
    TrelmStopRule stopRule;
    float rSquared = 0.0f;
    float lastCentre = 0.0f;
    float lastSpread = 1.0f;
    int h = 0;
    for (;;) {
        ++h;
        const float low = lineKeys[0];
        const float high = lineKeys[n - 1];

        // Roll-call phase.
        int V = 0, E1 = 0, Emin = 0, M = 0, handled = 0;
        for (int i = 0; i < r; ++i) {
            int yeas = 0, nays = 0;
            for (int j = 0; j < n; ++j) {
                const int code = lineCode(votes.code(j, i));
                yeas += code == 1;
                nays += code == 6;
            }
            ny[i] = yeas;
            nn[i] = nays;
            ++handled;
            if (yeas == 0 || nays == 0) {
                oneSided[i] = 1;
                continue;
            }
            oneSided[i] = 0;
            M += std::max(yeas, nays);

            const CutpointList voters = voterList(
                n, lineOrder.data(), lineKeys.data(),
                [&](int leg) { return lineCode(votes.code(leg, i)); }, listX.data(), listV.data(),
                listL.data());
            const CutpointResult one = zav1pt(voters, 0, i, rollCallFlags, cutWork);
            c[i] = one.cutpoint;
            line.codeBelow[i] = one.codeBelow;
            line.codeAbove[i] = one.codeAbove;
            tab[i] = one;
            const int e1 = one.errors();
            V += one.total();
            E1 += e1;

            for (int k = 0; k < n; ++k) {
                const int leg = lineOrder[k];
                listX[k] = lineKeys[k];
                listV[k] = lineCode(votes.code(leg, i));
                listL[k] = leg;
            }
            const TwoCutpointErrors two = zav2ptErrors(
                {listX.data(), listV.data(), listL.data(), n}, i, zav2Flags, cutWork, twoWork);
            tab[i] = two.lastInner;
            Emin += std::min(e1, two.errors);
        }
        if (handled != r) {
            sinks.write(Sink::Console, votesMismatch, {handled, r});
            throw ConsistencyStop("WARNING--MISMATCH ON NUMBER OF VOTES READ");
        }

        const float q = static_cast<float>(1.0 / V);
        const float cr = static_cast<float>(1.0 - E1 * static_cast<double>(q));
        const float cr2 = static_cast<float>((V - Emin) * static_cast<double>(q));
        const float mf = static_cast<float>(M * static_cast<double>(q));
        const float apre1 = static_cast<float>((static_cast<double>(cr) - mf) / (1.0 - mf));
        const float apre2 = static_cast<float>((static_cast<double>(cr2) - mf) / (1.0 - mf));
        const float misclassified = static_cast<float>(1.0 - cr);
        totals.phases.push_back({h, E1, V, cr, apre1});
        if (d >= 2) {
            for (Sink s : {Sink::Console, Sink::Log}) {
                sinks.write(s, rcWide, {h, r, V, E1, cr, mf, apre1, low, high});
                sinks.write(s, rcWide2, {Emin, cr2, apre2});
            }
        } else {
            sinks.write(Sink::Summary, rcSummary, {h, d, E1, V, misclassified, cr, apre1});
            sinks.write(Sink::Log, rcLog, {h, d, E1, V, misclassified, cr, mf, apre1});
            sinks.write(Sink::Console, rcConsole, {h, d, E1, V, misclassified, cr, apre1});
            sinks.write(Sink::Summary, rc2File, {Emin, cr2, apre2});
            sinks.write(Sink::Log, rc2File, {Emin, cr2, apre2});
            sinks.write(Sink::Console, rc2Console, {Emin, cr2, apre2});
        }

        // Roll-call check.
        for (int i = 0; i < r; ++i) {
            const int both = ny[i] + nn[i];
            const float minority =
                both == 0 ? 0.0f
                          : static_cast<float>(static_cast<double>(std::min(ny[i], nn[i])) / both);
            float e = 0.0f;
            if (oneSided[i]) {
                tab[i].fraction = 0.0f;
            } else {
                e = static_cast<float>(static_cast<double>(tab[i].errors()) / tab[i].total());
            }
            if (std::fabs(static_cast<double>(e) - tab[i].fraction) > static_cast<double>(0.001f)) {
                sinks.write(Sink::Console, errorMismatch, {i + 1, e, tab[i].fraction});
                throw ConsistencyStop("WARNING--MISMATCH ON ERROR PERCENTAGES");
            }
            if (e > minority) {
                c[i] = std::fabs(static_cast<double>(c[i]) - low) <
                               std::fabs(static_cast<double>(c[i]) - high)
                           ? low
                           : high;
            }
            if (oneSided[i]) c[i] = 0.0f;
        }
        totals.voteTotal = V;
        totals.majorityTotal = M;

        // Legislator phase.
        ++h;
        std::copy(c.begin(), c.end(), line.lineCutpoint.begin());
        std::copy(c.begin(), c.end(), cutKeys.begin());
        std::iota(cutOrder.begin(), cutOrder.end(), 0);
        rsort(cutKeys.data(), r, cutOrder.data());

        int V2 = 0, E2 = 0, M2 = 0;
        for (int j = 0; j < n; ++j) {
            int m = 0;
            for (int k = 0; k < r; ++k) {
                const int i = cutOrder[k];
                const int code = oneSided[i] ? 9 : lineCode(votes.code(j, i));
                if ((code == 6 && ny[i] < nn[i]) || (code == 1 && ny[i] >= nn[i])) ++M2;
                int item = 9;
                if (code != 9) {
                    if (code == line.codeBelow[i]) {
                        item = 6;
                    } else if (code == line.codeAbove[i]) {
                        item = 1;
                    }
                }
                if (item == 9) continue;
                listX[m] = cutKeys[k];
                listV[m] = item;
                listL[m] = i;
                ++m;
            }
            const float last = m > 0 ? listX[m - 1] : cutKeys[r - 1];
            listX[m] = static_cast<float>(static_cast<double>(last) + static_cast<double>(0.01f));
            listV[m] = 9;
            listL[m] = r;  // the sentinel: mode 1 never writes its flag
            ++m;
            const CutpointResult placed = zav1pt({listX.data(), listV.data(), listL.data(), m}, 1,
                                                 j, legislatorFlags, cutWork);
            y[j] = placed.cutpoint;
            V2 += placed.total();
            E2 += placed.errors();
        }

        const Agreement s(x, y, n);
        const double cov = n * s.sxy - s.sx * s.sy;
        const double varY = n * s.syy - s.sy * s.sy;
        const double denom = (n * s.sxx - s.sx * s.sx) * varY;
        if (denom > 0.0) rSquared = static_cast<float>(cov * cov / denom);
        const float slope = static_cast<float>(cov / varY);
        const float intercept = static_cast<float>((s.sx - static_cast<double>(slope) * s.sy) / n);
        const float cr3 = static_cast<float>(1.0 - static_cast<double>(E2) / V2);
        const float mf3 = static_cast<float>(static_cast<double>(M2) / V2);
        const float apre3 = static_cast<float>((static_cast<double>(cr3) - mf3) / (1.0 - mf3));
        const float miss3 = static_cast<float>(1.0 - cr3);
        totals.phases.push_back({h, E2, V2, cr3, apre3});
        if (d >= 2) {
            for (Sink sk : {Sink::Console, Sink::Log}) {
                sinks.write(sk, legWide,
                            {h, n, V2, E2, cr3, mf3, apre3, intercept, slope, rSquared});
            }
        } else {
            const float root = std::sqrt(rSquared);
            sinks.write(Sink::Summary, legSummary, {h, d, E2, V2, miss3, cr3, apre3, root});
            sinks.write(Sink::Log, legLog,
                        {h, d, E2, V2, miss3, cr3, mf3, apre3, intercept, slope, rSquared});
            sinks.write(Sink::Console, legConsole, {h, d, E2, V2, miss3, cr3, apre3, root});
        }

        // The new positions, stretched to span -1 to 1.
        std::copy(y.begin(), y.end(), x.begin());
        buildLineOrder();
        lastCentre = static_cast<float>((static_cast<double>(lineKeys[0]) + lineKeys[n - 1]) *
                                        static_cast<double>(0.5f));
        lastSpread = static_cast<float>(static_cast<double>(lineKeys[n - 1]) - lastCentre);
        auto stretch = [&](float v) {
            return static_cast<float>((static_cast<double>(v) - lastCentre) / lastSpread);
        };
        for (int j = 0; j < n; ++j) x[j] = stretch(x[j]);
        for (int k = 0; k < n; ++k) lineKeys[k] = stretch(lineKeys[k]);

        if (!stopRule.another(h, cr3)) break;
    }

    // The cutpoints follow the positions into their final scale, so that the two
    // can be compared in the one-dimensional results.
    for (int i = 0; i < r; ++i) {
        line.lineCutpoint[i] = static_cast<float>(
            (static_cast<double>(line.lineCutpoint[i]) - lastCentre) / lastSpread);
    }
    return totals;
}

void adoptTrelmPositions(SharedTables& t, const std::vector<float>& y, ReportSinks& sinks) {
    const int n = t.nLegislators;
    const Agreement s(t.firstCoordCopy, y, n);
    const double cov = n * s.sxy - s.sx * s.sy;
    const double r2 = cov * cov / ((n * s.sxx - s.sx * s.sx) * (n * s.syy - s.sy * s.sy));
    static const RecordFormat line =
        RecordFormat::parse("(' R-SQUARED BEFORE & AFTER TRELM',F7.3)");
    sinks.write(Sink::Log, line, {r2});
    for (int j = 0; j < n; ++j) t.coords.at(j, 0) = y[j];
}

}  // namespace zelk
