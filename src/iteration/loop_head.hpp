// The head of the multi-dimensional loop, run before the loop and at the start of
// every iteration, before the roll-call pass.
#pragma once

#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"
#include "numeric/eigen.hpp"

namespace zelk {

// Before the loop: coordinate k of every legislator becomes its entry in the
// eigenvector of the k-th largest start eigenvalue (polarity flips included).
void restartConfiguration(SharedTables& tables);

// Iteration 1 only: centre every dimension, then scale so that the legislator
// farthest from the origin lies on the unit sphere. Writes " MAXIMUM SQUARED".
void normaliseConfiguration(LegislatorCoords& coords, int n, int d, ReportSinks& sinks);

// Working tables of the pseudo-inverse, allocated once per run.
class LoopHeadWorkspace {
  public:
    explicit LoopHeadWorkspace(int d);
    SymmetricEigen eigen;
    std::vector<float> cross, values, vectors, inverse;
};

// Every iteration: PseudoInverse = (X'X)+X' (dims x legislators, dimension fastest),
// eigen-directions of X'X with |w| <= 0.0001 left out; writes " INVERSE MATRIX ERROR"
// when the summed deviation of the inverse from the identity exceeds 0.01.
void invertConfiguration(const LegislatorCoords& coords, int n, int d, int iteration,
                         int nRollCalls, std::vector<float>& pseudoInverse, ReportSinks& sinks,
                         LoopHeadWorkspace& ws);

}  // namespace zelk
