// The legislator pass of each iteration: every legislator placed against the fixed
// planes, refined at the last iteration, then checked.
#include "legislator/legislator_pass.hpp"

#include <algorithm>
#include <cmath>

#include "base/fit.hpp"
#include "base/parallel.hpp"
#include "legislator/context_tables.hpp"

namespace zelk {

LegislatorContext::Tables::Tables(int n, int r, int d, unsigned workerCount)
    : inverse(d),
      placed(static_cast<size_t>(n)),
      finalErrors(static_cast<size_t>(n)),
      flagged(static_cast<size_t>(n)),
      checkErrors(static_cast<size_t>(n)),
      previousCoords(static_cast<size_t>(n) * d),
      reach(static_cast<size_t>(n)),
      steps(static_cast<size_t>(n)),
      radius(static_cast<size_t>(n)) {
    workers.reserve(std::max(workerCount, 1u));
    for (unsigned w = 0; w < std::max(workerCount, 1u); ++w) workers.emplace_back(r, d);
    lines.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) lines.push_back(ReportSinks::buffer());
}

LegislatorContext::LegislatorContext(int n, int r, int d, unsigned workers)
    : tables(std::make_unique<Tables>(n, r, d, workers)) {}

LegislatorContext::~LegislatorContext() = default;

void LegislatorContext::setShortcuts(bool on) {
    for (Tables::Worker& w : tables->workers) {
        w.placement.line.fastSort = on;
        w.placement.line.choice.shortcut = on;
    }
}

namespace {

// The refinement: rounds of perturbation searches, draws per search, and the radius
// of the first round and its shrink per round.
constexpr int refineRounds = 20;
constexpr int refineDraws = 20;
constexpr float refineRadius = 0.2f;
constexpr float refineShrink = 0.01f;
// The classification check forgives votes this close to their midpoint.
constexpr float checkMargin = 0.001f;

// The last iteration's refinement of one placed legislator: twenty perturbation
// searches of 20 draws with the radius shrinking from 0.20 by 0.01. An improvement
// rewrites the legislator's flags; a recount that disagrees with the search's count
// is reported and the search's count is kept. Returns the legislator's errors.
int refine(const PlaneSet& set, int i, const int32_t* votes, float* point, uint8_t* flags,
           int errors, RandomStream& random, ReportSinks& sinks, PerturbationWorkspace& ws) {
    static const RecordFormat mismatch =
        RecordFormat::parse("(' ERROR2 IN LEGISLATOR CLASSIFICATION',I5,2I7)");
    float h = refineRadius;
    for (int round = 0; round < refineRounds; ++round) {
        const int e = stnderr(set, i, votes, point, refineDraws, h, random, sinks, ws);
        h = static_cast<float>(static_cast<double>(h) - static_cast<double>(refineShrink));
        if (e >= errors) continue;
        errors = e;
        int count = 0;
        for (int j = 0; j < set.nRollCalls; ++j) {
            flags[j] = 0;
            const int v = votes[j];
            if (v == vote::none) continue;
            const double s = projection(set.normal(j), point, set.nDims);
            const double c = set.midpoint(j);
            if (misclassified(s, c, v, set.codeBelow(j), set.codeAbove(j))) {
                flags[j] = 1;
                ++count;
            }
        }
        if (count != errors) sinks.write(Sink::Console, mismatch, {i + 1, errors, count});
    }
    return errors;
}

// Agreement of the configuration with the previous pass's: A / sqrt(B C) with
// A = sum x x', B = sum x'^2, C = sum x^2 (0 when either configuration is all zeros).
float agreement(const float* x, const float* previous, size_t count) {
    double a = 0.0, b = 0.0, c = 0.0;
    for (size_t k = 0; k < count; ++k) {
        a += static_cast<double>(x[k]) * previous[k];
        b += static_cast<double>(previous[k]) * previous[k];
        c += static_cast<double>(x[k]) * x[k];
    }
    const float root = static_cast<float>(std::sqrt(b * c));
    return root == 0.0f ? 0.0f : static_cast<float>(a / static_cast<double>(root));
}

// The classification check of one legislator at its final point x: the flags of
// its row summed, and its recorded votes wrong by more than checkMargin.
void classificationCheck(const PlaneSet& set, const int32_t* votes, const float* x,
                         const uint8_t* flags, int& flagged, int& wrong) {
    flagged = 0;
    for (int j = 0; j < set.nRollCalls; ++j) flagged += flags[j];
    wrong = countErrorsBeyond(set, votes, x, static_cast<double>(checkMargin));
}

}  // namespace

