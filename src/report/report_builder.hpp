#pragma once
// `zelk report DIR`: the page data of a finished run, read through the finished-run reader,
// and the page written next to the run's report files.
#include <filesystem>
#include <string>

#include "io/key_tables.hpp"
#include "report/page_data.hpp"

namespace zelk::report {

// Name of the page in the run directory.
inline constexpr const char* reportPageName = "report.html";

struct ReportOptions {
    // Identifier columns (1-based, inclusive) that hold the party and the name; 0 when
    // not given.
    int partyFirst = 0, partyLast = 0;
    int nameFirst = 0, nameLast = 0;
    std::string title;          // the page's title; empty for the one the run gives
    std::filesystem::path out;  // the page; empty for report.html in the run directory
};

// Parses "a-b" (or a single column "a") of --party-columns into the options; throws
// io::InputError with a one-line message for anything else.
void parsePartyColumns(const std::string& text, ReportOptions& options);
// The same for --name-columns.
void parseNameColumns(const std::string& text, ReportOptions& options);

// The page's title: the one given, else the run's own title, else (a run imported
// under the default title) what the key tables tell: "116th House, 2 dimensions" for
// one congress and chamber of the archive's layout, else "votes.csv, 2 dimensions".
std::string pageTitle(const FinishedRun& run, const ReportOptions& options);

// The options an earlier page of the run was made with (its title and the
// identifier columns it took the party and the name from), so that a page written
// again after a bootstrap shows the same; the defaults for a page that does not
// record them. Throws nothing.
ReportOptions optionsOfPage(const std::filesystem::path& page);

// The page data of a run. The party of each legislator comes from its identifier
// columns when the options name them, else from the key table's party column, else
// every legislator is of the one party "all". Throws io::InputError for party
// columns beyond the identifier.
PageData buildPageData(const FinishedRun& run, const ReportOptions& options);

// Reads the run in `dir` and writes its page (through a temporary file, so that a
// failure leaves an earlier page as it was). Returns the path written. Throws
// RunError (exitBadInput) for a run that cannot be read, io::InputError for a key
// table that does not match it and RunError (exitOutput) for a page that cannot be
// written.
std::filesystem::path writeReport(const std::filesystem::path& dir, const ReportOptions& options);

}  // namespace zelk::report
