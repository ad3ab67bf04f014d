// The final stage of a run and its working tables: the results records, the closing
// fit lines and the closing time lines.
#pragma once

#include <vector>

#include "base/record_format.hpp"

namespace zelk {

class Run;
class LegislatorContext;

// Working tables of the results for n legislators, r roll calls, d dimensions and
// idChars identifier characters, built once per run by the driver.
struct ResultsWorkspace {
    ResultsWorkspace(int n, int r, int d, int idChars);

    std::vector<float> sorted;            // coordinate 1 in ascending order
    std::vector<int> who;                 // the legislator at each place of that order
    std::vector<float> rank, ownRank;     // ranks by place, and by legislator
    std::vector<int> yeas, nays, errors;  // per roll call
    std::vector<float> place, reduction;  // per roll call: the cutpoint's rank position
    std::vector<float> placeKeys;         // the rank positions in ascending order
    std::vector<int> byPlace;             // the roll call at each place of that order
    std::vector<Item> items;              // one record's items
};

// Ranks with ties: rank[k] is the mean of the 1-based places m whose sorted
// coordinate lies within 0.00001 of sorted[k].
void tiedRanks(const float* sorted, int n, float* rank);

// The rank position of a one-dimensional cutpoint among the sorted coordinates: the
// mean of the ranks on either side of it (rank 1 or rank n at the ends). A cutpoint
// equal to a coordinate takes that coordinate's rank on both sides.
float cutpointRankPosition(const float* sorted, const float* rank, int n, float cut);

// One-dimensional final stage, after the sharpening passes: the tallies, the ranks
// with ties, the legislator records by rank and in legislator order, the roll-call
// records in both orders and " L-PERMUTATIONS".
void oneDimensionalResults(Run& run, ResultsWorkspace& ws);

// Multi-dimensional final stage, after the region extent (which writes the
// legislator records): the final check, the orientation of the normals, the
// roll-call records and the two " MACHINE PREC. " lines.
void multiDimensionalResults(Run& run, LegislatorContext& legislators, ResultsWorkspace& ws);

// The two closing time lines, on the console, ZELK21 and ZELK23.
void closingLines(Run& run);

}  // namespace zelk