long long legislatorPass(SharedTables& tables, int nIterations, RandomStream& random,
                         ReportSinks& sinks, LegislatorContext& context) {
    const int n = tables.nLegislators;
    const int r = tables.nRollCalls;
    const int d = tables.nDims;
    LegislatorContext::Tables& ct = *context.tables;
    const size_t cells = static_cast<size_t>(n) * d;

    // Sized on the first pass of the run.
    if (tables.normalPseudoInverse.size() < static_cast<size_t>(r) * d) {
        tables.normalPseudoInverse.assign(static_cast<size_t>(r) * d, 0.0f);
    }
    ErrorTally& tally = tables.tally;
    if (tally.legislatorErrors.size() < static_cast<size_t>(n)) tally.legislatorErrors.resize(n);
    if (tally.legislatorVotes.size() < static_cast<size_t>(n)) tally.legislatorVotes.resize(n);

    zvecinv(tables.planes, r, d, tables.normalPseudoInverse.data(), sinks, ct.inverse);

    PlaneSet set;
    set.planes = &tables.planes;
    set.normalPseudoInverse = tables.normalPseudoInverse.data();
    set.nRollCalls = r;
    set.nDims = d;

    static const RecordFormat notEqual = RecordFormat::parse("(' HEY THESE ARE NOT EQUAL!')");
    const bool last = tables.iteration == nIterations;
    long long firstTotal = 0, finalTotal = 0, voteTotal = 0;
    // The legislators are independent given the planes: each writes only its own
    // coordinates and row of the error matrix, and its refinement draws exactly
    // refineRounds x refineDraws x d deviates, so legislator i's start i x that count into the
    // stream whichever thread places it. Its report lines are kept and, with the totals, combined
    // below in legislator order, as one thread would.
    const RandomStream start = random;
    const uint64_t drawsPerLegislator =
        last ? static_cast<uint64_t>(refineRounds) * refineDraws * static_cast<uint64_t>(d) : 0;
    forEachItem(
        n, static_cast<unsigned>(ct.workers.size()),
        [&](int i, unsigned worker) {
            context.cancel.poll();
            LegislatorContext::Tables::Worker& w = ct.workers[worker];
            float* x = tables.coords.row(i);
            const int32_t* votes = tables.votes.row(i);
            uint8_t* flags = tables.errors.row(i);
            const PlacementResult placed = qnvxi(set, votes, x, flags, w.placement);
            ct.placed[i] = placed;
            int errors = placed.errors;
            if (last) {
                RandomStream stream = start.jumped(drawsPerLegislator * static_cast<uint64_t>(i));
                errors =
                    refine(set, i, votes, x, flags, errors, stream, ct.lines[i], w.perturbation);
            }
            ct.finalErrors[i] = errors;
            classificationCheck(set, votes, x, flags, ct.flagged[i], ct.checkErrors[i]);
        },
        context.threadNotice);
    random.jump(drawsPerLegislator * static_cast<uint64_t>(n));

    for (int i = 0; i < n; ++i) {
        const PlacementResult& placed = ct.placed[i];
        if (placed.recount != placed.errors) sinks.write(Sink::Summary, notEqual, {});
        ct.lines[i].replayInto(sinks);
        firstTotal += placed.errors;
        const int errors = ct.finalErrors[i];
        finalTotal += errors;
        voteTotal += placed.votes;
        tally.legislatorErrors[i] = 0;
        tally.legislatorVotes[i] = placed.votes;
    }

    const float* coords = tables.coords.x.data();
    const float r1 = tables.iteration > 1 && ct.havePrevious
                         ? agreement(coords, ct.previousCoords.data(), cells)
                         : 0.0f;
    std::copy(coords, coords + cells, ct.previousCoords.begin());
    ct.havePrevious = true;

    // Fit of the placements (before the refinement); a zero total prints 0.
    const int E1 = static_cast<int>(firstTotal);
    const int V = static_cast<int>(voteTotal);
    const int M = tables.minorityTotal;
    context.placementErrors = E1;
    context.placementVotes = V;
    const FitFigures fit = fitFigures(E1, V, M, ClassifiedFrom::storedShare);
    const float f = fit.misclassified;
    const float classified = fit.classified;
    const float reduction = fit.reduction;
    static const RecordFormat summaryLine = RecordFormat::parse("('    LEGISLATORS',I3,2I8,4F9.5)");
    static const RecordFormat logLine =
        RecordFormat::parse("(' ERROR LEGISLATORS     ',I3,I4,2I8,4F10.5)");
    sinks.write(Sink::Summary, summaryLine, {d, E1, V, f, classified, reduction, r1});
    sinks.write(Sink::Log, logLine, {tables.iteration, d, E1, V, f, classified, reduction, r1});
    sinks.write(Sink::Console, summaryLine, {d, E1, V, f, classified, reduction, r1});

    // Classification check: the flags as left, and the votes wrong by more than 0.001,
    // counted for each legislator where it was placed.
    long long flagTotal = 0;
    int checkCount = 0;
    for (int i = 0; i < n; ++i) {
        checkCount += ct.checkErrors[i];
        flagTotal += ct.flagged[i];
        tally.legislatorErrors[i] += ct.flagged[i];
    }
    static const RecordFormat checkLine =
        RecordFormat::parse("(' ERROR ON CLASSIFICATION CHECKS - LEGS',I3,I4,2I8)");
    sinks.write(Sink::Log, checkLine,
                {d, tables.iteration, checkCount, static_cast<int>(finalTotal)});
    return flagTotal;
}

}  // namespace zelk
