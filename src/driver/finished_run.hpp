#pragma once
// The finished run: everything a run left in its directory, as one plain value,
// read beside the code that writes it. It reads the control file echo, the three
// report files and the vote file, and works out which legislators and roll calls
// screening dropped by the run's own screening rules. Every front end (export, the
// HTML report, the bootstrap, the R and Python packages) reads runs through it; the
// io layer adds the key tables of an imported run (io/key_tables.hpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/settings.hpp"

namespace zelk {

// One legislator of the vote file, kept or dropped.
struct RunLegislator {
    int row = 0;                     // record number in the vote file, 1-based
    std::string code;                // identifier characters of the record, trailing blanks removed
    std::vector<std::string> key;    // the key table's user columns for this row (io fills them)
    int yeasRead = 0, naysRead = 0;  // as screening counted them on the table as read
    bool kept = false;
    std::string dropReason;  // why screening dropped it (empty when kept)

    // Kept legislators only.
    int number = 0;  // ordinal among the kept, 1-based (the polarity ordinals count these)
    int errors = 0, votes = 0;
    float classified = 0.0f;  // (votes - errors) / votes as the results file shows it
    // Multi-dimensional mode.
    float reach = 0.0f;         // region extent
    std::vector<float> coords;  // nDims coordinates
    // One-dimensional mode.
    int position = 0;  // place in the order by rank, 1-based
    float rank = 0.0f;
};

// One roll call (vote column) of the vote file, kept or dropped.
struct RunRollCall {
    int column = 0;                // vote column in the vote file, 1-based
    std::vector<std::string> key;  // the key table's user columns for this column
    int yeasRead = 0, naysRead = 0;
    bool kept = false;
    std::string dropReason;

    // Kept roll calls only.
    int number = 0;  // ordinal among the kept, 1-based
    int yeas = 0, nays = 0, errors = 0;
    float pre = 0.0f;  // proportional reduction of error
    int codeBelow = 0, codeAbove = 0;
    // Multi-dimensional mode.
    int below = 0, above = 0;  // legislators on either side of the plane
    float midpoint = 0.0f;
    std::vector<float> normal;
    // One-dimensional mode.
    float rankPosition = 0.0f;  // place of the cutpoint among the legislators' ranks
};

// One fit line of the run summary.
struct PassFit {
    enum class Kind { RollCalls, Legislators, Sharpen };
    Kind kind = Kind::RollCalls;
    int pass = 0;  // iteration (multi-dimensional), half-step (trelm) or window (sharpening)
    int errors = 0, votes = 0;
    float errorFraction = 0.0f, correctFraction = 0.0f, pre = 0.0f;  // not on sharpening lines
    float change = 0.0f;  // roll-call lines, multi-dimensional: change of the normals
    float r = 0.0f;       // legislator lines: correlation with the previous configuration
    // Roll-call lines, one-dimensional: the best of two cutpoints.
    int bestErrors = 0;
    float bestCorrect = 0.0f, bestPre = 0.0f;
};

struct FinalFit {
    int errors = 0, votes = 0;
    float errorFraction = 0.0f, correctFraction = 0.0f, pre = 0.0f;
    // Multi-dimensional mode: mean and standard deviation of the region extent.
    float meanReach = 0.0f, sdReach = 0.0f;
};

// One row of the eigenvalue table of the starting configuration.
struct EigenRow {
    int k = 0;
    float doubleCentred = 0, doubleCentredShare = 0, doubleCentredCumulative = 0;
    float agreement = 0, agreementShare = 0, agreementCumulative = 0;
};

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct FinishedRun {
    std::filesystem::path dir;
    RunSettings settings;  // as applied (the echo in the run summary)
    // The five lines of the control file beside the report files, as a run reads them
    // (first 64 characters, padded); empty when the directory has no control file.
    std::vector<std::string> controlLines;
    std::string title;     // the title line, trailing blanks removed
    std::string voteFile;  // the vote file name, trailing blanks removed
    int64_t seed = 0;
    std::string date;  // the header line, leading blank removed
    TimeOfDay start, end;
    int secondsElapsed = 0;  // end - start, wall clock

    int legislatorsRead = 0, legislatorsKept = 0;
    int rollCallsRead = 0, rollCallsKept = 0;

    // Every legislator of the vote file in input order, and every vote column.
    std::vector<RunLegislator> legislators;
    std::vector<RunRollCall> rollCalls;
    // The user columns of the key tables (empty when the run has none).
    std::vector<std::string> legislatorKeyColumns, rollCallKeyColumns;

    std::vector<PassFit> passes;  // in the order of the run summary
    FinalFit final;
    std::vector<EigenRow> eigenvalues;
    int notEqualWarnings = 0;  // " HEY THESE ARE NOT EQUAL!" lines

    // The run digest: one hash of the control file, the vote file and the three
    // report files as they are now (16 hexadecimal digits). Results that name it
    // belong to this run and no other.
    std::string digest;
    // Whether the run left its digest file (runDigestName); when it did, every file
    // was checked against it.
    bool digestStored = false;

    bool oneDimensional() const { return settings.nDims == 1; }
};

// The file in which a run that ends normally keeps the hash of each of its files
// (control file, vote file, the three report files) and the run digest. A run
// removes it first, so that a run that does not finish leaves none.
inline constexpr const char* runDigestName = "ZELK.DIGEST";

// FNV-1a (64 bits) of a file's bytes, 16 hexadecimal digits. Throws RunError
// (exitBadInput) when the file cannot be read.
std::string fileHash(const std::filesystem::path& file);

// Removes the digest file of `dir` (a run is starting there).
void removeRunDigest(const std::filesystem::path& dir);
// Writes the digest file of the run that ended normally in `dir` with the vote file
// `voteFile` (as line 1 of its control file names it). Throws RunError (exitOutput).
void writeRunDigest(const std::filesystem::path& dir, const std::string& voteFile);

// Reads the finished run in `dir` (the key tables are left empty). Throws RunError
// (exitBadInput) naming the file and line for a run that is missing, stopped before
// its end, or whose vote file no longer gives the counts the run reported, and naming
// the file when one of them has changed since the run wrote its digest file.
FinishedRun readFinishedRun(const std::filesystem::path& dir);

// The records of a results file after its header line (the header carries the date
// and time of the run, the records its figures): two runs with equal records gave
// the same results. Throws RunError (exitBadInput) when the file cannot be read.
std::string resultRecords(const std::filesystem::path& file);

}  // namespace zelk
