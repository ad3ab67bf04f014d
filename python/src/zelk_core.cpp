// The Python face of the zelk core (module zelk._core). It writes a run directory
// from votes held in memory by the command line's own import writer, runs the core on
// it with the GIL released, and writes the command line's tidy tables there; the
// Python side reads those tables back. Everything Python-specific (input kinds, code
// lists, argument checks, data frames) is done in Python; this file moves plain
// values across, keeps Ctrl-C working while the core runs, and turns the core's
// failures into Python exceptions with the core's one-line message.
#include <Python.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "bootstrap/bootstrap.hpp"
#include "driver/run.hpp"
#include "io/csv.hpp"
#include "io/export.hpp"
#include "io/import.hpp"
#include "io/voteview.hpp"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

// Raised for a run the user interrupted; the Python side turns it into the
// KeyboardInterrupt that Python itself raised.
struct Interrupted {};

// Runs `work` on a thread of its own while the calling thread, without the GIL,
// looks at Python's signals every 50 ms. On Ctrl-C `cancel` is set, which the run
// reads at its next check, and the KeyboardInterrupt is raised once the work has
// ended. An exception of the work is raised in the caller.
template <class Work>
void runWithoutGil(Work&& work, std::atomic<bool>& cancel) {
    std::exception_ptr failure;
    bool done = false;
    bool interrupted = false;
    std::mutex lock;
    std::condition_variable ended;
    {
        py::gil_scoped_release release;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> g(lock);
            done = true;
            ended.notify_all();
        });
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock);
                if (ended.wait_for(g, std::chrono::milliseconds(50), [&] { return done; })) break;
            }
            if (interrupted) continue;
            py::gil_scoped_acquire acquire;
            // The error that PyErr_CheckSignals sets stays set for the raise below.
            if (PyErr_CheckSignals() != 0) {
                interrupted = true;
                cancel.store(true);
            }
        }
        worker.join();
    }
    if (interrupted) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
}

// The Python exception type for a run's exit status.
PyObject* exceptionForStatus(int status) {
    switch (status) {
        case zelk::exitBadInput:
        case zelk::exitLimit:
            return PyExc_ValueError;
        case zelk::exitOutput:
            return PyExc_OSError;
        case zelk::exitMemory:
            return PyExc_MemoryError;
        default:
            return PyExc_RuntimeError;
    }
}

// Raises the Python exception for a run's exit status, with `message`.
[[noreturn]] void raiseForStatus(int status, const std::string& message) {
    PyErr_SetString(exceptionForStatus(status), message.c_str());
    throw py::error_already_set();
}

