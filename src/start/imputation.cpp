// The imputation of missing votes from the nearest neighbours on the start
// eigenvectors, once, before trelm.
#include "start/imputation.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "base/rsort.hpp"

namespace zelk {

namespace {

// The neighbours examined per non-vote, and from which neighbour on the walk may stop.
constexpr int maxNeighbours = 10;
constexpr int firstStop = 6;

// Imputed vote of one non-vote: walks the neighbours nearest first (order[0] is
// normally the legislator himself) over at most ten of them and at most n; a
// neighbour with a vote counts it, and from the sixth neighbour on the walk ends
// once two votes have been seen. 1 when the yeas are at least the nays, else 6.
int32_t neighbourVote(const VoteMatrix& votes, const int* order, int n, int rollCall) {
    int seen = 0;
    int yeas = 0;
    int nays = 0;
    const int last = std::min(maxNeighbours, n);
    for (int m = 1; m <= last; ++m) {
        const int32_t code = votes.code(order[m - 1], rollCall);
        if (code == vote::none) continue;
        ++seen;
        if (code == vote::yea) ++yeas;
        if (code == vote::nay) ++nays;
        if (m >= firstStop && seen >= 2) break;
    }
    return yeas >= nays ? vote::yea : vote::nay;
}

// Legislator i's row of the imputed table into out (r codes), with the distance and
// order tables of the worker; returns its number of non-votes.
int imputeRow(const SharedTables& tables, int i, int n, int r, int8_t* out, float* distance,
              int* order) {
    const VoteMatrix& votes = tables.votes;
    const int first = n - 1;   // eigenvector of the largest eigenvalue
    const int second = n - 2;  // and of the second largest (none when n is 1)
    const int32_t* codes = votes.row(i);
    for (int j = 0; j < r; ++j) out[j] = static_cast<int8_t>(vote::lineCode(codes[j]));
    if (std::find(codes, codes + r, vote::none) == codes + r) return 0;

    const double xi = tables.startEigenvector(i, first);
    const double yi = second >= 0 ? tables.startEigenvector(i, second) : 0.0;
    for (int k = 0; k < n; ++k) {
        const double dx = xi - tables.startEigenvector(k, first);
        const double dy = second >= 0 ? yi - tables.startEigenvector(k, second) : 0.0;
        distance[k] = static_cast<float>(dx * dx + dy * dy);
    }
    std::iota(order, order + n, 0);
    rsort(distance, n, order);

    int nonVotes = 0;
    for (int j = 0; j < r; ++j) {
        if (codes[j] != vote::none) continue;
        ++nonVotes;
        out[j] = static_cast<int8_t>(neighbourVote(votes, order, n, j));
    }
    return nonVotes;
}

}  // namespace

ImputationWorkspace::ImputationWorkspace(int n, unsigned workers, ThreadNotice* notice)
    : nonVotes(static_cast<size_t>(std::max(n, 0))), pool(std::max(workers, 1u), notice) {
    for (unsigned w = 0; w < pool.size(); ++w) {
        distance.emplace_back(static_cast<size_t>(std::max(n, 0)));
        order.emplace_back(static_cast<size_t>(std::max(n, 0)));
    }
}

// Missing-vote imputation: imputed (n x r, row length r) = the screened votes with
// every 0 replaced by neighbourVote, the neighbours of a legislator ordered once by
// the squared distance on the eigenvectors of the two largest start eigenvalues,
// sorted with rsort (equal distances in the order it leaves them). Returns the
// number of 0 cells and writes " TOTAL NONMISSING AND MISSING OBSERVATIONS".
int imputeMissingVotes(const SharedTables& tables, std::vector<int8_t>& imputed, ReportSinks& sinks,
                       ImputationWorkspace& ws) {
    static const RecordFormat format =
        RecordFormat::parse("(' TOTAL NONMISSING AND MISSING OBSERVATIONS',2I8)");
    const int n = std::max(tables.nLegislators, 0);
    const int r = std::max(tables.nRollCalls, 0);
    imputed.resize(static_cast<size_t>(n) * r);

    // Each legislator's row and count are its own; the counts are added in order.
    ws.pool.forEach(n, [&](int i, unsigned worker) {
        ws.nonVotes[i] = imputeRow(tables, i, n, r, imputed.data() + static_cast<size_t>(i) * r,
                                   ws.distance[worker].data(), ws.order[worker].data());
    });
    int nonVotes = 0;
    for (int i = 0; i < n; ++i) nonVotes += ws.nonVotes[i];

    sinks.write({Sink::Log, Sink::Console}, format,
                {static_cast<int>(static_cast<int64_t>(n) * r - nonVotes), nonVotes});
    return nonVotes;
}

}  // namespace zelk
