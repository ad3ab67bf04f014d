// trelm, the one-dimensional start: alternates a cutpoint per roll call with a
// position per legislator along one line. Runs once per run, after quorix and the
// imputation, before the sharpening or the multi-dimensional loop.
#include "start/trelm.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/errors.hpp"
#include "base/fit.hpp"
#include "base/rsort.hpp"
#include "base/tolerances.hpp"
#include "cutpoint/voter_list.hpp"

namespace zelk {

TrelmWorkspace::Worker::Worker(int n, int r)
    : cutpoint(std::max(n, r) + 1),
      twoCutpoint(n + 1),
      listX(static_cast<size_t>(std::max(n, r) + 1)),
      listV(static_cast<size_t>(std::max(n, r) + 1)),
      listL(static_cast<size_t>(std::max(n, r) + 1)) {}

TrelmWorkspace::TrelmWorkspace(int n, int r, unsigned workerCount, ThreadNotice* notice)
    : pool(std::make_unique<WorkerPool>(workerCount, notice)),
      lineKeys(static_cast<size_t>(n)),
      lineOrder(static_cast<size_t>(n)),
      yeas(static_cast<size_t>(r)),
      nays(static_cast<size_t>(r)),
      oneSided(static_cast<size_t>(r)),
      cut(static_cast<size_t>(r)),
      fit(static_cast<size_t>(r)),
      rollCallVotes(static_cast<size_t>(r)),
      rollCallErrors(static_cast<size_t>(r)),
      rollCallFewest(static_cast<size_t>(r)),
      cutKeys(static_cast<size_t>(r)),
      cutOrder(static_cast<size_t>(r)),
      placed(static_cast<size_t>(n)),
      legislatorVotes(static_cast<size_t>(n)),
      legislatorErrors(static_cast<size_t>(n)),
      legislatorMajority(static_cast<size_t>(n)),
      twoCutpointFlags(static_cast<size_t>(n + 1) * r) {
    workers.reserve(pool->size());
    for (unsigned w = 0; w < pool->size(); ++w) workers.emplace_back(n, r);
}

namespace {

// The roll-call check forgives a recomputed error fraction this close to the one
// zav1pt reported.
constexpr float fractionMismatch = 0.001f;
// The stop rule's smallest gain in the classified fraction that is not convergence.
constexpr float convergenceGain = 0.0001f;

// Agreement sums of two position lists, in double precision.
struct Agreement {
    double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
    Agreement(const std::vector<float>& x, const std::vector<float>& y, int n) {
        for (int i = 0; i < n; ++i) {
            const double a = x[i];
            const double b = y[i];
            sx += a;
            sy += b;
            sxy += a * b;
            sxx += a * a;
            syy += b * b;
        }
    }
};

// The counts of one roll-call phase.
struct RollCallPhase {
    int votes = 0;     // V: yeas and nays classified
    int errors = 0;    // E1: errors of the single cuts
    int fewest = 0;    // the fewer of one and two cuts, summed
    int majority = 0;  // M: the majority votes of the two-sided roll calls
    int handled = 0;   // roll calls gone through
};

// The counts of one legislator phase.
struct LegislatorPhase {
    int votes = 0;     // V2
    int errors = 0;    // E2
    int majority = 0;  // M2: votes with the majority of their roll call
};

// The positions' order along the line: ws.lineKeys ascending, ws.lineOrder the
// legislator at each place.
void buildLineOrder(const std::vector<float>& x, int n, TrelmWorkspace& ws) {
    std::copy(x.begin(), x.end(), ws.lineKeys.begin());
    std::iota(ws.lineOrder.begin(), ws.lineOrder.begin() + n, 0);
    rsort(ws.lineKeys.data(), n, ws.lineOrder.data());
}

// Roll call j's best single cut along the line order (zav1pt, flags into column j
// of the error matrix and its spare row) and the count of the best of one and two
// cuts (zav2pt, flags into column j of ws.twoCutpointFlags), on worker w's lists.
// Writes only roll call j's slots.
void fitRollCall(SharedTables& t, int j, TrelmWorkspace& ws, TrelmWorkspace::Worker& w,
                 FlagTable rollCallFlags, FlagTable twoCutpointFlags) {
    const int n = t.nLegislators;
    const VoteMatrix& votes = t.votes;
    int yeas = 0, nays = 0;
    for (int i = 0; i < n; ++i) {
        const int code = vote::lineCode(votes.code(i, j));
        yeas += code == vote::yea;
        nays += code == vote::nay;
    }
    ws.yeas[j] = yeas;
    ws.nays[j] = nays;
    ws.rollCallVotes[j] = 0;
    ws.rollCallErrors[j] = 0;
    ws.rollCallFewest[j] = 0;
    if (yeas == 0 || nays == 0) {
        ws.oneSided[j] = 1;
        return;
    }
    ws.oneSided[j] = 0;

    const CutpointList voters = voterList(
        n, ws.lineOrder.data(), ws.lineKeys.data(),
        [&](int leg) { return vote::lineCode(votes.code(leg, j)); }, w.listX.data(), w.listV.data(),
        w.listL.data());
    const CutpointResult one = zav1pt(voters, 0, j, rollCallFlags, w.cutpoint);
    ws.cut[j] = one.cutpoint;
    t.line.codeBelow[j] = one.codeBelow;
    t.line.codeAbove[j] = one.codeAbove;
    const int e1 = one.errors();
    ws.rollCallVotes[j] = one.total();
    ws.rollCallErrors[j] = e1;

    for (int k = 0; k < n; ++k) {
        const int leg = ws.lineOrder[k];
        w.listX[k] = ws.lineKeys[k];
        w.listV[k] = vote::lineCode(votes.code(leg, j));
        w.listL[k] = leg;
    }
    const TwoCutpointErrors two = zav2ptErrors({w.listX.data(), w.listV.data(), w.listL.data(), n},
                                               j, twoCutpointFlags, w.cutpoint, w.twoCutpoint);
    ws.fit[j] = two.lastInner;
    ws.rollCallFewest[j] = std::min(e1, two.errors);
}

// Every roll call gets its best single cut and the count of the best of one and two
// cuts (fitRollCall), shared among the workers; the phase's counts are then summed
// in roll-call order.
RollCallPhase fitRollCalls(SharedTables& t, TrelmWorkspace& ws) {
    const int r = t.nRollCalls;
    const FlagTable rollCallFlags = t.errors.byLegislatorAndRollCall();
    const FlagTable twoCutpointFlags{ws.twoCutpointFlags.data(), r, 1};
    ws.pool->forEach(r, [&](int j, unsigned worker) {
        ws.cancel.poll();
        fitRollCall(t, j, ws, ws.workers[worker], rollCallFlags, twoCutpointFlags);
    });
    RollCallPhase phase;
    for (int j = 0; j < r; ++j) {
        ++phase.handled;
        if (ws.oneSided[j]) continue;
        phase.majority += std::max(ws.yeas[j], ws.nays[j]);
        phase.votes += ws.rollCallVotes[j];
        phase.errors += ws.rollCallErrors[j];
        phase.fewest += ws.rollCallFewest[j];
    }
    return phase;
}

// The roll-call phase's report lines (h is the half-step, low and high the ends of
// the line); returns the phase's fit as they show it.
TrelmTotals::Phase reportRollCalls(int h, int r, int d, const RollCallPhase& phase, float low,
                                   float high, ReportSinks& sinks) {
    static const RecordFormat rcWide = RecordFormat::parse("(I4,I5,2I8,5F7.3)");
    static const RecordFormat rcWide2 = RecordFormat::parse("(17X,I8,F7.3,7X,F7.3)");
    static const RecordFormat rcSummary = RecordFormat::parse("(I3,' ROLL CALLS ',I3,2I8,3F9.5)");
    static const RecordFormat rcLog = RecordFormat::parse("(I3,' ROLL CALLS ',I3,2I8,4F9.5)");
    static const RecordFormat rcConsole = RecordFormat::parse("(I3,' ROLL CALLS ',I3,2I8,3F7.3)");
    static const RecordFormat rc2File = RecordFormat::parse("(18X,I8,17X,2F9.5)");
    static const RecordFormat rc2Console = RecordFormat::parse("(18X,I8,15X,2F7.3)");
    const int V = phase.votes;
    const int E1 = phase.errors;
    const int Emin = phase.fewest;
    const float q = static_cast<float>(1.0 / V);
    const float cr = static_cast<float>(1.0 - E1 * static_cast<double>(q));
    const float cr2 = static_cast<float>((V - Emin) * static_cast<double>(q));
    const float mf = static_cast<float>(phase.majority * static_cast<double>(q));
    const float apre1 = reductionFromShares(cr, mf);
    const float apre2 = reductionFromShares(cr2, mf);
    const float misclassified = static_cast<float>(1.0 - cr);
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
    return {h, E1, V, cr, apre1};
}

// The roll-call check: each roll call's error fraction recomputed from its counts
// must match the one reported (else the console line and ConsistencyStop); a cut that
// does worse than the minority share moves to the nearer end of the line, and a
// one-sided roll call's cut to 0.
void checkRollCalls(int r, float low, float high, TrelmWorkspace& ws, ReportSinks& sinks) {
    static const RecordFormat errorMismatch =
        RecordFormat::parse("(' WARNING--MISMATCH ON ERROR PERCENTAGES',I5,2F7.3)");
    for (int j = 0; j < r; ++j) {
        const int both = ws.yeas[j] + ws.nays[j];
        const float minority =
            both == 0
                ? 0.0f
                : static_cast<float>(static_cast<double>(std::min(ws.yeas[j], ws.nays[j])) / both);
        CutpointResult& fit = ws.fit[j];
        float e = 0.0f;
        if (ws.oneSided[j]) {
            fit.fraction = 0.0f;
        } else {
            e = static_cast<float>(static_cast<double>(fit.errors()) / fit.total());
        }
        if (std::fabs(static_cast<double>(e) - fit.fraction) >
            static_cast<double>(fractionMismatch)) {
            sinks.write(Sink::Console, errorMismatch, {j + 1, e, fit.fraction});
            throw ConsistencyStop("WARNING--MISMATCH ON ERROR PERCENTAGES");
        }
        float& c = ws.cut[j];
        if (e > minority) {
            c = std::fabs(static_cast<double>(c) - low) < std::fabs(static_cast<double>(c) - high)
                    ? low
                    : high;
        }
        if (ws.oneSided[j]) c = 0.0f;
    }
}

// Legislator i placed at the cut of its own votes along the cutpoint order (zav1pt
// in mode 1; the list entries are roll calls and the item is the legislator, so the
// error matrix is addressed transposed, row i, and its flags then describe the new
// position) into ws.placed[i], on worker w's lists. Writes only legislator i's slots.
void placeLegislator(const SharedTables& t, int i, TrelmWorkspace& ws, TrelmWorkspace::Worker& w,
                     FlagTable legislatorFlags) {
    const int r = t.nRollCalls;
    const LineCutpoints& line = t.line;
    int m = 0;
    int majority = 0;
    for (int k = 0; k < r; ++k) {
        const int j = ws.cutOrder[k];
        const int code = ws.oneSided[j] ? vote::noneInList : vote::lineCode(t.votes.code(i, j));
        if ((code == vote::nay && ws.yeas[j] < ws.nays[j]) ||
            (code == vote::yea && ws.yeas[j] >= ws.nays[j]))
            ++majority;
        int item = vote::noneInList;
        if (code != vote::noneInList) {
            if (code == line.codeBelow[j]) {
                item = vote::nay;
            } else if (code == line.codeAbove[j]) {
                item = vote::yea;
            }
        }
        if (item == vote::noneInList) continue;
        w.listX[m] = ws.cutKeys[k];
        w.listV[m] = item;
        w.listL[m] = j;
        ++m;
    }
    const float last = m > 0 ? w.listX[m - 1] : ws.cutKeys[r - 1];
    w.listX[m] =
        static_cast<float>(static_cast<double>(last) + static_cast<double>(sentinelOffset));
    w.listV[m] = vote::noneInList;
    w.listL[m] = r;  // the sentinel: mode 1 never writes its flag
    ++m;
    const CutpointResult placed = zav1pt({w.listX.data(), w.listV.data(), w.listL.data(), m}, 1, i,
                                         legislatorFlags, w.cutpoint);
    ws.placed[i] = placed.cutpoint;
    ws.legislatorVotes[i] = placed.total();
    ws.legislatorErrors[i] = placed.errors();
    ws.legislatorMajority[i] = majority;
}

// Every legislator placed at the cut of its own votes (placeLegislator), shared
// among the workers once the cutpoints are in order; the phase's counts are then
// summed in legislator order.
LegislatorPhase placeLegislators(SharedTables& t, TrelmWorkspace& ws) {
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const FlagTable legislatorFlags{t.errors.flags.data(), 1, t.errors.rollCalls};
    std::copy(ws.cut.begin(), ws.cut.begin() + r, ws.cutKeys.begin());
    std::iota(ws.cutOrder.begin(), ws.cutOrder.begin() + r, 0);
    rsort(ws.cutKeys.data(), r, ws.cutOrder.data());

    ws.pool->forEach(n, [&](int i, unsigned worker) {
        ws.cancel.poll();
        placeLegislator(t, i, ws, ws.workers[worker], legislatorFlags);
    });
    LegislatorPhase phase;
    for (int i = 0; i < n; ++i) {
        phase.votes += ws.legislatorVotes[i];
        phase.errors += ws.legislatorErrors[i];
        phase.majority += ws.legislatorMajority[i];
    }
    return phase;
}

// The legislator phase's report lines, with the regression of the old positions x
// on the new ones; rSquared keeps its last value when the new positions do not vary.
// Returns the phase's fit as they show it; the stop rule reads its classified share.
TrelmTotals::Phase reportLegislators(int h, int n, int d, const LegislatorPhase& phase,
                                     const std::vector<float>& x, const std::vector<float>& y,
                                     float& rSquared, ReportSinks& sinks) {
    static const RecordFormat legWide = RecordFormat::parse("(I4,I5,2I8,6F7.3)");
    static const RecordFormat legSummary = RecordFormat::parse("(I3,' LEGISLATORS',I3,2I8,4F9.5)");
    static const RecordFormat legLog = RecordFormat::parse("(I3,' LEGISLATORS',I3,2I8,7F9.5)");
    static const RecordFormat legConsole = RecordFormat::parse("(I3,' LEGISLATORS',I3,2I8,4F7.3)");
    const int V2 = phase.votes;
    const int E2 = phase.errors;
    const Agreement s(x, y, n);
    const double cov = n * s.sxy - s.sx * s.sy;
    const double varY = n * s.syy - s.sy * s.sy;
    const double denom = (n * s.sxx - s.sx * s.sx) * varY;
    if (denom > 0.0) rSquared = static_cast<float>(cov * cov / denom);
    const float slope = static_cast<float>(cov / varY);
    const float intercept = static_cast<float>((s.sx - static_cast<double>(slope) * s.sy) / n);
    const float cr3 = static_cast<float>(1.0 - static_cast<double>(E2) / V2);
    const float mf3 = static_cast<float>(static_cast<double>(phase.majority) / V2);
    const float apre3 = reductionFromShares(cr3, mf3);
    const float miss3 = static_cast<float>(1.0 - cr3);
    if (d >= 2) {
        for (Sink sk : {Sink::Console, Sink::Log}) {
            sinks.write(sk, legWide, {h, n, V2, E2, cr3, mf3, apre3, intercept, slope, rSquared});
        }
    } else {
        const float root = std::sqrt(rSquared);
        sinks.write(Sink::Summary, legSummary, {h, d, E2, V2, miss3, cr3, apre3, root});
        sinks.write(Sink::Log, legLog,
                    {h, d, E2, V2, miss3, cr3, mf3, apre3, intercept, slope, rSquared});
        sinks.write(Sink::Console, legConsole, {h, d, E2, V2, miss3, cr3, apre3, root});
    }
    return {h, E2, V2, cr3, apre3};
}

// The centre and half-spread that map the line order's ends to -1 and 1.
struct Stretch {
    float centre = 0.0f;
    float spread = 1.0f;
    float operator()(float v) const {
        return static_cast<float>((static_cast<double>(v) - centre) / spread);
    }
};

}  // namespace

bool TrelmStopRule::another(int h, float classified) {
    classified_[h] = classified;
    if (h <= 5) return true;
    if (converged_) return false;
    if (static_cast<double>(classified_[h]) - classified_[h - 2] <=
        static_cast<double>(convergenceGain))
        converged_ = true;
    return h <= 14;
}

TrelmTotals trelm(SharedTables& t, std::vector<float>& x, ReportSinks& sinks, TrelmWorkspace& ws) {
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    static const RecordFormat votesMismatch =
        RecordFormat::parse("(' WARNING--MISMATCH ON NUMBER OF VOTES READ',2I5)");

    LineCutpoints& line = t.line;
    line.lineCutpoint.assign(r, 0.0f);
    line.codeBelow.assign(r, 1);
    line.codeAbove.assign(r, 6);
    std::fill(ws.cut.begin(), ws.cut.end(), 0.0f);
    std::fill(ws.twoCutpointFlags.begin(), ws.twoCutpointFlags.end(), 0);

    x.assign(t.firstCoordCopy.begin(), t.firstCoordCopy.begin() + n);
    buildLineOrder(x, n, ws);

    TrelmTotals totals;
    totals.phases.reserve(32);
    TrelmStopRule stopRule;
    float rSquared = 0.0f;
    Stretch stretch;
    int h = 0;
    for (;;) {
        ++h;
        const float low = ws.lineKeys[0];
        const float high = ws.lineKeys[n - 1];
        const RollCallPhase rollCalls = fitRollCalls(t, ws);
        if (rollCalls.handled != r) {
            sinks.write(Sink::Console, votesMismatch, {rollCalls.handled, r});
            throw ConsistencyStop("WARNING--MISMATCH ON NUMBER OF VOTES READ");
        }
        totals.phases.push_back(reportRollCalls(h, r, d, rollCalls, low, high, sinks));
        checkRollCalls(r, low, high, ws, sinks);
        totals.voteTotal = rollCalls.votes;
        totals.majorityTotal = rollCalls.majority;

        ++h;
        std::copy(ws.cut.begin(), ws.cut.begin() + r, line.lineCutpoint.begin());
        const LegislatorPhase legislators = placeLegislators(t, ws);
        totals.phases.push_back(
            reportLegislators(h, n, d, legislators, x, ws.placed, rSquared, sinks));
        const float classified = totals.phases.back().classified;

        // The new positions, stretched to span -1 to 1.
        std::copy(ws.placed.begin(), ws.placed.begin() + n, x.begin());
        buildLineOrder(x, n, ws);
        stretch.centre = static_cast<float>(
            (static_cast<double>(ws.lineKeys[0]) + ws.lineKeys[n - 1]) * static_cast<double>(0.5f));
        stretch.spread =
            static_cast<float>(static_cast<double>(ws.lineKeys[n - 1]) - stretch.centre);
        for (int i = 0; i < n; ++i) x[i] = stretch(x[i]);
        for (int k = 0; k < n; ++k) ws.lineKeys[k] = stretch(ws.lineKeys[k]);

        if (!stopRule.another(h, classified)) break;
    }

    // The cutpoints follow the positions into their final scale, so that the two
    // can be compared in the one-dimensional results.
    for (int j = 0; j < r; ++j) line.lineCutpoint[j] = stretch(line.lineCutpoint[j]);
    return totals;
}

void adoptTrelmPositions(SharedTables& t, const std::vector<float>& y, ReportSinks& sinks) {
    const int n = t.nLegislators;
    const Agreement s(t.firstCoordCopy, y, n);
    const double cov = n * s.sxy - s.sx * s.sy;
    const double r2 = cov * cov / ((n * s.sxx - s.sx * s.sx) * (n * s.syy - s.sy * s.sy));
    static const RecordFormat line =
        RecordFormat::parse("(' R-SQUARED BEFORE & AFTER TRELM',F7.3)");
    // R-squared is a quotient formed in double and written as a single.
    sinks.write(Sink::Log, line, {static_cast<float>(r2)});
    for (int i = 0; i < n; ++i) t.coords.at(i, 0) = y[i];
}

}  // namespace zelk
