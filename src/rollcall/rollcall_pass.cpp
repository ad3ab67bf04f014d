// The roll-call pass of each iteration: every roll call's plane fitted, searched,
// refined and checked against the fixed configuration.
#include "rollcall/rollcall_pass.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/fit.hpp"
#include "base/pair_sort.hpp"
#include "base/parallel.hpp"
#include "base/rsort.hpp"
#include "cutpoint/cutpoint.hpp"
#include "numeric/vectors.hpp"
#include "rollcall/direction_checks.hpp"
#include "rollcall/perturbation_search.hpp"
#include "rollcall/plane_search.hpp"
#include "rollcall/rollcall_workspace.hpp"

namespace zelk {

namespace {
// What one roll call's work gives the pass.
struct RollCallOutcome {
    int fitErrors = 0;   // the errors of the fit (and search)
    int votes = 0;       // yea and nay votes classified
    int checkCount = 0;  // flags of the consistency check (earlier iterations)
    bool checkFailed = false;
    DirectionCounts directions;  // last iteration
    int reference = 0;           // the count the perturbation search must beat
    int searched = 0;            // E after it
    bool improved = false;
    int improvedRecount = 0;  // recount after an improving perturbation search
    int postSearch = 0;       // that count after the perturbation search
    int recount = 0;          // flags of the final recount
    float wiggle = 0.0f;
};

}  // namespace

struct RollCallContext::Tables {
    Tables(int n, int r, int d, unsigned workers)
        : n(n), r(r), d(d), wiggle(static_cast<size_t>(r)), outcomes(static_cast<size_t>(r)) {
        work.reserve(std::max(workers, 1u));
        for (unsigned w = 0; w < std::max(workers, 1u); ++w) work.emplace_back(n, d);
    }
    int n, r, d;                            // the sizes the tables hold
    std::vector<RollCallWorkspace> work;    // one per worker thread
    std::vector<float> wiggle;              // per roll call
    std::vector<RollCallOutcome> outcomes;  // per roll call, combined in order
};

RollCallContext::RollCallContext(int n, int r, int d, unsigned workers)
    : tables(std::make_unique<Tables>(n, r, d, workers)) {}
RollCallContext::~RollCallContext() = default;

void RollCallContext::setShortcuts(bool on) {
    for (RollCallWorkspace& ws : tables->work) {
        ws.fastSort = on;
        ws.cutpoint.shortcut = on;
    }
}

namespace {

// Step length and trial count of the perturbation search, iterations of search.
constexpr float perturbationStep = 0.2f;
constexpr int perturbationTrials = 25;
constexpr int searchIterations = 25;
// Roll calls whose minority share is at most this do not enter the change measure.
constexpr float changeShare = 0.1f;

// Column j of the error matrix from ws.projection and the roll call's plane: a
// recorded vote on the wrong side of the midpoint is flagged (any non-zero code
// other than the predicted one), one exactly at the midpoint never. Returns the
// number of flags set.
int recountColumn(int j, const RollCallInputs& in, const RollCallPlanes& planes,
                  ErrorMatrix& errors, RollCallWorkspace& ws) {
    const float c = planes.midpoint[j];
    const int below = planes.codeBelow[j];
    const int above = planes.codeAbove[j];
    const int32_t* column = columnOf(in, j, ws);
    const float* p = ws.projection.data();
    int count = 0;
    for (int i = 0; i < in.n; ++i) {
        // (v != none) and misclassified(p[i], c, v, below, above), with & and | so
        // that the loop does not branch on the side of the cut each legislator lies
        // on (in legislator order, anyone's guess).
        const float s = p[i];
        const int v = column[i];
        const int wrong = (v != vote::none) & (((s < c) & (v != below)) | ((s > c) & (v != above)));
        errors.at(i, j) = static_cast<uint8_t>(wrong);
        count += wrong;
    }
    return count;
}

// The sum of the two smallest distances of the legislators from the midpoint.
float wiggleOf(int j, const RollCallInputs& in, const RollCallPlanes& planes,
               RollCallWorkspace& ws) {
    const double c = planes.midpoint[j];
    for (int i = 0; i < in.n; ++i) {
        ws.distance[i] = static_cast<float>(std::fabs(ws.projection[i] - c));
        ws.distanceOrder[i] = i;
    }
    // Only the two smallest values are read, and the sorted list's first two values
    // are the two smallest whatever order equal ones take, so a scan gives them.
    float first = 0.0f, second = 0.0f;
    if (ws.fastSort && twoSmallest(ws.distance.data(), in.n, first, second)) {
        if (in.n < 2) return first;
        return static_cast<float>(static_cast<double>(first) + second);
    }
    rsort(ws.distance.data(), in.n, ws.distanceOrder.data());
    if (in.n < 2) return ws.distance[0];
    return static_cast<float>(static_cast<double>(ws.distance[0]) + ws.distance[1]);
}

// The first estimate of a roll call's normal: the least-squares direction of the weights 1/yeas and
// -1/nays (imputed votes) on the coordinates into the first half of ws.pair, its
// unit form, first coordinate made non-negative, into the second half.
void regressionDirection(int j, const SharedTables& t, RollCallWorkspace& ws) {
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    const int8_t* imputed = t.imputedVotes.data();
    int yeas = 0, nays = 0;
    for (int i = 0; i < n; ++i) {
        const int v = imputed[static_cast<size_t>(i) * r + j];
        yeas += v == vote::yea;
        nays += v == vote::nay;
    }
    const float yeaWeight = static_cast<float>(1.0 / yeas);
    const float nayWeight = static_cast<float>(-1.0 / nays);
    float* dir = ws.pair.data();
    float* unit = dir + d;
    for (int k = 0; k < d; ++k) {
        double s = 0.0;
        for (int i = 0; i < n; ++i) {
            const int v = imputed[static_cast<size_t>(i) * r + j];
            const float w = v == vote::yea ? yeaWeight : v == vote::nay ? nayWeight : 0.0f;
            s += static_cast<double>(w) * t.pseudoInverse[static_cast<size_t>(i) * d + k];
        }
        dir[k] = static_cast<float>(s);
    }
    const float len = length(dir, d);
    for (int k = 0; k < d; ++k) unit[k] = static_cast<float>(static_cast<double>(dir[k]) / len);
    if (dir[0] < 0.0f) {
        for (int k = 0; k < d; ++k) unit[k] = -unit[k];
    }
}

// The work of roll call j: reads the configuration and the shared vote tables,
// writes row j of the planes and column j of the error matrix, draws exactly
// perturbationTrials x d deviates. Stops early, before the perturbation search,
// when the consistency check fails (checkFailed).
RollCallOutcome fitRollCall(int j, bool firstIteration, bool lastIteration,
                            const RollCallInputs& in, const SharedTables& t, RollCallPlanes& planes,
                            ErrorMatrix& errors, RandomStream& random, RollCallWorkspace& ws) {
    const int d = in.d;
    RollCallOutcome out;
    const PinnedColumn column(in, j, ws);

    regressionDirection(j, t, ws);
    float* z = planes.normalRow(j);
    if (firstIteration) {
        std::copy(ws.pair.data() + d, ws.pair.data() + 2 * d, z);
    } else {
        const float len = length(z, d);
        for (int k = 0; k < d; ++k) z[k] = static_cast<float>(static_cast<double>(z[k]) / len);
    }

    projectLegislators(in, z, ws);
    const CutpointResult fit = chooseProjected(in, j, ws, errors.byLegislatorAndRollCall(), j);
    planes.midpoint[j] = fit.cutpoint;
    int below = fit.codeBelow, above = fit.codeAbove;
    if (fit.errors() == 0) {
        out.votes = fit.total();
        out.fitErrors = 0;
    } else {
        const SearchResult s = search(j, searchIterations, in, planes, ws, &fit);
        out.votes = s.votes;
        out.fitErrors = s.errors;
        below = s.codeBelow;
        above = s.codeAbove;
    }
    planes.codeBelow[j] = below;
    planes.codeAbove[j] = above;

    if (!lastIteration) {
        out.checkCount = recountColumn(j, in, planes, errors, ws);
        if (out.checkCount != out.fitErrors) {
            out.checkFailed = true;
            return out;
        }
        out.wiggle = wiggleOf(j, in, planes, ws);
        out.reference = out.checkCount;
    } else {
        out.directions = directionChecks(j, in, z, ws);
        out.reference = out.directions.normal;
        projectLegislators(in, z, ws);
        out.wiggle = wiggleOf(j, in, planes, ws);
    }

    const float savedMidpoint = planes.midpoint[j];
    const PerturbationResult p =
        rsearch(perturbationStep, j, perturbationTrials, out.reference, in, planes, random, ws);
    out.searched = p.errors;
    int reference = out.reference;
    if (!p.accepted) {
        planes.midpoint[j] = savedMidpoint;
    } else {
        out.improved = true;
        planes.midpoint[j] = p.cutpoint;
        planes.codeBelow[j] = p.codeBelow;
        planes.codeAbove[j] = p.codeAbove;
        projectLegislators(in, z, ws);
        out.improvedRecount = recountColumn(j, in, planes, errors, ws);
        reference = p.errors;
    }
    out.postSearch = reference;
    projectLegislators(in, z, ws);
    out.recount = recountColumn(j, in, planes, errors, ws);
    return out;
}

// The pass requires the shared tables and its own sized for the run.
void checkSizes(const SharedTables& t, const RollCallContext::Tables& ct) {
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    const size_t rd = static_cast<size_t>(r) * d;
    if (t.planes.dims != d || t.planes.normal.size() < rd || t.planes.previousNormal.size() < rd ||
        t.planes.midpoint.size() < static_cast<size_t>(r) ||
        t.planes.codeBelow.size() < static_cast<size_t>(r) ||
        t.planes.codeAbove.size() < static_cast<size_t>(r) || t.errors.rollCalls != r ||
        t.errors.flags.size() < static_cast<size_t>(n) * r ||
        t.pseudoInverse.size() < static_cast<size_t>(n) * d ||
        t.imputedVotes.size() < static_cast<size_t>(n) * r || ct.n < n || ct.r < r || ct.d != d) {
        throw std::logic_error("rollCallPass: the shared tables are not sized for the run");
    }
}

// Every roll call's work in order, added into the totals; a failed consistency check
// writes its console line and throws ConsistencyStop, a stop the caller asked for
// throws RunInterrupted before the next roll call.
void fitEveryRollCall(SharedTables& t, bool first, bool last, RandomStream& random,
                      ReportSinks& sinks, RollCallContext::Tables& ct, const CancelFlag& cancel,
                      ThreadNotice* notice, RollCallPassTotals& totals) {
    static const RecordFormat bigTime = RecordFormat::parse("(' BIG TIME ERROR DUDE!',3I6)");
    static const RecordFormat precision =
        RecordFormat::parse("(' ERROR IN ROLL CALL CLASS. (PRECISION)',I5,2I7)");
    const RollCallInputs in{t.coords, t.votes, t.nLegislators, t.nDims};
    const int r = t.nRollCalls;
    // The roll calls are independent: each reads the configuration and the vote
    // tables, writes only its own row of the planes and column of the error matrix,
    // and draws exactly perturbationTrials x d deviates, so roll call j's deviates
    // start j x that count into the stream whichever thread runs it. A roll call
    // whose consistency check fails draws none, but the run stops at the first such
    // roll call and nothing after it is reported. What each gives the pass is kept
    // and combined below in roll-call order, as one thread would.
    const RandomStream start = random;
    const uint64_t drawsPerRollCall = static_cast<uint64_t>(perturbationTrials) * t.nDims;
    forEachItem(
        r, static_cast<unsigned>(ct.work.size()),
        [&](int j, unsigned worker) {
            cancel.poll();
            RandomStream stream = start.jumped(drawsPerRollCall * static_cast<uint64_t>(j));
            ct.outcomes[j] =
                fitRollCall(j, first, last, in, t, t.planes, t.errors, stream, ct.work[worker]);
        },
        notice);
    random.jump(drawsPerRollCall * static_cast<uint64_t>(r));

    for (int j = 0; j < r; ++j) {
        const RollCallOutcome& o = ct.outcomes[j];
        totals.errorTotal += o.fitErrors;
        totals.voteTotal += o.votes;
        if (!last) {
            totals.checkTotal += o.checkCount;
            if (o.checkFailed) {
                sinks.write(Sink::Console, bigTime, {j + 1, o.fitErrors, o.checkCount});
                throw ConsistencyStop("roll call " + std::to_string(j + 1) + ": the fit counted " +
                                      std::to_string(o.fitErrors) + " errors, the check " +
                                      std::to_string(o.checkCount));
            }
        } else {
            totals.discTotals[0] += o.directions.regression;
            totals.discTotals[1] += o.directions.normal;
            totals.discTotals[2] += o.directions.turned;
        }
        ct.wiggle[j] = o.wiggle;
        if (o.improved) {
            totals.errorTotal += o.searched - o.fitErrors;
            if (o.improvedRecount != o.searched) {
                sinks.write(Sink::Log, precision, {j + 1, o.searched, o.improvedRecount});
            }
        }
        totals.postSearchTotal += o.postSearch;
        totals.recountTotal += o.recount;
    }
}

// The mean |cos| between this pass's normals and the previous pass's, over the roll
// calls that are not lopsided; 0 when no roll call qualifies.
float changeMeasure(const SharedTables& t) {
    double sum = 0.0;
    int count = 0;
    for (int j = 0; j < t.nRollCalls; ++j) {
        const int yeas = t.votes.yeaCount[j];
        const int nays = t.votes.nayCount[j];
        const double share = static_cast<double>(std::min(yeas, nays)) / (yeas + nays);
        if (!(share > static_cast<double>(changeShare))) continue;
        const double cosine = dot(t.planes.normalRow(j), t.planes.previousRow(j), t.nDims);
        sum += std::fabs(cosine);
        ++count;
    }
    return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

// The mean and standard deviation of the roll calls' wiggles.
void wiggleFigures(const std::vector<float>& wiggle, int r, RollCallPassTotals& totals) {
    double sum = 0.0;
    for (int j = 0; j < r; ++j) sum += wiggle[j];
    const float mean = static_cast<float>(sum / r);
    double squares = 0.0;
    for (int j = 0; j < r; ++j) {
        const double dev = static_cast<double>(wiggle[j]) - mean;
        squares += dev * dev;
    }
    totals.wiggleMean = mean;
    totals.wiggleDeviation = static_cast<float>(std::sqrt(squares / r));
}

// The pass's summary lines: the shares from the recount, the reduction from the
// pass's own error total; with no vote the reduction is shown as 0 as well.
void reportFit(const RollCallPassTotals& totals, int iteration, int d, int minorityTotal,
               ReportSinks& sinks) {
    static const RecordFormat summaryLine =
        RecordFormat::parse("(I3,' ROLL CALLS ',I3,2I8,3F9.5,9X,F9.5)");
    static const RecordFormat logLine =
        RecordFormat::parse("(' ERROR ROLL CALLS      ',I3,I4,2I8,4F10.5)");
    const FitFigures fit = fitFigures(totals.recountTotal, totals.voteTotal, minorityTotal,
                                      ClassifiedFrom::storedShare);
    const float reduction = totals.voteTotal == 0
                                ? 0.0f
                                : fitFigures(totals.errorTotal, totals.voteTotal, minorityTotal,
                                             ClassifiedFrom::storedShare)
                                      .reduction;
    const Item items[] = {
        iteration,      d,         totals.errorTotal,   totals.voteTotal, fit.misclassified,
        fit.classified, reduction, totals.changeMeasure};
    sinks.write(Sink::Summary, summaryLine, std::span<const Item>(items));
    sinks.write(Sink::Log, logLine, std::span<const Item>(items));
    sinks.write(Sink::Console, summaryLine, std::span<const Item>(items));
}

}  // namespace

RollCallPassTotals rollCallPass(SharedTables& t, int nIterations, RandomStream& random,
                                ReportSinks& sinks, RollCallContext& context) {
    static const RecordFormat wiggleLine =
        RecordFormat::parse("(' MEAN WIGGLE CUTTING PLANES    ',2F10.4)");
    static const RecordFormat discLine = RecordFormat::parse("(' ERROR FROM DISC CHECKS',4I8)");
    static const RecordFormat globalLine =
        RecordFormat::parse("(' ERROR ON CLASSIFICATION CHECKS',2I8)");
    static const RecordFormat classLine =
        RecordFormat::parse("(' CLASSIFICATION RCS    ',I3,I4,2I8)");

    RollCallContext::Tables& ct = *context.tables;
    checkSizes(t, ct);
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    const int iteration = t.iteration;
    const bool first = iteration == 1;
    const bool last = iteration == nIterations;
    RollCallPassTotals totals;
    fitEveryRollCall(t, first, last, random, sinks, ct, context.cancel, context.threadNotice,
                     totals);

    if (!first) totals.changeMeasure = changeMeasure(t);
    std::copy(t.planes.normal.begin(),
              t.planes.normal.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(r) * d),
              t.planes.previousNormal.begin());

    wiggleFigures(ct.wiggle, r, totals);
    sinks.write(Sink::Log, wiggleLine, {totals.wiggleMean, totals.wiggleDeviation});

    if (last) {
        totals.errorTotal = totals.recountTotal;
        sinks.write(Sink::Log, discLine,
                    {totals.discTotals[0], totals.discTotals[1], totals.discTotals[2],
                     totals.postSearchTotal});
    }

    const long long flagSum = t.errors.total(n, r);
    if (flagSum != totals.recountTotal) {
        sinks.write(Sink::Console, globalLine, {totals.checkTotal, static_cast<int>(flagSum)});
        throw ConsistencyStop("the error matrix holds " + std::to_string(flagSum) +
                              " flags, the recount of the roll calls " +
                              std::to_string(totals.recountTotal));
    }
    sinks.write(Sink::Log, classLine, {d, iteration, totals.checkTotal, totals.recountTotal});
    reportFit(totals, iteration, d, t.minorityTotal, sinks);
    return totals;
}

}  // namespace zelk
