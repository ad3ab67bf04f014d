// The bootstrap of a fit made in R: the fit's vote table and settings written as a
// run folder, run there, and bootstrapped by the command line's own replicates and
// collection, so that the tables are those `zelk bootstrap` writes for that folder.
#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "answering.hpp"
#include "base/errors.hpp"
#include "bootstrap/collection.hpp"
#include "bootstrap/replicate_files.hpp"
#include "bootstrap/replicates.hpp"
#include "driver/control_file.hpp"
#include "driver/run.hpp"

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("zelk: cannot write " + file.string());
}

// The run folder of the fit: its vote table as a vote file (identifier characters,
// then one digit per vote column) and a control file of its settings.
void writeRunFolder(const fs::path& dir, Rcpp::List settings, Rcpp::CharacterVector identifiers,
                    Rcpp::IntegerMatrix codes) {
    const int rows = codes.nrow();
    const int columns = codes.ncol();
    const int idChars = Rcpp::as<int>(settings["id_chars"]);
    std::string votes;
    votes.reserve(static_cast<size_t>(rows) * (idChars + columns + 1));
    for (int i = 0; i < rows; ++i) {
        std::string id = Rcpp::as<std::string>(identifiers[i]);
        id.resize(static_cast<size_t>(idChars), ' ');
        votes += id;
        for (int j = 0; j < columns; ++j) votes += static_cast<char>('0' + codes(i, j));
        votes += '\n';
    }
    writeText(dir / "votes.dat", votes);
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%5d%5d%5d%5d%5d%5d%5d%6.3f%5d",
                  Rcpp::as<int>(settings["dims"]), columns, Rcpp::as<int>(settings["iterations"]),
                  idChars, Rcpp::as<int>(settings["polarity1"]),
                  Rcpp::as<int>(settings["polarity2"]), Rcpp::as<int>(settings["min_votes"]),
                  Rcpp::as<double>(settings["cutoff"]), Rcpp::as<int>(settings["window"]));
    writeText(dir / zelk::controlFileName,
              "votes.dat\n" + Rcpp::as<std::string>(settings["title"]) + "\n" + numbers + "\n" +
                  Rcpp::as<std::string>(settings["vote_format"]) + "\n" +
                  Rcpp::as<std::string>(settings["legislator_format"]) + "\n");
}

// Replicates 1..B on `workers` threads, each replicate one run on one thread, as the
// command line runs them; a stop request is read before each replicate is started.
void runReplicates(const fs::path& dir, int64_t replicates, unsigned workers,
                   const std::atomic<bool>& cancel) {
    workers = static_cast<unsigned>(std::min<int64_t>(std::max(workers, 1u), replicates));
    std::atomic<int64_t> next{1};
    std::mutex lock;
    std::string firstError;
    auto work = [&] {
        for (;;) {
            if (cancel.load(std::memory_order_relaxed)) return;
            const int64_t b = next.fetch_add(1);
            if (b > replicates) return;
            try {
                zelk::bootstrap::runReplicate(dir, b);
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> g(lock);
                if (firstError.empty()) firstError = e.what();
                next.store(replicates + 1);
                return;
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
        work();
    }
    if (cancel.load()) throw zelk::RunInterrupted();
    if (!firstError.empty()) throw zelk::bootstrap::BootstrapError(firstError);
}

}  // namespace

// The bootstrap of the fit whose core input is settings, identifiers and codes (as
// handed to .zelk_run) and whose run seed is `seed`, in the empty folder `dir`:
// `replicates` replicates with the bootstrap seed `boot_seed` (NULL: the run seed) on
// `threads` threads. Returns the number of failed replicates and the first line of
// what the steps said; the tables are in dir. An interrupt stops it between
// replicates (and inside the main run) and reaches R as an interrupt.
// [[Rcpp::export(.zelk_bootstrap)]]
Rcpp::List zelkBootstrap(Rcpp::List settings, Rcpp::CharacterVector identifiers,
                         Rcpp::IntegerMatrix codes, double seed, std::string dir, double replicates,
                         Rcpp::Nullable<Rcpp::NumericVector> boot_seed, int threads) {
    const fs::path folder(dir);
    writeRunFolder(folder, settings, identifiers, codes);
    const int64_t bootSeedValue =
        boot_seed.isNotNull() ? static_cast<int64_t>(Rcpp::as<double>(boot_seed.get())) : 0;
    const int64_t count = static_cast<int64_t>(replicates);
    std::ostringstream said;
    std::string failure;
    bool interrupted = false;
    int failed = 0;
    try {
        failed = zelk_r::answering(
            [&](const std::atomic<bool>* cancel) {
                std::ostringstream console, errors;
                zelk::RunOptions main;
                main.workDir = folder;
                main.seed = static_cast<int64_t>(seed);
                main.threads = static_cast<unsigned>(threads);
                main.console = &console;
                main.errors = &errors;
                main.cancel = cancel;
                const int status = zelk::runZelk(main);
                if (status == zelk::exitInterrupted) throw zelk::RunInterrupted();
                if (status != 0) {
                    const std::string e = errors.str();
                    throw std::runtime_error(e.substr(0, e.find('\n')));
                }
                if (cancel->load()) throw zelk::RunInterrupted();
                zelk::bootstrap::prepare(folder, count,
                                         boot_seed.isNotNull() ? &bootSeedValue : nullptr, said);
                runReplicates(folder, count, static_cast<unsigned>(threads), *cancel);
                return zelk::bootstrap::collect(folder, said);
            },
            interrupted);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (interrupted) throw Rcpp::internal::InterruptedException();
    if (!failure.empty()) Rcpp::stop(failure);
    return Rcpp::List::create(Rcpp::Named("failed") = failed, Rcpp::Named("said") = said.str());
}
