/*
 * Defines zelk's commands, parses the arguments with CLI11, runs the command chosen and turns its
 * outcome into an exit status. commandLine is the entry point: the parser writes option values
 * straight into its local structs, so these have to stay alive until parsing is over, and
 * importOptions then converts the values that arrive as plain text. A single fit goes through
 * doImport, then doRun, then the report page, while run uses doRun alone. Commands check the names
 * they are about to write before the first write, and record them once they are written. Failures
 * inside a command travel as exceptions to the handlers at the end of commandLine, which choose
 * the status.
 */
#include "cli/command_line.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <vector>

#include "base/errors.hpp"
#include "base/output_files.hpp"
#include "bootstrap/bootstrap.hpp"
#include "cli/progress.hpp"
#include "cli/report_command.hpp"
#include "cli/run_folder.hpp"
#include "cli/session_plans.hpp"
#include "cli/sessions.hpp"
#include "driver/control_file.hpp"
#include "driver/run.hpp"
#include "io/export.hpp"
#include "io/import.hpp"
#include "numeric/lapack_library.hpp"
#include "report/report_builder.hpp"

namespace zelk::cli {

namespace {

namespace fs = std::filesystem;

// The files each command writes into its folder, under these names only.
const std::vector<std::string> importNames = {io::importedVoteFileName, controlFileName,
                                              io::legislatorKeyName, io::rollCallKeyName};
// doRun records these once runZelk has ended normally. They stand apart from the tables because
// run --no-tables writes these alone.
const std::vector<std::string> reportNames = {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"};
// Written by run, export and fit, and rewritten by bootstrap when it joins its results to them.
// The overwrite checks and the record of written files both use this list, so a new table has to
// be added here to be covered by them.
const std::vector<std::string> tableNames = {"legislators.csv", "rollcalls.csv", "fit.json"};

// Puts dir in front of each name, list by list, in the order given. The lists come as pointers
// because an initializer_list cannot hold references; they need to live only for the length of the
// call.
std::vector<fs::path> inFolder(const fs::path& dir,
                               std::initializer_list<const std::vector<std::string>*> lists) {
    std::vector<fs::path> out;
    for (const auto* list : lists)
        for (const std::string& name : *list) out.push_back(dir / name);
    return out;
}

// Like inFolder but without a folder: the names are appended in the order given and duplicates are
// kept.
std::vector<std::string> joined(std::initializer_list<const std::vector<std::string>*> lists) {
    std::vector<std::string> out;
    for (const auto* list : lists) out.insert(out.end(), list->begin(), list->end());
    return out;
}

// The batch console of a quiet run goes nowhere.
class NullBuffer : public std::streambuf {
  protected:
    // Returning anything but eof tells the stream that the character was accepted. The base class
    // returns eof here, which would set badbit on the stream at the first character written.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The options of a run: the seed, the threads, quiet, force.
struct RunArgs {
    int64_t seed = 0;
    // Set by a callback when --seed is parsed. doRun passes a seed on only when this is true, so
    // the 0 above is never mistaken for a seed the user asked for.
    bool haveSeed = false;
    unsigned threads = 0;
    bool quiet = false;
    // Offered by the run command only. For fit it stays false, so a fit that ends normally always
    // goes on to the tables.
    bool noTables = false;
    bool noReport = false;  // fit: no report.html
    bool force = false;
};

struct ImportArgs {
    // Options that need no conversion are bound straight to the fields in here. The strings below
    // hold raw text, which importOptions turns into the copy of these options that it returns.
    io::ImportOptions options;
    std::string votes, members, out, layout = "voteview", chamber;
    std::string yea, nay, missing, polarity;
    std::string delimiter = ",";
    std::string congress, parties, rollCalls, leftParty, by;
    // This list and the two below are filled by importOptions, not by the parser, so they are
    // empty until it has run. Their sizes decide between one session and several.
    std::vector<long long> congresses;   // --congress as given: one or more
    std::vector<std::string> chambers;   // --chamber as given
    std::vector<std::string> byColumns;  // --by as given
};

// Cuts at every comma and keeps empty fields, without trimming blanks. "1,,2" gives "1", "" and
// "2", and an empty text gives one empty field rather than no fields, which is how --missing ''
// comes to name the empty field as a code.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        out.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A whole number as a user types it: decimal digits only (no sign, no base prefix,
// not empty), so that "0x10" is not 16 and "" not 0.
const CLI::Validator plainDecimal(
    [](const std::string& text) {
        // A CLI11 validator answers with an error message, and an empty string means that the
        // value passed. "12" passes, while "+12", "1e3" and " 12" are refused because each holds a
        // character that is not a digit.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return std::string("'" + text + "' is not a plain decimal number");
        return std::string();
    },
    "DECIMAL", "plain decimal");

// Shared by run and fit. The parser keeps references into `a`, and the --seed callback captures it
// too, so `a` must outlive the parse.
void addRunOptions(CLI::App* app, RunArgs& a) {
    app->add_option("--seed", a.seed,
                    "seed of the random stream, 1 to 2147483646, in place of the clock; the run "
                    "summary ZELK21.DAT always reports the seed, so a run is repeated with the "
                    "seed it reports")
        ->check(CLI::Range(int64_t{1}, int64_t{2147483646}))
        ->each([&a](const std::string&) { a.haveSeed = true; });
    app->add_option(
           "--threads", a.threads,
           "worker threads; 0 (the default) means every core this process may use (its affinity "
           "mask), and more are capped there")
        ->check(CLI::Range(0u, 4096u));
    app->add_flag("--quiet,-q", a.quiet,
                  "nothing but errors and warnings: no batch console on standard output, no "
                  "progress or summary lines on standard error");
    app->add_flag("--force", a.force,
                  "replace files under zelk's names in the folder that zelk did not write "
                  "(refused without it)");
}

// `collectable`: the command takes --collect, with which --votes and --dims are not
// needed (they are checked by hand otherwise).
void addImportOptions(CLI::App* app, ImportArgs& a, bool collectable = false) {
    // Options bound to `o` keep the default that ImportOptions gives them when they are absent.
    // Those bound to members of `a` are text that importOptions has to convert or check against
    // the layout first.
    io::ImportOptions& o = a.options;
    const std::string unlessCollect = collectable ? " (required unless --collect)" : "";
    CLI::Option* votes =
        app->add_option("--votes", a.votes, "the votes table (CSV)" + unlessCollect);
    // For fit the parser cannot insist on this, as --collect does without it. commandLine then
    // looks for --votes and --dims itself, after the --collect branch has returned.
    if (!collectable) votes->required();
    app->add_option("--members", a.members,
                    "the members table (CSV): names and parties; in the voteview layout also "
                    "who is President");
    app->add_option("--layout", a.layout,
                    "voteview (the archive's long votes table: congress, chamber, rollnumber, "
                    "icpsr, cast_code), wide (one row per legislator, one column per roll call) "
                    "or long (legislator, vote id and code per row)")
        ->check(CLI::IsMember({"voteview", "wide", "long"}));
    app->add_option("--delimiter", a.delimiter,
                    "the character between the fields of the tables: , (the default), ; | or "
                    "tab; a table may be gzip-compressed (.csv.gz), read as it stands");
    CLI::Option* dims = app->add_option("--dims", o.dims,
                                        "dimensions of the scaling space, 1 to 25" + unlessCollect);
    if (!collectable) dims->required();
    // Required even with --collect, since the folder to collect from is named here.
    app->add_option("--out", a.out, "the run directory to write")->required();
    // Taken as text, because a list such as 93,95,110-118 is no single number. importOptions has
    // it parsed by parseCongressList.
    app->add_option("--congress", a.congress,
                    "voteview: the congress to scale; fit takes a list or ranges too "
                    "(80-118, 93,95,110-118) and then writes one run folder per session");
    app->add_option("--chamber", a.chamber,
                    "voteview: the chamber to scale, House or Senate, in any case (house is "
                    "House); fit takes both (House,Senate)");
    app->add_option("--parties", a.parties,
                    "voteview: the archive's parties table (congress, chamber, party_code, "
                    "party_name): a party_name column in the key table and the tables");
    app->add_option("--rollcalls", a.rollCalls,
                    "voteview: the archive's roll-calls table (congress, chamber, rollnumber): "
                    "its date, bill_number, vote_question and vote_desc columns go into the "
                    "roll-call key table and rollcalls.csv");
    app->add_flag("--keep-president", o.keepPresident,
                  "voteview: keep the President's rows (left out by default)");
    app->add_option("--id-column", o.idColumn,
                    "wide, long: the column of the legislator's identifier (default id)");
    app->add_option("--name-column", o.nameColumn,
                    "wide, long: the column of names, taken when present (default name)");
    app->add_option("--party-column", o.partyColumn,
                    "wide, long: the column of parties, taken when present (default party)");
    app->add_option("--vote-column", o.voteIdColumn,
                    "long: the column of the roll call's identifier (default vote_id)");
    app->add_option("--code-column", o.codeColumn, "long: the column of the vote (default code)");
    app->add_option("--by", a.by,
                    "long, fit: COLUMN[,COLUMN], e.g. session: one session per distinct value of "
                    "these columns, each scaled in its own run folder OUT/<values>/ (named from "
                    "the values, made safe), with sessions.csv, the joined legislators.csv and "
                    "rollcalls.csv (these columns first) and index.html beside them; sessions in "
                    "sorted order (numbers by value)");
    app->add_option("--yea", a.yea, "wide, long: comma-separated codes or words meaning yea");
    app->add_option("--nay", a.nay, "wide, long: comma-separated codes or words meaning nay");
    app->add_option("--missing", a.missing,
                    "wide, long: comma-separated codes or words meaning no vote ('' is the "
                    "empty field); any other value is refused with its line and column");
    app->add_option("--polarity", a.polarity,
                    "one or two legislator identifiers (icpsr in the voteview layout): the first "
                    "is placed on the negative side of dimension 1, the second on the positive "
                    "side of dimension 2; each must survive screening. Without it the first "
                    "legislator kept is the polarity legislator of both. For the usual "
                    "orientation (liberals left, conservatives right) name a liberal member, "
                    "e.g. a Democrat's icpsr. The search "
                    "starts from the polarity legislator's side, so another choice can change "
                    "the fit slightly, not only the signs. One session only: several sessions take "
                    "--left-party");
    app->add_option("--min-votes", o.minVotes,
                    "drop legislators with this many yea or nay votes or fewer (default 10)");
    app->add_option("--cutoff", o.cutoff,
                    "drop roll calls whose minority share is this or less (default 0.005, at "
                    "most three decimals)");
    app->add_option("--iterations", o.iterations,
                    "iterations of the estimation with two or more dimensions (default 10)");
    // The limit is put into the help text from the constant, so the two cannot drift apart.
    app->add_option("--window", o.maxSharpenWindow,
                    "one dimension: the largest sharpening window, 1 (no sharpening) to " +
                        std::to_string(sharpenWindowLimit) + " (default " +
                        std::to_string(sharpenWindowLimit) + ")");
    app->add_option("--title", o.title, "the title line of the control file");
}

// Turns the parsed text into the options of an import and refuses options that do not fit the
// layout. It also fills congresses, chambers and byColumns in `a`, so callers must call it before
// they look at those. Bad values are thrown as CLI::ValidationError, which commandLine reports as
// a usage error with status 1.
io::ImportOptions importOptions(ImportArgs& a, CLI::App* app) {
    io::ImportOptions o = a.options;
    o.votes = a.votes;
    o.members = a.members;
    // The last case needs no test of its own: the IsMember check on --layout lets only three words
    // through, and the default text is voteview.
    o.layout = a.layout == "wide"   ? io::Layout::Wide
               : a.layout == "long" ? io::Layout::Long
                                    : io::Layout::Voteview;
    // An InputError that got out of here would end with the status for bad input files. Rethrown
    // as a ValidationError it counts as a mistake in the command. The leading "zelk: " is cut off
    // because the handler in commandLine puts the same prefix in front again.
    try {
        a.congresses.clear();
        a.chambers.clear();
        if (app->count("--congress")) a.congresses = parseCongressList(a.congress);
        if (app->count("--chamber")) a.chambers = parseChamberList(a.chamber);
    } catch (const io::InputError& e) {
        throw CLI::ValidationError(std::string(e.what()).substr(std::string("zelk: ").size()));
    }
    // Only a single congress goes into the options. With several, the field keeps its default and
    // the sessions take their congresses from a.congresses; the chamber below follows the same
    // rule, with an empty text when there is not exactly one.
    if (a.congresses.size() == 1) o.congress = static_cast<int>(a.congresses.front());
    o.chamber = a.chambers.size() == 1 ? a.chambers.front() : "";
    o.parties = a.parties;
    o.rollCalls = a.rollCalls;
    // The test is whether the option was given, not whether its text is empty: --missing '' must
    // replace the default codes, while an absent --missing must leave them as they are.
    if (app->count("--yea")) o.yea = splitList(a.yea);
    if (app->count("--nay")) o.nay = splitList(a.nay);
    if (app->count("--missing")) o.missing = splitList(a.missing);
    if (app->count("--polarity")) o.polarity = splitList(a.polarity);
    // The same translation as above: a delimiter that cannot be understood is a usage error, not
    // bad input data.
    try {
        o.csv.delimiter = io::delimiterFromText(a.delimiter);
    } catch (const io::InputError& e) {
        throw CLI::ValidationError(std::string(e.what()).substr(std::string("zelk: ").size()));
    }
    const bool voteview = o.layout == io::Layout::Voteview;
    // An option of the wrong layout is refused rather than ignored, so that a user does not
    // believe it took effect. The spellings must match those in addImportOptions, because CLI11's
    // count throws for a name that was not registered.
    for (const char* opt : {"--yea", "--nay", "--missing", "--id-column", "--vote-column",
                            "--code-column", "--name-column", "--party-column"}) {
        if (voteview && app->count(opt))
            throw CLI::ValidationError(std::string(opt) +
                                       " applies to the wide and long layouts, not to voteview");
    }
    // The reverse check. --members is in neither list, as it serves all the layouts.
    for (const char* opt :
         {"--congress", "--chamber", "--keep-president", "--parties", "--rollcalls"}) {
        if (!voteview && app->count(opt))
            throw CLI::ValidationError(std::string(opt) + " applies to the voteview layout only");
    }
    // Checked apart from the two loops because --by belongs to the long layout alone, and because
    // the message for voteview points to the options that do the same job there.
    if (app->count("--by")) {
        if (o.layout != io::Layout::Long)
            throw CLI::ValidationError(
                voteview ? "--by applies to the long layout; the archive's sessions are chosen "
                           "with --congress and --chamber"
                         : "--by applies to the long layout (--layout long)");
        a.byColumns.clear();
        // Names are trimmed, so "session, chamber" gives "session" and "chamber". A name that is
        // empty after trimming, as in "session,,chamber" or "session,", refuses the whole option.
        for (const std::string& c : splitList(a.by)) {
            const std::string name(io::trimBlanks(c));
            if (name.empty())
                throw CLI::ValidationError("--by '" + a.by +
                                           "': column names separated by commas, e.g. session or "
                                           "session,chamber");
            a.byColumns.push_back(name);
        }
    }
    return o;
}

// Uses the steady clock, so a change of the system time during a long run cannot distort the
// figure or make it negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Imports the tables and records the files written. The record comes after importVotes has
// returned, so an import that throws records no names. Callers make the overwrite checks first;
// none are made here.
int doImport(const io::ImportOptions& o, const fs::path& out, bool quiet) {
    const io::ImportSummary s = io::importVotes(o, out);
    recordWritten(out, importNames);
    if (!quiet) {
        // Summary lines go to standard error, and the whole line is built from the summary that
        // importVotes returns, the optional parts between the opening and the closing bracket.
        std::cerr << "zelk: imported " << s.legislators << " legislators and " << s.rollCalls
                  << " roll calls into " << out.string() << " (identifiers " << s.idChars
                  << " characters wide";
        if (s.rowIndex) std::cerr << "; the first column, without a name, read as a row index";
        if (s.droppedPresidentRows > 0)
            std::cerr << "; " << s.droppedPresidentRows << " rows of the President left out";
        std::cerr << ")\n";
    }
    return 0;
}

// Runs the estimate in dir, then writes the tables unless told not to, and returns the status of
// runZelk. `times` is a copy that may already hold the caller's stages: fit passes its import
// time, run passes nothing, and the run and export times are added here.
int doRun(const fs::path& dir, const RunArgs& a, io::StageTimes times) {
    RunOptions options;
    options.workDir = dir;
    // Without --seed the field is left as RunOptions sets it, so that the run can choose its own
    // seed.
    if (a.haveSeed) options.seed = a.seed;
    options.threads = a.threads;
    // Progress is shown only when standard error is a terminal; in a log file or a pipe it would
    // be clutter.
    const bool progress = !a.quiet && isatty(STDERR_FILENO);
    ProgressConsole console(std::cout, std::cerr, progress);
    std::ostream out(&console);
    NullBuffer nowhere;
    std::ostream silent(&nowhere);
    // Three cases: quiet discards the batch console, a terminal sends it through ProgressConsole,
    // and otherwise it goes unchanged to standard output. The buffers and streams are locals
    // declared before the run, so the pointer stays valid until runZelk returns.
    options.console = a.quiet ? &silent : progress ? &out : &std::cout;
    // One run in a folder at a time; what the earlier run's results made is set aside
    // until this run has finished and written its own.
    const RunFolderLock lock(dir);
    // The list of what was moved is kept because settleStale needs it on each of the three ways
    // out below. The lock above is held until doRun returns, so it covers writing the tables as
    // well.
    const std::vector<std::string> setAside = setAsideEarlierResults(dir);
    const auto start = std::chrono::steady_clock::now();
    const int status = runZelk(options);
    // The stream is flushed before the console is finished, so that nothing is left on its way.
    // Both come before the status is looked at, so a failed run also has its console closed before
    // any message is printed.
    out.flush();
    console.finish();
    // A failed run records no names and writes no tables. Its notes go to std::cerr even with
    // --quiet, unlike those of a finished run below.
    if (status != exitNormal) {
        settleStale(dir, setAside, false, std::cerr);
        return status;
    }
    recordWritten(dir, reportNames);
    // What stays stale after a finished run is a note, which --quiet leaves out.
    NullBuffer noNote;
    std::ostream quietNote(&noNote);
    std::ostream& note = a.quiet ? quietNote : std::cerr;
    // With no tables to wait for, the earlier results can be settled at once; the normal path does
    // so only after the new tables are written.
    if (a.noTables) {
        settleStale(dir, setAside, true, note);
        return status;
    }
    // Counted from after the earlier results were set aside, and taken before the results are read
    // back, so it covers the estimate and the recording of its files.
    times["run"] = secondsSince(start);
    const auto exportStart = std::chrono::steady_clock::now();
    // The tables are made from the files the run left in dir, the same source that the export
    // command uses, rather than from values held in memory.
    const FinishedRun run = io::readRun(dir);
    // Covers reading the run back, not writing the tables: the times are handed to writeTables, so
    // they must be complete before it starts.
    times["export"] = secondsSince(exportStart);
    io::writeTables(run, times);
    recordWritten(dir, tableNames);
    // Comes after the new tables are written and recorded, so that what was set aside is judged
    // against a complete set of results.
    settleStale(dir, setAside, true, note);
    if (!a.quiet)
        std::cerr << "zelk: wrote legislators.csv, rollcalls.csv and fit.json in " << dir.string()
                  << "\n";
    return status;
}

}  // namespace

// Registers the commands, parses, then dispatches; the return value is the exit status. The caller
// must pass at least one argument after the program name, since argv[1] is read without a test, so
// a call with no arguments has to be handled before this one. The option variables are locals
// declared beside their commands, as the parser stores into them by reference.
int commandLine(int argc, char** argv) {
    CLI::App app{
        "zelk scales roll-call votes: legislators as points, roll calls as cutting "
        "planes.\nWith no arguments it runs on the control file ZELKSTRT_2006.DAT in "
        "the working directory.",
        "zelk"};
    // The text is put together on every call, not just for --version, so describe() runs whichever
    // command is given.
    app.set_version_flag("--version", std::string("zelk ") + zelkVersion +
                                          "\nLAPACK: " + lapackLibrary().describe());
    // Exactly one command has to be given, so at most one of the dispatch branches below applies.
    app.require_subcommand(1);

    RunArgs runArgs;
    std::string runDir = ".";
    CLI::App* run = app.add_subcommand(
        "run", "run on the control file in DIR and write the tidy tables beside the report files");
    run->add_option("DIR", runDir, "the run directory (default .)");
    addRunOptions(run, runArgs);
    run->add_flag("--no-tables", runArgs.noTables,
                  "only the report files: no legislators.csv, rollcalls.csv, fit.json");

    ImportArgs importArgs;
    // import does not use addRunOptions, as it has no seed or threads; its own --quiet and --force
    // are therefore declared here.
    bool importQuiet = false;
    CLI::App* import = app.add_subcommand(
        "import", "write the vote file, control file and key tables of a run from CSV tables");
    addImportOptions(import, importArgs);
    import->add_flag("--quiet,-q", importQuiet, "no summary line on standard error");
    bool importForce = false;
    import->add_flag("--force", importForce,
                     "replace files under zelk's names in --out that zelk did not write");

    std::string exportDir;
    CLI::App* exp = app.add_subcommand(
        "export", "write legislators.csv, rollcalls.csv and fit.json of the finished run in DIR");
    exp->add_option("DIR", exportDir, "the run directory")->required();
    bool exportForce = false;
    exp->add_flag("--force", exportForce,
                  "replace legislators.csv, rollcalls.csv or fit.json in DIR that zelk did not "
                  "write");

    // fit has its own ImportArgs and RunArgs, so nothing is shared with the import and run
    // commands, although the same functions register the options.
    ImportArgs fitArgs;
    RunArgs fitRun;
    CLI::App* fit =
        app.add_subcommand("fit", "import, run and export in one: CSV tables in, tidy tables out");
    fit->footer(
        "zelk fit --votes FILE --dims D --out OUT [options]\n"
        "zelk fit --votes FILE --congress LIST [--chamber LIST] --dims D --out OUT --plan "
        "slurm|parallel\n"
        "zelk fit --out OUT --collect");
    addImportOptions(fit, fitArgs, true);
    addRunOptions(fit, fitRun);
    // Empty means that no plan was asked for. The branches below test it that way, and IsMember
    // keeps a given value to the two words.
    std::string fitPlan;
    bool fitCollect = false;
    fit->add_option("--plan", fitPlan,
                    "several sessions: instead of running them, plan them as tasks, one per "
                    "session (the largest is task 1), each running zelk session OUT t on one "
                    "core: slurm writes OUT/sessions.sbatch for sbatch (an array job), parallel "
                    "writes OUT/sessions.jobs, one command a line, for GNU parallel (parallel < "
                    "OUT/sessions.jobs) or xargs (xargs -d '\\n' -n 1 -P N sh -c < "
                    "OUT/sessions.jobs). The votes table is read once, now: the tasks take the "
                    "settings and imports the plan wrote in OUT/session-tasks/, and a task "
                    "whose session is already finished there leaves it as it is. Then zelk fit "
                    "--out OUT --collect")
        ->check(CLI::IsMember({"slurm", "parallel"}));
    fit->add_flag("--collect", fitCollect,
                  "after a --plan: make OUT/sessions.csv, legislators.csv, rollcalls.csv and "
                  "index.html from the tasks' session folders, as the local run makes them; "
                  "takes --out alone (or the planning command itself); a session whose task "
                  "has not finished is said in its row and the exit status is 1");
    fit->add_option("--left-party", fitArgs.leftParty,
                    "several sessions: in each, the kept member of this party (party_code, "
                    "e.g. 100; with --by, the value of the party column) with the most yea or nay "
                    "votes is the polarity legislator, so "
                    "the party lies on the negative side of dimension 1 in every session; a "
                    "session without a kept member of it keeps the default (sessions.csv says "
                    "so)");
    bool fitAlign = false;
    // 0 stands for no reference chosen. PositiveNumber keeps a given value above that, and giving
    // the option at all switches alignment on further down.
    long long fitAlignTo = 0;
    fit->add_flag("--align", fitAlign,
                  "several sessions: carry each chamber's sessions into one frame, each onto "
                  "its neighbour by the rotation or reflection, scale and shift that best "
                  "match the members they share (at least 20, else the chain breaks there), "
                  "chained in congress order from a reference session (with --by: a chain per "
                  "value of the columns after the first, in the sessions' order); the joined "
                  "legislators.csv takes aligned1 ... alignedD, the joined rollcalls.csv the "
                  "cutting planes carried by the same maps (aligned_midpoint and "
                  "aligned_normal1 ... in two or more dimensions, aligned_cutpoint and the "
                  "codes on either side in one), and sessions.csv each link's shared members, "
                  "residual and status; the sessions' own files are unchanged");
    fit->add_option("--align-to", fitAlignTo,
                    "with --align (implied): the congress whose session is each chamber's "
                    "reference (default: the last that ended normally)")
        ->check(CLI::PositiveNumber);
    fit->add_flag("--no-report", fitRun.noReport,
                  "no report.html (written by default beside the tables; zelk report DIR "
                  "writes it later)");

    bootstrap::BootstrapRequest boot;
    // Kept as text for the parser and turned into the enum when the command is dispatched, after
    // IsMember has limited it to the two words.
    std::string bootAlignment = "similarity";
    std::string bootDir;
    CLI::App* bootCmd = app.add_subcommand(
        "bootstrap",
        "bootstrap over the roll calls of the finished run in DIR: replicate b draws the kept "
        "roll calls with replacement (as many as were kept) and runs the same estimate with the "
        "same settings; its draws and run seed come from the bootstrap seed and b alone. "
        "Replicates are aligned to the main configuration (a rotation or reflection, one scale "
        "and a shift; see --alignment) and summarised in bootstrap.csv, "
        "bootstrap-legislators.csv, bootstrap-rollcalls.csv and bootstrap-replicates.csv in "
        "DIR; the replicates' own folders are DIR/replicates/");
    bootCmd->footer(
        "zelk bootstrap DIR --replicates B [--seed S] [--threads N] [--plan slurm|parallel]\n"
        "zelk bootstrap DIR --collect");
    bootCmd->add_option("DIR", bootDir, "the run directory")->required();
    // Two checks work together: plainDecimal looks at the text as typed, Range at the number it
    // stands for. "0x10" fails the first, "0" the second.
    bootCmd
        ->add_option("--replicates", boot.replicates,
                     "number of replicates B, 1 to " + std::to_string(bootstrap::maxReplicates) +
                         " (required unless --collect)")
        ->check(plainDecimal)
        ->check(CLI::Range(int64_t{1}, bootstrap::maxReplicates));
    // Unlike the seed of a run, 0 is allowed here, so the value alone cannot tell a given 0 from
    // an absent option; haveSeed does.
    bootCmd
        ->add_option("--seed", boot.seed,
                     "bootstrap seed, 0 to 2147483647 (default: the main run's seed); replicate "
                     "b's draws and run seed come from it and b alone")
        ->check(plainDecimal)
        ->check(CLI::Range(int64_t{0}, int64_t{2147483647}))
        ->each([&boot](const std::string&) { boot.haveSeed = true; });
    bootCmd->add_option("--threads", boot.threads, "replicates run at once; 0 means all cores")
        ->check(plainDecimal)
        ->check(CLI::Range(0, 4096));
    bootCmd
        ->add_option("--plan", boot.plan,
                     "slurm: write DIR/bootstrap.sbatch for sbatch --array; parallel: write "
                     "DIR/bootstrap.jobs, one line per task, for GNU parallel; each task runs "
                     "zelk replicate DIR b, then zelk bootstrap DIR --collect makes the tables")
        ->check(CLI::IsMember({"slurm", "parallel"}));
    bootCmd
        ->add_option("--alignment", bootAlignment,
                     "how each replicate is put into the main run's frame before the tables "
                     "are made: similarity (the default: the rotation or reflection, one scale "
                     "and the shift that best match the main configuration, least squares) or "
                     "rotation (the rotation or reflection alone, about the origin, as zelk "
                     "1.0 aligned)")
        ->check(CLI::IsMember({"similarity", "rotation"}));
    bootCmd->add_flag("--collect", boot.collectOnly,
                      "make the tables from DIR/replicates/ once every task has run");
    bool bootForce = false;
    bootCmd->add_flag("--force", bootForce,
                      "replace files in DIR under the bootstrap's names (its four tables, "
                      "bootstrap.sbatch, bootstrap.jobs) that zelk did not write");

    std::string repDir;
    int64_t repNumber = 0;
    CLI::App* repCmd = app.add_subcommand(
        "replicate",
        "run replicate b of the bootstrap planned in DIR (zelk bootstrap DIR --replicates B "
        "--plan ...); writes only DIR/replicates/b/");
    repCmd->add_option("DIR", repDir, "the run directory")->required();
    // The upper bound here is only that of the number's range. How many replicates were planned is
    // not known while the arguments are parsed.
    repCmd->add_option("b", repNumber, "the replicate, 1 to B, a plain decimal number")
        ->required()
        ->check(plainDecimal)
        ->check(CLI::Range(int64_t{1}, int64_t{2147483646}));

    std::string taskOut;
    long long taskNumber = 0;
    CLI::App* sessionCmd = app.add_subcommand(
        "session",
        "run task t of the sessions planned in OUT (zelk fit ... --plan slurm|parallel): one "
        "session on one core, from the import and settings the plan wrote; writes only "
        "OUT/<folder>/ (replaced when the run finished) and OUT/session-tasks/t/result.txt; "
        "a session already finished in its folder is left as it is");
    sessionCmd->add_option("OUT", taskOut, "the output folder of the planned fit")->required();
    sessionCmd->add_option("t", taskNumber, "the task, 1 to the number of sessions")
        ->required()
        ->check(plainDecimal)
        ->check(CLI::Range(1LL, 2147483646LL));

    // The options of report are declared in addReportCommand and handled in runReportCommand; only
    // the struct that carries them between the two lives here.
    ReportArgs reportArgs;
    CLI::App* report = addReportCommand(app, reportArgs);

    // A first word that is no command and no option: say which commands there are.
    const std::string first = argv[1];
    // Runs before the parser, so that a mistyped command such as "fti" gets the list of commands
    // instead of a general parse error. A word that starts with '-' is left to the parser, as is
    // an empty one. The names are repeated by hand: a new command must be added to this condition
    // and to the message, or it is refused here.
    if (!first.empty() && first[0] != '-' && first != "run" && first != "import" &&
        first != "export" && first != "fit" && first != "report" && first != "bootstrap" &&
        first != "replicate" && first != "session") {
        std::cerr << "zelk: unknown command '" << first
                  << "'; the commands are run, import, export, fit, report, bootstrap, "
                     "replicate and session (zelk --help)\n";
        return 1;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help and --version by throwing, with exit code 0. app.exit prints
        // the text that was asked for and returns that 0.
        if (e.get_exit_code() == 0) return app.exit(e);
        // Parser messages can run over several lines. The breaks become blanks, so that an error
        // stays one line with the "zelk: " prefix in front.
        std::string what = e.what();
        for (char& c : what)
            if (c == '\n') c = ' ';
        std::cerr << "zelk: " << what << " (zelk --help)\n";
        return 1;
    }

    try {
        // An App converts to true once its command was parsed. Every branch from here on returns,
        // so their order does not matter.
        if (*run) {
            // The run reads its control file and vote file, and writes its report files and
            // (unless --no-tables) the tables.
            const fs::path dir = runDir;
            // Only the files this call will really write are checked. With --no-tables, a
            // legislators.csv of the user's in DIR is no obstacle.
            const std::vector<std::string> writes =
                runArgs.noTables ? reportNames : joined({&reportNames, &tableNames});
            // Guards the run's own inputs. If the control file names DIR/rollcalls.csv as its vote
            // file, that path is also among the tables to be written, and the run would replace
            // what it reads. This check takes no force argument, so --force does not lift it.
            refuseOverwritingInputs({dir / controlFileName, controlVoteFile(dir)},
                                    inFolder(dir, {&writes}));
            refuseForeignFiles(dir, writes, runArgs.force);
            return doRun(dir, runArgs, {});
        }
        if (*import) {
            // Must come first: the two tests below look at lists that importOptions fills.
            const io::ImportOptions o = importOptions(importArgs, import);
            if (!importArgs.byColumns.empty())
                throw CLI::ValidationError(
                    "import writes one session: --by splits a table into sessions in zelk fit");
            if (importArgs.congresses.size() > 1 || importArgs.chambers.size() > 1)
                throw CLI::ValidationError(
                    "import writes one session: choose one congress and one chamber (zelk fit "
                    "takes several)");
            // Members, parties and roll calls are optional, so some of these paths may be empty.
            // The checks come before doImport, which starts writing.
            refuseOverwritingInputs({o.votes, o.members, o.parties, o.rollCalls},
                                    inFolder(importArgs.out, {&importNames}));
            refuseForeignFiles(importArgs.out, importNames, importForce);
            return doImport(o, importArgs.out, importQuiet);
        }
        if (*bootCmd) {
            boot.dir = bootstrap::directoryPath(bootDir);
            boot.alignment = bootAlignment == "rotation" ? bootstrap::Alignment::Rotation
                                                         : bootstrap::Alignment::Similarity;
            std::error_code ec;
            // Optional because there is nothing to lock when DIR is not a folder; in that case the
            // request still goes to runBootstrap. It is declared outside the test so that the lock
            // lasts to the end of the branch, over the joined tables and the report as well. The
            // error_code form of is_directory gives false for a missing folder instead of
            // throwing.
            std::optional<RunFolderLock> lock;
            if (fs::is_directory(boot.dir, ec)) lock.emplace(boot.dir);
            // The files this bootstrap writes in DIR: the job script of a plan, else the
            // four tables. A file under one of those names that zelk did not write is the
            // user's, and is replaced only with --force.
            const std::vector<std::string> bootWrites =
                boot.plan.empty()
                    ? std::vector<std::string>{"bootstrap.csv", "bootstrap-legislators.csv",
                                               "bootstrap-rollcalls.csv",
                                               "bootstrap-replicates.csv"}
                    : std::vector<std::string>{boot.plan == "slurm" ? "bootstrap.sbatch"
                                                                    : "bootstrap.jobs"};
            if (fs::is_directory(boot.dir, ec)) refuseForeignFiles(boot.dir, bootWrites, bootForce);
            bootstrap::runBootstrap(boot, bootstrap::programPath(argv[0]), std::cout);
            {
                // Only names that are there after the bootstrap are recorded, so one that was not
                // written is not put down as zelk's.
                std::vector<std::string> written;
                for (const std::string& name : bootWrites)
                    if (fs::exists(boot.dir / name, ec)) written.push_back(name);
                recordWritten(boot.dir, written);
            }
            // The tidy tables of the run take the intervals and draw shares.
            if (boot.plan.empty() && fs::exists(boot.dir / "legislators.csv")) {
                // Here `false` is fixed: the command's --force covers the bootstrap's own files,
                // not the tidy tables. If one of these belongs to the user, the join is skipped
                // with a note. The status is still 0, because the bootstrap's results are already
                // written and recorded.
                try {
                    refuseForeignFiles(boot.dir, tableNames, false);
                } catch (const RunError& e) {
                    std::cout << "zelk bootstrap: the tables were not joined: " << e.what()
                              << " (zelk export)\n";
                    return 0;
                }
                io::exportRun(boot.dir);
                recordWritten(boot.dir, tableNames);
                std::cout << "zelk bootstrap: legislators.csv and rollcalls.csv take the "
                             "standard errors, percentiles and draw shares\n";
            }
            // Left to the end, after the tables have been rewritten. A plan has produced only a
            // job script, so there is nothing new to show.
            if (boot.plan.empty()) refreshReport(boot.dir, std::cout);
            return 0;
        }
        if (*repCmd) {
            // A replicate that fails is told in the printed line, not in the exit status, which is
            // 0 either way. Only an exception leads to another status.
            const bootstrap::ReplicateResult res =
                bootstrap::runReplicate(bootstrap::directoryPath(repDir), repNumber);
            std::cout << "zelk replicate " << repNumber << ": "
                      << (res.ok ? "ok" : "failed: " + res.message) << "\n";
            return 0;
        }
        if (*exp) {
            const fs::path dir = exportDir;
            std::vector<fs::path> reads;
            // The files to protect are those of the run except the three tables, which this
            // command exists to replace. If they were counted as inputs, a second export into the
            // same folder would clash with its own earlier output.
            for (const fs::path& f : runFilesIn(dir)) {
                const std::string name = f.filename().string();
                if (std::find(tableNames.begin(), tableNames.end(), name) == tableNames.end())
                    reads.push_back(f);
            }
            refuseOverwritingInputs(reads, inFolder(dir, {&tableNames}));
            refuseForeignFiles(dir, tableNames, exportForce);
            io::exportRun(dir);
            recordWritten(dir, tableNames);
            return 0;
        }
        if (*sessionCmd)
            return runSessionTask(bootstrap::directoryPath(taskOut), taskNumber, std::cout);
        if (*fit) {
            // The arguments after the word fit: "zelk fit --dims 2 --out o" gives "--dims", "2",
            // "--out" and "o". Planning and collecting both receive them, as a collect may repeat
            // the command that planned.
            const std::vector<std::string> words(argv + 2, argv + argc);
            // Handled before the tests for --votes and --dims and before importOptions, since a
            // collect may give --out and nothing else.
            if (fitCollect) {
                if (!fitPlan.empty())
                    throw CLI::ValidationError("--collect follows a --plan; give one of them");
                return collectSessions(bootstrap::directoryPath(fitArgs.out), words, fitRun.force,
                                       fitRun.quiet, std::cerr);
            }
            // Stands in for the parser's own check, which addImportOptions left out for fit.
            // RequiredError is a ParseError, so the message and the status are those of any other
            // usage error.
            for (const char* needed : {"--votes", "--dims"})
                if (!fit->count(needed)) throw CLI::RequiredError(needed);
            const io::ImportOptions o = importOptions(fitArgs, fit);
            // Every file the fit writes in a run folder.
            const std::vector<std::string> page = {report::reportPageName};
            // The page is listed only when it will be written, so with --no-report a foreign file
            // under its name does not stop the fit.
            const std::vector<std::string> writes =
                fitRun.noReport ? joined({&importNames, &reportNames, &tableNames})
                                : joined({&importNames, &reportNames, &tableNames, &page});
            // Any --by counts as several sessions, even if its column turns out to hold one value,
            // because the table has not been read yet. --congress 93-95 makes several by its three
            // congresses, --chamber House,Senate by its two chambers.
            const bool several = fitArgs.congresses.size() > 1 || fitArgs.chambers.size() > 1 ||
                                 !fitArgs.byColumns.empty();
            if (!fitArgs.byColumns.empty() && fit->count("--align-to") > 0)
                throw CLI::ValidationError(
                    "--align-to names a congress of the archive; with --by each chain is aligned "
                    "to its last session");
            // Each session takes its own polarity legislator (--left-party's choice or
            // the default), so legislators named for all of them would be dropped
            // without a word: the command says so instead.
            if (several && fit->count("--polarity"))
                throw CLI::ValidationError(
                    "--polarity names legislators of one session; with several sessions, "
                    "--left-party CODE orients every session alike");
            // From here a plan implies several sessions, which is why fitPlan is looked at only
            // inside the branch below.
            if (!fitPlan.empty() && !several)
                throw CLI::ValidationError(
                    "--plan runs the sessions of a fit of several congresses or chambers (or "
                    "--by) as tasks; one session runs with zelk fit alone");
            if (!fitPlan.empty() && fit->count("--threads"))
                throw CLI::ValidationError(
                    "--threads applies to the sessions run here; each planned task runs one "
                    "session on one core");
            if (several) {
                SessionsRequest q;
                q.import = o;
                q.congresses = fitArgs.congresses;
                q.chambers = fitArgs.chambers;
                q.by = fitArgs.byColumns;
                q.out = fitArgs.out;
                q.seed = fitRun.seed;
                q.haveSeed = fitRun.haveSeed;
                q.threads = fitRun.threads;
                q.quiet = fitRun.quiet;
                q.force = fitRun.force;
                q.noReport = fitRun.noReport;
                q.leftParty = fitArgs.leftParty;
                // Naming a reference congress is enough to ask for alignment; --align need not be
                // given as well.
                q.align = fitAlign || fit->count("--align-to") > 0;
                q.alignment.referenceCongress = fitAlignTo;
                // Bare names rather than paths, because each session has a folder of its own under
                // q.out.
                q.runFileNames = writes;
                if (!fitPlan.empty()) {
                    // A plan's folder goes through directoryPath, as it does in the session and
                    // collect commands that later work on the same OUT.
                    q.out = bootstrap::directoryPath(fitArgs.out);
                    return planSessions(q, fitPlan, bootstrap::programPath(argv[0]), words,
                                        std::cerr);
                }
                return runSessions(q, std::cerr);
            }
            // Only a fit of one session gets this far, so options that make sense for several are
            // refused instead of being dropped in silence.
            if (!fitArgs.leftParty.empty())
                throw CLI::ValidationError(
                    "--left-party orients several sessions alike; for one session name the "
                    "legislator with --polarity");
            if (fitAlign || fit->count("--align-to") > 0)
                throw CLI::ValidationError(
                    "--align carries several sessions into one frame; one session has nothing "
                    "to align to");
            // Every file the fit writes, checked before the first is written.
            const fs::path out = fitArgs.out;
            // One check for all stages, so that a clash with a table or the report page is found
            // before the import has written anything, not after a long run.
            refuseOverwritingInputs({o.votes, o.members, o.parties, o.rollCalls},
                                    inFolder(out, {&writes}));
            refuseForeignFiles(out, writes, fitRun.force);
            const auto start = std::chrono::steady_clock::now();
            doImport(o, out, fitRun.quiet);
            io::StageTimes times;
            // Put in before doRun, which adds its own stages and hands the whole set to the
            // tables.
            times["import"] = secondsSince(start);
            const int status = doRun(out, fitRun, times);
            // Anything but a normal end leaves without a page, and the run's own status becomes
            // the exit status.
            if (status != exitNormal || fitRun.noReport) return status;
            report::writeReport(out, {});
            // Recorded here because doRun records the report files and the tables but knows
            // nothing of the page.
            recordWritten(out, page);
            if (!fitRun.quiet)
                std::cerr << "zelk: wrote " << report::reportPageName << " in " << out.string()
                          << "\n";
            return status;
        }
        if (*report) return runReportCommand(reportArgs, std::cout, std::cerr);
    } catch (const CLI::ParseError& e) {
        // Reached by usage errors that are found only after parsing, such as those of
        // importOptions and the fit checks. They end with 1, as the parser's own errors do above.
        std::cerr << "zelk: " << e.what() << " (zelk --help)\n";
        return 1;
    } catch (const bootstrap::BootstrapError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const RunError& e) {
        std::cerr << e.what() << '\n';
        // A RunError brings its own status. The handlers below it give a fixed one for each kind
        // of failure.
        return e.status();
    } catch (const io::OutputError& e) {
        std::cerr << e.what() << '\n';
        return exitOutput;
    } catch (const io::InputError& e) {
        std::cerr << e.what() << '\n';
        return exitBadInput;
    } catch (const fs::filesystem_error& e) {
        std::cerr << "zelk: " << e.what() << '\n';
        return exitOutput;
    } catch (const std::bad_alloc&) {
        // bad_alloc and filesystem_error both derive from std::exception, so their handlers must
        // stay above the general one; below it they would be reported as internal errors.
        std::cerr << "zelk: out of memory\n";
        return exitMemory;
    } catch (const std::exception& e) {
        std::cerr << "zelk: internal error: " << e.what()
                  << "; please report it with the command and its input files\n";
        return exitInternal;
    } catch (...) {
        std::cerr << "zelk: internal error: an unknown exception; please report it with the "
                     "command and its input files\n";
        return exitInternal;
    }
    // Reached only if no command was marked as parsed, which require_subcommand(1) already turns
    // into a parse error.
    return 1;
}

}  // namespace zelk::cli
