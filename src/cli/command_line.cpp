#include "cli/command_line.hpp"

#include <iostream>

#include "cli/report_command.hpp"

namespace zelk::cli {

int commandLine(int argc, char** argv) {
    CLI::App app{
        "zelk scales roll-call votes. With no arguments it is the batch run on "
        "ZELKSTRT_2006.DAT in the working directory.",
        "zelk"};
    app.require_subcommand(1);
    ReportArgs reportArgs;
    CLI::App* report = addReportCommand(app, reportArgs);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 1;
    }
    if (report->parsed()) return runReportCommand(reportArgs, std::cout, std::cerr);
    return 1;
}

}  // namespace zelk::cli
