#pragma once
// `zelk report DIR [--party-columns a-b] [--name-columns a-b] [--title TEXT]
// [--out FILE.html] [--force]`: the HTML report of a finished run.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <ostream>
#include <string>

namespace zelk::cli {

struct ReportArgs {
    std::string dir = ".";
    std::string partyColumns, nameColumns;
    std::string title;
    std::string out;
    bool force = false;
};

// Adds the subcommand to `app`; its arguments land in `args`.
CLI::App* addReportCommand(CLI::App& app, ReportArgs& args);

// Writes the page; returns the exit status (0, 1 for an unreadable run or a bad
// option, 4 for a page that cannot be written), with one line on `err` on failure
// and the page's path on `out` on success.
int runReportCommand(const ReportArgs& args, std::ostream& out, std::ostream& err);

// After a command that changed the run in `dir` (a bootstrap): writes its
// report.html again, with the options the page was made with, when there is one
// that zelk wrote; says so on `out`. A page that cannot be made again is left as it was, and why is
// said on `out`: the command that changed the run has succeeded.
void refreshReport(const std::filesystem::path& dir, std::ostream& out);

}  // namespace zelk::cli
