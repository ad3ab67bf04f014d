#pragma once
// `zelk report DIR [--party-columns a-b] [--out FILE.html] [--force]`: the HTML report of a
// finished run.
#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

namespace zelk::cli {

struct ReportArgs {
    std::string dir = ".";
    std::string partyColumns;
    std::string out;
    bool force = false;
};

// Adds the subcommand to `app`; its arguments land in `args`.
CLI::App* addReportCommand(CLI::App& app, ReportArgs& args);

// Writes the page; returns the exit status (0, 1 for an unreadable run or a bad
// option, 4 for a page that cannot be written), with one line on `err` on failure
// and the page's path on `out` on success.
int runReportCommand(const ReportArgs& args, std::ostream& out, std::ostream& err);

}  // namespace zelk::cli
