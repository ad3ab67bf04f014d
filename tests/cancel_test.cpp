// A run stopped on its caller's request: the stop comes within the pass that is
// running when it is asked for, ends with its own status and message, hands back no
// results, and a flag that is never set changes nothing a run writes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>

#include "base/errors.hpp"
#include "driver/run.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using zelk::testing::readFile;
using zelk::testing::TempDir;

// A console that sets the stop flag as soon as a given text has been written to it,
// so that the request lands at a known point of the run, on the run's own thread.
class WatchingConsole : public std::streambuf {
  public:
    WatchingConsole(std::string watched, std::atomic<bool>& flag)
        : watched_(std::move(watched)), flag_(flag) {}
    const std::string& text() const { return text_; }

  protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            text_.push_back(static_cast<char>(c));
            check();
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<size_t>(n));
        check();
        return n;
    }

  private:
    void check() {
        if (!watched_.empty() && text_.find(watched_) != std::string::npos) flag_ = true;
    }
    std::string watched_;
    std::atomic<bool>& flag_;
    std::string text_;
};

struct Stopped {
    int status = -1;
    std::string console, errors, summary, log, records;
    RunResults results;
};

// Runs a copy of a shared example in `dir` with the stop flag set once `watched` is on
// the console (an empty text: a flag set before the run; a text never written: a
// flag that stays clear).
Stopped runWatched(const TempDir& dir, const std::string& example, const std::string& watched,
                   unsigned threads, bool setBefore = false) {
    const auto from = zelk::testing::sharedData(example);
    for (const char* f : {"s109.dat", "ZELKSTRT_2006.DAT"})
        std::filesystem::copy_file(from / f, dir.path() / f,
                                   std::filesystem::copy_options::overwrite_existing);
    std::atomic<bool> flag{setBefore};
    WatchingConsole watch(watched, flag);
    std::ostream console(&watch);
    std::ostringstream errors;
    zelk::testing::FixedClock clock;
    RunOptions options;
    options.workDir = dir.path();
    options.seed = 4242;
    options.console = &console;
    options.errors = &errors;
    options.clock = &clock;
    options.threads = threads;
    options.cancel = &flag;
    Stopped out;
    options.results = &out.results;
    out.status = runZelk(options);
    out.console = watch.text();
    out.errors = errors.str();
    out.summary = readFile(dir.path() / "ZELK21.DAT");
    out.log = readFile(dir.path() / "ZELK23.DAT");
    out.records = readFile(dir.path() / "ZELK25.DAT");
    return out;
}

TEST(Cancel, StopsWithinThePassThatIsRunning) {
    // Each case sets the flag once `watched` is written and the line that the same
    // pass would write next, `notReached`, must not come: the pass itself stopped.
    struct Case {
        const char* example;
        const char* watched;
        const char* notReached;
    };
    const Case cases[] = {
        // Before the first stage after screening.
        {"senate109-2d", " CLEAN ", " EIGENV"},
        // The legislator pass of iteration 1, after its roll-call pass.
        {"senate109-2d", "  1 ROLL CALLS", "LEGISLATORS"},
        // The legislator phase of the one-dimensional start.
        {"senate109-1d", "  1 ROLL CALLS", "  2 LEGISLATORS"},
        // Sharpening with window 3, after window 2.
        {"senate109-1d", " SHARPEN         2", " SHARPEN         3"},
    };
    for (const Case& c : cases) {
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.example) + ", flag after '" + c.watched + "', " +
                         std::to_string(threads) + " threads");
            TempDir dir;
            const Stopped s = runWatched(dir, c.example, c.watched, threads);
            EXPECT_EQ(s.status, exitInterrupted);
            EXPECT_EQ(s.errors, "zelk: the run was interrupted\n");
            ASSERT_NE(s.console.find(c.watched), std::string::npos);
            EXPECT_EQ(s.console.find(c.notReached, s.console.find(c.watched)), std::string::npos)
                << s.console;
            // No results of a run that did not end, and no closing lines.
            EXPECT_TRUE(s.results.fit.empty());
            EXPECT_TRUE(s.results.coords.empty());
            EXPECT_EQ(s.console.find("ELAPSED TIME"), std::string::npos);
        }
    }
}

TEST(Cancel, AFlagSetBeforeTheRunStopsItAfterScreening) {
    TempDir dir;
    const Stopped s = runWatched(dir, "senate109-2d", "", 2, true);
    EXPECT_EQ(s.status, exitInterrupted);
    EXPECT_EQ(s.errors, "zelk: the run was interrupted\n");
    EXPECT_NE(s.console.find(" CLEAN "), std::string::npos);
    EXPECT_EQ(s.console.find(" EIGENV"), std::string::npos);
}

TEST(Cancel, AFlagNeverSetChangesNothing) {
    for (const char* example : {"senate109-1d", "senate109-2d"}) {
        SCOPED_TRACE(example);
        TempDir a, b;
        const Stopped watched = runWatched(a, example, "text the run never writes", 3);
        // The same run with no flag at all.
        for (const char* f : {"s109.dat", "ZELKSTRT_2006.DAT"})
            std::filesystem::copy_file(zelk::testing::sharedData(example) / f, b.path() / f);
        const zelk::testing::QuietRun plain = zelk::testing::quietRun(
            b.path(), 4242, [](RunOptions& options) { options.threads = 3; });
        ASSERT_EQ(plain.status, exitNormal) << plain.errors;
        EXPECT_EQ(watched.status, exitNormal) << watched.errors;
        EXPECT_EQ(watched.console, plain.console);
        EXPECT_EQ(watched.summary, readFile(b.path() / "ZELK21.DAT"));
        EXPECT_EQ(watched.log, readFile(b.path() / "ZELK23.DAT"));
        EXPECT_EQ(watched.records, readFile(b.path() / "ZELK25.DAT"));
    }
}

}  // namespace
}  // namespace zelk
