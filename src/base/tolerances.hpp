// Thresholds that more than one pass applies, each with one name. A threshold that
// one routine alone uses is named beside that routine.
#pragma once

namespace zelk {

// Coordinates (or projections) closer than this are the same place: they share a
// rank, and a vote this close to its midpoint is not counted wrong in the final
// count.
inline constexpr float samePlaceTolerance = 0.00001f;

// The first candidate cut of a list lies this far below its first entry.
inline constexpr float firstCutOffset = 0.001f;

// The sentinel entry that closes a one-dimensional list lies this far above its
// last entry.
inline constexpr float sentinelOffset = 0.01f;

// Eigenvalues at or below this (in absolute value) are left out of a
// pseudo-inverse.
inline constexpr float pseudoInverseFloor = 0.0001f;

// Summed deviation of a pseudo-inverse times its matrix from the identity beyond
// which the inverse is reported.
inline constexpr float pseudoInverseTolerance = 0.01f;

}  // namespace zelk
