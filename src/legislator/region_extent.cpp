// volume2 and the region extent: every legislator's reach by random rays, after the
// last iteration, with the legislator records.
#include "legislator/region_extent.hpp"

#include <algorithm>
#include <cmath>

#include "base/parallel.hpp"
#include "legislator/context_tables.hpp"
#include "legislator/legislator_pass.hpp"

namespace zelk {

RegionWorkspace::RegionWorkspace(int nRollCalls, int nDims)
    : direction(static_cast<size_t>(nDims)),
      walked(static_cast<size_t>(nDims)),
      start(static_cast<size_t>(std::max(nRollCalls, 1))),
      gaps(static_cast<size_t>(std::max(nRollCalls, 1))) {
    items.reserve(static_cast<size_t>(4 + 3 * nDims));
}

namespace {

// Whether the walk from x (projection a on plane j) to the walked point p crosses
// the plane of j strictly.
bool crosses(const PlaneSet& set, int j, double a, const float* p) {
    const double b = projection(set.normal(j), p, set.nDims);
    const double c = set.midpoint(j);
    return (a < c && c < b) || (b < c && c < a);
}

// The voted planes a ray could cross, nearest first. A plane at distance g/|n| from
// the point along its normal (g = |c - n.x|) cannot be crossed by a walked point
// closer to x than that: |n.p - n.x| <= |n| |p - x|, up to rounding far below the
// margin used in walkCrosses. A plane through the point itself (n.x = c) is never
// crossed, nor one whose projections cannot be compared.
int screenPlanes(const PlaneSet& set, const int32_t* votes, RegionWorkspace& ws) {
    int count = 0;
    for (int j = 0; j < set.nRollCalls; ++j) {
        if (votes[j] == vote::none) continue;
        const double a = ws.start[j];
        const double c = set.midpoint(j);
        if (!(a < c || c < a)) continue;
        const float* n = set.normal(j);
        double squared = 0.0;
        for (int k = 0; k < set.nDims; ++k) squared += static_cast<double>(n[k]) * n[k];
        if (squared == 0.0) continue;  // n.p = n.x = 0 wherever the ray goes
        double key = std::fabs(c - a) / std::sqrt(squared);
        if (!std::isfinite(key)) key = -1.0;  // always tested
        ws.gaps[count++] = {key, j};
    }
    std::sort(
        ws.gaps.begin(), ws.gaps.begin() + count,
        [](const RegionWorkspace::Gap& p, const RegionWorkspace::Gap& q) { return p.key < q.key; });
    return count;
}

bool walkCrosses(const PlaneSet& set, const int32_t* votes, const float* x, const float* p,
                 int screened, const RegionWorkspace& ws) {
    if (!ws.screen) {
        for (int j = 0; j < set.nRollCalls; ++j) {
            if (votes[j] != vote::none && crosses(set, j, ws.start[j], p)) return true;
        }
        return false;
    }
    double squared = 0.0;
    for (int k = 0; k < set.nDims; ++k) {
        const double delta = static_cast<double>(p[k]) - x[k];
        squared += delta * delta;
    }
    const double limit = std::sqrt(squared) * (1.0 + 1e-9) + 1e-9;
    for (int g = 0; g < screened && ws.gaps[g].key <= limit; ++g) {
        const int j = ws.gaps[g].j;
        if (crosses(set, j, ws.start[j], p)) return true;
    }
    return false;
}

}  // namespace

RegionReach volume2(const PlaneSet& set, int i, const int32_t* votes, const float* point,
                    RandomStream& random, ReportSinks& sinks, RegionWorkspace& ws) {
    static const RecordFormat maxIterLine = RecordFormat::parse("(' MAX ITER',3I5,F6.3,2X,75F7.3)");
    const int d = set.nDims;
    float* D = ws.direction.data();
    float* P = ws.walked.data();

    for (int j = 0; j < set.nRollCalls; ++j) {
        if (votes[j] != vote::none) ws.start[j] = projection(set.normal(j), point, d);
    }
    const int screened = ws.screen ? screenPlanes(set, votes, ws) : 0;

    RegionReach result;
    result.reach = -1.0f;
    result.steps = 0;
    for (int ray = 1; ray <= regionRays; ++ray) {
        double squared = 0.0;
        for (int k = 0; k < d; ++k) {
            D[k] = static_cast<float>(static_cast<double>(random.next()) - 0.5);
            squared += static_cast<double>(D[k]) * D[k];
        }
        const float length = static_cast<float>(std::sqrt(squared));
        const double reciprocal = 1.0 / static_cast<double>(length);
        for (int k = 0; k < d; ++k) D[k] = static_cast<float>(D[k] * reciprocal);

        double sigma = static_cast<double>(rayFirstStep);
        int stoppedAt = 0;
        for (int m = 1; m <= regionSteps; ++m) {
            double radius = 0.0;
            for (int k = 0; k < d; ++k) {
                const double p = sigma * D[k] + point[k];
                P[k] = static_cast<float>(p);
                radius += p * p;
            }
            if (radius >= 1.0 || walkCrosses(set, votes, point, P, screened, ws)) {
                stoppedAt = m;
                break;
            }
            sigma += static_cast<double>(rayStep);
        }
        if (stoppedAt == 0) {
            stoppedAt = regionSteps + 1;
            ws.items.clear();
            for (int v : {i + 1, regionSteps + 1, ray}) ws.items.emplace_back(v);
            ws.items.emplace_back(sigma);  // kept in double, written from the double
            for (int k = 0; k < d; ++k) ws.items.emplace_back(P[k]);
            for (int k = 0; k < d; ++k) ws.items.emplace_back(D[k]);
            for (int k = 0; k < d; ++k) ws.items.emplace_back(point[k]);
            sinks.write(Sink::Log, maxIterLine, std::span<const Item>(ws.items));
        }

        double distance = 0.0;
        for (int k = 0; k < d; ++k) {
            const double delta = static_cast<double>(P[k]) - point[k];
            distance += delta * delta;
        }
        result.reach = std::max(result.reach, static_cast<float>(std::sqrt(distance)));
        result.steps = std::max(result.steps, stoppedAt);
    }
    return result;
}

namespace {

// Population mean and standard deviation (the root rounded to single precision).
void meanAndDeviation(const double* value, int n, float& mean, float& deviation) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += value[i];
    mean = static_cast<float>(sum / n);
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double delta = value[i] - mean;
        squares += delta * delta;
    }
    deviation = static_cast<float>(std::sqrt(squares / n));
}

}  // namespace

