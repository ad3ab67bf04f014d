/*
 * Declares the report subcommand, runs it, and remakes an existing page after another command has
 * changed the run. Parsing fills a ReportArgs, which runReportCommand() turns into report options,
 * checks against the files already present and passes to the page writer. refreshReport() takes
 * its options from the old page instead, and reports failure as a note rather than a status.
 */
#include "cli/report_command.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/output_files.hpp"
#include "io/csv.hpp"
#include "report/report_builder.hpp"

namespace zelk::cli {

// CLI11 keeps references to the fields of `args` and writes to them while parsing, so `args` must
// outlive the parse. A field whose option is not given keeps its initial value, "." for DIR. The
// returned pointer belongs to `app`.
CLI::App* addReportCommand(CLI::App& app, ReportArgs& args) {
    CLI::App* cmd = app.add_subcommand(
        "report",
        "write report.html, one self-contained HTML page of the finished run in DIR (it "
        "needs no network): settings and counts, fit per pass, the map of the legislators "
        "by party with the cutting line of any roll call (the rank order in one "
        "dimension), zoom, search and SVG/PNG download of the map, bootstrap intervals "
        "when the run has a bootstrap, the eigenvalues of the start, the distributions of "
        "PRE, classification and cutting-line angles. zelk bootstrap writes the page "
        "again when DIR holds one");
    cmd->add_option("DIR", args.dir, "the run directory (default .)");
    cmd->add_option("--party-columns", args.partyColumns,
                    "identifier columns a-b (1-based) that hold the party, for instance 11-13; "
                    "without it the party column of the key table, else one colour");
    cmd->add_option("--name-columns", args.nameColumns,
                    "identifier columns a-b (1-based) that hold the name, for instance 15-36; "
                    "without it the name column of the key table");
    cmd->add_option("--title", args.title,
                    "the page's title (default: the run's title; for a run imported under the "
                    "default title what the key tables tell, e.g. \"116th House, 2 "
                    "dimensions\")");
    cmd->add_option("--out", args.out,
                    "write the page here instead of DIR/report.html: a name ending in .html, "
                    "never a file of the run");
    cmd->add_flag("--force", args.force,
                  "replace a DIR/report.html that zelk did not write, or write --out under a "
                  "name without .html");
    return cmd;
}

int runReportCommand(const ReportArgs& args, std::ostream& out, std::ostream& err) {
    try {
        report::ReportOptions options;
        // An empty string stands for an option that was not given, so the defaults in `options`
        // stay in force.
        if (!args.partyColumns.empty()) report::parsePartyColumns(args.partyColumns, options);
        if (!args.nameColumns.empty()) report::parseNameColumns(args.nameColumns, options);
        options.title = args.title;
        options.out = args.out;
        const std::filesystem::path dir = args.dir;
        // Both branches check before anything is written, so a refusal leaves the existing files
        // as they were.
        if (args.out.empty()) {
            refuseForeignFiles(dir, {report::reportPageName}, args.force);
        } else {
            // The page never replaces a file of the run, and only replaces something
            // that is not a page when asked to.
            refuseOverwritingInputs(runFilesIn(dir), {args.out});
            // The ending is compared in lower case: "Page.HTML" passes, while "page.txt" and a
            // bare "page" need --force. The lambda takes unsigned char because tolower is
            // undefined for negative values.
            std::string ext = std::filesystem::path(args.out).extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (ext != ".html" && ext != ".htm" && !args.force)
                throw RunError(exitBadInput, "zelk report: --out " + args.out +
                                                 " does not end in .html; give --force to "
                                                 "write the page under that name");
        }
        out << report::writeReport(dir, options).string() << "\n";
        // Reached only once the page is written, as a throw skips it. A page sent elsewhere with
        // --out is not recorded for the run directory.
        if (args.out.empty()) recordWritten(dir, {report::reportPageName});
        return 0;
    } catch (const RunError& e) {
        // The error carries its own exit status, whereas an input error below is given
        // exitBadInput. Other exception types pass through to the caller.
        err << e.what() << "\n";
        return e.status();
    } catch (const io::InputError& e) {
        err << e.what() << "\n";
        return exitBadInput;
    }
}

void refreshReport(const std::filesystem::path& dir, std::ostream& out) {
    const std::filesystem::path page = dir / report::reportPageName;
    std::error_code ec;
    // With the error_code overload a missing or unreadable page gives false instead of throwing,
    // and the function returns without a word.
    if (!std::filesystem::is_regular_file(page, ec)) return;
    try {
        // Only a page zelk wrote is replaced, as by `zelk report` itself.
        refuseForeignFiles(dir, {report::reportPageName}, false);
        // The options are read from the old page before writeReport() is entered, so they are in
        // hand when the page is replaced.
        report::writeReport(dir, report::optionsOfPage(page));
        recordWritten(dir, {report::reportPageName});
        out << "zelk bootstrap: " << page.string() << " written again, with the intervals\n";
    } catch (const std::exception& e) {
        out << "zelk bootstrap: " << page.string() << " left as it was: " << e.what() << "\n";
    }
}

}  // namespace zelk::cli
