// The settings of a run as read from the control file at set-up.
#pragma once

#include <string>

#include "base/limits.hpp"

namespace zelk {

// The control file as applied (after the defaults of line 3).
struct RunSettings {
    std::string voteFileName;  // line 1, 64 characters
    std::string title;         // line 2, 64 characters
    int nDims = 0;
    int nRollCalls = 0;  // vote columns per record as read
    int nIterations = 0;
    int nIdChars = 0;
    int polarityLegislator1 = 1;
    int polarityLegislator2 = 1;
    int minVotes = 10;
    float minorityCutoff = 0.005f;
    int maxSharpenWindow = sharpenWindowLimit;  // one dimension: the last sharpening window
    std::string voteRecordFormat;               // line 4, 64 characters
    std::string legislatorRecordFormat;         // line 5, 64 characters
};

}  // namespace zelk
