// The table limits of a run, checked while the data are read and screened.
#pragma once

namespace zelk {

// Table limits of a run. Every table is sized from the data, never above these.
inline constexpr int maxLegislatorsRead = 1899;  // vote records that can be read
inline constexpr int maxLegislators = 1879;      // legislators kept by screening
inline constexpr int maxRollCalls = 21011;       // vote columns, and roll calls kept
inline constexpr int maxDims = 25;               // dimensions of the scaling space
inline constexpr int maxIdChars = 99;            // identifier characters per legislator

// The largest sharpening window a run may take: the permutation table holds the
// 5! = 120 orders of a window of 5 (twice over), and every sharpening workspace is
// sized for it. A run's own largest window (RunSettings::maxSharpenWindow) is 1 to
// this; 1 runs no sharpening pass, and the default is this limit.
inline constexpr int sharpenWindowLimit = 5;

// Capacity of the one-dimensional cutpoint routine's working tables.
inline constexpr int maxCutpointList = 21555;

}  // namespace zelk
