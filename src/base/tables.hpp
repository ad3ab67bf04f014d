// The shared tables of a run (votes, configuration, planes, error flags) that every
// pass reads or writes, sized once after screening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/vote_codes.hpp"

namespace zelk {

// Indices are 0-based in the code: legislator i in 0..n-1, roll call j in 0..r-1.
// Report lines that show an index show it 1-based.

// Vote codes (legislators by roll calls) with the legislators' identifiers. Rows
// keep the order of the vote file and columns the order of the vote columns;
// screening compacts the kept rows and columns to the front of the table. After
// screening a kept cell holds vote::yea, vote::nay or vote::none (base/vote_codes.hpp).
struct VoteMatrix {
    int stride = 0;   // columns per row: the vote columns per record as read
    int idChars = 0;  // identifier characters per row
    std::vector<int32_t> codes;
    std::vector<char> identifiers;
    // Per kept roll call: its column in the vote file (1-based), yeas, nays.
    std::vector<int32_t> rollCallSource, yeaCount, nayCount;
    // Per kept legislator: its record in the vote file (1-based).
    std::vector<int32_t> legislatorSource;

    int32_t code(int i, int j) const { return codes[static_cast<size_t>(i) * stride + j]; }
    int32_t& code(int i, int j) { return codes[static_cast<size_t>(i) * stride + j]; }
    const int32_t* row(int i) const { return codes.data() + static_cast<size_t>(i) * stride; }
    int32_t* row(int i) { return codes.data() + static_cast<size_t>(i) * stride; }
    const char* identifier(int i) const {
        return identifiers.data() + static_cast<size_t>(i) * idChars;
    }
    char* identifier(int i) { return identifiers.data() + static_cast<size_t>(i) * idChars; }
};

// One point of nDims reals per legislator, rows contiguous.
struct LegislatorCoords {
    int dims = 0;
    std::vector<float> x;

    float* row(int i) { return x.data() + static_cast<size_t>(i) * dims; }
    const float* row(int i) const { return x.data() + static_cast<size_t>(i) * dims; }
    float& at(int i, int k) { return x[static_cast<size_t>(i) * dims + k]; }
    float at(int i, int k) const { return x[static_cast<size_t>(i) * dims + k]; }
};

// Per roll call: a unit normal, a midpoint, the vote predicted below and above the
// midpoint (vote::yea or vote::nay), and the normal as it stood after the previous
// roll-call pass.
struct RollCallPlanes {
    int dims = 0;
    std::vector<float> normal, previousNormal;
    std::vector<float> midpoint;
    std::vector<int> codeBelow, codeAbove;

    float* normalRow(int j) { return normal.data() + static_cast<size_t>(j) * dims; }
    const float* normalRow(int j) const { return normal.data() + static_cast<size_t>(j) * dims; }
    float* previousRow(int j) { return previousNormal.data() + static_cast<size_t>(j) * dims; }
    const float* previousRow(int j) const {
        return previousNormal.data() + static_cast<size_t>(j) * dims;
    }
};

// A table of 0/1 error flags addressed by (row l, item s), as the cutpoint routine
// writes it: the shared error matrix (legislators by roll calls), its transpose, or
// one column of a caller's own (colStride 0).
struct FlagTable {
    uint8_t* data = nullptr;
    ptrdiff_t rowStride = 0;
    ptrdiff_t colStride = 0;
    uint8_t& at(int l, int s) const { return data[l * rowStride + s * colStride]; }
};

// 0/1 flags, legislators by roll calls: 1 where the vote is misclassified.
struct ErrorMatrix {
    int rollCalls = 0;  // row length
    std::vector<uint8_t> flags;

    uint8_t& at(int i, int j) { return flags[static_cast<size_t>(i) * rollCalls + j]; }
    uint8_t at(int i, int j) const { return flags[static_cast<size_t>(i) * rollCalls + j]; }
    uint8_t* row(int i) { return flags.data() + static_cast<size_t>(i) * rollCalls; }
    FlagTable byLegislatorAndRollCall() { return {flags.data(), rollCalls, 1}; }
    long long total(int n, int r) const {
        long long t = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < r; ++j) t += flags[static_cast<size_t>(i) * rollCalls + j];
        return t;
    }
};

// Per legislator: misclassified and recorded votes.
struct ErrorTally {
    std::vector<int> legislatorErrors, legislatorVotes;
};

// The one-dimensional cutpoints of the trelm pass and their side codes.
struct LineCutpoints {
    std::vector<float> lineCutpoint;
    std::vector<int> codeBelow, codeAbove;
};

// The shared tables of a run and the counts in use. Sized from the data, once.
struct SharedTables {
    int nLegislators = 0;  // rows in use (records read, then kept)
    int nRollCalls = 0;    // columns in use (as read, then kept)
    int nDims = 0;

    VoteMatrix votes;
    LegislatorCoords coords;
    RollCallPlanes planes;
    ErrorMatrix errors;
    ErrorTally tally;
    LineCutpoints line;

    // Starting configuration: eigenvalues ascending, eigenvectors as columns
    // (column-major, leading dimension nLegislators).
    std::vector<float> startEigenvalues;
    std::vector<float> startEigenvectors;
    std::vector<float> firstCoordCopy;
    float startEigenvector(int row, int col) const {
        return startEigenvectors[static_cast<size_t>(col) * nLegislators + row];
    }

    // Votes with every non-vote replaced by the neighbours' majority: 1 yea, 6 nay,
    // 9 for a recorded code that is neither (counted nowhere), one byte a cell,
    // legislators by roll calls with row length nRollCalls.
    std::vector<int8_t> imputedVotes;
    // (X'X)+X' of the configuration: dims x legislators, dimension fastest.
    std::vector<float> pseudoInverse;
    // (N'N)+N' of the normals: dims x roll calls, dimension fastest.
    std::vector<float> normalPseudoInverse;

    int iteration = 0;
    int minorityTotal = 0;
    int nonVoteCount = 0;
    int lastRollCallVoteTotal = 0;  // vote total of the last roll-call pass
};

}  // namespace zelk