void regionExtent(SharedTables& tables, const RecordFormat& legislatorFormat, RandomStream& random,
                  ReportSinks& sinks, LegislatorContext& context) {
    const int n = tables.nLegislators;
    const int d = tables.nDims;
    LegislatorContext::Tables& ct = *context.tables;
    ErrorTally& tally = tables.tally;
    if (tally.legislatorErrors.size() < static_cast<size_t>(n)) tally.legislatorErrors.resize(n);
    if (tally.legislatorVotes.size() < static_cast<size_t>(n)) tally.legislatorVotes.resize(n);

    PlaneSet set;
    set.planes = &tables.planes;
    set.normalPseudoInverse = tables.normalPseudoInverse.data();
    set.nRollCalls = tables.nRollCalls;
    set.nDims = d;

    // Once per run: the items of one legislator record.
    std::vector<Item>& items = ct.recordItems;
    items.clear();
    items.reserve(static_cast<size_t>(tables.votes.idChars) + 5 + d);

    double* reach = ct.reach.data();
    double* steps = ct.steps.data();
    double* radius = ct.radius.data();
    // Every legislator's walks are independent and draw exactly regionRays x d
    // deviates, so legislator i's start i x that count into the stream whichever
    // thread walks it; its log lines are kept and written in legislator order with
    // its record.
    const RandomStream start = random;
    const uint64_t drawsPerLegislator = static_cast<uint64_t>(regionRays) * d;
    forEachItem(
        n, static_cast<unsigned>(ct.workers.size()),
        [&](int i, unsigned worker) {
            context.cancel.poll();
            const float* x = tables.coords.row(i);
            RandomStream stream = start.jumped(drawsPerLegislator * static_cast<uint64_t>(i));
            const RegionReach r = volume2(set, i, tables.votes.row(i), x, stream, ct.lines[i],
                                          ct.workers[worker].region);
            reach[i] = r.reach;
            steps[i] = r.steps;
        },
        context.threadNotice);
    random.jump(drawsPerLegislator * static_cast<uint64_t>(n));

    for (int i = 0; i < n; ++i) {
        const float* x = tables.coords.row(i);
        double squared = 0.0;
        for (int k = 0; k < d; ++k) squared += static_cast<double>(x[k]) * x[k];
        const float length = static_cast<float>(std::sqrt(squared));
        ct.lines[i].replayInto(sinks);
        const float reachOfI = static_cast<float>(reach[i]);
        radius[i] = length;

        const int errors = tally.legislatorErrors[i];
        const int votes = tally.legislatorVotes[i];
        // A legislator without a recorded vote has classified nothing: rate 0.
        const float rate =
            votes == 0 ? 0.0f : static_cast<float>(static_cast<double>(votes - errors) / votes);
        items.clear();
        items.emplace_back(i + 1);
        const char* id = tables.votes.identifier(i);
        for (int c = 0; c < tables.votes.idChars; ++c) {
            items.emplace_back(std::string_view(id + c, 1));
        }
        items.emplace_back(errors);
        items.emplace_back(votes);
        items.emplace_back(rate);
        items.emplace_back(reachOfI);
        for (int k = 0; k < d; ++k) items.emplace_back(x[k]);
        sinks.write(Sink::Results, legislatorFormat, std::span<const Item>(items));
    }

    float meanReach = 0.0f, sdReach = 0.0f, meanSteps = 0.0f, sdSteps = 0.0f;
    float correlation = 0.0f;
    if (n > 0) {
        meanAndDeviation(reach, n, meanReach, sdReach);
        meanAndDeviation(steps, n, meanSteps, sdSteps);
        double st = 0.0, rd = 0.0, st2 = 0.0, rd2 = 0.0, strd = 0.0;
        for (int i = 0; i < n; ++i) {
            st += steps[i];
            rd += radius[i];
            st2 += steps[i] * steps[i];
            rd2 += radius[i] * radius[i];
            strd += steps[i] * radius[i];
        }
        const double numerator = n * strd - st * rd;
        const float denominator =
            static_cast<float>(std::sqrt((n * st2 - st * st) * (n * rd2 - rd * rd)));
        // Every ray count (or every radius) alike: no correlation to speak of.
        if (denominator > 0.0f) {
            correlation = static_cast<float>(numerator / static_cast<double>(denominator));
        }
    }
    static const RecordFormat volumeLine = RecordFormat::parse("(' MEAN VOLUME LEG.',5F9.4)");
    sinks.write(Sink::Summary, volumeLine, {meanReach, sdReach});
    sinks.write(Sink::Log, volumeLine, {meanReach, sdReach, meanSteps, sdSteps, correlation});
    sinks.write(Sink::Console, volumeLine, {meanReach, sdReach});
}

}  // namespace zelk
