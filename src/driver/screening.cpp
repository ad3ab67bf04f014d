// Screening (clean): drops thin legislators and lopsided roll calls after the votes
// are read, before the start.
#include "driver/screening.hpp"

#include <algorithm>
#include <vector>

namespace zelk {

// Decides which legislators and roll calls stay, then squeezes the vote matrix down to them and
// logs the outcome. Both decisions come from one count of the yeas and nays as read, so a dropped
// legislator's votes still count towards a roll call's share, and the other way round. The second
// function acts on these decisions: it moves the kept rows and columns forward, recodes the votes
// and recounts them among the kept legislators, and the distribution and margin lines rest on that
// recount. The new sizes replace the old ones in the shared tables, so tables sized from them must
// be built afterwards.
ScreeningDecisions screeningDecisions(const VoteMatrix& v, int rows, int cols, float minorityCutoff,
                                      int minVotes) {
    ScreeningDecisions d;
    d.rollCallYeas.assign(cols, 0);
    d.rollCallNays.assign(cols, 0);
    d.legislatorYeas.assign(rows, 0);
    d.legislatorNays.assign(rows, 0);
    d.keepLegislator.assign(rows, 0);
    d.keepRollCall.assign(cols, 0);
    for (int i = 0; i < rows; ++i) {
        const int32_t* row = v.row(i);
        int yeas = 0, nays = 0;
        for (int j = 0; j < cols; ++j) {
            if (vote::fileYea(row[j])) {
                ++yeas;
                ++d.rollCallYeas[j];
            } else if (vote::fileNay(row[j])) {
                ++nays;
                ++d.rollCallNays[j];
            }
        }
        d.legislatorYeas[i] = yeas;
        d.legislatorNays[i] = nays;
        d.keepLegislator[i] = yeas + nays > minVotes;
    }
    for (int j = 0; j < cols; ++j) {
        const int total = d.rollCallYeas[j] + d.rollCallNays[j];
        const double share =
            total == 0
                ? 0.0
                : static_cast<double>(std::min(d.rollCallYeas[j], d.rollCallNays[j])) / total;
        d.keepRollCall[j] = share > static_cast<double>(minorityCutoff);
    }
    return d;
}

// The decisions are complete before any vote moves, because the compaction below overwrites the
// rows they are counted from.
void clean(float minorityCutoff, int minVotes, SharedTables& tables, ReportSinks& sinks) {
    VoteMatrix& v = tables.votes;
    const int rowsRead = tables.nLegislators;
    const int colsRead = tables.nRollCalls;
    const ScreeningDecisions decisions =
        screeningDecisions(v, rowsRead, colsRead, minorityCutoff, minVotes);
    const std::vector<char>& keepRow = decisions.keepLegislator;
    const std::vector<char>& keepCol = decisions.keepRollCall;

    // Compact in place: rows and columns move only towards the front.
    int kept = 0;
    int keptCols = 0;
    v.rollCallSource.assign(colsRead, 0);
    v.legislatorSource.assign(rowsRead, 0);
    for (int i = 0; i < rowsRead; ++i) {
        if (!keepRow[i]) continue;
        v.legislatorSource[kept] = i + 1;
        std::copy_n(v.identifier(i), v.idChars, v.identifier(kept));
        const int32_t* from = v.row(i);
        int32_t* to = v.row(kept);
        int c = 0;
        // Neither c nor kept can run ahead of j and i, so a code is read before its cell can be
        // overwritten.
        for (int j = 0; j < colsRead; ++j) {
            if (!keepCol[j]) continue;
            // Each kept row writes the same values here; with columns 1 and 3 of 3 kept they are 1
            // and 3.
            v.rollCallSource[c] = j + 1;
            to[c] = vote::tableCode(from[j]);
            ++c;
        }
        keptCols = c;
        ++kept;
    }
    // With no legislator kept no roll call is counted either way.
    const int rejectedCols = kept == 0 ? 0 : colsRead - keptCols;

    static const RecordFormat rollCallLine = RecordFormat::parse(
        "(' ROLL-CALLS READ=',I8,2X,'NUMBER REJECTED=',I8,2X,'NUMBER ACCEPTED=',I8,2X,"
        "'CUTOFF=',F6.3)");
    static const RecordFormat legislatorLine = RecordFormat::parse(
        "(' LEGISLATORS READ=',I4,2X,'NUMBER REJECTED=',I4,2X,'NUMBER ACCEPTED=',I4,2X,"
        "'CUTOFF=',I4)");
    sinks.write(Sink::Log, rollCallLine, {colsRead, rejectedCols, keptCols, minorityCutoff});
    sinks.write(Sink::Log, legislatorLine, {rowsRead, rowsRead - kept, kept, minVotes});

    tables.nRollCalls = keptCols;
    tables.nLegislators = kept;
    v.rollCallSource.resize(keptCols);
    v.legislatorSource.resize(kept);
    // A second count is needed because dropped legislators are gone and the codes are now table
    // codes. A kept roll call can end up more lopsided than the cutoff, or with no votes, and is
    // not screened again.
    v.yeaCount.assign(keptCols, 0);
    v.nayCount.assign(keptCols, 0);
    for (int i = 0; i < kept; ++i) {
        const int32_t* row = v.row(i);
        for (int c = 0; c < keptCols; ++c) {
            if (row[c] == vote::yea) ++v.yeaCount[c];
            if (row[c] == vote::nay) ++v.nayCount[c];
        }
    }

    // Lopsidedness of the kept roll calls, binned by the single-precision bounds.
    static const float bounds[10] = {0.55f, 0.60f, 0.65f, 0.70f, 0.75f,
                                     0.80f, 0.85f, 0.90f, 0.95f, 0.995f};
    static const char* labels[10] = {"50 - 55   ", "56 - 60   ", "61 - 65   ", "66 - 70   ",
                                     "71 - 75   ", "76 - 80   ", "81 - 85   ", "86 - 90   ",
                                     "91 - 95   ", "96 - 99.5 "};
    int bins[10] = {};
    long long sumMajority = 0;
    long long sumTotal = 0;
    for (int c = 0; c < keptCols; ++c) {
        const int majority = std::max(v.yeaCount[c], v.nayCount[c]);
        const int total = v.yeaCount[c] + v.nayCount[c];
        sumMajority += majority;
        sumTotal += total;
        // Such a roll call still counts in keptCols, the divisor of the bin fractions.
        if (total == 0) continue;  // no yea or nay among the kept: no share, no bin
        const double share = static_cast<double>(majority) / total;
        if (share < static_cast<double>(0.5f)) continue;
        // The first bound not below the share takes the roll call. 11 yeas of 20 give 0.55, just
        // under 0.55f, so bin 1; 7 of 10 give 0.7, just over 0.70f, so bin 5. A share above 0.995f
        // enters no bin, so the fractions may add up to less than 1.
        for (int b = 0; b < 10; ++b) {
            if (share <= static_cast<double>(bounds[b])) {
                ++bins[b];
                break;
            }
        }
    }
    static const RecordFormat title =
        RecordFormat::parse("('  DISTRIBUTION OF SCALABLE ROLL CALLS')");
    static const RecordFormat binLine = RecordFormat::parse("(I4,1X,A10,I5,F7.3)");
    sinks.write(Sink::Log, title, {});
    const double reciprocal = keptCols > 0 ? 1.0 / keptCols : 0.0;
    for (int b = 0; b < 10; ++b) {
        // The bin's fraction is a product formed in double and written as a single.
        sinks.write(Sink::Log, binLine,
                    {b + 1, labels[b], bins[b], static_cast<float>(reciprocal * bins[b])});
    }
    static const RecordFormat margin =
        RecordFormat::parse("(' AVERAGE MAJORITY MARGIN= ',2I8,F9.5)");
    // Weighted by votes, not a mean of shares: splits of 30 to 10 and 12 to 8 give 42 / 60 = 0.7,
    // where the mean share would be 0.675.
    const double ratio =
        sumTotal > 0 ? static_cast<double>(sumMajority) / static_cast<double>(sumTotal) : 0.0;
    for (Sink s : {Sink::Log, Sink::Console}) {
        sinks.write(
            s, margin,
            {static_cast<int>(sumMajority), static_cast<int>(sumTotal), static_cast<float>(ratio)});
    }
}

}  // namespace zelk
