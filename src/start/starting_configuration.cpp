// quorix and the start coordinates: the starting configuration from the pairwise
// disagreement, once per run after screening.
#include "start/starting_configuration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/limits.hpp"
#include "numeric/lapack_library.hpp"

namespace zelk {

QuorixWorkspace::QuorixWorkspace(int n, int r, unsigned workers, ThreadNotice* notice)
    : rollCallVotes(static_cast<size_t>(r)),
      rollCallYeas(static_cast<size_t>(r)),
      yeaShare(static_cast<size_t>(r)),
      legislatorVotes(static_cast<size_t>(n)),
      legislatorYeas(static_cast<size_t>(n)),
      yeaRate(static_cast<size_t>(n)),
      products(static_cast<size_t>(n) * n),
      disagreement(static_cast<size_t>(n) * n),
      rowMeans(static_cast<size_t>(n)),
      productValues(static_cast<size_t>(n)),
      pairs(n, r),
      eigen(n, workers),
      productEigen(n),
      pool(workers, notice),
      alone(1) {
    workerVotes.assign(pool.size(), std::vector<int>(static_cast<size_t>(r)));
    workerYeas.assign(pool.size(), std::vector<int>(static_cast<size_t>(r)));
}

namespace {

// Rows of the eigenvalue table.
constexpr int eigenvalueRows = 20;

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

namespace {

// The vote statistics line: the mean yea share of the roll calls, the mean yea rate
// of the legislators and the yea share of all votes, which it returns.
float voteStatistics(const VoteMatrix& votes, int n, int r, QuorixWorkspace& ws,
                     ReportSinks& sinks) {
    static const RecordFormat statisticsFormat = RecordFormat::parse("(3F10.4)");
    // The legislators are shared among the workers in blocks; each legislator's
    // counts are its own, and each worker counts the roll calls of its legislators
    // apart. The counts are whole numbers, so their sums do not depend on the order.
    for (unsigned w = 0; w < ws.workerVotes.size(); ++w) {
        std::fill(ws.workerVotes[w].begin(), ws.workerVotes[w].begin() + r, 0);
        std::fill(ws.workerYeas[w].begin(), ws.workerYeas[w].begin() + r, 0);
    }
    constexpr int block = 32;
    ws.pool.forEach((n + block - 1) / block, [&](int item, unsigned worker) {
        int* votesCast = ws.workerVotes[worker].data();
        int* yeas = ws.workerYeas[worker].data();
        const int end = std::min(n, (item + 1) * block);
        for (int i = item * block; i < end; ++i) {
            const int32_t* codes = votes.row(i);
            int cast = 0, yea = 0;
            for (int j = 0; j < r; ++j) {
                const int isVote = codes[j] != vote::none;
                const int isYea = codes[j] == vote::yea;
                votesCast[j] += isVote;
                yeas[j] += isYea;
                cast += isVote;
                yea += isYea;
            }
            ws.legislatorVotes[i] = cast;
            ws.legislatorYeas[i] = yea;
        }
    });
    for (int j = 0; j < r; ++j) {
        int cast = 0, yea = 0;
        for (unsigned w = 0; w < ws.workerVotes.size(); ++w) {
            cast += ws.workerVotes[w][j];
            yea += ws.workerYeas[w][j];
        }
        ws.rollCallVotes[j] = cast;
        ws.rollCallYeas[j] = yea;
    }
    int64_t totalYeas = 0;
    int64_t totalVotes = 0;
    double shareSum = 0.0;
    for (int j = 0; j < r; ++j) {
        ws.yeaShare[j] =
            static_cast<float>(static_cast<double>(ws.rollCallYeas[j]) / ws.rollCallVotes[j]);
        shareSum += ws.yeaShare[j];
        totalYeas += ws.rollCallYeas[j];
        totalVotes += ws.rollCallVotes[j];
    }
    double rateSum = 0.0;
    for (int i = 0; i < n; ++i) {
        ws.yeaRate[i] =
            static_cast<float>(static_cast<double>(ws.legislatorYeas[i]) / ws.legislatorVotes[i]);
        rateSum += ws.yeaRate[i];
    }
    const float overallShare =
        static_cast<float>(static_cast<double>(totalYeas) / static_cast<double>(totalVotes));
    // The two means are quotients formed in double and, like every real of the
    // report that is not carried in double, written as singles.
    sinks.write({Sink::Console, Sink::Log}, statisticsFormat,
                {static_cast<float>(shareSum / r), static_cast<float>(rateSum / n), overallShare});
    return overallShare;
}

// A double-centred in place into B: element (a, b) at b * n + a becomes
// -(A(a, b) - m(a) - m(b) + the mean of the row means) / 2, m the row means. A is
// symmetric, so row a is read as column a.
void doubleCentre(int n, QuorixWorkspace& ws) {
    // Each row mean is its own sum in order, each column of B its own; the sum of
    // the means is taken afterwards in row order.
    const double reciprocalN = 1.0 / n;
    ws.pool.forEach(n, [&](int a, unsigned) {
        const float* column = ws.disagreement.data() + static_cast<size_t>(a) * n;
        double sum = 0.0;
        for (int b = 0; b < n; ++b) sum += column[b];
        ws.rowMeans[a] = static_cast<float>(sum * reciprocalN);
    });
    double meanSum = 0.0;
    for (int a = 0; a < n; ++a) meanSum += ws.rowMeans[a];
    const double grandMean = static_cast<float>(meanSum / n);
    ws.pool.forEach(n, [&](int b, unsigned) {
        float* column = ws.disagreement.data() + static_cast<size_t>(b) * n;
        const double mb = ws.rowMeans[b];
        for (int a = 0; a < n; ++a) {
            const double centredValue =
                static_cast<double>(column[a]) - ws.rowMeans[a] - mb + grandMean;
            column[a] = static_cast<float>(-0.5 * centredValue);
        }
    });
}

// The leading eigenvalues of B and S, each with its share of the absolute total
// and the running sum of the shares.
void eigenvalueTable(const std::vector<float>& eigenvalues, int n, const QuorixWorkspace& ws,
                     ReportSinks& sinks) {
    static const RecordFormat tableFormat = RecordFormat::parse("(I4,6F10.4)");
    const double reciprocalB = 1.0 / absoluteTotal(eigenvalues, n);
    const double reciprocalS = 1.0 / absoluteTotal(ws.productValues, n);
    double runningB = 0.0;
    double runningS = 0.0;
    const int rows = std::min(eigenvalueRows, n);
    for (int k = 1; k <= rows; ++k) {
        const float valueB = eigenvalues[n - k];
        const float valueS = ws.productValues[n - k];
        const float shareB = static_cast<float>(valueB * reciprocalB * 100.0);
        const float shareS = static_cast<float>(valueS * reciprocalS * 100.0);
        // The running shares are carried in double and written from the double.
        runningB += shareB;
        runningS += shareS;
        sinks.write({Sink::Log, Sink::Console}, tableFormat,
                    {k, valueB, shareB, runningB, valueS, shareS, runningS});
    }
}

}  // namespace

// quorix: votes (screened codes; any non-zero code is a vote cast) of n legislators
// on r roll calls -> eigenvalues (n, ascending) and eigenvectors (n x n, leading
// dimension n, cleared first) of the double-centred squared-disagreement table B.
// Reports the vote statistics, the error flags of the decompositions of S and B, and
// the 20 leading eigenvalues of both (n rows when there are fewer legislators).
void quorix(const VoteMatrix& votes, int n, int r, int d, std::vector<float>& eigenvalues,
            std::vector<float>& eigenvectors, ReportSinks& sinks, QuorixWorkspace& ws) {
    n = std::max(n, 0);
    r = std::max(r, 0);
    const float overallShare = voteStatistics(votes, n, r, ws, sinks);
    pairCounts(votes, n, r, ws.disagreement.data(), ws.pairs, ws.pool);
    doubleCentre(n, ws);

    // Two independent jobs, each on its own tables and work table: the eigenvalues
    // and vectors of B, the longest part of the start, and S with its eigenvalues
    // (S is only ever reported through them, and overwritten). With two workers or
    // more they run side by side, S's sums on the second worker alone. S is formed
    // from the votes centred on their roll call's yea share, a non-vote filled with
    // the yea share of all votes, block by block inside the pair tables. B's
    // decomposition is ssyev's, in steps: its reduction to tridiagonal form beside
    // S, then on all the workers the building of the reduction's orthogonal matrix
    // (its block updates shared out by columns), the tridiagonal iteration on one,
    // and the iteration's rotations of the vectors by row blocks. S's is one plain
    // ssyev call. The library's own threads are pinned to one (looked up here too,
    // for callers that are not a whole run), so calls side by side are independent.
    // The lines are written afterwards in the order S, B.
    lapackLibrary();
    eigenvalues.assign(static_cast<size_t>(n), 0.0f);
    eigenvectors.assign(static_cast<size_t>(n) * n, 0.0f);
    int infoS = 0;
    WorkerPool& productPool = ws.pool.size() > 1 ? ws.alone : ws.pool;
    ws.pool.forEach(2, [&](int job, unsigned) {
        if (job == 0) {
            ws.eigen.reduce(n, ws.disagreement.data(), std::max(n, 1), eigenvalues.data(),
                            eigenvectors.data(), std::max(n, 1));
        } else {
            pairSums(votes, n, r, CentredVotes{nullptr, ws.yeaShare.data(), overallShare},
                     ws.products.data(), ws.pairs, productPool);
            infoS = ws.productEigen.eigenvalues(n, ws.products.data(), std::max(n, 1),
                                                ws.productValues.data());
        }
    });
    const int infoB = ws.eigen.finish(
        ws.pool.size(), [&](int parts, auto&& body) { ws.pool.forEach(parts, body); });
    const int blocks = ws.eigen.rowBlocks(ws.pool.size());
    ws.pool.forEach(blocks,
                    [&](int block, unsigned worker) { ws.eigen.turnRows(block, blocks, worker); });
    writeRoutineLine(sinks, d, n, infoS);
    writeRoutineLine(sinks, d, n, infoB);

    eigenvalueTable(eigenvalues, n, ws, sinks);
}

// The driver's follow-up of quorix: coordinate k of legislator i is its entry in the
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
        for (int i = 0; i < n; ++i) coords.at(i, k) = tables.startEigenvector(i, column);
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
        for (int i = 0; i < n; ++i) coords.at(i, k) = -coords.at(i, k);
        float* column = tables.startEigenvectors.data() + static_cast<size_t>(n - 1 - k) * n;
        for (int i = 0; i < n; ++i) column[i] = -column[i];
    };
    if (s1 > 0.0f) flip(0);
    if (s2 < 0.0f) flip(1);

    tables.firstCoordCopy.assign(static_cast<size_t>(n), 0.0f);
    if (d >= 1)
        for (int i = 0; i < n; ++i) tables.firstCoordCopy[i] = coords.at(i, 0);

    // Means and cross-products, every partial sum stored single.
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(d) + 1);
    const double reciprocalN = 1.0 / n;
    for (int k = 0; k < d; ++k) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum = static_cast<float>(static_cast<double>(sum) + coords.at(i, k));
        items.emplace_back(static_cast<float>(sum * reciprocalN));
    }
    sinks.write(Sink::Console, meansFormat, items);
    for (int k = 0; k < d; ++k) {
        items.clear();
        items.emplace_back(k + 1);
        for (int l = 0; l < d; ++l) {
            float sum = 0.0f;
            for (int i = 0; i < n; ++i) {
                const double product = static_cast<double>(coords.at(i, k)) * coords.at(i, l);
                sum = static_cast<float>(sum + product);
            }
            items.emplace_back(sum);
        }
        sinks.write(Sink::Log, crossFormat, items);
    }
}

}  // namespace zelk
