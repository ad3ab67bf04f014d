#pragma once

namespace zelk {

class Run;
class LegislatorContext;

// Ranks with ties: rank[k] is the mean of the 1-based places m whose sorted
// coordinate lies within 0.00001 of sorted[k].
void tiedRanks(const float* sorted, int n, float* rank);

// The rank position of a one-dimensional cutpoint among the sorted coordinates: the
// mean of the ranks on either side of it (rank 1 or rank n at the ends). A cutpoint
// equal to a coordinate takes that coordinate's rank on both sides.
float cutpointRankPosition(const float* sorted, const float* rank, int n, float cut);

// One-dimensional final stage: the sharpening passes with their " SHARPEN       "
// lines, the tallies, the ranks with ties, the legislator records by rank and in
// legislator order, the roll-call records in both orders and " L-PERMUTATIONS".
void oneDimensionalResults(Run& run);

// Multi-dimensional final stage: the region extent with the legislator records, the
// final check, the orientation of the normals, the roll-call records and the two
// " MACHINE PREC. " lines.
void multiDimensionalResults(Run& run, LegislatorContext& legislators);

// The two closing time lines, on the console, ZELK21 and ZELK23.
void closingLines(Run& run);

}  // namespace zelk
