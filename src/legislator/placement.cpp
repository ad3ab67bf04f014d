// qnvxi: one legislator placed by line searches against the fixed planes, in every
// legislator pass.
#include "legislator/placement.hpp"

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

// A sweep steps each coordinate's line towards this value.
constexpr float sweepTarget = 0.01f;
// Sweeps stop once the point moves by at most this (squared) between two of them.
constexpr float sweepStill = 0.000001f;

}  // namespace

PlacementWorkspace::PlacementWorkspace(int nRollCalls, int nDims)
    : line(nRollCalls),
      entry(static_cast<size_t>(nDims)),
      t1(static_cast<size_t>(nDims)),
      t2(static_cast<size_t>(nDims)),
      first(static_cast<size_t>(nDims)),
      newPoint(static_cast<size_t>(nDims)),
      meanCorrected(static_cast<size_t>(nDims)),
      sweepPoint(static_cast<size_t>(maxSweeps) * nDims),
      sweepErrors(static_cast<size_t>(maxSweeps) * nDims) {}

namespace {

// The line searches of one placement and the state they share: the line's two
// points t1 and t2 in the workspace, the legislator's point, which follows every
// search, and the errors of the last search.
struct LineSearches {
    const PlaneSet& set;
    const int32_t* votes;
    float* point;
    PlacementWorkspace& ws;
    int d;
    int lastErrors = 0;

    // One line search from t1 towards t2; the legislator moves to its result.
    int search() {
        float* t1 = ws.t1.data();
        float* t2 = ws.t2.data();
        const Chord chord = chordParameters(t1, t2, d);
        lastErrors =
            qnvxixj(set, votes, t1, t2, chord, ws.newPoint.data(), ws.meanCorrected.data(), ws.line)
                .errors;
        ++ws.searches;
        std::copy(ws.newPoint.data(), ws.newPoint.data() + d, point);
        return lastErrors;
    }

    void restartLineAt(const float* p) {
        std::copy(p, p + d, ws.t1.data());
        std::copy(p, p + d, ws.t2.data());
    }

    // Sweeps along each coordinate from the start, up to maxSweeps of them, until the
    // point stands still or the error counts repeat; true when a search leaves no
    // error.
    bool sweep() {
        float* t1 = ws.t1.data();
        float* t2 = ws.t2.data();
        for (int s = 0; s < maxSweeps; ++s) {
            int* errors = ws.sweepErrors.data() + static_cast<size_t>(s) * d;
            for (int k = 0; k < d; ++k) {
                std::copy(t1, t1 + d, t2);
                t2[k] = sweepTarget;
                errors[k] = search();
                if (errors[k] == 0) return true;
                restartLineAt(point);
            }
            float* here = ws.sweepPoint.data() + static_cast<size_t>(s) * d;
            std::copy(point, point + d, here);
            if (s == 0) continue;
            const float* before = here - d;
            double change = 0.0;
            for (int k = 0; k < d; ++k) {
                const double delta = static_cast<double>(here[k]) - before[k];
                change += delta * delta;
            }
            if (change <= static_cast<double>(sweepStill)) break;
            if (s >= 5 && std::equal(errors, errors + d, errors - d)) break;
        }
        return false;
    }

    // The searches of both starts (the origin, then the entry point): five cycles of
    // sweeps, each closed by a search towards the mean of the corrected points of the
    // votes still wrong; after the second start, the line through the results of the
    // two. Returns as soon as a search leaves no error.
    void run() {
        float* t1 = ws.t1.data();
        float* t2 = ws.t2.data();
        for (int start = 0; start < 2; ++start) {
            if (start == 0) {
                std::fill(t1, t1 + d, 0.0f);
                std::fill(t2, t2 + d, 0.0f);
            } else {
                restartLineAt(ws.entry.data());
            }
            for (int cycle = 0; cycle < 5; ++cycle) {
                if (sweep()) return;
                std::copy(point, point + d, t1);
                std::copy(ws.meanCorrected.data(), ws.meanCorrected.data() + d, t2);
                search();
                if (start == 0) std::copy(point, point + d, ws.first.data());
                if (lastErrors == 0) return;
                restartLineAt(point);
            }
            if (start == 1) {
                std::copy(point, point + d, t1);
                std::copy(ws.first.begin(), ws.first.end(), t2);
                search();
            }
        }
    }
};

}  // namespace

PlacementResult qnvxi(const PlaneSet& set, const int32_t* votes, float* point, uint8_t* errorRow,
                      PlacementWorkspace& ws) {
    const int d = set.nDims;
    ws.searches = 0;
    ws.line.forget();
    std::copy(point, point + d, ws.entry.data());
    LineSearches searches{set, votes, point, ws, d};
    searches.run();
    const int lastErrors = searches.lastErrors;

    double squared = 0.0;
    for (int k = 0; k < d; ++k) squared += static_cast<double>(point[k]) * point[k];
    if (squared > 1.0) {
        const float length = static_cast<float>(std::sqrt(squared));
        const double reciprocal = 1.0 / static_cast<double>(length);
        for (int k = 0; k < d; ++k) point[k] = static_cast<float>(point[k] * reciprocal);
    }

    PlacementResult result;
    result.errors = lastErrors;
    result.recount = flagWrongVotes(set, votes, point, errorRow, result.votes);
    return result;
}

}  // namespace zelk