std::string firstLine(const std::string& text) {
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// The import's settings from the keyword arguments the Python side checked.
zelk::io::ImportOptions importOptions(const py::dict& s) {
    zelk::io::ImportOptions o;
    o.votes = py::cast<std::string>(s["votes_name"]);
    o.dims = py::cast<int>(s["dims"]);
    o.iterations = py::cast<int>(s["iterations"]);
    o.minVotes = py::cast<int>(s["min_votes"]);
    o.cutoff = py::cast<std::string>(s["cutoff"]);
    o.maxSharpenWindow = py::cast<int>(s["window"]);
    o.polarity = py::cast<std::vector<std::string>>(s["polarity"]);
    o.title = py::cast<std::string>(s["title"]);
    return o;
}

// Writes the run directory of a vote table held in memory: `digits` is a
// legislators-by-roll-calls array of vote digits 0 to 9, `ids` and `names` give the
// vote file's codes, the key rows the key tables' user columns.
py::dict writeRun(const std::string& outDir, const py::dict& settings,
                  const std::vector<std::string>& ids, const std::vector<std::string>& names,
                  const std::vector<std::string>& legislatorHeader,
                  const std::vector<std::vector<std::string>>& legislatorKeys,
                  const std::vector<std::string>& rollCallHeader,
                  const std::vector<std::vector<std::string>>& rollCallKeys,
                  const py::array_t<uint8_t, py::array::c_style | py::array::forcecast>& digits) {
    if (digits.ndim() != 2) throw py::value_error("zelk: the vote digits must be a matrix");
    const auto n = static_cast<size_t>(digits.shape(0));
    const auto m = static_cast<size_t>(digits.shape(1));
    if (ids.size() != n || names.size() != n || legislatorKeys.size() != n ||
        rollCallKeys.size() != m)
        throw py::value_error(
            "zelk: one identifier, name and key row per legislator and one "
            "key row per roll call are needed");
    const zelk::io::ImportOptions o = importOptions(settings);
    zelk::io::ImportSummary summary;
    {
        zelk::io::ImportTable t;
        t.legislatorKeyHeader = legislatorHeader;
        t.legislatorKeys = legislatorKeys;
        t.rollCallKeyHeader = rollCallHeader;
        t.rollCallKeys = rollCallKeys;
        t.ids = ids;
        t.codes.reserve(n);
        for (size_t i = 0; i < n; ++i) t.codes.push_back(zelk::io::voteFileCode(ids[i], names[i]));
        // The writer reads the rows from the caller's matrix (row after row, as
        // c_style asks), so the votes are not copied again on their way to the file.
        const uint8_t* values = digits.data();
        for (size_t k = 0; k < n * m; ++k)
            if (values[k] > 9) throw py::value_error("zelk: a vote digit outside 0 to 9");
        t.digitValues = values;
        // Its faults reach Python through the module's translator.
        summary = zelk::io::writeImport(t, o, outDir);
    }
    py::dict out;
    out["legislators"] = summary.legislators;
    out["rollcalls"] = summary.rollCalls;
    out["id_chars"] = summary.idChars;
    out["polarity1"] = summary.polarity1;
    out["polarity2"] = summary.polarity2;
    return out;
}

// Runs the core on the run directory `dir` and, when it ends normally, writes the
// tidy tables there. Returns the console text; a failed run raises with its message.
std::string runAndExport(const std::string& dir, std::optional<int64_t> seed, unsigned threads) {
    std::ostringstream console, errors;
    std::atomic<bool> cancel{false};
    int status = 0;
    runWithoutGil(
        [&] {
            zelk::RunOptions options;
            options.workDir = dir;
            options.seed = seed;
            options.threads = threads;
            options.console = &console;
            options.errors = &errors;
            options.cancel = &cancel;
            const auto start = std::chrono::steady_clock::now();
            status = zelk::runZelk(options);
            if (status != zelk::exitNormal || cancel.load()) return;
            zelk::io::StageTimes times;
            times["run"] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const auto exportStart = std::chrono::steady_clock::now();
            const zelk::FinishedRun run = zelk::io::readRun(dir);
            times["export"] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - exportStart)
                    .count();
            zelk::io::writeTables(run, times);
        },
        cancel);
    if (status != zelk::exitNormal) {
        std::string message = firstLine(errors.str());
        if (message.empty()) message = "zelk: the run ended with status " + std::to_string(status);
        raiseForStatus(status, message);
    }
    return console.str();
}

// The archive's tables read by the command line's reader: one pass over the votes
// table, each row to its chamber-session. With `single` the one session the import
// of one session takes (a file of several without a choice is refused); otherwise
// every chosen session the file holds. Per session the table the import would
// write, with the vote digits (the cast codes 0 to 9) as a matrix, or the message
// of the fault that stops that session.
py::list readArchive(const std::string& votes, const std::string& members,
                     const std::vector<long long>& congresses,
                     const std::vector<std::string>& chambers, bool keepPresident, bool single) {
    zelk::io::ArchiveRequest q;
    q.votes = votes;
    q.members = members;
    q.congresses = congresses;
    q.chambers = chambers;
    q.keepPresident = keepPresident;
    q.single = single;
    std::vector<zelk::io::ArchiveSession> sessions;
    {
        py::gil_scoped_release release;
        sessions = zelk::io::readArchive(q);
    }
    py::list out;
    for (const zelk::io::ArchiveSession& session : sessions) {
        const zelk::io::ImportTable& t = session.table;
        const auto n = static_cast<py::ssize_t>(t.digits.size());
        const auto m = static_cast<py::ssize_t>(t.rollCallKeys.size());
        py::array_t<uint8_t> digits({n, m});
        auto d = digits.mutable_unchecked<2>();
        for (py::ssize_t i = 0; i < n; ++i) {
            const std::string& row = t.digits[static_cast<size_t>(i)];
            for (py::ssize_t j = 0; j < m; ++j)
                d(i, j) = static_cast<uint8_t>(row[static_cast<size_t>(j)] - '0');
        }
        py::dict e;
        e["congress"] = session.congress;
        e["chamber"] = session.chamber;
        e["error"] = session.error;
        e["legislator_header"] = t.legislatorKeyHeader;
        e["legislator_keys"] = t.legislatorKeys;
        e["ids"] = t.ids;
        e["rollcall_header"] = t.rollCallKeyHeader;
        e["rollcall_keys"] = t.rollCallKeys;
        e["digits"] = digits;
        e["president_rows"] = t.president;
        out.append(e);
    }
    return out;
}

