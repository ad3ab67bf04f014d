#include "start/starting_configuration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/limits.hpp"
#include "numeric/eigen.hpp"
#include "start/pair_tables.hpp"

namespace zelk {

namespace {

// Working tables of quorix. quorix runs once per run, so they are sized from the
// counts of the run at its start and released at its end.
struct QuorixWorkspace {
    QuorixWorkspace(int n, int r)
        : rollCallVotes(static_cast<size_t>(r)),
          rollCallYeas(static_cast<size_t>(r)),
          yeaShare(static_cast<size_t>(r)),
          legislatorVotes(static_cast<size_t>(n)),
          legislatorYeas(static_cast<size_t>(n)),
          yeaRate(static_cast<size_t>(n)),
          centred(static_cast<size_t>(n) * r),
          products(static_cast<size_t>(n) * n),
          disagreement(static_cast<size_t>(n) * n),
          rowMeans(static_cast<size_t>(n)),
          productValues(static_cast<size_t>(n)),
          pairs(n, r),
          eigen(n) {}

    std::vector<int> rollCallVotes, rollCallYeas;
    std::vector<float> yeaShare;  // p(i)
    std::vector<int> legislatorVotes, legislatorYeas;
    std::vector<float> yeaRate;        // y(j)
    std::vector<float> centred;        // c(j, i), row length r
    std::vector<float> products;       // S, leading dimension n
    std::vector<float> disagreement;   // A, then in place the double-centred B
    std::vector<float> rowMeans;       // m(a)
    std::vector<float> productValues;  // eigenvalues of S, ascending
    PairTableWorkspace pairs;
    SymmetricEigen eigen;
};

// Sum of the absolute values of a list, in double precision, stored single.
float absoluteTotal(const std::vector<float>& values, int n) {
    double total = 0.0;
    for (int k = 0; k < n; ++k) total += std::fabs(static_cast<double>(values[k]));
    return static_cast<float>(total);
}

void writeRoutineLine(ReportSinks& sinks, int d, int n, int info) {
    static const RecordFormat format =
        RecordFormat::parse("(' PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=',3I5,I6)");
    sinks.write({Sink::Log, Sink::Console}, format, {d, n, info, 0});
}

}  // namespace

// quorix: votes (screened codes; any non-zero code is a vote cast) of n legislators
// on r roll calls -> eigenvalues (n, ascending) and eigenvectors (n x n, leading
// dimension n, cleared first) of the double-centred squared-disagreement table B.
// Reports the vote statistics, the error flags of the decompositions of S and B, and
// the 20 leading eigenvalues of both (n rows when there are fewer legislators).
void quorix(const VoteMatrix& votes, int n, int r, int d, std::vector<float>& eigenvalues,
            std::vector<float>& eigenvectors, ReportSinks& sinks) {
    static const RecordFormat statisticsFormat = RecordFormat::parse("(3F10.4)");
    static const RecordFormat tableFormat = RecordFormat::parse("(I4,6F10.4)");
    n = std::max(n, 0);
    r = std::max(r, 0);
    QuorixWorkspace ws(n, r);

    // Vote statistics.
    for (int j = 0; j < n; ++j) {
        const int32_t* codes = votes.row(j);
        for (int i = 0; i < r; ++i) {
            if (codes[i] == 0) continue;
            ++ws.rollCallVotes[i];
            ++ws.legislatorVotes[j];
            if (codes[i] == 1) {
                ++ws.rollCallYeas[i];
                ++ws.legislatorYeas[j];
            }
        }
    }
    int64_t totalYeas = 0;
    int64_t totalVotes = 0;
    double shareSum = 0.0;
    for (int i = 0; i < r; ++i) {
        ws.yeaShare[i] =
            static_cast<float>(static_cast<double>(ws.rollCallYeas[i]) / ws.rollCallVotes[i]);
        shareSum += ws.yeaShare[i];
        totalYeas += ws.rollCallYeas[i];
        totalVotes += ws.rollCallVotes[i];
    }
    double rateSum = 0.0;
    for (int j = 0; j < n; ++j) {
        ws.yeaRate[j] =
            static_cast<float>(static_cast<double>(ws.legislatorYeas[j]) / ws.legislatorVotes[j]);
        rateSum += ws.yeaRate[j];
    }
    const float overallShare =
        static_cast<float>(static_cast<double>(totalYeas) / static_cast<double>(totalVotes));
    sinks.write({Sink::Console, Sink::Log}, statisticsFormat,
                {shareSum / r, rateSum / n, overallShare});

    // Centred votes; a non-vote is filled with the overall yea share.
    for (int j = 0; j < n; ++j) {
        const int32_t* codes = votes.row(j);
        float* c = ws.centred.data() + static_cast<size_t>(j) * r;
        for (int i = 0; i < r; ++i) {
            const double p = ws.yeaShare[i];
            switch (codes[i]) {
                case 1:
                    c[i] = static_cast<float>(1.0 - p);
                    break;
                case 6:
                    c[i] = static_cast<float>(-p);
                    break;
                case 0:
                    c[i] = static_cast<float>(overallShare - p);
                    break;
                default:
                    c[i] = 0.0f;
                    break;
            }
        }
    }

    pairTables(votes, n, r, ws.centred.data(), ws.products.data(), ws.disagreement.data(),
               ws.pairs);

    // Row means of A and their mean; A is symmetric, so row a is read as column a.
    const double reciprocalN = 1.0 / n;
    double meanSum = 0.0;
    for (int a = 0; a < n; ++a) {
        const float* column = ws.disagreement.data() + static_cast<size_t>(a) * n;
        double sum = 0.0;
        for (int b = 0; b < n; ++b) sum += column[b];
        ws.rowMeans[a] = static_cast<float>(sum * reciprocalN);
        meanSum += ws.rowMeans[a];
    }
    const double grandMean = static_cast<float>(meanSum / n);

    // Double-centring, in place: element (a, b) at b * n + a.
    for (int b = 0; b < n; ++b) {
        float* column = ws.disagreement.data() + static_cast<size_t>(b) * n;
        const double mb = ws.rowMeans[b];
        for (int a = 0; a < n; ++a) {
            const double centredValue =
                static_cast<double>(column[a]) - ws.rowMeans[a] - mb + grandMean;
            column[a] = static_cast<float>(-0.5 * centredValue);
        }
    }

    // S is only ever reported through its eigenvalues.
    const int infoS =
        ws.eigen.eigenvalues(n, ws.products.data(), std::max(n, 1), ws.productValues.data());
    writeRoutineLine(sinks, d, n, infoS);

    eigenvalues.assign(static_cast<size_t>(n), 0.0f);
    eigenvectors.assign(static_cast<size_t>(n) * n, 0.0f);
    const int infoB = ws.eigen.decompose(n, ws.disagreement.data(), std::max(n, 1),
                                         eigenvalues.data(), eigenvectors.data(), std::max(n, 1));
    writeRoutineLine(sinks, d, n, infoB);

    // The leading eigenvalues of B and S with their shares of the absolute totals.
    const double reciprocalB = 1.0 / absoluteTotal(eigenvalues, n);
    const double reciprocalS = 1.0 / absoluteTotal(ws.productValues, n);
    double runningB = 0.0;
    double runningS = 0.0;
    const int rows = std::min(20, n);
    for (int k = 1; k <= rows; ++k) {
        const float valueB = eigenvalues[n - k];
        const float valueS = ws.productValues[n - k];
        const float shareB = static_cast<float>(valueB * reciprocalB * 100.0);
        const float shareS = static_cast<float>(valueS * reciprocalS * 100.0);
        runningB += shareB;
        runningS += shareS;
        sinks.write({Sink::Log, Sink::Console}, tableFormat,
                    {k, valueB, shareB, runningB, valueS, shareS, runningS});
    }
}

// The driver's follow-up of quorix: coordinate k of legislator j is its entry in the
// eigenvector of the k-th largest eigenvalue (0 for k beyond n); dimension 1 is
// flipped when the first polarity legislator's coordinate is above 0, dimension 2
// when the second's is below 0 (exactly 0 flips nothing; only dimension 1 when d is
// 1), together with the eigenvector column. Then firstCoordCopy, " COORDINATE MEANS"
// (console) and the cross-product lines (log), both from single-precision sums.
void startCoordinates(SharedTables& tables, int polarityLegislator1, int polarityLegislator2,
                      ReportSinks& sinks) {
    static const RecordFormat meansFormat = RecordFormat::parse("(' COORDINATE MEANS',25F7.3)");
    static const RecordFormat crossFormat = RecordFormat::parse("(I4,25F7.3)");
    const int n = std::max(tables.nLegislators, 0);
    const int d = std::clamp(tables.nDims, 0, maxDims);
    LegislatorCoords& coords = tables.coords;
    coords.dims = d;
    coords.x.assign(static_cast<size_t>(n) * d, 0.0f);
    for (int k = 0; k < d; ++k) {
        const int column = n - 1 - k;
        if (column < 0) break;
        for (int j = 0; j < n; ++j) coords.at(j, k) = tables.startEigenvector(j, column);
    }

    // Polarity; both signs are read before any change. An ordinal outside the kept
    // legislators reads nothing and flips nothing.
    const auto coordinateOf = [&](int ordinal, int k) {
        if (k >= d || ordinal < 1 || ordinal > n) return 0.0f;
        return coords.at(ordinal - 1, k);
    };
    const float s1 = coordinateOf(polarityLegislator1, 0);
    const float s2 = coordinateOf(polarityLegislator2, 1);
    const auto flip = [&](int k) {
        for (int j = 0; j < n; ++j) coords.at(j, k) = -coords.at(j, k);
        float* column = tables.startEigenvectors.data() + static_cast<size_t>(n - 1 - k) * n;
        for (int j = 0; j < n; ++j) column[j] = -column[j];
    };
    if (s1 > 0.0f) flip(0);
    if (s2 < 0.0f) flip(1);

    tables.firstCoordCopy.assign(static_cast<size_t>(n), 0.0f);
    if (d >= 1)
        for (int j = 0; j < n; ++j) tables.firstCoordCopy[j] = coords.at(j, 0);

    // Means and cross-products, every partial sum stored single.
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(d) + 1);
    const double reciprocalN = 1.0 / n;
    for (int k = 0; k < d; ++k) {
        float sum = 0.0f;
        for (int j = 0; j < n; ++j)
            sum = static_cast<float>(static_cast<double>(sum) + coords.at(j, k));
        items.emplace_back(static_cast<float>(sum * reciprocalN));
    }
    sinks.write(Sink::Console, meansFormat, items);
    for (int k = 0; k < d; ++k) {
        items.clear();
        items.emplace_back(k + 1);
        for (int l = 0; l < d; ++l) {
            float sum = 0.0f;
            for (int j = 0; j < n; ++j) {
                const double product = static_cast<double>(coords.at(j, k)) * coords.at(j, l);
                sum = static_cast<float>(sum + product);
            }
            items.emplace_back(sum);
        }
        sinks.write(Sink::Log, crossFormat, items);
    }
}

}  // namespace zelk
