#pragma once
// What the HTML report of a finished run shows, in the form the page draws it
// from: one value per field the page names, nothing computed in the browser but
// histograms and geometry. Built from a run directory by buildPageData
// (report_builder.hpp); written into the page as JSON by pageJson.
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::report {

// One fit line of the run summary: a roll-call or legislator pass of one
// iteration, a sharpening pass, or a closing line.
struct FitLine {
    std::string pass;   // "ROLL CALLS", "LEGISLATORS", "SHARPEN", "MACHINE PREC.", ...
    int iteration = 0;  // 0 for the closing lines
    int64_t errors = 0, votes = 0;
    double classification = 0;  // 1 - errors / votes
    double apre = 0;            // NaN where the line gives none
};

struct Party {
    std::string label;   // the party field as read, or "all" when there is none
    int count = 0;       // kept legislators of this party
    std::string colour;  // "#rrggbb"
    std::string shape;   // "circle", "square", "triangle", "diamond", ...
};

struct Legislator {
    std::string id;              // the identifier characters, trailing blanks removed
    std::string name;            // from the key table; empty when there is none
    int party = 0;               // index into PageData::parties
    std::vector<double> coords;  // one per dimension; in one dimension the rank
    int errors = 0, votes = 0;
    double rate = 0;  // classified fraction
    // With a bootstrap of the run: the 2.5 % and 97.5 % percentiles of each
    // coordinate (in one dimension of the rank), NaN where there are none, and the
    // number of replicates the legislator appears in.
    std::vector<double> low, high;
    int replicates = 0;
};

struct RollCall {
    std::string id;  // the user's roll-call id, or the vote-file column number
    int yeas = 0, nays = 0, errors = 0;
    double pre = 0;
    // Several dimensions: the plane n . x = midpoint, yeas where the code on that
    // side is 1. One dimension: the cutpoint's rank position.
    double midpoint = 0;
    std::vector<double> normal;
    int codeBelow = 0, codeAbove = 0;
};

struct Dropped {
    std::string id;
    std::string reason;
};

struct PageData {
    std::string title;  // control line 2
    std::string date;   // the run header
    std::string seed;   // as the summary reports it
    // The control file as applied, by name, in its order.
    std::vector<std::pair<std::string, std::string>> settings;
    int dims = 0;
    int legislatorsRead = 0, legislatorsKept = 0, rollCallsRead = 0, rollCallsKept = 0;
    std::vector<Dropped> droppedLegislators, droppedRollCalls;
    std::vector<FitLine> fit;         // per pass, in run order
    std::vector<FitLine> finalFit;    // the closing fit lines
    std::vector<double> eigenvalues;  // the leading eigenvalues of the start, largest first
    std::string partySource;          // where the party field came from
    std::vector<Party> parties;
    std::vector<Legislator> legislators;  // the kept ones, in legislator order
    std::vector<RollCall> rollCalls;      // the kept ones, in roll-call order
    // A bootstrap of this run, when the directory holds one: its replicates and
    // how many of them failed. Without one the page shows no intervals.
    bool bootstrap = false;
    int bootstrapReplicates = 0, bootstrapFailed = 0;
};

// Groups the legislators by party label (parties in order of size, ties by
// label) and gives each party a colour and a marker shape from a palette that
// readers with a colour-vision deficiency can tell apart. Parties beyond the
// palette share one grey "other" entry. `labels` holds one label per legislator;
// an empty vector gives every legislator the one party "all".
void assignParties(PageData& page, const std::vector<std::string>& labels);

// The page data as one JSON object; strings are escaped for a <script> element
// (no "</"), bytes that are not UTF-8 become U+FFFD, numbers that are not finite
// become null.
std::string pageJson(const PageData& page);

// The whole self-contained page: the template with the data embedded.
std::string renderPage(const PageData& page);

}  // namespace zelk::report
