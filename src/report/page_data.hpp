#pragma once
// What the HTML report of a finished run shows, in the form the page draws it
// from: one value per field the page names, nothing computed in the browser but
// histograms and geometry. Built from a run directory by buildPageData
// (report_builder.hpp); written into the page as JSON by pageJson.
#include <cstdint>
#include <string>
#include <string_view>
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
    std::string label;   // the party's name where known, else the field as read, or "all"
    std::string code;    // the code the name was found for; empty when the label is the field
    int count = 0;       // kept legislators of this party
    std::string colour;  // "#rrggbb"
    std::string shape;   // "circle", "square", "triangle", "diamond", ...
};

struct Legislator {
    std::string id;               // the identifier characters, trailing blanks removed
    std::string name;             // from the key table; empty when there is none
    std::string state, district;  // from the key table; empty when it has none
    int party = 0;                // index into PageData::parties
    std::vector<double> coords;   // one per dimension; in one dimension the rank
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
    // What the roll-call key table tells of the vote, where it has these columns.
    std::string date, bill, question, description;
};

struct Dropped {
    std::string id;
    std::string reason;
};

struct PageData {
    std::string title;  // the page's title (see pageTitle)
    std::string date;   // the run header, as readableDate gives it
    std::string seed;   // as the summary reports it
    // The control file as applied, by name, in its order; the record formats apart,
    // for readers who look for them.
    std::vector<std::pair<std::string, std::string>> settings, formats;
    // How the page was made (the report options), so that it can be made again the
    // same way when the run gains a bootstrap.
    std::vector<std::pair<std::string, std::string>> made;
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
// label) and gives each party a colour and a marker shape that readers with a
// colour-vision deficiency can tell apart, the same for the same party on every
// page: Democrats blue circles, Republicans red squares, independents green
// triangles (by name or by the archive's codes 100, 200 and 328), every other party
// the palette entry its name hashes to, or the next one free on the page. Parties
// beyond the palette share one grey "other" entry. `labels` holds one label per
// legislator; an empty vector gives every legislator the one party "all". A label
// that is one of the archive's codes 100, 200 or 328 is shown by its name.
void assignParties(PageData& page, const std::vector<std::string>& labels);

// "07 MARCH     2006  14.05.09.37." (the run header) as "7 March 2006, 14:05:09";
// a header in any other form as it is, blanks trimmed.
std::string readableDate(const std::string& header);

// The ordinal of a congress, "116th".
std::string ordinal(const std::string& number);

// A number as the page prints it: `decimals` places, and never "-0.000".
std::string fixedDecimals(double v, int decimals);

// The page data as one JSON object; strings are escaped for a <script> element
// (no "</"), bytes that are not UTF-8 become U+FFFD, numbers that are not finite
// become null.
std::string pageJson(const PageData& page);

// Text for an HTML element: the markup characters as entities, control characters
// as blanks, bytes that are not UTF-8 as U+FFFD.
std::string htmlText(std::string_view text);

// The whole self-contained page: the template with the title and the data embedded.
std::string renderPage(const PageData& page);

}  // namespace zelk::report
