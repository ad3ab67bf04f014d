// The final stage: the one-dimensional results after the sharpening, or the
// multi-dimensional records and closing figures after the region extent.
#include "driver/results.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "base/fit.hpp"
#include "base/rsort.hpp"
#include "base/tolerances.hpp"
#include "driver/run.hpp"
#include "legislator/context_tables.hpp"
#include "legislator/legislator_pass.hpp"
#include "numeric/vectors.hpp"

namespace zelk {

// Sizes the scratch arrays once, by legislators or by roll calls. The room for items covers the
// longer of the two records built in it: a legislator record takes idChars + 5 items, a
// multi-dimensional roll-call record d + 11 (nine integers, two figures, d normal components).
ResultsWorkspace::ResultsWorkspace(int n, int r, int d, int idChars)
    : sorted(static_cast<size_t>(n)),
      who(static_cast<size_t>(n)),
      rank(static_cast<size_t>(n)),
      ownRank(static_cast<size_t>(n)),
      yeas(static_cast<size_t>(r)),
      nays(static_cast<size_t>(r)),
      errors(static_cast<size_t>(r)),
      place(static_cast<size_t>(r)),
      reduction(static_cast<size_t>(r)),
      placeKeys(static_cast<size_t>(r)),
      byPlace(static_cast<size_t>(r)) {
    items.reserve(static_cast<size_t>(std::max(idChars + 8, d + 11)));
}

namespace {

const RecordFormat& ruleLine() {
    static const RecordFormat f = RecordFormat::parse("(1X,78('*'))");
    return f;
}

// A roll call's reduction of its minority's errors; 0 for a roll call without a
// minority among the kept legislators.
float reduction(int yeas, int nays, int errors) {
    // The smaller side is the number of errors made by predicting the majority for everyone, the
    // baseline the reduction is measured against.
    return fitFigures(errors, yeas + nays, std::min(yeas, nays), ClassifiedFrom::counts).reduction;
}

// A zero denominator gives 0 instead of NaN, so a legislator without votes still gets a printable
// share. With 50 votes and 5 errors the result is 45 / 50 = 0.9.
float quotient(double num, double den) {
    return den == 0.0 ? 0.0f : static_cast<float>(num / den);
}

// The projection of legislator i on roll call j's normal, in double precision.
double projection(const SharedTables& t, int i, int j) {
    return dot(t.planes.normalRow(j), t.coords.row(i), t.nDims);
}

// Reads the errors and votes from the tally, which must be filled before the call. `position` is
// only the number printed first; `i` picks the legislator. The items must follow the order of the
// fields in `format`.
void legislatorRecord(Run& run, const RecordFormat& format, std::vector<Item>& items, int position,
                      int i, float rank) {
    const SharedTables& t = run.tables;
    const int votes = t.tally.legislatorVotes[i];
    const int errors = t.tally.legislatorErrors[i];
    items.clear();
    items.emplace_back(position);
    const char* id = t.votes.identifier(i);
    // One item per character, so the format needs idChars one-character fields here, not one wide
    // field.
    for (int c = 0; c < t.votes.idChars; ++c) items.emplace_back(std::string_view(id + c, 1));
    items.emplace_back(errors);
    items.emplace_back(votes);
    items.emplace_back(quotient(votes - errors, votes));
    items.emplace_back(rank);
    run.sinks.write(Sink::Results, format, std::span<const Item>(items));
}

}  // namespace

// Gives each place the mean of the 1-based places whose values lie within the tolerance of its
// own: 0.1, 0.3, 0.3, 0.7 get 1, 2.5, 2.5, 4. Every value is compared with itself too, so count is
// at least 1. Nearness is not passed along a chain: for three values 0.000008 apart, the outer two
// do not tie, and the ranks are 1.5, 2, 2.5.
void tiedRanks(const float* sorted, int n, float* rank) {
    const double tolerance = static_cast<double>(samePlaceTolerance);
    for (int k = 0; k < n; ++k) {
        long long sum = 0;
        int count = 0;
        for (int m = 0; m < n; ++m) {
            if (std::fabs(static_cast<double>(sorted[k]) - sorted[m]) <= tolerance) {
                sum += m + 1;
                ++count;
            }
        }
        rank[k] = static_cast<float>(static_cast<double>(sum) / count);
    }
}

// Needs n of at least 1 and ascending values. A cutpoint outside the range takes the rank at that
// end, one equal to a value takes that value's rank, and one in a gap takes the mean of its
// neighbours. With values 0.1, 0.3, 0.7 ranked 1, 2, 3, a cutpoint of 0.5 gives k = 2 and (2 + 3)
// / 2 = 2.5.
float cutpointRankPosition(const float* sorted, const float* rank, int n, float cut) {
    float low, high;
    if (cut < sorted[0]) {
        low = high = rank[0];
    } else if (cut > sorted[n - 1]) {
        low = high = rank[n - 1];
    } else {
        // The tests above leave cut within the range, so k is below n. When sorted[k] differs from
        // cut, cut exceeds sorted[0], so k is at least 1 and k - 1 is a valid index.
        const int k = static_cast<int>(std::lower_bound(sorted, sorted + n, cut) - sorted);
        if (sorted[k] == cut) {
            low = high = rank[k];
        } else {
            low = rank[k - 1];
            high = rank[k];
        }
    }
    return static_cast<float>((static_cast<double>(low) + high) * 0.5);
}

// Works in a fixed order: the tallies feed the legislator records, and the sorted coordinates with
// their ranks place the cutpoints of the roll calls. Legislators and roll calls are each listed
// twice, and the same figures are then copied to run.results.
void oneDimensionalResults(Run& run, ResultsWorkspace& ws) {
    SharedTables& t = run.tables;
    const RunSettings& s = run.settings;
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    // The votes actually cast, the denominator of the closing fit: 100 legislators and 50 roll
    // calls with 300 non-votes leave 4700.
    const int cells = n * r - t.nonVoteCount;

    // Tallies.
    for (int i = 0; i < n; ++i) {
        int votes = 0, errors = 0;
        for (int j = 0; j < r; ++j) {
            votes += t.votes.code(i, j) != vote::none;
            errors += t.errors.at(i, j);
        }
        t.tally.legislatorVotes[i] = votes;
        t.tally.legislatorErrors[i] = errors;
    }

    // Order and ranks: legislators within 0.00001 of each other share the mean of
    // their places.
    std::vector<float>& sorted = ws.sorted;
    std::vector<int>& who = ws.who;
    std::vector<float>& rank = ws.rank;
    // Sorts a copy, since the second list and run.results need the coordinates in input order.
    for (int i = 0; i < n; ++i) sorted[i] = t.coords.at(i, 0);
    std::iota(who.begin(), who.begin() + n, 0);
    // who is carried along with the values, so who[k] is the legislator at place k.
    rsort(sorted.data(), n, who.data());
    tiedRanks(sorted.data(), n, rank.data());
    // Turns ranks by place into ranks by legislator: with who = 2, 0, 1 and ranks 1, 2, 3,
    // legislator 2 gets 1, legislator 0 gets 2 and legislator 1 gets 3.
    for (int k = 0; k < n; ++k) ws.ownRank[who[k]] = rank[k];

    // Not static like the fixed formats below: it comes from the settings, and a static would keep
    // the first run's format for later runs in the same process.
    const RecordFormat format = RecordFormat::parse(s.legislatorRecordFormat);
    std::vector<Item>& items = ws.items;
    // First list by place along the line, second in input order; the leading number is the place
    // in the first and the input ordinal in the second.
    for (int k = 0; k < n; ++k) legislatorRecord(run, format, items, k + 1, who[k], rank[k]);
    run.sinks.write(Sink::Results, ruleLine(), {});
    for (int i = 0; i < n; ++i) legislatorRecord(run, format, items, i + 1, i, ws.ownRank[i]);
    run.sinks.write(Sink::Results, ruleLine(), {});

    // Roll calls: counts, errors, and the place of the cutpoint among the ranks.
    std::vector<int>& yeas = ws.yeas;
    std::vector<int>& nays = ws.nays;
    std::vector<int>& errs = ws.errors;
    std::vector<float>& place = ws.place;
    std::vector<float>& pre = ws.reduction;
    long long totalErrors = 0;
    for (int j = 0; j < r; ++j) {
        int y = 0, no = 0, e = 0;
        for (int i = 0; i < n; ++i) {
            y += t.votes.code(i, j) == vote::yea;
            no += t.votes.code(i, j) == vote::nay;
            e += t.errors.at(i, j);
        }
        yeas[j] = y;
        nays[j] = no;
        errs[j] = e;
        totalErrors += e;
        // Relies on sorted and rank still holding the legislators' order from above.
        place[j] = cutpointRankPosition(sorted.data(), rank.data(), n, t.line.lineCutpoint[j]);
        pre[j] = reduction(y, no, e);
    }
    static const RecordFormat rollCallRecord = RecordFormat::parse("(2I5,3I4,F7.3,2I2,F10.3)");
    auto writeRollCall = [&](int j) {
        run.sinks.write(Sink::Results, rollCallRecord,
                        {j + 1, t.votes.rollCallSource[j], yeas[j], nays[j], errs[j], pre[j],
                         t.line.codeBelow[j], t.line.codeAbove[j], place[j]});
    };
    for (int j = 0; j < r; ++j) writeRollCall(j);
    run.sinks.write(Sink::Results, ruleLine(), {});
    // The sort reorders its keys, and writeRollCall looks place up by roll call, so a copy is
    // sorted.
    std::copy(place.begin(), place.begin() + r, ws.placeKeys.begin());
    std::iota(ws.byPlace.begin(), ws.byPlace.begin() + r, 0);
    rsort(ws.placeKeys.data(), r, ws.byPlace.data());
    for (int k = 0; k < r; ++k) writeRollCall(ws.byPlace[k]);

    const FitFigures fit = fitFigures(totalErrors, cells, t.minorityTotal, ClassifiedFrom::counts);
    static const RecordFormat fileLine = RecordFormat::parse("(' L-PERMUTATIONS',I3,2I8,3F9.5)");
    // Same figures as the file line, with three decimals instead of five.
    static const RecordFormat consoleLine = RecordFormat::parse("(' L-PERMUTATIONS',I3,2I8,3F7.3)");
    const int e = static_cast<int>(totalErrors);
    run.sinks.write(
        {Sink::Summary, Sink::Log}, fileLine,
        {s.maxSharpenWindow, e, cells, fit.misclassified, fit.classified, fit.reduction});
    run.sinks.write(
        Sink::Console, consoleLine,
        {s.maxSharpenWindow, e, cells, fit.misclassified, fit.classified, fit.reduction});

    RunResults& out = run.results;
    out.coords.assign(t.coords.x.begin(), t.coords.x.begin() + n);
    out.rank.assign(ws.ownRank.begin(), ws.ownRank.begin() + n);
    out.position.assign(n, 0);
    // The inverse of who: each legislator's 1-based place on the line.
    for (int k = 0; k < n; ++k) out.position[who[k]] = k + 1;
    out.legislatorErrors.assign(t.tally.legislatorErrors.begin(),
                                t.tally.legislatorErrors.begin() + n);
    out.legislatorVotes.assign(t.tally.legislatorVotes.begin(),
                               t.tally.legislatorVotes.begin() + n);
    out.yeas.assign(yeas.begin(), yeas.begin() + r);
    out.nays.assign(nays.begin(), nays.begin() + r);
    out.rollCallErrors.assign(errs.begin(), errs.begin() + r);
    out.reduction.assign(pre.begin(), pre.begin() + r);
    out.midpoint.assign(t.line.lineCutpoint.begin(), t.line.lineCutpoint.begin() + r);
    out.codeBelow.assign(t.line.codeBelow.begin(), t.line.codeBelow.begin() + r);
    out.codeAbove.assign(t.line.codeAbove.begin(), t.line.codeAbove.begin() + r);
    out.cutpointRank.assign(place.begin(), place.begin() + r);
    out.fit.push_back(
        {s.maxSharpenWindow, FitPass::Final, e, cells, fit.classified, fit.reduction});
}

// Counts the errors twice, with the planes as they arrive and again after turning them to a common
// direction, and writes a precision line for each count. The second pass also rewrites the error
// table and the planes in the shared tables. The legislators' errors and votes are copied from the
// tally as it stands; neither pass recounts them.
void multiDimensionalResults(Run& run, LegislatorContext& legislators, ResultsWorkspace& ws) {
    SharedTables& t = run.tables;
    const int n = t.nLegislators;
    const int r = t.nRollCalls;
    const int d = t.nDims;
    RunResults& out = run.results;
    out.coords.assign(t.coords.x.begin(), t.coords.x.begin() + static_cast<ptrdiff_t>(n) * d);
    out.legislatorErrors.assign(t.tally.legislatorErrors.begin(),
                                t.tally.legislatorErrors.begin() + n);
    out.legislatorVotes.assign(t.tally.legislatorVotes.begin(),
                               t.tally.legislatorVotes.begin() + n);
    out.regionExtent.assign(legislators.tables->reach.begin(),
                            legislators.tables->reach.begin() + n);
    out.yeas.assign(r, 0);
    out.nays.assign(r, 0);
    out.rollCallErrors.assign(r, 0);
    out.reduction.assign(r, 0.0f);
    out.below.assign(r, 0);
    out.above.assign(r, 0);

    // The final count forgives the votes within samePlaceTolerance of the midpoint.
    const double tolerance = static_cast<double>(samePlaceTolerance);
    // The test for a missing vote comes first, so a non-vote never counts as an error and only
    // cast votes reach the comparison.
    auto wrong = [&](int i, int j, double s) {
        const int v = t.votes.code(i, j);
        return v != vote::none && misclassifiedBeyond(tolerance, s, t.planes.midpoint[j], v,
                                                      t.planes.codeBelow[j], t.planes.codeAbove[j]);
    };
    static const RecordFormat precisionLine =
        RecordFormat::parse("(' MACHINE PREC. ',I3,2I8,3F9.5)");
    const int V = t.lastRollCallVoteTotal;
    // Writes the line and returns the same figures as a fit step; only the second call's step is
    // kept in out.fit.
    auto writePrecision = [&](long long errors) {
        const int e = static_cast<int>(errors);
        const FitFigures fit = fitFigures(e, V, t.minorityTotal, ClassifiedFrom::counts);
        run.sinks.write({Sink::Summary, Sink::Log, Sink::Console}, precisionLine,
                        {d, e, V, fit.misclassified, fit.classified, fit.reduction});
        return FitStep{run.settings.nIterations, FitPass::Final, e, V,
                       fit.classified,           fit.reduction};
    };

    long long finalErrors = 0;
    for (int j = 0; j < r; ++j)
        for (int i = 0; i < n; ++i) finalErrors += wrong(i, j, projection(t, i, j));
    writePrecision(finalErrors);

    // Roll-call records, one line each whatever the number of dimensions.
    const RecordFormat record =
        RecordFormat::parse("(2I5,5I4,2I2," + std::to_string(d + 2) + "F7.3)");
    std::vector<Item>& items = ws.items;
    long long recordErrors = 0;
    for (int j = 0; j < r; ++j) {
        float* nv = t.planes.normalRow(j);
        // Negating both normal and midpoint mirrors the projection, so the sides change places and
        // the codes must be swapped with them. Normal (-0.6, 0.8) with midpoint 0.2 becomes (0.6,
        // -0.8) with -0.2, and each legislator keeps the same predicted vote. This has to come
        // before c and the projections are taken.
        if (nv[0] < 0.0f) {
            for (int k = 0; k < d; ++k) nv[k] = -nv[k];
            t.planes.midpoint[j] = -t.planes.midpoint[j];
            std::swap(t.planes.codeBelow[j], t.planes.codeAbove[j]);
        }
        const double c = t.planes.midpoint[j];
        int below = 0, above = 0, yeas = 0, nays = 0, e = 0;
        for (int i = 0; i < n; ++i) {
            // Clears the mark left by earlier stages, so the table ends up agreeing with this
            // count.
            t.errors.at(i, j) = 0;
            const double s = projection(t, i, j);
            // Strict and without the tolerance: a legislator exactly on the plane is on neither
            // side, so the two counts can add up to less than n. Those who did not vote are
            // counted too.
            below += s < c;
            above += s > c;
            if (wrong(i, j, s)) {
                t.errors.at(i, j) = 1;
                ++e;
            }
            yeas += t.votes.code(i, j) == vote::yea;
            nays += t.votes.code(i, j) == vote::nay;
        }
        recordErrors += e;
        out.yeas[j] = yeas;
        out.nays[j] = nays;
        out.rollCallErrors[j] = e;
        out.reduction[j] = reduction(yeas, nays, e);
        out.below[j] = below;
        out.above[j] = above;
        items.clear();
        for (int v : {j + 1, t.votes.rollCallSource[j], yeas, nays, e, below, above,
                      t.planes.codeBelow[j], t.planes.codeAbove[j]})
            items.emplace_back(v);
        items.emplace_back(reduction(yeas, nays, e));
        items.emplace_back(t.planes.midpoint[j]);
        for (int k = 0; k < d; ++k) items.emplace_back(nv[k]);
        run.sinks.write(Sink::Results, record, std::span<const Item>(items));
    }
    out.fit.push_back(writePrecision(recordErrors));
    // Copied only after the loop, so the results hold the turned planes and swapped codes that the
    // records show.
    out.normal.assign(t.planes.normal.begin(),
                      t.planes.normal.begin() + static_cast<ptrdiff_t>(r) * d);
    out.midpoint.assign(t.planes.midpoint.begin(), t.planes.midpoint.begin() + r);
    out.codeBelow.assign(t.planes.codeBelow.begin(), t.planes.codeBelow.begin() + r);
    out.codeAbove.assign(t.planes.codeAbove.begin(), t.planes.codeAbove.begin() + r);
}

// Both lines carry times of day, each part with two digits and a dot: 9:05:07 and 3 hundredths
// prints as 09.05.07.03. The 22 blanks of the first line match the width of the label on the
// second, so the times line up.
void closingLines(Run& run) {
    const ClockReading start = run.clock.startReading();
    // Read once before the loop, so all three sinks show the same end time.
    const ClockReading end = run.clock.now();
    static const RecordFormat startLine = RecordFormat::parse("(22X,4(I2.2,'.'))");
    static const RecordFormat endLine =
        RecordFormat::parse("(' ELAPSED TIME OF JOB  ',4(I2.2,'.'))");
    for (Sink s : {Sink::Console, Sink::Summary, Sink::Log}) {
        run.sinks.write(s, startLine, {start.hour, start.minute, start.second, start.hundredths});
        run.sinks.write(s, endLine, {end.hour, end.minute, end.second, end.hundredths});
    }
}

}  // namespace zelk
