#pragma once

namespace zelk {

class Run;
class LegislatorContext;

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