// The bootstrap of the finished run in `dir`, as `zelk bootstrap DIR` runs it: the
// main run again, replicates 1 to B on `threads` workers (each replicate one run on
// one worker, so the numbers do not depend on the count), the tables, and the tidy
// tables written again with the intervals. A Ctrl-C stops the main run or the
// replicates running within one item of their passes (the core's cancel flag); the
// replicates it stopped are removed, those finished stay, and neither the tables
// nor the tidy tables are written again. Returns the lines the command prints.
std::string bootstrap(const std::string& dir, int64_t replicates, std::optional<int64_t> seed,
                      unsigned threads) {
    std::ostringstream out;
    std::atomic<bool> cancel{false};
    runWithoutGil(
        [&] {
            const int64_t* s = seed ? &*seed : nullptr;
            zelk::bootstrap::prepare(dir, replicates, s, out, &cancel);
            const unsigned workers =
                static_cast<unsigned>(std::min<int64_t>(std::max(1u, threads), replicates));
            std::atomic<int64_t> next{1};
            std::mutex lock;
            std::exception_ptr failure;
            {
                std::vector<std::jthread> pool;
                for (unsigned w = 0; w < workers; ++w) {
                    pool.emplace_back([&] {
                        for (;;) {
                            if (cancel.load()) return;
                            const int64_t b = next.fetch_add(1);
                            if (b > replicates) return;
                            try {
                                zelk::bootstrap::runReplicate(dir, b, &cancel);
                            } catch (const zelk::RunInterrupted&) {
                                return;
                            } catch (...) {
                                std::lock_guard<std::mutex> g(lock);
                                if (!failure) failure = std::current_exception();
                                next.store(replicates + 1);
                                return;
                            }
                        }
                    });
                }
            }
            if (failure) std::rethrow_exception(failure);
            if (cancel.load()) return;
            out << "zelk bootstrap: " << replicates << " replicates run on " << workers
                << (workers == 1 ? " thread" : " threads") << "\n";
            zelk::bootstrap::collect(dir, out);
            zelk::io::exportRun(dir);
        },
        cancel);
    return out.str();
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The zelk core: run directories written, run and exported (used by zelk).";
    py::register_exception<zelk::bootstrap::BootstrapError>(m, "BootstrapError",
                                                            PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const zelk::io::OutputError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const zelk::io::InputError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const zelk::RunError& e) {
            // A finished run's files read back: by the exit status it carries.
            PyErr_SetString(exceptionForStatus(e.status()), e.what());
        }
    });
    m.def("write_run", &writeRun, py::arg("out_dir"), py::arg("settings"), py::arg("ids"),
          py::arg("names"), py::arg("legislator_header"), py::arg("legislator_keys"),
          py::arg("rollcall_header"), py::arg("rollcall_keys"), py::arg("digits"));
    m.def("run_and_export", &runAndExport, py::arg("dir"), py::arg("seed"), py::arg("threads"));
    m.def("read_archive", &readArchive, py::arg("votes"), py::arg("members"), py::arg("congresses"),
          py::arg("chambers"), py::arg("keep_president"), py::arg("single"));
    m.def("bootstrap", &bootstrap, py::arg("dir"), py::arg("replicates"), py::arg("seed"),
          py::arg("threads"));
    // For the tests: the exception a run's exit status becomes.
    m.def("_raise_for_status", &raiseForStatus, py::arg("status"), py::arg("message"));
    m.def("vote_file_code", &zelk::io::voteFileCode, py::arg("id"), py::arg("name"));
    // The bootstrap's own bound, which the Python side checks `replicates` against.
    m.attr("MAX_REPLICATES") = zelk::bootstrap::maxReplicates;
}
