#include "rollcall/rollcall_pass.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/parallel.hpp"
#include "base/rsort.hpp"
#include "cutpoint/cutpoint.hpp"
#include "rollcall/direction_checks.hpp"
#include "rollcall/perturbation_search.hpp"
#include "rollcall/plane_search.hpp"
#include "rollcall/rollcall_workspace.hpp"

namespace zelk {

namespace {
// What one roll call's work gives the pass.
struct RollCallOutcome {
    int fitErrors = 0;   // e_j: the errors of the fit (and search)
    int votes = 0;       // yea and nay votes classified
    int checkCount = 0;  // flags of the consistency check (earlier iterations)
    bool checkFailed = false;
    DirectionCounts directions;  // last iteration
    int reference = 0;           // E0 before the perturbation search
    int searched = 0;            // E after it
    bool improved = false;
    int improvedRecount = 0;  // recount after an improving perturbation search
    int postSearch = 0;       // E0 after the perturbation search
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

void allocatePlanes(SharedTables& t) {
    RollCallPlanes& p = t.planes;
    const size_t r = static_cast<size_t>(t.nRollCalls);
    const size_t rd = r * static_cast<size_t>(t.nDims);
    if (p.dims == t.nDims && p.normal.size() == rd && p.previousNormal.size() == rd &&
        p.midpoint.size() == r && p.codeBelow.size() == r && p.codeAbove.size() == r) {
        return;
    }
    p.dims = t.nDims;
    p.normal.assign(rd, 0.0f);
    p.previousNormal.assign(rd, 0.0f);
    p.midpoint.assign(r, 0.0f);
    p.codeBelow.assign(r, 1);
    p.codeAbove.assign(r, 6);
}

namespace {

// Step length and trial count of the perturbation search, iterations of search.
constexpr float perturbationStep = 0.2f;
constexpr int perturbationTrials = 25;
constexpr int searchIterations = 25;
// Roll calls whose minority share is at most this do not enter the change measure.
constexpr float changeShare = 0.1f;

float unitLength(const float* v, int d) {
    double s = 0.0;
    for (int k = 0; k < d; ++k) s += static_cast<double>(v[k]) * v[k];
    return static_cast<float>(std::sqrt(s));
}

// Column j of the error matrix from ws.projection and the roll call's plane: a
// recorded vote on the wrong side of the midpoint is flagged (any non-zero code
// other than the predicted one), one exactly at the midpoint never. Returns the
// number of flags set.
int recountColumn(int j, const RollCallInputs& in, const RollCallPlanes& planes,
                  ErrorMatrix& errors, const RollCallWorkspace& ws) {
    const float c = planes.midpoint[j];
    const int below = planes.codeBelow[j];
    const int above = planes.codeAbove[j];
    int count = 0;
    for (int i = 0; i < in.n; ++i) {
        uint8_t& flag = errors.at(i, j);
        flag = 0;
        const int v = in.votes.code(i, j);
        if (v == 0) continue;
        const float p = ws.projection[i];
        if ((p < c && v != below) || (p > c && v != above)) {
            flag = 1;
            ++count;
        }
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
    rsort(ws.distance.data(), in.n, ws.distanceOrder.data());
    if (in.n < 2) return ws.distance[0];
    return static_cast<float>(static_cast<double>(ws.distance[0]) + ws.distance[1]);
}

// Step 1 of a roll call: the least-squares direction of the weights 1/yeas and
// -1/nays (imputed votes) on the coordinates into the first half of ws.pair, its
// unit form, first coordinate made non-negative, into the second half.
void regressionDirection(int j, const SharedTables& t, RollCallWorkspace& ws) {
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    const int32_t* imputed = t.imputedVotes.data();
    int yeas = 0, nays = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t v = imputed[static_cast<size_t>(i) * r + j];
        yeas += v == 1;
        nays += v == 6;
    }
    const float yeaWeight = static_cast<float>(1.0 / yeas);
    const float nayWeight = static_cast<float>(-1.0 / nays);
    float* dir = ws.pair.data();
    float* unit = dir + d;
    for (int k = 0; k < d; ++k) {
        double s = 0.0;
        for (int i = 0; i < n; ++i) {
            const int32_t v = imputed[static_cast<size_t>(i) * r + j];
            const float w = v == 1 ? yeaWeight : v == 6 ? nayWeight : 0.0f;
            s += static_cast<double>(w) * t.pseudoInverse[static_cast<size_t>(i) * d + k];
        }
        dir[k] = static_cast<float>(s);
    }
    const float len = unitLength(dir, d);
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

    regressionDirection(j, t, ws);
    float* z = planes.normalRow(j);
    if (firstIteration) {
        std::copy(ws.pair.data() + d, ws.pair.data() + 2 * d, z);
    } else {
        const float len = unitLength(z, d);
        for (int k = 0; k < d; ++k) z[k] = static_cast<float>(static_cast<double>(z[k]) / len);
    }

    const CutpointList list = projectAndSort(in, j, z, ws);
    const CutpointResult fit = zav1pt(list, 0, j, errors.byLegislatorAndRollCall(), ws.cutpoint);
    planes.midpoint[j] = fit.cutpoint;
    int below = fit.codeBelow, above = fit.codeAbove;
    if (fit.errors() == 0) {
        out.votes = fit.total();
        out.fitErrors = 0;
    } else {
        const SearchResult s = search(j, searchIterations, in, planes, ws);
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

}  // namespace

RollCallPassTotals rollCallPass(SharedTables& t, int nIterations, RandomStream& random,
                                ReportSinks& sinks, RollCallContext& context) {
    static const RecordFormat bigTime = RecordFormat::parse("(' BIG TIME ERROR DUDE!',3I6)");
    static const RecordFormat precision =
        RecordFormat::parse("(' ERROR IN ROLL CALL CLASS. (PRECISION)',I5,2I7)");
    static const RecordFormat wiggleLine =
        RecordFormat::parse("(' MEAN WIGGLE CUTTING PLANES    ',2F10.4)");
    static const RecordFormat discLine = RecordFormat::parse("(' ERROR FROM DISC CHECKS',4I8)");
    static const RecordFormat globalLine =
        RecordFormat::parse("(' ERROR ON CLASSIFICATION CHECKS',2I8)");
    static const RecordFormat classLine =
        RecordFormat::parse("(' CLASSIFICATION RCS    ',I3,I4,2I8)");
    static const RecordFormat summaryLine =
        RecordFormat::parse("(I3,' ROLL CALLS ',I3,2I8,3F9.5,9X,F9.5)");
    static const RecordFormat logLine =
        RecordFormat::parse("(' ERROR ROLL CALLS      ',I3,I4,2I8,4F10.5)");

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
        t.imputedVotes.size() < static_cast<size_t>(n) * r || context.tables->n < n ||
        context.tables->r < r || context.tables->d != d) {
        throw std::logic_error("rollCallPass: the shared tables are not sized for the run");
    }

    const int iteration = t.iteration;
    const bool first = iteration == 1;
    const bool last = iteration == nIterations;
    RollCallContext::Tables& ct = *context.tables;
    const RollCallInputs in{t.coords, t.votes, n, d};
    RollCallPassTotals totals;

    // The roll calls are independent: each reads the configuration and the vote
    // tables, writes only its own row of the planes and column of the error matrix,
    // and draws exactly perturbationTrials x d deviates, so roll call j's deviates
    // start j x that count into the stream whichever thread runs it. A roll call
    // whose consistency check fails draws none, but the run stops at the first such
    // roll call and nothing after it is reported. What each gives the pass is kept
    // and combined below in roll-call order, as one thread would.
    const RandomStream start = random;
    const uint64_t drawsPerRollCall = static_cast<uint64_t>(perturbationTrials) * d;
    forEachItem(r, static_cast<unsigned>(ct.work.size()), [&](int j, unsigned worker) {
        RandomStream stream = start.jumped(drawsPerRollCall * static_cast<uint64_t>(j));
        ct.outcomes[j] =
            fitRollCall(j, first, last, in, t, t.planes, t.errors, stream, ct.work[worker]);
    });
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

    // Change measure over the roll calls that are not lopsided.
    if (!first) {
        double sum = 0.0;
        int count = 0;
        for (int j = 0; j < r; ++j) {
            const int yeas = t.votes.yeaCount[j];
            const int nays = t.votes.nayCount[j];
            const double share = static_cast<double>(std::min(yeas, nays)) / (yeas + nays);
            if (!(share > static_cast<double>(changeShare))) continue;
            const float* z = t.planes.normalRow(j);
            const float* prev = t.planes.previousRow(j);
            double dot = 0.0;
            for (int k = 0; k < d; ++k) dot += static_cast<double>(z[k]) * prev[k];
            sum += std::fabs(dot);
            ++count;
        }
        // No roll call qualifies: the measure is shown as 0.
        totals.changeMeasure = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    }
    std::copy(t.planes.normal.begin(), t.planes.normal.begin() + static_cast<ptrdiff_t>(rd),
              t.planes.previousNormal.begin());

    {
        double sum = 0.0;
        for (int j = 0; j < r; ++j) sum += ct.wiggle[j];
        const float mean = static_cast<float>(sum / r);
        double squares = 0.0;
        for (int j = 0; j < r; ++j) {
            const double dev = static_cast<double>(ct.wiggle[j]) - mean;
            squares += dev * dev;
        }
        totals.wiggleMean = mean;
        totals.wiggleDeviation = static_cast<float>(std::sqrt(squares / r));
        sinks.write(Sink::Log, wiggleLine, {totals.wiggleMean, totals.wiggleDeviation});
    }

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

    // Fit figures; with no vote, or no minority vote, the quotients are shown as 0.
    float f = 0.0f, correct = 0.0f, reduction = 0.0f;
    if (totals.voteTotal > 0) {
        f = static_cast<float>(static_cast<double>(totals.recountTotal) / totals.voteTotal);
        correct = static_cast<float>(1.0 - f);
        if (t.minorityTotal != 0) {
            reduction = static_cast<float>(
                static_cast<double>(t.minorityTotal - totals.errorTotal) / t.minorityTotal);
        }
    }
    sinks.write(Sink::Summary, summaryLine,
                {iteration, d, totals.errorTotal, totals.voteTotal, f, correct, reduction,
                 totals.changeMeasure});
    sinks.write(Sink::Log, logLine,
                {iteration, d, totals.errorTotal, totals.voteTotal, f, correct, reduction,
                 totals.changeMeasure});
    sinks.write(Sink::Console, summaryLine,
                {iteration, d, totals.errorTotal, totals.voteTotal, f, correct, reduction,
                 totals.changeMeasure});
    return totals;
}

}  // namespace zelk
