// The table limits of a run, checked while the data are read and screened.
#pragma once

namespace zelk {

// Table limits of a run. Every table is sized from the data, never above these.
inline constexpr int maxLegislatorsRead = 1899;  // vote records that can be read
inline constexpr int maxLegislators = 1879;      // legislators kept by screening
inline constexpr int maxRollCalls = 21011;       // vote columns, and roll calls kept
inline constexpr int maxDims = 25;               // dimensions of the scaling space
inline constexpr int maxIdChars = 99;            // identifier characters per legislator

// Capacity of the one-dimensional cutpoint routine's working tables.
inline constexpr int maxCutpointList = 21555;

}  // namespace zelk
