// The R face of the zelk core: one call that runs the core on a vote table held in
// memory and hands back its results as R vectors, the screening rules for R's checks
// before a run, and the cores this process may use. Everything R-specific (input
// kinds, codes, polarity by name, data frames, argument checks) is done in R; this
// file only moves vectors across, keeps the session answering interrupts while the
// core runs, and turns a failed run into an R error with the core's message.
#include <Rcpp.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "answering.hpp"
#include "base/parallel.hpp"
#include "driver/run.hpp"
#include "driver/screening.hpp"

namespace {

// A stored single-precision figure as the double of its shortest decimal, the one
// the command line's tables print (0.227, not 0.227000028): R shows and compares
// what the tables show.
double shortest(float x) {
    if (!std::isfinite(x)) return static_cast<double>(x);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, x).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

Rcpp::NumericVector asNumeric(const std::vector<float>& v) {
    Rcpp::NumericVector out(v.size());
    for (size_t k = 0; k < v.size(); ++k) out[k] = shortest(v[k]);
    return out;
}

// A double that holds a single-precision value (the reach is counted in float steps)
// as that value's shortest decimal; any other double as it is.
Rcpp::NumericVector asNumeric(const std::vector<double>& v) {
    Rcpp::NumericVector out(v.size());
    for (size_t k = 0; k < v.size(); ++k) {
        const float f = static_cast<float>(v[k]);
        out[k] = static_cast<double>(f) == v[k] ? shortest(f) : v[k];
    }
    return out;
}

Rcpp::IntegerVector asInteger(const std::vector<int>& v) {
    return Rcpp::IntegerVector(v.begin(), v.end());
}

const char* passName(zelk::FitPass pass) {
    switch (pass) {
        case zelk::FitPass::RollCalls:
            return "roll calls";
        case zelk::FitPass::Legislators:
            return "legislators";
        case zelk::FitPass::Sharpen:
            return "sharpen";
        case zelk::FitPass::Final:
            return "final";
    }
    return "final";
}

// The first line of the core's error text: the core reports a failed run in one line.
std::string firstLine(const std::string& text) {
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

// The number of cores this process may run on (its affinity mask): the cap on
// threads.
// [[Rcpp::export(.zelk_cores)]]
int zelkCores() {
    return static_cast<int>(zelk::workerCount(0));
}

// Screening as the core applies it, on a table of core codes (legislators by roll
// calls; 1 yea, 6 nay, 9 no vote, 0 not in the legislature): which rows and columns
// are kept and the yea and nay counts the rules read.
// [[Rcpp::export(.zelk_screen)]]
Rcpp::List zelkScreen(Rcpp::IntegerMatrix codes, double cutoff, int min_votes) {
    const int rows = codes.nrow();
    const int columns = codes.ncol();
    zelk::VoteMatrix v;
    v.stride = columns;
    v.idChars = 1;
    v.identifiers.assign(static_cast<size_t>(rows), ' ');
    v.codes.resize(static_cast<size_t>(rows) * columns);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            v.codes[static_cast<size_t>(i) * columns + j] = codes(i, j);
    const zelk::ScreeningDecisions d =
        zelk::screeningDecisions(v, rows, columns, static_cast<float>(cutoff), min_votes);
    return Rcpp::List::create(Rcpp::Named("keep_legislator") = Rcpp::LogicalVector(
                                  d.keepLegislator.begin(), d.keepLegislator.end()),
                              Rcpp::Named("keep_rollcall") =
                                  Rcpp::LogicalVector(d.keepRollCall.begin(), d.keepRollCall.end()),
                              Rcpp::Named("legislator_yeas") = asInteger(d.legislatorYeas),
                              Rcpp::Named("legislator_nays") = asInteger(d.legislatorNays),
                              Rcpp::Named("rollcall_yeas") = asInteger(d.rollCallYeas),
                              Rcpp::Named("rollcall_nays") = asInteger(d.rollCallNays));
}

// settings: a list with vote_file, title, vote_format, legislator_format (strings)
// and the numbers dims, rollcalls, iterations, id_chars, polarity1, polarity2,
// min_votes, cutoff, window and threads, all checked in R. identifiers: one string
// of id_chars characters per row. codes: an integer matrix, rows by vote columns,
// codes 0 to 9. seed: NULL for the seed from the clock. report_dir: NULL to keep the
// reports in memory, or the directory to write ZELK21.DAT, ZELK23.DAT and ZELK25.DAT
// to. An interrupt stops the run and reaches R as an interrupt.
// [[Rcpp::export(.zelk_run)]]
Rcpp::List zelkRun(Rcpp::List settings, Rcpp::CharacterVector identifiers,
                   Rcpp::IntegerMatrix codes, Rcpp::Nullable<Rcpp::NumericVector> seed,
                   Rcpp::Nullable<Rcpp::CharacterVector> report_dir) {
    // Everything the run touches lives here, on the heap, so that after an interrupt R
    // can go on while the core winds down.
    struct RunState {
        zelk::RunInput input;
        std::ostringstream console, errors, summary, log, records;
        zelk::RunOptions options;
        zelk::RunResults results;
    };
    auto state = std::make_shared<RunState>();
    zelk::RunInput& input = state->input;
    zelk::RunSettings& s = input.settings;
    s.voteFileName = Rcpp::as<std::string>(settings["vote_file"]);
    s.title = Rcpp::as<std::string>(settings["title"]);
    s.voteRecordFormat = Rcpp::as<std::string>(settings["vote_format"]);
    s.legislatorRecordFormat = Rcpp::as<std::string>(settings["legislator_format"]);
    s.nDims = Rcpp::as<int>(settings["dims"]);
    s.nRollCalls = Rcpp::as<int>(settings["rollcalls"]);
    s.nIterations = Rcpp::as<int>(settings["iterations"]);
    s.nIdChars = Rcpp::as<int>(settings["id_chars"]);
    s.polarityLegislator1 = Rcpp::as<int>(settings["polarity1"]);
    s.polarityLegislator2 = Rcpp::as<int>(settings["polarity2"]);
    s.minVotes = Rcpp::as<int>(settings["min_votes"]);
    s.minorityCutoff = static_cast<float>(Rcpp::as<double>(settings["cutoff"]));
    s.maxSharpenWindow = Rcpp::as<int>(settings["window"]);

    const int rows = codes.nrow();
    const int columns = codes.ncol();
    if (identifiers.size() != rows) Rcpp::stop("zelk: one identifier per row is needed");
    if (s.nIdChars > 0) {
        input.identifiers.reserve(static_cast<size_t>(rows) * s.nIdChars);
        for (int i = 0; i < rows; ++i) {
            std::string id = Rcpp::as<std::string>(identifiers[i]);
            id.resize(static_cast<size_t>(s.nIdChars), ' ');
            input.identifiers.insert(input.identifiers.end(), id.begin(), id.end());
        }
    }
    // R keeps a matrix by columns; the core takes it by rows.
    input.codes.resize(static_cast<size_t>(rows) * columns);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            input.codes[static_cast<size_t>(i) * columns + j] = codes(i, j);

    zelk::RunOptions& options = state->options;
    options.console = &state->console;
    options.errors = &state->errors;
    options.input = &input;
    if (settings.containsElementNamed("threads")) {
        options.threads = static_cast<unsigned>(Rcpp::as<int>(settings["threads"]));
    }
    if (seed.isNotNull()) {
        options.seed = static_cast<int64_t>(Rcpp::as<double>(seed.get()));
    }
    if (report_dir.isNotNull()) {
        options.workDir = Rcpp::as<std::string>(report_dir.get());
    } else {
        options.reports.summary = &state->summary;
        options.reports.log = &state->log;
        options.reports.results = &state->records;
    }
    options.results = &state->results;

    int status = 0;
    bool interrupted = false;
    std::string failure;
    try {
        status = zelk_r::answeringDetachable(
            state,
            [](RunState& run, const std::atomic<bool>* cancel) {
                run.options.cancel = cancel;
                return zelk::runZelk(run.options);
            },
            interrupted);
    } catch (const std::exception& e) {
        status = -1;
        failure = e.what();
    }
    if (interrupted) throw Rcpp::internal::InterruptedException();
    if (status != 0) {
        if (failure.empty()) failure = firstLine(state->errors.str());
        if (failure.empty()) failure = "zelk: the run ended with status " + std::to_string(status);
        Rcpp::stop(failure);
    }

    const zelk::RunResults& r = state->results;
    std::vector<int> fitIteration, fitErrors, fitVotes;
    std::vector<std::string> fitPass;
    std::vector<double> fitClassified, fitReduction;
    for (const zelk::FitStep& f : r.fit) {
        fitIteration.push_back(f.iteration);
        fitPass.push_back(passName(f.pass));
        fitErrors.push_back(f.errors);
        fitVotes.push_back(f.votes);
        fitClassified.push_back(shortest(f.classified));
        fitReduction.push_back(shortest(f.reduction));
    }
    Rcpp::List fit = Rcpp::List::create(
        Rcpp::Named("iteration") = asInteger(fitIteration),
        Rcpp::Named("pass") = Rcpp::CharacterVector(fitPass.begin(), fitPass.end()),
        Rcpp::Named("errors") = asInteger(fitErrors), Rcpp::Named("votes") = asInteger(fitVotes),
        Rcpp::Named("classified") = Rcpp::NumericVector(fitClassified.begin(), fitClassified.end()),
        Rcpp::Named("apre") = Rcpp::NumericVector(fitReduction.begin(), fitReduction.end()));

    Rcpp::List reports;
    if (report_dir.isNull()) {
        reports = Rcpp::List::create(Rcpp::Named("ZELK21.DAT") = state->summary.str(),
                                     Rcpp::Named("ZELK23.DAT") = state->log.str(),
                                     Rcpp::Named("ZELK25.DAT") = state->records.str(),
                                     Rcpp::Named("console") = state->console.str());
    } else {
        reports = Rcpp::List::create(Rcpp::Named("console") = state->console.str());
    }

    Rcpp::List legislators = Rcpp::List::create(
        Rcpp::Named("source") = asInteger(r.legislatorSource),
        Rcpp::Named("coords") = asNumeric(r.coords),
        Rcpp::Named("errors") = asInteger(r.legislatorErrors),
        Rcpp::Named("votes") = asInteger(r.legislatorVotes),
        Rcpp::Named("rank") = asNumeric(r.rank), Rcpp::Named("position") = asInteger(r.position),
        Rcpp::Named("reach") = asNumeric(r.regionExtent));
    Rcpp::List rollcalls = Rcpp::List::create(
        Rcpp::Named("source") = asInteger(r.rollCallSource),
        Rcpp::Named("yeas") = asInteger(r.yeas), Rcpp::Named("nays") = asInteger(r.nays),
        Rcpp::Named("errors") = asInteger(r.rollCallErrors),
        Rcpp::Named("pre") = asNumeric(r.reduction),
        Rcpp::Named("midpoint") = asNumeric(r.midpoint),
        Rcpp::Named("normal") = asNumeric(r.normal), Rcpp::Named("below") = asInteger(r.below),
        Rcpp::Named("above") = asInteger(r.above),
        Rcpp::Named("code_below") = asInteger(r.codeBelow),
        Rcpp::Named("code_above") = asInteger(r.codeAbove),
        Rcpp::Named("cutpoint_rank") = asNumeric(r.cutpointRank));
    return Rcpp::List::create(
        Rcpp::Named("seed") = static_cast<double>(r.seed), Rcpp::Named("dims") = r.nDims,
        Rcpp::Named("minority_total") = r.minorityTotal, Rcpp::Named("legislators") = legislators,
        Rcpp::Named("rollcalls") = rollcalls, Rcpp::Named("fit") = fit,
        Rcpp::Named("reports") = reports);
}
